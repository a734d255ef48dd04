/*
 * Shows a list of facts about the program, grouped into sections, and copies a text report of them
 * with the latest log lines. The page is laid out empty, and load() fills it once the state
 * callback answers. The report does not reuse what is on the page: it asks for the state again, so
 * it holds the values of the moment of copying. Callbacks in Services may be empty, and each is
 * checked before it is called.
 */
#include "diagnostics_screen.h"

#include "elements/link_row.h"
#include "kit/app_bar.h"
#include "kit/buttons.h"
#include "kit/icon_button.h"
#include "kit/page_column.h"
#include "kit/page_scroll.h"
#include "kit/screen_stack.h"
#include "theme/brand.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

namespace {

// A fact is read, not pressed: no hover, no focus, the whole value in its tooltip.
LinkRow *factRow(const DiagnosticFact &fact)
{
    auto *row = new LinkRow(fact.icon, fact.label, fact.value);
    row->setTrailingIcon({});
    row->setFocusPolicy(Qt::NoFocus);
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->setToolTip(fact.value);
    return row;
}

} // namespace

DiagnosticsScreen::DiagnosticsScreen(Services services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("DiagnosticsScreen"));
    fillPageBackground(this, Brand::night);
    setWindowTitle(QStringLiteral("Despre și diagnostic"));

    auto *bar = new AppBar(QStringLiteral("Despre și diagnostic"), this);
    bar->setColumnWidth(kListColumnMax);
    bar->addBackButton(QStringLiteral("Înapoi"))->setObjectName(QStringLiteral("diagnostics_back"));

    m_copy =
        filledButton(QStringLiteral("Copiază raportul"), nullptr, QStringLiteral("content_copy"));
    m_copy->setObjectName(QStringLiteral("diagnostics_copy"));
    m_copy->setToolTip(QStringLiteral("Datele de pe această pagină și ultimele rânduri din "
                                      "jurnal, fără parole sau chei"));
    // Also serves as the store of the full label: resizeEvent() clears the visible text on a
    // narrow window and takes it back from here.
    m_copy->setAccessibleName(m_copy->text());
    connect(m_copy, &QPushButton::clicked, this, [this] { copyReport(); });
    bar->addAction(m_copy);

    QScrollArea *scroll = pageScroll(nullptr, this, kListColumnMax);
    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(16, 0, 16, 16);
    list->setSpacing(0);
    // Stays empty until load() adds the sections; the stretch after it keeps them at the top.
    m_facts = new QWidget;
    auto *facts = new QVBoxLayout(m_facts);
    facts->setContentsMargins(0, 0, 0, 0);
    facts->setSpacing(0);
    list->addWidget(m_facts);

    list->addStretch();
    scroll->setWidget(content);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(scroll, 1);

    load();
}

void DiagnosticsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // On a narrow window the title keeps its room: the button keeps only its icon.
    m_copy->setText(width() < kNarrowWidth ? QString() : m_copy->accessibleName());
}

QCoro::Task<> DiagnosticsScreen::load()
{
    // With no state callback the page keeps its bar and shows no facts.
    if (!m_services.state)
        co_return;
    const QPointer<DiagnosticsScreen> self(this);
    const DiagnosticsState state = co_await m_services.state();
    if (!self)
        co_return;
    // The groups in the order their first fact comes.
    QStringList groups;
    // A QHash has no useful order, so the list above keeps the order and the hash only collects
    // the rows. Facts from groups A, B, A give the sections A and B, with the first and third fact
    // both under A.
    QHash<QString, QList<QWidget *>> rows;
    const QList<DiagnosticFact> all = diagnosticFacts(state);
    for (const DiagnosticFact &fact : all) {
        if (!groups.contains(fact.group))
            groups.append(fact.group);
        rows[fact.group].append(fact.isFolder ? folderRow(fact) : factRow(fact));
    }
    // The cast relies on the constructor having given m_facts a QVBoxLayout; another layout type
    // there would break it.
    auto *layout = static_cast<QVBoxLayout *>(m_facts->layout());
    for (const QString &group : std::as_const(groups))
        layout->addWidget(linkSection(group, rows.value(group)));
}

QWidget *DiagnosticsScreen::folderRow(const DiagnosticFact &fact)
{
    auto *row = new LinkRow(fact.icon, fact.label, fact.value);
    row->setObjectName(QStringLiteral("diagnostics_log_folder"));
    row->setTrailingIcon(QStringLiteral("open_in_new"));
    row->setToolTip(fact.value);
    // A copy for the lambda: the fact belongs to a list local to load(), which is gone by the time
    // the row is clicked.
    const QString folder = fact.value;
    connect(row, &QAbstractButton::clicked, this, [this, folder] {
        if (m_services.openFolder)
            m_services.openFolder(folder);
    });
    return row;
}

// A missing callback does not stop the report: without state it is built from a default
// DiagnosticsState, without recentLog it has no log lines.
QCoro::Task<QString> DiagnosticsScreen::report()
{
    DiagnosticsState state;
    if (m_services.state)
        state = co_await m_services.state();
    const QStringList lines =
        m_services.recentLog ? m_services.recentLog(kReportLines) : QStringList();
    co_return diagnosticsReport(diagnosticFacts(state), lines, QDateTime::currentDateTime());
}

QCoro::Task<> DiagnosticsScreen::copyReport()
{
    // Gathering the state can take a while, and clicks made in that time are dropped here instead
    // of starting a second report.
    if (m_copying)
        co_return;
    m_copying = true;
    const QPointer<DiagnosticsScreen> self(this);
    const QString text = co_await report();
    if (!self)
        co_return;
    m_copying = false;
    QGuiApplication::clipboard()->setText(text);
    // The clipboard is filled first, so the copy also works where no stack is there to show the
    // message.
    if (ScreenStack *stack = ScreenStack::of(this))
        stack->showMessage(kCopied, std::chrono::seconds(4));
}

} // namespace velmora
