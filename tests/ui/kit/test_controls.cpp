/*
 * Checks the installed theme and the controls by what they show from outside: measured heights,
 * grabbed pixels, signals and property values after real focus, mouse and key events. The theme is
 * applied once before the first test and stays in force for all of them, so the tests share that
 * application-wide state and otherwise build their own widgets. Motion is reduced for the whole
 * run, which lets a test read a control's end state right after the event that caused it.
 */
#include "kit/buttons.h"
#include "kit/icon_button.h"
#include "kit/motion.h"
#include "kit/navigation_bar.h"
#include "kit/text_block.h"
#include "kit/text_field.h"
#include "kit/toggle_switch.h"
#include "theme/brand.h"
#include "theme/brand_style.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;

// The theme and the toolkit's own controls.
class ControlsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Later tests expect exact end values, such as a label lift of 1.0 straight after
        // setFocus, with no wait between. A running animation would still be near its start at
        // that point.
        Motion::setReducedOverride(true);
        Brand::apply(Brand::theme());
    }

    // The height at each width is what breaking the lines gives, by the short way or the long.
    void textBlockHeightMatchesItsLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        QTest::newRow("short") << "Vulturii" << 0;
        QTest::newRow("long") << "Nu ești trecut ca instructor la nicio echipă. Directorul "
                                 "clubului te poate trece în fișa echipei."
                              << 0;
        QTest::newRow("long, one line") << "Nu ești trecut ca instructor la nicio echipă." << 1;
        QTest::newRow("two paragraphs") << "Unu\nDoi" << 0;
        QTest::newRow("empty") << "" << 0;
    }

    // Each row runs at six widths, and the expected height is computed apart from the widget, from
    // the text, the block's own style and the width.
    void textBlockHeightMatchesItsLines()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        std::unique_ptr<TextBlock> block(
            textBlock(QStringLiteral("x"), 14, 400, Qt::white, maxLines));
        // The text set after a first measure: what was measured before must not stay.
        (void)block->heightForWidth(600);
        block->setText(text);
        // 300 comes twice: the second time follows 2000, so a height kept from another width would
        // show up as a mismatch.
        for (const int width : {40, 120, 300, 600, 2000, 300}) {
            // The widget reports whole pixels while the measured height may be fractional. It is
            // rounded up, so 40.2 would have to give 41.
            QCOMPARE(block->heightForWidth(width),
                     qCeil(textBlockHeight(text, block->style(), width)));
        }
    }

    void paletteConstants_data()
    {
        QTest::addColumn<QColor>("constant");
        QTest::addColumn<QString>("value");
        QTest::newRow("night") << QColor(Brand::night) << QStringLiteral("#070b33");
        QTest::newRow("navy") << QColor(Brand::navy) << QStringLiteral("#0d1460");
        QTest::newRow("royal") << QColor(Brand::royal) << QStringLiteral("#1c2585");
        QTest::newRow("gold") << QColor(Brand::gold) << QStringLiteral("#f6a821");
        QTest::newRow("goldLight") << QColor(Brand::goldLight) << QStringLiteral("#ffd27a");
        QTest::newRow("peach") << QColor(Brand::peach) << QStringLiteral("#f0b08a");
        QTest::newRow("ice") << QColor(Brand::ice) << QStringLiteral("#eff1ff");
        QTest::newRow("lavender") << QColor(Brand::lavender) << QStringLiteral("#9aa3d9");
        QTest::newRow("red") << QColor(Brand::red) << QStringLiteral("#e3200f");
        QTest::newRow("green") << QColor(Brand::green) << QStringLiteral("#3dd68c");
        QTest::newRow("amber") << QColor(Brand::amber) << QStringLiteral("#ffb547");
        QTest::newRow("teal") << QColor(Brand::teal) << QStringLiteral("#2eb8a6");
        QTest::newRow("violet") << QColor(Brand::violet) << QStringLiteral("#7b61ff");
    }

    void paletteConstants()
    {
        QFETCH(QColor, constant);
        QFETCH(QString, value);
        QCOMPARE(constant.name(), value);
        // QColor::name() gives only #rrggbb, so a translucent colour would pass the comparison
        // above; alpha is checked on its own.
        QCOMPARE(constant.alpha(), 255);
    }

    void themeIsInstalledAndAlwaysTheSame()
    {
        const Theme theme = Brand::theme();
        // The second theme is built anew, so this compares contents and not one shared object.
        QVERIFY(theme == Brand::theme());
        QCOMPARE(theme.scheme.primary, QColor(Brand::gold));
        QCOMPARE(theme.scheme.onPrimary, QColor(Brand::night));
        QCOMPARE(theme.scheme.surface, QColor(Brand::navy));
        QCOMPARE(theme.scheme.error, QColor(Brand::red));
        QCOMPARE(qApp->styleSheet(), theme.styleSheet);
        QCOMPARE(QApplication::palette().color(QPalette::Highlight), QColor(Brand::gold));
        // Installing twice keeps one style.
        Brand::apply(theme);
        QCOMPARE(qApp->styleSheet(), theme.styleSheet);
        QLineEdit edit;
        edit.setEchoMode(QLineEdit::Password);
        // The edit is created after the second apply, so the hint comes from the style in force by
        // then. It is the code of the character drawn in place of each typed one.
        QCOMPARE(edit.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &edit),
                 0x2022);
    }

    void filledButtonIsGold()
    {
        QPushButton *button = filledButton(QStringLiteral("Intră"));
        // The button has no parent or layout to size it, so it takes its own hint before being
        // drawn.
        button->resize(button->sizeHint());
        const QImage image = button->grab().toImage();
        // One pixel on the middle column, six rows below the top edge, stands for the button's
        // fill.
        QCOMPARE(image.pixelColor(image.width() / 2, 6), QColor(Brand::gold));
        delete button;
    }

    void labelFloatsWithFocusOrContent()
    {
        QWidget window;
        auto *field =
            new TextField(QStringLiteral("Email"), &window, QStringLiteral("email_outlined"));
        // A second focusable widget gives the focus somewhere to go, so the field can lose it
        // while the window stays active.
        auto *other = new QLineEdit(&window);
        other->move(0, 80);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Activating the window may give the focus to the field, so it is moved away before the
        // resting label is checked.
        other->setFocus();
        QVERIFY(!field->labelFloats());
        QCOMPARE(field->labelLift(), 0.0);
        field->setFocus();
        QVERIFY(field->labelFloats());
        QCOMPARE(field->labelLift(), 1.0);
        other->setFocus();
        QCOMPARE(field->labelLift(), 0.0);
        field->setText(QStringLiteral("ana@exemplu.ro"));
        // The focus is still on the other edit, so here the text alone holds the label up.
        QCOMPARE(field->labelLift(), 1.0);
        QCOMPARE(field->lineEdit()->accessibleName(), QStringLiteral("Email"));
    }

    void switchToggles()
    {
        ToggleSwitch toggle;
        QSignalSpy toggled(&toggle, &QAbstractButton::toggled);
        toggle.show();
        QTest::mouseClick(&toggle, Qt::LeftButton);
        QVERIFY(toggle.isChecked());
        QCOMPARE(toggle.position(), 1.0);
        QTest::keyClick(&toggle, Qt::Key_Space);
        QVERIFY(!toggle.isChecked());
        // One signal for the click that turned it on and one for the key that turned it off.
        QCOMPARE(toggled.count(), 2);
    }

    void navigationBarSelectsAndCarriesABadge()
    {
        NavigationBar bar;
        bar.setDestinations(
            {{QStringLiteral("home_outlined"), QStringLiteral("home_rounded"),
              QStringLiteral("Acasă")},
             {QStringLiteral("notifications_outlined"), QStringLiteral("notifications_rounded"),
              QStringLiteral("Notificări")}});
        bar.resize(400, 80);
        bar.show();
        QSignalSpy selected(&bar, &NavigationBar::destinationSelected);
        QTest::mouseClick(bar.button(1), Qt::LeftButton);
        QCOMPARE(bar.currentIndex(), 1);
        // Choosing the current destination again is still reported (the home tab reloads).
        QTest::mouseClick(bar.button(1), Qt::LeftButton);
        // The first click changes the index from its starting value and the second leaves it at 1,
        // yet both must be counted.
        QCOMPARE(selected.count(), 2);
        QCOMPARE(bar.button(1)->accessibleName(), QStringLiteral("Notificări"));

        IconButton bell(QStringLiteral("notifications"), QStringLiteral("Notificări"));
        QCOMPARE(bell.accessibleName(), QStringLiteral("Notificări"));
        bell.resize(bell.sizeHint());
        const QImage without = bell.grab().toImage();
        bell.setBadgeCount(3);
        // The badge is judged by its painting: the picture with a count of 3 must differ from the
        // one taken before.
        QVERIFY(bell.grab().toImage() != without);
        bell.setBadgeCount(0);
        // Zero must bring back the earlier picture pixel for pixel, with no empty badge left.
        QCOMPARE(bell.grab().toImage(), without);
    }
};

// Creates the QApplication that widgets need, then runs the private slots; a slot ending in _data
// supplies the rows for the test it is named after.
QTEST_MAIN(ControlsTest)
#include "test_controls.moc"
