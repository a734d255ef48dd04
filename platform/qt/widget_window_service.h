#pragma once

#include "platform/window_service.h"

#include <QPointer>
#include <QWidget>

namespace velmora {

// Drives the host's top-level widget. Until the first screen is ready, a show request is held
// back and carried out then, so the user never sees an empty window.
class WidgetWindowService final : public WindowService
{
    Q_OBJECT

public:
    explicit WidgetWindowService(QWidget *window, QObject *parent = nullptr);

    void applyOptions(const Options &options) override;
    void show() override;
    void hide() override;
    void focus() override;
    void restore() override;
    void minimize() override;
    bool isVisible() const override;
    bool isFocused() const override;
    bool isMinimized() const override;
    void setAlwaysOnTop(bool on) override;
    void setPreventClose(bool on) override;
    void destroy() override;

    // Called by the host once the first screen has been built.
    void openShowGate();
    // Shows, restores and raises the window: what a second start of the program asks for.
    void bringToFront();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    bool m_preventClose = false;
    bool m_gateOpen = false;
    bool m_showPending = false;
    bool m_sessionAsked = false;
};

} // namespace velmora
