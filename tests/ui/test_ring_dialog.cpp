#include "call_fixture.h"

#include "core/app_config.h"
#include "kit/navigator_key.h"
#include "kit/screen_stack.h"
#include "kit/text_block.h"
#include "screens/ring_dialog.h"
#include "screens/stack_call_screens.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {

const QString kChild = QStringLiteral("maria.popescu@velmora.test");

QStringList statusesOf(const sim::PlatformSimulator &simulator, qint64 callId)
{
    QStringList statuses;
    for (const sim::CallStatus &status : simulator.calls().statuses()) {
        if (status.callId.toInteger() == callId && status.status != QLatin1String("delivered"))
            statuses.append(status.status.toString());
    }
    return statuses;
}

} // namespace

// The ring's dialog on a real screen stack, and the calls service that opens and closes it.
class RingDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_sim.start(m_simDir.path()), qPrintable(m_sim.errorString()));
        QVERIFY(trustDevelopmentAuthority(m_sim.caCertificatePath()));
        m_password = m_sim.auth().accountByEmail(kChild)->password;
    }

    void init()
    {
        m_sim.reset();
        m_stack = std::make_unique<ScreenStack>();
        m_stack->resize(1200, 800);
        m_key.attach(m_stack.get());
        m_stack->replaceAll(new QWidget);
        m_stack->show();
        m_app = std::make_unique<test::CallFixture>();
        m_app->start(m_sim);
        m_screens = std::make_unique<StackCallScreens>(
            m_key, [this](qint64 sessionId, std::function<void()>) {
                m_rooms.append(sessionId);
                return true;
            });
        // The service as the program builds it: its screens are the real stack.
        m_app->calls.reset();
        DesktopCallService::Services services{
            *m_app->client.api, *m_app->client.session, *m_app->client.preferences,
            *m_app->window,     m_app->folders,         *m_app->arena,
            *m_screens};
        services.sound = m_app->sound.get();
        m_app->calls = std::make_unique<DesktopCallService>(std::move(services));
        m_app->signIn(kChild, m_password);
        m_rooms.clear();
    }

    void cleanup()
    {
        m_app->stop();
        m_app.reset();
        m_screens.reset();
        m_stack.reset();
    }

    void theDialogShowsTheCall_data()
    {
        QTest::addColumn<bool>("test");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("answer");
        QTest::newRow("a call") << false << "Ana Pop te sună"
                                << "te cheamă în Daniel 3"
                                << "Intră";
        QTest::newRow("a test call") << true << "Apel de probă"
                                     << "Așa sună când te cheamă echipa în Arena."
                                     << "Răspunde";
    }

    void theDialogShowsTheCall()
    {
        QFETCH(bool, test);
        RingDialog *dialog = ring({{"call_id", 11},
                                   {"caller", "Ana Pop"},
                                   {"what", "Daniel 3"},
                                   {"left", 45},
                                   {"test", test}});
        QVERIFY(dialog);
        const auto text = [dialog](const char *name) {
            return dialog->findChild<TextBlock *>(QLatin1String(name))->text();
        };
        QCOMPARE(text("ring_icon"), QStringLiteral("📞"));
        QTEST(text("ring_title"), "title");
        QTEST(text("ring_subtitle"), "subtitle");
        QCOMPARE(dialog->declineButton()->text(), QStringLiteral("Respinge"));
        QTEST(dialog->answerButton()->text(), "answer");
        QCOMPARE(dialog->declineButton()->width(), dialog->answerButton()->width());
        QVERIFY(dialog->declineButton()->x() < dialog->answerButton()->x());
        QCOMPARE(QApplication::focusWidget(), dialog->answerButton());
        QVERIFY(dialog->width() <= RingDialog::kMaxWidth);
        QCOMPARE(dialog->countdownText(), QStringLiteral("Sună încă 45 s"));
        m_app->calls->currentRing()->tick();
        QCOMPARE(dialog->countdownText(), QStringLiteral("Sună încă 44 s"));

        // Neither a click outside nor a back request dismisses it.
        m_stack->requestBack();
        QTest::qWait(50);
        QVERIFY(m_stack->contains(dialog));
    }

    void exactlyOneEnding_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("statuses");
        QTest::newRow("answer, then the countdown and the poll")
            << QStringList{"answer", "tick", "withdraw"} << QStringList{"accepted"};
        QTest::newRow("refuse, then answer")
            << QStringList{"decline", "answer"} << QStringList{"declined"};
        QTest::newRow("countdown, then refuse")
            << QStringList{"tick", "decline"} << QStringList{"missed"};
        QTest::newRow("the poll, then answer")
            << QStringList{"withdraw", "answer"} << QStringList{};
        QTest::newRow("a page above the dialog, then refuse")
            << QStringList{"push", "decline"} << QStringList{"declined"};
        QTest::newRow("a page above the dialog, then the countdown")
            << QStringList{"push", "tick"} << QStringList{"missed"};
        QTest::newRow("sign-out, then answer") << QStringList{"signout", "answer"} << QStringList{};
    }

    void exactlyOneEnding()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, statuses);
        const qint64 queued =
            m_sim.queueCall(kChild, rawOptions({{"call_id", 21}, {"session_id", 0}, {"left", 1}}))
                ->callId;
        QPointer<RingDialog> dialog = ring({});
        QVERIFY(dialog);
        QPointer<QPushButton> decline = dialog->declineButton();
        QPointer<QPushButton> answer = dialog->answerButton();
        const std::shared_ptr<CallRing> current = m_app->calls->currentRing()->shared_from_this();
        QPointer<QWidget> above;
        for (const QString &step : steps) {
            if (step == QLatin1String("answer") && answer)
                QTest::mouseClick(answer, Qt::LeftButton);
            else if (step == QLatin1String("decline") && decline)
                QTest::mouseClick(decline, Qt::LeftButton);
            else if (step == QLatin1String("tick"))
                current->tick();
            else if (step == QLatin1String("push")) {
                above = new QWidget;
                m_stack->push(above);
            } else if (step == QLatin1String("signout"))
                m_app->calls->endSession();
            else if (step == QLatin1String("withdraw")) {
                m_sim.calls().withdraw(queued);
                QCoro::waitFor(m_app->calls->poll());
            }
            QCoreApplication::processEvents();
        }
        QTest::qWait(300);
        QCOMPARE(statusesOf(m_sim, 21), statuses);
        // The ring's own dialog is gone, and only it: a page pushed above it stays.
        QTRY_VERIFY(!dialog || !m_stack->contains(dialog));
        if (above) {
            QVERIFY(m_stack->contains(above));
            QCOMPARE(m_stack->currentPage(), above.data());
        }
        QVERIFY(!m_app->calls->currentRing());
        QVERIFY(m_app->sound->playing.isEmpty());
    }

    void noDialogWithoutAScreen()
    {
        m_stack->replaceAll(new QWidget);
        m_key.attach(nullptr);
        m_sim.queueCall(kChild, rawOptions({{"call_id", 31}}));
        m_app->calls->start();
        QTRY_VERIFY(m_app->calls->currentRing());
        QVERIFY(!m_app->calls->currentRing()->hasDialog());
        // It still counts down to "missed".
        for (int i = 0; i < 45; ++i)
            m_app->calls->currentRing()->tick();
        QTRY_COMPARE(statusesOf(m_sim, 31), QStringList{"missed"});
    }

private:
    static sim::CallOptions rawOptions(const QJsonObject &record)
    {
        sim::CallOptions options;
        options.record = record;
        return options;
    }

    // Starts the poll and waits for the ring's dialog; queues `record` first when given.
    RingDialog *ring(const QJsonObject &record)
    {
        if (!record.isEmpty())
            m_sim.queueCall(kChild, rawOptions(record));
        m_app->calls->start();
        if (!QTest::qWaitFor([this] { return m_stack->findChild<RingDialog *>() != nullptr; }))
            return nullptr;
        RingDialog *dialog = m_stack->findChild<RingDialog *>();
        QTest::qWait(50);
        return dialog;
    }

    QTemporaryDir m_simDir;
    sim::PlatformSimulator m_sim;
    QString m_password;
    NavigatorKey m_key;
    std::unique_ptr<ScreenStack> m_stack;
    std::unique_ptr<test::CallFixture> m_app;
    std::unique_ptr<StackCallScreens> m_screens;
    QList<qint64> m_rooms;
};

QTEST_MAIN(RingDialogTest)
#include "test_ring_dialog.moc"
