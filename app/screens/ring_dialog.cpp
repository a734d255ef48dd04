#include "ring_dialog.h"

#include "core/journey_log.h"
#include "kit/icons.h"
#include "kit/text_block.h"
#include "services/call_ring.h"
#include "theme/brand.h"
#include "theme/typography.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr int kPadding = 28;
constexpr qreal kRadius = 24;
const QColor kBackground(0x0D, 0x14, 0x60);
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kGreen(0x4C, 0xAF, 0x50);

QPushButton *callButton(const QString &label, const QColor &color, QStringView icon,
                        const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(Icons::icon(icon, Qt::white));
    button->setIconSize(QSize(20, 20));
    button->setMinimumHeight(48);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: white;"
                       " border: none; border-radius: 24px; padding: 0 16px;"
                       " font-size: 15px; font-weight: 700; }"
                       "QPushButton:hover { background-color: %2; }"
                       "QPushButton:pressed { background-color: %3; }"
                       "QPushButton:focus { border: 2px solid white; }")
            .arg(color.name(), color.lighter(112).name(), color.darker(115).name()));
    return button;
}

} // namespace

RingDialog::RingDialog(CallRing &ring, QWidget *parent)
    : QWidget(parent)
    , m_ring(ring.weak_from_this())
{
    setObjectName(QStringLiteral("ring_dialog"));
    setAccessibleName(ring.title());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding - 4);
    layout->setSpacing(10);

    auto *phone = textBlock(QStringLiteral("📞"), 52, 400, Brand::ice, 1, 0, Qt::AlignHCenter);
    phone->setObjectName(QStringLiteral("ring_icon"));
    layout->addWidget(phone);
    auto *title = textBlock(ring.title(), 22, 800, Brand::ice, 3, 1.2, Qt::AlignHCenter);
    title->setObjectName(QStringLiteral("ring_title"));
    layout->addWidget(title);
    auto *subtitle =
        textBlock(ring.subtitle(), 15, 400, Brand::lavender, 3, 1.35, Qt::AlignHCenter);
    subtitle->setObjectName(QStringLiteral("ring_subtitle"));
    layout->addWidget(subtitle);
    layout->addSpacing(14);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // The answer is made first: a dialog gives the keyboard to its first control, and Enter
    // should take the call, as on a phone.
    m_answer = callButton(ring.answerLabel(), kGreen, u"call", QStringLiteral("ring_answer"), this);
    m_decline = callButton(QStringLiteral("Respinge"), kRed, u"call_end",
                           QStringLiteral("ring_decline"), this);
    // Equal widths whatever the labels.
    buttons->addWidget(m_decline, 1);
    buttons->addWidget(m_answer, 1);
    layout->addLayout(buttons);

    m_countdown = textBlock(ring.countdownText(), 12, 400, Brand::at(Brand::lavender, 0.7), 1, 0,
                            Qt::AlignHCenter);
    m_countdown->setObjectName(QStringLiteral("ring_countdown"));
    layout->addSpacing(4);
    layout->addWidget(m_countdown);

    connect(m_decline, &QPushButton::clicked, this, [this] { finish(QStringLiteral("declined")); });
    connect(m_answer, &QPushButton::clicked, this, [this] { finish(QStringLiteral("accepted")); });
    connect(&ring, &CallRing::secondsLeftChanged, this, [this] {
        if (const std::shared_ptr<CallRing> current = m_ring.lock())
            m_countdown->setText(current->countdownText());
    });
}

QString RingDialog::countdownText() const
{
    return m_countdown->text();
}

void RingDialog::finish(const QString &status)
{
    if (const std::shared_ptr<CallRing> ring = m_ring.lock())
        ring->finish(status);
}

int RingDialog::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

QSize RingDialog::sizeHint() const
{
    return QSize(kMaxWidth, heightForWidth(kMaxWidth));
}

void RingDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(shape, kBackground);
    if (!m_painted) {
        m_painted = true;
        if (const std::shared_ptr<CallRing> ring = m_ring.lock())
            qCDebug(journeyLog).noquote() << "ring painted" << ring->call().callId;
    }
}

} // namespace velmora
