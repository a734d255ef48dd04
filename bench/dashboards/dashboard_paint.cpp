// Loads the home page of a member of staff with N teams, and a team's page with N children,
// from the platform simulator in this process, and prints how long each took from the answer
// received to the page painted (the journey trace's own milestones), median of several loads.

#include "client_fixture.h"
#include "core/app_config.h"
#include "core/journey_log.h"
#include "kit/refresh_list.h"
#include "kit/screen_stack.h"
#include "screens/home_screen.h"
#include "screens/team_screen.h"

#include "sim/dashboards.h"
#include "sim/platform_simulator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace velmora;

namespace {

QElapsedTimer sinceStart;
// Journey milestones in the order they came, with their times in nanoseconds.
QList<QPair<QString, qint64>> milestones;
QtMessageHandler previous = nullptr;

// Keeps the time of each journey milestone; everything else goes where it went before.
void remember(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && qstrcmp(context.category, journeyLog().categoryName()) == 0) {
        milestones.append({message, sinceStart.nsecsElapsed()});
        return;
    }
    if (previous)
        previous(type, context, message);
}

// One load: from `answer` to `painted`, in milliseconds; with `whole`, also from `answer` until
// it says the list is whole (into `wholeMs`).
double timeLoad(const std::function<QCoro::Task<>()> &load, const QString &answer,
                const QString &painted, const std::function<bool()> &whole = {},
                double *wholeMs = nullptr)
{
    milestones.clear();
    QCoro::waitFor(load());
    // The first paint after this load's answer.
    qint64 answered = -1;
    qint64 done = -1;
    const bool seen = QTest::qWaitFor(
        [&] {
            answered = done = -1;
            for (const auto &[message, time] : std::as_const(milestones)) {
                if (message == answer && answered < 0)
                    answered = time;
                else if (message == painted && answered >= 0)
                    done = time;
                if (done >= 0)
                    break;
            }
            return done >= 0;
        },
        30000);
    if (whole && wholeMs && seen) {
        (void)QTest::qWaitFor(whole, 30000);
        *wholeMs = (sinceStart.nsecsElapsed() - answered) / 1e6;
    }
    if (qEnvironmentVariableIsSet("BENCH_TRACE")) {
        for (const auto &[message, time] : std::as_const(milestones))
            std::fprintf(stderr, "  %.1f %s\n", time / 1e6, qPrintable(message));
    }
    return seen ? (done - answered) / 1e6 : -1;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    sinceStart.start();
    QLoggingCategory::setFilterRules(QStringLiteral("velmora.journey.debug=true"));
    previous = qInstallMessageHandler(remember);

    QTemporaryDir dir;
    sim::PlatformSimulator simulator;
    if (!simulator.start(dir.path()) || !trustDevelopmentAuthority(simulator.caCertificatePath()))
        return 1;
    test::ClientFixture client;
    client.start(simulator.port());
    const QString email = QStringLiteral("radu.ilie@velmora.test");
    for (const sim::Account &account : simulator.accounts()) {
        if (account.email == email)
            QCoro::waitFor(client.api->login(account.email, account.password, false));
    }

    ScreenStack stack;
    stack.resize(1200, 800);
    stack.show();
    std::printf(
        "%-8s %12s %12s %12s   (ms from answer received to painted, median of %d; the\n"
        "%-8s %12s %12s %12s    team page paints its first screenful, then the rest follows)\n",
        "items", "home teams", "team kids", "all kids", runs, "", "", "", "");
    for (const int items : {10, 100, 500}) {
        QList<double> home;
        QList<double> team;
        QList<double> teamWhole;
        simulator.setLargeData({items, items});
        auto *homeScreen = new HomeScreen(
            {*client.api, *client.accounts, QStringLiteral("velmora.test"), {}, {}, {}, {}}, {});
        stack.replaceAll(homeScreen);
        if (!QTest::qWaitFor([homeScreen] { return homeScreen->data().has_value(); }, 30000))
            return 2;
        const qint64 firstTeam = homeScreen->data()->teams.value(0).id;
        for (int run = 0; run < runs; ++run)
            home.append(timeLoad([homeScreen] { return homeScreen->load(); },
                                 QStringLiteral("home answer"), QStringLiteral("home painted")));

        auto *teamScreen =
            new TeamScreen({*client.api, {}}, firstTeam, QStringLiteral("Echipa"), false);
        stack.replaceAll(teamScreen);
        if (!QTest::qWaitFor([teamScreen] { return !teamScreen->isLoading(); }, 30000))
            return 3;
        for (int run = 0; run < runs; ++run) {
            double whole = -1;
            team.append(timeLoad([teamScreen] { return teamScreen->load(); },
                                 QStringLiteral("team answer"), QStringLiteral("team painted"),
                                 [teamScreen] { return teamScreen->list()->pendingEntries() == 0; },
                                 &whole));
            teamWhole.append(whole);
        }
        std::printf("%-8d %12.1f %12.1f %12.1f\n", items, median(home), median(team),
                    median(teamWhole));
        std::fflush(stdout);
    }
    stack.replaceAll(new QWidget);
    client.clear();
    return 0;
}
