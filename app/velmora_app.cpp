/*
 * Builds the root widget, which fills itself with one first screen chosen by the signed-in flag at
 * construction, and paints the backdrop beneath it.
 */
#include "velmora_app.h"

#include "screens/placeholder_screen.h"

#include <QPainter>
#include <QVBoxLayout>

namespace velmora {

VelmoraApp::VelmoraApp(bool signedIn, QWidget *parent)
    : QWidget(parent)
    , m_signedIn(signedIn)
{
    setObjectName(QStringLiteral("VelmoraApp"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The screen gets this widget as its parent and is deleted with it.
    if (signedIn)
        m_firstScreen =
            new PlaceholderScreen(QStringLiteral("RootScreen"), QStringLiteral("Acasă"), this);
    else
        m_firstScreen = new PlaceholderScreen(QStringLiteral("LoginScreen"),
                                              QStringLiteral("Bine ai venit!"), this);
    layout->addWidget(m_firstScreen);
}

void VelmoraApp::paintEvent(QPaintEvent *)
{
    // The night-blue backdrop behind every page.
    QPainter painter(this);
    // The same value as Brand::night; change both together.
    painter.fillRect(rect(), QColor(0x07, 0x0B, 0x33));
}

} // namespace velmora
