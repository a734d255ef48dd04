#include "brand_stage.h"

#include "core/journey_log.h"
#include "kit/lifecycle.h"
#include "kit/motion.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLoggingCategory>
#include <QPainter>

#include <cmath>

// Off unless asked for (QT_LOGGING_RULES="velmora.stage.debug=true"): the idle benchmark counts
// the stage's paints with it.
Q_LOGGING_CATEGORY(stageLog, "velmora.stage", QtWarningMsg)

namespace velmora {

IntroDone::IntroDone(QObject *parent)
    : QObject(parent)
{}

IntroDone &IntroDone::global()
{
    static IntroDone flag;
    return flag;
}

void IntroDone::set()
{
    if (m_value)
        return;
    m_value = true;
    emit becameTrue();
}

namespace {

// The breath clock ticks ten times a second: the logo behind the pages moves a few pixels per
// second at 7.5 % opacity, and every repaint of the stage repaints the page over it.
constexpr int kBreathTickMilliseconds = 100;
// How far the logo's rim must have moved before a breathing frame is worth painting.
constexpr double kBreathRimPixels = 2.0;

// The glow's strength as a step of its centre's colour, the finest change that shows.
int glowStep(const intro::Frame &frame)
{
    return qRound(std::clamp(frame.glowStrength, 0.0, 1.0) * 0.28 * 255);
}

// Whether two frames differ by something the eye can catch: during the intro half a pixel or a
// step of colour; on the faint breathing logo a couple of each. Most ticks of the breath change
// nothing that shows and are not painted.
bool visiblyDiffers(const intro::Frame &a, const intro::Frame &b, bool breathing)
{
    const double rim = std::max(a.logoWidth, b.logoWidth) / 2;
    const double pixels = breathing ? kBreathRimPixels : 0.5;
    const double opacity = breathing ? 0.008 : 0.004;
    const int glowSteps = breathing ? 2 : 1;
    return std::abs(a.tilt - b.tilt) * rim >= pixels ||
           std::abs(a.logoScale - b.logoScale) * rim >= pixels ||
           std::abs(a.verticalOffset - b.verticalOffset) >= 0.5 ||
           std::abs(a.logoWidth - b.logoWidth) >= 0.5 ||
           std::abs(a.logoOpacity - b.logoOpacity) >= opacity ||
           std::abs(glowStep(a) - glowStep(b)) >= glowSteps ||
           std::abs(a.titleOpacity - b.titleOpacity) >= 0.004 ||
           std::abs(a.pageOpacity - b.pageOpacity) >= 0.004;
}

} // namespace

BrandStage::BrandStage(QWidget *child, QWidget *parent, IntroDone *introDone)
    : QWidget(parent)
    , m_child(child)
    , m_introDone(introDone ? introDone : &IntroDone::global())
    , m_lifecycle(new WindowLifecycle(this))
{
    setObjectName(QStringLiteral("brand_stage"));
    if (!m_child) {
        // A stage without pages still has something to show over.
        m_child = new QWidget;
        m_child->setFixedSize(0, 0);
    }
    m_child->setParent(this);

    m_intro.setStartValue(0.0);
    m_intro.setEndValue(1.0);
    m_intro.setDuration(intro::kIntroMilliseconds);
    connect(&m_intro, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_t = value.toDouble();
        tick();
    });
    connect(&m_intro, &QAbstractAnimation::finished, this, &BrandStage::completeIntro);

    m_breath.setDuration(intro::kBreathMilliseconds);
    m_breath.setLoopCount(0); // forever
    m_breath.setEasingCurve(QEasingCurve::Linear);
    m_breath.setUpdateInterval(kBreathTickMilliseconds);
    connect(&m_breath, &QTimeLine::valueChanged, this, [this](qreal value) {
        m_b = value;
        tick();
    });

    connect(m_lifecycle, &WindowLifecycle::stateChanged, this, &BrandStage::followLifecycle);
    applyToPage(frame());
}

BrandStage::~BrandStage()
{
    m_intro.stop();
    m_breath.stop();
}

intro::Frame BrandStage::frame() const
{
    return intro::frameAt(m_t, m_b, m_introCompleted, size());
}

bool BrandStage::pageTakesInput() const
{
    return m_child && !m_child->testAttribute(Qt::WA_TransparentForMouseEvents);
}

void BrandStage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    m_intro.start();
    checkReducedMotion();
}

void BrandStage::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::ThemeChange:
    case QEvent::ApplicationPaletteChange:
        checkReducedMotion();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

void BrandStage::checkReducedMotion()
{
    if (!m_started || m_introCompleted || !Motion::reduced())
        return;
    // Setting the clock to its end finishes the run, which completes the intro as usual.
    if (m_intro.state() == QAbstractAnimation::Running)
        m_intro.setCurrentTime(m_intro.duration());
}

void BrandStage::completeIntro()
{
    if (m_introCompleted)
        return;
    m_t = 1;
    m_introCompleted = true;
    qCDebug(journeyLog) << "intro done";
    if (m_introDone)
        m_introDone->set();
    if (m_lifecycle->state() == LifecycleState::resumed)
        m_breath.start();
    tick();
}

void BrandStage::followLifecycle(LifecycleState state)
{
    // Before the intro has ended the window's comings and goings change nothing.
    if (!m_introCompleted)
        return;
    if (state == LifecycleState::resumed) {
        if (m_breath.state() == QTimeLine::Paused)
            m_breath.setPaused(false);
        else if (m_breath.state() == QTimeLine::NotRunning)
            m_breath.start();
    } else if (m_breath.state() == QTimeLine::Running) {
        m_breath.setPaused(true);
    }
}

void BrandStage::showFrameAt(double introClock, double breathClock, bool introCompleted)
{
    m_started = true;
    m_intro.stop();
    m_breath.stop();
    m_t = introClock;
    m_b = breathClock;
    m_introCompleted = introCompleted;
    m_paintedOnce = false;
    tick();
}

void BrandStage::tick()
{
    const intro::Frame now = frame();
    applyToPage(now);
    if (m_paintedOnce && !visiblyDiffers(now, m_painted, m_introCompleted))
        return;
    const bool sameGlow = glowStep(now) == glowStep(m_painted);
    if (!m_introCompleted || !m_paintedOnce || !sameGlow) {
        repaintShowing(rect());
        return;
    }
    // Only the logo moves: repaint where it was and where it goes, not the whole page.
    const QImage &logo = intro::logoImage();
    const QRectF was = intro::logoBounds(size(), m_painted, logo);
    const QRectF goes = intro::logoBounds(size(), now, logo);
    repaintShowing(was.united(goes).toAlignedRect().adjusted(-2, -2, 2, 2));
}

void BrandStage::repaintShowing(const QRect &area)
{
    // Leaves out what opaque pages cover. Once the window has held a web view, Qt answers a
    // repaint of the stage that is wholly covered by drawing the see-through widgets over that
    // page again without the page under them: a dialog's scrim would darken with every breath.
    const QRegion showing = visibleRegion() & area;
    if (!showing.isEmpty())
        update(showing);
}

void BrandStage::applyToPage(const intro::Frame &frame)
{
    if (!m_child)
        return;
    const double opacity = std::clamp(frame.pageOpacity, 0.0, 1.0);
    m_child->setAttribute(Qt::WA_TransparentForMouseEvents, opacity < intro::kPageInputOpacity);
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_child->graphicsEffect());
    if (opacity >= 1) {
        // A fully shown page is drawn directly, without an offscreen layer.
        if (effect)
            m_child->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(m_child);
        m_child->setGraphicsEffect(effect);
    }
    if (effect->opacity() != opacity)
        effect->setOpacity(opacity);
}

void BrandStage::resizeEvent(QResizeEvent *)
{
    if (m_child && m_child->maximumSize() != QSize(0, 0))
        m_child->setGeometry(rect());
    m_backdrop = QPixmap();
    m_restingLogo = QImage();
    m_paintedOnce = false;
    tick();
}

const QPixmap &BrandStage::restingBackdrop(const intro::Frame &frame)
{
    // After the intro the glow only changes its strength, faintly: its centre never gets more
    // than a few steps of colour. The backdrop is kept with the glow of the current step baked
    // in, so a breathing frame is one copy instead of two full-window blends.
    const int step = glowStep(frame);
    const qreal ratio = devicePixelRatioF();
    if (m_backdrop.isNull() || m_backdrop.size() != size() * ratio || step != m_backdropStep) {
        m_backdrop = QPixmap(size() * ratio);
        m_backdrop.setDevicePixelRatio(ratio);
        QPainter painter(&m_backdrop);
        intro::paintBackdrop(painter, size());
        intro::Frame glow = frame;
        glow.glowStrength = step / (0.28 * 255);
        intro::paintGlow(painter, size(), glow);
        m_backdropStep = step;
    }
    return m_backdrop;
}

const QImage &BrandStage::restingLogo(double width)
{
    // After the intro the logo keeps one width; a copy scaled once spares scaling the large
    // decode on every breath.
    const qreal ratio = devicePixelRatioF();
    const int pixels = qRound(width * ratio);
    if (m_restingLogo.isNull() || m_restingLogo.width() != pixels) {
        const QImage &source = intro::logoImage();
        m_restingLogo =
            source.isNull() ? QImage() : source.scaledToWidth(pixels, Qt::SmoothTransformation);
    }
    return m_restingLogo;
}

void BrandStage::paintEvent(QPaintEvent *)
{
    const intro::Frame now = frame();
    m_painted = now;
    m_paintedOnce = true;
    qCDebug(stageLog) << "paint" << (m_introCompleted ? "breath" : "intro") << m_t << m_b;
    QPainter painter(this);
    const bool resting = m_introCompleted && now.logoWidth > 0;
    if (resting) {
        painter.drawPixmap(0, 0, restingBackdrop(now));
    } else {
        intro::paintBackdrop(painter, size());
        intro::paintGlow(painter, size(), now);
    }
    // At rest the logo is at 7.5 % and turns by less than a degree: unfiltered sampling looks the
    // same there and costs a fraction of the filtered one.
    if (resting)
        intro::paintLogo(painter, size(), now, restingLogo(now.logoWidth), false);
    else
        intro::paintLogo(painter, size(), now, intro::logoImage());
    intro::paintTitle(painter, size(), now);
    // The stage paints every pixel, so the window under it need not paint again with each
    // breath. Only from the second frame on: the host notices the first frame by its own paint.
    if (!testAttribute(Qt::WA_OpaquePaintEvent))
        setAttribute(Qt::WA_OpaquePaintEvent);
}

} // namespace velmora
