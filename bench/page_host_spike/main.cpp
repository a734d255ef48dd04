// Main window of the spike: a button, the page area, a line edit; Ctrl+R and Escape belong to the
// window. Out of process (spike_main) the page lives in spike_host and is embedded with
// QWindow::fromWinId + createWindowContainer; SPIKE_INPROC puts a QWebEngineView in the area.
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QSocketNotifier>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdio>
#include <unistd.h>
#include <xcb/xcb.h>
#ifdef SPIKE_INPROC
#include <QWebEnginePage>
#include <QWebEngineView>
#endif

// Drives and times a page shown inside a Qt window, either in this process or in a child process.
// Commands read from standard input go to the window, which starts the host, receives its text
// lines over a local socket and answers them. The order matters: the host connects, reports its
// window id, that window is embedded, and then the host is told to show it. When the host ends,
// both its socket and its process report it, and the same cleanup serves for either.
static QElapsedTimer g_clock;

static void logLine(const QString &s)
{
    // The first figure is milliseconds since this process started, the second is wall-clock time,
    // which can be set against times logged by other processes.
    printf("[%7lld @%lld] %s\n", g_clock.elapsed(), QDateTime::currentMSecsSinceEpoch(),
           qPrintable(s));
    // Output to a pipe is block buffered, so without the flush a reader would see lines late.
    fflush(stdout);
}

// Proportional memory of one process in kB: "Pss:   1234 kB" loses its four-character label, is
// trimmed to "1234 kB" and gives 1234. The colon in the prefix keeps out lines such as
// "Pss_Anon:". Returns -1 when the file cannot be opened or has no such line.
static qint64 pssKb(qint64 pid)
{
    QFile f(QString("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').first().toLongLong();
    return -1;
}

class MainWindow : public QMainWindow
{
public:
    MainWindow()
    {
        auto *central = new QWidget;
        auto *layout = new QVBoxLayout(central);
        m_button = new QPushButton("Buton deasupra");
        m_button->setObjectName("button");
        m_area = new QStackedWidget;
        m_area->setObjectName("area");
        m_area->setMinimumSize(200, 150);
        m_waiting = new QLabel("Se încarcă…");
        m_waiting->setAlignment(Qt::AlignCenter);
        m_area->addWidget(m_waiting);
        m_error = new QWidget;
        auto *el = new QVBoxLayout(m_error);
        el->addWidget(new QLabel("Pagina nu s-a deschis"), 0, Qt::AlignCenter);
        auto *retry = new QPushButton("Reîncearcă");
        connect(retry, &QPushButton::clicked, this, [this] { start(); });
        el->addWidget(retry, 0, Qt::AlignCenter);
        m_area->addWidget(m_error);
        m_line = new QLineEdit;
        m_line->setObjectName("line");
        m_line->setPlaceholderText("câmp sub pagină");
        layout->addWidget(m_button);
        layout->addWidget(m_area, 1);
        layout->addWidget(m_line);
        setCentralWidget(central);
        setWindowTitle("spike main");
        // These fire only while this window has the keyboard. Keys typed into the embedded page go
        // to the host's window, and reach main as "key" lines when the host forwards them.
        for (auto keys : {QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::Key_Escape)}) {
            auto *sc = new QShortcut(keys, this);
            sc->setContext(Qt::WindowShortcut);
            connect(sc, &QShortcut::activated, this,
                    [keys] { logLine("main: shortcut " + keys.toString()); });
        }
        connect(qApp, &QApplication::focusChanged, this, [](QWidget *, QWidget *now) {
            logLine(QString("main: focus widget -> %1 (%2)")
                        .arg(now ? now->objectName() : "none")
                        .arg(now ? now->metaObject()->className() : ""));
        });
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [](QWindow *w) {
            logLine(QString("main: focus window -> %1")
                        .arg(w ? w->objectName() + "/" + QString::number(w->winId()) : "none"));
        });
#ifndef SPIKE_INPROC
        m_server = new QLocalServer(this);
        // The process id in the name keeps two running instances from claiming the same socket.
        m_server->listen(QString("spike-pagehost-%1").arg(getpid()));
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            m_socket = m_server->nextPendingConnection();
            // Sent before any other line, so the host can know the window its dialogs should
            // belong to before the page opens one.
            sendHost(QString("toplevel %1").arg(winId()));
            connect(m_socket, &QLocalSocket::readyRead, this, [this] { readHost(); });
            connect(m_socket, &QLocalSocket::disconnected, this, [this] {
                logLine("main: host socket disconnected");
                hostGone();
            });
        });
#endif
    }

    // Runs one word from standard input; unknown words do nothing. Those passed on to the host are
    // dropped by sendHost when no host is connected.
    void command(const QString &c)
    {
        if (c == "start")
            start();
        else if (c == "stop")
            stop();
        else if (c == "drop")
            drop();
        else if (c == "probe")
            sendHost("probe");
        else if (c == "blank")
            sendHost("blank");
        else if (c == "reopen") {
            // Restarted so that the next "loaded" line measures only a new page in a running host,
            // without the process launch.
            m_t0.start();
            sendHost("open");
        } else if (c == "pss")
            logLine(QString("main: pss %1 kB").arg(pssKb(getpid())));
        else if (c == "quit")
            qApp->quit();
        else if (c == "overlay") {
            // An in-window dialog as the app's kit draws them, over the page area.
            auto *o = new QLabel("DIALOG ÎN FEREASTRĂ (widget, nu fereastră)", centralWidget());
            o->setStyleSheet("background:#c33;color:white;font-size:20px;padding:20px");
            o->adjustSize();
            // Both centres are in the central widget's coordinates, as the area and the label
            // share that parent. With the area's centre at (450,350) and a 400x60 label, whose own
            // centre is (199,29), the label goes to (251,321).
            o->move(m_area->geometry().center() - o->rect().center());
            o->show();
            o->raise();
        } else if (c == "geom" && m_container)
            logLine(QString("main: container %1x%2 at %3,%4 (dpr %5) embedded %6")
                        .arg(m_container->width())
                        .arg(m_container->height())
                        .arg(m_container->mapTo(this, QPoint()).x())
                        .arg(m_container->mapTo(this, QPoint()).y())
                        .arg(devicePixelRatioF())
                        .arg(m_hostId));
    }

    void start()
    {
        m_t0.start();
        m_area->setCurrentWidget(m_waiting);
        logLine("main: start");
#ifdef SPIKE_INPROC
        m_view = new QWebEngineView;
        connect(m_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
            logLine(QString("main: LOADED in-process %1 ms %2").arg(m_t0.elapsed()).arg(ok));
        });
        m_area->addWidget(m_view);
        m_area->setCurrentWidget(m_view);
        m_view->load(pageUrl());
#else
        // Cleared for each new host; left set from an earlier stop, it would make hostGone take a
        // crash for a requested end.
        m_stopping = false;
        m_process = new QProcess(this);
        m_process->setProcessChannelMode(QProcess::ForwardedChannels);
        connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus st) {
            logLine(QString("main: host process finished code %1 %2 after stop %3 ms")
                        .arg(code)
                        .arg(st == QProcess::CrashExit ? "crashed" : "normal")
                        .arg(m_stopClock.isValid() ? m_stopClock.elapsed() : -1));
            hostGone();
            // Deferred because this runs inside the process object's own signal.
            m_process->deleteLater();
            m_process = nullptr;
        });
        // The host reads these by position: the socket name first, then the page's URL, which it
        // also loads again on "open".
        m_process->start(QApplication::applicationDirPath() + "/spike_host",
                         {m_server->fullServerName(), pageUrl().toString()});
        // Blocks until the process runs so that its id can be logged; the embedding comes later,
        // through the socket.
        m_process->waitForStarted();
        logLine(QString("main: host pid %1").arg(m_process->processId()));
#endif
    }

    // Orderly: the host quits first, the container goes when it has.
    void stop()
    {
        m_stopClock.start();
#ifdef SPIKE_INPROC
        delete m_view;
        m_view = nullptr;
        m_area->setCurrentWidget(m_waiting);
        logLine("main: view deleted");
#else
        // Set before the request goes out, so the disconnect that follows brings back the waiting
        // label and not the error panel.
        m_stopping = true;
        sendHost("quit");
#endif
    }

    // The container goes while the host still runs.
    void drop()
    {
        // Stays set until the next start(), so a host that ends after this also leaves the waiting
        // label up.
        m_stopping = true;
        logLine("main: deleting container while host runs");
        delete m_container;
        m_container = nullptr;
        m_area->setCurrentWidget(m_waiting);
    }

private:
    static QUrl pageUrl()
    {
        return QUrl::fromLocalFile(QApplication::applicationDirPath() + "/../page/index.html");
    }

    // One message per line: the text must hold no line break, or the host would read it as two
    // messages. Without a connection the message is dropped, not queued.
    void sendHost(const QString &l)
    {
        if (m_socket && m_socket->state() == QLocalSocket::ConnectedState) {
            m_socket->write(l.toUtf8() + '\n');
            m_socket->flush();
        }
    }

    // Runs for the socket's disconnect and again for the process's end, so it must bear repeating:
    // the container is deleted once, and the panel check keeps the error from being logged twice.
    void hostGone()
    {
        if (m_container) {
            delete m_container;
            m_container = nullptr;
        }
        m_hostId = 0;
        if (m_stopping) {
            m_area->setCurrentWidget(m_waiting);
            return;
        }
        if (m_area->currentWidget() != m_error) {
            m_area->setCurrentWidget(m_error);
            logLine("main: ERROR PANEL shown");
        }
    }

    bool eventFilter(QObject *o, QEvent *e) override
    {
        // Tab into the page: X input focus goes to the host's window, and the host picks the
        // page's first or last element.
        if (o == m_container && e->type() == QEvent::FocusIn) {
            auto *fe = static_cast<QFocusEvent *>(e);
            logLine(QString("main: container focus-in reason %1").arg(fe->reason()));
            // Only Tab and Backtab move into the page's elements; other reasons, such as a click,
            // must not jump to its first field. The host inherits this environment variable, so
            // one setting switches both sides.
            if (qEnvironmentVariableIsSet("SPIKE_FORWARD_FOCUS") &&
                (fe->reason() == Qt::TabFocusReason || fe->reason() == Qt::BacktabFocusReason)) {
                giveXFocusToHost();
                sendHost(fe->reason() == Qt::TabFocusReason ? "focusin next" : "focusin prev");
            }
        }
        return QMainWindow::eventFilter(o, e);
    }

    // Qt's setFocus moves focus only among this process's widgets, so the host's window has to be
    // given the keyboard through X itself. The flush sends the request now instead of leaving it
    // in xcb's buffer.
    void giveXFocusToHost()
    {
        auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_PARENT, m_hostId, XCB_CURRENT_TIME);
        xcb_flush(x11->connection());
    }

    void readHost()
    {
        // One signal may bring several lines, so all complete ones are taken; a partial line stays
        // buffered until its end arrives.
        while (m_socket->canReadLine()) {
            const QString l = QString::fromUtf8(m_socket->readLine()).trimmed();
            const QString verb = l.section(' ', 0, 0);
            const QString arg = l.section(' ', 1);
            if (verb == "winid") {
                // From "winid 123 45" the argument is "123 45" and the id 123; the 45 is the
                // host's own clock and is not used here.
                m_hostId = arg.section(' ', 0, 0).toULongLong();
                logLine(QString("main: winid %1 after %2 ms").arg(m_hostId).arg(m_t0.elapsed()));
                // A window made again replaces the one embedded.
                delete m_container;
                QWindow *foreign = QWindow::fromWinId(m_hostId);
                foreign->setObjectName("foreign");
                // The container takes ownership of the foreign window object, so deleting the
                // container is enough to release both.
                m_container = QWidget::createWindowContainer(foreign, m_area);
                m_container->setObjectName("container");
                m_container->setFocusPolicy(Qt::StrongFocus);
                // The filter and the tab order belong to this one container, so they are set up
                // again for each window the host reports.
                m_container->installEventFilter(this);
                setTabOrder(m_button, m_container);
                setTabOrder(m_container, m_line);
                m_area->addWidget(m_container);
                m_area->setCurrentWidget(m_container);
                // The host keeps its view hidden until this line; shown earlier, it would appear
                // as a separate frameless window.
                sendHost("show");
            } else if (verb == "loaded") {
                // Main's time counts from start() and so includes launching and connecting; the
                // host's counts from its own start, or from "open".
                logLine(QString("main: LOADED out-of-process %1 ms (host's own clock %2 ms)")
                            .arg(m_t0.elapsed())
                            .arg(arg));
            } else if (verb == "scheme") {
                logLine("main: scheme request " + arg);
                // The host has already refused the navigation and is not waiting, so the answer is
                // only logged.
                const auto b = QMessageBox::question(this, "Deschizi o aplicație externă?",
                                                     "Pagina vrea să deschidă " + arg);
                logLine(QString("main: scheme answer %1").arg(b == QMessageBox::Yes));
            } else if (verb == "perm") {
                logLine("main: permission request " + arg);
                const auto b = QMessageBox::question(this, "Permisiune", "Pagina cere " + arg);
                // The host is held in a nested event loop until this line arrives, so a refusal
                // must be sent as well.
                sendHost(QString("permanswer %1").arg(b == QMessageBox::Yes ? 1 : 0));
            } else if (verb == "alert" || verb == "confirm") {
                // Base64 keeps a message with line breaks on one protocol line: "a", a line break
                // and "b" travel as "YQpi".
                const QString text = QString::fromUtf8(QByteArray::fromBase64(arg.toLatin1()));
                logLine("main: js " + verb + " " + text);
                // An alert has no choice to report, but the host still waits for an answer, so 1
                // is sent.
                int r = 1;
                if (verb == "alert")
                    QMessageBox::information(this, "Pagina", text);
                else
                    r = QMessageBox::question(this, "Pagina", text) == QMessageBox::Yes;
                sendHost(QString("answer %1").arg(r));
            } else if (verb == "key") {
                logLine("main: forwarded key " + arg + " -> main's shortcut");
            } else if (verb == "tabout") {
                logLine("main: page tabbed out " + arg);
                // The X focus is still on the host's window, so it is taken back before a widget
                // here gets Qt's focus: the line edit below for "next", the button above for
                // "prev".
                activateWindow();
                auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
                xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_PARENT, winId(),
                                    XCB_CURRENT_TIME);
                xcb_flush(x11->connection());
                (arg == "next" ? static_cast<QWidget *>(m_line) : m_button)
                    ->setFocus(arg == "next" ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            } else {
                logLine("main: host says " + l);
            }
        }
    }

    QPushButton *m_button;
    QStackedWidget *m_area;
    QLabel *m_waiting;
    QWidget *m_error;
    QLineEdit *m_line;
    QElapsedTimer m_t0, m_stopClock;
    // Clears itself if the stacked widget, its parent, destroys the container first.
    QPointer<QWidget> m_container;
    WId m_hostId = 0;
    // True when the host's end is expected; decides between waiting label and error panel in
    // hostGone.
    bool m_stopping = false;
    QPointer<QLocalSocket> m_socket;
#ifdef SPIKE_INPROC
    QWebEngineView *m_view = nullptr;
#else
    QLocalServer *m_server = nullptr;
    QProcess *m_process = nullptr;
#endif
};

int main(int argc, char **argv)
{
    // Started before the application object, so logged times include Qt's own start-up.
    g_clock.start();
    QApplication app(argc, argv);
    MainWindow w;
    w.resize(900, 700);
    w.show();
    auto *notifier = new QSocketNotifier(0, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&w, notifier] {
        char buf[256];
        // Reads at most 255 bytes, which leaves room for the terminating zero.
        const ssize_t n = read(0, buf, sizeof buf - 1);
        if (n <= 0) {
            // At end of input the descriptor stays readable, and the notifier would fire without
            // end; the window itself carries on.
            notifier->setEnabled(false);
            return;
        }
        buf[n] = 0;
        // A single read can hold several commands: "start\nprobe\n" runs both, in order.
        for (const QString &c : QString::fromUtf8(buf).split('\n', Qt::SkipEmptyParts))
            w.command(c.trimmed());
    });
    logLine("main: up");
    if (app.arguments().contains("--start"))
        w.start();
    return app.exec();
}
