#pragma once
// Small helpers of the project commands that need no window.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace studio {

// The list with path first, its other occurrences removed, at most max entries.
QStringList withRecentFirst(QStringList list, const QString &path, int max = 10);
// A new private working folder under the application's local data folder.
QString createWorkspaceDirectory();
// Whether the path names a single-file bundle by its suffix.
bool isBundlePath(const QString &path);

} // namespace studio

#include "core/Prompts.h"

class QWidget;

namespace studio {

// The three-button save question: Save (default), Discard or Cancel.
Prompts::Button askSaveChanges(Prompts &prompts, QWidget *parent, const QString &title, const QString &text);
// The new project file: asked, given its suffix and its own folder; empty
// when cancelled or refused (the refusal is shown).
QString askProjectFilePath(Prompts &prompts, QWidget *parent, const QString &suggested, const QString &currentFolder);
// The canonical path, or the absolute path of a file that does not exist.
QString canonicalPathOf(const QString &path);

} // namespace studio

namespace studio {

// The name typed for a new project file, with the language's suffix added
// when it has none; empty when it names a folder, another language's file or
// holds a forbidden character.
QString acceptedAddedFileName(const QString &typed, const QString &suffix, const QStringList &accepted);

} // namespace studio

namespace studio {

// The installer component of an Arduino board key (the Uno for any other key).
unsigned arduinoBoardComponent(const QString &board);
// Starter texts of new programs, UTF-8.
QByteArray starterProgramText(const QString &controller, const QString &spikeProfile);
QByteArray vexStarterProgram(bool python);

} // namespace studio

namespace studio {

// File tests of the project files panel.
bool isSourceFile(const QString &path);
bool isSourceOrHeaderFile(const QString &path);
bool isSkippedFolder(const QString &name);

} // namespace studio
