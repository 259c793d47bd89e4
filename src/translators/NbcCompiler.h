#pragma once
// The NXT side of the installation: the runtime base, the NBC compiler that
// builds NXC programs into .rxe files for the brick, the starter program and
// the NXT command catalogue.

#include <QJsonArray>
#include <QString>
#include <QStringList>

namespace studio {

// The application folder's "runtime" when it holds nxt/nxc_runtime.h, else
// the source tree's (NBC's include folder is its "nxt").
QString nxtRuntimeBase();

// The NBC program: the "tools/nbc" setting when set (never replaced by a
// search), else the installation's toolchain folders, else the search path;
// empty with *error set when there is none.
QString findNbcCompiler(QString *error);

// NBC's argument list for one program; "-EF" for the enhanced firmware.
QStringList nbcArguments(const QString &source, const QString &output, bool enhancedFirmware);

// Builds <outputFolder>/<complete base name>.rxe with NBC, waiting for it (at
// most 5 s to start, 30 s to run, 1 s after a kill). A failed build leaves no
// .rxe; *log gets NBC's output or the reason.
bool compileRxe(const QString &source, const QString &outputFolder, QString *rxePath, QString *log,
                bool enhancedFirmware = false);

// Scales the three waits of compileRxe (tests only; 1 ships).
void setNbcTimeScaleForTests(double scale);

QString defaultNxcProgram();

// The top-level array of resources/nxt/commands.json, or an empty array.
QJsonArray loadNxtCommands();

} // namespace studio
