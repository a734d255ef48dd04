#pragma once

#include "intro_frame.h"
#include "velmora_ui_export.h"

#include <QPixmap>
#include <QPointer>
#include <QTimeLine>
#include <QVariantAnimation>
#include <QWidget>

namespace velmora {

class WindowLifecycle;
enum class LifecycleState;

// A truth value for the whole process that turns true once, when the intro is over, and never
// back. The start-up sequence and the update check listen to it.
class VELMORA_UI_EXPORT IntroDone : public QObject
{
    Q_OBJECT

public:
    explicit IntroDone(QObject *parent = nullptr);

    static IntroDone &global();

    bool value() const { return m_value; }
    // The first call turns it true and tells the listeners; later calls do nothing.
    void set();

signals:
    void becameTrue();

private:
    bool m_value = false;
};

// The stage every page is shown in: the night-blue backdrop, the brand intro over the first
// screen (2.7 s: the logo beats twice, the name fades in and out, the page fades in over the
// sinking logo), then the logo breathing faintly behind the pages while the window can be seen.
class VELMORA_UI_EXPORT BrandStage : public QWidget
{
    Q_OBJECT

public:
    // `introDone` is the process-wide flag unless a test hands in its own.
    explicit BrandStage(QWidget *child, QWidget *parent = nullptr, IntroDone *introDone = nullptr);
    ~BrandStage() override;

    static IntroDone &introDone() { return IntroDone::global(); }

    QWidget *child() const { return m_child; }
    QVariantAnimation *introController() { return &m_intro; }
    QTimeLine *breathController() { return &m_breath; }
    bool introCompleted() const { return m_introCompleted; }
    bool isBreathing() const { return m_breath.state() == QTimeLine::Running; }
    intro::Frame frame() const;
    double pageOpacity() const { return frame().pageOpacity; }
    bool pageTakesInput() const;

    // Shows one frame with both controllers stopped, for pictures of the intro.
    void showFrameAt(double introClock, double breathClock, bool introCompleted);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void tick();
    void repaintShowing(const QRect &area);
    void applyToPage(const intro::Frame &frame);
    void completeIntro();
    void followLifecycle(LifecycleState state);
    void checkReducedMotion();
    const QPixmap &restingBackdrop(const intro::Frame &frame);
    const QImage &restingLogo(double width);

    QPointer<QWidget> m_child;
    QPointer<IntroDone> m_introDone;
    WindowLifecycle *m_lifecycle;
    QVariantAnimation m_intro;
    QTimeLine m_breath;
    double m_t = 0;
    double m_b = 0;
    bool m_started = false;
    bool m_introCompleted = false;
    intro::Frame m_painted;
    bool m_paintedOnce = false;
    QPixmap m_backdrop;
    int m_backdropStep = -1;
    QImage m_restingLogo;
};

} // namespace velmora
