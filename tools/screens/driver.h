#pragma once

#include <QDir>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace screens {

// A step may take this long: the first page starts the browser engine, which is slow on a
// loaded machine.
constexpr int kStepMs = 30000;
constexpr int kWebMs = 90000;

// Drives the application in the host window as a user would, by the object names of its widgets,
// and takes its pictures at every window size.
class Driver
{
public:
    Driver(QWidget *window, QDir directory, QList<QSize> sizes);

    // Names the picture the next steps lead to; failures are reported under it.
    void begin(const QString &picture);

    // The first shown widget of that name in the window, or null.
    QWidget *shown(const QString &name) const;
    // A condition for `await` and `shoot`: a widget of that name is shown.
    std::function<bool()> showing(const QString &name) const;
    // Waits for a shown widget of that name; null (and a line on the output) when none came.
    QWidget *await(const QString &name, int timeoutMs = kStepMs);
    // Waits for `done`; false (and a line saying `what` did not happen) when time ran out.
    bool await(const std::function<bool()> &done, const QString &what, int timeoutMs = kStepMs);
    // Clicks the middle of the shown widget of that name, once it has come.
    bool click(const QString &name, int timeoutMs = kStepMs);
    // Clicks `widget` where a user would.
    static void click(QWidget *widget);
    // Types into the text field of that name, replacing what it held.
    bool type(const QString &name, const QString &text);

    // Resizes the window to each size, waits for `ready` at that size, and saves the window as
    // screen-<picture>-<w>x<h>.png. The browser's page is read back from the screen, since only
    // the display holds what its GL surface shows.
    bool shoot(const std::function<bool()> &ready = {});

    // A step that could not be reached: one line, and the run goes on.
    bool fail(const QString &why);
    // After a way around the failed step: the picture may still be taken.
    void resume() { m_failed = false; }
    // Notes the last picture as missing if it was not taken.
    void finish();

    int pictures() const { return m_pictures; }
    QStringList missing() const { return m_missing; }

private:
    bool resize(QSize size);
    QImage grabWindow(bool fromScreen) const;

    QPointer<QWidget> m_window;
    QDir m_directory;
    QList<QSize> m_sizes;
    QString m_picture;
    bool m_failed = false;
    bool m_taken = false;
    int m_pictures = 0;
    QStringList m_missing;
};

// Lets posted events, layouts and paints run for about `milliseconds`.
void settle(int milliseconds);

} // namespace screens
