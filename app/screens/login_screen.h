#pragma once

#include "core/accounts.h"
#include "velmora_ui_export.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpacerItem;
class QStackedWidget;
class QVBoxLayout;

namespace velmora {

class ApiClient;
class IconButton;
class ProgressSpinner;
class TextField;

// Where a user signs in: the form, or a one-tap chooser of the accounts remembered here.
class VELMORA_UI_EXPORT LoginScreen : public QWidget
{
    Q_OBJECT

public:
    struct Services
    {
        ApiClient &api;
        Accounts &accounts;
        // Hands an address to the system browser.
        std::function<void(const QUrl &)> openUrl;
        // After a successful sign-in: start the call polling and show the root screen.
        std::function<void()> signedIn;
    };

    // `email` fills in the address of an account whose session ended; the password is typed again.
    explicit LoginScreen(Services services, QString notice = {}, QString email = {},
                         QWidget *parent = nullptr);

    bool showsForm() const;
    bool isBusy() const { return m_busy; }
    std::optional<QString> error() const { return m_error; }
    const QList<SavedAccount> &savedAccounts() const { return m_accounts; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> loadAccounts();
    void submitForm();
    QCoro::Task<> doLogin(QString email, QString password, bool remember);
    QCoro::Task<> forget(SavedAccount account);
    QWidget *buildForm();
    QWidget *buildChooser();
    void rebuildChooserCards();
    void refresh();
    void anchorColumn();
    void focusFirstEmptyField();
    void focusChooser(const QString &email = {});

    Services m_services;
    const QString m_notice;
    bool m_busy = false;
    bool m_passwordHidden = true;
    bool m_showForm = false;
    bool m_focusedOnce = false;
    std::optional<QString> m_error;
    QList<SavedAccount> m_accounts;

    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
    QSpacerItem *m_above = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_noticeBanner = nullptr;
    QLabel *m_errorBanner = nullptr;
    QStackedWidget *m_lower = nullptr;
    QWidget *m_form = nullptr;
    QWidget *m_chooser = nullptr;
    TextField *m_email = nullptr;
    TextField *m_password = nullptr;
    IconButton *m_visibility = nullptr;
    QCheckBox *m_remember = nullptr;
    QPushButton *m_submit = nullptr;
    ProgressSpinner *m_submitSpinner = nullptr;
    QPushButton *m_back = nullptr;
    QVBoxLayout *m_cards = nullptr;
    ProgressSpinner *m_chooserSpinner = nullptr;
    QPushButton *m_otherAccount = nullptr;
};

} // namespace velmora
