#pragma once
// NXC programs of NXT robots translated into C++ for the 2D run: the program
// and its local headers become nxc_program.cpp and one generated header per
// local header, over the runtime's nxt/nxc_runtime.h (namespace kelvaris::nxc).

#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>

namespace studio {

constexpr qint64 nxcMaxSourceBytes = 2 * 1024 * 1024;
constexpr int nxcMaxIncludeDepth = 32;
constexpr int nxcMaxTranslations = 128;

// One text edit: `length` characters at `position` replaced by `text`.
struct NxcEdit
{
    int position = 0;
    int length = 0;
    QString text;
};

struct NxcTranslator
{
    QString outputFolder;
    QString runtimeBase;
    QString error;
    QMap<QString, QString> generatedHeaders;
    QSet<QString> headersInProgress;
    QMap<QString, QString> tasks;
    QSet<QString> functions;
    QSet<QString> macros;
    QMap<QString, QSet<QString>> callGraph;
    int translateCount = 0;

    bool translate(QString source, const QString &fileName, QString *output, bool isMain, int depth);
};

// NXC's sensor values, time spans and note frequencies (SENSOR_1, MS_500,
// SEC_1, MIN_1, TONE_C4 …): macros of nxc_runtime.h, left unqualified.
const QSet<QString> &nxcConstantFamilies();

// The path written as a C string: "/" separators, backslashes doubled, quotes,
// line feeds and carriage returns escaped.
QString cStringLiteral(const QString &path);
// Writes the UTF-8 text through the one writer unless the file already holds it.
bool writeFileIfChanged(const QString &path, const QString &text, QString *error);
// "file:line:1: error: text".
QString nxcErrorText(const QString &file, int line, const QString &text);

// The path of the written nxc_program.cpp, or empty with *error set.
QString translateNxcFile(const QString &path, const QString &outputFolder, const QJsonObject &robot, QString *error);
QString translateNxcProgram(const QString &source, const QString &fileName, const QString &outputFolder,
                            const QJsonObject &robot, QString *error);

} // namespace studio
