/*
 * Finds widgets by object name, sends them synthetic mouse and key events, and saves the window as
 * one PNG for each size. begin closes the previous picture and opens the next; steps that go wrong
 * report through fail, whose flag makes shoot return at once until begin or resume clears it. A
 * picture that never succeeded is put in the missing list by finish, which is also needed after
 * the last picture, as no later begin closes it. Waits keep the event loop running, so widgets can
 * come and go during them.
 */
#include "driver.h"

#include "elements/avatar_cache.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <cstdio>

namespace screens {

namespace {

// How long a picture may wait for its pictures of people and for the page to hold still.
constexpr int kPicturesMs = 10000;
constexpr int kStillMs = 15000;

} // namespace

// Runs at least one round even for 0 ms; the short sleep keeps the loop from spinning while
// nothing is pending.
void settle(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    do {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    } while (clock.elapsed() < milliseconds);
}

Driver::Driver(QWidget *window, QDir directory, QList<QSize> sizes)
    : m_window(window)
    , m_directory(std::move(directory))
    , m_sizes(std::move(sizes))
{}

void Driver::begin(const QString &picture)
{
    // Must come first: it judges the previous picture by the name and flag that the next lines
    // overwrite.
    finish();
    m_picture = picture;
    m_failed = false;
    m_taken = false;
    std::printf("  %s\n", qPrintable(picture));
    // stderr is not held back like stdout, so flushing keeps the name ahead of its failures.
    std::fflush(stdout);
}

void Driver::finish()
{
    // The name is empty only before the first picture, and the list check lets finish run twice
    // without a duplicate.
    if (!m_picture.isEmpty() && !m_taken && !m_missing.contains(m_picture))
        m_missing.append(m_picture);
}

bool Driver::fail(const QString &why)
{
    // The first reason is the one that matters; what follows from it would only repeat it.
    if (!m_failed)
        std::fprintf(stderr, "velmora-screens: %s: %s\n", qPrintable(m_picture), qPrintable(why));
    m_failed = true;
    // The constant false lets callers report and leave in one statement.
    return false;
}

QWidget *Driver::shown(const QString &name) const
{
    if (!m_window)
        return nullptr;
    const QList<QWidget *> found = m_window->findChildren<QWidget *>(name);
    for (QWidget *widget : found) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

std::function<bool()> Driver::showing(const QString &name) const
{
    // Looks the widget up afresh on each poll, so one rebuilt meanwhile is still found; the driver
    // must outlive the condition.
    return [this, name] { return shown(name) != nullptr; };
}

QWidget *Driver::await(const QString &name, int timeoutMs)
{
    QWidget *found = nullptr;
    if (!await([&] { return (found = shown(name)) != nullptr; }, name + QStringLiteral(" shown"),
               timeoutMs)) {
        return nullptr;
    }
    return found;
}

bool Driver::await(const std::function<bool()> &done, const QString &what, int timeoutMs)
{
    if (QTest::qWaitFor(done, timeoutMs))
        return true;
    // Whole seconds: 5000 ms reads as 5, and anything under 1000 as 0.
    return fail(QStringLiteral("no %1 within %2 s").arg(what).arg(timeoutMs / 1000));
}

void Driver::click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

bool Driver::click(const QString &name, int timeoutMs)
{
    QWidget *widget = await(name, timeoutMs);
    if (!widget)
        return false;
    // The widget may be destroyed while events run; the guarded pointer then turns null and the
    // wait times out instead of reading freed memory.
    if (!await([widget = QPointer<QWidget>(widget)] { return widget && widget->isEnabled(); },
               name + QStringLiteral(" enabled"))) {
        return false;
    }
    click(widget);
    return true;
}

bool Driver::type(const QString &name, const QString &text)
{
    QWidget *field = await(name);
    if (!field)
        return false;
    // The name may belong to the line edit itself or to a container around it.
    auto *edit = qobject_cast<QLineEdit *>(field);
    if (!edit)
        edit = field->findChild<QLineEdit *>();
    if (!edit)
        return fail(name + QStringLiteral(" has no text to type into"));
    edit->setFocus(Qt::MouseFocusReason);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    // Reading the text back catches a field that refused or altered keys, for instance through a
    // length limit.
    return edit->text() == text || fail(name + QStringLiteral(" did not take the text"));
}

bool Driver::resize(QSize size)
{
    m_window->setGeometry(QRect(QPoint(0, 0), size));
    if (!await(
            [&] {
                return m_window->size() == size && m_window->windowHandle() &&
                       m_window->windowHandle()->size() == size;
            },
            QStringLiteral("window of %1x%2").arg(size.width()).arg(size.height()), 5000)) {
        return false;
    }
    // Layouts run on posted events, and a wider window may lay out twice (a rail, a column).
    settle(150);
    return true;
}

QImage Driver::grabWindow(bool fromScreen) const
{
    if (!fromScreen)
        return m_window->grab().toImage();
    QScreen *screen = m_window->screen();
    // A null image has size 0x0, so the size check in shoot rejects it.
    return screen ? screen->grabWindow(m_window->winId()).toImage() : QImage();
}

// A failing size does not stop the others, but the picture counts as taken only if each size was
// saved: with two of three written, m_pictures grows by two and the name is still listed as
// missing.
bool Driver::shoot(const std::function<bool()> &ready)
{
    if (m_failed || !m_window)
        return false;
    bool all = true;
    for (const QSize size : std::as_const(m_sizes)) {
        if (!resize(size)) {
            all = false;
            continue;
        }
        if (ready && !await(ready, QStringLiteral("finished page"))) {
            all = false;
            continue;
        }
        // Pictures of people come after the page that shows them.
        (void)QTest::qWaitFor([] { return velmora::AvatarCache::global().loading() == 0; },
                              kPicturesMs);
        settle(50);
        const bool web = shown(QStringLiteral("web_module_view")) != nullptr;
        QImage image = grabWindow(web);
        if (web) {
            // The page paints on its own schedule after a resize: take it once it holds still.
            QElapsedTimer clock;
            clock.start();
            // Two equal grabs about 400 ms apart end the loop; a page that never rests is taken as
            // it last looked, without a failure.
            while (clock.elapsed() < kStillMs) {
                settle(400);
                QImage again = grabWindow(true);
                if (again == image)
                    break;
                image = std::move(again);
            }
        }
        // Image sizes are in device pixels: at a scale factor of 2, a 420x700 window gives
        // 840x1400 and is refused.
        if (image.size() != size) {
            fail(QStringLiteral("the picture came out %1x%2")
                     .arg(image.width())
                     .arg(image.height()));
            all = false;
            continue;
        }
        const QString file = QStringLiteral("screen-%1-%2x%3.png")
                                 .arg(m_picture)
                                 .arg(size.width())
                                 .arg(size.height());
        if (!image.save(m_directory.filePath(file))) {
            fail(QStringLiteral("cannot write ") + m_directory.filePath(file));
            all = false;
            continue;
        }
        ++m_pictures;
    }
    m_taken = all;
    return all;
}

} // namespace screens
