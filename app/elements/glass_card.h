#pragma once

#include "velmora_ui_export.h"

#include <QLinearGradient>
#include <QMargins>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace velmora {

struct GlassCardStyle
{
    qreal radius = 22;
    // A gradient in the card's own coordinates (0..1 both ways) replaces the flat fill.
    std::optional<QLinearGradient> gradient;
};

// The rounded translucent panel: white at 6.5 % (or the gradient) with a 1-pixel border of
// white at 9 %.
void paintGlassCard(QPainter &painter, const QRectF &box, const GlassCardStyle &style);

// An ink ripple: the circle that grows from where the card was pressed and fades away.
struct Ripple
{
    QPointF centre;
    qreal progress = 0; // 0..1, growing
    qreal fade = 1;     // opacity left
};
void paintRipple(QPainter &painter, const QRectF &box, qreal radius, const Ripple &ripple);

// The panel every content screen is built of. With `onTap` the whole card is a button: focusable,
// announced with `semanticLabel`, with an ink ripple; without it the card takes no input and adds
// nothing to the accessibility tree.
class VELMORA_UI_EXPORT GlassCard : public QWidget
{
    Q_OBJECT

public:
    GlassCard(QWidget *child, QMargins inset, std::function<void()> onTap = {},
              const QString &semanticLabel = {}, std::optional<QLinearGradient> gradient = {},
              QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    bool isTappable() const { return static_cast<bool>(m_onTap); }
    QString semanticLabel() const { return m_semanticLabel; }
    const GlassCardStyle &style() const { return m_style; }
    // While the caller is busy a tappable card stops answering taps, and shows it.
    void setTapEnabled(bool enabled);

    // A gradient from `from` to `to` over the card (0..1 in both directions).
    static QLinearGradient gradient(QPointF from, const QColor &start, QPointF to,
                                    const QColor &end);

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    Q_INVOKABLE void tapFromAssistant();
    void startRipple(const QPointF &centre);
    void releaseRipple();
    void tap();

    QPointer<QWidget> m_child;
    std::function<void()> m_onTap;
    QString m_semanticLabel;
    GlassCardStyle m_style;
    bool m_tapEnabled = true;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_keyboardFocus = false;
    Ripple m_ripple;
    bool m_rippling = false;
    QVariantAnimation m_grow;
    QVariantAnimation m_fade;
};

} // namespace velmora
