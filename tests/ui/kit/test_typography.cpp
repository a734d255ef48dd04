#include "theme/typography.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTest>

using namespace velmora;

namespace {

// Dark pixels of `text` drawn in black on white.
int ink(const QString &text, const QFont &font)
{
    QImage image(480, 64, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    painter.end();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            dark += image.pixelColor(x, y).lightness() < 128 ? 1 : 0;
    }
    return dark;
}

} // namespace

// The weights the screens ask for are drawn as asked, whatever the system's own font has.
class TypographyTest : public QObject
{
    Q_OBJECT

private slots:
    void everyWeightIsItsOwnFace()
    {
        // Each heavier weight lays down more ink; two weights matched to the same face do not.
        const QString word = QStringLiteral("Contestația ta a fost acceptată");
        const QList<int> weights{400, 500, 600, 700, 800, 900};
        QList<int> dark;
        for (const int weight : weights)
            dark.append(ink(word, textFont(18, weight)));
        for (qsizetype i = 1; i < dark.size(); ++i) {
            QVERIFY2(dark[i] > dark[i - 1], qPrintable(QStringLiteral("%1: %2, %3: %4 dark pixels")
                                                           .arg(weights[i - 1])
                                                           .arg(dark[i - 1])
                                                           .arg(weights[i])
                                                           .arg(dark[i])));
        }
    }

    void romanianLettersAndEmoji()
    {
        // The letters come from the UI face itself, not from a fallback with another look.
        const QRawFont face = QRawFont::fromFont(textFont(16, 800));
        for (const QChar letter : QStringLiteral("ăâîșțĂÂÎȘȚ„”…·–"))
            QVERIFY2(face.supportsCharacter(letter), qPrintable(QString(letter)));
        // An emoji in a text still finds a face that draws it.
        const QFontMetrics metrics(textFont(32));
        for (const char32_t emoji : {U'📞', U'✅', U'⚠'})
            QVERIFY2(metrics.inFontUcs4(emoji), qPrintable(QString::number(emoji, 16)));
    }
};

QTEST_MAIN(TypographyTest)
#include "test_typography.moc"
