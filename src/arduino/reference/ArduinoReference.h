// The Arduino command reference: the records of "standard.json" and
// "libraries.json" (read once per process), the completion list, the basic
// command groups and the help page of one record.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace studio::arduino {

struct BasicCommandGroup
{
    QString title;
    QStringList names;
};

QJsonArray referenceCommands();
QJsonObject referenceCommand(const QString &id);
QJsonObject referenceSummary();
// Records merged by "name" (later signatures join "overloads"), libraries
// and constructors left out, each with "referenceId".
QJsonArray referenceCompletionEntries();
const QList<BasicCommandGroup> &basicCommandGroups();

// The self-contained HTML help page of a command record.
QString referenceHelpHtml(const QJsonObject &command, bool light);

// The folders tried in order: beside the program, the working directory
// (developer builds only), the source tree twice.
QStringList referenceFolderCandidates();

// Reference files larger than this are not read.
inline constexpr qint64 kReferenceFileLimit = 32 * 1024 * 1024;

// Test hook: forget what was loaded; with folders, search those instead.
void resetArduinoReferenceForTests(const QStringList &folders = {});

} // namespace studio::arduino
