/*
 * Exercises cards, the progress ring, the slim bar, the stat tile and the live dot, checking what
 * they report to accessibility, what they paint and how they move. Animations are advanced by
 * handing a widget's own animation to ManualClock::step, so values in the middle of a fill can be
 * checked at exact times. A slot ending in _data fills a table, and the slot of the same name runs
 * once for each of its rows. Painting tests draw into a QImage and read single pixels back.
 */
#include "manual_clock.h"

#include "elements/ui.h"
#include "kit/motion.h"
#include "theme/brand.h"

#include <QAccessible>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QtMath>

#include <limits>
#include <memory>

using namespace velmora;

class ElementsTest : public QObject
{
    Q_OBJECT

private:
    // Lives from initTestCase to cleanupTestCase and is therefore shared by all tests. The live
    // dot test also asks it whether any animation still runs, so an animation left behind by one
    // test would show up there.
    std::unique_ptr<ManualClock> m_clock;

    static QAccessibleInterface *accessible(QWidget *widget)
    {
        // Qt keeps the returned interface in its own cache, so callers use it and never delete it.
        return QAccessible::queryAccessibleInterface(widget);
    }

private slots:
    // Runs before each test. The ring and live dot tests read values in the middle of an
    // animation, so they depend on motion not being reduced.
    void init() { Motion::setReducedOverride(false); }

    // One clock for the whole run: swapping the frame clock while animations wind down leaves
    // Qt's timer believing the new one already runs.
    void initTestCase() { m_clock = std::make_unique<ManualClock>(); }
    void cleanupTestCase() { m_clock.reset(); }

    void cardWithoutTapIsNoButton()
    {
        int taps = 0;
        // The empty braces are the tap callback. Everything else matches the second card,
        // including the label, so differences in focus, role and name below come from the callback
        // alone.
        GlassCard plain(new QLabel(QStringLiteral("x")), QMargins(18, 18, 18, 18), {},
                        QStringLiteral("Intră ca Ana"));
        GlassCard button(
            new QLabel(QStringLiteral("x")), QMargins(18, 18, 18, 18), [&taps] { ++taps; },
            QStringLiteral("Intră ca Ana"));
        // The cards are never shown, so they get a size by hand: simulated clicks go to the
        // centre, and the later press at (10, 10) must lie inside.
        plain.resize(200, 80);
        button.resize(200, 80);

        QCOMPARE(plain.focusPolicy(), Qt::NoFocus);
        QVERIFY(accessible(&plain)->role() != QAccessible::Button);
        QVERIFY(accessible(&plain)->text(QAccessible::Name).isEmpty());

        // Tests the bit rather than one exact policy, as several Qt focus policies include
        // reaching the widget with Tab.
        QVERIFY(button.focusPolicy() & Qt::TabFocus);
        QCOMPARE(accessible(&button)->role(), QAccessible::Button);
        QCOMPARE(accessible(&button)->text(QAccessible::Name), QStringLiteral("Intră ca Ana"));

        QTest::mouseClick(&plain, Qt::LeftButton);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(taps, 1);
        QTest::keyClick(&button, Qt::Key_Space);
        QCOMPARE(taps, 2);
        // A press that leaves the card before the release is no tap.
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
        // The card is 200 wide, so x = 500 is outside it and the count has to stay at 2.
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(500, 10));
        QCOMPARE(taps, 2);
        // The same click raised the count earlier, so an unchanged 2 shows that the switch takes
        // effect on a card that still has its callback.
        button.setTapEnabled(false);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(taps, 2);
    }

    void actionCardIsAnnouncedWithTitleAndSubtitle()
    {
        ActionCard card(QStringLiteral("bolt"), QStringLiteral("Quiz"),
                        QStringLiteral("Întrebările oficiale"), {Brand::gold, Brand::red}, [] {});
        // Even a callback that does nothing makes the card a button. Its name is the title and the
        // subtitle joined by a full stop and a space.
        QCOMPARE(accessible(&card)->role(), QAccessible::Button);
        QCOMPARE(accessible(&card)->text(QAccessible::Name),
                 QStringLiteral("Quiz. Întrebările oficiale"));
    }

    void ringClampsAndAnnounces_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("shown");
        QTest::addColumn<QString>("announced");
        QTest::newRow("130") << 130.0 << 100.0 << QStringLiteral("Progres 100 la sută");
        QTest::newRow("-5") << -5.0 << 0.0 << QStringLiteral("Progres 0 la sută");
        // Only the announcement is rounded: the ring still shows 12.5. Rounding half to even would
        // announce 12 instead of 13.
        QTest::newRow("12.5 rounds half away from zero")
            << 12.5 << 12.5 << QStringLiteral("Progres 13 la sută");
        // NaN compares false with every number, so a clamp made of plain comparisons can let it
        // through. Here it has to count as 0.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.0
                                      << QStringLiteral("Progres 0 la sută");
    }

    void ringClampsAndAnnounces()
    {
        QFETCH(double, value);
        QFETCH(double, shown);
        QFETCH(QString, announced);
        ProgressRing ring(value);
        // Checked before the ring is shown or its fill has moved: the text tells the target value,
        // not the value currently drawn.
        QCOMPARE(ring.announcement(), announced);
        QCOMPARE(ring.accessibleName(), announced);
        ring.show();
        // A step of 1000 is longer than the fill's 900, so the shown value has reached its end.
        ManualClock::step(ring.fillAnimation(), 1000);
        QCOMPARE(ring.shownValue(), shown);
    }

    // The arc's start and the round cap before it are one colour: no bright notch at the top.
    void ringStartHasNoNotch()
    {
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        const qreal stroke = 16;
        paintProgressRing(painter, QRectF(0, 0, 200, 200), stroke, 60);
        // Painting has to be finished before the pixels are read.
        painter.end();
        // On the stroke's middle line: just inside the cap, left of the top, and just after it.
        const qreal radius = 100 - stroke / 2;
        // Angles run counter-clockwise from three o'clock, with 90 at the top; y is subtracted
        // because image rows grow downwards. With a radius of 92, 91.5 degrees reads pixel (98, 8)
        // and 87 degrees reads (105, 8), one on each side of the top.
        const auto at = [&](qreal degrees) {
            const qreal angle = qDegreesToRadians(degrees);
            return QColor(image.pixel(qRound(100 + radius * std::cos(angle)),
                                      qRound(100 - radius * std::sin(angle))));
        };
        const QColor cap = at(91.5);
        const QColor start = at(87);
        // Lightness runs from 0 to 255. A difference of 8 leaves room for smoothing and a slight
        // change of shade, while the black background showing through would be far larger.
        QVERIFY2(std::abs(cap.lightness() - start.lightness()) <= 8,
                 qPrintable(QStringLiteral("cap %1, start %2").arg(cap.name(), start.name())));
    }

    void ringFillsFromTheShownValue()
    {
        ProgressRing ring(80);
        // Nothing is filled before the ring is shown, although its value is already 80.
        QCOMPARE(ring.shownValue(), 0.0);
        ring.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ring));
        QCOMPARE(ring.fillAnimation()->duration(), 900);
        ManualClock::step(ring.fillAnimation(), 100);
        // Ease-out: most of the way early, and the colour follows the shown value.
        const double early = ring.shownValue();
        // progressColor turns from red to gold at 40, so the upper bound also makes the colour
        // check below valid. A linear fill would stand at about 8.9 here (80 × 100 / 900).
        QVERIFY(early > 0 && early < 40);
        QCOMPARE(progressColor(early), QColor(Brand::red));
        ManualClock::step(ring.fillAnimation(), 900);
        QCOMPARE(ring.shownValue(), 80.0);

        ring.setValue(20);
        ManualClock::step(ring.fillAnimation(), 50);
        // The second fill starts from the shown 80, not from 0: shortly after the change the value
        // lies strictly between the old and the new one.
        QVERIFY(ring.shownValue() < 80 && ring.shownValue() > 20);
        ManualClock::step(ring.fillAnimation(), 900);
        QCOMPARE(ring.shownValue(), 20.0);
    }

    void ringRepaintsOnlyWhenItsPictureChanges()
    {
        ProgressRing ring(50);
        QSignalSpy repaints(&ring, &ProgressRing::repainted);
        ring.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ring));
        ManualClock::step(ring.fillAnimation(), 1000);
        QTRY_VERIFY(repaints.count() > 0);
        // Lets paint events still in the queue arrive before the count is taken; a late one would
        // otherwise be blamed on the next setValue.
        QTest::qWait(50);
        const int settled = repaints.count();
        // The same value again, or a value that clamps to the same, changes nothing.
        ring.setValue(50);
        ManualClock::step(ring.fillAnimation(), 1000);
        QTest::qWait(50);
        QCOMPARE(repaints.count(), settled);
        // The counter-check: a real change must raise the count, which proves that the spy would
        // have noticed a repaint above.
        ring.setValue(100);
        ManualClock::step(ring.fillAnimation(), 1000);
        QTest::qWait(50);
        const int full = repaints.count();
        QVERIFY(full > settled);
        ring.setValue(130);
        ManualClock::step(ring.fillAnimation(), 1000);
        QTest::qWait(50);
        QCOMPARE(repaints.count(), full);
    }

    void slimBarFillsItsShareInTheProgressColour_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("filledTo"); // fraction of the width
        QTest::addColumn<QColor>("color");
        QTest::newRow("30") << 30.0 << 0.3 << QColor(Brand::red);
        QTest::newRow("60") << 60.0 << 0.6 << QColor(Brand::gold);
        QTest::newRow("140 clamps") << 140.0 << 1.0 << QColor(Brand::green);
        // Nothing is filled, so red is here the colour that must not appear.
        QTest::newRow("-10 is empty") << -10.0 << 0.0 << QColor(Brand::red);
    }

    void slimBarFillsItsShareInTheProgressColour()
    {
        QFETCH(double, value);
        QFETCH(double, filledTo);
        QFETCH(QColor, color);
        QImage image(400, 8, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        paintSlimBar(painter, QRectF(0, 0, 400, 8), value);
        painter.end();
        // Both probes stay 6 pixels away from the end of the fill, where colours may blend. For 30
        // the fill ends at 120, and the probes are at 114 and 126.
        const int inside = qRound(filledTo * 400) - 6;
        const int outside = qRound(filledTo * 400) + 6;
        // Skips a probe that has no place in the bar. For -10 the inside probe would be at -6; for
        // 140 the outside one would be at 406, beyond the 400-pixel image.
        if (inside > 4)
            QCOMPARE(image.pixelColor(inside, 4), color);
        if (outside < 396)
            QVERIFY(image.pixelColor(outside, 4) != color);
    }

    void statValueScalesDownOnlyWhenTooWide()
    {
        // Text that fits keeps a scale of exactly 1: spare room does not enlarge it.
        QCOMPARE(statValueScale(QStringLiteral("24"), 120), 1.0);
        const qreal scale = statValueScale(QStringLiteral("1234567890"), 60);
        QVERIFY(scale < 1 && scale > 0);
        StatTile tile(QStringLiteral("1234567890"), QStringLiteral("puncte"),
                      QStringLiteral("bolt"), Brand::gold);
        tile.resize(90, 120);
        QImage image(tile.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, and the check below compares alpha. It reads column
        // 84 (90 - 6) and expects rows 40 to 69 to match row 100 of the same column.
        image.fill(Qt::transparent);
        tile.render(&image);
        // Nothing of the figure spills into the card's right inset.
        for (int y = 40; y < 70; ++y)
            QCOMPARE(qAlpha(image.pixel(tile.width() - 6, y)),
                     qAlpha(image.pixel(tile.width() - 6, 100)));
    }

    void liveDotPulsesWhileShownAndLeavesNoTimer()
    {
        // Created with new because the test deletes the holder itself further down; the dot is its
        // child and goes with it.
        auto *holder = new QWidget;
        auto *dot = new LiveDot(holder);
        QVERIFY(!dot->pulse());
        holder->show();
        QVERIFY(QTest::qWaitForWindowExposed(holder));
        // A QPointer turns null when its object is destroyed, which is how the end of the test
        // sees that the animation died with the dot.
        QPointer<QVariantAnimation> pulse = dot->pulse();
        QVERIFY(pulse);
        QCOMPARE(pulse->state(), QAbstractAnimation::Running);
        // Half a pulse: 1100 brings the opacity to its peak of 1, and another 1100 back down to
        // 0.35.
        ManualClock::step(pulse, 1100);
        QVERIFY(std::abs(dot->opacity() - 1.0) < 0.02);
        ManualClock::step(pulse, 1100);
        QVERIFY(std::abs(dot->opacity() - 0.35) < 0.02);
        QTRY_VERIFY(m_clock->isRunning());

        holder->hide();
        // Hiding the parent is enough to pause the pulse. The same animation object then resumes,
        // so the pointer taken above stays valid.
        QCOMPARE(pulse->state(), QAbstractAnimation::Paused);
        holder->show();
        QCOMPARE(pulse->state(), QAbstractAnimation::Running);

        delete holder;
        QVERIFY(!pulse);
        // No animation of the process is left for the frame clock to drive.
        QTRY_VERIFY(!m_clock->isRunning());
    }
};

// Widgets need a full QApplication, which this macro creates. The include after it brings in the
// meta-object code for a Q_OBJECT class declared in a .cpp file.
QTEST_MAIN(ElementsTest)
#include "test_elements.moc"
