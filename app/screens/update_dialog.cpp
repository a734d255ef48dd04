/*
 * Shows a newer version as a dialog and runs its download and install from the main button.
 * UpdateOffer holds the state: start() and the updater's callbacks change it, and render() then
 * copies it into the widgets, so a change of the offer needs a render() after it to be seen. The
 * download is a coroutine that can outlive the dialog, so after a wait it checks a guarded pointer
 * before touching a member. Destroying the dialog cancels a running download, but not an install
 * that has begun.
 */
#include "update_dialog.h"

#include "kit/linear_progress.h"
#include "kit/page_scroll.h"
#include "kit/text_block.h"
#include "services/zelk_updater.h"
#include "theme/brand.h"

#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtMath>

namespace velmora {

namespace {

// One line takes 14 × 1.45 = 20.3, rounded up to 21, so the status slot is at least 42 tall.
constexpr int kLineSize = 14;
constexpr qreal kLineHeight = 1.45;

TextBlock *line(const QString &text, int weight, const QColor &color, const char *name,
                QWidget *parent)
{
    auto *block = new TextBlock(
        text, TextBlockStyle{textFont(kLineSize, weight), color, kLineHeight, 0}, parent);
    block->setObjectName(QLatin1String(name));
    return block;
}

// The notes at their own height, up to a bound past which they scroll, at whatever width the
// window leaves the dialog.
class NotesArea : public QScrollArea
{
public:
    NotesArea(TextBlock *notes, QWidget *parent)
        : QScrollArea(parent)
        , m_notes(notes)
    {
        setObjectName(QStringLiteral("update_notes_scroll"));
        setUpPageScroll(this);
        setWidget(notes);
        // The fixed vertical policy keeps the layout from stretching or squeezing the area: its
        // height is the one worked out below.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Notes that need 180 at this width get 180; notes that need 400 get 260 and scroll the
        // rest.
        return std::min(UpdateDialog::kNotesMaxHeight, m_notes->heightForWidth(width));
    }
    QSize sizeHint() const override
    {
        return QSize(UpdateDialog::kContentWidth, heightForWidth(UpdateDialog::kContentWidth));
    }

private:
    TextBlock *m_notes;
};

} // namespace

// The title comes from a temporary offer, because the base class is built before m_offer exists.
// `info` must stay whole until then, so it is moved only into the member.
UpdateDialog::UpdateDialog(ZelkUpdater &updater, ZelkUpdateInfo info, QWidget *parent)
    : AlertDialog(UpdateOffer(info).title(), parent)
    , m_updater(updater)
    , m_offer(std::move(info), updater.replacesProgram())
{
    setObjectName(QStringLiteral("update_dialog"));
    setContentWidth(kContentWidth);
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    if (m_offer.forced())
        column->addWidget(
            line(UpdateOffer::kForcedLine, 600, Brand::ice, "update_forced", content));
    if (const std::optional<QString> notes = m_offer.notes()) {
        column->addWidget(
            new NotesArea(line(*notes, 400, Brand::lavender, "update_notes", content), content));
    }
    // Progress, error and notice take turns in one slot as tall as the tallest, so the dialog
    // keeps its height while the update moves from one to the next.
    m_status = new QStackedWidget(content);
    m_status->setObjectName(QStringLiteral("update_status"));
    // The blank page must stay first: render() falls back to index 0 when there is no progress,
    // error or notice.
    m_status->addWidget(new QWidget(m_status));
    // Room for two lines of a message, which also holds the bar and its line.
    m_status->setMinimumHeight(2 * qCeil(kLineSize * kLineHeight));
    m_busyArea = new QWidget(m_status);
    auto *busy = new QVBoxLayout(m_busyArea);
    busy->setContentsMargins(0, 0, 0, 0);
    busy->setSpacing(8);
    m_bar = new LinearProgress(m_busyArea);
    m_line = line(QString(), 400, Brand::ice, "update_progress_line", m_busyArea);
    busy->addWidget(m_bar);
    busy->addWidget(m_line);
    m_error = line(QString(), 500, Brand::scheme().error, "update_error", m_status);
    m_notice = line(QString(), 400, Brand::ice, "update_notice", m_status);
    m_status->addWidget(m_busyArea);
    m_status->addWidget(m_error);
    m_status->addWidget(m_notice);
    column->addWidget(m_status);
    setContent(content);

    m_later = addAction(UpdateOffer::kLater, ButtonVariant::text, {});
    m_later->setObjectName(QStringLiteral("update_later"));
    m_main = addButton(UpdateOffer::kUpdateNow, ButtonVariant::filled);
    m_main->setObjectName(QStringLiteral("update_main"));
    // The returned task is dropped; the coroutine runs on by itself and reports failures through
    // the offer.
    connect(m_main, &QPushButton::clicked, this, [this] { start(); });
    render();
}

UpdateDialog::~UpdateDialog()
{
    // A download nobody watches must not install: a forced sign-in removes the dialog.
    if (m_downloading)
        m_updater.cancelDownload();
}

QCoro::Task<> UpdateDialog::show(ScreenStack &stack, ZelkUpdater &updater, ZelkUpdateInfo info)
{
    // Named, not a temporary of the awaited call: a throwing await must destroy it once.
    auto *dialog = new UpdateDialog(updater, std::move(info));
    const bool dismissible = dialog->offer().dismissible();
    co_await showDialog(stack, dialog, dismissible);
}

QCoro::Task<> UpdateDialog::start()
{
    // A click while the offer is busy, or when it has no main action, is ignored.
    if (m_offer.busy() || !m_offer.offersMain())
        co_return;
    // Turns null when the dialog is destroyed, which can happen during either wait below.
    const QPointer<UpdateDialog> self(this);
    m_offer.start();
    render();
    // Named, not temporaries of the awaited call: a throwing await must destroy each once.
    const ZelkUpdater::Progress onProgress = [self](double share) {
        if (!self)
            return;
        self->m_offer.downloaded(share);
        self->render();
    };
    const ZelkUpdater::Status onStatus = [self](const QString &status) {
        if (!self)
            return;
        self->m_offer.interrupted(status);
        self->render();
    };
    // Taken out of the members before the first wait: the coroutine still needs both when the
    // dialog, and m_offer with it, has gone.
    const ZelkUpdateInfo info = m_offer.info();
    ZelkUpdater &updater = m_updater;
    QString failure;
    try {
        m_downloading = true;
        const ZelkUpdater::VerifiedInstaller installer =
            co_await updater.download(info, onProgress, onStatus);
        if (!self)
            co_return;
        // Cleared before the install, so that closing the dialog from here on no longer calls
        // cancelDownload().
        m_downloading = false;
        m_offer.installing();
        render();
        const InstallerLauncher::Outcome outcome = co_await updater.install(installer);
        // The install may outlast the dialog too, hence the check before each use of the offer. An
        // outcome other than these three leaves the offer as installing() set it.
        if (self && outcome == InstallerLauncher::Outcome::handedToDesktop)
            m_offer.handedToDesktop();
        if (self && outcome == InstallerLauncher::Outcome::desktopHasNoHandler)
            m_offer.desktopCannotOpen(QDir::toNativeSeparators(installer.path()));
        if (self && outcome == InstallerLauncher::Outcome::notForThisSystem)
            m_offer.notForThisSystem();
        if (self)
            render();
    } catch (const ZelkUpdater::PermanentError &error) {
        // This message is shown to the user as it stands; other exceptions go to the log and the
        // user sees a general text.
        failure = error.message();
    } catch (const std::exception &error) {
        qWarning().noquote() << "[ZelkUpdater] actualizare eșuată:" << error.what();
        failure = UpdateOffer::kGenericFailure;
    }
    // Matters after a failed download, where the flag is still set and the destructor would cancel
    // a download that has already ended.
    if (self)
        m_downloading = false;
    if (!failure.isEmpty() && self) {
        m_offer.failed(failure);
        render();
    }
}

void UpdateDialog::render()
{
    const std::optional<double> progress = m_offer.progress();
    // A share of 0 leaves the bar without a value, while 0.3 is passed on as 0.3.
    if (progress)
        m_bar->setValue(*progress > 0 ? progress : std::nullopt);
    m_line->setText(m_offer.progressLine());
    m_error->setText(m_offer.error().value_or(QString()));
    m_notice->setText(m_offer.notice().value_or(QString()));
    // Progress wins over an error, and an error over a notice; with none of them the blank page
    // shows.
    QWidget *shown = m_status->widget(0);
    if (progress)
        shown = m_busyArea;
    else if (m_offer.error())
        shown = m_error;
    else if (m_offer.notice())
        shown = m_notice;
    m_status->setCurrentWidget(shown);
    m_later->setVisible(m_offer.offersLater());
    m_later->setText(m_offer.laterLabel());
    m_main->setVisible(m_offer.offersMain());
    m_main->setText(m_offer.mainLabel());
    m_main->setEnabled(!m_offer.busy());
    updateGeometry();
    emit offerChanged();
}

} // namespace velmora
