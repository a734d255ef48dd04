#include "settings_screen.h"

#include "elements/link_row.h"
#include "elements/user_avatar.h"
#include "kit/app_bar.h"
#include "kit/icon_button.h"
#include "kit/text_block.h"
#include "theme/brand.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

namespace {

// One titled group: the title in upper case, then the tiles on a navy card with thin lines
// between them.
QWidget *section(const QString &title, const QList<QWidget *> &tiles)
{
    auto *group = new QWidget;
    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 18, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(textBlock(title.toUpper(), 12, 800, Brand::lavender, 1));
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("settings_card"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#settings_card { background: %1; border-radius: 16px; }")
                            .arg(QColor(Brand::navy).name()));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    for (int index = 0; index < tiles.size(); ++index) {
        if (index > 0)
            column->addWidget(linkDivider());
        column->addWidget(tiles.at(index));
    }
    layout->addWidget(card);
    return group;
}

} // namespace

SettingsScreen::SettingsScreen(HomeSettingsRequest request, QString platformHost, QWidget *parent)
    : QWidget(parent)
    , m_request(std::move(request))
{
    setObjectName(QStringLiteral("SettingsScreen"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Brand::night);
    setPalette(palette);

    auto *bar = new AppBar(QStringLiteral("Setări"), this);
    bar->addBackButton(QStringLiteral("Înapoi"))->setObjectName(QStringLiteral("settings_back"));

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget "
                                         "{ background: transparent; }"));
    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(16, 16, 16, 16);
    list->setSpacing(0);

    const QString name = m_request.user.value(QStringLiteral("name")).toString();
    auto *profile = new QWidget;
    auto *profileRow = new QHBoxLayout(profile);
    profileRow->setContentsMargins(0, 0, 0, 0);
    profileRow->setSpacing(14);
    profileRow->addWidget(
        new UserAvatar(name, m_request.user.value(QStringLiteral("avatar_url")).toString(), 28,
                       Brand::gold, Brand::night));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *nameLine = textBlock(name, 19, 900, Brand::white, 1);
    nameLine->setObjectName(QStringLiteral("settings_name"));
    names->addWidget(nameLine);
    names->addWidget(textBlock(m_request.roleLabel, 14, 600, Brand::goldLight, 1));
    profileRow->addLayout(names, 1);
    list->addWidget(profile);

    auto *profilePage = new LinkRow(QStringLiteral("person"),
                                    QStringLiteral("Profilul meu pe ") + platformHost, {});
    profilePage->setObjectName(QStringLiteral("settings_profile"));
    profilePage->setTrailingIcon(QStringLiteral("open_in_new"));
    connect(profilePage, &QAbstractButton::clicked, this, [this] {
        if (m_request.onProfile)
            m_request.onProfile();
    });
    auto *logout = new LinkRow(QStringLiteral("logout"), QStringLiteral("Ieși din cont"), {});
    logout->setObjectName(QStringLiteral("settings_logout"));
    logout->setTitleStyle(Brand::red, 800);
    logout->setTrailingIcon({});
    connect(logout, &QAbstractButton::clicked, this, [this] {
        if (m_request.onLogout)
            m_request.onLogout();
    });
    list->addWidget(section(QStringLiteral("Cont"), {profilePage, logout}));
    list->addStretch();
    scroll->setWidget(content);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(scroll, 1);
}

} // namespace velmora
