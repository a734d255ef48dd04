#include "elements/intro_frame.h"

#include <QTest>

using namespace velmora;

// The intro's arithmetic at any clock value, without a widget.
class IntroFrameTest : public QObject
{
    Q_OBJECT

private slots:
    void heartbeat_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("beat");
        QTest::newRow("first pulse, full height") << 0.22 << 1.0;
        QTest::newRow("second pulse, 60 %") << 0.52 << 0.6;
        QTest::newRow("at rest") << 0.0 << 0.0;
        QTest::newRow("after both pulses") << 0.8 << 0.0;
        // Half-way down the first pulse: 0.5 + 0.5 cos(π/2).
        QTest::newRow("half of the first pulse") << 0.32 << 0.5;
    }

    void heartbeat()
    {
        QFETCH(double, x);
        QFETCH(double, beat);
        QVERIFY2(std::abs(intro::heartbeat(x) - beat) < 1e-9,
                 qPrintable(QString::number(intro::heartbeat(x))));
    }

    void heartbeatNeverAboveOne()
    {
        double highest = 0;
        for (int i = -1000; i <= 11000; ++i)
            highest = std::max(highest, intro::heartbeat(i / 10000.0));
        QCOMPARE(highest, 1.0);
        // Between the pulses both tails add up.
        QVERIFY(std::abs(intro::heartbeat(0.4) - 0.17) < 0.01);
    }

    void easeIsTheCubicCurve()
    {
        QCOMPARE(intro::ease(-1), 0.0);
        QCOMPARE(intro::ease(0), 0.0);
        QCOMPARE(intro::ease(1), 1.0);
        QCOMPARE(intro::ease(7), 1.0);
        // At x = 0.5 the curve's parameter is 0.5 too, where y = 3/8 (0.045 + 1) + 1/8.
        QVERIFY(std::abs(intro::ease(0.5) - 0.516875) < 1e-9);
        // Slow start and end, steep middle.
        QVERIFY(intro::ease(0.1) < 0.03);
        QVERIFY(intro::ease(0.9) > 0.97);
        double previous = 0;
        for (int i = 1; i <= 1000; ++i) {
            const double value = intro::ease(i / 1000.0);
            QVERIFY(value >= previous);
            previous = value;
        }
    }

    void firstPhase()
    {
        const QSizeF size(1200, 800);
        const intro::Frame start = intro::frameAt(0, 0, false, size);
        QCOMPARE(start.logoOpacity, 0.0);
        QCOMPARE(start.titleOpacity, 0.0);
        QCOMPARE(start.pageOpacity, 0.0);
        QCOMPARE(start.verticalOffset, -32.0);
        QCOMPARE(start.logoWidth, 0.78 * 800);
        QCOMPARE(start.tilt, 0.0);
        QCOMPARE(start.logoScale, 0.9);
        QCOMPARE(start.glowStrength, 0.3);

        // Two beats in the first 0.6 of the clock: the first pulse's peak is at 0.22 of each half.
        const intro::Frame beat = intro::frameAt(0.066, 0, false, size);
        QVERIFY(std::abs(beat.beat - 1) < 1e-9);
        QVERIFY(std::abs(beat.glowStrength - 0.55) < 1e-9);
        QVERIFY(std::abs(intro::frameAt(0.366, 0, false, size).beat - 1) < 1e-9);

        QCOMPARE(intro::frameAt(0.35, 0, false, size).titleOpacity, 1.0);
        QCOMPARE(intro::frameAt(0.12, 0, false, size).logoOpacity, 1.0);
    }

    void secondPhase()
    {
        const QSizeF size(1200, 800);
        // The title is still fully there at 0.6 and gone 0.15 later.
        QCOMPARE(intro::frameAt(0.6, 0, false, size).titleOpacity, 1.0);
        QVERIFY(intro::frameAt(0.675, 0, false, size).titleOpacity < 1.0);
        QVERIFY(intro::frameAt(0.75, 0, false, size).titleOpacity <= 1e-12);
        // The page starts fading in at 0.7 and is in at 1.
        QCOMPARE(intro::frameAt(0.7, 0, false, size).pageOpacity, 0.0);
        QCOMPARE(intro::frameAt(1.0, 0, false, size).pageOpacity, 1.0);
        // Before completion the breath clock has no beat.
        QCOMPARE(intro::frameAt(0.9, 0.22, false, size).beat, 0.0);
    }

    void afterTheIntro()
    {
        const QSizeF size(1200, 800);
        const intro::Frame rest = intro::frameAt(1.0, 0, true, size);
        QVERIFY(std::abs(rest.logoOpacity - 0.075) < 1e-9);
        QCOMPARE(rest.logoWidth, 1.28 * 800);
        QVERIFY(std::abs(rest.verticalOffset - 48) < 1e-9);
        QCOMPARE(rest.titleOpacity, 0.0);
        QCOMPARE(rest.pageOpacity, 1.0);
        QCOMPARE(rest.glowStrength, 0.0);

        // Double pulse at 1.32 s and 3.12 s of the 6-second breath; widest rock at 1.5 s.
        const intro::Frame pulse = intro::frameAt(1.0, 1.32 / 6, true, size);
        QVERIFY(std::abs(pulse.beat - 1) < 1e-9);
        QVERIFY(std::abs(pulse.logoOpacity - 0.083) < 1e-9);
        QVERIFY(std::abs(pulse.logoScale - 1.012) < 1e-9);
        QVERIFY(std::abs(intro::frameAt(1.0, 3.12 / 6, true, size).beat - 0.6) < 1e-9);
        QVERIFY(std::abs(intro::frameAt(1.0, 0.25, true, size).tilt - 0.012) < 1e-9);
    }

    void logoFollowsTheSmallerSide_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<double>("side");
        QTest::newRow("narrower than tall") << QSizeF(600, 900) << 600.0;
        QTest::newRow("wide") << QSizeF(1600, 700) << 700.0;
    }

    void logoFollowsTheSmallerSide()
    {
        QFETCH(QSizeF, size);
        QFETCH(double, side);
        QCOMPARE(intro::frameAt(0.3, 0, false, size).logoWidth, 0.78 * side);
        QCOMPARE(intro::frameAt(1.0, 0, true, size).logoWidth, 1.28 * side);
        // The offsets follow the height in both cases.
        QCOMPARE(intro::frameAt(0.3, 0, false, size).verticalOffset, -0.04 * size.height());
    }
};

QTEST_GUILESS_MAIN(IntroFrameTest)
#include "test_intro_frame.moc"
