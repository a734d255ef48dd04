#pragma once

#include "home_screen.h"
#include "services/zelk_updater.h"
#include "velmora_ui_export.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

namespace velmora {

class AppVersion;
class LinkRow;
class Preferences;

// The application's settings over the root, opened from the home header: the profile header,
// the Arena calls, the account and the application's version with a manual update check.
class VELMORA_UI_EXPORT SettingsScreen : public QWidget
{
    Q_OBJECT

public:
    struct Services
    {
        Preferences &preferences;
        QString platformHost;
        AppVersion *appVersion = nullptr;
        // Whether the device still needs setting up to ring over a locked screen.
        std::function<QCoro::Task<bool>()> needsSetup;
        // Pushes the call settings; completes when they have been closed.
        std::function<QCoro::Task<>()> openCallSettings;
        std::function<QCoro::Task<ZelkUpdateInfo>()> checkForUpdate;
        // Shows the update offer over `context`; completes when it has been closed.
        std::function<QCoro::Task<>(QWidget *context, ZelkUpdateInfo info)> showUpdateDialog;
        // Ends the program after asking; the tray's quit is not there on every desktop.
        std::function<void()> quit;
        // Pushes "Despre și diagnostic".
        std::function<void()> openDiagnostics;
    };

    static inline const QString kUpToDate = QStringLiteral("Ai ultima versiune.");
    static inline const QString kCheckFailed = QStringLiteral(
        "Nu am putut verifica dacă există o versiune nouă. Verifică internetul și încearcă din "
        "nou.");
    static constexpr std::chrono::milliseconds kMessageDuration = std::chrono::seconds(4);

    SettingsScreen(HomeSettingsRequest request, Services services, QWidget *parent = nullptr);

    QString callsSummary() const { return m_callsSummary; }
    bool checkingUpdate() const { return m_checkingUpdate; }

private:
    QCoro::Task<> load();
    QCoro::Task<> loadCalls();
    QCoro::Task<> openCalls();
    QCoro::Task<> checkUpdate();
    void showCalls();

    HomeSettingsRequest m_request;
    Services m_services;
    QString m_version;
    QString m_callsSummary;
    bool m_checkingUpdate = false;
    LinkRow *m_callsTile = nullptr;
    LinkRow *m_updateTile = nullptr;
};

} // namespace velmora
