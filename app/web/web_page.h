#pragma once

#include <QPointer>
#include <QWebEnginePage>

#include <functional>

namespace velmora {

// A page that asks its owner about every main-frame navigation and never opens windows of its
// own: a link that wants a new window is asked about like any other navigation. Frames load web
// content freely; their other navigations are asked about like the page's own.
class WebPage : public QWebEnginePage
{
    Q_OBJECT

public:
    // True lets the navigation go ahead in this page.
    using Router = std::function<bool(const QUrl &url)>;

    WebPage(QWebEngineProfile *profile, Router router, QObject *parent = nullptr);

    // A link that wanted a window of its own: asked about like a navigation of this page.
    bool acceptsPopup(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    Router m_router;
};

} // namespace velmora
