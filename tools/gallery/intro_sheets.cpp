#include "gallery.h"

#include "elements/brand_stage.h"
#include "screens/placeholder_screen.h"

namespace gallery {

using namespace velmora;

namespace {

void frameAt(Shooter &shooter, QSize size, double t, double b, bool completed, const QString &name)
{
    auto *page =
        new PlaceholderScreen(QStringLiteral("LoginScreen"), QStringLiteral("Bine ai venit!"));
    auto *stage = new BrandStage(page, nullptr, new IntroDone(page));
    stage->resize(size);
    stage->showFrameAt(t, b, completed);
    shooter.shoot(stage, size, name);
}

} // namespace

void introSheets(Shooter &shooter)
{
    const QSize wide(1200, 800);
    for (const double t : {0.0, 0.04, 0.12, 0.22, 0.35, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}) {
        frameAt(shooter, wide, t, 0, t >= 1.0,
                QStringLiteral("intro_t%1").arg(qRound(t * 100), 3, 10, QLatin1Char('0')));
    }
    // After the intro: the breath at rest, at each pulse and at the widest tilt.
    for (const double b : {0.0, 0.22, 0.25, 0.52, 0.75}) {
        frameAt(shooter, wide, 1.0, b, true,
                QStringLiteral("breath_b%1").arg(qRound(b * 100), 3, 10, QLatin1Char('0')));
    }
    // A window narrower than tall sizes the logo by its width.
    const QSize tall(600, 900);
    frameAt(shooter, tall, 0.35, 0, false, QStringLiteral("intro_tall_t035"));
    frameAt(shooter, tall, 1.0, 0.22, true, QStringLiteral("breath_tall_b022"));
}

} // namespace gallery
