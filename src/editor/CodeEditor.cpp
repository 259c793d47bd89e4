#include "editor/CodeEditor.h"

#include "core/DeviceConfiguration.h"
#include "editor/CommandCategories.h"
#include "editor/CommandEntryText.h"
#include "editor/CppHighlighter.h"
#include "editor/DialectScanners.h"
#include "editor/EditorText.h"
#include "sources/DeviceSettingsComment.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QSettings>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace studio {

namespace {

constexpr qint64 maxCatalogueSize = 16 * 1024 * 1024;
// A live-check answer beyond this many marks is cut; the rest would only slow painting.
constexpr int maxLiveDiagnostics = 1000;

bool isCheckedLanguage(const QString &language)
{
    return language == QLatin1String("python") || language == QLatin1String("cpp");
}

std::optional<QJsonArray> readCatalogue(const QString &path)
{
    QFile file(path);
    if (QFileInfo(path).size() > maxCatalogueSize || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(maxCatalogueSize));
    if (!document.isArray())
        return std::nullopt;
    return document.array();
}


// The blocks a line command works on: the selection's, without a last block
// that the selection only touches at its start.
std::pair<QTextBlock, QTextBlock> selectedBlocks(const QTextCursor &cursor)
{
    QTextDocument *document = cursor.document();
    const QTextBlock first = document->findBlock(cursor.selectionStart());
    QTextBlock last = document->findBlock(cursor.selectionEnd());
    if (cursor.hasSelection() && cursor.selectionEnd() == last.position() && last.blockNumber() > first.blockNumber())
        last = last.previous();
    if (last.blockNumber() < first.blockNumber())
        last = first;
    return {first, last};
}

int firstNonBlank(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        if (!text.at(i).isSpace())
            return i;
    }
    return -1;
}

} // namespace

CodeEditor::CodeEditor(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("cppEditor"));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(editorFont());
    lightTheme = catalogLightTheme();
    colouredCommands = QSettings().value(QStringLiteral("commands/coloured"), true).toBool();

    highlighter = new CppHighlighter(document(), lightTheme);

    liveCheckTimer = new QTimer(this);
    liveCheckTimer->setObjectName(QStringLiteral("liveCheckTimer"));
    liveCheckTimer->setSingleShot(true);
    liveCheckTimer->setInterval(350);
    connect(liveCheckTimer, &QTimer::timeout, this, &CodeEditor::runLiveCheck);
    connect(this, &CodeEditor::deviceConfigurationChanged, this, [this] {
        if (language_ == QLatin1String("cpp"))
            scheduleLiveCheck();
    });
    connect(document(), &QTextDocument::contentsChanged, this, &CodeEditor::checkEdit);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &CodeEditor::updateExtraSelections);
    updateExtraSelections();
}

CodeEditor::~CodeEditor() = default;

void CodeEditor::setLanguage(const QString &key)
{
    QString lower = key.toLower();
    if (lower != QLatin1String("python") && lower != QLatin1String("nxc") && lower != QLatin1String("basic"))
        lower = QStringLiteral("cpp");
    if (lower == language_)
        return;
    language_ = lower;
    if (language_ == QLatin1String("python") && !pythonCommandsLoaded) {
        pythonCommandsLoaded = true;
        loadPythonCatalogue();
    }
    updateLanguageSupport();
    scheduleLiveCheck();
}

void CodeEditor::loadPythonCatalogue()
{
    QStringList candidates{QCoreApplication::applicationDirPath() + QStringLiteral("/resources/quelta/commands.json")};
#ifdef KV_SOURCE_TREE_RESOURCES
    candidates.append(QStringLiteral(KV_SOURCE_TREE_RESOURCES "/quelta/commands.json"));
#endif
    for (const QString &path : candidates) {
        if (const std::optional<QJsonArray> array = readCatalogue(path)) {
            pythonCommands = *array;
            return;
        }
    }
}

void CodeEditor::setPythonCommands(const QJsonArray &array)
{
    pythonCommandsLoaded = true;
    if (array == pythonCommands)
        return;
    pythonCommands = array;
    if (language_ == QLatin1String("python")) {
        updateLanguageSupport();
        scheduleLiveCheck();
    }
}

void CodeEditor::setBasicCommands(const QJsonArray &array)
{
    if (array == basicCommands)
        return;
    basicCommands = array;
    if (language_ == QLatin1String("basic"))
        updateLanguageSupport();
}

void CodeEditor::setNxcCommands(const QJsonArray &array)
{
    if (array == nxcCommands)
        return;
    nxcCommands = array;
    if (language_ == QLatin1String("nxc"))
        updateLanguageSupport();
}

void CodeEditor::setCommands(const QJsonArray &array)
{
    if (commandsSet && array == commands)
        return;
    commandsSet = true;
    commands = array;
    if (language_ == QLatin1String("cpp"))
        updateLanguageSupport();
}

void CodeEditor::setPortNames(const QStringList &names)
{
    static const QRegularExpression pythonName(QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}\\p{M}_]*$"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z_0-9]*$"));
    const QRegularExpression &pattern = language_ == QLatin1String("python") ? pythonName : plainName;
    QStringList accepted;
    for (const QString &name : names) {
        if (pattern.match(name).hasMatch() && !accepted.contains(name))
            accepted.append(name);
    }
    std::stable_sort(accepted.begin(), accepted.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    if (accepted == portNames_)
        return;
    portNames_ = accepted;
    updateLanguageSupport();
}

void CodeEditor::updateLanguageSupport()
{
    const bool python = language_ == QLatin1String("python");
    const bool nxc = language_ == QLatin1String("nxc");
    const bool basic = language_ == QLatin1String("basic");
    const bool catalogue = language_ == QLatin1String("cpp") && commandsSet;
    QJsonArray array = pythonCommands;
    if (basic)
        array = basicCommands;
    else if (nxc)
        array = nxcCommands;
    else if (catalogue)
        array = commands;
    highlighter->configureLanguage(python, array, nxc, catalogue, basic);
    highlighter->setPortNames(portNames_);
}

QString CodeEditor::sourceText() const
{
    const QString text = toPlainText();
    if (deviceConfiguration_.isEmpty())
        return text;
    QString extension = QStringLiteral(".cpp");
    if (language_ == QLatin1String("python"))
        extension = QStringLiteral(".py");
    else if (language_ == QLatin1String("basic"))
        extension = QStringLiteral(".bas");
    return writeDeviceSettingsComment(text, extension, deviceConfiguration_);
}

void CodeEditor::setSourceText(const QString &source)
{
    QString text = source;
    deviceConfiguration_ = QJsonObject();
    if (language_ == QLatin1String("python"))
        deviceConfiguration_ = takePythonDeviceHeader(text);
    else if (language_ == QLatin1String("cpp"))
        deviceConfiguration_ = takeCppDeviceHeader(text);
    else if (language_ == QLatin1String("basic"))
        deviceConfiguration_ = takeBasicDeviceHeader(text);
    if (language_ == QLatin1String("cpp") && deviceConfiguration_.isEmpty()) {
        deviceConfiguration_ = parseVexDeviceSection(text);
        const QRegularExpressionMatch block = findVexDevicesBlock(text, false);
        if (block.hasMatch())
            text.remove(int(block.capturedStart()), int(block.capturedLength()));
    }
    setPlainText(text);
    markSaved();
    clearDiagnostics();
}

void CodeEditor::setDeviceConfiguration(const QJsonObject &configuration)
{
    // EV3 BASIC programs keep the port names in their device line.
    const QJsonObject reduced = studio::deviceConfiguration(configuration, language_ == QLatin1String("basic"));
    if (reduced == deviceConfiguration_)
        return;
    deviceConfiguration_ = reduced;
    emit deviceConfigurationChanged();
}

bool CodeEditor::isModified() const
{
    return document()->isModified() || deviceConfiguration_ != savedDeviceConfiguration;
}

void CodeEditor::markSaved()
{
    savedDeviceConfiguration = deviceConfiguration_;
    document()->setModified(false);
}

void CodeEditor::goToLine(int line)
{
    const int number = std::clamp(line - 1, 0, std::max(0, document()->blockCount() - 1));
    QTextCursor cursor(document()->findBlockByNumber(number));
    setTextCursor(cursor);
    centerCursor();
    setFocus();
}

void CodeEditor::setDiagnostic(int line, const QString &message)
{
    if (line <= 0)
        return;
    diagnostics_.insert(line, message);
    diagnosticsText = toPlainText();
    viewport()->update();
    updateExtraSelections();
}

void CodeEditor::clearDiagnostics()
{
    if (!diagnostics_.isEmpty())
        hideToolTip();
    diagnostics_.clear();
    diagnosticsText.clear();
    viewport()->update();
    updateExtraSelections();
}

void CodeEditor::checkEdit()
{
    // One copy of the text serves both checks.
    const QString text = toPlainText();
    if (!diagnostics_.isEmpty() && text != diagnosticsText)
        clearDiagnostics();
    if (isCheckedLanguage(language_) && text != liveCheckText)
        scheduleLiveCheck();
}

void CodeEditor::scheduleLiveCheck()
{
    ++liveCheckRevision_;
    if (!liveDiagnostics_.isEmpty()) {
        liveDiagnostics_.clear();
        hideToolTip();
        updateExtraSelections();
    }
    if (isCheckedLanguage(language_)) {
        liveCheckTimer->setInterval(language_ == QLatin1String("cpp") ? 550 : 350);
        liveCheckText = toPlainText();
        liveCheckTimer->start();
    } else {
        liveCheckText.clear();
        liveCheckTimer->stop();
    }
}

void CodeEditor::runLiveCheck()
{
    if (liveCheckText.trimmed().isEmpty())
        return;
    QStringList names;
    if (language_ != QLatin1String("cpp")) {
        for (const QJsonValue &value : std::as_const(pythonCommands)) {
            const QJsonObject entry = value.toObject();
            if (commandSignature(entry).contains(QLatin1Char('(')))
                names.append(commandName(entry));
        }
    }
    emit pythonDiagnosticsRequested(liveCheckRevision_, liveCheckText, names);
}

void CodeEditor::applyLiveDiagnostics(quint64 revision, const QJsonArray &array)
{
    if (revision != liveCheckRevision_ || !isCheckedLanguage(language_))
        return;
    liveDiagnostics_.clear();
    for (const QJsonValue &value : array) {
        if (liveDiagnostics_.size() >= maxLiveDiagnostics)
            break;
        const QJsonObject object = value.toObject();
        const int line = object.value(QLatin1String("line")).toInt(0);
        const QTextBlock block = document()->findBlockByNumber(line - 1);
        const QString message = object.value(QLatin1String("message")).toString();
        if (line <= 0 || !block.isValid() || message.isEmpty())
            continue;
        const int last = block.length() - 1;
        LiveDiagnostic diagnostic;
        diagnostic.start = std::clamp(object.value(QLatin1String("start")).toInt(0), 0, last);
        diagnostic.end = std::clamp(object.value(QLatin1String("end")).toInt(0), diagnostic.start, last);
        diagnostic.message = message;
        diagnostic.warning = object.value(QLatin1String("warning")).toBool(false);
        liveDiagnostics_.insert(line, diagnostic);
    }
    updateExtraSelections();
}

void CodeEditor::updateExtraSelections()
{
}

void CodeEditor::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (key == Qt::Key_Slash && (modifiers & Qt::ControlModifier)) {
        toggleComment();
        return;
    }
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        indentSelection(key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier));
        return;
    }
    if (language_ == QLatin1String("python") && key == Qt::Key_Backspace && modifiers == Qt::NoModifier
        && !textCursor().hasSelection()) {
        QTextCursor cursor = textCursor();
        const QString before = cursor.block().text().left(cursor.positionInBlock());
        if (!before.isEmpty() && before.trimmed().isEmpty()) {
            // Back to the previous multiple-of-4 column, never past a tab.
            int column = 0;
            for (const QChar c : before)
                column = c == QLatin1Char('\t') ? column + 4 - column % 4 : column + 1;
            int count = 1;
            if (!before.endsWith(QLatin1Char('\t'))) {
                const int target = (column - 1) / 4 * 4;
                count = 0;
                while (column > target && count < before.size() && before.at(before.size() - 1 - count) == QLatin1Char(' ')) {
                    ++count;
                    --column;
                }
            }
            cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, count);
            cursor.removeSelectedText();
            setTextCursor(cursor);
            return;
        }
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        insertNewLine();
        return;
    }
    if (typePair(event))
        return;
    QPlainTextEdit::keyPressEvent(event);
}

void CodeEditor::insertNewLine()
{
    QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const QString before = block.text().left(cursor.positionInBlock());
    int indentLength = 0;
    while (indentLength < before.size() && (before.at(indentLength) == QLatin1Char(' ') || before.at(indentLength) == QLatin1Char('\t')))
        ++indentLength;
    const QString indent = before.left(indentLength);
    const bool python = language_ == QLatin1String("python");
    bool extra = false;
    if (python) {
        const PythonLineScan scan = analysePythonLine(before, block.previous().isValid() ? block.previous().userState() : -1);
        extra = !scan.insideString && (scan.code.trimmed().endsWith(QLatin1Char(':')) || scan.bracketDepth > 0);
    } else {
        extra = before.trimmed().endsWith(QLatin1Char('{'));
    }
    const bool closingBrace = !python && extra && document()->characterAt(cursor.position()) == QLatin1Char('}');
    cursor.beginEditBlock();
    cursor.insertText(QLatin1Char('\n') + indent + (extra ? QStringLiteral("    ") : QString()));
    if (closingBrace) {
        const int position = cursor.position();
        cursor.insertText(QLatin1Char('\n') + indent);
        cursor.setPosition(position);
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
}

bool CodeEditor::typePair(QKeyEvent *event)
{
    const QString typed = event->text();
    const bool control = event->modifiers() & Qt::ControlModifier;
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (isReadOnly() || typed.size() != 1 || control != alt)
        return false;
    const bool python = language_ == QLatin1String("python");
    const QString opening = python ? QStringLiteral("({[\"'") : QStringLiteral("({[\"");
    const QString closing = python ? QStringLiteral(")}]\"'") : QStringLiteral(")}]\"");
    QTextCursor cursor = textCursor();
    const QChar c = typed.at(0);
    const QChar next = document()->characterAt(cursor.position());
    if (QStringLiteral(")]}").contains(c) && c == next && !cursor.hasSelection()) {
        cursor.movePosition(QTextCursor::Right);
        setTextCursor(cursor);
        return true;
    }
    const int pair = int(opening.indexOf(c));
    if (pair < 0)
        return false;
    if (!(cursor.hasSelection() || next.isSpace() || next.isNull() || next == QChar::ParagraphSeparator
          || closing.contains(next)))
        return false;
    QString selected = cursor.selectedText();
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    cursor.beginEditBlock();
    cursor.insertText(c + selected + closing.at(pair));
    cursor.endEditBlock();
    cursor.movePosition(QTextCursor::Left);
    setTextCursor(cursor);
    return true;
}

void CodeEditor::indentSelection(bool outdent)
{
    QTextCursor cursor = textCursor();
    const auto [first, last] = selectedBlocks(cursor);
    cursor.beginEditBlock();
    if (!cursor.hasSelection() && !outdent) {
        cursor.insertText(QString(4 - cursor.positionInBlock() % 4, QLatin1Char(' ')));
    } else {
        for (QTextBlock block = first; block.isValid() && block.blockNumber() <= last.blockNumber(); block = block.next()) {
            QTextCursor line(block);
            const QString text = block.text();
            if (outdent) {
                int count = 0;
                if (text.startsWith(QLatin1Char('\t')))
                    count = 1;
                else
                    while (count < 4 && count < text.size() && text.at(count) == QLatin1Char(' '))
                        ++count;
                line.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, count);
                line.removeSelectedText();
            } else {
                line.insertText(QStringLiteral("    "));
            }
        }
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
}

void CodeEditor::toggleComment()
{
    QTextCursor cursor = textCursor();
    const auto [first, last] = selectedBlocks(cursor);
    const QString marker = language_ == QLatin1String("python") ? QStringLiteral("#") : QStringLiteral("//");
    bool commented = true;
    for (QTextBlock block = first; block.isValid() && block.blockNumber() <= last.blockNumber(); block = block.next()) {
        const QString trimmed = block.text().trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith(marker))
            commented = false;
    }
    cursor.beginEditBlock();
    for (QTextBlock block = first; block.isValid() && block.blockNumber() <= last.blockNumber(); block = block.next()) {
        const QString text = block.text();
        const int k = firstNonBlank(text);
        if (k < 0)
            continue;
        QTextCursor line(block);
        line.setPosition(block.position() + k);
        if (commented) {
            int count = int(marker.size());
            if (k + count < text.size() && text.at(k + count) == QLatin1Char(' '))
                ++count;
            line.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, count);
            line.removeSelectedText();
        } else {
            line.insertText(marker + QLatin1Char(' '));
        }
    }
    cursor.endEditBlock();
}

} // namespace studio
