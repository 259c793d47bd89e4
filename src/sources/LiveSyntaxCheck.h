#pragma once
// The live syntax check: a platform compiler in syntax-only mode on the
// editor's text (standard input), whose diagnostics go back to the editor.
// One check per editor counts; a newer one supersedes and kills it.

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

#include <functional>

namespace studio {

// Receives the diagnostics of a check that still counts.
using LiveDiagnosticsTarget = std::function<void(quint64 token, const QJsonArray &diagnostics)>;

struct NativeCheckSetup
{
    QString applicationFolder; // empty: the application's folder
    int killAfterMs = 10000;
};

struct NativeCheckCommand
{
    bool valid = false;
    QString program;
    QStringList arguments;
    QString prelude;
    QString source; // the text after the platform's rewrite
};

// The compiler call for a source, or an invalid command when no platform
// rule applies (or the EV3 task rewrite fails).
NativeCheckCommand nativeCheckCommand(const QString &filePath, const QString &sourceText, const QJsonObject &robot,
                                      const QString &boardId, const NativeCheckSetup &setup = {});

// Declarations of a sketch's top-level functions, so calls before a
// definition are no errors (the Arduino build adds them too).
QString sketchPrototypes(const QString &sketch);
// The sketch with those declarations where the Arduino builder puts them:
// after the sketch's types and includes, on the line of its first function,
// with "#line" marks so diagnostics keep the sketch's line numbers. (The
// checked text is thus not the bare "#include <Arduino.h>" prelude followed
// by the sketch: a prototype naming a type of the sketch needs the type.)
QString sketchWithPrototypes(const QString &sketch);

void runNativeCheck(QPlainTextEdit *editor, quint64 token, const QString &filePath, const QString &sourceText,
                    const QJsonObject &robot, const QString &boardId, const QMap<QString, QString> &sketchFiles,
                    const LiveDiagnosticsTarget &target, const NativeCheckSetup &setup = {});

// For editors with an applyLiveDiagnostics(token, diagnostics) member.
template <class Editor>
void runNativeCheck(Editor *editor, quint64 token, const QString &filePath, const QString &sourceText,
                    const QJsonObject &robot, const QString &boardId, const QMap<QString, QString> &sketchFiles,
                    const NativeCheckSetup &setup = {})
{
    runNativeCheck(
        editor, token, filePath, sourceText, robot, boardId, sketchFiles,
        [editor](quint64 t, const QJsonArray &diagnostics) { editor->applyLiveDiagnostics(t, diagnostics); }, setup);
}

} // namespace studio
