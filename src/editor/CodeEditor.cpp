#include "editor/CodeEditor.h"

#include "core/DeviceConfiguration.h"
#include "editor/CommandCategories.h"
#include "editor/CommandEntryText.h"
#include "editor/CppHighlighter.h"
#include "editor/EditorText.h"
#include "sources/DeviceSettingsComment.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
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
    QPlainTextEdit::keyPressEvent(event);
}

void CodeEditor::indentSelection(bool)
{
}

void CodeEditor::insertNewLine()
{
}

bool CodeEditor::typePair(QKeyEvent *)
{
    return false;
}

} // namespace studio
