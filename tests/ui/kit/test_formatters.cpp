/*
 * Checks the text and colour helpers initialsOf, agoRo and progressColor with tables of inputs and
 * expected results. Each _data slot fills the table for the slot of the same name, which then runs
 * once per row. agoRo takes the current time as an argument, so most age tests pass a fixed noon
 * and give the same answer on any day.
 */
#include "elements/formatters.h"
#include "theme/brand.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace velmora;

class FormattersTest : public QObject
{
    Q_OBJECT

private slots:
    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        // A name without any letter to show yields a question mark, whether it is null or made of
        // blanks only.
        QTest::newRow("empty") << QString() << QStringLiteral("?");
        QTest::newRow("only blanks") << QStringLiteral(" \t \n ") << QStringLiteral("?");
        QTest::newRow("one word") << QStringLiteral("maria") << QStringLiteral("M");
        // Just the first two words count, so "popescu" adds nothing; leading blanks and runs of
        // blanks make no empty words.
        QTest::newRow("three words, runs of blanks around them")
            << QStringLiteral("   ana   maria\t popescu  ") << QStringLiteral("AM");
        QTest::newRow("accented first letter")
            << QStringLiteral("élodie ursu") << QStringLiteral("ÉU");
        QTest::newRow("Romanian comma letters")
            << QStringLiteral("ștefan țurcanu") << QStringLiteral("ȘȚ");
        // The letter and its accent are two code units but one visible character. Taking only the
        // first unit would lose the accent.
        QTest::newRow("combining mark stays with its letter")
            << QStringLiteral("e\u0301lena") << QStringLiteral("E\u0301");
        // This emoji lies outside the 16-bit range and takes two QChars; cutting after the first
        // would leave half a surrogate pair.
        QTest::newRow("emoji stays whole")
            << QStringLiteral("🙂 zâmbet") << QStringLiteral("🙂Z");
        // Two regional indicators form one flag, four QChars in all, so even a cut between whole
        // code points would break it.
        QTest::newRow("flag of two code points stays whole")
            << QStringLiteral("🇷🇴 echipa") << QStringLiteral("🇷🇴E");
        QTest::newRow("no-break space splits words")
            << QStringLiteral("ana\u00A0pop") << QStringLiteral("AP");
    }

    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(initialsOf(name), initials);
    }

    void ago_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("text");
        const qint64 minute = 60, hour = 3600, day = 86400;
        // A cell must have exactly the type of its column. A bare 30 would be an int and be
        // rejected at run time, hence qint64(30).
        QTest::newRow("30 s") << qint64(30) << QStringLiteral("chiar acum");
        // A negative age puts the stamp five hours after now. Future stamps read as "just now"
        // rather than as a negative age.
        QTest::newRow("future") << -5 * hour << QStringLiteral("chiar acum");
        QTest::newRow("1 min") << minute << QStringLiteral("acum 1 min");
        // Units are cut off, not rounded: 3599 seconds are still 59 minutes.
        QTest::newRow("59 min 59 s") << 60 * minute - 1 << QStringLiteral("acum 59 min");
        QTest::newRow("60 min") << 60 * minute << QStringLiteral("acum o oră");
        QTest::newRow("119 min") << 119 * minute << QStringLiteral("acum o oră");
        QTest::newRow("2 h") << 2 * hour << QStringLiteral("acum 2 ore");
        QTest::newRow("23 h 59 min") << 24 * hour - minute << QStringLiteral("acum 23 ore");
        // "Yesterday" means 24 up to 48 hours ago, not the previous calendar day.
        QTest::newRow("24 h") << day << QStringLiteral("ieri");
        QTest::newRow("47 h 59 min") << 48 * hour - minute << QStringLiteral("ieri");
        QTest::newRow("48 h") << 2 * day << QStringLiteral("acum 2 zile");
        QTest::newRow("29 days") << 29 * day << QStringLiteral("acum 29 zile");
        // A month counts as 30 days: 59 days give one, 60 give two, 365 give 12 and 400 give 13.
        // There is no step to years.
        QTest::newRow("30 days") << 30 * day << QStringLiteral("acum o lună");
        QTest::newRow("59 days") << 59 * day << QStringLiteral("acum o lună");
        QTest::newRow("60 days") << 60 * day << QStringLiteral("acum 2 luni");
        QTest::newRow("365 days") << 365 * day << QStringLiteral("acum 12 luni");
        QTest::newRow("400 days") << 400 * day << QStringLiteral("acum 13 luni");
    }

    void ago()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, text);
        // A local time without zone, as the server writes it, with a blank for "T".
        const QDateTime now(QDate(2024, 3, 10), QTime(12, 0), Qt::LocalTime);
        // The stamp is built backwards from now, so each row has to state only an age in seconds.
        const QString stamp =
            now.addSecs(-secondsAgo).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QCOMPARE(agoRo(stamp, now), text);
    }

    void agoReadsEveryForm_data()
    {
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<QString>("text");
        // Now is 2024-03-10 12:00 local; the UTC forms are built from it below.
        QTest::newRow("T separator")
            << QStringLiteral("2024-03-10T11:00:00") << QStringLiteral("acum o oră");
        QTest::newRow("minutes only")
            << QStringLiteral("2024-03-10 11:30") << QStringLiteral("acum 30 min");
        // A date alone means midnight, here 36 hours before noon on the 10th, which falls in the
        // range for "yesterday".
        QTest::newRow("date only") << QStringLiteral("2024-03-09") << QStringLiteral("ieri");
        // 120.5 seconds before now, so two full minutes have passed.
        QTest::newRow("fraction") << QStringLiteral("2024-03-10 11:57:59.5")
                                  << QStringLiteral("acum 2 min");
        QTest::newRow("not a date") << QStringLiteral("ieri la prânz") << QStringLiteral("—");
        // The form is right but the day does not exist. It gives a dash instead of rolling over
        // into March.
        QTest::newRow("impossible date")
            << QStringLiteral("2024-02-31 10:00") << QStringLiteral("—");
        QTest::newRow("empty") << QString() << QStringLiteral("—");
    }

    void agoReadsEveryForm()
    {
        QFETCH(QString, stamp);
        QFETCH(QString, text);
        // The rows hold written-out stamps, so this moment and the table have to change together.
        const QDateTime now(QDate(2024, 3, 10), QTime(12, 0), Qt::LocalTime);
        QCOMPARE(agoRo(stamp, now), text);
    }

    void agoWithoutTimestamp()
    {
        // No stamp at all is a case of its own beside the empty string, with the same dash as
        // result.
        QCOMPARE(agoRo(std::nullopt, QDateTime::currentDateTime()), QStringLiteral("—"));
    }

    void zonesAreComparedAfterConversion_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<int>("offsetSeconds");
        QTest::newRow("Z") << QStringLiteral("Z") << 0;
        QTest::newRow("+03:00") << QStringLiteral("+03:00") << 3 * 3600;
        // The offset may come without a colon, and its minutes carry the sign too: -19800 seconds
        // in all.
        QTest::newRow("-0530") << QStringLiteral("-0530") << -(5 * 3600 + 30 * 60);
    }

    void zonesAreComparedAfterConversion()
    {
        QFETCH(QString, zone);
        QFETCH(int, offsetSeconds);
        // A moment equal to now, written in another zone, is "chiar acum" in any local zone;
        // the same moment minus three hours is three hours ago.
        const QDateTime now = QDateTime::currentDateTime();
        // The same moment with another wall clock: 12:00 UTC becomes 15:00 for +03:00. Ignoring
        // the suffix would shift the age by the difference between the two zones.
        const QDateTime there = now.toOffsetFromUtc(offsetSeconds);
        const QString format = QStringLiteral("yyyy-MM-ddTHH:mm:ss");
        QCOMPARE(agoRo(there.toString(format) + zone, now), QStringLiteral("chiar acum"));
        // The format drops milliseconds, so the stamp can be up to a second older than meant. That
        // changes neither result.
        QCOMPARE(agoRo(there.addSecs(-3 * 3600).toString(format) + zone, now),
                 QStringLiteral("acum 3 ore"));
    }

    void progressColors_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QColor>("color");
        QTest::newRow("39.9") << 39.9 << QColor(Brand::red);
        // Rounding before the comparison would lift this to 40 and turn it gold.
        QTest::newRow("39.99") << 39.99 << QColor(Brand::red);
        QTest::newRow("40") << 40.0 << QColor(Brand::gold);
        QTest::newRow("74.9") << 74.9 << QColor(Brand::gold);
        QTest::newRow("75") << 75.0 << QColor(Brand::green);
        QTest::newRow("140") << 140.0 << QColor(Brand::green);
        QTest::newRow("negative") << -3.0 << QColor(Brand::red);
        // NaN is handled like a low value and gets red, in line with the ring, which shows it as
        // 0.
        QTest::newRow("not a number")
            << std::numeric_limits<double>::quiet_NaN() << QColor(Brand::red);
    }

    void progressColors()
    {
        QFETCH(double, value);
        QFETCH(QColor, color);
        QCOMPARE(progressColor(value), color);
    }
};

// Nothing here opens a window, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(FormattersTest)
#include "test_formatters.moc"
