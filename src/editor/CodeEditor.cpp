#include "editor/CodeEditor.h"

#include "editor/CodeMinimap.h"
#include "editor/CodeModel.h"
#include "editor/CodeSearchPanel.h"
#include "editor/CompletionModel.h"
#include "editor/Ev3CommandHelp.h"

#include "core/DeviceConfiguration.h"
#include "core/Localization.h"
#include "core/PasteGuard.h"
#include "editor/CommandCategories.h"
#include "editor/CommandEntryText.h"
#include "editor/CppHighlighter.h"
#include "editor/DialectScanners.h"
#include "editor/EditorText.h"
#include "sources/DeviceSettingsComment.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolTip>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStandardItemModel>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QSettings>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace studio {

// The line-number strip left of the text; it paints through the editor.
class CodeGutter : public QWidget
{
public:
    explicit CodeGutter(CodeEditor *owner)
        : QWidget(owner)
        , editor(owner)
    {
        setObjectName(QStringLiteral("editorGutter"));
        // It fills what it paints, so the editor beneath is not repainted with it.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    QSize sizeHint() const override { return {editor->gutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent *event) override { editor->paintGutter(event); }

private:
    CodeEditor *editor;
};

namespace {

// Re-colouring a block reports it together with the next block, and the plain
// layout answers any change beyond one block with a repaint of the whole view.
// A change that adds or removes no line is laid out and repainted block by block.
class CodeDocumentLayout : public QPlainTextDocumentLayout
{
public:
    explicit CodeDocumentLayout(QTextDocument *document)
        : QPlainTextDocumentLayout(document)
    {
        // Runs before the layout hears of the change: the text edit itself,
        // without the blocks that the highlighter re-coloured with it.
        QObject::connect(document, &QTextDocument::contentsChange, this, [this](int from, int, int added) {
            edit = {from, added};
        });
    }

protected:
    void documentChanged(int from, int removed, int added) override
    {
        QTextDocument *doc = document();
        const std::optional<std::pair<int, int>> textEdit = std::exchange(edit, std::nullopt);
        const int count = doc->blockCount();
        bool withinLines = count == knownBlocks && added > 0;
        if (withinLines && textEdit)
            withinLines = doc->findBlock(textEdit->first).blockNumber()
                          == doc->findBlock(textEdit->first + textEdit->second).blockNumber();
        if (!withinLines) {
            knownBlocks = count;
            QPlainTextDocumentLayout::documentChanged(from, removed, added);
            return;
        }
        // A block that was never laid out takes its colours when it is.
        const QTextBlock last = doc->findBlock(from + added - 1);
        for (QTextBlock block = doc->findBlock(from); block.isValid(); block = block.next()) {
            if (block.layout() && block.layout()->lineCount() > 0)
                QPlainTextDocumentLayout::documentChanged(block.position(), 0, block.length());
            if (block == last)
                break;
        }
    }

private:
    std::optional<std::pair<int, int>> edit;
    int knownBlocks = -1;
};

constexpr qint64 maxCatalogueSize = 16 * 1024 * 1024;
// A live-check answer beyond this many marks is cut; the rest would only slow painting.
constexpr int maxLiveDiagnostics = 1000;

bool isCheckedLanguage(ProgramLanguage language)
{
    return language == ProgramLanguage::Python || language == ProgramLanguage::Cpp;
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
    auto *text = new QTextDocument(this);
    text->setDocumentLayout(new CodeDocumentLayout(text));
    setDocument(text);
    setObjectName(QStringLiteral("cppEditor"));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(editorFont());
    applyFontSize();
    lightTheme = catalogLightTheme();
    m_colouredCommands = QSettings().value(QStringLiteral("commands/coloured"), true).toBool();

    gutter = new CodeGutter(this);
    minimap = new CodeMinimap(this);
    minimap->hide();
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        documentTextValid = false;
        if (removed || added)
            ++textEdits;
    });
    connect(document(), &QTextDocument::contentsChange, this, &CodeEditor::noteVariableScanEdit);
    connect(document(), &QTextDocument::contentsChange, this, &CodeEditor::noteCodeModelEdit);
    // Connected before the highlighter's own re-colouring, so every edit
    // colours one chunk of blocks from its start and leaves the rest to the
    // event loop and to the view.
    connect(document(), &QTextDocument::contentsChange, this, [this](int from, int, int added) {
        if (highlighter)
            highlighter->armCascadeCut(from, from + added);
    });
    highlighter = new CppHighlighter(document(), lightTheme);

    m_completer = new QCompleter(this);
    m_completer->setModel(buildCompletionModel(this, {}, lightTheme, nullptr, false, m_colouredCommands, false, false));
    mainCompletionModel = m_completer->model();
    m_completer->setCompletionRole(Qt::UserRole);
    m_completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    m_completer->setWidget(this);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this, &CodeEditor::insertCompletion);

    connect(this, &QPlainTextEdit::blockCountChanged, this, &CodeEditor::updateOverlayGeometry);
    connect(this, &QPlainTextEdit::updateRequest, this, &CodeEditor::updateGutterArea);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &CodeEditor::updateExtraSelections);
    signatureTimer = new QTimer(this);
    signatureTimer->setObjectName(QStringLiteral("signatureTimer"));
    signatureTimer->setSingleShot(true);
    signatureTimer->setInterval(0);
    connect(signatureTimer, &QTimer::timeout, this, &CodeEditor::updateSignatureHelp);
    for (const auto &changed :
         {&QPlainTextEdit::cursorPositionChanged, &QPlainTextEdit::textChanged, &QPlainTextEdit::selectionChanged})
        connect(this, changed, signatureTimer, qOverload<>(&QTimer::start));
    connect(verticalScrollBar(), &QScrollBar::valueChanged, signatureTimer, qOverload<>(&QTimer::start));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, signatureTimer, qOverload<>(&QTimer::start));
    m_completer->popup()->installEventFilter(this);

    occurrenceTimer = new QTimer(this);
    occurrenceTimer->setObjectName(QStringLiteral("occurrenceTimer"));
    occurrenceTimer->setSingleShot(true);
    occurrenceTimer->setInterval(0);
    connect(occurrenceTimer, &QTimer::timeout, this, &CodeEditor::updateOccurrences);
    connect(this, &QPlainTextEdit::selectionChanged, this, [this] {
        m_occurrenceRanges.clear();
        occurrenceTimer->start();
    });
    // Occurrence marks cover the visible lines: scrolling looks again.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!searchPanelVisible() && textCursor().hasSelection())
            occurrenceTimer->start();
    });
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        if (removed == 0 && added == 0)
            return;
        m_occurrenceRanges.clear();
        if (searchPanel)
            searchPanel->invalidateMatches();
        if (searchPanelVisible() || textCursor().hasSelection())
            occurrenceTimer->start();
    });
    const auto shortcut = [this](const QKeySequence &keys, auto slot) {
        auto *s = new QShortcut(keys, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_H), [this] { showSearchPanel(1); });
    const auto step = [this](bool backward) {
        if (!searchPanelVisible())
            showSearchPanel(0);
        searchPanel->findNext(backward);
    };
    shortcut(QKeySequence(Qt::Key_F3), [step] { step(false); });
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), [step] { step(true); });

    liveCheckTimer = new QTimer(this);
    liveCheckTimer->setObjectName(QStringLiteral("liveCheckTimer"));
    liveCheckTimer->setSingleShot(true);
    liveCheckTimer->setInterval(350);
    connect(liveCheckTimer, &QTimer::timeout, this, &CodeEditor::runLiveCheck);
    connect(this, &CodeEditor::deviceConfigurationChanged, this, [this] {
        if (m_language == ProgramLanguage::Cpp)
            scheduleLiveCheck();
    });
    connect(document(), &QTextDocument::contentsChanged, this, &CodeEditor::checkEdit);
    QCoreApplication::instance()->installEventFilter(this);

    applyAppearance();
    updateOverlayGeometry();
    updateExtraSelections();
}

CodeEditor::~CodeEditor() = default;

void CodeEditor::setLanguage(const QString &key)
{
    // C, Arduino and any other text edit as C++.
    ProgramLanguage language = programLanguageOf(key.toLower()).value_or(ProgramLanguage::Cpp);
    if (language != ProgramLanguage::Python && language != ProgramLanguage::Nxc && language != ProgramLanguage::Basic)
        language = ProgramLanguage::Cpp;
    if (language == m_language)
        return;
    m_language = language;
    if (m_language == ProgramLanguage::Python && !pythonCommandsLoaded) {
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
    if (m_language == ProgramLanguage::Python) {
        updateLanguageSupport();
        scheduleLiveCheck();
    }
}

void CodeEditor::setBasicCommands(const QJsonArray &array)
{
    if (array == basicCommands)
        return;
    basicCommands = array;
    if (m_language == ProgramLanguage::Basic)
        updateLanguageSupport();
}

void CodeEditor::setNxcCommands(const QJsonArray &array)
{
    if (array == nxcCommands)
        return;
    nxcCommands = array;
    if (m_language == ProgramLanguage::Nxc)
        updateLanguageSupport();
}

void CodeEditor::setCommands(const QJsonArray &array)
{
    if (commandsSet && array == commands)
        return;
    commandsSet = true;
    commands = array;
    rebuildCommandIndex();
    if (m_language == ProgramLanguage::Cpp)
        updateLanguageSupport();
}

void CodeEditor::setPortNames(const QStringList &names)
{
    static const QRegularExpression pythonName(QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}\\p{M}_]*$"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z_0-9]*$"));
    const QRegularExpression &pattern = m_language == ProgramLanguage::Python ? pythonName : plainName;
    QStringList accepted;
    for (const QString &name : names) {
        if (pattern.match(name).hasMatch() && !accepted.contains(name))
            accepted.append(name);
    }
    std::stable_sort(accepted.begin(), accepted.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    if (accepted == m_portNames)
        return;
    m_portNames = accepted;
    updateLanguageSupport();
}

void CodeEditor::updateLanguageSupport()
{
    m_completer->popup()->hide();
    codeModelCache.reset();
    signatureTimer->start();
    const bool python = m_language == ProgramLanguage::Python;
    const bool nxc = m_language == ProgramLanguage::Nxc;
    const bool basic = m_language == ProgramLanguage::Basic;
    const bool catalogue = m_language == ProgramLanguage::Cpp && commandsSet;
    QJsonArray array = pythonCommands;
    if (basic)
        array = basicCommands;
    else if (nxc)
        array = nxcCommands;
    else if (catalogue)
        array = commands;
    const bool withCommands = python || nxc || basic || catalogue;
    QAbstractItemModel *previousMain = mainCompletionModel;
    QAbstractItemModel *previous = m_completer->model();
    m_completer->setModel(buildCompletionModel(this, m_portNames, lightTheme, withCommands ? &array : nullptr, nxc,
                                               m_colouredCommands, catalogue, basic));
    mainCompletionModel = m_completer->model();
    memberCompletionKey.clear();
    if (previous)
        previous->deleteLater();
    if (previousMain && previousMain != previous)
        previousMain->deleteLater();
    highlighter->configureLanguage(python, array, nxc, catalogue, basic);
    highlighter->setPortNames(m_portNames);
    applyAppearance();
}

QString CodeEditor::sourceText() const
{
    const QString text = toPlainText();
    if (m_deviceConfiguration.isEmpty())
        return text;
    QString extension = QStringLiteral(".cpp");
    if (m_language == ProgramLanguage::Python)
        extension = QStringLiteral(".py");
    else if (m_language == ProgramLanguage::Basic)
        extension = QStringLiteral(".bas");
    return writeDeviceSettingsComment(text, extension, m_deviceConfiguration);
}

void CodeEditor::setSourceText(const QString &source)
{
    QString text = source;
    m_deviceConfiguration = QJsonObject();
    if (m_language == ProgramLanguage::Python)
        m_deviceConfiguration = takePythonDeviceHeader(text);
    else if (m_language == ProgramLanguage::Cpp)
        m_deviceConfiguration = takeCppDeviceHeader(text);
    else if (m_language == ProgramLanguage::Basic)
        m_deviceConfiguration = takeBasicDeviceHeader(text);
    if (m_language == ProgramLanguage::Cpp && m_deviceConfiguration.isEmpty()) {
        m_deviceConfiguration = parseVexDeviceSection(text);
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
    const QJsonObject reduced = studio::deviceConfiguration(configuration, m_language == ProgramLanguage::Basic);
    if (reduced == m_deviceConfiguration)
        return;
    m_deviceConfiguration = reduced;
    emit deviceConfigurationChanged();
}

bool CodeEditor::isModified() const
{
    return document()->isModified() || m_deviceConfiguration != savedDeviceConfiguration;
}

void CodeEditor::markSaved()
{
    savedDeviceConfiguration = m_deviceConfiguration;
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
    m_diagnostics.insert(line, message);
    diagnosticsText = documentText();
    checkedEdits = textEdits;
    viewport()->update();
    updateExtraSelections();
}

void CodeEditor::clearDiagnostics()
{
    if (!m_diagnostics.isEmpty())
        hideToolTip();
    m_diagnostics.clear();
    diagnosticsText.clear();
    viewport()->update();
    updateExtraSelections();
}

void CodeEditor::checkEdit()
{
    // Re-colouring reports contentsChanged too; only text edits count, and
    // the text is copied only while build marks wait for the first edit.
    if (textEdits == checkedEdits)
        return;
    checkedEdits = textEdits;
    if (!m_diagnostics.isEmpty() && documentText() != diagnosticsText)
        clearDiagnostics();
    if (isCheckedLanguage(m_language))
        scheduleLiveCheck();
}

void CodeEditor::scheduleLiveCheck()
{
    ++m_liveCheckRevision;
    if (!m_liveDiagnostics.isEmpty()) {
        m_liveDiagnostics.clear();
        hideToolTip();
        updateExtraSelections();
    }
    if (isCheckedLanguage(m_language)) {
        liveCheckTimer->setInterval(m_language == ProgramLanguage::Cpp ? 550 : 350);
        // Taken when the timer fires: every text edit restarts it, so the
        // text is still the one of this moment.
        liveCheckText.clear();
        liveCheckTextPending = true;
        liveCheckTimer->start();
    } else {
        liveCheckText.clear();
        liveCheckTextPending = false;
        liveCheckTimer->stop();
    }
}

void CodeEditor::runLiveCheck()
{
    if (liveCheckTextPending) {
        liveCheckText = documentText();
        liveCheckTextPending = false;
    }
    if (liveCheckText.trimmed().isEmpty())
        return;
    QStringList names;
    if (m_language != ProgramLanguage::Cpp) {
        for (const QJsonValue &value : std::as_const(pythonCommands)) {
            const QJsonObject entry = value.toObject();
            if (commandSignature(entry).contains(QLatin1Char('(')))
                names.append(commandName(entry));
        }
    }
    emit pythonDiagnosticsRequested(m_liveCheckRevision, liveCheckText, names);
}

void CodeEditor::applyLiveDiagnostics(quint64 revision, const QJsonArray &array)
{
    if (revision != m_liveCheckRevision || !isCheckedLanguage(m_language))
        return;
    m_liveDiagnostics.clear();
    for (const QJsonValue &value : array) {
        if (m_liveDiagnostics.size() >= maxLiveDiagnostics)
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
        m_liveDiagnostics.insert(line, diagnostic);
    }
    updateExtraSelections();
}

void CodeEditor::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (event->matches(QKeySequence::Find)) {
        showSearchPanel(0);
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::ZoomIn) || (key == Qt::Key_Equal && modifiers == Qt::ControlModifier)) {
        setFontSize(fontSize() + 1);
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::ZoomOut)) {
        setFontSize(fontSize() - 1);
        event->accept();
        return;
    }
    if (m_completer->popup()->isVisible()
        && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Tab
            || key == Qt::Key_Backtab)) {
        event->ignore();
        return;
    }
    if (key == Qt::Key_Escape && searchPanelVisible()) {
        closeSearchPanel();
        event->accept();
        return;
    }
    if (key == Qt::Key_Escape && signatureLabelVisible()) {
        signatureTimer->stop();
        hideSignatureHelp();
        event->accept();
        return;
    }
    if (key == Qt::Key_Space && (modifiers & Qt::ControlModifier)) {
        updateCompletion(true);
        return;
    }
    if (key == Qt::Key_Slash && (modifiers & Qt::ControlModifier)) {
        toggleComment();
        return;
    }
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        indentSelection(key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier));
        return;
    }
    if (m_language == ProgramLanguage::Python && key == Qt::Key_Backspace && modifiers == Qt::NoModifier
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
                while (column > target && count < before.size()
                       && before.at(before.size() - 1 - count) == QLatin1Char(' ')) {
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
    const QString typed = event->text();
    if (!typed.isEmpty() && (typed.back().isLetterOrNumber() || typed.back() == QLatin1Char('_')))
        updateCompletion(false);
    else if (key != Qt::Key_Backspace)
        m_completer->popup()->hide();
}

void CodeEditor::insertNewLine()
{
    QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const QString before = block.text().left(cursor.positionInBlock());
    int indentLength = 0;
    while (indentLength < before.size()
           && (before.at(indentLength) == QLatin1Char(' ') || before.at(indentLength) == QLatin1Char('\t')))
        ++indentLength;
    const QString indent = before.left(indentLength);
    const bool python = m_language == ProgramLanguage::Python;
    bool extra = false;
    if (python) {
        const PythonLineScan scan =
            analysePythonLine(before, block.previous().isValid() ? block.previous().userState() : -1);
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
    const bool python = m_language == ProgramLanguage::Python;
    const QString opening = python ? QStringLiteral("({[\"'") : QStringLiteral("({[\"");
    const QString closing = python ? QStringLiteral(")}]\"'") : QStringLiteral(")}]\"");
    QTextCursor cursor = textCursor();
    const QChar c = typed.at(0);
    const QChar next = document()->characterAt(cursor.position());
    if (QStringLiteral(")]}").contains(c) && c == next && !cursor.hasSelection()) {
        m_completer->popup()->hide();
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
    m_completer->popup()->hide();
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
        for (QTextBlock block = first; block.isValid() && block.blockNumber() <= last.blockNumber();
             block = block.next()) {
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
    const QString marker = m_language == ProgramLanguage::Python ? QStringLiteral("#") : QStringLiteral("//");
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

namespace studio {

namespace {

QColor errorColour(bool light)
{
    return themeColor("#ff8a95", "#a41d3c", light);
}

} // namespace

// --- font size, theme and overlays ----------------------------------------

int CodeEditor::fontSize()
{
    return std::clamp(QSettings().value(QStringLiteral("editor/fontSize"), 11).toInt(), 8, 32);
}

void CodeEditor::setFontSize(int size)
{
    size = std::clamp(size, 8, 32);
    QSettings().setValue(QStringLiteral("editor/fontSize"), size);
    if (QCoreApplication *app = QCoreApplication::instance())
        app->setProperty("studioCodeFontSize", size);
}

void CodeEditor::applyFontSize()
{
    QFont f = font();
    f.setPointSize(fontSize());
    setFont(f);
    document()->setDefaultFont(f);
    setTabStopDistance(4 * QFontMetricsF(f).horizontalAdvance(QLatin1Char(' ')));
    if (gutter)
        updateOverlayGeometry();
}

void CodeEditor::wheelEvent(QWheelEvent *event)
{
    if (event->angleDelta().y() != 0 && event->modifiers() == Qt::ControlModifier) {
        setFontSize(fontSize() + (event->angleDelta().y() > 0 ? 1 : -1));
        event->accept();
        return;
    }
    QPlainTextEdit::wheelEvent(event);
}

void CodeEditor::setLightTheme(bool light)
{
    lightTheme = light;
    applyAppearance();
}

void CodeEditor::setColouredCommands(bool coloured)
{
    if (coloured == m_colouredCommands)
        return;
    m_colouredCommands = coloured;
    applyAppearance();
}

bool CodeEditor::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (showToolTipAt(viewport()->mapFrom(this, help->pos()), help->globalPos()))
            return true;
    }
    const bool result = QPlainTextEdit::event(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
        if (!appearanceInProgress) {
            lightTheme = catalogLightTheme();
            applyAppearance();
        }
        break;
    case QEvent::FocusOut:
    case QEvent::Hide: hideSignatureHelp(); break;
    default: break;
    }
    return result;
}

bool CodeEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::DynamicPropertyChange) {
        const QByteArray name = static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName();
        if (name == "studioLightTheme")
            setLightTheme(catalogLightTheme());
        else if (name == "studioCodeFontSize")
            applyFontSize();
    } else if (m_completer && watched == m_completer->popup()
               && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        if (signatureTimer)
            signatureTimer->start();
    }
    return QPlainTextEdit::eventFilter(watched, event);
}

Ev3CommandHelp CodeEditor::helpForCompletionText(const QString &text)
{
    if (m_language == ProgramLanguage::Cpp)
        return commandsSet ? helpFromCatalogEntry(commandForExpression(text)) : ev3HelpForIdentifier(text);
    if (m_language == ProgramLanguage::Basic)
        return findCatalogHelp(text, basicCommands);
    if (m_language == ProgramLanguage::Nxc)
        return findCatalogHelp(text, nxcCommands);
    return findCatalogHelp(text, pythonCommands);
}

void CodeEditor::applyAppearance()
{
    if (appearanceInProgress || !gutter || !m_completer)
        return;
    appearanceInProgress = true;
    QPalette palette = QGuiApplication::palette();
    if ((palette.color(QPalette::Base).lightness() > 127) != lightTheme) {
        const QColor background = themeColor("#1b1b1f", "#e5e8df", lightTheme);
        const QColor text = themeColor("#ececf0", "#20312d", lightTheme);
        const QColor highlight = themeColor("#30493b", "#cfdbcf", lightTheme);
        for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button})
            palette.setColor(role, background);
        for (const QPalette::ColorRole role :
             {QPalette::Text, QPalette::WindowText, QPalette::ButtonText, QPalette::HighlightedText})
            palette.setColor(role, text);
        palette.setColor(QPalette::Highlight, highlight);
    }
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    palette.setColor(QPalette::AlternateBase, blendColor(base, text, 0.06));
    m_editorPalette = palette;
    gutter->setPalette(palette);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background:%1; color:%2; border:0; selection-background-color:%3; "
                                 "selection-color:%4; alternate-background-color:%5; padding:8px 4px; }")
                      .arg(base.name(), text.name(), palette.color(QPalette::Highlight).name(),
                           palette.color(QPalette::HighlightedText).name(),
                           palette.color(QPalette::AlternateBase).name()));
    setPalette(palette);
    QAbstractItemView *popup = m_completer->popup();
    popup->setPalette(palette);
    popup->setStyleSheet(QStringLiteral("QListView { background:%1; color:%2; border:1px solid %3; "
                                        "selection-background-color:%4; selection-color:%5; padding:4px; }")
                             .arg(base.name(), text.name(), blendColor(base, text, 0.3).name(),
                                  palette.color(QPalette::Highlight).name(),
                                  palette.color(QPalette::HighlightedText).name()));
    const auto recolour = [&](QAbstractItemModel *model) {
        auto *items = qobject_cast<QStandardItemModel *>(model);
        if (!items)
            return;
        for (int row = 0; row < items->rowCount(); ++row) {
            QStandardItem *item = items->item(row);
            const QString word = item->data(Qt::UserRole).toString();
            const Ev3CommandHelp record = helpForCompletionText(word);
            if (m_portNames.contains(word)) {
                item->setForeground(themeColor("#f0ce80", "#875e0e", lightTheme));
            } else if (!record.name.isEmpty()) {
                item->setForeground(m_colouredCommands ? themedCategoryColor(record.color, lightTheme) : text);
                item->setIcon(completionIcon(record, m_colouredCommands, text));
            } else {
                item->setForeground(themeColor("#c6b0e8", "#8250a8", lightTheme));
            }
        }
    };
    recolour(m_completer->model());
    if (mainCompletionModel != m_completer->model())
        recolour(mainCompletionModel);
    highlighter->setCommandColours(m_colouredCommands, text);
    highlighter->rebuildRules(lightTheme);
    appearanceInProgress = false;
    updateExtraSelections();
    viewport()->update();
    gutter->update();
    if (minimap)
        minimap->update();
}

int CodeEditor::gutterWidth() const
{
    int digits = 1;
    for (int count = std::max(1, blockCount()); count >= 10; count /= 10)
        ++digits;
    return digits * fontMetrics().horizontalAdvance(QLatin1Char('9')) + 24;
}

void CodeEditor::updateOverlayGeometry()
{
    if (!gutter)
        return;
    const int panelHeight = searchPanelVisible() ? searchPanel->sizeHint().height() : 0;
    setViewportMargins(gutterWidth(), panelHeight, 0, 0);
    const QRect contents = contentsRect();
    if (panelHeight > 0)
        searchPanel->setGeometry(contents.left(), contents.top(), contents.width(), panelHeight);
    const QRect vr = viewport()->geometry();
    gutter->setGeometry(vr.left() - gutterWidth(), vr.top(), gutterWidth(), vr.height());
    if (!minimap)
        return;
    if (!minimapVisible || vr.width() < 140 || vr.height() < 70) {
        minimap->hide();
        return;
    }
    const int w = std::clamp(vr.width() / 6, 68, 104);
    const int h = std::min(vr.height() - 12, std::clamp(2 * blockCount() + 10, 62, 220));
    minimap->setGeometry(vr.right() - w - 5, vr.top() + 6, w, h);
    minimap->show();
    minimap->raise();
}

void CodeEditor::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    if (gutter && minimap)
        updateOverlayGeometry();
    if (signatureLabelVisible())
        signatureTimer->start();
}

void CodeEditor::setMinimapVisible(bool visible)
{
    if (visible == minimapVisible)
        return;
    minimapVisible = visible;
    updateOverlayGeometry();
}

const QString &CodeEditor::documentText()
{
    // One copy of the text per edit serves the edit check, the live check,
    // the code model and the variable table.
    if (!documentTextValid) {
        documentTextCache = toPlainText();
        documentTextValid = true;
    }
    return documentTextCache;
}

int CodeEditor::firstVisibleBlockNumber() const
{
    return firstVisibleBlock().blockNumber();
}

std::pair<QTextBlock, QTextBlock> CodeEditor::visibleBlocks() const
{
    QTextBlock block = firstVisibleBlock();
    if (!block.isValid())
        block = document()->firstBlock();
    QTextBlock last = block;
    qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
    const int bottom = viewport()->height();
    while (block.isValid() && top <= bottom) {
        last = block;
        top += blockBoundingRect(block).height();
        block = block.next();
    }
    return {firstVisibleBlock().isValid() ? firstVisibleBlock() : document()->firstBlock(), last};
}

bool CodeEditor::searchPanelVisible() const
{
    return searchPanel && !searchPanel->isHidden();
}

void CodeEditor::showSearchPanel(int mode)
{
    if (!searchPanel)
        searchPanel = new CodeSearchPanel(this);
    m_completer->popup()->hide();
    searchPanel->open(mode == 1);
}

void CodeEditor::closeSearchPanel()
{
    if (searchPanel)
        searchPanel->closePanel();
}

bool CodeEditor::signatureLabelVisible() const
{
    return signatureLabel && signatureLabel->isVisible();
}

void CodeEditor::hideSignatureHelp()
{
    if (signatureLabel)
        signatureLabel->hide();
}

// --- gutter and highlights -------------------------------------------------

void CodeEditor::updateGutterArea(const QRect &rect, int dy)
{
    if (dy != 0)
        gutter->scroll(0, dy);
    else
        gutter->update(0, rect.y(), gutter->width(), rect.height());
    if (minimap)
        minimap->update();
    if (rect.contains(viewport()->rect()))
        updateOverlayGeometry();
}

void CodeEditor::paintGutter(QPaintEvent *event)
{
    QPainter painter(gutter);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor base = m_editorPalette.color(QPalette::Base);
    const QColor text = m_editorPalette.color(QPalette::Text);
    painter.fillRect(event->rect(), m_editorPalette.color(QPalette::AlternateBase));
    QTextBlock block = firstVisibleBlock();
    int number = block.blockNumber();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    const int fontHeight = fontMetrics().height();
    const int current = textCursor().blockNumber();
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        if (block.isVisible() && top + height >= event->rect().top()) {
            painter.setPen(number == current ? text : blendColor(base, text, 0.62));
            painter.drawText(QRect(0, top, gutter->width() - 9, fontHeight), Qt::AlignRight,
                             QString::number(number + 1));
            if (m_diagnostics.contains(number + 1) || m_liveDiagnostics.contains(number + 1)) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(errorColour(lightTheme));
                painter.drawEllipse(QPointF(8, top + fontHeight / 2.0), 4, 4);
                painter.setBrush(Qt::NoBrush);
            }
        }
        block = block.next();
        ++number;
        top += height;
    }
}

void CodeEditor::updateExtraSelections()
{
    if (!gutter)
        return;
    QList<QTextEdit::ExtraSelection> selections;
    const QColor base = m_editorPalette.color(QPalette::Base);
    const QColor text = m_editorPalette.color(QPalette::Text);
    const QTextCursor cursor = textCursor();
    // The brackets around the cursor come from coloured blocks.
    highlighter->highlightThrough(cursor.block());
    if (!isReadOnly()) {
        QTextEdit::ExtraSelection line;
        line.format.setBackground(m_language == ProgramLanguage::Cpp && commandsSet
                                      ? blendColor(base, text, 0.055)
                                      : blendColor(base, m_editorPalette.color(QPalette::Highlight), 0.3));
        line.format.setProperty(QTextFormat::FullWidthSelection, true);
        line.cursor = cursor;
        line.cursor.clearSelection();
        selections.append(line);
        const QTextBlock block = cursor.block();
        for (const IndentRun &run : indentationRuns(block.text())) {
            QTextEdit::ExtraSelection indent;
            indent.format.setBackground(indentBackground(run.level, lightTheme));
            indent.cursor =
                rangeCursor(document(), {block.position() + run.start, block.position() + run.start + run.length});
            selections.append(indent);
        }
    }
    const bool panel = searchPanelVisible();
    const QList<TextRange> ranges = panel ? searchPanel->matches() : m_occurrenceRanges;
    const QColor rangeColour =
        panel ? themeColor("#594729", "#ffe39c", lightTheme) : themeColor("#344a66", "#c7e0fa", lightTheme);
    for (const TextRange &range : ranges) {
        if (range.start == cursor.selectionStart() && range.end == cursor.selectionEnd())
            continue;
        QTextEdit::ExtraSelection mark;
        mark.format.setBackground(rangeColour);
        mark.cursor = rangeCursor(document(), range);
        selections.append(mark);
    }
    const auto diagnostic = [&](int lineNumber, int start, int end, bool warning) {
        const QTextBlock block = document()->findBlockByNumber(lineNumber - 1);
        if (!block.isValid())
            return;
        QTextEdit::ExtraSelection mark;
        const QColor underline = warning ? themeColor("#ffda62", "#b78300", lightTheme) : errorColour(lightTheme);
        mark.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        mark.format.setUnderlineColor(underline);
        mark.format.setBackground(blendColor(base, underline, 0.19));
        if (start < end) {
            mark.cursor = rangeCursor(document(), {block.position() + start, block.position() + end});
        } else {
            mark.cursor = QTextCursor(block);
            mark.cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        }
        selections.append(mark);
    };
    for (auto it = m_diagnostics.cbegin(); it != m_diagnostics.cend(); ++it)
        diagnostic(it.key(), 0, 0, false);
    for (auto it = m_liveDiagnostics.cbegin(); it != m_liveDiagnostics.cend(); ++it)
        diagnostic(it.key(), it->start, it->end, it->warning);
    int position = cursor.position();
    if (bracketAt(document(), position - 1))
        position -= 1;
    if (bracketAt(document(), position)) {
        const int partner = bracketPartner(position);
        const QColor colour = partner >= 0 ? (lightTheme ? QColor::fromString("#bce6dc") : QColor(44, 97, 92))
                                           : themeColor("#793d4d", "#f8d5dd", lightTheme);
        for (const int at : {position, partner}) {
            if (at < 0)
                continue;
            QTextEdit::ExtraSelection mark;
            mark.format.setBackground(colour);
            mark.cursor = rangeCursor(document(), {at, at + 1});
            selections.append(mark);
        }
    }
    setExtraSelections(selections);
    // The gutter shows the marks and the current line: repaint what changed.
    QList<int> marks = m_diagnostics.keys();
    marks += m_liveDiagnostics.uniqueKeys();
    const int line = cursor.blockNumber();
    if (marks != gutterMarks) {
        gutterMarks = marks;
        gutter->update();
    } else if (line != gutterLine) {
        for (const int number : {gutterLine, line}) {
            const QTextBlock block = document()->findBlockByNumber(number);
            if (!block.isValid())
                continue;
            const QRect row = blockBoundingGeometry(block).translated(contentOffset()).toAlignedRect();
            gutter->update(0, row.y(), gutter->width(), row.height());
        }
    }
    gutterLine = line;
}

int CodeEditor::bracketPartner(int position) const
{
    const std::optional<Bracket> bracket = bracketAt(document(), position);
    if (!bracket || bracket->mismatched)
        return -1;
    const bool forward = QStringLiteral("([{").contains(bracket->character);
    int depth = 1;
    for (QTextBlock block = document()->findBlock(position); block.isValid();
         block = forward ? block.next() : block.previous()) {
        const BracketBlockData *data = bracketDataOf(block);
        if (!data)
            continue;
        const int count = int(data->brackets.size());
        for (int k = 0; k < count; ++k) {
            const Bracket &b = data->brackets.at(forward ? k : count - 1 - k);
            const int at = block.position() + b.position;
            if ((forward ? at <= position : at >= position) || b.mismatched)
                continue;
            const bool opening = QStringLiteral("([{").contains(b.character);
            if (opening == forward) {
                ++depth;
            } else if (--depth == 0) {
                return at;
            }
        }
    }
    return -1;
}

void CodeEditor::updateOccurrences()
{
    if (searchPanelVisible()) {
        searchPanel->refresh();
    } else {
        QString query = textCursor().selectedText();
        if (query.trimmed().isEmpty() || query.contains(QChar::ParagraphSeparator)
            || query.contains(QChar::LineSeparator))
            query.clear();
        const auto [first, last] = visibleBlocks();
        m_occurrenceRanges = findTextOccurrences(document(), query, true, false,
                                                 TextRange{first.position(), last.position() + last.length() - 1});
    }
    updateExtraSelections();
}

// --- command lookup --------------------------------------------------------

void CodeEditor::rebuildCommandIndex()
{
    commandIndex.clear();
    ownerClasses.clear();
    variableTypes.clear();
    variableTypesRevision = -1;
    QHash<QString, int> aliasCounts;
    for (const QJsonValue &value : std::as_const(commands)) {
        for (const QJsonValue &alias : value.toObject().value(QLatin1String("completionAliases")).toArray())
            ++aliasCounts[alias.toString()];
    }
    for (const QJsonValue &value : std::as_const(commands)) {
        const QJsonObject command = value.toObject();
        const QString key = QString(commandName(command)).replace(QLatin1String("::"), QLatin1String("."));
        if (!key.isEmpty())
            commandIndex.insert(key, command);
        const QString owner = command.value(QLatin1String("ownerClass")).toString();
        const QString member = command.value(QLatin1String("memberName")).toString();
        if (!owner.isEmpty()) {
            ownerClasses.insert(owner);
            if (!member.isEmpty())
                commandIndex.insert(owner + QLatin1Char('.') + member, command);
        }
        for (const QJsonValue &aliasValue : command.value(QLatin1String("completionAliases")).toArray()) {
            const QString alias = aliasValue.toString();
            const QString aliasKey = QString(alias).replace(QLatin1String("::"), QLatin1String("."));
            if (aliasKey.isEmpty() || commandIndex.contains(aliasKey))
                continue;
            if (aliasKey.contains(QLatin1Char('.')) || aliasCounts.value(alias) == 1)
                commandIndex.insert(aliasKey, command);
        }
    }
    variableScan.setOwners(ownerClasses);
    variableScanEdits.clear();
}

QString CodeEditor::memberOwnerClass(const QString &receiver)
{
    if (receiver.isEmpty())
        return {};
    if (ownerClasses.contains(receiver))
        return receiver;
    if (variableTypesRevision != document()->revision()) {
        variableTypesRevision = document()->revision();
        for (const TextEdit &edit : variableScanEdits)
            variableScan.edit(edit.position, edit.removed, edit.added);
        variableScanEdits.clear();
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
    if (!variableScan.isValid())
        return;
    if (added > 4096 || removed > 4096 || variableScanEdits.size() >= 256) {
        variableScan.invalidate();
        variableScanEdits.clear();
        return;
    }
    variableScanEdits.push_back(TextEdit{position, removed, plainTextAt(position, added)});
}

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
    if (!codeModelCache)
        return;
    if (removed != added && (removed > 4096 || added > 4096)) {
        codeModelCache.reset();
        return;
    }
    // Re-colouring may take in the last block's end, past the plain text.
    const int plain = document()->characterCount() - 1;
    if (removed == added && position + added > plain)
        removed = added = std::max(0, plain - position);
    if (!codeModelCache->edit(position, removed, plainTextAt(position, added))
        || codeModelCache->text.size() != document()->characterCount() - 1)
        codeModelCache.reset();
}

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

QJsonObject CodeEditor::commandAt(const QPoint &viewportPosition)
{
    if (m_language != ProgramLanguage::Cpp || !commandsSet)
        return {};
    const QTextCursor cursor = cursorForPosition(viewportPosition);
    const int column = cursor.positionInBlock();
    static const QRegularExpression expression(QStringLiteral("[A-Za-z_]\\w*(?:(?:\\.|::|->)[A-Za-z_]\\w*)*"));
    for (auto it = expression.globalMatch(cursor.block().text()); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedStart() <= column && column <= match.capturedEnd())
            return commandForExpression(match.captured());
    }
    return {};
}

// --- completion ------------------------------------------------------------

QString CodeEditor::completionPrefix() const
{
    const QTextCursor cursor = textCursor();
    const QString before = cursor.block().text().left(cursor.positionInBlock());
    static const QRegularExpression dotted(
        QStringLiteral("[\\p{L}_][\\p{L}\\p{N}\\p{M}_]*(?:\\.[\\p{L}_][\\p{L}\\p{N}\\p{M}_]*)*\\.?$"),
        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression qualified(
        QStringLiteral("(?:[A-Za-z_][A-Za-z_0-9]*::)*(?:[A-Za-z_][A-Za-z_0-9]*)?$"));
    const bool useDotted = m_language == ProgramLanguage::Python || (m_language == ProgramLanguage::Cpp && commandsSet);
    return (useDotted ? dotted : qualified).match(before).captured();
}

void CodeEditor::setCompletionModel(QAbstractItemModel *model)
{
    QAbstractItemModel *previous = m_completer->model();
    m_completer->setModel(model);
    if (previous && previous != mainCompletionModel && previous != model)
        previous->deleteLater();
}

void CodeEditor::updateCompletion(bool force)
{
    QAbstractItemView *popup = m_completer->popup();
    const QTextCursor cursor = textCursor();
    if (m_language == ProgramLanguage::Python) {
        const QTextBlock block = cursor.block();
        const PythonLineScan scan = analysePythonLine(block.text().left(cursor.positionInBlock()),
                                                      block.previous().isValid() ? block.previous().userState() : -1);
        if (scan.insideString || scan.hasComment) {
            popup->hide();
            return;
        }
    }
    const QString prefix = completionPrefix();
    if (m_language == ProgramLanguage::Cpp && commandsSet) {
        const int dot = int(prefix.lastIndexOf(QLatin1Char('.')));
        const QString receiver = dot >= 0 ? prefix.left(dot) : QString();
        const QString owner = memberOwnerClass(receiver);
        const QString key = owner.isEmpty() ? QString() : receiver + QLatin1Char('|') + owner;
        if (key != memberCompletionKey) {
            if (key.isEmpty()) {
                setCompletionModel(mainCompletionModel);
            } else {
                QMap<QString, QJsonObject> members;
                for (const QJsonValue &value : std::as_const(commands)) {
                    const QJsonObject command = value.toObject();
                    const QString member = command.value(QLatin1String("memberName")).toString();
                    if (command.value(QLatin1String("ownerClass")).toString() == owner && !member.isEmpty())
                        members.insert(receiver + QLatin1Char('.') + member, command);
                }
                QStringList texts = members.keys();
                std::stable_sort(texts.begin(), texts.end(), [](const QString &a, const QString &b) {
                    return a.compare(b, Qt::CaseInsensitive) < 0;
                });
                auto *model = new QStandardItemModel(this);
                const QColor text = m_editorPalette.color(QPalette::Text);
                for (const QString &entry : std::as_const(texts)) {
                    const Ev3CommandHelp record = helpFromCatalogEntry(members.value(entry));
                    auto *item = new QStandardItem(entry);
                    item->setData(entry, Qt::UserRole);
                    item->setEditable(false);
                    item->setToolTip(record.signature + QLatin1Char('\n')
                                     + Localization::translate(record.description));
                    item->setIcon(completionIcon(record, m_colouredCommands, text));
                    item->setForeground(m_colouredCommands ? themedCategoryColor(record.color, lightTheme) : text);
                    model->appendRow(item);
                }
                setCompletionModel(model);
            }
            memberCompletionKey = key;
        }
    }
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
    QRect rect = cr.translated(viewport()->mapTo(this, QPoint(0, 0))).adjusted(0, -3, 0, 3);
    const int width =
        std::min(std::max(250, popup->sizeHintForColumn(0) + popup->verticalScrollBar()->sizeHint().width() + 10),
                 viewport()->width());
    rect.setWidth(width);
    const QScreen *screen = this->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 800, 800);
    const int above = mapToGlobal(rect.topLeft()).y() - available.top();
    const int below = available.bottom() - mapToGlobal(rect.bottomLeft()).y();
    const int rowHeight = std::max(fontMetrics().height(), popup->sizeHintForRow(0));
    m_completer->setMaxVisibleItems(std::clamp((std::max(above, below) - 6) / std::max(1, rowHeight), 1, 6));
    m_completer->complete(rect);
}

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
    if (!codeModelCache)
        codeModelCache = std::make_shared<CodeModel>(documentText(), m_language == ProgramLanguage::Python);
    return *codeModelCache;
}

QList<QStringList> CodeEditor::callSignatures(const CallContext &call)
{
    QList<QStringList> result;
    CodeModel &model = codeModel();
    const QList<SignatureKey> keys = model.lookupKeys(call);
    for (const SignatureKey &key : keys) {
        result += model.signaturesFor(key);
        if (!result.isEmpty())
            return result;
    }
    const bool python = m_language == ProgramLanguage::Python;
    QWidget *ancestor = parentWidget();
    while (ancestor && !qobject_cast<QTabWidget *>(ancestor))
        ancestor = ancestor->parentWidget();
    if (auto *tabs = qobject_cast<QTabWidget *>(ancestor)) {
        for (int i = 0; i < tabs->count() && result.isEmpty(); ++i) {
            auto *other = qobject_cast<CodeEditor *>(tabs->widget(i));
            if (!other || other == this || other->languageKind() != m_language)
                continue;
            QString prefix;
            if (python) {
                QString path = tabs->widget(i)->property("path").toString();
                if (path.isEmpty())
                    path = tabs->tabText(i);
                prefix = QFileInfo(path).completeBaseName() + QLatin1Char('.');
            }
            for (const SignatureKey &key : keys) {
                if (!result.isEmpty())
                    break;
                SignatureKey local = key;
                if (python) {
                    const int at = int(key.name.lastIndexOf(prefix));
                    if (at < 0 || (at > 0 && key.name.at(at - 1) != QLatin1Char('.')))
                        continue;
                    local.name = key.name.mid(at + prefix.size());
                }
                result += other->codeModel().signaturesFor(local);
            }
        }
    }
    if (!result.isEmpty())
        return result;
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
        if (result.isEmpty()) {
            const QJsonObject command = commandForExpression(call.callee);
            if (!command.isEmpty())
                addCommand(command);
        }
    } else {
        for (const Ev3CommandHelp &entry : ev3CommandHelpTable()) {
            if (entry.name == call.callee || entry.name.section(QLatin1Char('.'), 0, 0) == call.callee)
                appendParameterList(result, entry.signature, false);
        }
    }
    return result;
}

void CodeEditor::updateSignatureHelp()
{
    const QRect cr = cursorRect();
    const QRect vr = viewport()->rect();
    if (!isVisible() || !hasFocus() || isReadOnly() || textCursor().hasSelection() || !cr.intersects(vr)) {
        hideSignatureHelp();
        return;
    }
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
    const bool python = m_language == ProgramLanguage::Python;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    static const QRegularExpression parameterName(QStringLiteral("^\\**([\\p{L}_][\\p{L}\\p{N}_]*)"),
                                                  QRegularExpression::UseUnicodePropertiesOption);
    QStringList lines;
    for (const QStringList &parameters : std::as_const(lists)) {
        if (lines.size() == 5)
            break;
        QStringList shown;
        int i = 0;
        for (const QString &parameter : parameters) {
            const QString escaped = QString(parameter).replace(space, QStringLiteral(" ")).toHtmlEscaped();
            if (python && (parameter == QLatin1String("*") || parameter == QLatin1String("/"))) {
                shown.append(escaped);
                continue;
            }
            bool isCurrent = false;
            if (current->keyword.isEmpty())
                isCurrent = i == current->argumentIndex
                            || (parameter.startsWith(QLatin1Char('*')) && i < current->argumentIndex);
            else
                isCurrent = parameterName.match(parameter).captured(1) == current->keyword;
            shown.append(isCurrent ? QStringLiteral("<b>%1</b>").arg(escaped) : escaped);
            ++i;
        }
        lines.append(current->callee.toHtmlEscaped() + QLatin1Char('(') + shown.join(QLatin1String(", "))
                     + QLatin1Char(')'));
    }
    if (!signatureLabel) {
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
    if (signatureLabel->styleSheet() != style)
        signatureLabel->setStyleSheet(style);
    signatureLabel->setFont(font());
    signatureLabel->setText(lines.join(QLatin1String("<br>")));
    // A wrapping label's size hint is already wrapped: measure the lines unwrapped.
    signatureLabel->setWordWrap(false);
    const int natural = signatureLabel->sizeHint().width();
    signatureLabel->setWordWrap(true);
    const int width = std::min(natural, vr.width());
    const int height = signatureLabel->heightForWidth(width) > 0 ? signatureLabel->heightForWidth(width)
                                                                 : signatureLabel->sizeHint().height();
    const int x = std::clamp(cr.left(), 0, std::max(0, vr.width() - width));
    QAbstractItemView *popup = m_completer->popup();
    const QRect popupRect = popup->isVisible()
                                ? QRect(viewport()->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->size())
                                : QRect();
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
    if (record.name.isEmpty())
        return false;
    const QColor colour =
        m_colouredCommands ? themedCategoryColor(record.color, lightTheme) : m_editorPalette.color(QPalette::Text);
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
    if (!command.isEmpty()) {
        auto *info = new QAction(Localization::tr("Информация о команде…"), menu);
        info->setObjectName(QStringLiteral("editorCommandInfo"));
        connect(info, &QAction::triggered, this, [this, command] { emit commandHelpRequested(command); });
        menu->insertAction(menu->actions().value(0), info);
    }
    menu->exec(event->globalPos());
    delete menu;
}

} // namespace studio
