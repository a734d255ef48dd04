/*
 * Lays out a centred title and, 8 pixels below it, a Romanian note that names the screen, with
 * equal stretches above and below keeping the pair in the vertical middle.
 */
#include "placeholder_screen.h"

#include <QLabel>
#include <QVBoxLayout>

namespace velmora {

PlaceholderScreen::PlaceholderScreen(const QString &screenName, const QString &title,
                                     QWidget *parent)
    : QWidget(parent)
{
    // The same string is the widget's object name and fills the %1 of the note, so changing it
    // changes what the user reads.
    setObjectName(screenName);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("placeholder_title"));
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(
        QStringLiteral("color: #FFD27A; font-size: 26px; font-weight: 800; background: none;"));
    auto *note =
        new QLabel(QStringLiteral("Acest ecran (%1) este încă în lucru.").arg(screenName), this);
    note->setAlignment(Qt::AlignCenter);
    note->setStyleSheet(QStringLiteral("color: #9AA3D9; font-size: 15px; background: none;"));
    layout->addWidget(heading);
    layout->addSpacing(8);
    layout->addWidget(note);
    layout->addStretch();
}

} // namespace velmora
