#include "velmora_app.h"

#include "elements/brand_stage.h"
#include "kit/navigator_key.h"
#include "kit/screen_stack.h"
#include "theme/brand.h"

#include <QEvent>
#include <QVBoxLayout>

namespace velmora {

QString VelmoraApp::windowTitleFor(const QString &page)
{
    const QString name = QStringLiteral("Velmora");
    return page.isEmpty() ? name : page + QStringLiteral(" — ") + name;
}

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
    // The window's title (and so the taskbar's) names the page shown.
    connect(m_screens, &ScreenStack::titleChanged, this, &VelmoraApp::showTitle);
    m_screens->replaceAll(m_firstScreen);

    // Every page and dialog is drawn inside the one stage, which paints the backdrop.
    m_stage = new BrandStage(m_screens, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stage);
}

void VelmoraApp::showTitle()
{
    window()->setWindowTitle(windowTitleFor(m_screens ? m_screens->title() : QString()));
}

bool VelmoraApp::event(QEvent *event)
{
    // Mounted into the host's window after the first page was chosen.
    if (event->type() == QEvent::ParentChange)
        showTitle();
    return QWidget::event(event);
}

} // namespace velmora
