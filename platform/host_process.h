#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <atomic>

namespace velmora {

// What the host asks of the OS for its process and window, beyond the platform services.

// A GUI program on Windows has no console: borrow the parent's, or open one under a debugger,
// so that output shows up somewhere. Elsewhere the terminal is inherited and nothing is done.
void attachToConsole();

// "--hidden" anywhere in the raw command line (case-sensitive): the start-with-the-OS entry
// passes it, and the window then waits for the application to show it.
bool startedHidden(int argc, char **argv);

// The path the desktop should start the program by (the start-with-OS entry). A package lays the
// program out as <root>/lib/velmora/vel_mora beside its libraries, with <root>/bin/velmora linking
// to it: when that link leads to this very program, the link, which stays put across updates of
// the private folder. Otherwise, and on Windows, the program's own path.
QString launcherPath(const QString &programPath);

// Keeps the window's title bar in the user's light or dark choice, also when it changes, where
// the program draws that choice itself (Windows). False where the desktop does it.
bool followSystemTitleBarTheme(quintptr nativeWindow);

// Development builds only: trusts the platform simulator's authority where the TLS back end looks.
// Windows' Schannel checks against the system's stores, not the CA list Qt is given, so the
// authority goes into the current user's Root store. Elsewhere Qt's list is enough: true, nothing
// done.
bool trustAuthorityInSystemStore(const QList<QByteArray> &authoritiesDer);

// A fatal signal (Linux) leaves its name and the stack in the log, written to the descriptor
// read when the signal comes (-1: nowhere), before the process ends as it would have. False
// where nothing is done (Windows).
bool recordFatalSignals(const std::atomic<int> &logDescriptor);

} // namespace velmora
