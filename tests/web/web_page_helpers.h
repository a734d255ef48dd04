#pragma once

#include "web/web_module_view.h"

#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace velmora::test {

// Runs a script in the page's own world and waits for its value.
inline QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    QVariant value;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &result) {
        value = result;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        return QStringLiteral("<no answer>");
    return value;
}

// The page at `path` has finished loading.
inline bool showsPage(const WebModuleView &view, const QString &path, int timeout = 15000)
{
    const bool shown = QTest::qWaitFor(
        [&] { return view.page() && view.page()->url().path() == path && view.progress() >= 1.0; },
        timeout);
    if (!shown && view.page())
        qDebug().noquote() << "showing" << view.page()->url().toString() << "at" << view.progress()
                           << "instead of" << path;
    return shown;
}

// Navigates as the page's own script would; the test's addresses hold no quotes.
inline void go(WebModuleView &view, const QUrl &url)
{
    view.page()->runJavaScript(
        QStringLiteral("location.href = '%1';").arg(url.toString(QUrl::FullyEncoded)));
}

// Clicks the element with that id the way a user would, so the page sees a user gesture. The
// page must have settled first: a late stylesheet moves the links.
inline bool click(WebModuleView &view, const QString &id)
{
    auto *browser = view.findChild<QWebEngineView *>();
    const QString where =
        QStringLiteral("(function () { if (document.readyState !== 'complete') return null;"
                       " var r = document.getElementById('%1').getBoundingClientRect();"
                       " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
            .arg(id);
    QVariantList centre;
    QVariantList previous;
    // Two equal answers in a row: the layout has stopped moving.
    const bool settled = QTest::qWaitFor(
        [&] {
            previous = centre;
            centre = evaluate(view.page(), where).toList();
            return centre.size() == 2 && centre == previous;
        },
        5000);
    if (!settled || !browser || !browser->focusProxy())
        return false;
    QTest::mouseClick(browser->focusProxy(), Qt::LeftButton, {},
                      QPoint(centre.at(0).toInt(), centre.at(1).toInt()));
    return true;
}

} // namespace velmora::test
