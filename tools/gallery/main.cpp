// velmora-gallery OUTDIR: renders every shared element, control and toolkit piece in its states
// and the brand intro at several clock values to PNG files, so a person can look at them.

#include "gallery.h"

#include "kit/motion.h"
#include "theme/brand.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    // Pictures need no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: velmora-gallery OUTDIR\n");
        return 2;
    }
    QDir directory(arguments.at(1));
    if (!directory.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "velmora-gallery: cannot create %s\n", qPrintable(arguments.at(1)));
        return 1;
    }
    velmora::Brand::apply(velmora::Brand::theme());
    // Still pictures show every animation at its end.
    velmora::Motion::setReducedOverride(true);

    gallery::Shooter shooter(directory);
    gallery::themeSheets(shooter);
    gallery::elementSheets(shooter);
    gallery::kitSheets(shooter);
    gallery::iconSheet(shooter, QStringLiteral(VELMORA_ICON_NAMES));
    gallery::introSheets(shooter);
    std::printf("%d pictures in %s\n", shooter.count(), qPrintable(directory.absolutePath()));
    return 0;
}
