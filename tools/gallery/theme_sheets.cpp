/*
 * Draws one page of standard controls, each in a fixed state with a caption under it, and saves it
 * as a single picture. Controls are created without a parent, wrapped by labelled and placed in
 * rows down the sheet's column, so the widget tree takes ownership as the page is built. Once the
 * page is complete it is shown and activated and the password field gets the focus, since a
 * focused look needs a window that is already active. The shooter then takes the picture and
 * disposes of the whole page.
 */
#include "gallery.h"

#include "kit/app_bar.h"
#include "kit/buttons.h"
#include "kit/card.h"
#include "kit/icon_button.h"
#include "kit/linear_progress.h"
#include "kit/navigation_bar.h"
#include "kit/progress_spinner.h"
#include "kit/text_block.h"
#include "kit/text_field.h"
#include "kit/toggle_switch.h"
#include "theme/brand.h"
#include "theme/typography.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace gallery {

using namespace velmora;

namespace {

// The new line becomes a child of the column, which owns it from here on. Widgets added to it
// later get the column's page as their parent.
QHBoxLayout *row(QVBoxLayout *column)
{
    auto *line = new QHBoxLayout;
    line->setSpacing(12);
    column->addLayout(line);
    return line;
}

// Adding the control to the layout makes it a child of the box, so callers may pass a fresh widget
// and keep their pointer for further setup. That pointer stays good until the page is shot.
QWidget *labelled(QWidget *control, const QString &text)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // Left alignment keeps the control at its preferred width. Without it the layout would stretch
    // a narrow control, such as a switch, to the width of a longer caption.
    layout->addWidget(control, 0, Qt::AlignLeft);
    layout->addWidget(caption(text));
    return box;
}

// Each entry gives two icon names, outlined and rounded, and then the label. The order matters:
// themeSheets selects index 0, "Acasă", and puts the badge on index 3, "Notificări".
QList<NavigationDestination> childTabs()
{
    return {
        {QStringLiteral("home_outlined"), QStringLiteral("home_rounded"), QStringLiteral("Acasă")},
        {QStringLiteral("bolt_outlined"), QStringLiteral("bolt_rounded"), QStringLiteral("Quiz")},
        {QStringLiteral("sports_kabaddi_outlined"), QStringLiteral("sports_kabaddi_rounded"),
         QStringLiteral("Arena")},
        {QStringLiteral("notifications_outlined"), QStringLiteral("notifications_rounded"),
         QStringLiteral("Notificări")},
    };
}

} // namespace

void themeSheets(Shooter &shooter)
{
    // The sheet holds two pointers into one widget tree: controls go into the column, while root
    // is the stage that is shown and shot.
    Sheet sheet = makeSheet(QStringLiteral("THEME — standard controls"));
    QVBoxLayout *column = sheet.column;

    auto *bar = new AppBar(QStringLiteral("Apeluri Arena"));
    bar->addBackButton();
    bar->addAction(new IconButton(QStringLiteral("refresh"), QStringLiteral("Reîncarcă pagina")));
    column->addWidget(labelled(bar, QStringLiteral("app bar: back, title, action")));

    QHBoxLayout *buttons = row(column);
    buttons->addWidget(labelled(filledButton(QStringLiteral("Intră")), QStringLiteral("filled")));
    buttons->addWidget(labelled(filledButton(QStringLiteral("Cheamă-i"), nullptr, u"video_call"),
                                QStringLiteral("filled + icon")));
    QPushButton *disabled = filledButton(QStringLiteral("Intră"));
    disabled->setEnabled(false);
    buttons->addWidget(labelled(disabled, QStringLiteral("filled, disabled")));
    buttons->addWidget(labelled(outlinedButton(QStringLiteral("Alt cont"), nullptr, u"person_add"),
                                QStringLiteral("outlined + icon")));
    buttons->addWidget(labelled(textButton(QStringLiteral("Mai târziu")), QStringLiteral("text")));
    buttons->addStretch(1);

    QHBoxLayout *fields = row(column);
    auto *email = new TextField(QStringLiteral("Email"), nullptr, QStringLiteral("email_outlined"));
    fields->addWidget(labelled(email, QStringLiteral("at rest: label in the field")));
    auto *typed = new TextField(QStringLiteral("Email"), nullptr, QStringLiteral("email_outlined"));
    typed->setText(QStringLiteral("ana.pop@exemplu.ro"));
    fields->addWidget(labelled(typed, QStringLiteral("with content: label floats")));
    auto *password =
        new TextField(QStringLiteral("Parola"), nullptr, QStringLiteral("lock_outline"));
    // The echo mode belongs to the line edit inside the field, so it is set there. The focus named
    // in the caption comes at the end, once the window is shown.
    password->lineEdit()->setEchoMode(QLineEdit::Password);
    password->setText(QStringLiteral("secret123"));
    password->setTrailing(new IconButton(QStringLiteral("visibility"),
                                         QStringLiteral("Arată parola"), nullptr, 22,
                                         Brand::lavender));
    fields->addWidget(labelled(password, QStringLiteral("focused, masked, toggle")));
    // A shared minimum keeps the three fields comparable. With two gaps of 12 the row needs at
    // least 3 * 250 + 24 = 774 pixels, which fits the page of 1000 less its side margins of 24.
    for (TextField *field : {email, typed, password})
        field->setMinimumWidth(250);

    QHBoxLayout *choices = row(column);
    auto *remember = new QCheckBox(QStringLiteral("Ține minte pe acest calculator"));
    remember->setChecked(true);
    choices->addWidget(labelled(remember, QStringLiteral("check box, ticked")));
    auto *unticked = new QCheckBox(QStringLiteral("Nebifat"));
    choices->addWidget(labelled(unticked, QStringLiteral("not ticked")));
    auto *on = new ToggleSwitch;
    on->setChecked(true);
    choices->addWidget(labelled(on, QStringLiteral("switch on")));
    choices->addWidget(labelled(new ToggleSwitch, QStringLiteral("switch off")));
    auto *off = new ToggleSwitch;
    off->setEnabled(false);
    choices->addWidget(labelled(off, QStringLiteral("switch disabled")));
    choices->addStretch(1);

    QHBoxLayout *progress = row(column);
    // This bar counts from 0 to 100 while LinearProgress below takes a fraction, so 46 and 0.46
    // stand for the same share and the two can be compared side by side.
    auto *linear = new QProgressBar;
    linear->setRange(0, 100);
    linear->setValue(46);
    linear->setMinimumWidth(240);
    progress->addWidget(labelled(linear, QStringLiteral("linear 46 %")));
    auto *download = new LinearProgress;
    download->setValue(0.46);
    download->setMinimumWidth(240);
    progress->addWidget(labelled(download, QStringLiteral("download bar 46 %")));
    auto *waiting = new LinearProgress;
    waiting->setMinimumWidth(240);
    progress->addWidget(labelled(waiting, QStringLiteral("download bar, no value yet")));
    auto *spinner = new ProgressSpinner;
    spinner->setFraction(0.7);
    progress->addWidget(labelled(spinner, QStringLiteral("circular")));
    // The button has no text of its own. A layout set on it holds the spinner as a child in the
    // centre, and the minimum size is given by hand since a push button does not take its size
    // from such a layout.
    auto *busy = filledButton(QString());
    busy->setMinimumSize(120, 52);
    auto *inButton = new QHBoxLayout(busy);
    inButton->addWidget(new ProgressSpinner(22, 2.5, Brand::night), 0, Qt::AlignCenter);
    progress->addWidget(labelled(busy, QStringLiteral("busy sign-in button")));
    auto *bell = new IconButton(QStringLiteral("notifications"),
                                QStringLiteral("3 notificări necitite"), nullptr, 28);
    bell->setBadgeCount(3);
    progress->addWidget(labelled(bell, QStringLiteral("icon button, badge 3")));
    progress->addStretch(1);

    // The text has stretch 1 and the switch none, so the text takes the spare width and pushes the
    // switch to the right edge of the card.
    auto *card = new Card;
    auto *cardRow = new QHBoxLayout;
    cardRow->addWidget(new TextBlock(QStringLiteral("Pornește odată cu Windows"),
                                     TextBlockStyle{textFont(15, 600), Brand::ice, 0, 0}),
                       1);
    auto *autostart = new ToggleSwitch;
    autostart->setChecked(true);
    cardRow->addWidget(autostart);
    card->contentLayout()->addLayout(cardRow);
    card->setFixedWidth(420);
    column->addWidget(labelled(card, QStringLiteral("theme card with a switch")));

    // The stretch takes the height left over, which keeps the navigation bar at the bottom of the
    // page.
    column->addStretch(1);
    auto *navigation = new NavigationBar;
    navigation->setDestinations(childTabs());
    navigation->setCurrentIndex(0);
    navigation->setBadge(3, 12);
    column->addWidget(
        labelled(navigation, QStringLiteral("navigation bar: Acasă selected, badge 12")));

    // The page is shown here, ahead of shoot, because the focus has to be set on a visible, active
    // window. The size is the one passed to shoot, so the layout does not change again before the
    // picture.
    sheet.root->resize(1000, 820);
    sheet.root->show();
    settle(50);
    sheet.root->activateWindow();
    // activateWindow only asks the window system, which may not answer on a platform without a
    // display. This call makes the window active within Qt itself.
    QApplication::setActiveWindow(sheet.root);
    password->lineEdit()->setFocus();
    // Gives the focus change time to be delivered and painted. shoot resizes to the same size and
    // shows a window that is already visible, so the focus stays where it is.
    settle(50);
    shooter.shoot(sheet.root, QSize(1000, 820), QStringLiteral("theme_controls"));
}

} // namespace gallery
