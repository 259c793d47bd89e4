// What the editor knows of the commands under the text: lookup, completion,
// signature help, tool tips and the context menu.
#include "editor/CodeEditor.h"
#include "editor/CodeModel.h"
#include "editor/CompletionModel.h"
#include "core/Localization.h"
#include "core/PasteGuard.h"
#include "editor/CommandCategories.h"
#include "editor/CommandEntryText.h"
#include "editor/CppHighlighter.h"
#include "editor/DialectScanners.h"
#include <QCompleter>
#include <QScrollBar>
#include <QAbstractItemView>
#include <QLabel>
#include <QMenu>
#include <QToolTip>
#include <QStandardItemModel>

namespace studio {

// --- command lookup --------------------------------------------------------

void CodeEditor::rebuildCommandIndex()
{
    // The index starts empty, so a smaller catalogue leaves no stale commands behind. A revision
    // of -1 matches no document, which makes memberOwnerClass rebuild the variable table on its
    // next lookup by variable.
    commandIndex.clear();
    ownerClasses.clear();
    variableTypes.clear();
    variableTypesRevision = -1;
    // Aliases are counted in a pass of their own because the loop below must already know, at the
    // first command, whether a later one claims the same alias.
    QHash<QString, int> aliasCounts;
    for (const QJsonValue &value : std::as_const(commands)) {
        for (const QJsonValue &alias : value.toObject().value(QLatin1String("completionAliases")).toArray())
            ++aliasCounts[alias.toString()];
    }
    for (const QJsonValue &value : std::as_const(commands)) {
        const QJsonObject command = value.toObject();
        // Keys use "." for "::", the same spelling commandForExpression produces, so both forms
        // find one entry. insert() replaces, so of two commands with the same name the later one
        // stays.
        const QString key = QString(commandName(command)).replace(QLatin1String("::"), QLatin1String("."));
        if (!key.isEmpty())
            commandIndex.insert(key, command);
        const QString owner = command.value(QLatin1String("ownerClass")).toString();
        const QString member = command.value(QLatin1String("memberName")).toString();
        // A class counts as an owner even when the entry names no member; with a member, the
        // command can also be found as "owner.member", whatever its own name is.
        if (!owner.isEmpty()) {
            ownerClasses.insert(owner);
            if (!member.isEmpty())
                commandIndex.insert(owner + QLatin1Char('.') + member, command);
        }
        for (const QJsonValue &aliasValue : command.value(QLatin1String("completionAliases")).toArray()) {
            const QString alias = aliasValue.toString();
            const QString aliasKey = QString(alias).replace(QLatin1String("::"), QLatin1String("."));
            // An alias does not displace a key that is already there, while a real name of a later
            // command may still replace an alias.
            if (aliasKey.isEmpty() || commandIndex.contains(aliasKey))
                continue;
            // A bare alias is indexed only when it was counted once. If two commands list "run",
            // its count is 2 and it gets no key, since the choice would be arbitrary; a dotted
            // alias says more, so the first command to list it takes it.
            if (aliasKey.contains(QLatin1Char('.')) || aliasCounts.value(alias) == 1)
                commandIndex.insert(aliasKey, command);
        }
    }
    variableScan.setOwners(ownerClasses);
    variableScanEdits.clear();
}

// Resolves what stands left of the last dot: a class name stands for itself, a variable gives the
// class found by the scan, and an unknown receiver gives an empty string. The receiver must
// already be spelled with dots.
QString CodeEditor::memberOwnerClass(const QString &receiver)
{
    if (receiver.isEmpty())
        return {};
    if (ownerClasses.contains(receiver))
        return receiver;
    // The document's revision grows with its edits, so lookups between two edits share one table.
    // The waiting edits are replayed in the order they were made, because each position refers to
    // the text its predecessor left.
    if (variableTypesRevision != document()->revision()) {
        variableTypesRevision = document()->revision();
        for (const TextEdit &edit : variableScanEdits)
            variableScan.edit(edit.position, edit.removed, edit.added);
        variableScanEdits.clear();
        // characterCount() includes the final paragraph separator, so "ab" counts 3 and the plain
        // text is one shorter. A differing length shows that the replayed text has drifted from
        // the document, and the whole text is scanned again.
        if (!variableScan.isValid() || variableScan.text().size() != document()->characterCount() - 1)
            variableScan.scan(documentText());
        variableTypes = variableScan.types();
    }
    return variableTypes.value(receiver);
}

// Keeps an edit for the variable table, as plain text, while the table is in
// use; a large edit, or too many, make it scan afresh.
void CodeEditor::noteVariableScanEdit(int position, int removed, int added)
{
    // Without a valid scan there is nothing to carry forward: the next lookup reads the full text
    // anyway.
    if (!variableScan.isValid())
        return;
    // The limits bound both the memory held here and the replay at the next lookup. Up to 256
    // edits wait; the one after that discards them all, and later edits return at the check above
    // until a new scan is made.
    if (added > 4096 || removed > 4096 || variableScanEdits.size() >= 256) {
        variableScan.invalidate();
        variableScanEdits.clear();
        return;
    }
    // The added text is copied now, since further edits may have changed or moved it by the time
    // the entry is replayed.
    variableScanEdits.push_back(TextEdit{position, removed, plainTextAt(position, added)});
}

// The range is cut at the end of the plain text, which keeps the cursor positions valid. For "abc"
// with position 1 and length 5 the end is min(6, 3) = 3 and the result is "bc"; a start at or past
// the end gives an empty string.
QString CodeEditor::plainTextAt(int position, int length)
{
    const int end = std::min(position + length, document()->characterCount() - 1);
    QString text;
    if (end > position) {
        QTextCursor cursor(document());
        cursor.setPosition(position);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        text = cursor.selectedText();
        // As toPlainText gives it.
        for (QChar &c : text) {
            // selectedText() marks block ends with a paragraph separator where toPlainText() has a
            // newline. Each replacement is one character for one, so document positions still
            // match the offsets in the result.
            const char16_t u = c.unicode();
            if (u == 0xfdd0 || u == 0xfdd1 || u == QChar::ParagraphSeparator || u == QChar::LineSeparator)
                c = QLatin1Char('\n');
            else if (u == QChar::Nbsp)
                c = QLatin1Char(' ');
        }
    }
    return text;
}

// Keeps the code model up to date with an edit; re-colouring reports the
// same text again, which changes nothing. A large edit makes it anew.
void CodeEditor::noteCodeModelEdit(int position, int removed, int added)
{
    // No model has been asked for yet, or it was dropped; codeModel() will build it from the
    // current text.
    if (!codeModelCache)
        return;
    // Equal counts are let through at any size because re-colouring reports itself that way.
    // Re-colouring 10000 characters gives 10000 removed and 10000 added, and the model survives
    // it.
    if (removed != added && (removed > 4096 || added > 4096)) {
        codeModelCache.reset();
        return;
    }
    // Re-colouring may take in the last block's end, past the plain text.
    const int plain = document()->characterCount() - 1;
    // With 10 characters of plain text, a report of 11 removed and 11 added at position 0 becomes
    // 10 and 10. Both counts shrink together so that the edit stays neutral in length.
    if (removed == added && position + added > plain)
        removed = added = std::max(0, plain - position);
    // A refused edit or a length that no longer matches the document drops the model, so that
    // signature help does not work with shifted positions. The next codeModel() call makes a new
    // one.
    if (!codeModelCache->edit(position, removed, plainTextAt(position, added))
        || codeModelCache->text.size() != document()->characterCount() - 1)
        codeModelCache.reset();
}

// Turns "::" and "->" into dots and splits at the last one. If the table says that m is a Motor,
// "m->run" becomes "m.run" and is looked up as "Motor.run". Once the owner is known, a missing
// member gives an empty object; only an unknown receiver leads to a lookup of the text as written.
QJsonObject CodeEditor::commandForExpression(const QString &expression)
{
    if (expression.isEmpty())
        return {};
    QString text = expression;
    text.replace(QLatin1String("::"), QLatin1String(".")).replace(QLatin1String("->"), QLatin1String("."));
    const int dot = int(text.lastIndexOf(QLatin1Char('.')));
    if (dot >= 0) {
        const QString owner = memberOwnerClass(text.left(dot));
        if (!owner.isEmpty())
            return commandIndex.value(owner + QLatin1Char('.') + text.mid(dot + 1));
    }
    return commandIndex.value(text);
}

// Finds the member chain under the point and looks it up as a whole, so pointing at "m" in "m.run"
// also gives the command of "m.run". Other languages, and C++ without a catalogue, get an empty
// object.
QJsonObject CodeEditor::commandAt(const QPoint &viewportPosition)
{
    if (m_language != ProgramLanguage::Cpp || !commandsSet)
        return {};
    const QTextCursor cursor = cursorForPosition(viewportPosition);
    const int column = cursor.positionInBlock();
    static const QRegularExpression expression(QStringLiteral("[A-Za-z_]\\w*(?:(?:\\.|::|->)[A-Za-z_]\\w*)*"));
    for (auto it = expression.globalMatch(cursor.block().text()); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Both ends count as inside because a cursor position lies between characters: a word at
        // columns 4 to 6 ends at 7, and the position just behind it still hits.
        if (match.capturedStart() <= column && column <= match.capturedEnd())
            return commandForExpression(match.captured());
    }
    return {};
}

// --- completion ------------------------------------------------------------

QString CodeEditor::completionPrefix() const
{
    // The result is both the completer's filter and the text that insertCompletion replaces, so
    // the two must agree on where it starts.
    const QTextCursor cursor = textCursor();
    const QString before = cursor.block().text().left(cursor.positionInBlock());
    // The optional last dot keeps "motor." whole, which lets chooseMemberCompletion see the
    // receiver before a member is typed. For "x = motor.ru" this gives "motor.ru", while the
    // qualified pattern below gives "ru".
    static const QRegularExpression dotted(
        QStringLiteral("[\\p{L}_][\\p{L}\\p{N}\\p{M}_]*(?:\\.[\\p{L}_][\\p{L}\\p{N}\\p{M}_]*)*\\.?$"),
        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression qualified(
        QStringLiteral("(?:[A-Za-z_][A-Za-z_0-9]*::)*(?:[A-Za-z_][A-Za-z_0-9]*)?$"));
    // Dotted prefixes are for languages whose completions are dotted names; C++ has those only
    // with a catalogue.
    const bool useDotted = m_language == ProgramLanguage::Python || (m_language == ProgramLanguage::Cpp && commandsSet);
    return (useDotted ? dotted : qualified).match(before).captured();
}

void CodeEditor::setCompletionModel(QAbstractItemModel *model)
{
    // The old model must be read before it is replaced. Member models are children of the editor,
    // not of the completer, so setModel() does not delete them and it is done here; the main model
    // is kept because it is shown again later.
    QAbstractItemModel *previous = m_completer->model();
    m_completer->setModel(model);
    if (previous && previous != mainCompletionModel && previous != model)
        previous->deleteLater();
}

// After "receiver." of a catalogue class the completer offers that class's
// members, elsewhere the main list; the model changes only with the receiver.
void CodeEditor::chooseMemberCompletion(const QString &prefix)
{
    // The key joins the receiver and its class. Going from "m.r" to "m.ru" leaves it at "m|Motor"
    // and the rows stay, while declaring m with another class changes it and builds new rows. An
    // empty key stands for the main list.
    const int dot = int(prefix.lastIndexOf(QLatin1Char('.')));
    const QString receiver = dot >= 0 ? prefix.left(dot) : QString();
    const QString owner = memberOwnerClass(receiver);
    const QString key = owner.isEmpty() ? QString() : receiver + QLatin1Char('|') + owner;
    if (key == memberCompletionKey)
        return;
    if (key.isEmpty())
        setCompletionModel(mainCompletionModel);
    else
        setCompletionModel(memberCompletionModel(receiver, owner));
    memberCompletionKey = key;
}

// The members of the catalogue class `owner` as "receiver.member" rows.
QStandardItemModel *CodeEditor::memberCompletionModel(const QString &receiver, const QString &owner)
{
    // The map holds one row per member text, so of several entries for the same member the last
    // one remains. The receiver is part of the text because the completion prefix contains it and
    // accepting a row replaces all of that prefix.
    QMap<QString, QJsonObject> members;
    for (const QJsonValue &value : std::as_const(commands)) {
        const QJsonObject command = value.toObject();
        const QString member = command.value(QLatin1String("memberName")).toString();
        if (command.value(QLatin1String("ownerClass")).toString() == owner && !member.isEmpty())
            members.insert(receiver + QLatin1Char('.') + member, command);
    }
    QStringList texts = members.keys();
    // The map's keys come out in case-sensitive order, and the stable sort keeps that order for
    // names that differ only in case.
    std::stable_sort(texts.begin(), texts.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // The editor is the parent until setCompletionModel replaces this model and schedules its
    // deletion.
    auto *model = new QStandardItemModel(this);
    const QColor text = m_editorPalette.color(QPalette::Text);
    for (const QString &entry : std::as_const(texts)) {
        const Ev3CommandHelp record = helpFromCatalogEntry(members.value(entry));
        auto *item = new QStandardItem(entry);
        item->setData(entry, Qt::UserRole);
        item->setEditable(false);
        item->setToolTip(record.signature + QLatin1Char('\n') + Localization::translate(record.description));
        item->setIcon(completionIcon(record, m_colouredCommands, text));
        item->setForeground(m_colouredCommands ? themedCategoryColor(record.color, lightTheme) : text);
        model->appendRow(item);
    }
    return model;
}

void CodeEditor::updateCompletion(bool force)
{
    QAbstractItemView *popup = m_completer->popup();
    const QTextCursor cursor = textCursor();
    if (m_language == ProgramLanguage::Python) {
        const QTextBlock block = cursor.block();
        // The state of the previous block tells whether this line begins inside a string left open
        // above it. The first line has no predecessor and uses -1, the state a block has by
        // default.
        const PythonLineScan scan = analysePythonLine(block.text().left(cursor.positionInBlock()),
                                                      block.previous().isValid() ? block.previous().userState() : -1);
        if (scan.insideString || scan.hasComment) {
            popup->hide();
            return;
        }
    }
    const QString prefix = completionPrefix();
    // The model is chosen before the prefix is set, because the completer filters the rows of
    // whichever model it holds at that moment.
    if (m_language == ProgramLanguage::Cpp && commandsSet)
        chooseMemberCompletion(prefix);
    // While typing, one character is too little: "a" hides the popup, "ab" may show it. A forced
    // call goes on even with an empty prefix.
    if (!force && prefix.size() <= 1) {
        popup->hide();
        return;
    }
    m_completer->setCompletionPrefix(prefix);
    popup->setCurrentIndex(m_completer->completionModel()->index(0, 0));
    const QRect cr = cursorRect();
    if (!cr.intersects(viewport()->rect())) {
        popup->hide();
        return;
    }
    // cursorRect() is in viewport coordinates and the completer is given the editor's, so the
    // viewport's offset is added. The three extra pixels above and below keep the popup off the
    // text line.
    QRect rect = cr.translated(viewport()->mapTo(this, QPoint(0, 0))).adjusted(0, -3, 0, 3);
    // At least 250 pixels, or the widest entry plus the scroll bar and a margin, but the
    // viewport's width has the last word: in a viewport of 200 pixels the popup is 200 wide.
    const int width =
        std::min(std::max(250, popup->sizeHintForColumn(0) + popup->verticalScrollBar()->sizeHint().width() + 10),
                 viewport()->width());
    rect.setWidth(width);
    const QScreen *screen = this->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 800, 800);
    // The larger side decides the number of rows, as the completer can open upwards where there is
    // little room below. With 86 pixels at best and rows of 20, (86 - 6) / 20 gives 4 rows; the
    // result stays between 1 and 6.
    const int above = mapToGlobal(rect.topLeft()).y() - available.top();
    const int below = available.bottom() - mapToGlobal(rect.bottomLeft()).y();
    const int rowHeight = std::max(fontMetrics().height(), popup->sizeHintForRow(0));
    m_completer->setMaxVisibleItems(std::clamp((std::max(above, below) - 6) / std::max(1, rowHeight), 1, 6));
    m_completer->complete(rect);
}

// Replaces the whole prefix left of the cursor: after "motor.ru", choosing "motor.run" replaces
// all 8 characters. The text must therefore carry the receiver too. textCursor() returns a copy,
// so the moved cursor is set back.
void CodeEditor::insertCompletion(const QString &text)
{
    const int length = int(completionPrefix().size());
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, length);
    cursor.insertText(text);
    setTextCursor(cursor);
}

// --- signature help, tool tips, context menu ---------------------------------

CodeModel &CodeEditor::codeModel()
{
    // Built on first demand, since many edits happen without anyone needing it. Do not hold the
    // returned reference across an edit: noteCodeModelEdit may drop the model.
    if (!codeModelCache)
        codeModelCache = std::make_shared<CodeModel>(documentText(), m_language == ProgramLanguage::Python);
    return *codeModelCache;
}

QList<QStringList> CodeEditor::callSignatures(const CallContext &call)
{
    QList<QStringList> result;
    CodeModel &model = codeModel();
    const QList<SignatureKey> keys = model.lookupKeys(call);
    // This document is asked first, then the other tabs, then the catalogue, so a function the
    // user declares hides a command of the same name. Within a source the keys are tried in order
    // and the first with a result ends the search.
    for (const SignatureKey &key : keys) {
        result += model.signaturesFor(key);
        if (!result.isEmpty())
            return result;
    }
    result = otherTabSignatures(keys);
    if (!result.isEmpty())
        return result;
    return catalogueSignatures(call, keys);
}

// The signatures that the other editors of the same language in this tab
// widget declare (a Python key names the other file's module first).
QList<QStringList> CodeEditor::otherTabSignatures(const QList<SignatureKey> &keys)
{
    QList<QStringList> result;
    const bool python = m_language == ProgramLanguage::Python;
    // A tab widget keeps its pages inside an inner container, so the direct parent is not enough
    // and the chain is climbed. An editor outside any tab widget has no neighbours to ask.
    QWidget *ancestor = parentWidget();
    while (ancestor && !qobject_cast<QTabWidget *>(ancestor))
        ancestor = ancestor->parentWidget();
    auto *tabs = qobject_cast<QTabWidget *>(ancestor);
    if (!tabs)
        return result;
    for (int i = 0; i < tabs->count() && result.isEmpty(); ++i) {
        auto *other = qobject_cast<CodeEditor *>(tabs->widget(i));
        if (!other || other == this || other->languageKind() != m_language)
            continue;
        QString prefix;
        if (python) {
            QString path = tabs->widget(i)->property("path").toString();
            if (path.isEmpty())
                path = tabs->tabText(i);
            // The module name is the file name without its last suffix: "tools/drive.py" gives the
            // prefix "drive.". Without a path property, the tab's title serves as the file name.
            prefix = QFileInfo(path).completeBaseName() + QLatin1Char('.');
        }
        for (const SignatureKey &key : keys) {
            if (!result.isEmpty())
                break;
            SignatureKey local = key;
            if (python) {
                // The prefix must begin the name or follow a dot. "drive.turn" and
                // "pkg.drive.turn" both become "turn", but in "overdrive.turn" the prefix is found
                // at 4 behind an "r", so the key is skipped.
                const int at = int(key.name.lastIndexOf(prefix));
                if (at < 0 || (at > 0 && key.name.at(at - 1) != QLatin1Char('.')))
                    continue;
                local.name = key.name.mid(at + prefix.size());
            }
            // This may build the other editor's model if it has none yet. The first tab with a
            // result ends the outer loop as well.
            result += other->codeModel().signaturesFor(local);
        }
    }
    return result;
}

// The signatures of the language's command catalogue (or of the EV3 help
// table when no catalogue is set) for the call.
QList<QStringList> CodeEditor::catalogueSignatures(const CallContext &call, const QList<SignatureKey> &keys)
{
    QList<QStringList> result;
    const bool python = m_language == ProgramLanguage::Python;
    // A command contributes its main signature and one parameter list for each of its overloads.
    const auto addCommand = [&](const QJsonObject &command) {
        appendParameterList(result, commandSignature(command), python);
        for (const QJsonValue &overload : command.value(QLatin1String("overloads")).toArray())
            appendParameterList(result, overload.toString(), python);
    };
    if (python || m_language == ProgramLanguage::Nxc || m_language == ProgramLanguage::Basic) {
        const QJsonArray &array = python                               ? pythonCommands
                                  : m_language == ProgramLanguage::Nxc ? nxcCommands
                                                                       : basicCommands;
        const Qt::CaseSensitivity sensitivity =
            m_language == ProgramLanguage::Basic ? Qt::CaseInsensitive : Qt::CaseSensitive;
        // The whole array is searched, so several entries with the same name all add their
        // signatures. The break keeps one entry from being added twice when two keys match it.
        for (const QJsonValue &value : array) {
            const QJsonObject command = value.toObject();
            const QString name = commandName(command);
            for (const SignatureKey &key : keys) {
                if (name.compare(key.name, sensitivity) == 0) {
                    addCommand(command);
                    break;
                }
            }
        }
    } else if (commandsSet) {
        for (const SignatureKey &key : keys) {
            const QJsonObject command = commandForExpression(key.name);
            if (!command.isEmpty())
                addCommand(command);
        }
        // The spelling at the call is tried only when none of the keys led to a command.
        if (result.isEmpty()) {
            const QJsonObject command = commandForExpression(call.callee);
            if (!command.isEmpty())
                addCommand(command);
        }
    } else {
        for (const Ev3CommandHelp &entry : ev3CommandHelpTable()) {
            // The call may name just the part before the first dot: an entry "A.B" also answers a
            // call to "A".
            if (entry.name == call.callee || entry.name.section(QLatin1Char('.'), 0, 0) == call.callee)
                appendParameterList(result, entry.signature, false);
        }
    }
    return result;
}

namespace {

// The call's signatures as lines of rich text (five at most), the parameter
// the cursor stands at in bold.
QStringList signatureLines(const QList<QStringList> &lists, const CallContext &current, bool python)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    static const QRegularExpression parameterName(QStringLiteral("^\\**([\\p{L}_][\\p{L}\\p{N}_]*)"),
                                                  QRegularExpression::UseUnicodePropertiesOption);
    QStringList lines;
    for (const QStringList &parameters : lists) {
        if (lines.size() == 5)
            break;
        QStringList shown;
        // i counts real parameters only. The Python markers "*" and "/" are shown but take no
        // argument: in "a, /, b" the argument with index 1 is b.
        int i = 0;
        for (const QString &parameter : parameters) {
            // Line breaks and runs of spaces shrink to one space, and escaping keeps a type such
            // as vector<int> from being read as a tag.
            const QString escaped = QString(parameter).replace(space, QStringLiteral(" ")).toHtmlEscaped();
            if (python && (parameter == QLatin1String("*") || parameter == QLatin1String("/"))) {
                shown.append(escaped);
                continue;
            }
            bool isCurrent = false;
            // A starred parameter takes all further arguments: in "a, *rest" the argument with
            // index 3 still marks rest, which has index 1. Once a keyword is being typed the
            // position no longer counts, and the name is compared without its leading stars.
            if (current.keyword.isEmpty())
                isCurrent =
                    i == current.argumentIndex || (parameter.startsWith(QLatin1Char('*')) && i < current.argumentIndex);
            else
                isCurrent = parameterName.match(parameter).captured(1) == current.keyword;
            shown.append(isCurrent ? QStringLiteral("<b>%1</b>").arg(escaped) : escaped);
            ++i;
        }
        lines.append(current.callee.toHtmlEscaped() + QLatin1Char('(') + shown.join(QLatin1String(", "))
                     + QLatin1Char(')'));
    }
    return lines;
}

} // namespace

void CodeEditor::updateSignatureHelp()
{
    const QRect cr = cursorRect();
    const QRect vr = viewport()->rect();
    // Help is shown only while the user can type at a visible cursor; a selection or lost focus
    // takes it away.
    if (!isVisible() || !hasFocus() || isReadOnly() || textCursor().hasSelection() || !cr.intersects(vr)) {
        hideSignatureHelp();
        return;
    }
    // The calls are tried in the order given, and the first with known signatures is shown, so an
    // unknown call does not suppress help for another one. `current` points into this list, which
    // must live until the lines are made.
    const QList<CallContext> calls = codeModel().callContexts(textCursor().position());
    QList<QStringList> lists;
    const CallContext *current = nullptr;
    for (const CallContext &call : calls) {
        lists = callSignatures(call);
        if (!lists.isEmpty()) {
            current = &call;
            break;
        }
    }
    if (!current) {
        hideSignatureHelp();
        return;
    }
    const QStringList lines = signatureLines(lists, *current, m_language == ProgramLanguage::Python);
    showSignatureLabel(lines.join(QLatin1String("<br>")), cr, vr);
}

// Shows `html` above the cursor's line, or below it, where it fits in the
// view clear of the completion popup; hides it where it fits nowhere.
void CodeEditor::showSignatureLabel(const QString &html, const QRect &cursorArea, const QRect &viewArea)
{
    const QRect &cr = cursorArea;
    const QRect &vr = viewArea;
    if (!signatureLabel) {
        // As a child of the viewport the label is placed in the same coordinates as the cursor
        // rectangle. It lets mouse events through, so a click on it still reaches the text.
        signatureLabel = new QLabel(viewport());
        signatureLabel->setObjectName(QStringLiteral("editorSignatureHelp"));
        signatureLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        signatureLabel->setTextFormat(Qt::RichText);
        signatureLabel->setWordWrap(true);
    }
    const QColor alternate = m_editorPalette.color(QPalette::AlternateBase);
    const QColor text = m_editorPalette.color(QPalette::Text);
    const QString style = QStringLiteral("QLabel { background:%1; color:%2; border:1px solid %3; padding:4px 8px; }")
                              .arg(alternate.name(), text.name(), blendColor(alternate, text, 0.3).name());
    // Setting a style sheet makes Qt style the label again, even when the text is unchanged, so it
    // is set only after a change of colours.
    if (signatureLabel->styleSheet() != style)
        signatureLabel->setStyleSheet(style);
    signatureLabel->setFont(font());
    signatureLabel->setText(html);
    // A wrapping label's size hint is already wrapped: measure the lines unwrapped.
    signatureLabel->setWordWrap(false);
    const int natural = signatureLabel->sizeHint().width();
    signatureLabel->setWordWrap(true);
    const int width = std::min(natural, vr.width());
    const int height = signatureLabel->heightForWidth(width) > 0 ? signatureLabel->heightForWidth(width)
                                                                 : signatureLabel->sizeHint().height();
    // The label starts at the cursor and slides left when it would pass the edge: with a view of
    // 400, a label of 300 and the cursor at 250, x becomes 100.
    const int x = std::clamp(cr.left(), 0, std::max(0, vr.width() - width));
    QAbstractItemView *popup = m_completer->popup();
    // The popup is a window of its own, so its corner goes through global coordinates to be
    // comparable with the label's place.
    const QRect popupRect = popup->isVisible()
                                ? QRect(viewport()->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->size())
                                : QRect();
    // Above comes first. With the cursor's top at 20 and a height of 30 that place begins at -14,
    // outside the view, so the one below is tried. Both leave four pixels free, as a QRect's
    // bottom is its last row inside.
    for (const QRect candidate :
         {QRect(x, cr.top() - height - 4, width, height), QRect(x, cr.bottom() + 5, width, height)}) {
        if (vr.contains(candidate) && !(popup->isVisible() && candidate.intersects(popupRect))) {
            signatureLabel->setGeometry(candidate);
            signatureLabel->show();
            signatureLabel->raise();
            return;
        }
    }
    signatureLabel->hide();
}

// Diagnostics go before command help: first the one for the whole line, then a live one whose
// range holds the column. Returns true once a tip is shown; false leaves the event to the base
// class.
bool CodeEditor::showToolTipAt(const QPoint &position, const QPoint &globalPosition)
{
    const QTextCursor cursor = cursorForPosition(position);
    const int line = cursor.blockNumber() + 1;
    const int column = cursor.positionInBlock();
    if (m_diagnostics.contains(line)) {
        QToolTip::showText(globalPosition, m_diagnostics.value(line), this);
        return true;
    }
    // values() lists the most recently added first.
    for (const LiveDiagnostic &diagnostic : m_liveDiagnostics.values(line)) {
        if (diagnostic.start <= column && column <= diagnostic.end) {
            QToolTip::showText(globalPosition, diagnostic.message, this);
            return true;
        }
    }
    QTextCursor word = cursor;
    word.select(QTextCursor::WordUnderCursor);
    QString name = word.selectedText();
    const bool dotted = m_language == ProgramLanguage::Python || (m_language == ProgramLanguage::Cpp && commandsSet);
    // The word selection stops at a dot, so for dotted names the full chain around the column
    // replaces it.
    if (dotted) {
        static const QRegularExpression expression(
            QStringLiteral("[\\p{L}_][\\p{L}\\p{N}_]*(?:\\.[\\p{L}_][\\p{L}\\p{N}_]*)*"),
            QRegularExpression::UseUnicodePropertiesOption);
        for (auto it = expression.globalMatch(cursor.block().text()); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            if (match.capturedStart() <= column && column <= match.capturedEnd()) {
                name = match.captured();
                break;
            }
        }
    }
    Ev3CommandHelp record;
    if (m_language == ProgramLanguage::Cpp)
        record = commandsSet ? helpFromCatalogEntry(commandAt(position)) : ev3HelpForIdentifier(name);
    else if (m_language == ProgramLanguage::Basic)
        record = findCatalogHelp(name, basicCommands);
    else if (m_language == ProgramLanguage::Nxc)
        record = findCatalogHelp(name, nxcCommands);
    else
        record = findCatalogHelp(name, pythonCommands);
    // A record without a name means that the lookup found nothing.
    if (record.name.isEmpty())
        return false;
    const QColor colour =
        m_colouredCommands ? themedCategoryColor(record.color, lightTheme) : m_editorPalette.color(QPalette::Text);
    // Texts are translated before escaping, because the translation is looked up by the raw text.
    // Passing all values to one arg() call keeps a "%1" inside a description from being taken for
    // a placeholder.
    QToolTip::showText(globalPosition,
                       QStringLiteral("<b style='color:%1'>%2</b><br><code>%3</code><br><br>%4")
                           .arg(colour.name(), Localization::translate(record.title).toHtmlEscaped(),
                                record.signature.toHtmlEscaped(),
                                Localization::translate(record.description).toHtmlEscaped()),
                       this);
    return true;
}

bool CodeEditor::viewportEvent(QEvent *event)
{
    // Colours are made for the lines that are shown, before they are painted.
    if (event->type() == QEvent::Paint && highlighter->cascadePending())
        highlighter->highlightThrough(visibleBlocks().second);
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (showToolTipAt(help->pos(), help->globalPos()))
            return true;
    }
    return QPlainTextEdit::viewportEvent(event);
}

// The base class decides on the format only after hasPasteData accepts the content;
// insertFromMimeData applies the same condition, so what is offered and what is inserted agree.
bool CodeEditor::canInsertFromMimeData(const QMimeData *source) const
{
    return hasPasteData(source) && QPlainTextEdit::canInsertFromMimeData(source);
}

void CodeEditor::insertFromMimeData(const QMimeData *source)
{
    // Shortcut, menu, middle click and drop all come here.
    if (hasPasteData(source))
        QPlainTextEdit::insertFromMimeData(source);
}

void CodeEditor::contextMenuEvent(QContextMenuEvent *event)
{
    // The caller owns the standard menu, so it is made for each request and deleted at the end.
    QMenu *menu = createStandardContextMenu(event->pos());
    menu->addSeparator();
    menu->addAction(Localization::tr("Найти…"), this, [this] { showSearchPanel(0); });
    if (!isReadOnly())
        menu->addAction(Localization::tr("Заменить…"), this, [this] { showSearchPanel(1); });
    const QColor base = m_editorPalette.color(QPalette::Base);
    const QColor text = m_editorPalette.color(QPalette::Text);
    menu->setPalette(m_editorPalette);
    menu->setStyleSheet(QStringLiteral("QMenu { background:%1; color:%2; border:1px solid %3; }QMenu::item:selected { "
                                       "background:%4; color:%5; }QMenu::item:disabled { color:%6; }")
                            .arg(base.name(), text.name(), blendColor(base, text, 0.3).name(),
                                 m_editorPalette.color(QPalette::Highlight).name(),
                                 m_editorPalette.color(QPalette::HighlightedText).name(),
                                 blendColor(base, text, 0.5).name()));
    // The scroll area hands over the viewport's event: its position is in viewport coordinates.
    const QJsonObject command = commandAt(event->pos());
    // The entry appears only over a known command, which commandAt finds for C++ with a catalogue.
    if (!command.isEmpty()) {
        auto *info = new QAction(Localization::tr("Информация о команде…"), menu);
        info->setObjectName(QStringLiteral("editorCommandInfo"));
        // The lambda holds its own copy of the command, and the menu owns the action, so both go
        // away with the menu.
        connect(info, &QAction::triggered, this, [this, command] { emit commandHelpRequested(command); });
        // The entry goes to the top. For an empty list value(0) is null, and insertAction() then
        // appends.
        menu->insertAction(menu->actions().value(0), info);
    }
    // exec() returns after the menu has closed and the chosen action has run, so deleting the menu
    // afterwards cuts off no handler.
    menu->exec(event->globalPos());
    delete menu;
}

} // namespace studio
