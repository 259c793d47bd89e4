// Sketch folder preparation, builds, uploads and the toolchain's results,
// and the connections of the two services.
#include "arduino/components/ComponentDefinition.h"
#include "core/ProgramLanguage.h"
#include "arduino/toolchain/ArduinoToolchain.h"
#include "arduino/toolchain/AvrSimulator.h"
#include "arduino/workspace/CircuitScope.h"
#include "arduino/workspace/CircuitWorkspaceImpl.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "editor/CodeEditor.h"
#include "arduino/workspace/ComponentCards.h"
#include "core/FileWrite.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>

namespace studio::arduino {

namespace {

// Counted in QString code units, not bytes. Past it the oldest output goes first, so the end of a
// long build's output is what the diagnostics are read from.
constexpr qsizetype kToolchainOutputLimit = 2097152;

// QMap iterates in key order, so of several sketch files the one whose name sorts first is taken,
// whatever order they were added in. An empty result means there is no sketch file, and
// prepareBuildFolder then refuses the build.
QString mainSketchName(const QMap<QString, QString> &sources)
{
    for (auto it = sources.begin(); it != sources.end(); ++it)
        if (isSketchPath(it.key()))
            return it.key();
    return {};
}

// Library keys of a project are names: a path, a dot name or an option is refused.
bool isLibraryName(const QString &name)
{
    return !name.trimmed().isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && name != QLatin1String(".") && name != QLatin1String("..") && !name.startsWith(QLatin1Char('-'));
}

// One bad key refuses the whole list, while an empty map passes, so a project without libraries
// still builds.
bool librariesAreNames(const QMap<QString, QString> &libraries)
{
    for (auto it = libraries.begin(); it != libraries.end(); ++it)
        if (!isLibraryName(it.key()))
            return false;
    return true;
}

} // namespace

// Hashes the board, sources and libraries together, so two equal results mean the build would
// start from the same input. QJsonObject keeps its keys sorted, which makes the bytes repeatable
// for equal content. The port is not part of it, so callers that depend on the port compare it
// themselves.
QByteArray CircuitWorkspace::Impl::sourceFingerprint() const
{
    QJsonObject sources;
    for (auto it = document.sources.begin(); it != document.sources.end(); ++it)
        sources.insert(it.key(), it.value());
    QJsonObject libraries;
    for (auto it = document.libraries.begin(); it != document.libraries.end(); ++it)
        libraries.insert(it.key(), it.value());
    const QJsonObject object{{QStringLiteral("board"), document.board},
                             {QStringLiteral("sources"), sources},
                             {QStringLiteral("libraries"), libraries}};
    return QCryptographicHash::hash(QJsonDocument(object).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256);
}

// Mirrors the document's sources into the sketch folder and returns false, with a status shown, at
// the first step that fails. The fingerprint and generation are recorded last, so a half-written
// folder is never marked as prepared.
bool CircuitWorkspace::Impl::prepareBuildFolder()
{
    const QString main = mainSketchName(document.sources);
    if (main.isEmpty()) {
        showStatus(Localization::tr("Для Arduino нужен основной файл .ino"));
        return false;
    }
    if (!workDir.isValid()) {
        showStatus(Localization::tr("Не удалось создать временную папку сборки"));
        return false;
    }
    // Arduino expects the sketch folder to carry the main file's name. The complete base name
    // drops just the last suffix, so "blink.v2.ino" gives the folder "blink.v2".
    sketchDir = workDir.path() + QStringLiteral("/source/") + QFileInfo(main).completeBaseName();
    buildDir = workDir.path() + QStringLiteral("/build");
    if (!QDir().mkpath(sketchDir)) {
        showStatus(Localization::tr("Не удалось создать папку исходников"));
        return false;
    }
    QDir folder(sketchDir);
    // Files left from an earlier build go first: a source renamed or deleted in the project would
    // otherwise still lie in the sketch folder and be compiled with the rest. Subfolders are not
    // listed, so they stay.
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted)) {
        if (document.sources.contains(name))
            continue;
        if (!folder.remove(name)) {
            showStatus(Localization::tr("Не удалось очистить папку исходников сборки"));
            return false;
        }
    }
    for (auto it = document.sources.begin(); it != document.sources.end(); ++it) {
        // Checked before the name is joined to the folder path and anything is written under it.
        if (!isValidSourceFileName(it.key())) {
            showStatus(Localization::tr("Недопустимое имя: ") + it.key());
            return false;
        }
        const QByteArray bytes = it.value().toUtf8();
        const QString path = folder.filePath(it.key());
        QFile existing(path);
        if (existing.open(QIODevice::ReadOnly)) {
            const QByteArray old = existing.readAll();
            // A file that already holds the same bytes is not rewritten, which keeps its
            // modification time for tools that rebuild by it. A file that can't be opened or read
            // to its end falls through to the write.
            if (existing.error() == QFileDevice::NoError && old == bytes)
                continue;
        }
        QString why;
        if (!writeFileInside(folder.absolutePath(), path, bytes, &why)) {
            showStatus(why);
            return false;
        }
    }
    // Reached once all files are in place, so a refusal above leaves the marks of the previous
    // build in the editors.
    for (CodeEditor *editor : std::as_const(sourceEditors))
        editor->clearDiagnostics();
    // compileStillWanted compares both values when the build ends, to tell whether the result
    // still belongs to the current project.
    preparedSources = sourceFingerprint();
    preparedGeneration = runGeneration;
    return true;
}

// Starts a build for a check, a simulation or an upload. The two flags record the purpose until
// onToolchainCompleted reads them, so the paths that refuse must clear what they set. With the
// serial monitor open, the call stores itself in afterToolchain and runs again from the top once
// the monitor has closed.
void CircuitWorkspace::Impl::compile(bool forSimulation, bool thenUpload)
{
    if (!isBoardAvailable(document.board)) {
        showStatus(componentInstallHint(boardInstallerComponent(document.board)));
        return;
    }
    // Library keys come from the project file: names only, checked before any hash or build.
    if (!librariesAreNames(document.libraries)) {
        showStatus(Localization::tr("Повреждён список библиотек проекта."));
        return;
    }
    // Comes before runGeneration is read below, so whatever the stop does to the counter is
    // already in the value the postponed build compares with.
    stopSimulation();
    buildForSimulation = forSimulation;
    buildForUpload = thenUpload;
    // Queued rather than called, so the buttons are updated after this method has finished,
    // whichever return it takes.
    QTimer::singleShot(0, owner, [this] { updateActions(); });
    if (toolchain->isMonitoring()) {
        const qint64 generation = runGeneration;
        const QByteArray fingerprint = sourceFingerprint();
        const QString port = portCombo->currentText().trimmed();
        // Must be stored before cancel(), since finishMonitor looks for it when the monitor's
        // completion arrives. The captured generation, fingerprint and port let the postponed
        // build go ahead only for the project and port it was asked for; after a change it does
        // nothing.
        afterToolchain = [this, forSimulation, thenUpload, generation, fingerprint, port] {
            if (runGeneration == generation && sourceFingerprint() == fingerprint
                && portCombo->currentText().trimmed() == port)
                compile(forSimulation, thenUpload);
        };
        statusLabel->setText(Localization::tr("Закрываем сообщения платы перед загрузкой…"));
        toolchain->cancel();
        return;
    }
    // Clears both requests before telling the reason, so a later completion does not act on a
    // build that never started. With status false the text goes straight to the label instead of
    // through showStatus.
    auto refuse = [this](const QString &text, bool status) {
        buildForSimulation = false;
        buildForUpload = false;
        if (status)
            showStatus(text);
        else
            statusLabel->setText(text);
    };
    // Tested ahead of isBusy, so the first-start preparation gets its own message rather than the
    // advice to stop the model.
    if (toolchain->isPreparing())
        return refuse(Localization::tr("Подготовка Arduino… Дождись завершения первого запуска."), false);
    if (toolchain->isBusy())
        return refuse(Localization::tr("Дождись завершения действия или нажми «Остановить модель»"), true);
    if (!toolchain->isAvailable())
        return refuse(Localization::tr("Инструменты Arduino недоступны. Проверь, что обновление распаковано "
                                       "целиком рядом с программой."),
                      true);
    if (!prepareBuildFolder()) {
        buildForSimulation = false;
        buildForUpload = false;
        return;
    }
    if (forSimulation && !AvrSimulator::isHelperAvailable()) {
        buildForSimulation = false;
        showStatus(Localization::tr("AVR-симулятор недоступен в этой установке"));
        return;
    }
    statusLabel->setText(Localization::tr("Компиляция Arduino…"));
    // A simulation build leaves the scope page in front if it is already showing; any other build
    // brings up the log.
    if (!(forSimulation && outputTabs->currentWidget() == static_cast<QWidget *>(scope)))
        outputTabs->setCurrentWidget(logView);
    QStringList libraries;
    for (auto it = document.libraries.begin(); it != document.libraries.end(); ++it)
        libraries.append(it.value().isEmpty() ? it.key() : it.key() + QLatin1Char('@') + it.value());
    // Builds that are not for simulation use 16000000. A simulation at 8000000 goes to a folder
    // ending in "build-avr-8000000", so objects made for different frequencies don't mix. buildDir
    // itself keeps its value, and scheduleUpload takes that one, not the simulation's folder. At
    // 16000000 the toolchain is given 0.
    const quint64 frequency = forSimulation ? boardFrequency() : 16000000;
    QString folder = buildDir;
    if (forSimulation && frequency != 16000000)
        folder += QStringLiteral("-avr-") + QString::number(frequency);
    // On false the request ends here; on true the flags stay set for the completion handler.
    if (!toolchain->compile(sketchDir, document.board, folder, libraries, frequency == 16000000 ? 0 : frequency)) {
        buildForSimulation = false;
        buildForUpload = false;
    }
    updateActions();
}

// Collects the output of the running operation for the failure report. While the monitor is open
// nothing is collected, as the board's bytes arrive through monitorData.
void CircuitWorkspace::Impl::onToolchainOutput(const QString &text)
{
    updateActions();
    if (toolchain->isMonitoring())
        return;
    toolchainOutput += text;
    // With 2097100 units held and 100 more arriving, the size is 2097200 and the first 48 are
    // dropped. The cut ignores line ends, so the first line kept may be partial.
    if (toolchainOutput.size() > kToolchainOutputLimit)
        toolchainOutput.remove(0, toolchainOutput.size() - kToolchainOutputLimit);
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1String("Подготовка Arduino"))
        || trimmed.startsWith(QLatin1String("Проверка комплекта Arduino")))
        appendOutput(text);
}

void CircuitWorkspace::Impl::showCompilerDiagnostics(const QString &text)
{
    // Every suffix a sketch source may carry.
    static const QRegularExpression pattern(
        QStringLiteral("(?:^|\\n)([^\\n]+\\.(?:ino|cpp|hpp|c|h)):(\\d+):(?:\\d+:)?\\s*(?:fatal )?error:\\s*([^\\n]+)"));
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString name = QFileInfo(match.captured(1)).fileName();
        CodeEditor *editor = sourceEditors.value(name);
        // Errors in files without an editor, such as those of the core or a library, are passed
        // over.
        if (!editor)
            continue;
        // The compiler's line number is handed on unchanged. Each match also switches the tab, so
        // the file of the last matching error ends up in front.
        editor->setDiagnostic(match.captured(2).toInt(), match.captured(3));
        sourceTabs->setCurrentWidget(editor);
    }
}

// The log keeps the whole output; its view is left on the first error in one
// of the sketch's own files, not on the core's warnings that follow it.
void CircuitWorkspace::Impl::showFirstSketchError()
{
    if (!logView)
        return;
    static const QRegularExpression pattern(
        QStringLiteral("(?:^|\\n)([^\\n]+\\.(?:ino|cpp|hpp|c|h)):(\\d+):(?:\\d+:)?\\s*(?:fatal )?error:"));
    const QString text = logView->toPlainText();
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (!sourceEditors.contains(QFileInfo(match.captured(1)).fileName()))
            continue;
        QTextCursor cursor(logView->document());
        // Positions in the plain text equal those in the document, since each block break counts
        // as one character in both. Group 1 starts at the path, after the newline the pattern also
        // consumed.
        cursor.setPosition(int(match.capturedStart(1)));
        logView->setTextCursor(cursor);
        // From the end back to the line, so the line shows at the top.
        if (QScrollBar *bar = logView->verticalScrollBar())
            bar->setValue(bar->maximum());
        logView->ensureCursorVisible();
        return;
    }
}

// Searches the result recursively, so an error is found at whatever depth it sits. Each string is
// scanned for editor marks, but reaches the log only if it holds one of the three phrases. "fatal
// error:" needs its own test because ": fatal error:" does not contain ": error:", and a linker's
// "undefined reference" may come with neither. Numbers, booleans and nulls are ignored.
void CircuitWorkspace::Impl::walkErrors(const QJsonValue &value)
{
    if (value.isString()) {
        const QString text = value.toString();
        showCompilerDiagnostics(text);
        if (text.contains(QLatin1String(": error:")) || text.contains(QLatin1String("fatal error:"))
            || text.contains(QLatin1String("undefined reference")))
            appendOutput(text + QLatin1Char('\n'));
    } else if (value.isArray()) {
        for (const QJsonValue &element : value.toArray())
            walkErrors(element);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            walkErrors(it.value());
    }
}

// Ends each toolchain operation: first a closed monitor, then the report, then the port list, and
// last the upload that may follow a compile.
void CircuitWorkspace::Impl::onToolchainCompleted(const QString &operation, bool success, const QJsonObject &result)
{
    QTimer::singleShot(0, owner, [this] { updateActions(); });
    // Taken and cleared before anything can return, so the next operation starts with an empty
    // buffer.
    const QString output = toolchainOutput;
    toolchainOutput.clear();
    const bool cancelled = result.value(QLatin1String("cancelled")).toBool();
    if (operation == QLatin1String("monitor") && finishMonitor(cancelled))
        return;
    if (success)
        reportToolchainSuccess(operation);
    else
        reportToolchainFailure(cancelled, output, result);
    if (operation == QLatin1String("boards") || operation == QLatin1String("board-list")
        || operation == QLatin1String("discover"))
        refreshPorts(success, result);
    if (operation != QLatin1String("compile"))
        return;
    // compileStillWanted has to stand first. It also clears the requests and reports a changed
    // project for builds without an upload, which the short circuit would skip in the other order.
    if (!compileStillWanted(success) || !buildForUpload)
        return;
    scheduleUpload();
}

// The monitor closed: the action waiting for it runs, or a cancel is told;
// true when nothing more is to be done.
bool CircuitWorkspace::Impl::finishMonitor(bool cancelled)
{
    monitorRunning = false;
    if (afterToolchain) {
        // The member is emptied explicitly because a moved-from std::function has no specified
        // state. It happens before the action runs, as that action may be a compile that stores a
        // new one.
        std::function<void()> next = std::move(afterToolchain);
        afterToolchain = nullptr;
        // Queued so that the action starts the toolchain after the completion signal has returned,
        // not from inside it.
        QTimer::singleShot(0, owner, std::move(next));
        return true;
    }
    if (cancelled) {
        statusLabel->setText(Localization::tr("Сообщения платы закрыты"));
        return true;
    }
    // The monitor ended by itself with nothing waiting, so the caller reports it like any other
    // operation.
    return false;
}

// Operations without a text here, such as the board listings, leave the status and the log as they
// were.
void CircuitWorkspace::Impl::reportToolchainSuccess(const QString &operation)
{
    QString message;
    if (operation == QLatin1String("compile"))
        message = Localization::tr("Код проверен — ошибок нет");
    else if (operation == QLatin1String("upload"))
        message = Localization::tr("Программа загружена на плату через ") + portCombo->currentText().trimmed();
    else if (operation == QLatin1String("monitor"))
        message = Localization::tr("Сообщения платы закрыты");
    else if (operation == QLatin1String("install-library") || operation == QLatin1String("install-library-zip"))
        message = Localization::tr("Библиотека установлена");
    if (!message.isEmpty()) {
        statusLabel->setText(message);
        appendOutput(message + QLatin1Char('\n'));
    }
}

// The failure's status, and unless it was cancelled its output, error and
// diagnostics.
void CircuitWorkspace::Impl::reportToolchainFailure(bool cancelled, const QString &output, const QJsonObject &result)
{
    statusLabel->setText(cancelled ? Localization::tr("Действие остановлено")
                                   : Localization::tr("Не удалось выполнить действие. Смотри сообщение ниже."));
    if (cancelled)
        return;
    showOutputPage(logView);
    showCompilerDiagnostics(output);
    const QString error = result.value(QLatin1String("error")).toString();
    if (!error.isEmpty()) {
        appendOutput(error + QLatin1Char('\n'));
        showCompilerDiagnostics(error);
    }
    walkErrors(result);
    // Comes last because it searches the text of the log, so the error lines have to be appended
    // by then.
    showFirstSketchError();
}

// Whether a finished compile still serves the run or upload it was made
// for; the build requests end when it failed or the project changed.
bool CircuitWorkspace::Impl::compileStillWanted(bool success)
{
    if (!success) {
        buildForSimulation = false;
        buildForUpload = false;
        return false;
    }
    // The generation and the fingerprint are both needed: the first can change while the text
    // stays the same, the second catches edits. Typing a character and removing it again restores
    // the fingerprint, so that alone does not reject the build.
    if (preparedGeneration != runGeneration || sourceFingerprint() != preparedSources) {
        buildForSimulation = false;
        buildForUpload = false;
        showStatus(Localization::tr("Проект изменён или операция отменена. Запусти сборку ещё раз."));
        return false;
    }
    return true;
}

// The upload of the build just made, once the event loop is back, unless
// the project, board or port changed meanwhile.
void CircuitWorkspace::Impl::scheduleUpload()
{
    const QByteArray fingerprint = sourceFingerprint();
    const QString board = document.board;
    const QString sketch = sketchDir;
    const QString build = buildDir;
    const QString port = portCombo->currentText().trimmed();
    const qint64 generation = runGeneration;
    // The values are captured by copy, so the queued step compares the state at the end of the
    // build with the state when it runs.
    QTimer::singleShot(0, owner, [=, this] {
        // Leaves buildForUpload alone, since by now it may belong to a newer request.
        if (runGeneration != generation)
            return;
        buildForUpload = false;
        if (sourceFingerprint() != fingerprint || document.board != board || sketchDir != sketch || buildDir != build
            || portCombo->currentText().trimmed() != port) {
            showStatus(Localization::tr("Проект или порт изменён перед загрузкой. Запусти загрузку ещё раз."));
        } else {
            statusLabel->setText(Localization::tr("Загружаем программу на плату через ") + port + QStringLiteral("…"));
            toolchain->upload(sketch, board, port, build);
        }
        updateActions();
    });
}

// Meant to run once: a lambda connection can't be made unique, so a second call would have each
// signal handled twice. The owner is the context object, so the connections end with it.
void CircuitWorkspace::Impl::connectServices()
{
    QObject::connect(toolchain, &ArduinoToolchain::output, owner,
                     [this](const QString &text) { onToolchainOutput(text); });
    QObject::connect(toolchain, &ArduinoToolchain::completed, owner,
                     [this](const QString &operation, bool success, const QJsonObject &result) {
                         onToolchainCompleted(operation, success, result);
                     });
    QObject::connect(toolchain, &ArduinoToolchain::firmwareReady, owner,
                     [this](const QString &elf, const QString &hex) { onFirmwareReady(elf, hex); });
    // The decoder and the line-end flag are members, so their state carries over from one chunk of
    // bytes to the next.
    QObject::connect(toolchain, &ArduinoToolchain::monitorData, owner, [this](const QByteArray &bytes) {
        showMonitorText(monitorDecoder.decode(bytes), monitorEndedInCr);
    });
    QObject::connect(toolchain, &ArduinoToolchain::sdkReady, owner, [this](bool ok) {
        statusLabel->setText(ok ? Localization::tr("Arduino и библиотеки готовы") : toolchain->lastError());
        updateActions();
    });
    QObject::connect(avr, &AvrSimulator::ready, owner, [this] { onAvrReady(); });
    avr->setStepHandler(
        [this](const QMap<QString, double> &outputs, quint64 cycles) { onAvrStepped(outputs, cycles); });
    QObject::connect(avr, &AvrSimulator::serialData, owner, [this](const QByteArray &bytes) { onSerialData(bytes); });
    QObject::connect(avr, &AvrSimulator::failed, owner, [this](const QString &message) { onAvrFailed(message); });
    // A handler rather than a signal, as is the I2C one below, because the simulator needs the
    // returned answer.
    avr->setIoInputsHandler([this](const AvrSimulator::IoRequest &request) { return answerIoRequest(request); });
    avr->setI2cHandler([this](const QJsonObject &request) { return answerI2cRequest(request); });
    QObject::connect(&simulationTimer, &QTimer::timeout, owner, [this] { simulationTick(); });
}

} // namespace studio::arduino
