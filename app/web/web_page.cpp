#include "web_page.h"

namespace velmora {

namespace {

// Stands in for a new window just long enough to learn where it was going.
class PopupCatcher final : public QWebEnginePage
{
public:
    PopupCatcher(QWebEngineProfile *profile, WebPage *opener)
        : QWebEnginePage(profile, opener)
        , m_opener(opener)
    {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (isMainFrame && !m_handled && m_opener) {
            m_handled = true;
            // Allowed addresses open in the view itself, so the view stays one page.
            if (m_opener->acceptsPopup(url))
                m_opener->load(url);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<WebPage> m_opener;
    bool m_handled = false;
};

} // namespace

WebPage::WebPage(QWebEngineProfile *profile, Router router, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_router(std::move(router))
{}

bool WebPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame)
{
    // Frames inside a page load what the page embeds; only the page itself is routed.
    if (!isMainFrame)
        return url.scheme() != QLatin1String("file");
    return m_router ? m_router(url) : false;
}

bool WebPage::acceptsPopup(const QUrl &url)
{
    return m_router ? m_router(url) : false;
}

QWebEnginePage *WebPage::createWindow(WebWindowType)
{
    return new PopupCatcher(profile(), this);
}

} // namespace velmora
