/*
 * Builds the small widgets and tap callbacks that the home page bodies share; the widgets are made
 * without a parent and belong to nobody until a layout or card takes them.
 */
#include "home_parts.h"

#include "elements/glass_card.h"
#include "elements/link_row.h"

#include <QVBoxLayout>

namespace velmora {

std::function<void()> HomeActions::opener(WebTarget target) const
{
    // Copies web and target, so the callback stays valid after the HomeActions it came from is
    // gone; an unset web makes the tap a no-op.
    return [web = web, target] {
        if (web)
            web(target, std::nullopt, std::nullopt);
    };
}

QWidget *homeSpacer(int height)
{
    auto *widget = new QWidget;
    widget->setFixedHeight(height);
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    return widget;
}

LinkRow *linkRow(const QString &icon, const QString &title, const QString &subtitle,
                 std::function<void()> onTap, const QString &objectName)
{
    auto *row = new LinkRow(icon, title, subtitle);
    row->setObjectName(objectName);
    // onTap is called unchecked, so it must not be empty; what opener returns never is.
    QObject::connect(row, &QAbstractButton::clicked, row, std::move(onTap));
    return row;
}

QWidget *linkCard(const QList<LinkRow *> &rows)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (qsizetype index = 0; index < rows.size(); ++index) {
        if (index > 0)
            column->addWidget(linkDivider());
        column->addWidget(rows.at(index));
    }
    return new GlassCard(content, QMargins());
}

QString childrenTitle(qsizetype count)
{
    return count == 1 ? QStringLiteral("Copilul meu") : QStringLiteral("Copiii mei");
}

} // namespace velmora
