#include "web_page.h"

namespace velmora {

namespace {

// What a frame may load without asking: web pages and the browser's own content.
bool isFrameContent(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("about") || scheme == QLatin1String("data") ||
           scheme == QLatin1String("blob");
}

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
    // Frames inside a page load what the page embeds, even from other hosts. Any other scheme
    // would go straight to the system (a foreign frame's "ms-msdt:" link), so it is asked about
    // as if the page itself had wanted it.
    if (!isMainFrame && isFrameContent(url))
        return true;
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
