/*
 * Switches a screen between a spinner page, an error page and the content pages added to it. The
 * constructor builds the first two; the error page has room on top for a lasting header and a body
 * that is refilled on each failure. A content page must be added before it can be shown.
 */
#include "load_pages.h"

#include "empty_state.h"
#include "kit/buttons.h"
#include "kit/clear_layout.h"
#include "kit/progress_spinner.h"
#include "theme/brand.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

LoadPages::LoadPages(const QString &prefix, QWidget *parent)
    : QStackedWidget(parent)
    , m_prefix(prefix)
    , m_spinnerPage(new QWidget(this))
    , m_errorPage(new QWidget(this))
{
    auto *spinnerLayout = new QVBoxLayout(m_spinnerPage);
    auto *spinner = new ProgressSpinner(36, 4, Brand::gold, m_spinnerPage);
    spinner->setObjectName(prefix + QStringLiteral("_loading"));
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    // The first page added to a QStackedWidget becomes current, so the spinner shows until another
    // page is chosen.
    addWidget(m_spinnerPage);

    m_errorPage->setObjectName(prefix + QStringLiteral("_error"));
    auto *pageLayout = new QVBoxLayout(m_errorPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    m_errorBody = new QWidget(m_errorPage);
    auto *errorLayout = new QVBoxLayout(m_errorBody);
    errorLayout->setContentsMargins(24, 24, 24, 24);
    pageLayout->addWidget(m_errorBody, 1);
    addWidget(m_errorPage);
}

void LoadPages::setErrorHeader(QWidget *header)
{
    // The guarded pointer is null if the old header was already destroyed elsewhere, and deleting
    // null does nothing. A null argument just removes the header.
    delete m_errorHeader;
    m_errorHeader = header;
    if (header)
        static_cast<QVBoxLayout *>(m_errorPage->layout())->insertWidget(0, header);
}

void LoadPages::addContent(QWidget *page)
{
    addWidget(page);
}

void LoadPages::showLoading()
{
    setCurrentWidget(m_spinnerPage);
}

void LoadPages::showError(const QString &message, std::function<void()> retry, bool offline)
{
    auto *layout = static_cast<QVBoxLayout *>(m_errorBody->layout());
    // Only the body is emptied, so the header survives repeated errors.
    clearLayout(layout);
    auto *button = filledButton(QStringLiteral("Reîncearcă"));
    button->setObjectName(m_prefix + QStringLiteral("_retry"));
    // The button is the connection's context, so the callback goes when the button does. It must
    // hold a callable, since invoking an empty std::function throws.
    connect(button, &QPushButton::clicked, button, std::move(retry));
    // The title claims no broken connection when the server did answer.
    auto *panel =
        new EmptyState(offline ? QStringLiteral("cloud_off") : QStringLiteral("error_outline"),
                       offline ? QStringLiteral("Nu ne-am putut conecta")
                               : QStringLiteral("Nu s-au putut încărca datele"),
                       message, button);
    panel->setMaximumWidth(EmptyState::kMaxWidth);
    layout->addStretch();
    layout->addWidget(panel, 0, Qt::AlignHCenter);
    layout->addStretch();
    setCurrentWidget(m_errorPage);
    // The one thing to do next; a page loading out of sight takes no keyboard.
    if (isVisible())
        button->setFocus(Qt::OtherFocusReason);
}

void LoadPages::showContent(QWidget *page)
{
    setCurrentWidget(page);
}

} // namespace velmora
