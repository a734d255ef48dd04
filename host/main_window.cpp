#include "main_window.h"

#include "startup_log.h"

#include <QPainter>
#include <QTimer>

namespace velmora {

MainWindow::MainWindow()
{
    setObjectName(QStringLiteral("velmora_main_window"));
    setWindowTitle(QStringLiteral("Velmora"));
    // Opaque and painted by us: nothing white flashes before the first screen.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

void MainWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x07, 0x0B, 0x33));
    if (!m_painted) {
        m_painted = true;
        // After this paint has been flushed to the screen.
        QTimer::singleShot(0, this, &MainWindow::firstFramePainted);
    }
}

void MainWindow::showEvent(QShowEvent *event)
{
    qCDebug(startupLog) << "window visible";
    QWidget::showEvent(event);
}

void MainWindow::hideEvent(QHideEvent *event)
{
    qCDebug(startupLog) << "window hidden";
    QWidget::hideEvent(event);
}

} // namespace velmora
