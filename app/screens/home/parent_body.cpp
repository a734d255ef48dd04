/*
 * Turns the linked children into a flat list of widgets, heading first, to which the parent's body
 * adds an explanation when there are no children.
 */
#include "parent_body.h"

#include "child_card.h"
#include "core/dashboard.h"
#include "elements/empty_state.h"
#include "elements/section_title.h"

namespace velmora {

QList<QWidget *> childrenSection(const Dashboard &data, const HomeActions &actions)
{
    QList<QWidget *> items{new SectionTitle(childrenTitle(data.children.size()))};
    for (qsizetype index = 0; index < data.children.size(); ++index) {
        // Spacers go only between cards: three children give a title, three cards and two spacers,
        // six items.
        if (index > 0)
            items << homeSpacer(12);
        items << childCard(data.children.at(index), actions.now);
    }
    return items;
}

QList<QWidget *> parentBody(const Dashboard &data, const HomeActions &actions)
{
    QList<QWidget *> items = childrenSection(data, actions);
    // With no children, childrenSection returns just the title, so the explanation lands right
    // below it.
    if (data.children.isEmpty()) {
        auto *empty = new EmptyState(
            QStringLiteral("family_restroom"), QStringLiteral("Încă nu vedem niciun copil"),
            QStringLiteral("Legătura se face prin emailul tău, trecut ca „email părinte\" în fișa "
                           "copilului. Roagă instructorul echipei să-l verifice."));
        empty->setObjectName(QStringLiteral("home_no_children"));
        items << empty;
    }
    return items;
}

} // namespace velmora
