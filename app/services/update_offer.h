#pragma once

#include "zelk_updater.h"

#include <QString>

#include <optional>

namespace velmora {

// The update dialog's state and every text it shows, apart from the widget that draws it.
class UpdateOffer
{
public:
    static inline const QString kForcedLine =
        QStringLiteral("Această actualizare e necesară pentru a continua.");
    static inline const QString kLater = QStringLiteral("Mai târziu");
    static inline const QString kClose = QStringLiteral("Închide");
    static inline const QString kUpdateNow = QStringLiteral("Actualizează acum");
    static inline const QString kTryAgain = QStringLiteral("Încearcă din nou");
    static inline const QString kInstalling =
        QStringLiteral("Se instalează. Aplicația se va redeschide singură.");
    static inline const QString kGenericFailure =
        QStringLiteral("Actualizarea nu a reușit. Verifică internetul și încearcă din nou.");
    // Where the installer is handed to the desktop instead of run silently.
    static inline const QString kHandedToDesktop = QStringLiteral(
        "Am deschis fișierul de instalare cu aplicația sistemului. Velmora rămâne deschisă; "
        "pornește-o din nou după instalare.");
    static inline const QString kNoHandler = QStringLiteral(
        "Actualizarea e descărcată, dar sistemul nu are o aplicație care s-o deschidă. O găsești "
        "aici: ");
    static inline const QString kNotForThisSystem =
        QStringLiteral("Actualizarea descărcată e pentru Windows și nu se poate instala aici.");

    // `mayForce`: an installer replaces the program here, so a mandatory update can hold the
    // user; elsewhere every offer can be closed.
    explicit UpdateOffer(ZelkUpdateInfo info, bool mayForce = true);

    // The notes without their "**" marks, trimmed.
    static QString cleanNotes(const QString &notes);

    const ZelkUpdateInfo &info() const { return m_info; }
    QString title() const;
    bool forced() const { return m_info.force; }
    // None when the notes are missing or blank.
    std::optional<QString> notes() const;

    // Downloading or installing: nothing may close the dialog or start again.
    bool busy() const { return m_progress.has_value(); }
    // Set while busy: 0 for the bar without a value, up to 1 once installing.
    std::optional<double> progress() const { return m_progress; }
    // The line under the bar; empty when idle.
    QString progressLine() const;
    std::optional<QString> error() const { return m_error; }
    std::optional<QString> notice() const { return m_notice; }
    QString mainLabel() const { return m_error ? kTryAgain : kUpdateNow; }
    // Gone once the desktop has the installer: a new download would delete the file it opens.
    bool offersMain() const { return !m_notice; }
    bool offersLater() const { return (!forced() || !m_mayForce) && !busy(); }
    QString laterLabel() const { return m_notice ? kClose : kLater; }
    // A click outside or a back request closes the dialog.
    bool dismissible() const { return offersLater(); }

    void start();
    void downloaded(double share);
    void interrupted(const QString &status);
    void installing();
    void failed(const QString &message);
    void handedToDesktop();
    // The verified installer at `path` waits for the user to open it.
    void desktopCannotOpen(const QString &path);
    void notForThisSystem();

private:
    ZelkUpdateInfo m_info;
    bool m_mayForce;
    std::optional<double> m_progress;
    std::optional<QString> m_status;
    std::optional<QString> m_error;
    std::optional<QString> m_notice;
};

} // namespace velmora
