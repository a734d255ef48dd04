// A plain window that paints once and says when that frame is on screen, in the same words and
// at the same moment the client's start-up trace does, then stays until killed.

#include <QApplication>
#include <QDateTime>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class BareWindow : public QWidget
{
public:
    explicit BareWindow(qint64 processStart)
        : m_processStart(processStart)
    {
        setWindowTitle(QStringLiteral("bare_window"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x07, 0x0B, 0x33));
        if (m_painted)
            return;
        m_painted = true;
        // After this paint has been flushed to the screen, as the client reports it.
        QTimer::singleShot(0, this, [this] {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            std::fprintf(stderr, "first frame at %lld ms, after %lld ms\n",
                         static_cast<long long>(now), static_cast<long long>(now - m_processStart));
            std::fflush(stderr);
        });
    }

private:
    qint64 m_processStart;
    bool m_painted = false;
};

} // namespace

int main(int argc, char **argv)
{
    const qint64 processStart = QDateTime::currentMSecsSinceEpoch();
    // BARE_SHARED_GL=1: with the one setting a program that may load the browser engine later
    // must make before its application object exists, to tell that cost apart.
    if (qEnvironmentVariableIntValue("BARE_SHARED_GL") == 1)
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    BareWindow window(processStart);
    // The client's window size, so both paint the same number of pixels.
    window.setGeometry(10, 10, 1200, 800);
    window.show();
    return application.exec();
}
