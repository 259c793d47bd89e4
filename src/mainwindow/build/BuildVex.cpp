// VEX IQ builds, uploads and the brain probe through runtime/vex/build.py,
// the VEXcode IQ export of first-generation programs and the slot menu.
#include "mainwindow/build/BuildController.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/WorkspacePages.h"
#include "projects/ProjectFiles.h"
#include "mainwindow/build/VexBlocksWait.h"

#include "builds/VexBuild.h"
#include "core/FileRead.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "core/PythonInterpreter.h"
#include "core/PlatformCatalog.h"
#include "sources/DeviceSettingsComment.h"
#include "editor/CodeEditor.h"
#include "projects/ProgramKinds.h"
#include "sources/VexDeviceSection.h"
#include "web/BlocksEditor.h"
#include "core/RobotKinds.h"

#include <QActionGroup>
#include <QDesktopServices>
#include <QEventLoop>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMenu>
#include <QProcess>
#include <QSettings>
#include <QStatusBar>
#include <QUrl>

namespace studio {

namespace {

// Scripts run isolated from the user's site packages and write no bytecode.
const QStringList kScriptOptions{QStringLiteral("-I"), QStringLiteral("-B")};

// The merged output kept of one run; the rest is dropped and noted.
constexpr qint64 kMaxScriptOutput = 8 * 1024 * 1024;

// The hidden blocks editor's wait for its page; tests scale it.
constexpr int kVexBlocksWaitMs = 30000;
// Multiplied into the wait in compileVexBlocks; 0.01 turns 30000 ms into 300 ms.
double vexBlocksWaitScale = 1.0;

// The null argument drops the reason of a failure, so the caller has just true or false and words
// its own message.
bool saveText(const QString &path, const QString &text)
{
    return writeFileInProject(QString(), path, text.toUtf8(), nullptr, false);
}

} // namespace

// Returns as soon as the process is started; the result comes later through handleVexScriptOutput.
// Without an interpreter nothing is started and the error is shown at once.
void BuildController::startVexScript(const QStringList &arguments, const QString &successMessage, bool talksToBrain)
{
    QString error;
    const QString python = findPythonInterpreter(&error);
    if (python.isEmpty()) {
        emit outputRequested(error);
        windowShell.showStatusMessage(error, 8000);
        return;
    }
    auto *process = new QProcess(dialogParent);
    process->setObjectName(QStringLiteral("vexScriptProcess"));
    // Registered before start, because a failure to start may be reported from within it and
    // handleVexScriptOutput ignores a process that is not the registered one.
    buildState.vexProcess = process;
    process->setProcessChannelMode(QProcess::MergedChannels);
    // The arguments travel with the run so that the handler can repeat it after the user has
    // picked a brain.
    QJsonObject context{{QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)},
                        {QStringLiteral("successMessage"), successMessage},
                        {QStringLiteral("talksToBrain"), talksToBrain}};
    // The whole output is read at the end, but no more than the cap is kept.
    auto kept = std::make_shared<QByteArray>();
    // Shared pointers, because the lambdas that use both counters run after this function has
    // returned.
    auto dropped = std::make_shared<qint64>(0);
    // Everything is read even past the cap, so the process's own buffer does not grow instead.
    // With 8388600 bytes kept and a chunk of 100, room is 8: 8 bytes are appended and 92 are added
    // to the dropped count.
    const auto drain = [process, kept, dropped] {
        const QByteArray chunk = process->readAll();
        const qint64 room = kMaxScriptOutput - kept->size();
        kept->append(chunk.left(qMax<qint64>(0, room)));
        *dropped += qMax<qint64>(0, chunk.size() - qMax<qint64>(0, room));
    };
    connect(process, &QProcess::readyRead, this, drain);
    connect(process, &QProcess::finished, this,
            [this, process, context, kept, dropped, drain](int exitCode, QProcess::ExitStatus status) {
                // Takes what arrived after the last readyRead, before the output is decoded as a
                // whole; decoding chunk by chunk could split a UTF-8 character.
                drain();
                QJsonObject run = context;
                run.insert(QStringLiteral("output"), QString::fromUtf8(*kept));
                run.insert(QStringLiteral("dropped"), double(*dropped));
                // The address goes in as text because a JSON number is a double and cannot hold
                // every 64-bit value exactly.
                run.insert(QStringLiteral("process"), QString::number(quintptr(process)));
                handleVexScriptOutput(run, exitCode == 0 && status == QProcess::NormalExit, QString());
            });
    connect(process, &QProcess::errorOccurred, this, [this, process, context](QProcess::ProcessError failure) {
        // QProcess emits no finished signal after a failed start, so that case is reported here. A
        // crash does emit finished and is handled there as a failed run.
        if (failure != QProcess::FailedToStart)
            return;
        QJsonObject run = context;
        run.insert(QStringLiteral("process"), QString::number(quintptr(process)));
        handleVexScriptOutput(run, false, process->errorString());
    });
    process->setProcessEnvironment(pythonProcessEnvironment());
    // The interpreter's options must stand before the script's path; after it Python would hand
    // them to the script.
    process->start(python, kScriptOptions + arguments, QIODevice::ReadWrite);
    emit codeActionsChanged();
}

// Ends a run in a fixed order: release the process, note the brain, show the output, then act on
// the reply. A "choose" reply asks for a brain and starts the same run again; otherwise the run is
// reported as a success or a failure.
void BuildController::handleVexScriptOutput(const QJsonObject &runContext, bool ok, const QString &message)
{
    QProcess *process = buildState.vexProcess;
    // Only the registered process is answered, so a second report of the same run, or one from an
    // earlier run, does nothing.
    if (!process || runContext.value(QStringLiteral("process")).toString() != QString::number(quintptr(process)))
        return;
    // Cleared before anything below, since a repeated run registers its own process and the
    // prompts let other events in meanwhile.
    buildState.vexProcess = nullptr;
    const VexScriptReplies replies =
        sortVexScriptOutput(runContext.value(QStringLiteral("output")).toString().toUtf8());
    // This runs inside a signal of the process, so it is deleted later and not on the spot.
    process->deleteLater();
    // A plain compile leaves the known brain as it was; a run that talks to the brain replaces it,
    // with an empty object when no device was reported.
    if (runContext.value(QStringLiteral("talksToBrain")).toBool())
        buildState.vexConnectedDevice = replies.hasDevice ? replies.device : QJsonObject();
    QStringList shown = replies.output;
    const qint64 dropped = qint64(runContext.value(QStringLiteral("dropped")).toDouble());
    if (dropped > 0)
        shown << Localization::tr("Вывод сборки VEX IQ слишком длинный: %1 байт не показаны.").arg(dropped);
    if (!shown.isEmpty())
        emit outputRequested(shown.join(QLatin1Char('\n')));
    emit codeActionsChanged();

    const QString kind = replies.error.value(QStringLiteral("error")).toString();
    // Tested before `ok`, so the choice is offered whatever exit code the script ended with.
    if (kind == QLatin1String("choose")) {
        const QJsonArray devices = replies.error.value(QStringLiteral("devices")).toArray();
        QStringList items;
        for (const QJsonValue &value : devices) {
            const QJsonObject device = value.toObject();
            items << QStringLiteral("%1 (%2)").arg(device.value(QStringLiteral("name")).toString(),
                                                   device.value(QStringLiteral("port")).toString());
        }
        Prompts::Request request;
        request.kind = Prompts::Kind::Item;
        request.title = Localization::tr("Подключение");
        request.text = Localization::tr("Выбери Brain VEX IQ 2");
        request.choices = items;
        // value(0) gives an empty string for an empty list, where at(0) would be out of range.
        request.initial = items.value(0);
        request.editable = false;
        const std::optional<QString> picked = prompts.item(dialogParent, request);
        if (!picked)
            return;
        // The labels were added in the order of `devices`, so the position of the picked label is
        // also the position of its device; entries must not be skipped or sorted in between.
        const qsizetype index = items.indexOf(*picked);
        if (index < 0)
            return;
        buildState.vexChosenDevice = devices.at(index).toObject();
        QStringList arguments;
        for (const QJsonValue &value : runContext.value(QStringLiteral("arguments")).toArray())
            arguments << value.toString();
        // Repeating after a choice, the brain named is the picked one only.
        for (qsizetype at = arguments.indexOf(QStringLiteral("--serial")); at >= 0;
             at = arguments.indexOf(QStringLiteral("--serial")))
            arguments.remove(at, qMin<qsizetype>(2, arguments.size() - at));
        // With the loop above this strips the former choice: "--serial A --controller-radio"
        // leaves nothing of itself, and a "--serial" standing last is removed alone. The arguments
        // of the picked brain are appended afterwards, so they must not be added earlier.
        arguments.removeAll(QStringLiteral("--controller-radio"));
        appendVexDeviceArguments(&arguments, buildState.vexChosenDevice);
        startVexScript(arguments, runContext.value(QStringLiteral("successMessage")).toString(), true);
        return;
    }
    if (ok) {
        const QString text = runContext.value(QStringLiteral("successMessage")).toString();
        emit outputRequested(text);
        windowShell.showStatusMessage(text, 3500);
        return;
    }
    // A brain that is gone is forgotten, so that the next build does not name it again.
    if (kind == QLatin1String("disconnected"))
        buildState.vexChosenDevice = QJsonObject();
    const QString text = vexErrorText(kind, message);
    emit outputRequested(text);
    windowShell.showStatusMessage(text, 9000);
    // The dialog opens only for an error the script named itself; other failures, such as one to
    // start, stay in the output and the status bar.
    if (!kind.isEmpty())
        prompts.information(dialogParent, QStringLiteral("VEX IQ 2"), text);
}

// Runs in two passes for a visual program. Without an editor, requestVisualVexBuild passes the
// request to the page on show and this call ends; the later call brings the editor whose generated
// code is built. A text program goes through in one pass.
void BuildController::buildVexProgram(bool upload, BlocksEditor *editor)
{
    if (windowShell.isBusy())
        return;
    if (!editor && requestVisualVexBuild(upload))
        return;
    CodeEditor *code = editor ? nullptr : codeEditorInView(shell);
    const QJsonObject profile = run.robotProfileForProgram(code);
    const QString controller = editor ? editor->document().value(QStringLiteral("controller")).toString()
                                      : profile.value(QStringLiteral("controller")).toString();
    if (!isVexController(controller))
        return;
    // Only an upload is exported for IQ 1; a compile for it goes to the build script like one for
    // IQ 2.
    const bool exportProject = upload && controllerOf(controller) == Controller::Iq1;
    const std::optional<ProgramLanguage> language =
        editor ? programLanguageOf(editor->document().value(QStringLiteral("codeLanguage")).toString())
               : run.currentCodeLanguage();
    // Python counts for IQ 2 alone. Another controller, another language or an unknown one is
    // built as C++.
    const bool python = controllerOf(controller) == Controller::Iq2 && language == ProgramLanguage::Python;
    // Must come before vexProgramText, which reads the program from disk; if saving does not
    // succeed, nothing is built.
    if (!saving.saveAllPrograms())
        return;

    const QString programPath = vexProgramPath(editor);
    if (programPath.isEmpty())
        return;
    const QFileInfo programInfo(programPath);
    // No value means a failure already told in the output. An empty string is valid here: it is
    // what a Python file gives, since the script reads that file itself.
    const std::optional<QString> text = vexProgramText(editor, python, programPath, profile);
    if (!text)
        return;
    if (exportProject) {
        exportVexIqProject(*text, programInfo);
        return;
    }
    startVexBuild(*text, programInfo, controller, python, editor != nullptr, upload);
}

// A flowchart or block program on show builds through its editor, which
// asks back with its code; true when it was asked.
bool BuildController::requestVisualVexBuild(bool upload)
{
    // A diagram in view goes first; the window's visual editor is taken only when there is none
    // and the visual view is active.
    BlocksEditor *page = diagramEditorInView(shell, shownProgram.isVisualEditorActive());
    if (!page && shownProgram.isVisualEditorActive())
        page = shell.visualEditor;
    if (!page)
        return false;
    if (upload)
        page->requestUpload();
    else
        page->requestCompile();
    return true;
}

// The program built: the active robot's for the visual editor, a block
// editor's own file, else the one on show.
QString BuildController::vexProgramPath(BlocksEditor *editor) const
{
    // The second test matters: with no visual editor both pointers are null and equal, and a text
    // program would get the active robot's path.
    if (editor == shell.visualEditor && editor)
        return run.robotProgramPath(project.activeRobotId());
    // An unset property gives an empty path, on which buildVexProgram stops.
    if (editor)
        return editor->property("path").toString();
    return shownProgram.editorProgramPath();
}

// The code built: a block editor's generated code, a C++ file with the
// robot's device section written in (a Python file is built as it is, no
// text); none when it cannot be read or written (told in the output).
std::optional<QString> BuildController::vexProgramText(BlocksEditor *editor, bool python, const QString &programPath,
                                                       const QJsonObject &profile)
{
    QString text;
    if (editor) {
        text = editor->generatedCode();
    } else if (!python) {
        QFile file(programPath);
        QString openError;
        if (!openRegularFile(file, programPath, &openError)) {
            emit outputRequested(openError);
            return std::nullopt;
        }
        text = QString::fromUtf8(file.readAll());
        parseVexDeviceSection(text);
        // The section is written into the text in memory, not into the user's file; the result
        // goes on to the build folder or to the exported project.
        const VexSectionResult written = writeVexDeviceSection(text, profile, false);
        if (!written.error.isEmpty()) {
            emit outputRequested(written.error);
            return std::nullopt;
        }
        text = written.text;
    }
    return text;
}

// An IQ 1 "upload": the program saved as a VEXcode IQ project and opened there.
void BuildController::exportVexIqProject(const QString &text, const QFileInfo &programInfo)
{
    if (text.trimmed().isEmpty())
        return;
    // completeBaseName drops just the last suffix, so "arm.v2.cpp" is offered as "arm.v2.iqcpp" in
    // the program's own folder.
    const QString target =
        prompts.saveFile(dialogParent, Localization::tr("Экспорт в VEXcode IQ"),
                         programInfo.absoluteDir().filePath(programInfo.completeBaseName() + QStringLiteral(".iqcpp")),
                         QStringLiteral("VEXcode IQ C++ (*.iqcpp)"));
    if (target.isEmpty())
        return;
    QString error;
    if (!writeFileInProject(QString(), target, vexIqcppDocument(text), &error, false)) {
        emit outputRequested(error);
        return;
    }
    // The project is already saved here, so a failure to open it is no error: the user is told to
    // open it by hand.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(target)))
        windowShell.showStatusMessage(Localization::tr("Открой сохранённый проект в VEXcode IQ для загрузки на Brain."),
                                      8000);
}

// The build script on the source: the file itself for a Python file, else
// the code written to the build folder.
void BuildController::startVexBuild(const QString &text, const QFileInfo &programInfo, const QString &controller,
                                    bool python, bool fromEditor, bool upload)
{
    const QString baseName = programInfo.completeBaseName();
    // Source copy and image lie beside the program: "robot/main.cpp" gives
    // "robot/.build/vex/main.cpp" and "robot/.build/vex/main.bin".
    const QString buildFolder = programInfo.absoluteDir().filePath(QStringLiteral(".build/vex"));
    if (!QDir().mkpath(buildFolder)) {
        emit outputRequested(Localization::tr("Не удалось создать папку сборки VEX IQ."));
        return;
    }
    QString source = programInfo.absoluteFilePath();
    // A Python file is used in place and comes with empty text, so the test for empty text has to
    // stay inside this branch. There, empty text is reported as a failed save.
    if (fromEditor || !python) {
        source = QDir(buildFolder).filePath(baseName + (python ? QStringLiteral(".py") : QStringLiteral(".cpp")));
        if (text.isEmpty() || !saveText(source, text)) {
            emit outputRequested(Localization::tr("Не удалось сохранить сгенерированный код VEX IQ."));
            return;
        }
    }
    VexBuildRequest request;
    request.controller = controller;
    request.python = python;
    request.source = source;
    request.image = QDir(buildFolder).filePath(baseName + QStringLiteral(".bin"));
    // This is the folder of the program itself, since a copied source lies in the build folder,
    // away from the files beside the program.
    request.includeFolder = programInfo.absolutePath();
    request.upload = upload;
    request.chosenDevice = buildState.vexChosenDevice;
    // Upload is tested first, so an uploaded Python program is reported as sent and not as
    // checked.
    const QString success = upload   ? Localization::tr("Программа отправлена на VEX IQ2.")
                            : python ? Localization::tr("Синтаксис Python проверен.")
                                     : Localization::tr("Программа VEX IQ скомпилирована.");
    // `upload` is also the talksToBrain flag: only an upload may change the connected brain on
    // record.
    startVexScript(vexBuildArguments(request), success, upload);
}

void BuildController::probeVexBrain()
{
    if (windowShell.isBusy())
        return;
    const QString controller =
        run.robotProfileForProgram(codeEditorInView(shell)).value(QStringLiteral("controller")).toString();
    // IQ 1 gets advice instead of a probe, and returns before the chosen brain is touched.
    if (controllerOf(controller) == Controller::Iq1) {
        prompts.information(
            dialogParent, Localization::tr("Подключение"),
            Localization::tr(
                "Для IQ 1 подключи Brain по USB и открой программу в VEXcode IQ. Экспорт проекта доступен по F6."));
        return;
    }
    // A probe starts afresh: the earlier choice is dropped, so builds no longer name that brain
    // until one is picked again.
    buildState.vexChosenDevice = QJsonObject();
    startVexScript(vexProbeArguments(), Localization::tr("VEX IQ 2 подключён."), true);
}

// Built once and then found again by its object name, so the name must stay the same in both
// places.
QMenu *BuildController::vexUploadSlotsMenu()
{
    if (auto *menu = dialogParent->findChild<QMenu *>(QStringLiteral("vexUploadSlots")))
        return menu;
    auto *menu = new QMenu(dialogParent);
    menu->setObjectName(QStringLiteral("vexUploadSlots"));
    QMenu *slotMenu = menu->addMenu(Localization::tr("Слот программы IQ2"));
    auto *group = new QActionGroup(slotMenu);
    group->setExclusive(true);
    for (int slot = 1; slot <= 8; ++slot) {
        QAction *action = slotMenu->addAction(QString::number(slot));
        action->setCheckable(true);
        action->setData(slot);
        group->addAction(action);
    }
    // Title and mark are renewed at each showing, because the interface language and the stored
    // slot may have changed since the menu was built.
    connect(menu, &QMenu::aboutToShow, this, [slotMenu] {
        slotMenu->setTitle(Localization::tr("Слот программы IQ2"));
        const int current = vexUploadSlot();
        for (QAction *action : slotMenu->actions())
            action->setChecked(action->data().toInt() == current);
    });
    // Only a choice writes the slot; the setChecked calls above do not emit triggered.
    connect(group, &QActionGroup::triggered, this,
            [](QAction *action) { QSettings().setValue(QStringLiteral("vex/slot"), action->data().toInt()); });
    return menu;
}

void setVexBlocksWaitScaleForTests(double scale)
{
    vexBlocksWaitScale = scale;
}

// Translates a block document in a temporary hidden editor and waits for it, so the caller finds
// the result in `reply` on return: the code under "source" or a message under "error".
void BuildController::compileVexBlocks(const QJsonObject &document, const QJsonObject &robot, QJsonValue *reply)
{
    QString error;
    // The robot must be a VEX one, the document must be for the same controller, and the program
    // must be made of blocks and not of another visual kind.
    const bool accepted =
        isVexRobot(robot)
        && sameController(document.value(QLatin1String("controller")), robot.value(QLatin1String("controller")))
        && visualKindOf(document) == VisualKind::Blocks;
    // The document is checked first, so a precise message about its content wins over the general
    // one about the wrong robot or kind.
    QString normalizeError;
    if (!BlocksEditor::normalizeDocument(document, &normalizeError)) {
        error = normalizeError.isEmpty() ? Localization::tr("Выбери программу из блоков для этого робота VEX IQ.")
                                         : normalizeError;
    } else if (!accepted) {
        error = Localization::tr("Выбери программу из блоков для этого робота VEX IQ.");
    }
    if (error.isEmpty()) {
        auto *editor = new BlocksEditor(dialogParent);
        editor->hide();
        // Kept inactive until robot and document are set and the signals are connected; only then
        // is it activated and loaded.
        editor->setActive(false);
        editor->setRobotConfiguration(robot);
        editor->setDocument(document);
        // `failed` is kept apart from the loop because quit has no effect on a loop not yet
        // running: an error during reload would otherwise be followed by the full wait.
        QEventLoop loop;
        bool failed = false;
        connect(editor, &BlocksEditor::readyChanged, &loop, [&loop](bool ready) {
            if (ready)
                loop.quit();
        });
        connect(editor, &BlocksEditor::errorOccurred, &loop, [&](const QString &text) {
            error = text;
            failed = true;
            loop.quit();
        });
        editor->setActive(true);
        editor->reload();
        if (!editor->isReady() && !failed) {
            // The timer is bound to the loop, so it dies with it when the page is ready sooner and
            // cannot fire afterwards.
            QTimer::singleShot(int(kVexBlocksWaitMs * vexBlocksWaitScale), &loop, &QEventLoop::quit);
            // Page loading and timers go on while user input is held back, so the user cannot
            // click in the window in the middle of the translation.
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
        if (!failed) {
            if (!editor->isReady()) {
                // Not ready and no error means that the wait ran out.
                error = Localization::tr("Не удалось открыть блоки робота VEX IQ.");
            } else if (!editor->flush(&error, 2500)) {
                // flush may fail without giving a reason; the general message then keeps `error`
                // filled, as an empty one counts as success below.
                if (error.isEmpty())
                    error = Localization::tr("Не удалось открыть блоки робота VEX IQ.");
            } else if (!editor->errors().isEmpty()) {
                error = editor->errors().join(QLatin1Char('\n'));
            } else {
                *reply = QJsonObject{{QStringLiteral("source"), editor->generatedCode()}};
            }
        }
        // Deleted at once, while the locals its signal handlers refer to still exist, and before
        // the return so that both outcomes release it.
        delete editor;
        if (error.isEmpty())
            return;
    }
    *reply = QJsonObject{{QStringLiteral("error"), error}};
}

void BuildController::provideVexBlocks(const QJsonObject &document, const QJsonObject &robot, QJsonValue *reply)
{
    compileVexBlocks(document, robot, reply);
}

} // namespace studio
