#pragma once

#include "velmora_ui_export.h"

#include <QPointer>
#include <QWidget>

class QScrollArea;

namespace velmora {

// A page's content on a wide window: one column at most this wide, centred.
constexpr int kPageColumnMax = 1000;
// Pages that are one list of rows (settings) read better narrower.
constexpr int kListColumnMax = 760;

// Keeps a scroller's content in the centred column, with equal margins whether or not the page
// scrolls: its bar floats over the right edge instead of taking width from the content. Tab
// passes the scroller itself by; its controls take the keyboard.
void capScrollColumn(QScrollArea *scroll, int maxWidth = kPageColumnMax);

// `content` in the centred column of a page that does not scroll.
class VELMORA_UI_EXPORT PageColumn : public QWidget
{
    Q_OBJECT

public:
    explicit PageColumn(QWidget *content, int maxWidth = kPageColumnMax, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    QRect columnRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> m_content;
    int m_maxWidth;
};

} // namespace velmora
