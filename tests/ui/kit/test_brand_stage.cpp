#include "manual_clock.h"

#include "elements/brand_stage.h"
#include "kit/motion.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

using namespace velmora;

// The stage in a real (offscreen) window, its clocks driven by the test.
class BrandStageTest : public QObject
{
    Q_OBJECT

private:
    struct Fixture
    {
        std::unique_ptr<QWidget> window;
        BrandStage *stage = nullptr;
        QPushButton *button = nullptr;
        IntroDone *done = nullptr;
    };

    Fixture make()
    {
        Fixture f;
        f.window = std::make_unique<QWidget>();
        f.window->resize(800, 600);
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        f.button = new QPushButton(QStringLiteral("Intră"), page);
        f.button->setFixedSize(200, 80);
        layout->addWidget(f.button, 0, Qt::AlignCenter);
        f.done = new IntroDone(f.window.get());
        f.stage = new BrandStage(page, f.window.get(), f.done);
        auto *outer = new QVBoxLayout(f.window.get());
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(f.stage);
        return f;
    }

    bool showAndWait(Fixture &f)
    {
        f.window->show();
        return QTest::qWaitForWindowExposed(f.window.get());
    }

    // A click delivered the way the platform delivers it, so the page's input rule applies.
    static void clickThroughWindow(Fixture &f)
    {
        const QPoint centre = f.button->mapTo(f.window.get(), f.button->rect().center());
        QTest::mouseClick(f.window->windowHandle(), Qt::LeftButton, {}, centre);
    }

    std::unique_ptr<ManualClock> m_clock;

    // The intro clock while it runs, then the breath clock: what the frame clock would do.
    static void advance(Fixture &f, int milliseconds)
    {
        QAbstractAnimation *intro = f.stage->introController();
        const int forIntro = std::min(milliseconds, intro->duration() - intro->currentTime());
        if (intro->state() == QAbstractAnimation::Running && forIntro > 0) {
            ManualClock::step(intro, forIntro);
            milliseconds -= forIntro;
        }
        // The breath is a time line on its own timer; its ticks are made by hand the same way.
        QTimeLine *breath = f.stage->breathController();
        while (f.stage->isBreathing() && milliseconds > 0) {
            const int frame = std::min(milliseconds, 100);
            milliseconds -= frame;
            breath->setCurrentTime((breath->currentTime() + frame) % breath->duration());
        }
    }

private slots:
    void init() { Motion::setReducedOverride(false); }

    // One clock for the whole run: swapping the frame clock while animations wind down leaves
    // Qt's timer believing the new one already runs.
    void initTestCase() { m_clock = std::make_unique<ManualClock>(); }
    void cleanupTestCase() { m_clock.reset(); }

    void introStartsWhenFirstShown()
    {
        Fixture f = make();
        QCOMPARE(f.stage->introController()->state(), QAbstractAnimation::Stopped);
        QVERIFY(showAndWait(f));
        QCOMPARE(f.stage->introController()->state(), QAbstractAnimation::Running);
        QCOMPARE(f.stage->introController()->duration(), 2700);
    }

    void pageTakesInputOnlyFromSixtyPercent()
    {
        Fixture f = make();
        QSignalSpy clicks(f.button, &QPushButton::clicked);
        QVERIFY(showAndWait(f));
        // t = 0: the page is invisible and a click goes through to nothing.
        QCOMPARE(f.stage->pageOpacity(), 0.0);
        QVERIFY(!f.stage->pageTakesInput());
        clickThroughWindow(f);
        QCOMPARE(clicks.count(), 0);

        // Step the clock until the page's opacity reaches 0.6: input follows that moment.
        while (f.stage->pageOpacity() < 0.6) {
            QVERIFY2(!f.stage->pageTakesInput(),
                     qPrintable(QString::number(f.stage->pageOpacity())));
            ManualClock::step(f.stage->introController(), 16);
        }
        QVERIFY(f.stage->pageTakesInput());
        clickThroughWindow(f);
        QCOMPARE(clicks.count(), 1);
    }

    void introDoneTurnsTrueOnceAndBreathingStarts()
    {
        Fixture f = make();
        QSignalSpy became(f.done, &IntroDone::becameTrue);
        QVERIFY(showAndWait(f));
        advance(f, 2600);
        QVERIFY(!f.done->value());
        QVERIFY(!f.stage->isBreathing());
        advance(f, 200);
        QVERIFY(f.done->value());
        QCOMPARE(became.count(), 1);
        QVERIFY(f.stage->isBreathing());
        QCOMPARE(f.stage->pageOpacity(), 1.0);
        // Nothing turns it back or announces it twice.
        f.done->set();
        advance(f, 12000);
        QCOMPARE(became.count(), 1);
        QVERIFY(f.done->value());
    }

    void breathingStopsWhenHiddenAndReturnsWhenShown()
    {
        Fixture f = make();
        QVERIFY(showAndWait(f));
        advance(f, 2800);
        QVERIFY(f.stage->isBreathing());
        advance(f, 1000);
        const int clockBefore = f.stage->breathController()->currentTime();

        f.window->hide();
        QVERIFY(!f.stage->isBreathing());
        int paints = 0;
        f.stage->installEventFilter(this);
        m_paints = &paints;
        advance(f, 3000);
        QCOMPARE(f.stage->breathController()->currentTime(), clockBefore);
        QCOMPARE(paints, 0);

        f.window->showMinimized();
        QTest::qWait(20);
        QVERIFY(!f.stage->isBreathing());

        f.window->showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QTRY_VERIFY(f.stage->isBreathing());
        // It goes on from where it stopped.
        QCOMPARE(f.stage->breathController()->currentTime(), clockBefore);
        m_paints = nullptr;
    }

    void windowChangesDuringTheIntroChangeNothing()
    {
        Fixture f = make();
        QVERIFY(showAndWait(f));
        advance(f, 1000);
        f.window->hide();
        QCOMPARE(f.stage->introController()->state(), QAbstractAnimation::Running);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QCOMPARE(f.stage->introController()->state(), QAbstractAnimation::Running);
        QVERIFY(!f.stage->isBreathing());
        advance(f, 1800);
        QVERIFY(f.done->value());
        QVERIFY(f.stage->isBreathing());
    }

    void introEndingWhileHiddenWaitsForTheWindow()
    {
        Fixture f = make();
        QVERIFY(showAndWait(f));
        advance(f, 1000);
        f.window->hide();
        advance(f, 2000);
        // The intro is over even though nobody saw its end; the breathing waits for the window.
        QVERIFY(f.done->value());
        QVERIFY(!f.stage->isBreathing());
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QTRY_VERIFY(f.stage->isBreathing());
    }

    void reducedMotionEndsTheIntroAtOnce()
    {
        Motion::setReducedOverride(true);
        Fixture f = make();
        QVERIFY(showAndWait(f));
        QVERIFY(f.done->value());
        QCOMPARE(f.stage->pageOpacity(), 1.0);
        QVERIFY(f.stage->pageTakesInput());
        Motion::setReducedOverride(false);
    }

    void reducedMotionNoticedWhenTheSurroundingsChange()
    {
        Fixture f = make();
        QVERIFY(showAndWait(f));
        advance(f, 500);
        QVERIFY(!f.done->value());
        Motion::setReducedOverride(true);
        QEvent change(QEvent::ThemeChange);
        QCoreApplication::sendEvent(f.stage, &change);
        QVERIFY(f.done->value());
        Motion::setReducedOverride(false);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_paints)
            ++*m_paints;
        return QObject::eventFilter(watched, event);
    }

private:
    int *m_paints = nullptr;
};

QTEST_MAIN(BrandStageTest)
#include "test_brand_stage.moc"
