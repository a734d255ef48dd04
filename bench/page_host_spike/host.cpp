// Page host: owns one QWebEngineView as a frameless top-level window whose X window the main
// process embeds. Talks to main over one local socket, one text line per message.
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLocalSocket>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindow>
#include <cstdio>
#include <xcb/xcb.h>

static QLocalSocket *g_socket = nullptr;
static QElapsedTimer g_clock;

static void send(const QString &line)
{
    fprintf(stderr, "host: -> %s\n", qPrintable(line));
    g_socket->write(line.toUtf8() + '\n');
    g_socket->flush();
}

// Waits for main's answer while the page waits for its dialog.
static QEventLoop *g_wait = nullptr;
static QWindow *g_mainTop = nullptr;
static QString g_answer;
static QString ask(const QString &line, const QString &)
{
    QEventLoop loop;
    g_wait = &loop;
    QObject::connect(g_socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    send(line);
    loop.exec();
    g_wait = nullptr;
    return g_answer;
}

class HostPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;
    bool dialogsInMain = qEnvironmentVariableIsSet("SPIKE_DIALOGS_IN_MAIN");

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        const QString scheme = url.scheme();
        if (scheme == "http" || scheme == "https" || scheme == "file" || scheme == "about" ||
            scheme == "data")
            return true;
        send("scheme " + url.toString(QUrl::FullyEncoded));
        return false;
    }
    void javaScriptAlert(const QUrl &origin, const QString &msg) override
    {
        if (!dialogsInMain)
            return QWebEnginePage::javaScriptAlert(origin, msg);
        ask("alert " + QString::fromLatin1(msg.toUtf8().toBase64()), "answer");
    }
    bool javaScriptConfirm(const QUrl &origin, const QString &msg) override
    {
        if (!dialogsInMain)
            return QWebEnginePage::javaScriptConfirm(origin, msg);
        return ask("confirm " + QString::fromLatin1(msg.toUtf8().toBase64()), "answer") == "1";
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &m, int,
                                  const QString &) override
    {
        fprintf(stderr, "host: console %s\n", qPrintable(m));
    }
};

class HostView : public QWebEngineView
{
public:
    using QWebEngineView::QWebEngineView;

protected:
    // The page gave focus away (Tab past its last element): it belongs to main's next widget.
    bool focusNextPrevChild(bool next) override
    {
        send(QString("tabout ") + (next ? "next" : "prev"));
        return true;
    }
};

// Keys the main window owns while the page has focus.
class KeyForwarder : public QObject
{
public:
    QWidget *view = nullptr;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // The view's window is made again when the page's GL child first appears: main embeds
        // whichever window is current.
        if (o == view && e->type() == QEvent::WinIdChange && view->internalWinId())
            send(QString("winid %1 %2").arg(view->internalWinId()).arg(g_clock.elapsed()));
        // A click in the page takes the keyboard: as an embedded child the window gets no focus
        // from the window manager, and X would send keys only while the pointer stays over it.
        if (e->type() == QEvent::MouseButtonPress && o->isWindowType() &&
            qEnvironmentVariableIsSet("SPIKE_FORWARD_FOCUS")) {
            auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
            xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_PARENT, view->winId(),
                                XCB_CURRENT_TIME);
            xcb_flush(x11->connection());
            send("focused");
        }
        // The host's own dialogs (file chooser, the engine's alert) belong to main's window for
        // the window manager: on top of it and modal to it.
        if (e->type() == QEvent::Show && g_mainTop && qobject_cast<QDialog *>(o) &&
            static_cast<QWidget *>(o)->isWindow()) {
            auto *d = static_cast<QDialog *>(o);
            d->winId();
            d->windowHandle()->setTransientParent(g_mainTop);
            fprintf(stderr, "host: dialog %s made transient for main\n",
                    qPrintable(d->windowTitle()));
        }
        if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(e);
            QString name;
            if (k->key() == Qt::Key_Escape && k->modifiers() == Qt::NoModifier)
                name = "Escape";
            else if (k->key() == Qt::Key_R && k->modifiers() == Qt::ControlModifier)
                name = "Ctrl+R";
            // Only the page's keys: a dialog of the host keeps its own Escape.
            auto *w = qobject_cast<QWidget *>(o);
            const bool inPage = w && w->window() == view;
            if (!name.isEmpty() && inPage && qEnvironmentVariableIsSet("SPIKE_FORWARD_KEYS")) {
                if (e->type() == QEvent::KeyPress)
                    send("key " + name);
                e->accept();
                return true;
            }
        }
        return QObject::eventFilter(o, e);
    }
};

int main(int argc, char **argv)
{
    g_clock.start();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString server = args.value(1);
    const QUrl url(args.value(2));

    g_socket = new QLocalSocket(&app);
    g_socket->connectToServer(server);
    if (!g_socket->waitForConnected(3000)) {
        fprintf(stderr, "host: no main\n");
        return 2;
    }
    // Main gone: nothing to show the page in.
    QObject::connect(g_socket, &QLocalSocket::disconnected, &app, [] {
        fprintf(stderr, "host: main went away, quitting\n");
        qApp->quit();
    });

    auto *view = new HostView;
    view->setWindowFlag(Qt::FramelessWindowHint);
    auto *page = new HostPage(QWebEngineProfile::defaultProfile(), view);
    view->setPage(page);
    QObject::connect(
        page, &QWebEnginePage::featurePermissionRequested, page,
        [page](const QUrl &origin, QWebEnginePage::Feature f) {
            const QString a =
                ask(QString("perm %1 %2").arg(origin.toString()).arg(int(f)), "permanswer");
            page->setFeaturePermission(origin, f,
                                       a == "1" ? QWebEnginePage::PermissionGrantedByUser
                                                : QWebEnginePage::PermissionDeniedByUser);
        });
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [](bool ok) {
        send(QString("loaded %1 %2").arg(g_clock.elapsed()).arg(ok ? "ok" : "failed"));
    });
    QObject::connect(page, &QWebEnginePage::titleChanged, page,
                     [](const QString &t) { send("title " + t); });
    auto *forwarder = new KeyForwarder;
    forwarder->view = view;
    app.installEventFilter(forwarder);

    view->resize(800, 600);
    view->winId();

    QObject::connect(g_socket, &QLocalSocket::readyRead, &app, [view, page] {
        while (g_socket->canReadLine()) {
            const QString l = QString::fromUtf8(g_socket->readLine()).trimmed();
            fprintf(stderr, "host: <- %s\n", qPrintable(l));
            if (l.startsWith("answer") || l.startsWith("permanswer")) {
                g_answer = l.section(' ', 1);
                if (g_wait)
                    g_wait->quit();
            } else if (l.startsWith("toplevel") && qEnvironmentVariableIsSet("SPIKE_TRANSIENT")) {
                g_mainTop = QWindow::fromWinId(l.section(' ', 1).toULongLong());
            } else if (l == "show") {
                view->show();
            } else if (l.startsWith("focusin")) {
                view->activateWindow();
                if (QWidget *proxy = view->focusProxy()) {
                    proxy->setFocus(l.endsWith("prev") ? Qt::BacktabFocusReason
                                                       : Qt::TabFocusReason);
                    // The page starts from its first (or last) element, as a browser's Tab does.
                    page->runJavaScript(l.endsWith("prev")
                                            ? "(()=>{const "
                                              "f=[...document.querySelectorAll('input,button,a["
                                              "href],select,textarea')];f[f.length-1]?.focus()})()"
                                            : "document.querySelector('input,button,a[href],select,"
                                              "textarea')?.focus()");
                }
            } else if (l == "open") {
                // A new page in the running host, as a second page within the grace would be.
                g_clock.restart();
                QWebEnginePage *old = view->page();
                auto *fresh = new HostPage(QWebEngineProfile::defaultProfile(), view);
                QObject::connect(fresh, &QWebEnginePage::loadFinished, fresh, [](bool ok) {
                    send(QString("loaded %1 %2").arg(g_clock.elapsed()).arg(ok ? "ok" : "failed"));
                });
                view->setPage(fresh);
                delete old;
                fresh->load(QUrl(qApp->arguments().value(2)));
            } else if (l == "blank") {
                view->page()->load(QUrl("about:blank"));
            } else if (l == "reload") {
                page->triggerAction(QWebEnginePage::Reload);
            } else if (l == "probe") {
                page->runJavaScript("[document.getElementById('t').value, "
                                    "document.activeElement.id, document.hasFocus(), "
                                    "document.getElementById('size').textContent, "
                                    "document.getElementById('r').textContent, "
                                    "document.getElementById('keys').textContent].join(' | ')",
                                    [](const QVariant &v) { send("probe " + v.toString()); });
            } else if (l == "quit") {
                qApp->quit();
            }
        }
    });
    page->load(url);
    const int rc = app.exec();
    delete view;
    return rc;
}
