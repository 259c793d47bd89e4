/*
 * Provides the program text editor: highlighting, completion, signature help, occurrence marks,
 * live checks and code-aware typing. The constructor wires these parts to the document's change
 * signals, and zero-interval timers gather bursts of signals into one update. A language or
 * command list change goes through updateLanguageSupport, which rebuilds the completion model and
 * reconfigures the highlighter. Device settings are kept apart from the visible text: loading
 * takes them out of the source and sourceText writes them back. Live checks are answered from
 * outside and matched to the request by a revision number, so set the language before loading a
 * text and pass the revision back unchanged.
 */
#include "editor/CodeEditor.h"
#include "editor/CodeGutter.h"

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

#include <QCompleter>
#include <QAbstractItemView>
#include <QCoreApplication>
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
#include <QTimer>

#include <algorithm>
#include <optional>

namespace studio {

namespace {

// Re-colouring a block reports it together with the next block, and the plain
// layout answers any change beyond one block with a repaint of the whole view.
// A change that adds or removes no line is laid out and repainted block by block.
class CodeDocumentLayout : public QPlainTextDocumentLayout
{
public:
    // Remembers the range of the last text edit, which documentChanged then uses to tell a
    // one-line edit from one that spans lines.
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
        // The stored edit is used up here, so a later change that comes from colouring alone is
        // not judged by an old text edit.
        const std::optional<std::pair<int, int>> textEdit = std::exchange(edit, std::nullopt);
        const int count = doc->blockCount();
        bool withinLines = count == knownBlocks && added > 0;
        // An equal line count is not enough: pasting two lines over two others keeps the count but
        // changes several lines, so the edit must also start and end in one block.
        if (withinLines && textEdit)
            withinLines = doc->findBlock(textEdit->first).blockNumber()
                          == doc->findBlock(textEdit->first + textEdit->second).blockNumber();
        if (!withinLines) {
            // The count starts at -1, so the first change takes the plain path and sets it.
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

// Languages outside this pair get no live check: scheduleLiveCheck stops the timer for them and
// applyLiveDiagnostics drops their answers.
bool isCheckedLanguage(ProgramLanguage language)
{
    return language == ProgramLanguage::Python || language == ProgramLanguage::Cpp;
}

std::optional<QJsonArray> readCatalogue(const QString &path)
{
    QFile file(path);
    if (QFileInfo(path).size() > maxCatalogueSize || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The read is capped as well, so a file that grows after the size test still cannot exceed the
    // limit.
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

// Gives -1 for an empty or blank line, which toggleComment uses to leave such lines alone.
int firstNonBlank(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        if (!text.at(i).isSpace())
            return i;
    }
    return -1;
}

} // namespace

void CodeEditor::buildDocument()
{
    auto *text = new QTextDocument(this);
    // QPlainTextEdit needs a document whose layout is a QPlainTextDocumentLayout, so the layout is
    // set before the document is handed over.
    text->setDocumentLayout(new CodeDocumentLayout(text));
    setDocument(text);
    setObjectName(QStringLiteral("cppEditor"));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(editorFont());
    applyFontSize();
    // The theme and the colouring flag are read here because the highlighter and the completion
    // model built next take them as arguments.
    lightTheme = catalogLightTheme();
    m_colouredCommands = QSettings().value(QStringLiteral("commands/coloured"), true).toBool();
}

// The gutter, the minimap and the highlighter, with what each edit tells them.
void CodeEditor::buildHighlighting()
{
    gutter = new CodeGutter(this);
    minimap = new CodeMinimap(this);
    minimap->hide();
    // Connected first, so the cached text is already marked stale when the later handlers of the
    // same change run. The counter moves only when characters were removed or added, which lets
    // checkEdit tell edits from colouring.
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
}

void CodeEditor::buildCompleter()
{
    m_completer = new QCompleter(this);
    // No command list is passed yet; updateLanguageSupport replaces this model once a language or
    // catalogue is set.
    m_completer->setModel(buildCompletionModel(this, {}, lightTheme, nullptr, false, m_colouredCommands, false, false));
    mainCompletionModel = m_completer->model();
    m_completer->setCompletionRole(Qt::UserRole);
    // This promises QCompleter a model sorted without regard to case, and it searches on that
    // basis. A model in another order would lose matches.
    m_completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    m_completer->setWidget(this);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this, &CodeEditor::insertCompletion);
}

// The overlays follow the view; signature help waits for the event loop after each move.
void CodeEditor::buildSignatureHelp()
{
    connect(this, &QPlainTextEdit::blockCountChanged, this, &CodeEditor::updateOverlayGeometry);
    connect(this, &QPlainTextEdit::updateRequest, this, &CodeEditor::updateGutterArea);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &CodeEditor::updateExtraSelections);
    signatureTimer = new QTimer(this);
    signatureTimer->setObjectName(QStringLiteral("signatureTimer"));
    // One key press can move the cursor, change the text and alter the selection. A single-shot
    // timer of zero length turns these signals into one update after the event is handled.
    signatureTimer->setSingleShot(true);
    signatureTimer->setInterval(0);
    connect(signatureTimer, &QTimer::timeout, this, &CodeEditor::updateSignatureHelp);
    for (const auto &changed :
         {&QPlainTextEdit::cursorPositionChanged, &QPlainTextEdit::textChanged, &QPlainTextEdit::selectionChanged})
        connect(this, changed, signatureTimer, qOverload<>(&QTimer::start));
    connect(verticalScrollBar(), &QScrollBar::valueChanged, signatureTimer, qOverload<>(&QTimer::start));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, signatureTimer, qOverload<>(&QTimer::start));
    // The popup belongs to the completer, so buildCompleter has to run before this.
    m_completer->popup()->installEventFilter(this);
}

void CodeEditor::buildOccurrenceMarks()
{
    occurrenceTimer = new QTimer(this);
    occurrenceTimer->setObjectName(QStringLiteral("occurrenceTimer"));
    occurrenceTimer->setSingleShot(true);
    occurrenceTimer->setInterval(0);
    connect(occurrenceTimer, &QTimer::timeout, this, &CodeEditor::updateOccurrences);
    // Old ranges are dropped at once, so marks of the previous selection are not kept while the
    // new search waits for the timer.
    connect(this, &QPlainTextEdit::selectionChanged, this, [this] {
        m_occurrenceRanges.clear();
        occurrenceTimer->start();
    });
    // Occurrence marks cover the visible lines: scrolling looks again.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!searchPanelVisible() && textCursor().hasSelection())
            occurrenceTimer->start();
    });
    // Changes that remove and add nothing are formatting only and leave the marks valid. A real
    // edit shifts positions, so both the marks and the matches of the search panel are discarded.
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        if (removed == 0 && added == 0)
            return;
        m_occurrenceRanges.clear();
        if (searchPanel)
            searchPanel->invalidateMatches();
        if (searchPanelVisible() || textCursor().hasSelection())
            occurrenceTimer->start();
    });
}

void CodeEditor::buildSearchShortcuts()
{
    const auto shortcut = [this](const QKeySequence &keys, auto slot) {
        auto *s = new QShortcut(keys, this);
        // The keys work while the focus is in the editor or one of its child widgets, so other
        // editors in the window keep their own.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_H), [this] { showSearchPanel(1); });
    // The panel is opened before the search because searchPanel may still be null until then.
    const auto step = [this](bool backward) {
        if (!searchPanelVisible())
            showSearchPanel(0);
        searchPanel->findNext(backward);
    };
    shortcut(QKeySequence(Qt::Key_F3), [step] { step(false); });
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), [step] { step(true); });
}

void CodeEditor::buildLiveCheck()
{
    liveCheckTimer = new QTimer(this);
    liveCheckTimer->setObjectName(QStringLiteral("liveCheckTimer"));
    liveCheckTimer->setSingleShot(true);
    // Only a starting value; scheduleLiveCheck sets the interval for the language before each
    // start.
    liveCheckTimer->setInterval(350);
    connect(liveCheckTimer, &QTimer::timeout, this, &CodeEditor::runLiveCheck);
    // A C++ check is repeated when the devices change, even though the text is the same; for
    // Python the change starts no new check.
    connect(this, &CodeEditor::deviceConfigurationChanged, this, [this] {
        if (m_language == ProgramLanguage::Cpp)
            scheduleLiveCheck();
    });
    connect(document(), &QTextDocument::contentsChanged, this, &CodeEditor::checkEdit);
    QCoreApplication::instance()->installEventFilter(this);
}

CodeEditor::CodeEditor(QWidget *parent)
    : QPlainTextEdit(parent)
{
    // The order matters: the later steps connect to the signals of this document, and signature
    // help needs the completer's popup. The appearance and geometry calls come last, when the
    // gutter, the timers and the highlighter exist.
    buildDocument();
    buildHighlighting();
    buildCompleter();
    buildSignatureHelp();
    buildOccurrenceMarks();
    buildSearchShortcuts();
    buildLiveCheck();

    applyAppearance();
    updateOverlayGeometry();
    updateExtraSelections();
}

CodeEditor::~CodeEditor() = default;

void CodeEditor::setLanguage(const QString &key)
{
    // Any other text edits as C++.
    setLanguage(programLanguageOf(key.toLower()).value_or(ProgramLanguage::Cpp));
}

void CodeEditor::setLanguage(ProgramLanguage language)
{
    if (language != ProgramLanguage::Python && language != ProgramLanguage::Nxc && language != ProgramLanguage::Basic)
        language = ProgramLanguage::Cpp;
    if (language == m_language)
        return;
    m_language = language;
    // The built-in list is read at the first switch to Python, and the flag is set before reading,
    // so a failed load is not tried again. A list given earlier through setPythonCommands sets the
    // same flag and is not overwritten.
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
    // The first candidate that holds a JSON array wins. If none does, the command list stays as it
    // was.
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
    // For another language the list is only stored; setLanguage picks it up when Python is chosen.
    // The live check runs again because runLiveCheck sends the command names with the text.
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
    // An empty list given on the first call must still count as a catalogue, since
    // updateLanguageSupport treats "set but empty" and "not set" differently. Comparing the arrays
    // alone would skip that call.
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
    // The rule follows the language at the time of the call: a Cyrillic name such as "мотор" is
    // kept for Python and dropped for the other languages. Names with spaces or a leading digit
    // are dropped for all.
    const QRegularExpression &pattern = m_language == ProgramLanguage::Python ? pythonName : plainName;
    QStringList accepted;
    for (const QString &name : names) {
        if (pattern.match(name).hasMatch() && !accepted.contains(name))
            accepted.append(name);
    }
    // Sorting before the comparison makes the order of the input irrelevant, so the same names in
    // another order cause no rebuild.
    std::stable_sort(accepted.begin(), accepted.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    if (accepted == m_portNames)
        return;
    m_portNames = accepted;
    updateLanguageSupport();
}

void CodeEditor::updateLanguageSupport()
{
    // The popup is closed first, as the model it shows is about to be replaced.
    m_completer->popup()->hide();
    codeModelCache.reset();
    signatureTimer->start();
    const bool python = m_language == ProgramLanguage::Python;
    const bool nxc = m_language == ProgramLanguage::Nxc;
    const bool basic = m_language == ProgramLanguage::Basic;
    const bool catalogue = m_language == ProgramLanguage::Cpp && commandsSet;
    // For C++ without a catalogue this stays the Python list, but withCommands is then false and
    // completion receives a null pointer instead of it.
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
    // The old models are released from the event loop, not at once, because the completer may
    // still be inside a call that uses them. The main model needs its own release only when a
    // different model was in the completer.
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
    // Without device settings the text is returned unchanged, with no settings comment added.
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
    // The language set at this moment decides which header form is looked for, so setLanguage has
    // to come before this call. For NXC no header is taken and the text stays whole.
    QString text = source;
    m_deviceConfiguration = QJsonObject();
    if (m_language == ProgramLanguage::Python)
        m_deviceConfiguration = takePythonDeviceHeader(text);
    else if (m_language == ProgramLanguage::Cpp)
        m_deviceConfiguration = takeCppDeviceHeader(text);
    else if (m_language == ProgramLanguage::Basic)
        m_deviceConfiguration = takeBasicDeviceHeader(text);
    // Only a C++ text without a device header is searched for a VEX device section. The matching
    // block is cut from the visible text.
    if (m_language == ProgramLanguage::Cpp && m_deviceConfiguration.isEmpty()) {
        m_deviceConfiguration = parseVexDeviceSection(text);
        const QRegularExpressionMatch block = findVexDevicesBlock(text, false);
        if (block.hasMatch())
            text.remove(int(block.capturedStart()), int(block.capturedLength()));
    }
    setPlainText(text);
    // Loading must not count as a change, so the settings just read become the saved ones and the
    // document is marked unmodified.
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
    // The document knows only about its text, so a change of devices alone is found by comparing
    // with the settings kept by markSaved.
    return document()->isModified() || m_deviceConfiguration != savedDeviceConfiguration;
}

void CodeEditor::markSaved()
{
    savedDeviceConfiguration = m_deviceConfiguration;
    document()->setModified(false);
}

void CodeEditor::goToLine(int line)
{
    // Lines count from 1 and are held within the document: in a text of ten lines, 0 goes to the
    // first and 99 to the last.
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
    // The text is kept with the mark, so checkEdit can drop build marks once the text differs.
    // Taking over the edit counter makes earlier edits count as already handled.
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
    // An edit that leaves the text equal to the stored copy keeps the build marks.
    if (!m_diagnostics.isEmpty() && documentText() != diagnosticsText)
        clearDiagnostics();
    if (isCheckedLanguage(m_language))
        scheduleLiveCheck();
}

void CodeEditor::scheduleLiveCheck()
{
    // The new revision makes any answer still under way out of date, and applyLiveDiagnostics will
    // refuse it. The marks shown now are removed at once, since their columns belong to the old
    // text.
    ++m_liveCheckRevision;
    if (!m_liveDiagnostics.isEmpty()) {
        m_liveDiagnostics.clear();
        hideToolTip();
        updateExtraSelections();
    }
    if (isCheckedLanguage(m_language)) {
        // C++ waits longer after the last edit than Python, 550 ms against 350 ms.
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
    // A blank text sends no request; its old marks were already removed when the check was
    // scheduled.
    if (liveCheckText.trimmed().isEmpty())
        return;
    QStringList names;
    // For Python, only commands whose signature has a bracket are named, which leaves out entries
    // that are not calls. C++ sends an empty list through the same signal, despite the signal's
    // name.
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
    // An answer counts only for the latest request. Any edit, language change or new command list
    // that scheduled another check has raised the revision since.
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
        // A block's length includes its line separator, so the last column equals the text length:
        // "abc" has length 4 and last 3. A mark from 2 to 99 becomes 2 to 3, and an end before the
        // start is raised to the start.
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

// The handlers run from special to general, and the first that takes the key ends the work.
// Completion is updated only after the base class has inserted the character, so that it sees the
// new word. Backspace leaves the popup open, while other keys that type no letter, digit or
// underscore close it.
void CodeEditor::keyPressEvent(QKeyEvent *event)
{
    if (handleCommandKey(event))
        return;
    const int key = event->key();
    if (m_language == ProgramLanguage::Python && key == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier
        && !textCursor().hasSelection() && backspacePythonIndent())
        return;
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

// Search, zoom, completion, comment and indent keys, and the keys the
// completion popup takes; true when the key is dealt with.
bool CodeEditor::handleCommandKey(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (event->matches(QKeySequence::Find)) {
        showSearchPanel(0);
        event->accept();
        return true;
    }
    // Ctrl and the equals key also zoom in, for layouts where plus needs Shift.
    if (event->matches(QKeySequence::ZoomIn) || (key == Qt::Key_Equal && modifiers == Qt::ControlModifier)) {
        setFontSize(fontSize() + 1);
        event->accept();
        return true;
    }
    if (event->matches(QKeySequence::ZoomOut)) {
        setFontSize(fontSize() - 1);
        event->accept();
        return true;
    }
    // While the popup is open these keys belong to it. Ignoring the event tells QCompleter to act
    // on the key itself, and returning true keeps the editor from inserting a line break or a tab.
    // This test stands before the other uses of Escape, so one press closes the popup, the next
    // the search panel, and the next the signature help.
    if (m_completer->popup()->isVisible()
        && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Tab
            || key == Qt::Key_Backtab)) {
        event->ignore();
        return true;
    }
    if (key == Qt::Key_Escape && searchPanelVisible()) {
        closeSearchPanel();
        event->accept();
        return true;
    }
    if (key == Qt::Key_Escape && signatureLabelVisible()) {
        // A pending update would bring the help straight back, so the timer is stopped before
        // hiding it.
        signatureTimer->stop();
        hideSignatureHelp();
        event->accept();
        return true;
    }
    if (key == Qt::Key_Space && (modifiers & Qt::ControlModifier)) {
        updateCompletion(true);
        return true;
    }
    if (key == Qt::Key_Slash && (modifiers & Qt::ControlModifier)) {
        toggleComment();
        return true;
    }
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        // Shift+Tab usually arrives as a Backtab key; a Tab with the Shift modifier is treated the
        // same way.
        indentSelection(key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier));
        return true;
    }
    return false;
}

// Backspace in a line's indentation: back to the previous multiple-of-4
// column, never past a tab; false where the cursor is not in indentation.
bool CodeEditor::backspacePythonIndent()
{
    QTextCursor cursor = textCursor();
    const QString before = cursor.block().text().left(cursor.positionInBlock());
    // At the start of a line or after other text the key is left to the normal handling, which
    // removes one character or joins the lines.
    if (before.isEmpty() || !before.trimmed().isEmpty())
        return false;
    int column = 0;
    // Tabs count up to the next multiple of 4: a tab at column 2 leads to 2 + 4 - 2 = 4.
    for (const QChar c : before)
        column = c == QLatin1Char('\t') ? column + 4 - column % 4 : column + 1;
    int count = 1;
    if (!before.endsWith(QLatin1Char('\t'))) {
        // Six spaces give a target of 5 / 4 * 4 = 4, so two are removed; eight spaces give 7 / 4 *
        // 4 = 4, so four are removed.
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
    return true;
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
    // Only the indentation to the left of the cursor is copied, so Enter inside the leading blanks
    // does not deepen the new line.
    const QString indent = before.left(indentLength);
    const bool python = m_language == ProgramLanguage::Python;
    bool extra = false;
    if (python) {
        // The state of the previous block tells the scan how that line ended; -1 stands for no
        // previous line. A colon inside a string adds no indent, while an open bracket does.
        const PythonLineScan scan =
            analysePythonLine(before, block.previous().isValid() ? block.previous().userState() : -1);
        extra = !scan.insideString && (scan.code.trimmed().endsWith(QLatin1Char(':')) || scan.bracketDepth > 0);
    } else {
        extra = before.trimmed().endsWith(QLatin1Char('{'));
    }
    // Enter between "{" and "}" makes two breaks: the brace moves to its own line at the old
    // indent, and the cursor is put back on the deeper line between them.
    const bool closingBrace = !python && extra && document()->characterAt(cursor.position()) == QLatin1Char('}');
    // The edit block joins both insertions into one undo step.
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
    // AltGr is reported as Ctrl and Alt together on Windows, and many layouts type brackets with
    // it. So both or neither pass, while a single one marks a shortcut.
    if (isReadOnly() || typed.size() != 1 || control != alt)
        return false;
    const bool python = m_language == ProgramLanguage::Python;
    // The two strings are read by the same index, so each opening character must stand at the
    // place of its closing one. The single quote pairs only in Python.
    const QString opening = python ? QStringLiteral("({[\"'") : QStringLiteral("({[\"");
    const QString closing = python ? QStringLiteral(")}]\"'") : QStringLiteral(")}]\"");
    QTextCursor cursor = textCursor();
    const QChar c = typed.at(0);
    const QChar next = document()->characterAt(cursor.position());
    // Typing a closing bracket in front of the same bracket steps over it, so an automatically
    // added one is not doubled. Quotes are not covered by this step.
    if (QStringLiteral(")]}").contains(c) && c == next && !cursor.hasSelection()) {
        m_completer->popup()->hide();
        cursor.movePosition(QTextCursor::Right);
        setTextCursor(cursor);
        return true;
    }
    const int pair = int(opening.indexOf(c));
    if (pair < 0)
        return false;
    // Without a selection a pair is added only before a blank, the end of a line or text, or a
    // closing character. In front of a word, "(" is typed alone, so existing text does not gain a
    // stray bracket.
    if (!(cursor.hasSelection() || next.isSpace() || next.isNull() || next == QChar::ParagraphSeparator
          || closing.contains(next)))
        return false;
    m_completer->popup()->hide();
    QString selected = cursor.selectedText();
    // selectedText joins lines with the Unicode paragraph separator, which is turned back into
    // line breaks before the text is inserted again.
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    cursor.beginEditBlock();
    // The insertion replaces the selection: "abc" with "(" typed becomes "(abc)". The step to the
    // left then puts the cursor before the closing character, or between the two if nothing was
    // selected.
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
    // An edit block holds for the whole document, so the changes made through the separate line
    // cursors below also form a single undo step.
    cursor.beginEditBlock();
    if (!cursor.hasSelection() && !outdent) {
        // Fills up to the next multiple of 4, counted in characters: at position 5 three spaces
        // are added, at position 8 four.
        cursor.insertText(QString(4 - cursor.positionInBlock() % 4, QLatin1Char(' ')));
    } else {
        for (QTextBlock block = first; block.isValid() && block.blockNumber() <= last.blockNumber();
             block = block.next()) {
            QTextCursor line(block);
            const QString text = block.text();
            if (outdent) {
                // At most one tab or four spaces are taken from each line. A line with two spaces
                // loses both, and one without indentation stays unchanged. Without a selection
                // this works on the cursor's line.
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
    // Markers are removed only when each line that is not blank has one. With "# a" and "b", both
    // get a marker and become "# # a" and "# b"; the next toggle restores them exactly, which a
    // choice made line by line would not do.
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
        // The marker goes in front of the first visible character, not at column 0, so the
        // indentation is kept.
        line.setPosition(block.position() + k);
        if (commented) {
            // One space after the marker is removed with it, matching the space added when
            // commenting. Both "// x" and "//x" become "x", and further spaces stay.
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
