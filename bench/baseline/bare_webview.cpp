// A browser view alone: loads the one URL it is given and says when the load has finished, then
// stays until killed so its memory can be read.
//   bare_webview URL

#include <QApplication>
#include <QDateTime>
#include <QUrl>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char **argv)
{
    const qint64 processStart = QDateTime::currentMSecsSinceEpoch();
    // As the client does: the engine shares GL contexts with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: bare_webview URL\n");
        return 2;
    }
    const QUrl url = QUrl::fromUserInput(arguments.at(1));

    QWebEngineView view;
    view.setGeometry(10, 10, 1200, 800);
    qint64 loadStart = 0;
    QObject::connect(&view, &QWebEngineView::loadFinished, &view, [&](bool ok) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        std::fprintf(stderr,
                     "load finished at %lld ms, ok %d, after %lld ms from open, %lld ms "
                     "from process start\n",
                     static_cast<long long>(now), ok ? 1 : 0,
                     static_cast<long long>(now - loadStart),
                     static_cast<long long>(now - processStart));
        std::fflush(stderr);
    });
    view.show();
    loadStart = QDateTime::currentMSecsSinceEpoch();
    view.load(url);
    return application.exec();
}
