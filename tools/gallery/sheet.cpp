/*
 * Builds the pages of the gallery and turns them into PNG files. makeSheet puts a titled column on
 * a stage, a sheet function fills that column, and Shooter::shoot then shows the stage, waits,
 * grabs it and disposes of it. settle supplies the event processing between these steps, because
 * the program never enters the application's own event loop.
 */
#include "gallery.h"

#include "elements/brand_stage.h"
#include "theme/brand.h"
#include "theme/typography.h"

#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

namespace gallery {

Shooter::Shooter(QDir directory)
    : m_directory(std::move(directory))
{}

void Shooter::shoot(QWidget *widget, QSize size, const QString &name)
{
    widget->resize(size);
    widget->show();
    settle(120);
    const QString path = m_directory.filePath(name + QStringLiteral(".png"));
    if (!widget->grab().save(path)) {
        std::fprintf(stderr, "velmora-gallery: cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    ++m_count;
    std::printf("%s\n", qPrintable(path));
    widget->hide();
    // deleteLater only posts the deletion, so the loop runs once more to carry it out. The caller
    // must not use the widget after this.
    widget->deleteLater();
    settle(10);
}

void settle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

Sheet makeSheet(const QString &title)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(8);
    auto *heading = new QLabel(title, page);
    heading->setFont(velmora::textFont(13, 700, 1));
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(velmora::Brand::goldLight.name()));
    column->addWidget(heading);
    // The page sits in the real stage, the intro over and the logo resting behind it.
    auto *stage = new velmora::BrandStage(page, nullptr, new velmora::IntroDone(page));
    stage->showFrameAt(1.0, 0.0, true);
    return Sheet{stage, column};
}

// The label has no parent yet; the layout it is added to gives it one.
QWidget *caption(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(velmora::textFont(11));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(velmora::Brand::lavender.name()));
    return label;
}

} // namespace gallery
