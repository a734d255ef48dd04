/*
 * Builds a page of three cards, for starting with the OS, a test call and quiet hours, and keeps
 * each in step with its data. The constructor creates the widgets first, then fills them through
 * the show methods, which draw from the state and never change it. A click updates a member or
 * asks a service, and the matching show method then redraws. The methods that wait are coroutines:
 * they hold a QPointer to the screen and check it before touching members again, since the page
 * may be closed meanwhile. When the window resumes, autostart is read again and a followed test
 * call is polled.
 */
#include "call_settings_screen.h"

#include "elements/link_row.h"
#include "kit/app_bar.h"
#include "kit/buttons.h"
#include "kit/card.h"
#include "kit/icon_button.h"
#include "kit/icon_view.h"
#include "kit/lifecycle.h"
#include "kit/page_scroll.h"

#include "kit/progress_spinner.h"
#include "kit/screen_stack.h"
#include "kit/text_block.h"
#include "kit/time_picker.h"
#include "kit/toggle_switch.h"
#include "platform/preferences.h"
#include "theme/brand.h"
#include <QScrollArea>

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace velmora {

namespace {

const QColor kMuted = Brand::lavender;
const QColor kLight = Brand::ice;

Card *navyCard()
{
    // No side margins, so the divider can run from edge to edge; the rows placed inside bring
    // their own 16 pixels.
    auto *card = new Card(QMargins(0, 4, 0, 4), nullptr, Brand::navy);
    card->contentLayout()->setSpacing(0);
    return card;
}

// A switch with its title and a subtitle that wraps; the switch carries the object name.
QWidget *switchRow(ToggleSwitch *toggle, const QString &title, TextBlock *subtitle)
{
    // The row starts without a parent; adding it to a card's layout later hands it to that card.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(14);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(textBlock(title, 15, 700, Brand::white));
    texts->addWidget(subtitle);
    // The texts take all the width the switch leaves, so a long subtitle wraps instead of pushing
    // the switch out of the card.
    layout->addLayout(texts, 1);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

// m_services is declared before the other members, so it is already filled when m_test and
// m_trayHere read from it; the parameter has been moved from by then. The tray question is asked
// once and an empty callback counts as yes. The texts are built from that answer, so a later
// change of the tray does not reword an open page.
CallSettingsScreen::CallSettingsScreen(Services services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_test(new TestCall(m_services.api, m_services.session, m_services.clock, this))
    , m_lifecycle(new WindowLifecycle(this))
    , m_trayHere(!m_services.trayHere || m_services.trayHere())
{
    setObjectName(QStringLiteral("CallSettingsScreen"));
    fillPageBackground(this, Brand::night);

    auto *bar = new AppBar(QStringLiteral("Apeluri Arena"), this);
    bar->setColumnWidth(kListColumnMax);
    bar->addBackButton(QStringLiteral("Înapoi"))->setObjectName(QStringLiteral("calls_back"));

    auto *body = new QWidget;
    // Page 0 is the spinner and page 1 the content. The first page added is the one shown, and
    // load() switches by index, so the order of the two addWidget calls matters.
    m_pages = new QStackedLayout(body);
    auto *waiting = new QWidget;
    auto *centre = new QVBoxLayout(waiting);
    centre->addWidget(new ProgressSpinner, 0, Qt::AlignCenter);
    m_pages->addWidget(waiting);
    // This creates the labels and switches, so it has to come before showTest() and load(), which
    // use those pointers without a null check.
    m_pages->addWidget(buildContent());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(body, 1);

    connect(m_test, &TestCall::changed, this, &CallSettingsScreen::showTest);
    connect(m_lifecycle, &WindowLifecycle::stateChanged, this, [this](LifecycleState state) {
        if (state == LifecycleState::resumed)
            resumed();
    });
    // Sets the first state by hand: without it the countdown, the calling line and the button
    // would all be visible until the test call first reports a change.
    showTest();
    // A QCoro task starts at the call and goes on when its handle is dropped, so nobody has to
    // keep the result.
    load();
}

CallSettingsScreen::~CallSettingsScreen()
{
    // m_test is a child object and is deleted only in the base class destructor. Stopping it here,
    // while the screen is still whole, means that a change it reports now still finds the labels.
    m_test->stop();
}

QWidget *CallSettingsScreen::buildContent()
{
    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(16, 16, 16, 24);
    list->setSpacing(16);
    list->addWidget(
        textBlock(QStringLiteral(
                      "Când instructorul cheamă echipa în Arena, telefonul (sau calculatorul) sună "
                      "ca la un apel — chiar dacă aplicația e închisă. \u201EIntră\" te duce "
                      "direct în cameră."),
                  14, 400, kMuted, 0, 1.45));
    list->addWidget(autostartCard());
    list->addWidget(testCard());
    list->addWidget(quietCard());
    list->addWidget(textBlock(QStringLiteral("Instructorul vede dacă ai răspuns, ai respins sau "
                                             "erai în orele de liniște."),
                              12, 400, kMuted));
    // Takes up the spare height below, so the cards stay at the top of a tall window instead of
    // spreading out.
    list->addStretch();
    return pageScroll(content, nullptr, kListColumnMax);
}

QWidget *CallSettingsScreen::autostartCard()
{
    Card *card = navyCard();
    m_autostartSwitch = new ToggleSwitch;
    m_autostartSwitch->setObjectName(QStringLiteral("calls_autostart"));
    m_autostartSwitch->setAccessibleName(QStringLiteral("Pornește odată cu Windows"));
    // Left empty here; showAutostart() writes the text once the real state is known.
    m_autostartText = textBlock({}, 12.5, 400, kMuted);
    card->contentLayout()->addWidget(
        switchRow(m_autostartSwitch, QStringLiteral("Pornește odată cu Windows"), m_autostartText));
    // Listens to clicked and not to toggled: clicked comes from the user alone, so the
    // setChecked() in showAutostart() does not start another write.
    connect(m_autostartSwitch, &QAbstractButton::clicked, this,
            [this](bool on) { switchAutostart(on); });
    card->contentLayout()->addWidget(linkDivider());

    auto *info = new QWidget;
    auto *row = new QHBoxLayout(info);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);
    row->addWidget(new IconView(QStringLiteral("info_outline"), 24, Brand::goldLight), 0,
                   Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    // Without a tray the window only minimises, and the way out is the settings or the keys.
    texts->addWidget(
        textBlock(m_trayHere ? QStringLiteral("Când închizi fereastra, Velmora rămâne lângă ceas")
                             : QStringLiteral("Când închizi fereastra, Velmora se minimizează"),
                  15, 700, Brand::white));
    texts->addWidget(textBlock(
        m_trayHere ? QStringLiteral("Ca să te poată suna. Ieșirea de tot: click dreapta pe iconiță "
                                    "→ Ieșire. Cu laptopul în repaus (capac închis) nu poate suna.")
                   : QStringLiteral("Ca să te poată suna. Ieșirea de tot: Setări → Ieșire sau "
                                    "Ctrl+Q. Cu laptopul în repaus (capac închis) nu poate suna."),
        12.5, 400, kMuted));
    row->addLayout(texts, 1);
    card->contentLayout()->addWidget(info);
    return card;
}

QWidget *CallSettingsScreen::testCard()
{
    auto *card = new Card(QMargins(16, 16, 16, 16), nullptr, Brand::navy);
    QVBoxLayout *column = card->contentLayout();
    column->setSpacing(10);
    column->addWidget(textBlock(QStringLiteral("📞 Sună-mă de probă"), 16, 800, Brand::white));
    column->addWidget(
        textBlock(m_trayHere ? QStringLiteral("Te sun în 10 secunde — închide fereastra (rămâne "
                                              "lângă ceas) și vezi dacă sună.")
                             : QStringLiteral("Te sun în 10 secunde — închide fereastra (se "
                                              "minimizează) și vezi dacă sună."),
                  13.5, 400, kMuted, 0, 1.4));
    // The countdown, the button, the calling line and the message are all created once and stay in
    // the column; showTest() decides which of them are visible.
    m_countdown = textBlock({}, 15, 800, Brand::goldLight);
    m_countdown->setObjectName(QStringLiteral("calls_countdown"));
    m_testButton =
        filledButton(QStringLiteral("Sună-mă de probă"), nullptr, QStringLiteral("call"));
    m_testButton->setObjectName(QStringLiteral("calls_test"));
    // The click only starts the call. What the page shows of it arrives through TestCall::changed
    // and showTest().
    connect(m_testButton, &QPushButton::clicked, this, [this] { m_test->start(); });
    m_calling = textBlock(QStringLiteral("📞 Te sun acum… (apoi deschide aplicația ca să vezi "
                                         "rezultatul)"),
                          15, 800, Brand::goldLight);
    m_calling->setObjectName(QStringLiteral("calls_calling"));
    m_message = textBlock({}, 14, 600, kLight, 0, 1.4);
    m_message->setObjectName(QStringLiteral("calls_message"));
    column->addWidget(m_countdown);
    column->addWidget(m_testButton, 0, Qt::AlignLeft);
    column->addWidget(m_calling);
    column->addWidget(m_message);
    return card;
}

QWidget *CallSettingsScreen::quietCard()
{
    Card *card = navyCard();
    m_quietSwitch = new ToggleSwitch;
    m_quietSwitch->setObjectName(QStringLiteral("calls_quiet"));
    m_quietSwitch->setAccessibleName(QStringLiteral("Ore de liniște"));
    m_quietText = textBlock({}, 12.5, 400, kMuted);
    card->contentLayout()->addWidget(
        switchRow(m_quietSwitch, QStringLiteral("Ore de liniște"), m_quietText));
    // The member changes first, because both showQuiet() and save() read m_quiet. As with
    // autostart, clicked does not fire when showQuiet() sets the switch.
    connect(m_quietSwitch, &QAbstractButton::clicked, this, [this](bool on) {
        m_quiet.on = on;
        showQuiet();
        save();
    });

    // The divider and the two hour rows share one container, so a single setVisible() hides them
    // together when quiet hours are off.
    m_quietTimes = new QWidget;
    auto *times = new QVBoxLayout(m_quietTimes);
    times->setContentsMargins(0, 0, 0, 0);
    times->setSpacing(0);
    m_fromRow = new LinkRow(QStringLiteral("bedtime"), QStringLiteral("De la"), {});
    m_fromRow->setObjectName(QStringLiteral("calls_quiet_from"));
    m_toRow = new LinkRow(QStringLiteral("wb_sunny"), QStringLiteral("Până la"), {});
    m_toRow->setObjectName(QStringLiteral("calls_quiet_to"));
    // Both rows use the same picker; true edits the start of the interval, false its end.
    connect(m_fromRow, &QAbstractButton::clicked, this, [this] { pick(true); });
    connect(m_toRow, &QAbstractButton::clicked, this, [this] { pick(false); });
    times->addWidget(linkDivider());
    times->addWidget(m_fromRow);
    times->addWidget(m_toRow);
    card->contentLayout()->addWidget(m_quietTimes);
    return card;
}

QCoro::Task<> CallSettingsScreen::load()
{
    const QPointer<CallSettingsScreen> self(this);
    // The stored hours are shown before the wait, so the card is already right when the content
    // page appears.
    m_quiet = QuietHours::read(m_services.preferences);
    showQuiet();
    co_await checkAll();
    if (!self)
        co_return;
    // Until this is set, resumed() does nothing, so a window that wakes early does not start a
    // second check beside this one.
    m_loaded = true;
    m_pages->setCurrentIndex(1);
}

QCoro::Task<> CallSettingsScreen::checkAll()
{
    // Without a callback autostart counts as off. Nothing in this method waits; it is a coroutine
    // so that load() and switchAutostart() can await it.
    m_autostart = m_services.autostartOn ? m_services.autostartOn() : false;
    showAutostart();
    co_return;
}

// The click has already flipped the switch, before anything is written. Reading the state back
// afterwards corrects it: if the user turns it on and the write has no effect, autostartOn() still
// answers false and the switch goes back to off. The same happens when there is no setAutostart
// callback.
QCoro::Task<> CallSettingsScreen::switchAutostart(bool on)
{
    const QPointer<CallSettingsScreen> self(this);
    if (m_services.setAutostart)
        co_await m_services.setAutostart(on);
    if (!self)
        co_return;
    // The entry's real state, whatever the write managed.
    co_await checkAll();
}

void CallSettingsScreen::save()
{
    m_quiet.save(m_services.preferences);
}

QCoro::Task<> CallSettingsScreen::pick(bool start)
{
    // The picker needs a stack to open on, so a screen placed outside one ignores the click.
    ScreenStack *stack = ScreenStack::of(this);
    if (!stack)
        co_return;
    const QPointer<CallSettingsScreen> self(this);
    // The hours are kept as minutes since midnight, from 0 to 1439. For example 1350 gives 1350 /
    // 60 = 22 and 1350 % 60 = 30, so the picker opens at 22:30. A value of 1440 would make an
    // invalid QTime, as there is no hour 24.
    const int minutes = start ? m_quiet.from : m_quiet.to;
    const QTime initial(minutes / 60, minutes % 60);
    const QString help =
        start ? QStringLiteral("Liniște de la") : QStringLiteral("Liniște până la");
    // An empty answer means that no time was chosen; the old hours then stay and nothing is saved.
    // The start may be later than the end, as in 22:00 to 07:00, since nothing here puts them in
    // order.
    const std::optional<QTime> chosen = co_await showTimePicker(*stack, initial, help);
    if (!self || !chosen)
        co_return;
    (start ? m_quiet.from : m_quiet.to) = chosen->hour() * 60 + chosen->minute();
    showQuiet();
    save();
}

void CallSettingsScreen::resumed()
{
    if (!m_loaded)
        return;
    // The OS setting can be changed elsewhere while the window is in the background, so the switch
    // is read afresh on each return.
    checkAll();
    // Polls only while a test call is being followed, so an ordinary return to the window asks
    // nothing about calls.
    if (m_test->following())
        m_test->poll();
}

void CallSettingsScreen::showAutostart()
{
    m_autostartSwitch->setChecked(m_autostart);
    m_autostartText->setText(
        m_autostart ? QStringLiteral("Velmora pornește singură, ascunsă lângă ceas, și te sună "
                                     "când te cheamă echipa.")
                    : QStringLiteral("Te sună doar dacă ai pornit tu aplicația."));
}

void CallSettingsScreen::showQuiet()
{
    const QString from = clockText(m_quiet.from);
    const QString to = clockText(m_quiet.to);
    m_quietSwitch->setChecked(m_quiet.on);
    m_quietText->setText(m_quiet.on
                             ? QStringLiteral("Între ") + from + QStringLiteral(" și ") + to +
                                   QStringLiteral(" nu sună — primești doar o notificare.")
                             : QStringLiteral("Oprite — apelurile sună oricând."));
    // The rows get their hours even while hidden, so they are current the moment the switch turns
    // them visible.
    m_fromRow->setTrailingText(from);
    m_toRow->setTrailingText(to);
    m_quietTimes->setVisible(m_quiet.on);
}

// Runs on every change of the test call and works out the whole card from its present state. While
// not following, only the button shows; while following, delay 3 shows the countdown with "3 s",
// and delay 0 shows the calling line instead. The conditions delay >= 1 and delay < 1 exclude each
// other, so the two lines never appear together.
void CallSettingsScreen::showTest()
{
    const bool following = m_test->following();
    const int delay = m_test->delay();
    m_countdown->setVisible(following && delay >= 1);
    m_countdown->setText(QStringLiteral("🪟 Închide fereastra acum… te sun în ") +
                         QString::number(delay) + QStringLiteral(" s"));
    m_testButton->setVisible(!following);
    // While the call is starting the button may still be visible; disabling it keeps a second
    // click from starting another.
    m_testButton->setEnabled(!m_test->starting());
    m_calling->setVisible(following && delay < 1);
    const QString message = m_test->message();
    // The message does not depend on the following state, so a verdict can stand beside the button
    // that starts the next test.
    m_message->setVisible(!message.isEmpty());
    m_message->setText(message);
    // Changes only the colour in a copy of the present style, which keeps the size, weight and
    // line height given in testCard().
    TextBlockStyle style = m_message->style();
    style.color = m_test->goodNews() ? Brand::green : kLight;
    m_message->setStyle(style);
}

} // namespace velmora
