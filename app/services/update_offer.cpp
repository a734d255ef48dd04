/*
 * Keeps the update dialog's changing state in four optionals, from which the getters derive texts
 * and buttons. A set progress means busy: start() sets it, downloaded() and interrupted() act only
 * while it is set, and a failure or notice clears it. Installing is a progress of exactly 1, which
 * downloads are kept below.
 */
#include "update_offer.h"

#include <cmath>

namespace velmora {

UpdateOffer::UpdateOffer(ZelkUpdateInfo info, bool mayForce)
    : m_info(std::move(info))
    , m_mayForce(mayForce)
{}

QString UpdateOffer::cleanNotes(const QString &notes)
{
    QString clean = notes;
    clean.remove(QStringLiteral("**"));
    return clean.trimmed();
}

QString UpdateOffer::title() const
{
    return QStringLiteral("Versiunea ") + m_info.latestVersionName.value_or(QString()) +
           QStringLiteral(" e disponibilă");
}

std::optional<QString> UpdateOffer::notes() const
{
    if (!m_info.changelog || m_info.changelog->trimmed().isEmpty())
        return std::nullopt;
    return cleanNotes(*m_info.changelog);
}

QString UpdateOffer::progressLine() const
{
    if (!m_progress)
        return {};
    // Installing wins over a status, which interrupted() can still set while busy.
    if (*m_progress >= 1)
        return kInstalling;
    if (m_status)
        return *m_status;
    // A share of 0.42 with 52428800 bytes reads "42% · 50 MB"; the cap of 0.999 rounds to 100%.
    QString line =
        QStringLiteral("Se descarcă… ") + QString::number(std::llround(*m_progress * 100)) + u'%';
    if (m_info.fileSize && *m_info.fileSize > 0) {
        line += QStringLiteral(" · ") +
                QString::number(std::llround(double(*m_info.fileSize) / 1048576.0)) +
                QStringLiteral(" MB");
    }
    return line;
}

void UpdateOffer::start()
{
    m_progress = 0.0;
    m_status.reset();
    m_error.reset();
    m_notice.reset();
}

void UpdateOffer::downloaded(double share)
{
    // A late report after a failure must not make the offer busy again.
    if (!busy())
        return;
    // "Installing" belongs to a verified file only.
    m_progress = std::clamp(share, 0.0, 0.999);
    // New bytes end an interruption, so the percentage replaces its status.
    m_status.reset();
}

void UpdateOffer::interrupted(const QString &status)
{
    if (busy())
        m_status = status;
}

void UpdateOffer::installing()
{
    m_progress = 1.0;
    m_status.reset();
}

void UpdateOffer::failed(const QString &message)
{
    m_progress.reset();
    m_status.reset();
    m_error = message;
}

void UpdateOffer::handedToDesktop()
{
    m_progress.reset();
    m_status.reset();
    m_notice = kHandedToDesktop;
}

void UpdateOffer::desktopCannotOpen(const QString &path)
{
    m_progress.reset();
    m_status.reset();
    m_notice = kNoHandler + path;
}

void UpdateOffer::notForThisSystem()
{
    m_progress.reset();
    m_status.reset();
    m_notice = kNotForThisSystem;
}

} // namespace velmora
