#pragma once

#include <QString>

#include <array>
#include <optional>

namespace velmora {

// The closed list of platform pages the application opens; each has the key the server knows it
// by and the default title of its screen.
class WebTarget
{
public:
    // Declaration order is also the search order of fromKey.
    enum Value
    {
        quiz,
        study,
        verseReview,
        journal,
        arena,
        arenaRoom,
        arenaApprovals,
        arenaTest,
        teamDetails,
        clubStats,
        clubCoverage,
        profile,
        webHome,
        dashboard,
    };
    static constexpr std::array kAll{
        quiz,      study,       verseReview, journal,      arena,   arenaRoom, arenaApprovals,
        arenaTest, teamDetails, clubStats,   clubCoverage, profile, webHome,   dashboard};

    constexpr WebTarget(Value value)
        : m_value(value)
    {}
    constexpr operator Value() const { return m_value; }

    QString key() const;
    // The two site-wide targets are titled with the platform host setting itself.
    QString title(const QString &platformHost) const;
    bool isArena() const { return m_value == arena || m_value == arenaRoom; }

    // Case-sensitive: a notification link names its target exactly.
    static std::optional<WebTarget> fromKey(const std::optional<QString> &key);

private:
    Value m_value;
};

} // namespace velmora
