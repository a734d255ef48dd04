#pragma once

#include "velmora_core_export.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmora {

// What support asks about when something goes wrong, as the program knows it now.
struct DiagnosticsState
{
    QString version;
    int buildNumber = 0;
    QString system;
    QString platformHost;
    QString userName;  // empty with userEmail when nobody is signed in
    QString userEmail; // never a token
    struct Poll
    {
        QDateTime at;
        bool succeeded = false;
        int calls = 0;
        QString message;
    };
    std::optional<Poll> lastPoll;
    bool trayHere = false;
    std::optional<bool> autostartOn; // none: the program cannot start with the OS here
    QString microphone;
    QStringList dictationLanguages;
    enum class Browser
    {
        loaded,
        notYet,
        failed,
        missing,
    } browser = Browser::notYet;
    QString browserModule;
    QString logFolder;
};

struct DiagnosticFact
{
    QString group; // the heading it stands under
    QString icon;
    QString label;
    QString value;
    bool isFolder = false; // a folder the user may open
};

// The facts in the order the page and the report give them.
VELMORA_CORE_EXPORT QList<DiagnosticFact> diagnosticFacts(const DiagnosticsState &state);

// The facts, then the log's last lines, as one text to paste into a message; every secret is
// taken out, whatever the lines held.
VELMORA_CORE_EXPORT QString diagnosticsReport(const QList<DiagnosticFact> &facts,
                                              const QStringList &logLines, const QDateTime &madeAt);

} // namespace velmora
