#pragma once

#include "velmora_ui_export.h"

#include <QHBoxLayout>
#include <QString>
#include <QWidget>

namespace velmora {

class IconButton;

// The transparent title bar of a pushed page: an optional leading button, the title at the
// start (20 px, bold, light text) and actions at the end. Its title names the page it sits on
// (the window's title while that page is shown).
class VELMORA_UI_EXPORT AppBar : public QWidget
{
    Q_OBJECT

public:
    explicit AppBar(const QString &title, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    // A back arrow that closes the page the bar sits on.
    IconButton *addBackButton(const QString &tooltip = QStringLiteral("Înapoi"));
    void setLeading(QWidget *widget);
    void addAction(QWidget *widget);
    // The width of the page's column, which the bar's content keeps to on a wide window.
    void setColumnWidth(int width);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void nameThePage();
    void keepToColumn();

    QString m_title;
    QHBoxLayout *m_layout;
    QWidget *m_leading = nullptr;
    QWidget *m_titleSpace;
    int m_columnWidth;
};

} // namespace velmora
