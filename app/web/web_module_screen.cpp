/*
 * Puts a title bar with close and reload buttons above a single web view and ties the two
 * together. Titles reported by the page flow back through onTitle() into the bar, while the close
 * button, a logout in the page and a back request without history all end in close(), which asks
 * the enclosing stack to remove the screen.
 */
#include "web_module_screen.h"

#include "core/web_title.h"
#include "kit/app_bar.h"
#include "kit/icon_button.h"
#include "theme/brand.h"
#include "web_module_view.h"

#include <QVBoxLayout>

namespace velmora {

WebModuleScreen::WebModuleScreen(WebContext context, WebTarget target, std::optional<qint64> id,
                                 std::optional<QString> title, QWidget *parent)
    : QWidget(parent)
    , m_target(target)
    , m_title(std::move(title))
    , m_platformHost(context.platformHost)
{
    setObjectName(QStringLiteral("WebModuleScreen"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Brand::night);
    setPalette(palette);

    m_bar = new AppBar(shownTitle(), this);
    m_bar->setAutoFillBackground(true);
    m_bar->setPalette(palette);
    auto *close = new IconButton(QStringLiteral("close"), QStringLiteral("Închide"), m_bar);
    close->setObjectName(QStringLiteral("web_close"));
    connect(close, &QAbstractButton::clicked, this, [this] { this->close(); });
    m_bar->setLeading(close);
    auto *reload =
        new IconButton(QStringLiteral("refresh"), QStringLiteral("Reîncarcă pagina"), m_bar);
    reload->setObjectName(QStringLiteral("web_reload"));
    m_bar->addAction(reload);

    // The logout callback holds a guarded pointer, so calling it after the screen has been
    // destroyed does nothing.
    QPointer<WebModuleScreen> self(this);
    WebModuleViewConfig config{target, id, [this](QString text) { onTitle(text); },
                               [self] {
                                   if (self)
                                       self->close();
                               },
                               true};
    // The context is moved away here; m_platformHost was copied from it earlier because later
    // titles still need it.
    m_view = new WebModuleView(std::move(context), std::move(config), this);
    connect(reload, &QAbstractButton::clicked, m_view, [view = m_view] { view->reload(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_view, 1);
}

QCoro::Task<> WebModuleScreen::open(ScreenStack &stack, WebContext context, WebTarget target,
                                    std::optional<qint64> id, std::optional<QString> title)
{
    auto *screen = new WebModuleScreen(std::move(context), target, id, std::move(title));
    co_await stack.push(screen);
}

// The page's own title wins, then the one given by the caller, then the target's default for this
// host.
QString WebModuleScreen::shownTitle() const
{
    if (m_pageTitle)
        return *m_pageTitle;
    if (m_title)
        return *m_title;
    return m_target.title(m_platformHost);
}

void WebModuleScreen::onTitle(const QString &title)
{
    // Only arena pages may rename the bar; for other targets the opening title stays.
    if (!m_target.isArena() || title.isEmpty())
        return;
    const std::optional<QString> clean = cleanArenaTitle(title, m_platformHost);
    // A title that cleans to nothing keeps the previous one, and a repeated title leaves the bar
    // untouched.
    if (!clean || clean == m_pageTitle)
        return;
    m_pageTitle = clean;
    m_bar->setTitle(shownTitle());
}

void WebModuleScreen::close()
{
    if (ScreenStack *stack = ScreenStack::of(this))
        stack->close(this);
}

bool WebModuleScreen::handleBack()
{
    // The page's history comes first; the screen never closes on a back request by itself.
    back();
    // The answer is given before back() knows its outcome, so the request counts as handled even
    // when it ends in closing the screen.
    return true;
}

QCoro::Task<> WebModuleScreen::back()
{
    // The screen may be destroyed while the coroutine waits, so members are touched again only
    // after this pointer has been checked.
    QPointer<WebModuleScreen> alive(this);
    WebModuleView *view = m_view;
    const bool wentBack = co_await view->goBackInPage();
    if (!alive || wentBack)
        co_return;
    close();
}

} // namespace velmora
