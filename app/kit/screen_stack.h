#pragma once

#include "completion.h"
#include "velmora_ui_export.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <chrono>
#include <memory>
#include <vector>

namespace velmora {

class MessageBar;

// A page that wants a say when the user asks to go back (Escape, Alt+Left, the mouse's back
// button): it returns true when it has handled the request itself.
class BackHandler
{
public:
    virtual ~BackHandler() = default;
    virtual bool handleBack() = 0;
};

// A dialog's content that refuses, for a while, to be closed by a click outside or a back request
// although it was shown dismissible (an update dialog while it downloads).
class DismissGuard
{
public:
    virtual ~DismissGuard() = default;
    virtual bool mayDismiss() const = 0;
};

// The screens of the window as one stack of routes: pages, and in-window dialogs and sheets over
// a scrim. Only the top page is shown (with the dialogs above it); the pages are transparent, so
// the stage's backdrop shows through them. A route's result reaches whoever pushed it.
class VELMORA_UI_EXPORT ScreenStack : public QWidget
{
    Q_OBJECT

public:
    enum class RouteKind
    {
        page,
        dialog,
        sheet
    };

    explicit ScreenStack(QWidget *parent = nullptr);
    ~ScreenStack() override;

    // Shows `page` on top and completes with the result it was closed with (an invalid QVariant
    // when it was closed without one, or removed by replaceAll). The stack owns the page.
    QCoro::Task<QVariant> push(QWidget *page);
    // Closes the top route; the last page is never closed this way. False when nothing closed.
    bool pop(QVariant result = {});
    // Removes every route, completing each without a result, and shows `page` alone.
    void replaceAll(QWidget *page);
    // Closes the route whose widget is `route` (a page or a dialog's content), wherever it sits.
    bool close(QWidget *route, QVariant result = {});
    // Closes the route that holds `inside`: how a dialog's button answers.
    static bool closeRouteOf(QWidget *inside, QVariant result = {});
    static ScreenStack *of(QWidget *inside);

    // A modal route over the current page. Dismissible routes close without a result on a click
    // on the scrim and on a back request. Used by the dialog, sheet and time picker helpers.
    QCoro::Task<QVariant> showModal(QWidget *content, RouteKind kind, bool dismissible);
    // Keeps `route` above every route that arrives after it until it closes: those wait under it.
    void keepOnTop(QWidget *route);

    // A back request: a dismissible modal closes, a page may handle it, otherwise the top page
    // closes unless it is the last one.
    void requestBack();

    // Shows a message at the bottom for `duration`; messages wait for the one before.
    void showMessage(const QString &text, std::chrono::milliseconds duration);
    MessageBar *messageBar() const { return m_messageBar; }

    int depth() const { return static_cast<int>(m_routes.size()); }
    int pageCount() const;
    QWidget *currentPage() const;
    QWidget *topRoute() const;
    bool contains(QWidget *route) const;
    // What the window's title names: the top dialog's title when it has one (a call names its
    // caller), else the current page's. Routes give it as their windowTitle.
    QString title() const { return m_title; }

signals:
    void routesChanged();
    void titleChanged(const QString &title);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Route
    {
        QPointer<QWidget> widget; // the page, or the content of a modal route
        QPointer<QWidget> frame;  // what sits in the stack: the page, or the modal layer
        RouteKind kind = RouteKind::page;
        bool dismissible = true;
        bool onTop = false;
        QPointer<QWidget> focusBefore;
        std::shared_ptr<Completion> completion;
    };

    std::shared_ptr<Completion> add(Route route);
    void removeAt(std::size_t index, QVariant result);
    void arrange();
    void focusTop();
    static bool mayDismiss(const Route &route);
    void keepFocusInModal(QWidget *now);
    int indexOf(QWidget *route) const;
    void updateTitle();

    std::vector<Route> m_routes;
    QString m_title;
    MessageBar *m_messageBar = nullptr;
};

} // namespace velmora
