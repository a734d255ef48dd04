#pragma once

#include "velmora_ui_export.h"

#include <QPointer>
#include <QStackedWidget>

#include <functional>

namespace velmora {

// The body of a screen that loads its data: a spinner until the first answer, the connection
// error panel with its retry, or one of the screen's content pages.
class VELMORA_UI_EXPORT LoadPages : public QStackedWidget
{
    Q_OBJECT

public:
    // Names the spinner `<prefix>_loading`, the error page `<prefix>_error` and its button
    // `<prefix>_retry`, for tests and automation.
    explicit LoadPages(const QString &prefix, QWidget *parent = nullptr);

    void addContent(QWidget *page);
    void showLoading();
    // The failure with `message`: "Nu ne-am putut conecta" when no answer came, else "Nu s-au
    // putut încărca datele" (the server answered). "Reîncearcă" runs `retry` and takes the
    // keyboard when the page is shown.
    void showError(const QString &message, std::function<void()> retry, bool offline = true);
    void showContent(QWidget *page);
    // What stays above the error panel (a page's header with its way out); replaces any before.
    void setErrorHeader(QWidget *header);

private:
    QString m_prefix;
    QWidget *m_spinnerPage;
    QWidget *m_errorPage;
    QPointer<QWidget> m_errorHeader;
    QWidget *m_errorBody;
};

} // namespace velmora
