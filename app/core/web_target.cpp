/*
 * Maps the closed set of page targets to server keys and screen titles, and turns a received key
 * back into a target. fromKey has no table of its own: it compares against key() for the entries
 * of kAll, so the key texts are written in one place only. A new target needs its enumerator, a
 * case in key() and in title(), and a place in kAll.
 */
#include "web_target.h"

namespace velmora {

QString WebTarget::key() const
{
    switch (m_value) {
    case quiz:
        return QStringLiteral("quiz");
    case study:
        return QStringLiteral("study");
    case verseReview:
        return QStringLiteral("verse_review");
    case journal:
        return QStringLiteral("journal");
    case arena:
        return QStringLiteral("arena");
    case arenaRoom:
        return QStringLiteral("arena_room");
    case arenaApprovals:
        return QStringLiteral("arena_approvals");
    case arenaTest:
        return QStringLiteral("arena_test");
    case teamDetails:
        return QStringLiteral("team_details");
    case clubStats:
        return QStringLiteral("club_stats");
    case clubCoverage:
        return QStringLiteral("club_coverage");
    case profile:
        return QStringLiteral("profile");
    case webHome:
        return QStringLiteral("web_home");
    case dashboard:
        return QStringLiteral("dashboard");
    }
    // Reached only by a value outside the enumerators; the switch has no default, which lets a
    // compiler warn about a forgotten case.
    return {};
}

QString WebTarget::title(const QString &platformHost) const
{
    switch (m_value) {
    case quiz:
        return QStringLiteral("Quiz");
    case study:
        return QStringLiteral("Studiu");
    case verseReview:
        return QStringLiteral("Recapitulare versete");
    case journal:
        return QStringLiteral("Jurnalul de Expediții");
    // Both arena pages share one title, while their keys differ.
    case arena:
    case arenaRoom:
        return QStringLiteral("Arena");
    case arenaApprovals:
        return QStringLiteral("Aprobări Arena");
    case arenaTest:
        return QStringLiteral("Test conexiune Arena");
    case teamDetails:
        return QStringLiteral("Echipa pe site");
    case clubStats:
        return QStringLiteral("Statistici club");
    case clubCoverage:
        return QStringLiteral("Acoperire capitole");
    case profile:
        return QStringLiteral("Profil");
    case webHome:
    case dashboard:
        return platformHost;
    }
    return {};
}

std::optional<WebTarget> WebTarget::fromKey(const std::optional<QString> &key)
{
    if (!key)
        return std::nullopt;
    // A target left out of kAll would never be found here, even with a working key().
    for (const Value value : kAll) {
        if (WebTarget(value).key() == *key)
            return WebTarget(value);
    }
    return std::nullopt;
}

} // namespace velmora
