#pragma once

// What the EV3 brick menu shows for the brick's replies, apart from the link.

#include <QByteArray>
#include <QString>

namespace studio {

struct Ev3OutputReport
{
    QString warning; // a warning box text, or empty
    QString output;  // text for the output pane, or empty
};

// Where the last native program's output is: an empty folder explains why
// there is none (nothing uploaded yet, or a bytecode program).
QString ev3OutputFolderProblem(const QString &nativeProgramFolder, const QString &lastProgramPath);

// After reading "output.log": a failed read (this read only) warns with the
// link's text; otherwise the heading and the file's text, an empty file
// giving the heading alone.
Ev3OutputReport ev3OutputReport(bool readOk, const QByteArray &bytes, const QString &error);

// "7.85 В" for a voltage; empty for a negative (failed) reading.
QString ev3VoltageText(double volts);

} // namespace studio
