#pragma once

// A build tool with everything it starts: compilers run helpers (cc1plus,
// as, ld), and Ninja moves each command into a process group of its own.
// Killing only the program that was started leaves those running.

#include <QProcess>

namespace studio {

// The process started next (and on every later start) leads a process group
// of its own. Call before start().
void useOwnProcessGroup(QProcess &process);

// Stops the process and every process it started, directly or further down,
// also those that moved to groups of their own: all are frozen first, so
// none can start more, then killed. Returns once none of them runs any more
// and the process itself has been reaped (its finished signal has been
// emitted to whoever is still connected).
void endProcessTree(QProcess &process);

} // namespace studio
