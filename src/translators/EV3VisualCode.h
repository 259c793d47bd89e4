#pragma once
// The generated EV3 C++ of a block program written again as Python (for the
// brick's "ev3" module) or as EV3 BASIC.

#include <QJsonObject>
#include <QString>

namespace studio::EV3VisualCode {

// "cpp" returns the source as it is; "python" and "basic" render it; any other
// key gives an empty text. A construct without a rendering gives an empty text
// and one message in *errorOut.
QString generate(const QString &source, const QJsonObject &portNames, const QString &language,
                 QString *errorOut = nullptr);

// "Python", "BASIC" or "C++".
QString languageTitle(const QString &language);

// The Python command table is read once per run; tests point it at their own
// file (an empty path restores the installation's) and drop what was read.
void setPythonCommandsFileForTests(const QString &path);

} // namespace studio::EV3VisualCode
