#pragma once
// Light analysis of Python imports over masked text (no parser): where the
// leading import section ends, which names imports bind, hand-written
// declarations, and adding the device imports a program needs.

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace studio {

struct PythonImportSection
{
    int codeStart = 0;
    int importsEnd = 0;
};

struct SnippetImports
{
    QString snippet;
    int position = 0;
    QString importText;
};

PythonImportSection pythonImportSection(const QString &source, const QString &masked);
QSet<QString> pythonImportedNames(const QString &masked);
QString blankPythonImports(const QString &masked);
QString findPythonDeclaration(const QString &text, const QStringList &names);
bool isDeclaredByHand(const QString &text, const QString &name);
bool usesPythonAttribute(const QString &text, const QString &name);
QStringList pythonDeviceModules(bool spike);
QString importInsertionText(const QString &source, int position, const QStringList &lines);
QString addDeviceImports(const QString &source, const QJsonObject &robot, bool forcePortImport);
SnippetImports ensureSpikeImports(const QString &program, const QJsonObject &robot, const QString &snippet,
                                  const QStringList &imports);

} // namespace studio
