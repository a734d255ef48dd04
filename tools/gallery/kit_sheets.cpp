/*
 * Takes pictures of the app's overlays and of its refresh list as they look over a real page. Each
 * sheet builds a page, wraps it with frameWith in a screen stack on the brand stage, then sizes
 * and shows the stage. Only then does it open the dialog, bottom sheet, message or picker on the
 * stack, and the Shooter saves the whole stage with the overlay still open.
 */
#include "gallery.h"

#include "elements/brand_stage.h"
#include "elements/ui.h"
#include "kit/app_bar.h"
#include "kit/bottom_sheet.h"
#include "kit/buttons.h"
#include "kit/dialog.h"
#include "kit/refresh_indicator.h"
#include "kit/refresh_list.h"
#include "kit/screen_stack.h"
#include "kit/text_block.h"
#include "kit/time_picker.h"
#include "theme/brand.h"
#include "theme/typography.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace gallery {

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// A plain page with a title bar and a few cards, to put things over.
QWidget *samplePage(const QString &title)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(title));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(18, 8, 18, 28);
    body->addWidget(new SectionTitle(QStringLiteral("Cont")));
    // Each text serves twice, as the visible line and as the name passed with the callback. The
    // empty callback makes the card tappable.
    for (const char16_t *line : {u"Profilul meu", u"Ieși din cont"}) {
        body->addWidget(new GlassCard(
            new TextBlock(QString::fromUtf16(line),
                          TextBlockStyle{textFont(15, 700), Brand::ice, 0, 0}),
            QMargins(18, 16, 18, 16), [] {}, QString::fromUtf16(line)));
        body->addSpacing(10);
    }
    body->addStretch(1);
    layout->addLayout(body, 1);
    return page;
}

// Plain pointers that own nothing. Callers size, show and shoot the stage, but open overlays on
// the stack inside it.
struct Frame
{
    BrandStage *stage;
    ScreenStack *stack;
};

Frame frameWith(QWidget *page)
{
    auto *stack = new ScreenStack;
    stack->replaceAll(page);
    auto *stage = new BrandStage(stack, nullptr, new IntroDone(stack));
    // Puts the stage at the end of the intro with the breath at rest, so the backdrop is the same
    // behind every overlay.
    stage->showFrameAt(1.0, 0.0, true);
    return {stage, stack};
}

void dialogSheet(Shooter &shooter)
{
    Frame frame = frameWith(samplePage(QStringLiteral("Setări")));
    frame.stage->resize(720, 560);
    // Shown at its final size before the dialog opens, so the dialog is placed over a stack that
    // is already laid out.
    frame.stage->show();
    // Nobody answers the question here, and the result is not used. The picture is taken while the
    // dialog waits.
    askYesNo(
        *frame.stack, QStringLiteral("Ieși din cont?"),
        QStringLiteral("Pe acest calculator nu vei mai primi notificări pentru contul tău până "
                       "intri din nou. Dacă ai cerut să fie ținut minte, contul rămâne pe "
                       "ecranul de intrare — un clic și ești înapoi."),
        QStringLiteral("Rămân"), QStringLiteral("Ieși"), Brand::navy);
    shooter.shoot(frame.stage, QSize(720, 560), QStringLiteral("kit_dialog"));
}

void sheetSheet(Shooter &shooter)
{
    Frame frame = frameWith(samplePage(QStringLiteral("Notificări")));
    frame.stage->resize(720, 560);
    frame.stage->show();
    auto *detail = new QWidget;
    auto *layout = new QVBoxLayout(detail);
    layout->setContentsMargins(24, 0, 24, 32);
    layout->setSpacing(10);
    layout->addWidget(new TextBlock(QStringLiteral("Contestația ta a fost acceptată"),
                                    TextBlockStyle{textFont(19, 800), Brand::ice, 0, 0}));
    layout->addWidget(new TextBlock(QStringLiteral("La întrebarea 7 din quiz-ul de duminică "
                                                   "răspunsul tău a fost considerat corect. "
                                                   "Punctajul a fost actualizat."),
                                    TextBlockStyle{textFont(14), Brand::ice, 1.45, 0}));
    // Passing a fixed current time, 13:05 on the day of the 10:00 stamp, keeps the label from
    // changing with the day the gallery is run.
    layout->addWidget(new TextBlock(
        agoRo(QStringLiteral("2024-05-01 10:00"), QDateTime(QDate(2024, 5, 1), QTime(13, 5))),
        TextBlockStyle{textFont(14), Brand::lavender, 0, 0}));
    showBottomSheet(*frame.stack, detail);
    shooter.shoot(frame.stage, QSize(720, 560), QStringLiteral("kit_bottom_sheet"));
}

void messageSheet(Shooter &shooter)
{
    Frame frame = frameWith(samplePage(QStringLiteral("Acasă")));
    frame.stage->resize(720, 560);
    frame.stage->show();
    // The 8 seconds have to outlast the shot, or the bar would be gone from the picture.
    frame.stack->showMessage(QStringLiteral("Velmora rămâne lângă ceas când închizi fereastra, ca "
                                            "să te poată suna echipa. Ieșirea de tot: click "
                                            "dreapta pe iconiță → Ieșire."),
                             8s);
    shooter.shoot(frame.stage, QSize(720, 560), QStringLiteral("kit_message_bar"));
}

void timePickerSheet(Shooter &shooter)
{
    Frame frame = frameWith(samplePage(QStringLiteral("Apeluri Arena")));
    frame.stage->resize(720, 700);
    frame.stage->show();
    showTimePicker(*frame.stack, QTime(21, 0), QStringLiteral("Liniște de la"));
    shooter.shoot(frame.stage, QSize(720, 700), QStringLiteral("kit_time_picker"));
}

// Stands in for a refresh that does not finish: it suspends until a one-minute timer fires, far
// longer than the shot needs. The timer lives in the coroutine's frame and so survives the
// suspension.
QCoro::Task<> never()
{
    QTimer timer;
    timer.start(60'000);
    co_await timer;
}

void refreshSheet(Shooter &shooter)
{
    // The first pass shows the indicator halfway through a pull, the second a refresh in progress.
    // Each builds its own page and list.
    for (const bool refreshing : {false, true}) {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new AppBar(QStringLiteral("Notificări")));
        auto *list = new RefreshList;
        list->contentLayout()->setContentsMargins(18, 8, 18, 28);
        for (int i = 0; i < 6; ++i) {
            // Before the closing stretch.
            const int end = list->contentLayout()->count() - 1;
            list->contentLayout()->insertWidget(
                end,
                new GlassCard(new TextBlock(QStringLiteral("Notificarea %1").arg(i + 1),
                                            TextBlockStyle{textFont(15, 700), Brand::ice, 0, 0}),
                              QMargins(18, 16, 18, 16)));
            // Card and gap both go in ahead of the stretch, which stays last. If the layout holds
            // only the stretch, end is 0; after one card and gap the count is 3 and end is 2.
            list->contentLayout()->insertSpacing(end + 1, 10);
        }
        // Set before refresh() is called below, so that the running state has a task to wait for.
        list->setOnRefresh(never);
        layout->addWidget(list, 1);
        Frame frame = frameWith(page);
        frame.stage->resize(480, 560);
        frame.stage->show();
        // Lets the layout run first, because the position of the indicator below is worked out
        // from the list's real width.
        settle(30);
        if (refreshing) {
            list->refresh();
        } else {
            // Halfway through a pull, as the hand would leave it.
            list->indicator()->setProgress(0.55);
            // Centres an indicator 40 wide: in a list 480 wide, x is (480 - 40) / 2 = 220.
            list->indicator()->move((list->width() - 40) / 2, 4);
            list->indicator()->show();
        }
        shooter.shoot(frame.stage, QSize(480, 560),
                      refreshing ? QStringLiteral("kit_refresh_running")
                                 : QStringLiteral("kit_refresh_pull"));
    }
}

} // namespace

void kitSheets(Shooter &shooter)
{
    dialogSheet(shooter);
    sheetSheet(shooter);
    messageSheet(shooter);
    timePickerSheet(shooter);
    refreshSheet(shooter);
}

} // namespace gallery
