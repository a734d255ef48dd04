#include "elements/brand_stage.h"
#include "kit/dialog.h"
#include "kit/modal_layer.h"
#include "kit/motion.h"
#include "kit/screen_stack.h"
#include "theme/brand.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <cstdlib>

using namespace velmora;

namespace {

// Waits out a route, so that it stays open while the test looks.
template<typename Result> QCoro::Task<> keep(QCoro::Task<Result> task)
{
    co_await std::move(task);
}

// What the X server shows at `point` of the window: the pixels Qt has composed and flushed,
// not a fresh rendering of the widgets as QWidget::grab would make.
QColor onScreen(QWidget &window, QPoint point)
{
    const QImage shot =
        window.screen()->grabWindow(window.winId(), point.x(), point.y(), 1, 1).toImage();
    return shot.pixelColor(0, 0);
}

bool near(const QColor &a, const QColor &b)
{
    constexpr int kTolerance = 3;
    return std::abs(a.red() - b.red()) <= kTolerance &&
           std::abs(a.green() - b.green()) <= kTolerance &&
           std::abs(a.blue() - b.blue()) <= kTolerance;
}

QColor underScrim(const QColor &page)
{
    const QColor scrim = Brand::scheme().scrim;
    const double keep = 1 - scrim.alphaF();
    const auto mix = [&](int under, int over) {
        return qRound(under * keep + over * scrim.alphaF());
    };
    return QColor(mix(page.red(), scrim.red()), mix(page.green(), scrim.green()),
                  mix(page.blue(), scrim.blue()));
}

} // namespace

// The stage, its screens and a dialog in a real window on the X server, after a web view has
// been shown in it: from then on Qt composes the window with the browser's textures, and only the
// screen shows what it painted.
class DialogOverWebWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("reads the composed window back from the X server");
        // The dialog fades in over the page, as users see it.
        Motion::setReducedOverride(false);
    }

    void cleanup()
    {
        // The routes still open when the window went hand their end to the event loop; their
        // waiting coroutines finish there instead of outliving the test.
        QCoreApplication::sendPostedEvents();
    }

    void scrimKeepsItsShadeWhileTheStageRepaints()
    {
        QWidget window;
        window.resize(480, 360);
        // Away from the corner where other tests' windows open on a display without a manager.
        const QRect screen = window.screen()->geometry();
        window.move(screen.right() - 520, screen.bottom() - 400);

        auto *stack = new ScreenStack;
        auto *webPage = new QWidget;
        auto *browser = new QWebEngineView(webPage);
        (new QVBoxLayout(webPage))->addWidget(browser);
        stack->replaceAll(webPage);
        IntroDone introDone;
        auto *stage = new BrandStage(stack, &window, &introDone);
        (new QVBoxLayout(&window))->setContentsMargins(0, 0, 0, 0);
        window.layout()->addWidget(stage);
        stage->showFrameAt(1, 0, true);

        QSignalSpy loaded(browser, &QWebEngineView::loadFinished);
        browser->setHtml(QStringLiteral("<body style='background:#1c2585'>quiz</body>"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(loaded.wait(20000));

        // An opaque page over the one with the browser, which goes out of sight.
        const QColor pageColor = Brand::gold;
        auto *page = new QWidget;
        page->setAutoFillBackground(true);
        QPalette palette = page->palette();
        palette.setColor(QPalette::Window, pageColor);
        page->setPalette(palette);
        keep(stack->push(page));
        QTRY_VERIFY(!browser->isVisible());
        const QPoint outside(12, 12);
        QTRY_VERIFY2(near(onScreen(window, outside), pageColor),
                     "the test window must be on screen and unobscured");

        keep(askYesNo(*stack, QStringLiteral("Ieși din cont?"), QStringLiteral("Text"),
                      QStringLiteral("Rămân"), QStringLiteral("Ieși")));
        auto *layer = stack->findChild<ModalLayer *>();
        QVERIFY(layer);
        QTRY_COMPARE(layer->appearance(), 1.0);
        const QColor dimmed = underScrim(pageColor);
        QTRY_VERIFY(near(onScreen(window, outside), dimmed));

        // The stage behind the pages repaints with every breath of the logo.
        for (double breath = 0.1; breath < 0.6; breath += 0.1) {
            stage->showFrameAt(1, breath, true);
            QTest::qWait(60);
        }
        QTest::qWait(200);
        const QColor after = onScreen(window, outside);
        QVERIFY2(near(after, dimmed),
                 qPrintable(
                     QStringLiteral("%1 on screen, %2 expected").arg(after.name(), dimmed.name())));
    }
};

QTEST_MAIN(DialogOverWebWindowTest)
#include "test_dialog_over_web_window.moc"
