/*
 * Draws a ringing call and passes the user's choice back to its CallRing. The dialog reads its
 * texts from the ring once, when built, and afterwards keeps only a weak pointer, which it locks
 * each time it needs the ring. The countdown alone is refreshed, on the ring's signal. Both
 * buttons and the Enter key end in finish(), which hands the ring a status. Size runs in a loop:
 * sizeHint() picks a width from the parent's, and resizeEvent() then picks the fonts and badge
 * size from the width received.
 */
#include "ring_dialog.h"

#include "core/journey_log.h"
#include "elements/formatters.h"
#include "kit/icons.h"
#include "kit/motion.h"
#include "kit/text_block.h"
#include "services/call_ring.h"
#include "theme/brand.h"
#include "theme/typography.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr int kPadding = 28;
constexpr qreal kRadius = 24;
// Fills the panel and also the rim around the small phone badge, so the rim looks like a gap cut
// into the gold circle; the two uses must keep the same colour.
const QColor kBackground(0x0D, 0x14, 0x60);
// Darker shades of the call colours, so that white labels read at 4.5:1 or better.
const QColor kRed(0xC6, 0x28, 0x28);
const QColor kGreen(0x2E, 0x7D, 0x32);
// How far the pulse grows past the circle. sizeHint() reserves it on every side, so the halo is
// not clipped at its widest.
constexpr qreal kPulseReach = 14;

QPushButton *callButton(const QString &label, const QColor &color, QStringView icon,
                        const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(Icons::buttonIcon(icon, Qt::white));
    button->setIconSize(Icons::kButtonIconSize);
    button->setMinimumHeight(48);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: white;"
                       " border: none; border-radius: 24px; padding: 0 16px;"
                       " font-size: 15px; font-weight: 700; }"
                       "QPushButton:hover { background-color: %2; }"
                       "QPushButton:pressed { background-color: %3; }"
                       "QPushButton:focus { border: 2px solid white; }")
            .arg(color.name(), color.darker(110).name(), color.darker(125).name()));
    return button;
}

} // namespace

// A blank or all-space caller leaves m_initials empty, and that emptiness is what phoneRect() and
// paintEvent() test to draw the large sign alone. The pulse is only set up here; showEvent()
// starts it, and its loop count of -1 keeps it running until it is stopped.
RingBadge::RingBadge(const QString &caller, QWidget *parent)
    : QWidget(parent)
    , m_initials(caller.trimmed().isEmpty() ? QString() : initialsOf(caller))
{
    setObjectName(QStringLiteral("ring_badge"));
    setAccessibleName(QStringLiteral("📞"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_pulse.setStartValue(0.0);
    m_pulse.setEndValue(1.0);
    m_pulse.setDuration(1600);
    m_pulse.setLoopCount(-1);
    m_pulse.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_pulse, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// The size hint depends on the radius, so the layout has to be told as well as the painting.
void RingBadge::setRadius(qreal radius)
{
    m_radius = radius;
    updateGeometry();
    update();
}

// With the default radius of 36 the side is 2 * (36 + 14) = 100 pixels.
QSize RingBadge::sizeHint() const
{
    const int side = qCeil(2 * (m_radius + kPulseReach));
    return QSize(side, side);
}

QPointF RingBadge::centre() const
{
    return QRectF(rect()).center();
}

// For a radius of 36, the sign alone gets a centred square of about 44.6. With initials it gets a
// square of 28.8 whose middle lies 25.9 right of and below the centre. Its far edge, with the rim
// of 3, is then about 43.3 from the centre, inside the 50 that sizeHint() reserves.
QRectF RingBadge::phoneRect() const
{
    if (m_initials.isEmpty()) {
        const qreal half = m_radius * 0.62;
        return QRectF(centre() - QPointF(half, half), QSizeF(2 * half, 2 * half));
    }
    // A badge on the circle's lower right.
    const qreal side = m_radius * 0.8;
    const QPointF at = centre() + QPointF(m_radius * 0.72, m_radius * 0.72);
    return QRectF(at - QPointF(side / 2, side / 2), QSizeF(side, side));
}

void RingBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF middle = centre();
    // The halo goes under the solid circle, so only the part beyond the circle shows. At radius 36
    // it grows from 36 to 50 while its strength falls from 0.35 to 0, so it has faded out when the
    // loop jumps back to the start.
    if (m_pulse.state() == QAbstractAnimation::Running) {
        const qreal t = m_pulse.currentValue().toReal();
        painter.setPen(Qt::NoPen);
        painter.setBrush(Brand::at(Brand::gold, 0.35 * (1 - t)));
        const qreal reach = m_radius + kPulseReach * t;
        painter.drawEllipse(middle, reach, reach);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brand::gold);
    painter.drawEllipse(middle, m_radius, m_radius);
    const QRectF phone = phoneRect();
    if (m_initials.isEmpty()) {
        Icons::paint(painter, phone, u"call", Brand::night, phone.height());
        return;
    }
    painter.setFont(textFont(m_radius * 0.8, 800));
    painter.setPen(Brand::night);
    painter.drawText(
        QRectF(middle - QPointF(m_radius, m_radius), QSizeF(2 * m_radius, 2 * m_radius)),
        Qt::AlignCenter, m_initials);
    // The badge's own edge keeps it apart from the circle it sits on.
    painter.setBrush(kBackground);
    painter.drawEllipse(phone.adjusted(-3, -3, 3, 3));
    painter.setBrush(Brand::goldLight);
    painter.drawEllipse(phone);
    // The sign is inset by 4 on each side, hence a size 8 less than the badge's height.
    Icons::paint(painter, phone.adjusted(4, 4, -4, -4), u"call", Brand::night, phone.height() - 8);
}

// With reduced motion the animation stays stopped, and paintEvent() leaves the halo out because it
// checks the running state.
void RingBadge::showEvent(QShowEvent *)
{
    if (!Motion::reduced())
        m_pulse.start();
}

// Without this the endless loop would go on ticking for a hidden widget.
void RingBadge::hideEvent(QHideEvent *)
{
    m_pulse.stop();
}

// The ring must already be owned by a shared_ptr: otherwise weak_from_this() gives an empty
// pointer, and finish() and the countdown would do nothing.
RingDialog::RingDialog(CallRing &ring, QWidget *parent)
    : QWidget(parent)
    , m_ring(ring.weak_from_this())
    , m_quiet(ring.call().quiet)
{
    setObjectName(QStringLiteral("ring_dialog"));
    setAccessibleName(ring.title());
    // The window's title names the caller while it rings.
    setWindowTitle(ring.title());
    // The dialog, not a button, takes the keyboard: a key typed into a page as the call arrives
    // must not answer it.
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding - 4);
    layout->setSpacing(10);

    m_badge = new RingBadge(ring.call().test ? QString() : ring.call().caller, this);
    layout->addWidget(m_badge, 0, Qt::AlignHCenter);
    m_title = textBlock(ring.title(), 22, 800, Brand::ice, 3, 1.2, Qt::AlignHCenter);
    m_title->setObjectName(QStringLiteral("ring_title"));
    layout->addWidget(m_title);
    m_subtitle = textBlock(ring.subtitle(), 15, 400, Brand::lavender, 3, 1.35, Qt::AlignHCenter);
    m_subtitle->setObjectName(QStringLiteral("ring_subtitle"));
    layout->addWidget(m_subtitle);
    layout->addSpacing(14);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_answer = callButton(ring.answerLabel(), kGreen, u"call", QStringLiteral("ring_answer"), this);
    m_decline = callButton(QStringLiteral("Respinge"), kRed, u"call_end",
                           QStringLiteral("ring_decline"), this);
    // Equal widths whatever the labels.
    buttons->addWidget(m_decline, 1);
    buttons->addWidget(m_answer, 1);
    layout->addLayout(buttons);
    // The answer button is created first and would come first in the focus chain; this makes Tab
    // follow the order on screen, decline then answer.
    setTabOrder(m_decline, m_answer);

    m_countdown = textBlock(ring.countdownText(), 12, 400, Brand::lavender, 1, 0, Qt::AlignHCenter);
    m_countdown->setObjectName(QStringLiteral("ring_countdown"));
    layout->addSpacing(4);
    layout->addWidget(m_countdown);

    connect(m_decline, &QPushButton::clicked, this, [this] { finish(QStringLiteral("declined")); });
    connect(m_answer, &QPushButton::clicked, this, [this] { finish(QStringLiteral("accepted")); });
    // Locks the weak pointer rather than capturing the reference, so the lambda does not rely on
    // the ring's lifetime.
    connect(&ring, &CallRing::secondsLeftChanged, this, [this] {
        if (const std::shared_ptr<CallRing> current = m_ring.lock())
            m_countdown->setText(current->countdownText());
    });
    m_shown.start();
}

QString RingDialog::countdownText() const
{
    return m_countdown->text();
}

// A choice made after the ring has gone is dropped. The dialog does not hide itself here.
void RingDialog::finish(const QString &status)
{
    if (const std::shared_ptr<CallRing> ring = m_ring.lock())
        ring->finish(status);
}

// The members start in the narrow state without this having run, so the narrow values here must
// match those the constructor and RingBadge use: 22, 15 and 12 for the texts, 36 for the radius,
// 48 for the buttons. The early return keeps ordinary resizes from setting fonts and heights
// again, which would trigger further layout.
void RingDialog::setWide(bool wide)
{
    if (wide == m_wide)
        return;
    m_wide = wide;
    const auto resize = [](TextBlock *block, qreal pixelSize) {
        TextBlockStyle style = block->style();
        style.font.setPixelSize(qRound(pixelSize));
        block->setStyle(style);
    };
    resize(m_title, wide ? 28 : 22);
    resize(m_subtitle, wide ? 17 : 15);
    resize(m_countdown, wide ? 14 : 12);
    m_badge->setRadius(wide ? 52 : 36);
    for (QPushButton *button : {m_answer, m_decline})
        button->setMinimumHeight(wide ? 56 : 48);
}

int RingDialog::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

// A parent 1000 wide gives a dialog of 520, one of 999 gives 380, and so does no parent at all.
QSize RingDialog::sizeHint() const
{
    const QWidget *area = parentWidget();
    const int width = area && area->width() >= kWideWindow ? kWideWidth : kMaxWidth;
    return QSize(width, heightForWidth(width));
}

void RingDialog::resizeEvent(QResizeEvent *event)
{
    setWide(width() >= kWideWidth);
    QWidget::resizeEvent(event);
}

void RingDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The key guard counts from the moment the dialog is shown, not from when it was built; the
    // start in the constructor only makes the timer valid before that.
    m_shown.restart();
    // A call is the one thing worth the taskbar's attention; a quiet one stays quiet.
    if (!m_quiet)
        QApplication::alert(window());
}

void RingDialog::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // An Enter 500 ms after showing is swallowed; from 800 ms on it answers the call.
        if (m_shown.isValid() && m_shown.elapsed() >= kKeyGuard.count())
            finish(QStringLiteral("accepted"));
        event->accept();
        return;
    }
    // Escape and everything else typed at the dialog goes nowhere: only a choice ends a call.
    event->accept();
}

void RingDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(shape, kBackground);
    // Logged at the first paint only, so the entry marks when the call was first drawn; later
    // repaints add nothing.
    if (!m_painted) {
        m_painted = true;
        if (const std::shared_ptr<CallRing> ring = m_ring.lock())
            qCDebug(journeyLog).noquote() << "ring painted" << ring->call().callId;
    }
}

} // namespace velmora
