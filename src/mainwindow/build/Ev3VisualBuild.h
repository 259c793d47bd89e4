#pragma once
// The translation step of an EV3 block program uploaded as Python or BASIC:
// the text is written into its build folder and turned into a bytecode image
// or into C++ for the native build. No widgets; the window shows the result.

#include "core/ProgramLanguage.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace studio {

struct Ev3VisualBuild
{
    QString sourcePath;        // the written .py or .bas file
    QString writeError;        // the file could not be written (nothing else was done)
    QByteArray image;          // a bytecode image
    QString cpp;               // Python: the C++ text of the native build
    QString cppFile;           // BASIC: the generated C++ file
    QJsonObject configuration; // the robot configuration of the build
    QString error;             // the translator's message
};

// language is Python or BASIC; bytecode asks BASIC for an image (else
// C++); python is the interpreter of the Python translation.
Ev3VisualBuild buildEv3VisualProgram(const QString &text, ProgramLanguage language, const QString &name,
                                     const QString &folder, const QJsonObject &configuration, bool bytecode,
                                     const QString &python);

} // namespace studio
