#pragma once

#include "core/ProgramLanguage.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QTextCursor>

class QPlainTextEdit;

namespace studio::CommandBrowser {

// The one-line syntax of a catalogue entry.
QString commandSyntax(const QJsonObject &entry);
// The example (or the snippet) with placeholders resolved.
QString commandExample(const QJsonObject &entry);
// "if", "if-else", "while" and "for" templates, Python forms for Python.
QJsonArray controlSnippets(ProgramLanguage language);
// A multi-line snippet re-indented for the cursor's line.
QString insertIndented(const QTextCursor &cursor, const QString &text);
// Inserts the snippet at the cursor and selects placeholder 1.
void insertCommand(QPlainTextEdit *editor, const QJsonObject &entry);
// The commands with "referenceHtml" from the <div id> pieces of a reference file.
QJsonArray loadReferenceHtml(const QJsonArray &commands, const QString &path);
// Translates the "#" comments of Python code, strings left alone.
QString translateCodeComments(const QString &code);
// The help page of a catalogue entry.
QString commandHelpHtml(const QJsonObject &entry);

} // namespace studio::CommandBrowser
