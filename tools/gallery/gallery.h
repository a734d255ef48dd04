#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace gallery {

// Where the pictures go, and how one is taken.
class Shooter
{
public:
    explicit Shooter(QDir directory);

    // Shows `widget` at `size` offscreen, lets it settle and saves it as `name`.png.
    void shoot(QWidget *widget, QSize size, const QString &name);
    int count() const { return m_count; }

private:
    QDir m_directory;
    int m_count = 0;
};

// A page over the stage's backdrop (the intro over, the logo resting), with a column to fill.
struct Sheet
{
    QWidget *root;
    QVBoxLayout *column;
};
Sheet makeSheet(const QString &caption);
// A small muted caption under or above an example.
QWidget *caption(const QString &text);
// Lets animations, layouts and deferred deletions run for `milliseconds`.
void settle(int milliseconds = 50);

void themeSheets(Shooter &shooter);
void elementSheets(Shooter &shooter);
void kitSheets(Shooter &shooter);
void iconSheet(Shooter &shooter, const QString &namesFile);
void introSheets(Shooter &shooter);

} // namespace gallery
