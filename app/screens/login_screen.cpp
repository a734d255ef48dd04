/*
 * Builds the sign-in page and runs the sign-in: a centred, scrolling column with a logo, two
 * banners and a stack showing either the email form or cards for the saved accounts. User actions
 * change m_busy, m_error, m_showForm or m_accounts, and refresh() copies that state into the
 * widgets and has anchorColumn() place the column. Form and cards both end in doLogin(), which
 * leaves through signedIn or returns with an error. The coroutines test a QPointer after their
 * awaits, because the screen may be destroyed meanwhile. After m_accounts changes,
 * rebuildChooserCards() must run before refresh() and focusChooser(), which work on the cards.
 */
#include "login_screen.h"

#include "core/api_client.h"
#include "core/journey_log.h"
#include "elements/glass_card.h"
#include "elements/user_avatar.h"
#include "kit/buttons.h"
#include "kit/dialog.h"
#include "kit/icon_button.h"
#include "kit/page_scroll.h"
#include "kit/progress_spinner.h"
#include "kit/screen_stack.h"
#include "kit/text_field.h"
#include "theme/brand.h"
#include "theme/typography.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

// The margins are set on the page's layout and subtracted again in anchorColumn(), so both places
// must keep using these constants or the column is centred for the wrong size.
constexpr int kColumnWidth = 420;
constexpr int kSideMargin = 24;
constexpr int kEndMargin = 32;

// The colour goes into the palette and the style sheet alike. QColor::name() yields #rrggbb, so in
// the style sheet a translucent colour comes out opaque.
QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent,
              Qt::Alignment alignment = Qt::AlignLeft)
{
    auto *widget = new QLabel(text, parent);
    widget->setFont(font);
    widget->setAlignment(alignment);
    widget->setWordWrap(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
    widget->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(color.name()));
    return widget;
}

// The amber notice and the red error share one look: a box tinted with their colour.
QLabel *banner(const QColor &tint, QWidget *parent)
{
    auto *widget = new QLabel(parent);
    widget->setWordWrap(true);
    widget->setFont(textFont(14, 600));
    // anchorColumn() reads these margins back to work out how tall a one-line banner is.
    widget->setContentsMargins(14, 12, 14, 12);
    // Each arg() call replaces the lowest-numbered marker wherever it occurs, so %2, %3 and %4
    // fill both the background and the border. Alpha runs from 0 to 255: 38 is about 15 percent,
    // 128 about half.
    widget->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: rgba(%2,%3,%4,38); "
                       "border: 1px solid rgba(%2,%3,%4,128); border-radius: 14px; }")
            .arg(Brand::ice.name())
            .arg(tint.red())
            .arg(tint.green())
            .arg(tint.blue()));
    return widget;
}

// One line cut with an ellipsis at the label's width.
class ElidedLabel : public QLabel
{
public:
    // The label stays empty until its first resize event, when the width to cut for is known. The
    // tooltip holds the uncut text.
    ElidedLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
        : QLabel(parent)
        , m_full(text)
    {
        setFont(font);
        setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(color.name()));
        // An explicit minimum replaces the one QLabel derives from its text, so a long name can
        // shrink to 40 pixels instead of widening the card.
        setMinimumWidth(40);
        setToolTip(text);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // Cut from m_full rather than from the text on show, so that a label made wider again gets
        // its lost letters back.
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

// An account stored without a name goes by its address, on its card as in the question before it
// is forgotten.
QString displayName(const SavedAccount &account)
{
    return account.name.isEmpty() ? account.email : account.name;
}

} // namespace

// Builds the widgets from top to bottom, then fills them in. refresh() touches the banners and
// both pages of the stack, so it may run only after buildForm() and buildChooser(). loadAccounts()
// comes last, since it ends in refresh() itself.
LoginScreen::LoginScreen(Services services, QString notice, QString email, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_notice(std::move(notice))
{
    setObjectName(QStringLiteral("LoginScreen"));
    qCDebug(journeyLog) << "login shown";
    setAttribute(Qt::WA_TranslucentBackground);

    m_scroll = pageScroll(nullptr, this);
    m_scroll->setObjectName(QStringLiteral("login_scroll"));
    // The room for centring depends on the viewport's size, so eventFilter() watches it for
    // resizes.
    m_scroll->viewport()->installEventFilter(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);

    auto *page = new QWidget;
    auto *centring = new QHBoxLayout(page);
    centring->setContentsMargins(kSideMargin, kEndMargin, kSideMargin, kEndMargin);
    auto *column = new QWidget(page);
    column->setMaximumWidth(kColumnWidth);
    // The stretches have factor 0 and the column has 1: the column takes the width first, up to
    // kColumnWidth, and the two sides share what is left over.
    centring->addStretch();
    centring->addWidget(column, 1);
    centring->addStretch();
    m_scroll->setWidget(page);

    m_columnLayout = new QVBoxLayout(column);
    QVBoxLayout *layout = m_columnLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Sized by anchorColumn() rather than a stretch, so a banner does not move the logo.
    m_above = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout->addSpacerItem(m_above);

    auto *logo = new QLabel(column);
    logo->setObjectName(QStringLiteral("login_logo"));
    // Decoded at the size shown: a QPixmap of the file would keep the whole picture in Qt's
    // pixmap cache for as long as the program runs.
    QImageReader reader(QStringLiteral(":/assets/branding/zel_logo.png"));
    // An invalid size means it is unknown, and the picture is then read unscaled. For a stored 800
    // x 400 at ratio 1.5 the height is 195 and the width 800 * 195 / 400 = 390 device pixels; with
    // the ratio set on the image it is laid out as 260 x 130.
    const QSize stored = reader.size();
    const qreal ratio = devicePixelRatioF();
    const int height = qRound(130 * ratio);
    if (stored.isValid() && stored.height() > 0)
        reader.setScaledSize(QSize(stored.width() * height / stored.height(), height));
    QImage picture = reader.read();
    if (!picture.isNull()) {
        picture.setDevicePixelRatio(ratio);
        logo->setPixmap(QPixmap::fromImage(std::move(picture)));
    }
    // Fixed even when the picture could not be read, so that the rest of the column keeps its
    // place.
    logo->setFixedHeight(130);
    logo->setAlignment(Qt::AlignCenter);
    logo->setStyleSheet(QStringLiteral("background: transparent;"));
    layout->addWidget(logo);
    layout->addSpacing(14);

    auto *title = label(QStringLiteral("Velmora"), textFont(32, 900, 1), Brand::goldLight, column,
                        Qt::AlignCenter);
    title->setObjectName(QStringLiteral("login_title"));
    layout->addWidget(title);
    layout->addSpacing(6);
    m_subtitle = label(QString(), textFont(15), Brand::lavender, column, Qt::AlignCenter);
    m_subtitle->setObjectName(QStringLiteral("login_subtitle"));
    layout->addWidget(m_subtitle);
    layout->addSpacing(22);

    m_noticeBanner = banner(Brand::amber, column);
    m_noticeBanner->setObjectName(QStringLiteral("login_notice"));
    m_noticeBanner->setText(m_notice);
    layout->addWidget(m_noticeBanner);
    m_errorBanner = banner(Brand::red, column);
    m_errorBanner->setObjectName(QStringLiteral("login_error"));
    layout->addWidget(m_errorBanner);
    layout->addSpacing(14);

    m_lower = new QStackedWidget(column);
    m_form = buildForm();
    m_chooser = buildChooser();
    m_lower->addWidget(m_form);
    m_lower->addWidget(m_chooser);
    layout->addWidget(m_lower);
    layout->addStretch();

    // An address handed in makes the password the first empty field, which is where
    // focusFirstEmptyField() then puts the cursor.
    m_email->setText(email);
    refresh();
    loadAccounts();
}

// Creates and connects the form's controls. Their changing side (texts, visibility, enabled or
// not) is left to refresh(), which the constructor calls once both pages exist.
QWidget *LoginScreen::buildForm()
{
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("login_form"));
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    m_email = new TextField(QStringLiteral("Email"), form, QStringLiteral("email"));
    m_email->setObjectName(QStringLiteral("login_email"));
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    layout->addWidget(m_email);

    m_password = new TextField(QStringLiteral("Parola"), form, QStringLiteral("lock"));
    m_password->setObjectName(QStringLiteral("login_password"));
    m_password->lineEdit()->setEchoMode(QLineEdit::Password);
    m_password->lineEdit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                                Qt::ImhNoPredictiveText);
    m_visibility = new IconButton(QStringLiteral("visibility"), QStringLiteral("Arată parola"));
    m_visibility->setObjectName(QStringLiteral("login_visibility"));
    m_password->setTrailing(m_visibility);
    layout->addWidget(m_password);
    // The click flips only the flag. refresh() derives the echo mode, the icon and the tooltip
    // from it, so the three stay in step.
    connect(m_visibility, &QAbstractButton::clicked, this, [this] {
        m_passwordHidden = !m_passwordHidden;
        refresh();
    });

    // The enter key moves from the address to the password, and signs in from there.
    connect(m_email->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { m_password->lineEdit()->setFocus(Qt::TabFocusReason); });
    connect(m_password->lineEdit(), &QLineEdit::returnPressed, this, &LoginScreen::submitForm);

    m_remember = new QCheckBox(QStringLiteral("Ține minte pe acest calculator"), form);
    m_remember->setObjectName(QStringLiteral("login_remember"));
    m_remember->setChecked(true);
    layout->addWidget(m_remember);
    auto *rememberLine = label(QStringLiteral("Data viitoare intri cu un clic"), textFont(12.5),
                               Brand::lavender, form);
    rememberLine->setContentsMargins(32, 0, 0, 0);
    layout->addWidget(rememberLine);

    m_submit = filledButton(QStringLiteral("Intră"), form);
    m_submit->setObjectName(QStringLiteral("login_submit"));
    // A child of the button but in no layout, so refresh() has to place it by hand.
    m_submitSpinner = new ProgressSpinner(22, 2.5, Brand::night, m_submit);
    m_submitSpinner->setObjectName(QStringLiteral("login_submit_progress"));
    m_submitSpinner->hide();
    connect(m_submit, &QPushButton::clicked, this, &LoginScreen::submitForm);
    layout->addSpacing(6);
    layout->addWidget(m_submit);

    m_back = textButton(QStringLiteral("Înapoi la conturile salvate"), form);
    m_back->setObjectName(QStringLiteral("login_back"));
    // The error goes with the form it was shown for. refresh() must come before focusChooser(), so
    // that the chooser is the page on show when one of its cards is given the focus.
    connect(m_back, &QPushButton::clicked, this, [this] {
        m_showForm = false;
        m_error.reset();
        refresh();
        focusChooser();
    });
    layout->addWidget(m_back);

    auto *passwordLink = textButton(
        QStringLiteral("Ai uitat parola? Resetează pe ") + m_services.api.platformHost(), form);
    passwordLink->setObjectName(QStringLiteral("login_password_link"));
    // Without an openUrl callback the click does nothing.
    connect(passwordLink, &QPushButton::clicked, this, [this] {
        if (m_services.openUrl)
            m_services.openUrl(
                QUrl(QStringLiteral("https://%1/login.php").arg(m_services.api.platformHost())));
    });
    layout->addWidget(passwordLink);
    return form;
}

QWidget *LoginScreen::buildChooser()
{
    auto *chooser = new QWidget;
    chooser->setObjectName(QStringLiteral("login_chooser"));
    auto *layout = new QVBoxLayout(chooser);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *cards = new QWidget(chooser);
    // Stays empty here; rebuildChooserCards() fills it once the accounts have been read.
    m_cards = new QVBoxLayout(cards);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(12);
    layout->addWidget(cards);

    m_chooserSpinner = new ProgressSpinner(36, 4, Brand::gold, chooser);
    m_chooserSpinner->setObjectName(QStringLiteral("login_busy"));
    layout->addWidget(m_chooserSpinner, 0, Qt::AlignHCenter);

    m_otherAccount = outlinedButton(QStringLiteral("Alt cont"), chooser, u"person_add");
    m_otherAccount->setObjectName(QStringLiteral("login_other_account"));
    connect(m_otherAccount, &QPushButton::clicked, this, [this] {
        // showsForm() lets this flag win over the saved accounts, so the form comes up although
        // m_accounts is not empty.
        m_showForm = true;
        refresh();
        focusFirstEmptyField();
    });
    layout->addWidget(m_otherAccount);
    // The chooser shares its place with the taller form: the room left over goes below it.
    layout->addStretch(1);
    return chooser;
}

// Replaces the cards with one for each entry of m_accounts, in the same order. focusChooser()
// relies on that order to get from an account to its card. New cards know nothing of m_busy until
// the caller's next refresh().
void LoginScreen::rebuildChooserCards()
{
    // takeAt() hands over the layout item, and deleting that item would leave its widget alive, so
    // both are deleted here. A card takes its child widgets with it.
    while (QLayoutItem *item = m_cards->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < m_accounts.size(); ++i) {
        // A copy, captured by value below, so that the callbacks do not depend on a position in
        // m_accounts, which is replaced whenever the accounts are read again.
        const SavedAccount account = m_accounts[i];
        const QString name = displayName(account);
        auto *row = new QWidget;
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(14);
        const QColor background =
            account.role == QLatin1String("PATHFINDER") ? Brand::peach : Brand::gold;
        rowLayout->addWidget(new UserAvatar(name, account.avatarUrl.value_or(QString()), 22,
                                            background, Brand::night));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new ElidedLabel(name, textFont(16, 800), Brand::ice, row));
        texts->addWidget(new ElidedLabel(account.email, textFont(12.5), Brand::lavender, row));
        rowLayout->addLayout(texts, 1);
        auto *forgetButton = new IconButton(QStringLiteral("close"),
                                            QStringLiteral("Uită contul de pe acest calculator"));
        forgetButton->setObjectName(QStringLiteral("login_forget_%1").arg(i));
        forgetButton->setIconColor(Brand::lavender);
        connect(forgetButton, &QAbstractButton::clicked, this,
                [this, account] { forget(account); });
        rowLayout->addWidget(forgetButton);

        auto *card = new GlassCard(
            row, QMargins(14, 12, 8, 12),
            [this, account] {
                // Signs in with the stored password and asks for the account to stay remembered.
                // The test drops a tap that comes while another sign-in is running.
                if (!m_busy)
                    doLogin(account.email, account.password, true);
            },
            QStringLiteral("Intră ca ") + name);
        card->setObjectName(QStringLiteral("login_account_%1").arg(i));
        m_cards->addWidget(card);
        // Shown now rather than on the layout's next pass: a hidden widget cannot take the focus.
        card->show();
    }
}

void LoginScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // On the desktop the keyboard is the quickest way in: start in the first field to fill.
    if (!m_focusedOnce && showsForm()) {
        // Set once, so that showing the screen again does not move the focus from where the user
        // left it. While the accounts are still being read, m_accounts is empty and showsForm() is
        // true, so the form gets the focus first; loadAccounts() moves it to the chooser if there
        // are accounts.
        m_focusedOnce = true;
        focusFirstEmptyField();
    }
}

// Only listens: the event is passed on with the base class's answer, so the viewport still handles
// its own resize.
bool LoginScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        anchorColumn();
    return QWidget::eventFilter(watched, event);
}

// Sets the height of m_above, the space over the logo. With a viewport 900 high and 600 of
// content, room is 900 - 64 - 600 = 236 and the spacer gets half, 118. At 720 high, room is 56; if
// a one-line banner takes 44, the spacer is held to 12 instead of 28.
void LoginScreen::anchorColumn()
{
    // The column is centred as if it had no banner: a banner then pushes down only what follows
    // it, and the logo and the title stay where they were.
    const QWidget *viewport = m_scroll->viewport();
    // Wrapped text changes height with its width, so heights are asked for at the width the column
    // gets: 420 at most, 352 in a viewport 400 wide.
    const int width = std::min(kColumnWidth, viewport->width() - 2 * kSideMargin);
    // Drops the cached heights, as refresh() may just have changed a text or shown a banner.
    m_columnLayout->invalidate();
    const int whole = m_columnLayout->hasHeightForWidth() ? m_columnLayout->heightForWidth(width)
                                                          : m_columnLayout->sizeHint().height();
    int banners = 0;
    // isHidden() tells whether the banner itself was hidden. isVisible() would also be false while
    // the screen has not been shown, and a banner due to appear would be counted as content.
    for (QLabel *banner : {m_noticeBanner, m_errorBanner}) {
        if (!banner->isHidden())
            banners +=
                m_columnLayout->itemAt(m_columnLayout->indexOf(banner))->heightForWidth(width);
    }
    // The whole height still includes the spacer as the last call left it. Taking it off makes the
    // result independent of earlier calls.
    const int content = whole - m_above->sizeHint().height() - banners;
    const int room = viewport->height() - 2 * kEndMargin - content;
    // In a short window the column sits higher, so that a one-line banner fits without scrolling.
    const int oneLineBanner = m_errorBanner->fontMetrics().lineSpacing() +
                              m_errorBanner->contentsMargins().top() +
                              m_errorBanner->contentsMargins().bottom() + 2;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. With less room than a banner needs, the spacer is 0.
    const int above = std::clamp(room / 2, 0, std::max(0, room - oneLineBanner));
    if (above == m_above->sizeHint().height())
        return;
    // changeSize() takes effect only once the layout holding the spacer is invalidated.
    m_above->changeSize(0, above, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_columnLayout->invalidate();
}

void LoginScreen::focusFirstEmptyField()
{
    // An address of blanks counts as empty; they are selected so that typing replaces them.
    QLineEdit *field =
        m_email->text().trimmed().isEmpty() ? m_email->lineEdit() : m_password->lineEdit();
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

void LoginScreen::focusChooser(const QString &email)
{
    // The card of the account tried when it is still there, else the first one. Given as keyboard
    // focus so that the card draws its outline.
    QWidget *target = m_otherAccount;
    const auto tried =
        std::find_if(m_accounts.cbegin(), m_accounts.cend(),
                     [&](const SavedAccount &account) { return account.email == email; });
    // Cards and accounts share their order, so the account's position is also the card's. An
    // address that is not found gives 0, the first card; with no cards the target stays the button
    // for another account.
    const int index = tried == m_accounts.cend() ? 0 : int(tried - m_accounts.cbegin());
    if (index < m_cards->count())
        target = m_cards->itemAt(index)->widget();
    target->setFocus(Qt::TabFocusReason);
}

// m_showForm holds the user's choice. Without accounts there is nothing to choose from, and the
// form shows whatever the flag says.
bool LoginScreen::showsForm() const
{
    return m_accounts.isEmpty() || m_showForm;
}

// Sets the widgets from the state members and adds no state of its own, so it can be repeated
// after any change. It ends in anchorColumn() because the banners and texts set here alter the
// column's height.
void LoginScreen::refresh()
{
    const bool form = showsForm();
    m_lower->setCurrentWidget(form ? m_form : m_chooser);
    m_subtitle->setText(form ? QStringLiteral("Intră cu contul tău de pe ") +
                                   m_services.api.platformHost()
                             : QStringLiteral("Cine intră?"));
    // An error takes the notice's place. When doLogin() clears the error for a new attempt, the
    // notice is back.
    m_noticeBanner->setVisible(!m_notice.isEmpty() && !m_error);
    m_errorBanner->setVisible(m_error.has_value());
    m_errorBanner->setText(m_error.value_or(QString()));

    m_password->lineEdit()->setEchoMode(m_passwordHidden ? QLineEdit::Password : QLineEdit::Normal);
    m_visibility->setIconName(m_passwordHidden ? QStringLiteral("visibility")
                                               : QStringLiteral("visibility_off"));
    m_visibility->setToolTip(m_passwordHidden ? QStringLiteral("Arată parola")
                                              : QStringLiteral("Ascunde parola"));
    m_submit->setEnabled(!m_busy);
    m_submit->setText(m_busy ? QString() : QStringLiteral("Intră"));
    m_submitSpinner->setVisible(m_busy);
    // Centred for the button's size at this moment: in a button of 420 x 52 the 22 pixel spinner
    // goes to (199, 15).
    m_submitSpinner->move((m_submit->width() - 22) / 2, (m_submit->height() - 22) / 2);
    m_back->setVisible(!m_accounts.isEmpty());

    for (int i = 0; i < m_cards->count(); ++i) {
        if (auto *card = qobject_cast<GlassCard *>(m_cards->itemAt(i)->widget())) {
            card->setTapEnabled(!m_busy);
            // No pointer to the forget button is kept; it is looked up as the IconButton that
            // rebuildChooserCards() put in the card's row.
            if (auto *forgetButton = card->findChild<IconButton *>())
                forgetButton->setEnabled(!m_busy);
        }
    }
    m_chooserSpinner->setVisible(m_busy);
    m_otherAccount->setEnabled(!m_busy);
    anchorColumn();
}

// Started by the constructor, which does not wait for it. The first page is settled here: the
// chooser if there are accounts, else the form.
QCoro::Task<> LoginScreen::loadAccounts()
{
    QPointer<LoginScreen> alive(this);
    const QList<SavedAccount> accounts = co_await m_services.accounts.all();
    if (!alive)
        co_return;
    m_accounts = accounts;
    m_showForm = accounts.isEmpty();
    rebuildChooserCards();
    refresh();
    // Without accounts the focus is left alone, so an address being typed meanwhile is not
    // disturbed.
    if (!m_showForm)
        focusChooser();
}

void LoginScreen::submitForm()
{
    // The enter key in the password field leads here even while the button is disabled.
    if (m_busy)
        return;
    // Blanks around the address are dropped, but the password is taken as typed, since blanks may
    // belong to it.
    const QString email = m_email->text().trimmed();
    const QString password = m_password->text();
    if (email.isEmpty() || password.isEmpty()) {
        // An incomplete form is answered here, without a request to the server.
        m_error = QStringLiteral("Completează emailul și parola.");
        refresh();
        focusFirstEmptyField();
        return;
    }
    qCDebug(journeyLog) << "sign-in pressed";
    doLogin(email, password, m_remember->isChecked());
}

// Shared by the form and the cards. The strings are passed by value because the coroutine goes on
// after its caller has returned, and by then the card that held them may have been replaced.
QCoro::Task<> LoginScreen::doLogin(QString email, QString password, bool remember)
{
    QPointer<LoginScreen> alive(this);
    // Given up before refresh() disables the buttons; Qt would otherwise pass the focus of a
    // disabled button on to another widget.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    m_busy = true;
    m_error.reset();
    refresh();
    const std::optional<QString> refused = co_await m_services.api.login(email, password, remember);
    if (!alive)
        co_return;
    // No value means the sign-in went through; a value is the message for the error banner. On
    // success m_busy stays set, which keeps the buttons disabled while the callback takes over. No
    // member is used after it, as it may remove this screen.
    if (!refused) {
        if (m_services.signedIn)
            m_services.signedIn();
        co_return;
    }
    // Read again so that the cards match what is stored after the attempt. m_busy stays set during
    // this wait, and the error appears together with the new cards.
    const QList<SavedAccount> accounts = co_await m_services.accounts.all();
    if (!alive)
        co_return;
    m_busy = false;
    m_error = refused;
    m_accounts = accounts;
    // Set to true but not back to false: an attempt refused on the form must not turn the page
    // back to the chooser.
    if (accounts.isEmpty())
        m_showForm = true;
    rebuildChooserCards();
    refresh();
    // The keyboard comes back where the user acts next: on the form a refused password is
    // selected, so that typing replaces it.
    if (showsForm())
        focusFirstEmptyField();
    else
        focusChooser(email);
}

// Removes the account only after a yes. It is taken by value, since the coroutine waits for the
// dialog and then for the store, and the cards may be rebuilt in between.
QCoro::Task<> LoginScreen::forget(SavedAccount account)
{
    QPointer<LoginScreen> alive(this);
    // The dialog needs the ScreenStack around this screen. Without one nothing is asked and
    // nothing is forgotten.
    ScreenStack *stack = ScreenStack::of(this);
    if (!stack)
        co_return;
    const QString title = QStringLiteral("Uiți contul?");
    const QString text = displayName(account) +
                         QStringLiteral(" nu va mai apărea aici. Pentru a intra din nou va fi "
                                        "nevoie de email și parolă.");
    const QString no = QStringLiteral("Nu");
    const QString yes = QStringLiteral("Uită");
    const QColor background = Brand::navy;
    const bool confirmed = co_await askYesNo(*stack, title, text, no, yes, background);
    if (!confirmed || !alive)
        co_return;
    co_await m_services.accounts.forget(account.email);
    if (!alive)
        co_return;
    // Read only once the removal has finished, or the list could still contain the account.
    const QList<SavedAccount> accounts = co_await m_services.accounts.all();
    if (!alive)
        co_return;
    m_accounts = accounts;
    if (accounts.isEmpty())
        m_showForm = true;
    rebuildChooserCards();
    refresh();
}

} // namespace velmora
