/*
 * Shows queued texts one at a time. enqueue() starts the chain when nothing is up; the timer or a
 * click then calls dismiss(), and the end of the fade-out hides the bar and calls showNext(). A
 * non-empty m_text marks the bar as busy and stays set until the fade-out is over. With reduced
 * motion, or while the bar is not visible, dismiss() finishes the message itself without a fade.
 */
#include "message_bar.h"

#include "motion.h"
#include "theme/brand.h"
#include "theme/typography.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace velmora {

namespace {
constexpr int kMargin = 16;
constexpr int kMaxWidth = 600;
constexpr int kPaddingX = 16;
constexpr int kPaddingY = 14;

TextBlockStyle textStyle()
{
    return TextBlockStyle{textFont(14), Brand::ice, 1.4, 0, Qt::AlignLeft};
}
} // namespace

MessageBar::MessageBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("message_bar"));
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
    // A message lasts seconds; a few milliseconds either way do not matter.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &MessageBar::dismiss);
    m_fade.setDuration(200);
    m_fade.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toReal();
        update();
    });
    connect(&m_fade, &QVariantAnimation::finished, this, [this] {
        // The fade-in ends here as well, at opacity 1; only a fade that reached 0 ends the
        // message.
        if (m_opacity > 0)
            return;
        // The text is taken out before the signal, so listeners receive it while isShowing() is
        // already false.
        const QString was = std::exchange(m_text, QString());
        hide();
        emit messageHidden(was);
        showNext();
    });
}

void MessageBar::enqueue(const QString &text, std::chrono::milliseconds duration)
{
    m_queue.push_back({text, duration});
    if (m_text.isEmpty())
        showNext();
}

void MessageBar::showNext()
{
    if (m_queue.empty())
        return;
    const Message next = m_queue.front();
    m_queue.pop_front();
    m_text = next.text;
    // Needs the new m_text, since the height is measured from it.
    place();
    show();
    raise();
    if (Motion::reduced()) {
        m_opacity = 1;
        update();
    } else {
        m_fade.stop();
        m_fade.setStartValue(m_opacity);
        m_fade.setEndValue(1.0);
        m_fade.start();
    }
    // The duration counts from the start of the fade-in, so it includes those 200 ms.
    m_timer.start(next.duration);
    emit messageShown(m_text);
}

void MessageBar::dismiss()
{
    // After a click the timer may still be running, and its timeout would start the fade-out
    // again.
    m_timer.stop();
    if (m_text.isEmpty())
        return;
    if (Motion::reduced() || !isVisible()) {
        m_opacity = 0;
        const QString was = std::exchange(m_text, QString());
        hide();
        emit messageHidden(was);
        showNext();
        return;
    }
    m_fade.stop();
    // Starting at the current opacity avoids a jump: a click during the fade-in at 0.4 fades from
    // 0.4.
    m_fade.setStartValue(m_opacity);
    m_fade.setEndValue(0.0);
    m_fade.start();
}

QRectF MessageBar::textBox(qreal width) const
{
    const qreal textWidth = width - 2 * kPaddingX;
    return QRectF(kPaddingX, kPaddingY, textWidth, textBlockHeight(m_text, textStyle(), textWidth));
}

QSize MessageBar::sizeHint() const
{
    const QWidget *host = parentWidget();
    const int room = host ? host->width() - 2 * kMargin : kMaxWidth;
    // A host 400 px wide gives 368, one of 1000 px gives 600, and one of 100 px still gives 120.
    const int width = std::max(120, std::min(room, kMaxWidth));
    return QSize(width, qRound(textBox(width).height()) + 2 * kPaddingY);
}

void MessageBar::place()
{
    const QWidget *host = parentWidget();
    if (!host)
        return;
    const QSize size = sizeHint();
    // Centred, with its lower edge 16 px above the host's: a 600 × 48 bar in a 1000 × 700 host
    // goes to (200, 636).
    setGeometry((host->width() - size.width()) / 2, host->height() - kMargin - size.height(),
                size.width(), size.height());
}

void MessageBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(shape, Brand::royal);
    paintTextBlock(painter, textBox(width()), m_text, textStyle());
}

void MessageBar::mousePressEvent(QMouseEvent *event)
{
    // Accepted so that the click does not travel on to the parent.
    event->accept();
    dismiss();
}

} // namespace velmora
