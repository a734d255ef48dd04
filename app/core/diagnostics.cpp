/*
 * Words a snapshot of the program's state as labelled facts in Romanian, then joins such facts
 * with log lines into one text. diagnosticFacts leaves the poll and page module wording to two
 * local helpers and works out the account and autostart texts itself. diagnosticsReport takes the
 * finished facts rather than the state, so it repeats the values it is given, changed only by
 * redactSecrets.
 */
#include "diagnostics.h"

#include "log_redaction.h"

namespace velmora {

namespace {

QString pollText(const std::optional<DiagnosticsState::Poll> &poll)
{
    // A poll without a valid time is worded like no poll at all, since the texts below all open
    // with the time.
    if (!poll || !poll->at.isValid())
        return QStringLiteral("încă nu a avut loc");
    const QString at = poll->at.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    // For a failed poll the call count is ignored, and the colon appears only when there is a
    // message to follow it.
    if (!poll->succeeded) {
        return at + QStringLiteral(", fără răspuns bun") +
               (poll->message.isEmpty() ? QString() : QStringLiteral(": ") + poll->message);
    }
    if (poll->calls == 0)
        return at + QStringLiteral(", reușită, niciun apel");
    // One call has its own wording because the noun changes: "un apel", but "3 apeluri". Zero has
    // already returned above.
    return at + QStringLiteral(", reușită, ") +
           (poll->calls == 1 ? QStringLiteral("un apel")
                             : QStringLiteral("%1 apeluri").arg(poll->calls));
}

QString browserText(DiagnosticsState::Browser browser, const QString &module)
{
    switch (browser) {
    case DiagnosticsState::Browser::loaded:
        return QStringLiteral("încărcat, din ") + module;
    case DiagnosticsState::Browser::notYet:
        return QStringLiteral("se încarcă la prima pagină, din ") + module;
    case DiagnosticsState::Browser::failed:
        return QStringLiteral("nu s-a putut încărca din ") + module;
    case DiagnosticsState::Browser::missing:
        return QStringLiteral("lipsește: ") + module;
    }
    // Each named state returns inside the switch; this covers a value outside the enumeration.
    // With no default case, compilers can still warn when a new state is not handled.
    return module;
}

} // namespace

QList<DiagnosticFact> diagnosticFacts(const DiagnosticsState &state)
{
    // Four cases: neither name nor email means nobody is signed in, one alone is shown by itself,
    // and with both the email follows the name in parentheses.
    const QString account = state.userEmail.isEmpty() && state.userName.isEmpty()
                                ? QStringLiteral("nu este conectat nimeni")
                            : state.userName.isEmpty() ? state.userEmail
                            : state.userEmail.isEmpty()
                                ? state.userName
                                : state.userName + QStringLiteral(" (") + state.userEmail + u')';
    // The optional is tested before it is read, which keeps "cannot start with the system" apart
    // from "switched off".
    const QString autostart = !state.autostartOn ? QStringLiteral("indisponibilă în această rulare")
                              : *state.autostartOn ? QStringLiteral("pornită")
                                                   : QStringLiteral("oprită");
    const QString application = QStringLiteral("Aplicația");
    const QString calls = QStringLiteral("Apeluri");
    const QString dictation = QStringLiteral("Dictare");
    // Each row gives group, icon, label and value in the field order of DiagnosticFact; rows of a
    // group stand together. Only the last row sets isFolder, and only when there is a path, so the
    // text that replaces a missing folder is not marked as one to open.
    return {
        {application, QStringLiteral("info_outline"), QStringLiteral("Versiunea"),
         QStringLiteral("Velmora %1, compilarea %2").arg(state.version).arg(state.buildNumber)},
        {application, QStringLiteral("computer"), QStringLiteral("Sistemul"), state.system},
        {application, QStringLiteral("public"), QStringLiteral("Platforma"), state.platformHost},
        {application, QStringLiteral("person"), QStringLiteral("Contul"), account},
        {application, QStringLiteral("extension"), QStringLiteral("Modulul de pagini"),
         browserText(state.browser, state.browserModule)},
        {calls, QStringLiteral("phone"), QStringLiteral("Ultima verificare a apelurilor"),
         pollText(state.lastPoll)},
        {calls, QStringLiteral("notifications"), QStringLiteral("Lângă ceas (tava sistemului)"),
         state.trayHere ? QStringLiteral("da")
                        : QStringLiteral("nu; fereastra închisă se minimizează")},
        {calls, QStringLiteral("power_settings_new"), QStringLiteral("Pornire cu sistemul"),
         autostart},
        {dictation, QStringLiteral("mic"), QStringLiteral("Microfonul"),
         state.microphone.isEmpty() ? QStringLiteral("niciunul găsit") : state.microphone},
        {dictation, QStringLiteral("record_voice_over"), QStringLiteral("Limbi de dictare"),
         state.dictationLanguages.isEmpty() ? QStringLiteral("niciuna instalată")
                                            : state.dictationLanguages.join(QStringLiteral(", "))},
        {QStringLiteral("Jurnal"), QStringLiteral("folder_open"),
         QStringLiteral("Dosarul jurnalului"),
         state.logFolder.isEmpty() ? QStringLiteral("fără jurnal pe disc") : state.logFolder,
         !state.logFolder.isEmpty()},
    };
}

QString diagnosticsReport(const QList<DiagnosticFact> &facts, const QStringList &logLines,
                          const QDateTime &madeAt)
{
    QStringList lines{QStringLiteral("Velmora: raport de diagnostic, ") +
                      madeAt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))};
    for (const DiagnosticFact &fact : facts)
        lines.append(fact.label + QStringLiteral(": ") + fact.value);
    lines.append(QString());
    // The count is that of the lines passed in; an empty list gives "Ultimele 0 rânduri" with
    // nothing after it.
    lines.append(QStringLiteral("Ultimele %1 rânduri din jurnal:").arg(logLines.size()));
    lines.append(logLines);
    QStringList redacted;
    redacted.reserve(lines.size());
    // Redaction comes last, over the assembled list, so it covers the facts as well as the log
    // lines. A new section must be appended to lines before this loop, or it would miss redaction.
    for (const QString &line : std::as_const(lines))
        redacted.append(redactSecrets(line));
    return redacted.join(u'\n') + u'\n';
}

} // namespace velmora
