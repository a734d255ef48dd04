/*
 * Signs a web view on and keeps it in one of three layers: spinner, error panel or browser. The
 * first show calls start(), which awaits an address; the first one builds the browser and later
 * ones load into the same page. Page signals and failures change m_error, m_progress or m_url, and
 * redraw() then derives the visible layer from them. Navigations that the page asks about pass
 * through route(), which lets them load, hands them to the system, refuses them or signs on again.
 * Coroutines that use the view after waiting check first that it still exists.
 */
#include "web_module_view.h"

#include "core/journey_log.h"
#include "core/script_handlers.h"
#include "elements/empty_state.h"
#include "injected_scripts.h"
#include "kit/buttons.h"
#include "kit/dialog.h"
#include "kit/progress_spinner.h"
#include "kit/screen_stack.h"
#include "load_bar.h"
#include "platform/url_launcher.h"
#include "services/web_sso.h"
#include "theme/brand.h"
#include "web_page.h"
#include "webview_env.h"

#include <QKeySequence>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineCertificateError>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace velmora {

namespace {

const QString kLoadError = QStringLiteral("Pagina nu s-a putut încărca. Verifică internetul.");
const QString kSignOnError = QStringLiteral("Pagina nu poate fi deschisă acum.");
// Chromium's "aborted": a navigation this view cancelled, or one that became a download.
constexpr int kAborted = -3;

// Equal stretches above and below keep the content in the vertical middle. The holder has no
// parent until the caller adds it to a layout.
QWidget *centred(QWidget *content)
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->addStretch(1);
    layout->addWidget(content, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return holder;
}

} // namespace

// The policy reads m_context because the parameter has already been moved from. This relies on
// m_context being declared before m_policy.
WebModuleView::WebModuleView(WebContext context, WebModuleViewConfig config, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_config(std::move(config))
    , m_policy(m_context.platformHost)
{
    setObjectName(QStringLiteral("web_module_view"));
    m_layers = new QStackedLayout(this);
    m_layers->setContentsMargins(0, 0, 0, 0);
    m_errorPanel = buildErrorPanel();
    m_layers->addWidget(m_errorPanel);
    m_waiting = centred(new ProgressSpinner(36, 4, Brand::gold));
    m_waiting->setObjectName(QStringLiteral("web_waiting"));
    m_layers->addWidget(m_waiting);
    // F5 and Ctrl+R as in a browser: the page again, or another try after a failure. Only the
    // view the user can see answers.
    for (const QKeySequence &keys :
         {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        // After an error a new address is requested, since the old one was for one use; otherwise
        // the current page is reloaded. While the first address is still awaited neither branch
        // applies and the keys do nothing.
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_error)
                start();
            else if (m_page)
                reload();
        });
    }
    redraw();
}

WebModuleView::~WebModuleView()
{
    // The page goes before the view that shows it and long before the shared profile.
    delete m_page.data();
}

QWidget *WebModuleView::buildErrorPanel()
{
    // The same panel as every screen's failed load.
    QPushButton *retry =
        filledButton(QStringLiteral("Reîncearcă"), nullptr, QStringLiteral("refresh"));
    retry->setObjectName(QStringLiteral("web_retry"));
    connect(retry, &QPushButton::clicked, this, [this] { start(); });
    // The message starts empty; redraw() fills it in each time the panel is shown.
    m_errorState = new EmptyState(QStringLiteral("cloud_off"),
                                  QStringLiteral("Pagina nu s-a deschis"), QString(), retry);
    QWidget *panel = standAlone(m_errorState);
    panel->setObjectName(QStringLiteral("web_error"));
    return panel;
}

QWebEnginePage *WebModuleView::page() const
{
    return m_page;
}

void WebModuleView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Sign-on waits for the first show, so a tab that is never opened requests no address. The
    // flag keeps later shows from starting over and losing the page.
    if (!m_started) {
        m_started = true;
        start();
    }
}

void WebModuleView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The bar lies over the page outside any layout, so its width has to follow the view by hand.
    // It does not exist before createBrowser().
    if (m_loadBar)
        m_loadBar->setGeometry(0, 0, width(), LoadBar::kHeight);
}

// Serves the first load, the retry and a repeated sign-on. Clearing the error and the progress
// first brings back the spinner, or the existing page with a sweeping bar, while the address is
// awaited.
QCoro::Task<> WebModuleView::start()
{
    QPointer<WebModuleView> alive(this);
    m_error.reset();
    m_progress = 0;
    redraw();

    WebSso &sso = m_context.sso;
    const WebTarget target = m_config.target;
    const std::optional<qint64> id = m_config.id;
    const SsoResult result = co_await sso.link(target, id);
    if (!alive)
        co_return;
    // An existing page is kept under the error panel, so a later successful retry can load into
    // it. The service's own message is preferred to the general one.
    if (!result.url) {
        m_error = result.error.value_or(kSignOnError);
        redraw();
        co_return;
    }
    if (!m_page) {
        // Set only for the first address; later sign-ons leave it alone, so initialUrl() keeps its
        // meaning.
        m_url = *result.url;
        createBrowser();
        redraw();
        co_return;
    }
    m_page->load(QUrl(*result.url));
}

// Runs once, when the first address has arrived. Scripts, channel, signal connections and named
// handlers are all set up before the load at the end, because scripts that run at document start
// would miss the first page if they were added later.
void WebModuleView::createBrowser()
{
    QWebEngineProfile *profile = m_context.environment.profile();
    m_browserHolder = new QWidget;
    m_browserHolder->setObjectName(QStringLiteral("web_page_holder"));
    m_browserHolder->setAutoFillBackground(true);
    QPalette palette = m_browserHolder->palette();
    palette.setColor(QPalette::Window, Brand::night);
    m_browserHolder->setPalette(palette);
    auto *layout = new QVBoxLayout(m_browserHolder);
    layout->setContentsMargins(0, 0, 0, 0);

    m_browser = new QWebEngineView(m_browserHolder);
    // The page is a child of this view and not of m_browser, which lets the destructor delete it
    // ahead of the widgets. Its router is route(), so navigation decisions are made here.
    m_page = new WebPage(
        profile, [this](const QUrl &url) { return route(url); }, this);
    m_page->setBackgroundColor(Brand::night);

    QWebEngineSettings *settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    // Scripts cannot open windows without a user gesture. A link that asks for a window still
    // reaches route() through the page's popup handling.
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);

    const QString hostName = m_policy.hostName();
    m_page->scripts().insert(InjectedScripts::inApp(hostName));
    if (m_config.asScreen)
        m_page->scripts().insert(InjectedScripts::screen(hostName));
    m_page->scripts().insert(InjectedScripts::handlers(hostName));
    m_page->scripts().insert(InjectedScripts::channel(hostName));

    // The condition looks up the page's address whenever it is called, so it follows the main
    // frame as it navigates.
    m_handlers = new ScriptHandlers(
        [this] { return m_page && m_policy.isTrustedOrigin(m_page->url()); }, this);
    // The channel is a child of the page and goes with it, while the registered handlers belong to
    // this view and outlive both.
    auto *channel = new QWebChannel(m_page);
    channel->registerObject(QLatin1String(ScriptHandlers::kChannelName), m_handlers);
    m_page->setWebChannel(channel, InjectedScripts::kChannelWorld);
    connect(m_handlers, &ScriptHandlers::scriptRequested, this, [this](const QString &script) {
        // Only into the platform's page: the main frame may have gone to a "data:" page since.
        if (m_page && m_policy.isTrustedOrigin(m_page->url()))
            m_page->runJavaScript(script, QWebEngineScript::MainWorld);
    });

    connect(m_page, &QWebEnginePage::loadStarted, m_handlers, &ScriptHandlers::leaving);
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] {
        m_progress = 0;
        redraw();
    });
    connect(m_page, &QWebEnginePage::loadProgress, this, [this](int value) {
        // The engine reports whole percents: 45 becomes 0.45. A report of 0 leaves the bar
        // sweeping.
        m_progress = value / 100.0;
        redraw();
    });
    connect(m_page, &QWebEnginePage::loadingChanged, this, &WebModuleView::onLoading);
    connect(m_page, &QWebEnginePage::titleChanged, this, [this](const QString &title) {
        if (m_config.onTitle)
            m_config.onTitle(title);
    });
    connect(m_page, &QWebEnginePage::featurePermissionRequested, this,
            &WebModuleView::onPermission);
    connect(m_page, &QWebEnginePage::certificateError, this,
            [this](const QWebEngineCertificateError &error) {
                // The signal passes a const reference, but answering needs a mutable object.
                // Copies share their state, so the answer given on this one settles the original
                // error.
                QWebEngineCertificateError answer = error;
                if (m_context.environment.acceptsCertificate(answer))
                    answer.acceptCertificate();
                else
                    answer.rejectCertificate();
            });
    // The profile is shared: every view hears every download and takes only its own.
    connect(profile, &QWebEngineProfile::downloadRequested, this, &WebModuleView::onDownload);

    m_browser->setPage(m_page);
    layout->addWidget(m_browser);
    m_loadBar = new LoadBar(m_browserHolder);
    m_loadBar->setGeometry(0, 0, width(), LoadBar::kHeight);
    m_loadBar->raise();
    m_layers->addWidget(m_browserHolder);

    // The named handlers have to be registered before loading starts, or an early call from the
    // page could find none.
    if (m_context.attachHandlers)
        m_context.attachHandlers(*m_handlers);
    m_page->load(QUrl(*m_url));
}

// Shows the layer that matches the current fields, with an error taking precedence over waiting
// and waiting over the page. Callers change the fields first and then call this; stateChanged is
// emitted every time, even if the same layer stays.
void WebModuleView::redraw()
{
    if (m_error) {
        m_errorState->setMessage(*m_error);
        m_layers->setCurrentWidget(m_errorPanel);
        // A hidden tab must not pull the keyboard focus away from the one in use.
        if (isVisible())
            m_errorState->action()->setFocus(Qt::OtherFocusReason);
    } else if (!m_url || !m_browserHolder) {
        m_layers->setCurrentWidget(m_waiting);
    } else {
        m_layers->setCurrentWidget(m_browserHolder);
        m_loadBar->setProgress(m_progress);
        m_loadBar->raise();
    }
    emit stateChanged();
}

// Returns true only if the page itself should load the address. In the other cases the navigation
// is stopped, and whatever replaces it has been started from here.
bool WebModuleView::route(const QUrl &url)
{
    const QDateTime now = QDateTime::currentDateTime();
    switch (m_policy.decide(url, m_lastRelogin, now)) {
    case NavigationAction::allow:
        return true;
    case NavigationAction::handOff:
        launch(url);
        return false;
    case NavigationAction::confirmHandOff:
        confirmLaunch(url);
        return false;
    case NavigationAction::refuse:
        return false;
    case NavigationAction::logout:
        // The view never signs the user out of the site; its owner decides what leaving means.
        if (m_config.onLogout)
            m_config.onLogout();
        return false;
    case NavigationAction::relogin:
        // The time is stored before signing on so that the policy sees it at the next decision.
        // The navigation is refused because start() loads a new address in its place.
        m_lastRelogin = now;
        start();
        return false;
    }
    return false;
}

// The address is taken by value: the coroutine may still need it after the caller's reference has
// gone.
QCoro::Task<> WebModuleView::launch(QUrl url)
{
    UrlLauncher &launcher = m_context.launcher;
    // A system that cannot open the address changes nothing here.
    co_await launcher.open(url);
}

QCoro::Task<> WebModuleView::confirmLaunch(QUrl url)
{
    QPointer<WebModuleView> alive(this);
    ScreenStack *stack = ScreenStack::of(this);
    // Nobody to ask, or a question already open: the address stays unopened.
    if (!stack || m_asking)
        co_return;
    // One question at a time: without the flag a page could pile up dialogs by navigating
    // repeatedly. It is cleared on either answer, provided the view still exists.
    m_asking = true;
    const QString title = QStringLiteral("Deschizi o aplicație externă?");
    // Only the scheme is shown, so for tel:123 the question names "tel:".
    const QString text = QStringLiteral("Pagina vrea să deschidă o adresă „%1:” cu o aplicație de "
                                        "pe acest calculator.")
                             .arg(url.scheme());
    const QString no = QStringLiteral("Anulează");
    const QString yes = QStringLiteral("Deschide");
    const bool agreed = co_await askYesNo(*stack, title, text, no, yes);
    if (!alive)
        co_return;
    m_asking = false;
    if (!agreed)
        co_return;
    UrlLauncher &launcher = m_context.launcher;
    co_await launcher.open(url);
}

void WebModuleView::onPermission(const QUrl &origin, QWebEnginePage::Feature feature)
{
    if (!m_page)
        return;
    // The origin is the requesting frame's: a foreign frame inside a platform page is refused.
    const bool granted = m_policy.isTrustedOrigin(origin);
    m_page->setFeaturePermission(origin, feature,
                                 granted ? QWebEnginePage::PermissionGrantedByUser
                                         : QWebEnginePage::PermissionDeniedByUser);
    emit permissionAnswered(origin, feature, granted);
}

// Handles the end of a load; its start has a handler of its own. Progress is completed for
// failures too, otherwise the bar would stay over a page that is no longer loading.
void WebModuleView::onLoading(const QWebEngineLoadingInfo &info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
        return;
    // A page restored from the history may finish without reporting 100 %.
    m_progress = 1;
    redraw();
    const bool failed = info.status() == QWebEngineLoadingInfo::LoadFailedStatus;
    qCDebug(journeyLog).noquote() << "web loaded" << m_config.target.key()
                                  << (failed ? "failed" : "ok");
    if (!failed)
        return;
    // Answers with an HTTP error status are pages too; only a page that did not arrive counts.
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain ||
        info.errorCode() == kAborted)
        return;
    // Navigations stopped by route() also end as failed loads, with the aborted code, and have
    // returned above. Without that exception each link handed to the system would cover a working
    // page with the error panel.
    m_error = kLoadError;
    redraw();
}

void WebModuleView::onDownload(QWebEngineDownloadRequest *download)
{
    if (!m_page || download->page() != m_page)
        return;
    const QUrl url = download->url();
    // The view never writes files; the system's handler fetches the file itself.
    download->cancel();
    // Local files are not passed on to the system; for them the download simply ends with the
    // cancel.
    if (url.scheme() != QLatin1String("file"))
        launch(url);
}

QCoro::Task<bool> WebModuleView::goBackInPage()
{
    if (!m_page || !m_page->history()->canGoBack())
        co_return false;
    // This only starts the navigation, so true means that going back has begun, not that the
    // earlier page has loaded.
    m_page->triggerAction(QWebEnginePage::Back);
    co_return true;
}

// Loads the current address again without a new sign-on, unlike start().
QCoro::Task<> WebModuleView::reload()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Reload);
    co_return;
}

} // namespace velmora
