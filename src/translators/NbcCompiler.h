#pragma once
// Where the NXT side of the installation is: the runtime base and the NBC
// compiler that builds NXC programs into .rxe files for the brick.

#include <QString>

namespace studio {

// The application folder's "runtime" (NBC's include folder is its "nxt").
QString nxtRuntimeBase();

// The NBC program: the "tools/nbc" setting when set (never replaced by a
// search), else the installation's toolchain folders, else the search path;
// empty with *error set when there is none.
QString findNbcCompiler(QString *error);

} // namespace studio
