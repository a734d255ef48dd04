/*
 * Drives the login screen through its widgets, with mouse clicks and key presses, and checks what
 * the user sees, where the keyboard goes, what reaches the simulator and which accounts stay
 * saved. Each test first saves accounts or sets a fault where it needs them, then calls open(),
 * which builds a screen whose callbacks count sign-ins and record opened links instead of acting
 * on them. The screen reads its saved accounts asynchronously, so tests that want the chooser wait
 * until showsForm() turns false before touching a card. HeldWrites wraps the keychain so that one
 * test can close the screen in the middle of a write.
 */
#include "core/accounts.h"
#include "core/api_client.h"
#include "core/app_config.h"
#include "core/session.h"
#include "core/single_flight.h"
#include "kit/icon_button.h"
#include "kit/screen_stack.h"
#include "platform/qt/keychain_secure_store.h"
#include "platform/qt/settings_preferences.h"
#include "screen_fixture.h"
#include "screens/login_screen.h"
#include "test_keychain.h"
#include "theme/brand.h"

#include "sim/platform_simulator.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "elements/glass_card.h"
#include "kit/text_field.h"

using namespace velmora;

namespace {

// The real keychain, whose writes can be held back: a test acts while the screen's forget waits
// for the keychain.
class HeldWrites final : public SecureStore
{
public:
    // Keeps a reference and owns nothing: the wrapped store has to outlive this one.
    explicit HeldWrites(SecureStore &inner)
        : m_inner(inner)
    {}

    // Affects writes that start after this call; one that has already passed the check in write()
    // goes on to the keychain.
    void hold() { m_held = true; }
    void release()
    {
        // Cleared before the signal goes out, so a new write started by whatever the signal wakes
        // passes straight through instead of parking with nobody left to release it.
        m_held = false;
        emit m_gate.landed();
    }
    // Writes parked at the gate right now. A test polls this to know that the operation under test
    // has really reached the keychain.
    int waiting() const { return m_waiting; }

    // Reads are never held, so a screen can still load its list while writes wait.
    QCoro::Task<Result> read(QString key) override { co_return co_await m_inner.read(key); }
    // Key and value are taken by value, so the coroutine keeps its own copies and a parked write
    // can finish after its caller's strings are gone.
    QCoro::Task<Result> write(QString key, QString value) override
    {
        // Checked once, on entry: a write that wakes does not look at the flag again, so a single
        // release() lets it through.
        if (m_held) {
            // Counted before suspending, with no return to the event loop in between, so a test
            // that sees 1 knows the write is stopped here and has not touched the inner store.
            ++m_waiting;
            co_await qCoro(&m_gate, &FlightSignal::landed);
            --m_waiting;
        }
        co_return co_await m_inner.write(key, value);
    }
    QCoro::Task<Result> remove(QString key) override { co_return co_await m_inner.remove(key); }

private:
    SecureStore &m_inner;
    FlightSignal m_gate;
    bool m_held = false;
    int m_waiting = 0;
};

} // namespace

// The login screen on a real screen stack, against the simulator and the real keychain.
class LoginScreenTest : public QObject, private test::ScreenFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Brand::apply(Brand::theme());
        QVERIFY(startSimulator());
        // The simulator must offer at least two accounts, since at() requires a valid index. Tests
        // rely on the two being different people.
        m_child = m_sim.accounts().at(0);
        m_other = m_sim.accounts().at(1);
    }

    // The client starts signed out: signing in is what the screen is for.
    void init()
    {
        // A fresh client and zeroed records for each test let the tests compare exact totals, such
        // as one sign-in or one opened link.
        startClient();
        m_signedIn = 0;
        m_opened.clear();
    }

    void cleanup() { endTest(); }

    void formUntilTheListIsReadThenTheChooser()
    {
        remember(m_child);
        LoginScreen *screen = open();
        // Checked without waiting, while the saved accounts are still being read; the next line
        // then lets the event loop run until the chooser replaces the form.
        QVERIFY(screen->showsForm());
        QTRY_VERIFY(!screen->showsForm());
        QCOMPARE(subtitle(screen), QStringLiteral("Cine intră?"));
        auto *card = screen->findChild<GlassCard *>(QStringLiteral("login_account_0"));
        QVERIFY(card->isTappable());
        // The chooser sits where the taller form was; its cards keep their own height.
        QTRY_VERIFY(card->isVisible());
        // The layout settles after the card shows; slower builds see it a moment later.
        QTRY_COMPARE(card->height(), card->sizeHint().height());
    }

    void emptyFieldsAreRefused_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("refusedLocally");
        QTest::newRow("blank address") << QStringLiteral("   ") << QStringLiteral("x") << true;
        QTest::newRow("empty password") << QStringLiteral("a@b.ro") << QString() << true;
        // Blanks count as empty for the address but not for the password: two spaces go to the
        // server, which refuses them with a message of its own.
        QTest::newRow("blank password is a password")
            << QStringLiteral("a@b.ro") << QStringLiteral("  ") << false;
    }

    void emptyFieldsAreRefused()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, refusedLocally);
        LoginScreen *screen = open();
        type(screen, email, password);
        QTRY_VERIFY(screen->error().has_value());
        // Compares two truths, so one line serves both kinds of row: the local message must appear
        // when refusedLocally is true and must not when it is false.
        QCOMPARE(*screen->error() == QStringLiteral("Completează emailul și parola."),
                 refusedLocally);
        // The wait for an error above comes first, so by now a request that was going to be sent
        // has been counted: 0 for a local refusal, 1 for a server one.
        QCOMPARE(m_sim.requestCount(QStringLiteral("auth/login")), refusedLocally ? 0 : 1);
    }

    // The keyboard lands where the user acts next; a failed chooser sign-in keeps it on the
    // chooser.
    void focusAfterEachFailure_data()
    {
        QTest::addColumn<bool>("fromChooser");
        QTest::addColumn<QString>("email");
        // Has two meanings: the text typed into the form, or, in chooser rows, the new password
        // set on the server behind the saved account's back. Empty in a chooser row leaves the
        // server's password alone.
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("fault"); // -1: none
        QTest::addColumn<QString>("focused");
        QTest::addColumn<QString>("selected");
        // A marker rather than an address; the test swaps it for m_child.email before typing.
        const QString child = QStringLiteral("child");
        const int none = -1;
        // The fault kind travels as an int so that -1 can mean no fault; the test casts it back
        // when the value is 0 or more.
        const int offline = int(sim::Fault::Kind::Reset);
        QTest::newRow("empty e-mail") << false << QString() << QStringLiteral("x") << none
                                      << QStringLiteral("login_email") << QString();
        QTest::newRow("blanks-only e-mail")
            << false << QStringLiteral("   ") << QStringLiteral("x") << none
            << QStringLiteral("login_email") << QStringLiteral("   ");
        QTest::newRow("empty password")
            << false << child << QString() << none << QStringLiteral("login_password") << QString();
        QTest::newRow("refused password")
            << false << child << QStringLiteral("wrong-one") << none
            << QStringLiteral("login_password") << QStringLiteral("wrong-one");
        QTest::newRow("offline") << false << child << QStringLiteral("secret-typed") << offline
                                 << QStringLiteral("login_password")
                                 << QStringLiteral("secret-typed");
        QTest::newRow("chooser offline: the card tried")
            << true << QString() << QString() << offline << QStringLiteral("login_account_1")
            << QString();
        // The refused account is forgotten: the first card left.
        QTest::newRow("chooser refused: the first card")
            << true << QString() << QStringLiteral("changed") << none
            << QStringLiteral("login_account_0") << QString();
    }

    void focusAfterEachFailure()
    {
        QFETCH(bool, fromChooser);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(int, fault);
        QFETCH(QString, focused);
        QFETCH(QString, selected);
        if (email == QLatin1String("child"))
            email = m_child.email;
        if (fault >= 0) {
            sim::Fault cut;
            cut.kind = sim::Fault::Kind(fault);
            m_sim.setFault(QStringLiteral("auth/login"), cut);
        }
        if (fromChooser) {
            // The account remembered last is listed first, so this order puts m_other on card 0
            // and m_child on card 1, the card clicked below.
            remember(m_child);
            remember(m_other);
            // Changed after remembering, so the saved password is now out of date and the server
            // refuses it.
            if (!password.isEmpty())
                QVERIFY(m_sim.setPassword(m_child.email, password));
        }
        LoginScreen *screen = open();
        // Qt reports a focus widget only while one of the program's windows is active; without
        // this wait focusName() could come back empty.
        QVERIFY(QTest::qWaitForWindowActive(m_stack.get()));
        if (fromChooser) {
            QTRY_VERIFY(!screen->showsForm());
            QTest::mouseClick(screen->findChild<GlassCard *>(QStringLiteral("login_account_1")),
                              Qt::LeftButton);
        } else {
            type(screen, email, password);
        }
        QTRY_VERIFY(screen->error().has_value());
        QVERIFY(!screen->isBusy());
        // Waits, because the focus may move after the error is set.
        QTRY_COMPARE(focusName(), focused);
        // A text field's focus sits on the QLineEdit inside it, so this cast separates form rows
        // from chooser rows.
        if (auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget())) {
            QCOMPARE(edit->selectedText(), selected);
            // Typing replaces what was selected.
            QTest::keyClicks(edit, QStringLiteral("n"));
            // With "wrong-one" selected, one key leaves "n"; had the selection been lost, the text
            // would be longer than that.
            QCOMPARE(edit->text(), QStringLiteral("n"));
        } else {
            // Not a click's invisible focus: the card shows it holds the keyboard.
            auto *card = qobject_cast<GlassCard *>(QApplication::focusWidget());
            QVERIFY(card);
            // Taken while the card has focus and compared with a second picture after
            // clearFocus(): if the two were identical, a keyboard user could not tell which card
            // is current.
            const QImage shown = card->grab().toImage();
            card->clearFocus();
            QVERIFY(shown != card->grab().toImage());
        }
    }

    // A banner grows the column downwards: the logo and the title stay where they were.
    void bannerDoesNotMoveTheColumn_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QString>("notice");
        const QString expired =
            QStringLiteral("Sesiunea a expirat. Te rugăm să te autentifici din nou.");
        QTest::newRow("420x700") << QSize(420, 700) << QString();
        QTest::newRow("1200x800") << QSize(1200, 800) << QString();
        QTest::newRow("1920x1080") << QSize(1920, 1080) << QString();
        QTest::newRow("1200x800, notice then error") << QSize(1200, 800) << expired;
    }

    void bannerDoesNotMoveTheColumn()
    {
        QFETCH(QSize, window);
        QFETCH(QString, notice);
        // The reference positions come from a screen without a notice, even in the row that has
        // one, so that row also proves the notice itself moves nothing.
        LoginScreen *plain = open({}, nullptr, window);
        QVERIFY(QTest::qWaitForWindowExposed(m_stack.get()));
        QTRY_VERIFY(settled(plain));
        const QPoint logo = place(plain, "login_logo");
        const QPoint title = place(plain, "login_title");

        // Without a notice the same screen is reused. With one, a second screen is opened, and
        // place() must from then on be asked about that one, as it maps through the current
        // m_stack.
        LoginScreen *screen = notice.isEmpty() ? plain : open(notice, nullptr, window);
        QVERIFY(QTest::qWaitForWindowExposed(m_stack.get()));
        QTRY_VERIFY(settled(screen));
        QCOMPARE(place(screen, "login_logo"), logo);
        // Empty fields are refused on the spot, which brings up the error banner without a
        // request.
        type(screen, QString(), QString());
        auto *error = screen->findChild<QLabel *>(QStringLiteral("login_error"));
        // Both conditions are needed: a visible banner may still be waiting for the layout pass
        // that gives the column its final place.
        QTRY_VERIFY(error->isVisible() && settled(screen));
        QCOMPARE(place(screen, "login_logo"), logo);
        QCOMPARE(place(screen, "login_title"), title);
        // The banner sits below the subtitle, in the window.
        QVERIFY(error->mapTo(m_stack.get(), QPoint()).y() > title.y());
        // Maps the banner's bottom left corner, so its whole height has to fit: in the 420x700 row
        // its lower edge may be at 700 at most.
        QVERIFY(error->mapTo(m_stack.get(), QPoint(0, error->height())).y() <= window.height());
    }

    // After an expired session the address is filled in and the password is what is left to type.
    void expiredSessionFillsInTheAddress()
    {
        const QString expired =
            QStringLiteral("Sesiunea a expirat. Te rugăm să te autentifici din nou.");
        // First case: no account is saved, so the form stays and the focus goes straight to the
        // one empty field.
        open(expired, nullptr, QSize(1200, 800), m_child.email);
        QVERIFY(QTest::qWaitForWindowActive(m_stack.get()));
        QTRY_COMPARE(focusName(), QStringLiteral("login_password"));

        remember(m_other);
        LoginScreen *screen = open(expired, nullptr, QSize(1200, 800), m_child.email);
        QVERIFY(QTest::qWaitForWindowActive(m_stack.get()));
        auto *email = screen->findChild<TextField *>(QStringLiteral("login_email"));
        auto *password = screen->findChild<TextField *>(QStringLiteral("login_password"));
        // The fields are filled in even though the chooser is about to cover them; the same two
        // pointers are used again once the form is back.
        QCOMPARE(email->text(), m_child.email);
        QCOMPARE(password->text(), QString());
        // Another account is remembered: the chooser comes first, the form on "Alt cont".
        QTRY_VERIFY(!screen->showsForm());
        QTest::mouseClick(screen->findChild<QPushButton *>(QStringLiteral("login_other_account")),
                          Qt::LeftButton);
        QVERIFY(screen->showsForm());
        QCOMPARE(email->text(), m_child.email);
        QTRY_COMPARE(focusName(), QStringLiteral("login_password"));
        QTest::keyClicks(password->lineEdit(), m_child.password);
        QTest::keyClick(password->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(m_signedIn, 1);
    }

    // The words speak of a computer, not a phone.
    void desktopWords()
    {
        remember(m_child);
        LoginScreen *screen = open();
        QTRY_VERIFY(!screen->showsForm());
        QCOMPARE(screen->findChild<IconButton *>(QStringLiteral("login_forget_0"))->toolTip(),
                 QStringLiteral("Uită contul de pe acest calculator"));
        QCOMPARE(screen->findChild<QCheckBox *>(QStringLiteral("login_remember"))->text(),
                 QStringLiteral("Ține minte pe acest calculator"));
        // This line of text is looked up among all the labels' texts, so the check does not depend
        // on the label's object name.
        QStringList lines;
        for (const QLabel *label : screen->findChildren<QLabel *>())
            lines.append(label->text());
        QVERIFY(lines.contains(QStringLiteral("Data viitoare intri cu un clic")));
    }

    void noticeGivesWayToAnError()
    {
        LoginScreen *screen = open(QStringLiteral("Sesiunea a expirat. Te rugăm să te "
                                                  "autentifici din nou."));
        auto *notice = screen->findChild<QLabel *>(QStringLiteral("login_notice"));
        QVERIFY(notice->isVisible());
        type(screen, QString(), QString());
        // No waiting here: the local refusal must hide the notice within the click itself.
        QVERIFY(!notice->isVisible());
        QVERIFY(screen->findChild<QLabel *>(QStringLiteral("login_error"))->isVisible());
    }

    void keyboardSignInWithoutRememberingAddsNothing()
    {
        LoginScreen *screen = open();
        // Unticked before signing in; the empty account list at the end is what proves the choice
        // was respected.
        screen->findChild<QCheckBox *>(QStringLiteral("login_remember"))->setChecked(false);
        auto *email = screen->findChild<TextField *>(QStringLiteral("login_email"))->lineEdit();
        email->setFocus();
        QTest::keyClicks(email, m_child.email);
        // Return in the address field must move on to the password rather than submit, which would
        // fail with the password still empty.
        QTest::keyClick(email, Qt::Key_Return);
        QLineEdit *password =
            screen->findChild<TextField *>(QStringLiteral("login_password"))->lineEdit();
        QTRY_VERIFY(password->hasFocus());
        QTest::keyClicks(password, m_child.password);
        QTest::keyClick(password, Qt::Key_Return);
        QTRY_COMPARE(m_signedIn, 1);
        QVERIFY(QCoro::waitFor(m_app.accounts->all()).isEmpty());
    }

    void chooserSignInIsOneTapAndMovesTheAccountUp()
    {
        remember(m_child);
        remember(m_other);
        LoginScreen *screen = open();
        QTRY_VERIFY(!screen->showsForm());
        // m_other was remembered last and so leads the list; the final check, with m_child first,
        // therefore shows a real change of order.
        QCOMPARE(screen->savedAccounts().first().email, m_other.email);

        // The second card is the child; while it signs in nothing else answers.
        m_sim.setFault(QStringLiteral("auth/login"), slow(600));
        auto *card = screen->findChild<GlassCard *>(QStringLiteral("login_account_1"));
        QTest::mouseClick(card, Qt::LeftButton);
        QTRY_VERIFY(screen->isBusy());
        // A click on the other card during the delay must do nothing. Its effect would show as a
        // second auth/login request, which the count of 1 below rules out.
        QTest::mouseClick(screen->findChild<GlassCard *>(QStringLiteral("login_account_0")),
                          Qt::LeftButton);
        QVERIFY(
            !screen->findChild<QPushButton *>(QStringLiteral("login_other_account"))->isEnabled());
        QTRY_COMPARE(m_signedIn, 1);
        QCOMPARE(m_sim.requestCount(QStringLiteral("auth/login")), 1);
        QCOMPARE(QCoro::waitFor(m_app.accounts->all()).first().email, m_child.email);
    }

    void refusedSavedPasswordDropsTheAccount()
    {
        remember(m_child);
        LoginScreen *screen = open();
        QTRY_VERIFY(!screen->showsForm());
        // Changed once the chooser is up, so the screen holds a saved password that the server no
        // longer accepts.
        QVERIFY(m_sim.setPassword(m_child.email, QStringLiteral("changed")));
        QTest::mouseClick(screen->findChild<GlassCard *>(QStringLiteral("login_account_0")),
                          Qt::LeftButton);
        QTRY_VERIFY(screen->error().has_value());
        QVERIFY(!screen->isBusy());
        // Checked without waiting: by the time the error is visible the account must already be
        // gone. It was the only one, so the screen has to fall back to the form.
        QVERIFY(screen->savedAccounts().isEmpty());
        QVERIFY(screen->showsForm());
    }

    void screenClosedWhileForgettingIsLeftAlone()
    {
        remember(m_child);
        // Wraps the same keychain that m_app.accounts uses, so the outcome can be read through
        // m_app.accounts at the end. Declared before accounts, it is also destroyed after it.
        HeldWrites store(*m_app.keychain);
        Accounts accounts(store, *m_app.session);
        LoginScreen *screen = open({}, &accounts);
        QTRY_VERIFY(!screen->showsForm());
        // Held only now, with the account saved and the chooser drawn, so the write that gets
        // stuck is the forget's own.
        store.hold();
        QTest::mouseClick(screen->findChild<IconButton *>(QStringLiteral("login_forget_0")),
                          Qt::LeftButton);
        QPushButton *yes = nullptr;
        // The assignment sits inside the macro so that the lookup is repeated until the
        // confirmation dialog exists; the extra parentheses mark it as intended.
        QTRY_VERIFY((yes = m_stack->findChild<QPushButton *>(QStringLiteral("dialog_yes"))));
        QTest::mouseClick(yes, Qt::LeftButton);
        // Forgetting an account goes through write(), not remove(), since only write() raises this
        // count.
        QTRY_COMPARE(store.waiting(), 1);
        // The screen goes while its forget waits for the keychain; the forget still completes.
        m_stack.reset();
        store.release();
        // Polled, because the released write may still be on its way to the keychain at the first
        // read.
        QTRY_VERIFY(QCoro::waitFor(m_app.accounts->all()).isEmpty());
    }

    void passwordLinkOpensTheSystemBrowser()
    {
        LoginScreen *screen = open();
        QTest::mouseClick(screen->findChild<QPushButton *>(QStringLiteral("login_password_link")),
                          Qt::LeftButton);
        // The port is taken from the running simulator, so the address follows the server the
        // client talks to. Comparing the whole list also rules out a second opening.
        QCOMPARE(
            m_opened,
            QList<QUrl>{QUrl(QStringLiteral("https://127.0.0.1:%1/login.php").arg(m_sim.port()))});
    }

private:
    static sim::Fault slow(int ms)
    {
        sim::Fault fault;
        fault.kind = sim::Fault::Kind::Delay;
        fault.delayMs = ms;
        fault.times = 1;
        return fault;
    }

    void remember(const sim::Account &account)
    {
        // waitFor() runs the event loop until the account is stored, so two calls in a row save in
        // that order. A failed QVERIFY leaves this helper only; the calling test carries on,
        // already marked as failed.
        QVERIFY(QCoro::waitFor(m_app.accounts->remember(
            SavedAccount{account.email, account.password, account.name, account.role, {}})));
    }

    // Without an Accounts of its own a test gets the client's. The returned pointer is borrowed:
    // it must not be used after m_stack.reset(), which takes the screen down.
    LoginScreen *open(const QString &notice = {}, Accounts *accounts = nullptr,
                      QSize window = QSize(1200, 800), const QString &email = {})
    {
        auto *screen = new LoginScreen({*m_app.api, accounts ? *accounts : *m_app.accounts,
                                        [this](const QUrl &url) { m_opened.append(url); },
                                        [this] { ++m_signedIn; }},
                                       notice, email);
        show(screen, window);
        return screen;
    }

    // The field or card holding the keyboard, by its name.
    static QString focusName()
    {
        QWidget *focused = QApplication::focusWidget();
        // The name is on the TextField while the focus is on the QLineEdit directly inside it, so
        // step up one level. A card is reported as it is, and no focus gives an empty string.
        if (focused && qobject_cast<TextField *>(focused->parentWidget()))
            focused = focused->parentWidget();
        return focused ? focused->objectName() : QString();
    }

    QPoint place(LoginScreen *screen, const char *name) const
    {
        // Position relative to the stack, which makes screens in windows of equal size comparable.
        // The widget must exist and lie inside the current m_stack.
        return screen->findChild<QWidget *>(QLatin1String(name))->mapTo(m_stack.get(), QPoint());
    }

    // No layout pass is waiting.
    static bool settled(LoginScreen *screen)
    {
        // Delivers the queued layout requests now, notes where the title is, then delivers those
        // the first round caused. If the title moved in the second round the answer is false, and
        // the caller's QTRY_VERIFY asks again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QPoint before = screen->findChild<QWidget *>(QStringLiteral("login_title"))->pos();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return screen->findChild<QWidget *>(QStringLiteral("login_title"))->pos() == before;
    }

    static QString subtitle(LoginScreen *screen)
    {
        return screen->findChild<QLabel *>(QStringLiteral("login_subtitle"))->text();
    }

    // Sets both texts directly, replacing what was there, then presses the submit button. Tests
    // about keystrokes or the Return key type into the line edits themselves.
    static void type(LoginScreen *screen, const QString &email, const QString &password)
    {
        screen->findChild<TextField *>(QStringLiteral("login_email"))->setText(email);
        screen->findChild<TextField *>(QStringLiteral("login_password"))->setText(password);
        QTest::mouseClick(screen->findChild<QPushButton *>(QStringLiteral("login_submit")),
                          Qt::LeftButton);
    }

    sim::Account m_child;
    sim::Account m_other;
    // Raised by the screen's signed-in callback, so a value of 1 shows that sign-in completed and
    // was reported once so far.
    int m_signedIn = 0;
    QList<QUrl> m_opened;
};

// Supplies main() with a QApplication, which widgets need. The moc include below is required
// because the Q_OBJECT class is defined in a .cpp and not in a header.
QTEST_MAIN(LoginScreenTest)
#include "test_login_screen.moc"
