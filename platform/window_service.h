#pragma once

#include "velmora_platform_export.h"

#include <QObject>
#include <QSize>

namespace velmora {

// The main window as the application sees it. The host owns the real window; the application
// only drives it through this interface, so tests can hand in a recording fake.
class VELMORA_PLATFORM_EXPORT WindowService : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QSize size;
        QSize minimumSize;
        bool centre = false;
        QString title;
    };

    using QObject::QObject;
    ~WindowService() override = default;

    // Leaves full screen, maximised and minimised states, then applies the options.
    virtual void applyOptions(const Options &options) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void focus() = 0;
    virtual void restore() = 0;
    virtual void minimize() = 0;
    virtual bool isVisible() const = 0;
    virtual bool isFocused() const = 0;
    virtual bool isMinimized() const = 0;
    virtual void setAlwaysOnTop(bool on) = 0;
    // While on, a close request (title-bar button, Alt+F4) emits closeRequested instead of
    // closing the window.
    virtual void setPreventClose(bool on) = 0;
    virtual void destroy() = 0;

signals:
    void closeRequested();
    // The OS session is ending (sign-out, shut-down, an installer closing running programs):
    // the program must quit rather than hide. Only the end itself, never the question before it.
    void sessionEnding();
};

} // namespace velmora
