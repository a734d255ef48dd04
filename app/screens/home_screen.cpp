#include "home_screen.h"

#include "core/accounts.h"
#include "core/api_client.h"
#include "core/journey_log.h"
#include "core/json_text.h"
#include "elements/action_card.h"
#include "elements/empty_state.h"
#include "elements/formatters.h"
#include "elements/glass_card.h"
#include "elements/link_row.h"
#include "elements/live_dot.h"
#include "elements/progress_ring.h"
#include "elements/section_title.h"
#include "elements/stat_tile.h"
#include "elements/user_avatar.h"
#include "kit/buttons.h"
#include "kit/icon_button.h"
#include "kit/icons.h"
#include "kit/progress_spinner.h"
#include "kit/refresh_list.h"
#include "kit/text_block.h"
#include "theme/brand.h"
#include "theme/typography.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

constexpr int kSide = 18;

QString roundedText(double value)
{
    return QString::number(std::llround(std::isfinite(value) ? value : 0.0));
}

// A JSON number as the server meant it: whole numbers without a fraction.
QString numberText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    const double number = value.toDouble();
    if (std::isfinite(number) && std::floor(number) == number && std::fabs(number) < 1e15)
        return QString::number(static_cast<qint64>(number));
    return QString::number(number);
}

// The envelope's message as text, none when it has none.
std::optional<QString> messageText(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble())
        return numberText(value);
    return QString::fromUtf8(jsonText(value));
}

std::optional<QString> optionalText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    return value.isString() ? value.toString() : numberText(value);
}

QWidget *spacer(int height)
{
    auto *widget = new QWidget;
    widget->setFixedHeight(height);
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    return widget;
}

void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // A click handler of the old list may still be on the stack.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// The avatar as a button: a tap opens the settings page.
class AvatarButton : public QAbstractButton
{
public:
    AvatarButton(const QString &name, const QString &avatarUrl, QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("home_avatar"));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Setări"));
        auto *avatar =
            new UserAvatar(name, avatarUrl, 24, Brand::gold, Brand::night, std::nullopt, this);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(avatar);
        setFixedSize(avatar->sizeHint());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Brand::goldLight, 2));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

} // namespace

HomeScreen::HomeScreen(Services services, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("HomeScreen"));
    setAttribute(Qt::WA_TranslucentBackground);
    if (!m_services.now)
        m_services.now = [] { return QDateTime::currentDateTime(); };

    m_pages = new QStackedWidget(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);

    m_spinnerPage = new QWidget(m_pages);
    auto *spinnerLayout = new QVBoxLayout(m_spinnerPage);
    auto *spinner = new ProgressSpinner(36, 4, Brand::gold, m_spinnerPage);
    spinner->setObjectName(QStringLiteral("home_loading"));
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_pages->addWidget(m_spinnerPage);

    m_errorPage = new QWidget(m_pages);
    m_errorPage->setObjectName(QStringLiteral("home_error"));
    auto *errorLayout = new QHBoxLayout(m_errorPage);
    errorLayout->setContentsMargins(24, 24, 24, 24);
    m_pages->addWidget(m_errorPage);

    m_list = new RefreshList(m_pages);
    m_list->setObjectName(QStringLiteral("home_list"));
    m_list->contentLayout()->setContentsMargins(kSide, 8, kSide, 28);
    m_list->contentLayout()->setSpacing(0);
    m_list->setOnRefresh([this] { return load(); });
    m_list->content()->installEventFilter(this);
    m_pages->addWidget(m_list);

    redraw();
    load();
}

QCoro::Task<> HomeScreen::load()
{
    QPointer<HomeScreen> alive(this);
    // A refresh of a page that already shows a dashboard keeps showing it.
    if (!m_data) {
        m_loading = true;
        redraw();
    }
    const QString route = QStringLiteral("me/home");
    const ApiClient::Params none;
    const ApiClient::Envelope answer = co_await m_services.api.get(route, none);
    if (!alive)
        co_return;
    m_loading = false;
    const QJsonValue data = answer.value(QStringLiteral("data"));
    if (ApiClient::succeeded(answer) && data.isObject()) {
        m_data = data.toObject();
        m_message.reset();
        if (m_actions.onUnread)
            m_actions.onUnread(m_data->value(QStringLiteral("unread_notifications")).toInt(0));
        const QJsonObject user = m_data->value(QStringLiteral("user")).toObject();
        m_services.accounts.setAvatar(optionalText(user, QStringLiteral("avatar_url")));
        fillList();
    } else if (answer.value(QStringLiteral("auth")) != QJsonValue(false)) {
        // With "auth" false the user is already on the way to the login screen.
        m_message = messageText(answer.value(QStringLiteral("message")))
                        .value_or(QStringLiteral("Nu s-au putut încărca datele."));
    }
    redraw();
}

void HomeScreen::redraw()
{
    if (m_loading) {
        m_pages->setCurrentWidget(m_spinnerPage);
        return;
    }
    if (!m_data) {
        QLayout *layout = m_errorPage->layout();
        clearLayout(layout);
        layout->addWidget(buildErrorPanel());
        m_pages->setCurrentWidget(m_errorPage);
        return;
    }
    m_pages->setCurrentWidget(m_list);
}

QWidget *HomeScreen::buildErrorPanel()
{
    auto *retry = filledButton(QStringLiteral("Reîncearcă"));
    retry->setObjectName(QStringLiteral("home_retry"));
    connect(retry, &QPushButton::clicked, this, [this] { load(); });
    auto *panel =
        new EmptyState(QStringLiteral("cloud_off"), QStringLiteral("Nu ne-am putut conecta"),
                       m_message.value_or(QString()), retry);
    panel->setMaximumWidth(460);
    auto *centring = new QWidget;
    auto *layout = new QVBoxLayout(centring);
    layout->addStretch();
    layout->addWidget(panel, 0, Qt::AlignHCenter);
    layout->addStretch();
    return centring;
}

void HomeScreen::fillList()
{
    const QJsonObject data = *m_data;
    QVBoxLayout *layout = m_list->contentLayout();
    clearLayout(layout);
    layout->addWidget(buildHeader(data));
    const QJsonArray rooms = data.value(QStringLiteral("arena_live")).toArray();
    for (const QJsonValue &room : rooms) {
        layout->addWidget(spacer(14));
        layout->addWidget(buildLiveCard(room.toObject()));
    }
    const QString profile =
        data.value(QStringLiteral("user")).toObject().value(QStringLiteral("profile")).toString();
    // The parent and staff bodies are not part of this build yet.
    if (profile == QLatin1String("pathfinder"))
        addPathfinderView(data);
    layout->addStretch();
    m_paintPending = true;
}

bool HomeScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && m_paintPending && watched == m_list->content()) {
        m_paintPending = false;
        // Reported once the frame is out, not when it starts.
        QTimer::singleShot(0, this, [] { qCDebug(journeyLog) << "home painted"; });
    }
    return QWidget::eventFilter(watched, event);
}

QString HomeScreen::greeting(QTime time)
{
    const int hour = time.hour();
    if (hour >= 5 && hour <= 10)
        return QStringLiteral("Bună dimineața");
    if (hour >= 11 && hour <= 17)
        return QStringLiteral("Bună ziua");
    return QStringLiteral("Bună seara");
}

QString HomeScreen::displayName(const QJsonObject &user)
{
    const QString nickname = user.value(QStringLiteral("nickname")).toString();
    return nickname.isEmpty() ? user.value(QStringLiteral("first_name")).toString() : nickname;
}

QString HomeScreen::roleLabel(const QJsonObject &user)
{
    const QString profile = user.value(QStringLiteral("profile")).toString();
    if (profile == QLatin1String("pathfinder"))
        return QStringLiteral("Explorator");
    if (profile == QLatin1String("parent"))
        return QStringLiteral("Părinte");
    const QString role = user.value(QStringLiteral("role")).toString();
    if (role == QLatin1String("TEAM_LEADER"))
        return QStringLiteral("Instructor");
    if (role == QLatin1String("PASTOR"))
        return QStringLiteral("Pastor");
    if (role == QLatin1String("DIRECTOR"))
        return QStringLiteral("Director");
    if (role == QLatin1String("NATIONAL_DIRECTOR"))
        return QStringLiteral("Director național");
    if (role == QLatin1String("ADMIN"))
        return QStringLiteral("Administrator");
    return QStringLiteral("Staff");
}

QString HomeScreen::bellTooltip(int unread)
{
    if (unread < 1)
        return QStringLiteral("Notificări");
    return QString::number(unread) + QStringLiteral(" notificări necitite");
}

int HomeScreen::gridColumns(int width)
{
    return width > 600 ? 3 : 2;
}

QWidget *HomeScreen::buildHeader(const QJsonObject &data)
{
    const QJsonObject user = data.value(QStringLiteral("user")).toObject();
    const int unread = data.value(QStringLiteral("unread_notifications")).toInt(0);

    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("home_header"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    auto *avatar = new AvatarButton(user.value(QStringLiteral("name")).toString(),
                                    user.value(QStringLiteral("avatar_url")).toString(), header);
    connect(avatar, &QAbstractButton::clicked, this, &HomeScreen::openSettings);
    row->addWidget(avatar);

    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    const QString hello =
        greeting(m_services.now().time()) + QStringLiteral(", ") + displayName(user) + u'!';
    auto *greetingLine = textBlock(hello, 21, 900, Brand::white, 1);
    greetingLine->setObjectName(QStringLiteral("home_greeting"));
    auto *roleLine = textBlock(roleLabel(user), 14, 600, Brand::goldLight, 1);
    roleLine->setObjectName(QStringLiteral("home_role"));
    column->addWidget(greetingLine);
    column->addWidget(roleLine);
    row->addLayout(column, 1);

    auto *bell = new IconButton(QStringLiteral("notifications"), bellTooltip(unread), header, 28);
    bell->setObjectName(QStringLiteral("home_notifications"));
    bell->setBadgeColor(Brand::red);
    bell->setBadgeCount(unread);
    connect(bell, &QAbstractButton::clicked, this, [this] {
        if (m_actions.onOpenNotifications)
            m_actions.onOpenNotifications();
    });
    row->addWidget(bell);

    auto *settings =
        new IconButton(QStringLiteral("settings"), QStringLiteral("Setări"), header, 26);
    settings->setObjectName(QStringLiteral("home_settings"));
    connect(settings, &QAbstractButton::clicked, this, &HomeScreen::openSettings);
    row->addWidget(settings);
    return header;
}

QWidget *HomeScreen::buildLiveCard(const QJsonObject &room)
{
    const qint64 id = static_cast<qint64>(room.value(QStringLiteral("id")).toDouble());
    const QString label = room.value(QStringLiteral("label")).toString();
    QStringList details;
    if (const auto team = optionalText(room, QStringLiteral("team_name")))
        details.append(*team);
    if (const auto creator = optionalText(room, QStringLiteral("created_by")))
        details.append(QStringLiteral("de ") + *creator);
    details.append(numberText(room.value(QStringLiteral("online")).toDouble(0)) +
                   QStringLiteral(" conectați"));

    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new LiveDot(content), 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    column->addWidget(
        textBlock(label + QStringLiteral(" — ești așteptat!"), 16, 800, Brand::white, 2));
    column->addWidget(textBlock(details.join(QStringLiteral(" · ")), 13, 400, Brand::ice, 2));
    row->addLayout(column, 1);
    auto *enter = filledButton(QStringLiteral("Intră"), content);
    enter->setObjectName(QStringLiteral("home_live_enter"));
    row->addWidget(enter, 0, Qt::AlignVCenter);

    QPointer<HomeScreen> self(this);
    const auto open = [self, id, label] {
        if (self)
            self->web(WebTarget::arenaRoom, id, label);
    };
    connect(enter, &QPushButton::clicked, this, open);
    auto *card = new GlassCard(content, QMargins(18, 18, 18, 18), open,
                               QStringLiteral("Intră în Arena: ") + label,
                               GlassCard::gradient(QPointF(0, 0.5), Brand::at(Brand::red, 0.45),
                                                   QPointF(1, 0.5), Brand::at(Brand::royal, 0.5)));
    card->setObjectName(QStringLiteral("home_live_room"));
    return card;
}

void HomeScreen::addPathfinderView(const QJsonObject &data)
{
    QVBoxLayout *layout = m_list->contentLayout();
    layout->addWidget(spacer(16));
    layout->addWidget(buildSummaryCard(data));
    const QJsonArray chapters = data.value(QStringLiteral("chapters")).toArray();
    if (!chapters.isEmpty()) {
        layout->addWidget(spacer(12));
        layout->addWidget(buildChapterStrip(chapters));
    }

    layout->addWidget(new SectionTitle(QStringLiteral("Ce facem azi?")));
    QPointer<HomeScreen> self(this);
    const auto opener = [self](WebTarget target) {
        return [self, target] {
            if (self)
                self->web(target);
        };
    };
    const QList<QWidget *> cards{
        new ActionCard(QStringLiteral("bolt"), QStringLiteral("Quiz"),
                       QStringLiteral("Întrebările oficiale, cu verificare inteligentă a "
                                      "răspunsului"),
                       {Brand::gold, Brand::red}, opener(WebTarget::quiz)),
        new ActionCard(QStringLiteral("sports_kabaddi"), QStringLiteral("Arena"),
                       QStringLiteral("Duel cu un prieten sau apel video cu echipa"),
                       {Brand::red, Brand::royal}, opener(WebTarget::arena)),
        new ActionCard(QStringLiteral("explore"), QStringLiteral("Jurnalul de Expediții"),
                       QStringLiteral("Cum ai răspuns, pe ce cărți, cât de repede"),
                       {Brand::teal, Brand::royal}, opener(WebTarget::journal)),
        new ActionCard(QStringLiteral("menu_book"), QStringLiteral("Studiu"),
                       QStringLiteral("Citește și memorează capitolele tale"),
                       {Brand::violet, Brand::royal}, opener(WebTarget::study)),
    };
    auto *grid = new ActionGrid(cards);
    grid->setObjectName(QStringLiteral("home_actions"));
    layout->addWidget(grid);

    layout->addWidget(new SectionTitle(QStringLiteral("Quiz-urile mele")));
    const QJsonObject quiz = data.value(QStringLiteral("quiz")).toObject();
    layout->addWidget(buildQuizTiles(quiz));
    layout->addWidget(spacer(10));
    const int attempts = quiz.value(QStringLiteral("attempts")).toInt(0);
    const QString last =
        attempts == 0 ? QStringLiteral("Primul quiz te așteaptă — apasă pe „Quiz\" mai sus.")
                      : QStringLiteral("Ultimul quiz: ") +
                            agoRo(optionalText(quiz, QStringLiteral("last_at")), m_services.now());
    auto *lastLine = textBlock(last, 13, 400, Brand::at(Brand::white, 0.6), 0, 0, Qt::AlignHCenter);
    lastLine->setObjectName(QStringLiteral("home_last_quiz"));
    layout->addWidget(lastLine);

    layout->addWidget(new SectionTitle(QStringLiteral("Mai mult")));
    layout->addWidget(buildMoreLinks());
}

QWidget *HomeScreen::buildSummaryCard(const QJsonObject &data)
{
    const QJsonArray chapters = data.value(QStringLiteral("chapters")).toArray();
    const QJsonValue team = data.value(QStringLiteral("team"));

    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    auto *ring =
        new ProgressRing(data.value(QStringLiteral("progress_avg")).toDouble(0), 92, 9, content);
    ring->setObjectName(QStringLiteral("home_progress"));
    row->addWidget(ring, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    column->addStretch();
    column->addWidget(textBlock(QStringLiteral("Capitolele mele"), 13, 400, Brand::lavender));
    const QString figure =
        chapters.isEmpty() ? QStringLiteral("Încă nu ai capitole")
                           : numberText(data.value(QStringLiteral("chapters_done")).toDouble(0)) +
                                 QStringLiteral(" din ") + QString::number(chapters.size()) +
                                 QStringLiteral(" învățate");
    auto *figureLine = textBlock(figure, 20, 900, Brand::white);
    figureLine->setObjectName(QStringLiteral("home_chapters_figure"));
    column->addWidget(figureLine);
    QString teamText = QStringLiteral("Nu ești încă într-o echipă.");
    if (team.isObject()) {
        const QJsonObject record = team.toObject();
        teamText = QStringLiteral("Echipa ") + record.value(QStringLiteral("name")).toString();
        if (const auto instructor = optionalText(record, QStringLiteral("instructor")))
            teamText += QStringLiteral(" · instructor ") + *instructor;
    }
    auto *teamLine = textBlock(teamText, 13, 400, Brand::lavender, 0, 1.3);
    teamLine->setObjectName(QStringLiteral("home_team_line"));
    column->addWidget(teamLine);
    column->addStretch();
    row->addLayout(column, 1);

    auto *card = new GlassCard(content, QMargins(18, 18, 18, 18));
    card->setObjectName(QStringLiteral("home_summary"));
    return card;
}

QWidget *HomeScreen::buildChapterStrip(const QJsonArray &chapters)
{
    auto *chips = new QWidget;
    chips->setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(chips);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    for (const QJsonValue &chapter : chapters)
        row->addWidget(new ChapterChip(chapter.toObject(), chips));
    row->addStretch();

    auto *strip = new QScrollArea;
    strip->setObjectName(QStringLiteral("home_chapters"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setWidgetResizable(true);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
                       "QScrollBar:horizontal { height: 6px; background: transparent; }"
                       "QScrollBar::handle:horizontal { background: rgba(255,255,255,40); "
                       "border-radius: 3px; min-width: 24px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { width: 0; }"));
    strip->setWidget(chips);
    // Room for the thin bar under the chips when they overflow.
    strip->setFixedHeight(74 + 10);
    chips->setFixedHeight(74);
    return strip;
}

QWidget *HomeScreen::buildQuizTiles(const QJsonObject &quiz)
{
    const QJsonValue accuracy = quiz.value(QStringLiteral("accuracy"));
    const bool hasAccuracy = !accuracy.isNull() && !accuracy.isUndefined();
    auto *tiles = new QWidget;
    tiles->setObjectName(QStringLiteral("home_quiz"));
    auto *row = new QHBoxLayout(tiles);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new StatTile(QString::number(quiz.value(QStringLiteral("attempts")).toInt(0)),
                                QStringLiteral("quiz-uri date"), QStringLiteral("bolt"),
                                Brand::gold),
                   1);
    row->addWidget(
        new StatTile(hasAccuracy ? roundedText(accuracy.toDouble()) + u'%' : QStringLiteral("—"),
                     QStringLiteral("răspunsuri corecte"), QStringLiteral("track_changes"),
                     Brand::green),
        1);
    row->addWidget(new StatTile(QString::number(quiz.value(QStringLiteral("this_week")).toInt(0)),
                                QStringLiteral("săptămâna asta"),
                                QStringLiteral("local_fire_department"), Brand::red),
                   1);
    return tiles;
}

QWidget *HomeScreen::buildMoreLinks()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *verses =
        new LinkRow(QStringLiteral("record_voice_over"), QStringLiteral("Recapitulare versete"),
                    QStringLiteral("Spune versetele, primești feedback"), content);
    verses->setObjectName(QStringLiteral("home_link_verses"));
    auto *dashboard = new LinkRow(QStringLiteral("dashboard"),
                                  QStringLiteral("Dashboard ") + m_services.platformHost,
                                  QStringLiteral("Toată platforma, deja logat"), content);
    dashboard->setObjectName(QStringLiteral("home_link_dashboard"));
    QPointer<HomeScreen> self(this);
    connect(verses, &QAbstractButton::clicked, this, [self] {
        if (self)
            self->web(WebTarget::verseReview);
    });
    connect(dashboard, &QAbstractButton::clicked, this, [self] {
        if (self)
            self->web(WebTarget::dashboard);
    });
    column->addWidget(verses);
    column->addWidget(linkDivider());
    column->addWidget(dashboard);
    auto *card = new GlassCard(content, QMargins());
    card->setObjectName(QStringLiteral("home_more"));
    return card;
}

void HomeScreen::openSettings()
{
    if (!m_services.openSettings || !m_data)
        return;
    const QJsonObject user = m_data->value(QStringLiteral("user")).toObject();
    QPointer<HomeScreen> self(this);
    m_services.openSettings(HomeSettingsRequest{user, roleLabel(user),
                                                [self] {
                                                    if (self)
                                                        self->web(WebTarget::profile);
                                                },
                                                m_actions.onLogout});
}

QCoro::Task<> HomeScreen::web(WebTarget target, std::optional<qint64> id,
                              std::optional<QString> title)
{
    QPointer<HomeScreen> alive(this);
    if (!m_services.openWeb)
        co_return;
    // Called apart from the wait: the call's argument copies must not live across it.
    const QCoro::Task<> page = m_services.openWeb(target, id, title);
    co_await page;
    if (!alive)
        co_return;
    co_await load();
}

ActionGrid::ActionGrid(const QList<QWidget *> &cards, QWidget *parent)
    : QWidget(parent)
    , m_cards(cards)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (QWidget *card : m_cards)
        card->setParent(this);
}

int ActionGrid::heightForWidth(int width) const
{
    const int columns = HomeScreen::gridColumns(width);
    const int rows = (static_cast<int>(m_cards.size()) + columns - 1) / columns;
    return rows == 0 ? 0 : rows * kCardHeight + (rows - 1) * kGap;
}

QSize ActionGrid::sizeHint() const
{
    const int width = 2 * 180 + kGap;
    return {width, heightForWidth(width)};
}

void ActionGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int columns = this->columns();
    const qreal cardWidth = (width() - (columns - 1) * kGap) / qreal(columns);
    for (int index = 0; index < m_cards.size(); ++index) {
        const int column = index % columns;
        const int row = index / columns;
        const int left = qRound(column * (cardWidth + kGap));
        const int right = qRound(column * (cardWidth + kGap) + cardWidth);
        m_cards.at(index)->setGeometry(left, row * (kCardHeight + kGap), right - left, kCardHeight);
    }
    // The height depends on the columns, which depend on the width just given.
    if (height() != heightForWidth(width()))
        updateGeometry();
}

ChapterChip::ChapterChip(const QJsonObject &chapter, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("home_chapter"));
    const QString book = chapter.value(QStringLiteral("book")).toString();
    const QString number = numberText(chapter.value(QStringLiteral("chapter")));
    const double progress = chapter.value(QStringLiteral("progress")).toDouble(0);
    m_done = chapter.value(QStringLiteral("done")).toBool(false);
    m_color = m_done ? QColor(Brand::green) : progressColor(progress);
    m_title = book + u' ' + number;
    m_status = m_done ? QStringLiteral("învățat") : roundedText(progress) + u'%';
    setAccessibleName(book + QStringLiteral(" capitolul ") + number + QStringLiteral(", ") +
                      roundedText(progress) + QStringLiteral(" la sută"));
    setFixedSize(108, 74);
}

void ChapterChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Brand::at(m_color, 0.45), 1));
    painter.setBrush(Brand::at(m_color, 0.12));
    painter.drawRoundedRect(box, 16, 16);

    const QRectF inner = QRectF(rect()).adjusted(10, 10, -10, -10);
    const QFont titleFont = textFont(13.5, 800);
    const QFontMetricsF titleMetrics(titleFont);
    painter.setFont(titleFont);
    painter.setPen(Brand::white);
    painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), titleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_title, Qt::ElideRight, inner.width()));

    const QFont statusFont = textFont(12.5);
    const QFontMetricsF statusMetrics(statusFont);
    const qreal lineHeight = std::max<qreal>(15, statusMetrics.height());
    const qreal top = inner.bottom() - lineHeight;
    Icons::paint(painter, QRectF(inner.left(), top, 15, lineHeight),
                 m_done ? u"check_circle" : u"timelapse", m_color, 15);
    const qreal left = inner.left() + 15 + 4;
    painter.setFont(statusFont);
    painter.setPen(m_color);
    painter.drawText(QRectF(left, top, inner.right() - left, lineHeight),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     statusMetrics.elidedText(m_status, Qt::ElideRight, inner.right() - left));
}

} // namespace velmora
