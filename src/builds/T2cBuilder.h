#pragma once
// The Quelta controllers' C builds: runs of runtime/quelta/t2c/builder.py.

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <QStringList>

namespace studio {

// Runs the builder script with the given sub-command arguments, writes
// stdinData to it and waits up to limitMs for its end. Returns its standard
// output, or an empty string on any failure with *error set.
QString runT2cBuilder(const QStringList &arguments, const QByteArray &stdinData, QString *error, int limitMs);

// The builder's play form of a program (line ends made "\n").
QString t2cPlayProgram(const QString &path, const QString &language, QString *error);
// The C text of a block program.
QString t2cVisualSource(const QString &programText, QString *error, const QString &board);
// The form of a program that the 2D simulation runs.
QString t2cLauncherSource(const QString &path, const QString &programText, QString *error, const QString &board,
                          const QString &language);
// Compiles sourcePath into the controller image outputPath and returns its bytes.
QByteArray buildT2cBrick(const QString &sourcePath, const QString &outputPath, QString *error, const QString &board);

// The starter C program of the Quelta controllers T2, W2 and T3.
QString t2cDefaultSource();
// The board's command catalogue (an empty array when missing or not an array).
QJsonArray t2cBoardCommandsPath(const QString &board);

// Tests shrink the builder's waits (start, run limit, kill) by this factor
// and may point the runs at another builder folder (empty: the installation's).
void setT2cBuilderTimeScale(double scale);
void setT2cBuilderFolderForTests(const QString &folder);

} // namespace studio
