#pragma once

#include "core/diagnostics.h"
#include "velmora_ui_export.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class QPushButton;

namespace velmora {

// "Despre și diagnostic", opened from the settings: what the program knows about itself, the
// log's folder, and a report of both for support, copied to the clipboard.
class VELMORA_UI_EXPORT DiagnosticsScreen : public QWidget
{
    Q_OBJECT

public:
    struct Services
    {
        // Gathered when the page opens, and again for the report.
        std::function<QCoro::Task<DiagnosticsState>()> state;
        // The log's last lines, oldest first.
        std::function<QStringList(int count)> recentLog;
        std::function<void(const QString &folder)> openFolder;
    };

    static constexpr int kReportLines = 300;
    static inline const QString kCopied =
        QStringLiteral("Raportul a fost copiat. Lipește-l în mesajul către echipa de sprijin.");

    explicit DiagnosticsScreen(Services services, QWidget *parent = nullptr);

    // The report as "Copiază raportul" copies it.
    QCoro::Task<QString> report();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static constexpr int kNarrowWidth = 560;

    QCoro::Task<> load();
    QCoro::Task<> copyReport();
    QWidget *folderRow(const DiagnosticFact &fact);

    Services m_services;
    QWidget *m_facts = nullptr;
    QPushButton *m_copy = nullptr;
    bool m_copying = false;
};

} // namespace velmora
