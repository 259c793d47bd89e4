#pragma once

// The interpreter and environment of every Python child process of the
// studio: the setting "tools/python", else python3 or python on PATH.

#include <QProcessEnvironment>
#include <QString>

namespace studio {

// The interpreter to start, or empty (with the reason in `error`) when none
// is usable.
QString findPythonInterpreter(QString *error = nullptr);
// The system environment without PYTHONHOME/PYTHONPATH, UTF-8 and unbuffered.
QProcessEnvironment pythonProcessEnvironment();

} // namespace studio
