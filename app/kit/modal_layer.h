#pragma once

#include "screen_stack.h"
#include "velmora_ui_export.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace velmora {

// What a dialog or sheet route puts in the stack: the scrim over the page below, and the
// content centred (dialog) or at the bottom edge (sheet).
class VELMORA_UI_EXPORT ModalLayer : public QWidget
{
    Q_OBJECT

public:
    ModalLayer(QWidget *content, ScreenStack::RouteKind kind, QWidget *parent);

    QWidget *content() const { return m_content; }
    // 0 while appearing, 1 once in place.
    qreal appearance() const { return m_appearance; }

signals:
    void scrimPressed();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    void setAppearance(qreal value);

    QPointer<QWidget> m_content;
    ScreenStack::RouteKind m_kind;
    QVariantAnimation m_appear;
    qreal m_appearance = 0;
};

} // namespace velmora
