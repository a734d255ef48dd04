#include "client_fixture.h"
#include "core/accounts.h"
#include "core/api_client.h"
#include "core/app_config.h"
#include "core/session.h"
#include "core/single_flight.h"
#include "kit/icon_button.h"
#include "kit/screen_stack.h"
#include "platform/qt/keychain_secure_store.h"
#include "platform/qt/settings_preferences.h"
#include "screens/login_screen.h"
#include "test_keychain.h"

#include "sim/platform_simulator.h"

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
    explicit HeldWrites(SecureStore &inner)
        : m_inner(inner)
    {}

    void hold() { m_held = true; }
    void release()
    {
        m_held = false;
        emit m_gate.landed();
    }
    int waiting() const { return m_waiting; }

    QCoro::Task<Result> read(QString key) override { co_return co_await m_inner.read(key); }
    QCoro::Task<Result> write(QString key, QString value) override
    {
        if (m_held) {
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
class LoginScreenTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_sim.start(m_simDir.path()));
        QVERIFY(trustDevelopmentAuthority(m_sim.caCertificatePath()));
        m_child = m_sim.accounts().at(0);
        m_other = m_sim.accounts().at(1);
    }

    void init()
    {
        m_sim.reset();
        m_app.start(m_sim.port());
        m_signedIn = 0;
        m_opened.clear();
    }

    void cleanup()
    {
        m_stack.reset();
        m_app.clear();
    }

    void formUntilTheListIsReadThenTheChooser()
    {
        remember(m_child);
        LoginScreen *screen = open();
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
        QCOMPARE(*screen->error() == QStringLiteral("Completează emailul și parola."),
                 refusedLocally);
        QCOMPARE(m_sim.requestCount(QStringLiteral("auth/login")), refusedLocally ? 0 : 1);
    }

    void noticeGivesWayToAnError()
    {
        LoginScreen *screen = open(QStringLiteral("Sesiunea a expirat. Te rugăm să te "
                                                  "autentifici din nou."));
        auto *notice = screen->findChild<QLabel *>(QStringLiteral("login_notice"));
        QVERIFY(notice->isVisible());
        type(screen, QString(), QString());
        QVERIFY(!notice->isVisible());
        QVERIFY(screen->findChild<QLabel *>(QStringLiteral("login_error"))->isVisible());
    }

    void keyboardSignInWithoutRememberingAddsNothing()
    {
        LoginScreen *screen = open();
        screen->findChild<QCheckBox *>(QStringLiteral("login_remember"))->setChecked(false);
        auto *email = screen->findChild<TextField *>(QStringLiteral("login_email"))->lineEdit();
        email->setFocus();
        QTest::keyClicks(email, m_child.email);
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
        QCOMPARE(screen->savedAccounts().first().email, m_other.email);

        // The second card is the child; while it signs in nothing else answers.
        m_sim.setFault(QStringLiteral("auth/login"), slow(600));
        auto *card = screen->findChild<GlassCard *>(QStringLiteral("login_account_1"));
        QTest::mouseClick(card, Qt::LeftButton);
        QTRY_VERIFY(screen->isBusy());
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
        QVERIFY(m_sim.setPassword(m_child.email, QStringLiteral("changed")));
        QTest::mouseClick(screen->findChild<GlassCard *>(QStringLiteral("login_account_0")),
                          Qt::LeftButton);
        QTRY_VERIFY(screen->error().has_value());
        QVERIFY(!screen->isBusy());
        QVERIFY(screen->savedAccounts().isEmpty());
        QVERIFY(screen->showsForm());
    }

    void screenClosedWhileForgettingIsLeftAlone()
    {
        remember(m_child);
        HeldWrites store(*m_app.keychain);
        Accounts accounts(store, *m_app.session);
        LoginScreen *screen = open({}, &accounts);
        QTRY_VERIFY(!screen->showsForm());
        store.hold();
        QTest::mouseClick(screen->findChild<IconButton *>(QStringLiteral("login_forget_0")),
                          Qt::LeftButton);
        QPushButton *yes = nullptr;
        QTRY_VERIFY((yes = m_stack->findChild<QPushButton *>(QStringLiteral("dialog_yes"))));
        QTest::mouseClick(yes, Qt::LeftButton);
        QTRY_COMPARE(store.waiting(), 1);
        // The screen goes while its forget waits for the keychain; the forget still completes.
        m_stack.reset();
        store.release();
        QTRY_VERIFY(QCoro::waitFor(m_app.accounts->all()).isEmpty());
    }

    void passwordLinkOpensTheSystemBrowser()
    {
        LoginScreen *screen = open();
        QTest::mouseClick(screen->findChild<QPushButton *>(QStringLiteral("login_password_link")),
                          Qt::LeftButton);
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
        QVERIFY(QCoro::waitFor(m_app.accounts->remember(
            SavedAccount{account.email, account.password, account.name, account.role, {}})));
    }

    LoginScreen *open(const QString &notice = {}, Accounts *accounts = nullptr)
    {
        m_stack = std::make_unique<ScreenStack>();
        m_stack->resize(1200, 800);
        auto *screen = new LoginScreen({*m_app.api, accounts ? *accounts : *m_app.accounts,
                                        [this](const QUrl &url) { m_opened.append(url); },
                                        [this] { ++m_signedIn; }},
                                       notice);
        m_stack->replaceAll(screen);
        m_stack->show();
        return screen;
    }

    static QString subtitle(LoginScreen *screen)
    {
        return screen->findChild<QLabel *>(QStringLiteral("login_subtitle"))->text();
    }

    static void type(LoginScreen *screen, const QString &email, const QString &password)
    {
        screen->findChild<TextField *>(QStringLiteral("login_email"))->setText(email);
        screen->findChild<TextField *>(QStringLiteral("login_password"))->setText(password);
        QTest::mouseClick(screen->findChild<QPushButton *>(QStringLiteral("login_submit")),
                          Qt::LeftButton);
    }

    QTemporaryDir m_simDir;
    sim::PlatformSimulator m_sim;
    test::ClientFixture m_app;
    sim::Account m_child;
    sim::Account m_other;
    std::unique_ptr<ScreenStack> m_stack;
    int m_signedIn = 0;
    QList<QUrl> m_opened;
};

QTEST_MAIN(LoginScreenTest)
#include "test_login_screen.moc"
