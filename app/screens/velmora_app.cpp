#include "velmora_app.h"

#include "elements/brand_stage.h"
#include "kit/navigator_key.h"
#include "kit/screen_stack.h"
#include "theme/brand.h"

#include <QVBoxLayout>

namespace velmora {

VelmoraApp::VelmoraApp(NavigatorKey &navigator, bool signedIn, QWidget *firstScreen,
                       QWidget *parent)
    : QWidget(parent)
    , m_signedIn(signedIn)
    , m_firstScreen(firstScreen)
{
    setObjectName(QStringLiteral("VelmoraApp"));
    Brand::apply(Brand::theme());

    m_screens = new ScreenStack;
    navigator.attach(m_screens);
    m_screens->replaceAll(m_firstScreen);

    // Every page and dialog is drawn inside the one stage, which paints the backdrop.
    m_stage = new BrandStage(m_screens, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stage);
}

} // namespace velmora
