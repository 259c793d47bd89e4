#pragma once
// The EV3 Python route: the installation's lowering script turns a program
// into a tree for the bytecode generator, or into C++ for the native build.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace EV3Python {

struct BuildResult
{
    QByteArray image;
    QString error;
    qint32 line = 0;
    QString cpp;
    QString reason;
    QJsonObject configuration;
};

BuildResult build(const QString &source, const QJsonObject &configuration, const QString &python, int native);
QJsonArray commands();
QJsonArray translateDiagnostics(const QJsonArray &diagnostics);
QString fixLineDirectives(const QString &cpp, const QString &sourcePath);
QString runtimeFile(const QString &name);
QString translateMessage(const QJsonObject &message);
QString tr(const char *text);

// The reply of the script as build reads it; exposed for tests and fuzzing.
BuildResult buildFromReply(const QByteArray &output, bool exitedNormally, int exitCode,
                           const QJsonObject &configuration);

// Tests only: waits are multiplied by scale; the run-time folder is replaced.
void setTimeScaleForTests(double scale);
void setRuntimeFolderForTests(const QString &folder);

} // namespace EV3Python
