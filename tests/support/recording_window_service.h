/*
 * Stands in for the real window: a request sets the matching public flag, where there is one, then
 * appends a "window." entry to the list the test supplied. One list can serve several recorders,
 * so the order of their entries tells the order of the calls. Queries answer from the flags and
 * leave no entry.
 */
#pragma once

#include "platform/window_service.h"

#include <QStringList>

#include <stdexcept>

namespace velmora::test {

// Records what the application asks of the window, in order.
class RecordingWindowService final : public WindowService
{
public:
    QStringList *log = nullptr;
    Options lastOptions;
    bool visible = false;
    bool minimized = false;
    bool preventClose = false;
    bool onTop = false;
    bool failShow = false;

    explicit RecordingWindowService(QStringList *sharedLog)
        : log(sharedLog)
    {}

    void applyOptions(const Options &options) override
    {
        lastOptions = options;
        note(QStringLiteral("window.options"));
    }
    void show() override
    {
        // Throws before the flag and the log are touched, so a failed show leaves `visible` as it
        // was and adds no entry.
        if (failShow)
            throw std::runtime_error("the window cannot be shown");
        visible = true;
        note(QStringLiteral("window.show"));
    }
    void hide() override
    {
        visible = false;
        note(QStringLiteral("window.hide"));
    }
    void focus() override { note(QStringLiteral("window.focus")); }
    void restore() override
    {
        minimized = false;
        note(QStringLiteral("window.restore"));
    }
    void minimize() override
    {
        minimized = true;
        note(QStringLiteral("window.minimize"));
    }
    bool isVisible() const override { return visible; }
    // Focus follows visibility here: focus() only logs, and a shown window counts as focused even
    // while minimized.
    bool isFocused() const override { return visible; }
    bool isMinimized() const override { return minimized; }
    void setAlwaysOnTop(bool on) override
    {
        onTop = on;
        note(on ? QStringLiteral("window.on_top") : QStringLiteral("window.not_on_top"));
    }
    void setPreventClose(bool on) override
    {
        preventClose = on;
        note(QStringLiteral("window.prevent_close"));
    }
    void destroy() override { note(QStringLiteral("window.destroy")); }

private:
    void note(const QString &entry)
    {
        // With a null log the flags still change and the entries are dropped.
        if (log)
            log->append(entry);
    }
};

} // namespace velmora::test
