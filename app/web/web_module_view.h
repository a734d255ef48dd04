#pragma once

#include "core/navigation_policy.h"
#include "core/web_target.h"
#include "web_context.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWebEnginePage>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;
class QWebEngineDownloadRequest;
class QWebEngineLoadingInfo;
class QWebEngineView;

namespace velmora {

class EmptyState;
class LoadBar;
class ProgressSpinner;
class ScriptHandlers;
class WebPage;

struct WebModuleViewConfig
{
    WebTarget target;
    std::optional<qint64> id;             // passed to the sign-on request unchanged
    std::function<void(QString)> onTitle; // every title the page reports
    std::function<void()> onLogout;       // the page tried to open the site's logout page
    bool asScreen = false;                // fills the web module screen (not a tab)
};

// One page of the platform's site, signed in on its own through a one-time address. While the
// address is on its way it shows a spinner; a failed sign-on or a page that cannot load shows
// the error panel with "Reîncearcă". Navigation inside the platform stays here; everything else
// goes to the system.
class WebModuleView : public QWidget
{
    Q_OBJECT

public:
    WebModuleView(WebContext context, WebModuleViewConfig config, QWidget *parent = nullptr);
    ~WebModuleView() override;

    // Goes back one page when the page has history; false (and nothing happens) otherwise.
    QCoro::Task<bool> goBackInPage();
    // Reloads the page when there is one.
    QCoro::Task<> reload();

    std::optional<QString> error() const { return m_error; }
    std::optional<QString> initialUrl() const { return m_url; }
    qreal progress() const { return m_progress; }
    bool isAsScreen() const { return m_config.asScreen; }
    // Null until the first signed-in address has arrived.
    QWebEnginePage *page() const;
    ScriptHandlers *handlers() const { return m_handlers; }
    LoadBar *loadBar() const { return m_loadBar; }

signals:
    // After every permission request, with the answer given.
    void permissionAnswered(const QUrl &origin, QWebEnginePage::Feature feature, bool granted);
    void stateChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> start();
    void createBrowser();
    void redraw();
    bool route(const QUrl &url);
    QCoro::Task<> launch(QUrl url);
    QCoro::Task<> confirmLaunch(QUrl url);
    void onPermission(const QUrl &origin, QWebEnginePage::Feature feature);
    void onLoading(const QWebEngineLoadingInfo &info);
    void onDownload(QWebEngineDownloadRequest *download);
    QWidget *buildErrorPanel();

    WebContext m_context;
    WebModuleViewConfig m_config;
    NavigationPolicy m_policy;

    qreal m_progress = 0;
    std::optional<QString> m_error;
    std::optional<QString> m_url;
    std::optional<QDateTime> m_lastRelogin;
    bool m_started = false;
    bool m_asking = false;

    QStackedLayout *m_layers = nullptr;
    QWidget *m_errorPanel = nullptr;
    EmptyState *m_errorState = nullptr;
    QWidget *m_waiting = nullptr;
    QWidget *m_browserHolder = nullptr;
    QWebEngineView *m_browser = nullptr;
    QPointer<WebPage> m_page;
    LoadBar *m_loadBar = nullptr;
    ScriptHandlers *m_handlers = nullptr;
};

} // namespace velmora
