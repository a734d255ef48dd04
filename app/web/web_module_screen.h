#pragma once

#include "core/web_target.h"
#include "kit/screen_stack.h"
#include "web_context.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace velmora {

class AppBar;
class WebModuleView;

// One platform page over the whole window under its own title bar. A back request first goes
// back in the page's history and closes the screen only when there is none.
class WebModuleScreen : public QWidget, public BackHandler
{
    Q_OBJECT

public:
    WebModuleScreen(WebContext context, WebTarget target, std::optional<qint64> id = {},
                    std::optional<QString> title = {}, QWidget *parent = nullptr);

    // Pushes the screen and completes once it has been closed.
    static QCoro::Task<> open(ScreenStack &stack, WebContext context, WebTarget target,
                              std::optional<qint64> id = {}, std::optional<QString> title = {});

    QString shownTitle() const;
    WebModuleView *view() const { return m_view; }
    AppBar *titleBar() const { return m_bar; }

    bool handleBack() override;

private:
    void onTitle(const QString &title);
    void close();
    QCoro::Task<> back();

    WebTarget m_target;
    std::optional<QString> m_title;
    std::optional<QString> m_pageTitle;
    QString m_platformHost;
    AppBar *m_bar = nullptr;
    WebModuleView *m_view = nullptr;
};

} // namespace velmora
