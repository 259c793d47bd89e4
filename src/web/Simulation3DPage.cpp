/*
 * Relays JSON messages between a web page shown in a BlocksWebView and a Node.js child process,
 * adding on the way what the application knows: project state, installed components and build
 * report texts. Showing the widget starts the process, the process's ready line loads the page,
 * and the page's boot message goes to the process, whose answer is completed here before the page
 * gets it. From then on syncPage delivers the waiting project, program cells, offer and scene
 * message, but only while the scene is ready, the widget is visible and no project load is
 * unanswered. Several replies are handled through zero timers, so that the work they cause runs
 * from the event loop and not inside the message handler.
 */
#include "web/Simulation3DPage.h"
#include "core/RobotKinds.h"

#include "web/BlocksWebView.h"

#include "builds/BuildReport.h"
#include "core/InstallerComponent.h"
#include "core/JsonRead.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "core/PythonInterpreter.h"
#include "core/WidgetPrompts.h"
#include "editor/CodeEditor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace studio {

namespace {

// Shared by every page in the process; empty means the application's own folder.
QString installationOverride;

QString installationFolder()
{
    return installationOverride.isEmpty() ? QCoreApplication::applicationDirPath() : installationOverride;
}

} // namespace

QString findNodeExecutable()
{
    return QStandardPaths::findExecutable(QStringLiteral("node"));
}

// Must be called before a page is constructed: the constructor fixes frontendFolder from it once,
// while startHost and completeBoot read it again on each call.
void Simulation3DPage::setInstallationFolderForTests(const QString &folder)
{
    installationOverride = folder;
}

Simulation3DPage::Simulation3DPage(QWidget *parent)
    : QWidget(parent)
{
    view = new BlocksWebView(this, 67108864);
    statusLabel = new QLabel(Localization::tr("Подготовка 3D-модели…"), this);
    host = new QProcess(this);
    buildManager = new BuildManager(this);
    buildRequestId = QJsonValue(QJsonValue::Null);
    frontendFolder = QDir(installationFolder()).filePath(QStringLiteral("resources/simulator3d"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    statusLabel->setWordWrap(true);
    // The host's and the page's failure texts are shown as they are, never as markup.
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(statusLabel, 0);
    layout->addWidget(view, 1);
    // The view stays hidden behind the status label until the host's ready line arrives.
    view->hide();

    connect(view, &BlocksWebView::failed, this,
            [this](const QString &text) { showFailure(Localization::translate(text)); });
    connect(view, &BlocksWebView::messageReceived, this, &Simulation3DPage::handlePageMessage);
    connect(host, &QProcess::readyReadStandardOutput, this, &Simulation3DPage::readHost);
    // Error output is read only to be thrown away; unread, it would pile up in QProcess's buffer
    // for as long as the host runs.
    connect(host, &QProcess::readyReadStandardError, this, [this] { host->readAllStandardError(); });
    // QProcess emits no finished signal for a process that failed to start, so this case is
    // reported here. A crash does emit finished and is left to hostExited.
    connect(host, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            showFailure(Localization::tr("Не удалось запустить компонент 3D-модели. ") + host->errorString());
    });
    connect(host, &QProcess::finished, this, &Simulation3DPage::hostExited);
    // Keeps the last 12000 characters of build output: 11990 stored plus 30 new make 12020, and
    // the oldest 20 are dropped. The end is kept because later output is what follows a failure.
    const auto keepLog = [this](const QString &text) {
        buildLog += text;
        if (buildLog.size() > 12000)
            buildLog = buildLog.right(12000);
    };
    connect(buildManager, &BuildManager::output, this, keepLog);
    connect(buildManager, &BuildManager::installationIncomplete, this, keepLog);
    connect(buildManager, &BuildManager::finished, this, &Simulation3DPage::finishSceneBuild);
}

// Blocks for at most about 1.7 seconds: 1200 ms for the host to leave after its input is closed,
// then 500 ms after the kill.
Simulation3DPage::~Simulation3DPage()
{
    cancelSceneBuild();
    if (host->state() != QProcess::NotRunning) {
        // Without this, the finished signal raised inside waitForFinished would run hostExited on
        // a page that is being destroyed.
        disconnect(host, nullptr, this, nullptr);
        host->closeWriteChannel();
        if (!host->waitForFinished(1200)) {
            host->kill();
            host->waitForFinished(500);
        }
    }
}

void Simulation3DPage::setPrompts(std::shared_ptr<Prompts> prompts)
{
    promptInterface = std::move(prompts);
}

// The default is created on first use, so setPrompts may come at any time before that, and passing
// null to it brings the default back.
Prompts &Simulation3DPage::prompts()
{
    if (!promptInterface)
        promptInterface = std::make_shared<WidgetPrompts>();
    return *promptInterface;
}

void Simulation3DPage::setUnoPinResolver(UnoPinResolver resolver)
{
    unoPinResolver = std::move(resolver);
}

// False both when no resolver is installed and when it refuses the table; the resolver's error
// text is dropped, so callers learn only that the pins are unusable.
bool Simulation3DPage::readUnoPins(const QJsonValue &pins, QJsonObject *resolved) const
{
    QString error;
    return unoPinResolver && unoPinResolver(pins, resolved, &error);
}

void Simulation3DPage::setMessageObserverForTests(std::function<void(bool, const QJsonObject &)> o)
{
    observer = std::move(o);
}

// Replaces the page with the text and gives up a running program offer, as the user can no longer
// answer it in the hidden view. The host is not stopped; its next ready line shows the view again.
void Simulation3DPage::showFailure(const QString &text)
{
    cancelProgramOffer();
    statusLabel->setText(text);
    statusLabel->show();
    view->hide();
}

void Simulation3DPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A host that has exited or failed to start is started again by the next show. A running one
    // only needs to hear that it is visible, and syncPage sends what was held back while the page
    // was hidden.
    if (host->state() != QProcess::NotRunning) {
        sendToHost(QJsonObject{{"type", "visibility"}, {"visible", true}});
        syncPage();
    } else {
        startHost();
    }
}

void Simulation3DPage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    cancelSceneBuild();
    cancelProgramOffer();
    sendToHost(QJsonObject{{"type", "visibility"}, {"visible", false}});
    if (fullscreen) {
        // Cleared before the signal, so a second hide event caused by a listener does not leave
        // fullscreen twice.
        fullscreen = false;
        emit fullscreenRequested(false);
        sendScene(QJsonObject{{"kind", "fullscreenStatus"}, {"enabled", false}});
    }
}

// The observer sees the message before the view does.
void Simulation3DPage::sendPage(const QJsonObject &message)
{
    if (observer)
        observer(false, message);
    view->sendMessage(message);
}

void Simulation3DPage::sendScene(const QJsonObject &payload)
{
    sendPage(QJsonObject{{"type", "scene"}, {"message", payload}});
}

// Safe to call at any moment: when a condition is not met it returns with everything still queued,
// and the ready message, a show event or the end of a load calls it again.
void Simulation3DPage::syncPage()
{
    if (!pageReady || !isVisible() || loadRequestId != 0)
        return;
    if (projectDirty) {
        projectDirty = false;
        // The counter is incremented first, so the first id is 1 and 0 stays free to mean that no
        // load is running.
        loadRequestId = ++requestCounter;
        pendingState = QJsonObject();
        sendScene(QJsonObject{{"kind", "desktopLoadProject"},
                              {"state", projectState(QString())},
                              {"waterOnly", waterOnly},
                              {"requestId", loadRequestId}});
        // Cells, offers and scene messages refer to the project's robots, so they wait until
        // desktopProjectRestored clears loadRequestId and calls syncPage again.
        return;
    }
    // The map is emptied before the loop, so cells queued during sending go into a fresh map and
    // wait for the next call.
    const QMap<QString, QJsonObject> cells = std::exchange(pendingCells, {});
    for (auto it = cells.begin(); it != cells.end(); ++it)
        sendScene(QJsonObject{{"kind", "desktopProgramCells"}, {"path", it.key()}, {"cells", it.value()}});
    // Only the flag is cleared. pendingOffer itself is kept, because the desktopProgramResult
    // reply is matched against its requestId and needs its path.
    if (offerUnsent) {
        offerUnsent = false;
        sendScene(pendingOffer);
    }
    if (!pendingSceneMessage.isEmpty())
        sendScene(std::exchange(pendingSceneMessage, {}));
}

void Simulation3DPage::handlePageMessage(const QJsonObject &message)
{
    const QString type = str(message, "type");
    if (type == QLatin1String("error")) {
        // Errors that are not fatal are dropped here and leave the page on screen.
        if (message.value(QLatin1String("fatal")).toBool())
            showFailure(
                str(message, "message").replace(QStringLiteral("Блочный редактор:"), QStringLiteral("3D-модель:")));
    } else if (type == QLatin1String("boot")) {
        // Sent before the host is asked to boot, so the page has its theme ahead of the boot
        // answer.
        sendPage(QJsonObject{{"type", "theme"}, {"light", lightTheme}, {"blue", blueTheme}});
        sendToHost(message);
    } else if (type == QLatin1String("state")) {
        storePageState(message.value(QLatin1String("state")).toObject());
        sendToHost(message);
    } else if (type == QLatin1String("asset") || type == QLatin1String("response")) {
        sendToHost(message);
    } else if (type == QLatin1String("scene")) {
        handleSceneMessage(message);
    }
}

void Simulation3DPage::handleSceneMessage(const QJsonObject &message)
{
    const QJsonObject payload = message.value(QLatin1String("message")).toObject();
    const QString kind = str(payload, "kind");
    if (kind == QLatin1String("ready")) {
        pageReady = true;
        // Queued, so that the load starts outside this handler, with the ready message free to
        // reach the listeners and the host first.
        QTimer::singleShot(0, this, &Simulation3DPage::syncPage);
        emit frontendReady();
        sendToHost(message);
    } else if (kind == QLatin1String("desktopProjectRestored")) {
        // Drops replies to superseded loads: with load 3 running, an answer carrying 2 is ignored.
        // A missing requestId reads as 0, the idle value, hence the separate test for 0.
        if (loadRequestId == 0 || payload.value(QLatin1String("requestId")).toInt() != loadRequestId)
            return;
        loadRequestId = 0;
        // The state collected during the load is adopted only if the load succeeded, something was
        // collected and no newer project is waiting; otherwise it would overwrite that newer
        // project. In the other cases the old state stays.
        if (!projectDirty && payload.value(QLatin1String("success")).toBool() && !pendingState.isEmpty())
            state = pendingState;
        pendingState = QJsonObject();
        syncPage();
    } else if (kind == QLatin1String("desktopProgramCellsEdited")) {
        const QJsonValue path = payload.value(QLatin1String("path"));
        const QJsonValue cells = payload.value(QLatin1String("cells"));
        // Edits are passed on only for a program that robotNameForProgram can tie to a robot.
        if (path.isString() && !path.toString().isEmpty() && !robotNameForProgram(path.toString()).isEmpty()
            && cells.isObject())
            emit programCellsEdited(path.toString(), cells.toObject());
    } else if (kind == QLatin1String("desktopProgramRobots")) {
        QTimer::singleShot(0, this, [this, payload] { handleCompatibleRobots(payload); });
    } else if (kind == QLatin1String("desktopProgramResult")) {
        // A late answer to a cancelled or replaced offer must not assign anything. The ids are
        // compared as JSON values, so a number does not match the same digits in a string.
        if (pendingOffer.isEmpty()
            || pendingOffer.value(QLatin1String("requestId")) != payload.value(QLatin1String("requestId")))
            return;
        // The offer is cleared before programAssigned is emitted, so a listener can place a new
        // one without it being wiped here.
        const QString path = str(std::exchange(pendingOffer, {}), "path");
        offerUnsent = false;
        const QJsonValue name = payload.value(QLatin1String("name"));
        if (name.isString() && !name.toString().isEmpty())
            emit programAssigned(path, name.toString());
    } else if (kind == QLatin1String("editorPortsData") || kind == QLatin1String("editorPortsSaved")) {
        QTimer::singleShot(0, this, [this, payload] { handleEditorPortsReply(payload); });
    } else if (kind == QLatin1String("desktopRobotDevices")) {
        if (!isVisible())
            return;
        // Visibility is tested again inside the timer, since the page may be hidden between the
        // message and the queued call.
        QTimer::singleShot(0, this, [this, payload] {
            if (!isVisible())
                return;
            const QString robotId = str(payload, "robotId");
            // Uno robots go through the editor-ports exchange; other controllers are left to
            // whoever listens to robotDevicesRequested.
            if (robotController(payload) == Controller::Uno)
                requestEditorPorts(QString(), QStringLiteral("UNO"), robotId, waterOnly, this);
            else
                emit robotDevicesRequested(robotId, str(payload, "device"));
        });
    } else if (kind == QLatin1String("desktopRobotDevicesApplied")) {
        emit robotDevicesApplied(payload.value(QLatin1String("requestId")).toInt(), str(payload, "error"));
    } else if (kind == QLatin1String("openArduinoSchematic") || kind == QLatin1String("unoPinsChanged")
               || kind == QLatin1String("exportUnoHeader")) {
        if (!isVisible())
            return;
        QJsonObject pins;
        if (!readUnoPins(payload.value(QLatin1String("pins")), &pins))
            return;
        if (kind == QLatin1String("exportUnoHeader")) {
            const bool water = payload.value(QLatin1String("water")).toBool();
            QTimer::singleShot(0, this, [this, pins, water] { emit arduinoHeaderRequested(pins, water); });
        } else {
            // Both remaining kinds share this signal; its last argument is true for
            // openArduinoSchematic and false for unoPinsChanged.
            emit arduinoSchematicRequested(str(payload, "robotId"), pins,
                                           kind == QLatin1String("openArduinoSchematic"));
        }
    } else {
        // Kinds not handled above belong to the host and are forwarded unchanged.
        sendToHost(message);
    }
}

// The desktop host.

void Simulation3DPage::startHost()
{
    // A new host means a new page load, so the readiness and any load the old page left unanswered
    // no longer count.
    pageReady = false;
    loadRequestId = 0;
    pendingState = QJsonObject();
    const QString node = findNodeExecutable();
    const QString script = QDir(installationFolder()).filePath(QStringLiteral("runtime/quelta3d/desktop-host.cjs"));
    // Checked up front so that an incomplete installation gives one clear message. Nothing is
    // started then, and the next show event tries again.
    if (node.isEmpty() || !QFileInfo::exists(node) || !QFileInfo::exists(script)
        || !QFileInfo::exists(QDir(frontendFolder).filePath(QStringLiteral("index.html")))) {
        showFailure(Localization::tr("Не найдены файлы 3D-модели. Проверь, что обновление распаковано целиком."));
        return;
    }
    const QString dataFolder = QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                                   .filePath(QStringLiteral("simulator3d"));
    // A partial line left by the previous process would otherwise be joined to the first line of
    // the new one.
    hostBuffer.clear();
    view->hide();
    statusLabel->setText(Localization::tr("Подготовка 3D-модели…"));
    statusLabel->show();
    // The host runs with the studio's Python environment, and no Node.js
    // options or module folders from outside.
    QProcessEnvironment environment = pythonProcessEnvironment();
    environment.remove(QStringLiteral("NODE_OPTIONS"));
    environment.remove(QStringLiteral("NODE_PATH"));
    host->setProcessEnvironment(environment);
    host->start(node,
                {QFileInfo(script).absoluteFilePath(), frontendFolder, dataFolder, findPythonInterpreter(),
                 scratchFolder.path()},
                QIODevice::ReadWrite);
}

// Messages for a host that is not yet or no longer running are dropped, not queued, though the
// observer still sees them. An empty frame is not written either.
void Simulation3DPage::sendToHost(const QJsonObject &message)
{
    if (observer)
        observer(true, message);
    if (host->state() != QProcess::Running)
        return;
    const QByteArray line = DesktopHostLines::frame(message);
    if (!line.isEmpty())
        host->write(line);
}

void Simulation3DPage::respondToHost(const QJsonValue &id, const QJsonValue &result)
{
    sendToHost(QJsonObject{{"type", "response"}, {"id", id}, {"result", result}});
}

void Simulation3DPage::readHost()
{
    const QList<QJsonObject> lines = hostBuffer.take(host->readAllStandardOutput());
    // Handling a line can destroy the page, for instance through a dialog opened for a build
    // report, so no member may be touched afterwards without this check.
    QPointer<Simulation3DPage> alive(this);
    for (const QJsonObject &line : lines) {
        handleHostLine(line);
        if (!alive)
            return;
    }
    // A buffer over its limit cannot be trusted to yield whole messages again, so the host is
    // killed; hostExited then reports it if the page is visible.
    if (hostBuffer.overflowing()) {
        hostBuffer.clear();
        host->kill();
    }
}

void Simulation3DPage::handleHostLine(const QJsonObject &line)
{
    const QString type = str(line, "type");
    if (type == QLatin1String("ready")) {
        statusLabel->hide();
        view->show();
        // The page shows its texts in the studio's language, as the blocks pages do.
        QUrl page = QUrl::fromLocalFile(QDir(frontendFolder).filePath(QStringLiteral("index.html")));
        if (!Localization::messages().isEmpty())
            page.setQuery(QStringLiteral("kelvarisLanguage=") + Localization::currentLanguage());
        view->load(page);
        // A hide event that came while the host was still starting was dropped by sendToHost, so
        // the hidden state is repeated once the host can receive it.
        if (!isVisible())
            sendToHost(QJsonObject{{"type", "visibility"}, {"visible", false}});
    } else if (type == QLatin1String("fatal")) {
        showFailure(str(line, "text"));
    } else if (type == QLatin1String("request")) {
        // Queued so that the request is not served inside readHost's loop over the received lines.
        QTimer::singleShot(0, this, [this, line] { handleHostRequest(line); });
    } else if (type == QLatin1String("boot")) {
        completeBoot(line);
    } else if (type == QLatin1String("asset")) {
        sendPage(line);
    } else if (type == QLatin1String("scene")) {
        const QJsonObject payload = line.value(QLatin1String("message")).toObject();
        // Only scene errors carrying a native object take the detour that turns it into readable
        // text.
        if (str(payload, "kind") == QLatin1String("error") && payload.value(QLatin1String("native")).isObject())
            completeSceneError(line);
        else
            sendPage(line);
    }
}

void Simulation3DPage::hostExited()
{
    cancelSceneBuild();
    // A hidden page stays silent, as its next show event starts a new host.
    if (isVisible())
        showFailure(Localization::tr("Компонент 3D-модели завершил работу."));
}

namespace {

// Searches only the top-level window that holds the page, matching the editor's path property
// exactly; null if the program is not open there.
CodeEditor *openEditorOf(const QWidget *page, const QString &path)
{
    const QList<CodeEditor *> editors = page->window()->findChildren<CodeEditor *>();
    for (CodeEditor *editor : editors)
        if (editor->property("path").toString() == path)
            return editor;
    return nullptr;
}

} // namespace

void Simulation3DPage::completeSceneError(QJsonObject line)
{
    QJsonObject payload = line.value(QLatin1String("message")).toObject();
    // take removes the raw details from the payload, so the page receives the finished text in
    // their place.
    const QJsonObject native = payload.take(QLatin1String("native")).toObject();
    const QString path = str(native, "path");
    const QString robotId = robotIdForProgram(path, str(payload, "robotId"));
    CodeEditor *editor = openEditorOf(this, path);
    JumpToLine jump;
    // With neither an open editor nor a robot for the program there is nowhere to jump, and jump
    // stays empty.
    if (editor || !robotId.isEmpty()) {
        QPointer<Simulation3DPage> page(this);
        // The jump may be called after the page is gone, so it captures a guarded pointer and
        // copies of the path and id.
        jump = [page, path, robotId](int lineNumber, const QString &text) {
            if (!page)
                return;
            // A configuration without a controller opens the editor as T2.
            QString controller = page->robotConfiguration(robotId).value(QLatin1String("controller")).toString();
            if (controller.isEmpty())
                controller = QStringLiteral("T2");
            emit page->openEditorRequested(path, controller, robotId);
            if (!page)
                return;
            // Looked up afresh, because the signal may just have opened the editor and the one
            // found earlier may have been closed.
            if (CodeEditor *target = openEditorOf(page, path)) {
                target->setDiagnostic(lineNumber, text);
                target->goToLine(lineNumber);
            }
        };
    }
    QPointer<Simulation3DPage> alive(this);
    const QString text = buildReportMessage(this, native, jump, editor ? editor->toPlainText() : QString(), prompts());
    // Building the text can involve prompts, during which the page may be destroyed.
    if (!alive)
        return;
    payload.insert(QStringLiteral("text"), text);
    line.insert(QStringLiteral("message"), payload);
    sendPage(line);
}

void Simulation3DPage::completeBoot(QJsonObject line)
{
    const QDir installation(installationFolder());
    QJsonObject components{{"lego", isComponentInstalled(1, installation)},
                           {"quelta", isComponentInstalled(2, installation)},
                           {"arduino", isComponentInstalled(1024, installation)},
                           {"aquarobots", isComponentInstalled(2048, installation)}};
    // The new project dialog's controllers and the Uno.
    for (const ControllerTraits &row : controllerTable()) {
        // Keeps rows that are offered for new projects, plus the Uno even when its row is not.
        if (!row.newProject && row.controller != Controller::Uno)
            continue;
        const QString controller = controllerKey(row.controller);
        components.insert(controller.toLower(), isComponentInstalled(componentForController(controller), installation));
    }
    QJsonObject completed{{"desktopProject", projectState(QString())},
                          {"desktopLibrary", line.value(QLatin1String("state")).toObject()},
                          {"desktopComponents", components},
                          {"desktopWaterOnly", waterOnly}};
    line.insert(QStringLiteral("state"), completed);
    // The whole line is measured in its compact form, since library and components count towards
    // the limit along with the project. If it is too long, the boot carries an empty project
    // instead.
    if (QJsonDocument(line).toJson(QJsonDocument::Compact).size() > DesktopHostLines::maximumLine) {
        completed.insert(QStringLiteral("desktopProject"), QJsonObject());
        line.insert(QStringLiteral("state"), completed);
        // Makes syncPage deliver the omitted project in its own desktopLoadProject message once
        // the scene is ready.
        projectDirty = true;
    } else {
        // The boot already carries the current project, so a separate load would only repeat it.
        projectDirty = false;
    }
    sendPage(line);
}

} // namespace studio
