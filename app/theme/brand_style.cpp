/*
 * Draws check boxes and focus outlines in the brand's colours and answers a few size and behaviour
 * questions on top of a Fusion base style. Qt calls these overrides while widgets measure and
 * paint themselves. A case handled here returns at once, and whatever reaches a default branch
 * goes on to QProxyStyle. The proportions of the check box assume the indicator size that
 * pixelMetric reports.
 */
#include "brand_style.h"

#include "brand.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace velmora {

// QProxyStyle takes ownership of the Fusion style, so nothing here has to delete it.
BrandStyle::BrandStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{}

void BrandStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                               QPainter *painter, const QWidget *widget) const
{
    switch (element) {
    case PE_IndicatorCheckBox: {
        const bool enabled = option->state & State_Enabled;
        // A partly checked box counts as on, so it gets the same fill; the State_NoChange test
        // below then picks a dash instead of the tick.
        const bool on = option->state & (State_On | State_NoChange);
        // With the 20-pixel indicator from pixelMetric this leaves a box of 18 by 18 pixels.
        const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(enabled ? Brand::gold : Brand::at(Brand::ice, 0.38));
            painter->drawRoundedRect(box, 2, 2);
            QPen mark(Brand::night, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter->setPen(mark);
            if (option->state & State_NoChange) {
                painter->drawLine(QPointF(box.left() + 4, box.center().y()),
                                  QPointF(box.right() - 4, box.center().y()));
            } else {
                // The points are fractions of the box, so the tick scales with it: in an 18-pixel
                // box they lie about (4.0, 9.4), (7.6, 13.0) and (14.0, 5.4) from its corner.
                QPainterPath tick;
                tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
                tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
                tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.3);
                painter->setBrush(Qt::NoBrush);
                painter->drawPath(tick);
            }
        } else {
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(enabled ? Brand::lavender : Brand::at(Brand::ice, 0.38), 2));
            // Half of the 2-pixel pen falls outside the path, so an inset of 1 makes the empty box
            // as large as the filled one.
            painter->drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
        }
        if (option->state & State_HasFocus) {
            painter->setPen(QPen(Brand::gold, 1.5));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(box.adjusted(-3, -3, 3, 3), 5, 5);
        }
        painter->restore();
        return;
    }
    case PE_FrameFocusRect: {
        // Check boxes mark their focus on the box, push buttons with their style-sheet border;
        // everything else gets a gold outline.
        if (widget && (widget->inherits("QCheckBox") || widget->inherits("QPushButton")))
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(Brand::gold, 1.5));
        painter->setBrush(Qt::NoBrush);
        // The inset is half the pen width, which keeps the whole stroke inside option->rect.
        painter->drawRoundedRect(QRectF(option->rect).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
        painter->restore();
        return;
    }
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

int BrandStyle::pixelMetric(PixelMetric metric, const QStyleOption *option,
                            const QWidget *widget) const
{
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
        return 20;
    case PM_CheckBoxLabelSpacing:
        // The style sheet sets the same 12 pixels as the QCheckBox spacing; change both together.
        return 12;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int BrandStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                          QStyleHintReturn *returnData) const
{
    switch (hint) {
    case SH_LineEdit_PasswordCharacter:
        return 0x2022; // •
    case SH_DialogButtonBox_ButtonsHaveIcons:
        return 0;
    case SH_UnderlineShortcut:
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

} // namespace velmora
