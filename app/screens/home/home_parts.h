#pragma once

#include "core/web_target.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace velmora {

class LinkRow;

// What a body of the home page may ask of the page. The actions are safe to call after the page
// has gone: they then do nothing.
struct HomeActions
{
    // Opens a platform page; the home page reloads when it is closed.
    std::function<void(WebTarget, std::optional<qint64>, std::optional<QString>)> web;
    // Pushes a team's page; the home page reloads when it is closed.
    std::function<void(qint64 teamId, QString teamName)> openTeam;
    QString platformHost;
    QDateTime now;

    // An action that opens `target` with no id and no title.
    std::function<void()> opener(WebTarget target) const;
};

// Empty room of a fixed height in a column.
QWidget *homeSpacer(int height);

// A link row whose tap runs `onTap`.
LinkRow *linkRow(const QString &icon, const QString &title, const QString &subtitle,
                 std::function<void()> onTap, const QString &objectName);

// A glass card without inset holding link rows, a thin line between two rows.
QWidget *linkCard(const QList<LinkRow *> &rows);

// "Copilul meu" for exactly one child, else "Copiii mei".
QString childrenTitle(qsizetype count);

} // namespace velmora
