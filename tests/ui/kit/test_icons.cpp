/*
 * Checks a list of icon names against the glyphs of the embedded font, then how names resolve to
 * code points, then the drawing itself. usedNames reads the list from a file whose path the build
 * supplies as VELMORA_ICON_NAMES. The other tests go through Icons directly.
 */
#include "kit/icons.h"

#include <QFile>
#include <QPainter>
#include <QRawFont>
#include <QTest>
#include <QTextStream>

using namespace velmora;

// Every icon the application names is drawn by the font embedded in the program.
class IconsTest : public QObject
{
    Q_OBJECT

private:
    // One line of the list: a name and, after a blank, an optional second word. An empty standIn
    // means that the font has the icon under its own name.
    struct Used
    {
        QString name;
        QString standIn;
    };

    static QList<Used> usedNames()
    {
        QFile file(QStringLiteral(VELMORA_ICON_NAMES));
        // A file that cannot be opened gives an empty list, which the size check in the test turns
        // into a failure.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        QList<Used> names;
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // value() returns an empty string where the word is missing, so a line with one word
            // needs no special case.
            names.append({words.value(0), words.value(1)});
        }
        return names;
    }

private slots:
    void everyUsedNameHasAGlyphInTheEmbeddedFont()
    {
        QFile font(QStringLiteral(":/velmora/fonts/MaterialIcons-Regular.ttf"));
        QVERIFY(font.open(QIODevice::ReadOnly));
        const QRawFont raw(font.readAll(), 24);
        QVERIFY(raw.isValid());
        const QList<Used> names = usedNames();
        // With an empty or cut-off list the loop below would check little or nothing and still
        // pass.
        QVERIFY(names.size() > 40);
        for (const Used &used : names) {
            const char32_t code = Icons::codePoint(used.name);
            QVERIFY2(raw.supportsCharacter(code), qPrintable(used.name));
            // Only the names with a stand-in may be missing from the font itself.
            QCOMPARE(Icons::inFont(used.name), used.standIn.isEmpty());
        }
    }

    void variantsAndStandIns_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sameAs");
        QTest::newRow("outlined") << QStringLiteral("home_outlined") << QStringLiteral("home");
        QTest::newRow("rounded") << QStringLiteral("bolt_rounded") << QStringLiteral("bolt");
        // The suffix is part of the real name here, so it must not be stripped.
        QTest::newRow("a real name that ends like a variant")
            << QStringLiteral("lock_outline") << QStringLiteral("lock_outline");
        QTest::newRow("stand-in for a missing icon")
            << QStringLiteral("groups_2") << QStringLiteral("groups");
        QTest::newRow("unknown name")
            << QStringLiteral("no_such_icon") << QStringLiteral("help_outline");
    }

    void variantsAndStandIns()
    {
        QFETCH(QString, name);
        QFETCH(QString, sameAs);
        // Unknown names resolve to help_outline, so a misspelt sameAs could match another unknown
        // name by accident. This rules that out.
        QVERIFY(Icons::inFont(sameAs));
        QCOMPARE(Icons::codePoint(name), Icons::codePoint(sameAs));
    }

    void drawsWithTheEmbeddedFamily()
    {
        QCOMPARE(Icons::family(), QStringLiteral("Material Icons"));
        QVERIFY(!Icons::icon(u"settings", Qt::white).pixmap(24, 24).isNull());
        // The glyph lands inside the box it is given.
        QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        Icons::paint(painter, QRectF(12, 12, 24, 24), u"stop", Qt::white, 24);
        painter.end();
        // The box covers 12 to 36 in both directions. The "stop" glyph is a filled square, so the
        // centre is opaque, while (4, 4) and (44, 44) lie outside and stay clear.
        QCOMPARE(qAlpha(image.pixel(24, 24)), 255);
        QCOMPARE(qAlpha(image.pixel(4, 4)), 0);
        QCOMPARE(qAlpha(image.pixel(44, 44)), 0);
    }
};

QTEST_MAIN(IconsTest)
#include "test_icons.moc"
