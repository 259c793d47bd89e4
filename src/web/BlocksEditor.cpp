/*
 * Hosts the visual program editor, a local web page inside a BlocksWebView, and keeps the
 * document, the page and the window in step. reload() opens the page that suits the document under
 * a new session id, initializePage() sends it the document and settings, and becomeReady() brings
 * it to the front; the startup timer limits the time this takes. The flags active, pageRequested,
 * pageConnected, starting and ready record how far a session has come and decide what each setter
 * may send. Setters store their value first, so a page that opens later still receives it. flush()
 * waits in a nested event loop for the page to confirm its latest state.
 */
#include "web/BlocksEditor.h"
#include "core/RobotKinds.h"

#include "web/BlocksDocuments.h"
#include "core/JsonRead.h"
#include "web/BlocksWebView.h"
#include "web/VisualSources.h"

#include "core/DeviceConfiguration.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "core/Prompts.h"
#include "projects/ProgramKinds.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <QVBoxLayout>

#include <utility>

namespace studio {

namespace {

constexpr int kStartupMs = 30000;

// Shared by all editors in the process; while it is empty, editorDirectory() uses its normal
// candidates.
QString editorDirectoryOverride;

QString newSessionId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

QJsonArray pybricksCommandCatalog()
{
    // Read once and kept until the program exits, even when the result is empty. The first file
    // that opens decides: if it holds no JSON array, the second path is not tried.
    static const QJsonArray catalog = [] {
        const QStringList candidates = {QCoreApplication::applicationDirPath()
                                            + QStringLiteral("/resources/spike/commands-pybricks.json"),
                                        QStringLiteral(KV_WEB_SOURCE_DIR "/resources/spike/commands-pybricks.json")};
        for (const QString &path : candidates) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                return QJsonDocument::fromJson(f.readAll()).array();
        }
        return QJsonArray();
    }();
    return catalog;
}

bool isValidSubprogram(const QJsonObject &s)
{
    const QJsonValue version = s.value(QLatin1String("version"));
    // The version must be a JSON number, so the text "1" is refused. The contents of the two
    // arrays are not examined here.
    return s.value(QLatin1String("format")) == QJsonValue(QStringLiteral("kelvaris-diagram-subprogram"))
           && version.isDouble() && version.toDouble() == 1.0 && s.value(QLatin1String("functions")).isArray()
           && s.value(QLatin1String("tasks")).isArray() && s.value(QLatin1String("name")).isString()
           && !s.value(QLatin1String("name")).toString().isEmpty();
}

BlocksEditor::BlocksEditor(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("blocksEditor"));
    m_document = defaultDocument(QStringLiteral("EV3"));

    stack = new QStackedLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    webView = new BlocksWebView(this, 10485760);
    webView->setObjectName(QStringLiteral("blocksWebView"));
    stack->addWidget(webView);

    statusPage = new QWidget(this);
    auto *column = new QVBoxLayout(statusPage);
    column->addStretch();
    auto *title = new QLabel(Localization::tr("Блочный редактор"), statusPage);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size:24px;font-weight:600"));
    column->addWidget(title);
    statusLabel = new QLabel(Localization::tr("Открываем программу из блоков…"), statusPage);
    statusLabel->setObjectName(QStringLiteral("blocksStatus"));
    statusLabel->setWordWrap(true);
    statusLabel->setAlignment(Qt::AlignCenter);
    statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Failure texts may come from the page: never read as markup.
    statusLabel->setTextFormat(Qt::PlainText);
    column->addWidget(statusLabel);
    auto *retry = new QPushButton(Localization::tr("Повторить"), statusPage);
    retry->setObjectName(QStringLiteral("blocksRetry"));
    retry->setMaximumWidth(180);
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch();
    connect(retry, &QPushButton::clicked, this, &BlocksEditor::reload);
    stack->addWidget(statusPage);
    // The status page stays in front until becomeReady() switches to the web view.
    stack->setCurrentWidget(statusPage);

    connect(webView, &BlocksWebView::messageReceived, this, &BlocksEditor::handleMessage);
    // The view reports its source texts; shown, they are translated.
    connect(webView, &BlocksWebView::failed, this,
            [this](const QString &text) { showFailure(Localization::translate(text)); });

    startupTimer = new QTimer(this);
    startupTimer->setObjectName(QStringLiteral("blocksStartupTimer"));
    startupTimer->setSingleShot(true);
    connect(startupTimer, &QTimer::timeout, this, [this] {
        // The flags are tested again so that a timeout counts only against a page that is still
        // starting.
        if (active && pageRequested && starting)
            showFailure(
                Localization::tr("Не удалось открыть блоки текущей программы за 30 секунд. Нажми «Повторить» ниже."));
    });
}

BlocksEditor::~BlocksEditor() = default;

void BlocksEditor::setPrompts(std::shared_ptr<Prompts> p)
{
    prompts = std::move(p);
}

QString BlocksEditor::pageFor(const QJsonObject &document)
{
    // The document kind is decided before the controller: a flowchart opens diagram.html whatever
    // robot it is for. Controllers that match none of the tests below get index.html.
    if (visualKindOf(document) == VisualKind::Diagram)
        return QStringLiteral("diagram.html");
    const QString controller = str(document, "controller");
    if (controllerOf(controller) == Controller::Spike)
        return QStringLiteral("spike.html");
    if (controllerOf(controller) == Controller::Nxt)
        return QStringLiteral("nxt.html");
    if (isVexController(controller))
        return QStringLiteral("vex.html");
    if (isQueltaModel(controller))
        return QStringLiteral("quelta.html");
    return QStringLiteral("index.html");
}

QString BlocksEditor::editorDirectory()
{
    QStringList candidates = {QCoreApplication::applicationDirPath() + QStringLiteral("/resources/blocks"),
                              QStringLiteral(KV_WEB_SOURCE_DIR "/resources/blocks")};
    // The override replaces the candidates instead of preceding them, so an incomplete test folder
    // gives an empty result and not the installed files.
    if (!editorDirectoryOverride.isEmpty())
        candidates = {editorDirectoryOverride};
    for (const QString &folder : std::as_const(candidates)) {
        const QDir dir(folder);
        bool all = true;
        // One missing file disqualifies the whole folder and the next candidate is tried.
        // diagram.html is not in this list; reload() tests for it when a flowchart is opened.
        for (const char *name : {"index.html", "native-bridge.js", "ui-icons.js", "ev3-generator.js", "quelta.html",
                                 "quelta-generator.js"})
            all = all && QFileInfo(dir.filePath(QString::fromLatin1(name))).isFile();
        if (all)
            return dir.absolutePath();
    }
    return QString();
}

void BlocksEditor::setEditorDirectoryForTests(const QString &folder)
{
    editorDirectoryOverride = folder;
}

int BlocksEditor::flushTimeout(int timeoutMs)
{
    // Keeps the wait between 0.1 and 15 seconds: 0 becomes 100 and 60000 becomes 15000.
    return qBound(100, timeoutMs, 15000);
}

bool BlocksEditor::isDiagram() const
{
    return visualKindOf(m_document) == VisualKind::Diagram;
}

bool BlocksEditor::otherController() const
{
    const QString robot = str(robotConfiguration, "controller");
    // A robot without a controller name does not count as a mismatch, so a document can be edited
    // with no robot chosen.
    return !robot.isEmpty() && robot != str(m_document, "controller");
}

void BlocksEditor::dropReadiness()
{
    // The signal goes out on a real change alone, so callers may use this freely in any state.
    if (ready) {
        ready = false;
        emit readyChanged(false);
    }
}

// Document and activation.

void BlocksEditor::setDocument(const QJsonObject &given)
{
    const QJsonObject next = given.isEmpty() ? defaultDocument(QStringLiteral("EV3")) : given;
    QString error;
    // A refused document changes nothing: the current one, its code and its errors stay in place.
    if (!normalizeDocument(next, &error)) {
        emit errorOccurred(error);
        return;
    }
    m_document = next;
    // initializePage() passes this number to the page, so a newly accepted document is sent under
    // a new one. Code and errors belong to the old document and are cleared with it.
    ++revision;
    code.clear();
    errorList.clear();
    starting = true;
    dropReadiness();
    if (active && pageRequested) {
        stack->setCurrentWidget(statusPage);
        startupTimer->start(kStartupMs);
        // A document needing another page forces a full load. With the same page already connected
        // it is enough to initialise it again; if that page has not connected yet, only the wait
        // is renewed.
        if (pageFor(m_document) != pageFile)
            reload();
        else if (pageConnected)
            initializePage();
    }
}

QJsonObject BlocksEditor::document() const
{
    return m_document;
}

void BlocksEditor::setActive(bool value)
{
    if (active == value)
        return;
    active = value;
    if (active) {
        // A hidden editor puts off the load; showEvent() makes up for it, as pageRequested is
        // still false then.
        if (isVisible())
            reload();
        return;
    }
    startupTimer->stop();
    // The new revision and session id set the page that was open apart from any later session. The
    // document itself is kept for the next activation.
    ++revision;
    sessionId = newSessionId();
    pageRequested = false;
    pageConnected = false;
    starting = true;
    dropReadiness();
}

bool BlocksEditor::isActive() const
{
    return active;
}

// Inputs of the window.

void BlocksEditor::setRobotConfiguration(const QJsonObject &robot)
{
    if (robot == robotConfiguration)
        return;
    robotConfiguration = robot;
    if (!active)
        return;
    const QString controller = str(robot, "controller");
    // The robot no longer fits the document. The page stays loaded but loses readiness, and the
    // timer is stopped so that this state does not end in a timeout message. Example: with an EV3
    // document, choosing a T2 robot leads here; going back to EV3 finds starting set and calls
    // initializePage() below.
    if (!controller.isEmpty() && controller != str(m_document, "controller")) {
        ++revision;
        starting = true;
        startupTimer->stop();
        dropReadiness();
    } else if (pageRequested && !pageConnected && !ready) {
        // The page was requested but has not connected, perhaps after a failure, so a new robot
        // configuration is taken as a reason to load again.
        reload();
    } else if (pageConnected) {
        if (starting)
            initializePage();
        else
            sendPorts();
    }
}

void BlocksEditor::sendPorts()
{
    if (active && pageConnected)
        webView->sendMessage(QJsonObject{{"type", "ports"}, {"robot", robotPayload()}});
}

void BlocksEditor::setPortNames(const QJsonObject &portNames)
{
    // Unchanged names return early; otherwise each repeated call would report a workspace change
    // to the window.
    if (m_document.value(QLatin1String("portNames")) == QJsonValue(portNames))
        return;
    m_document.insert(QStringLiteral("portNames"), portNames);
    sendPorts();
    emit workspaceChanged();
}

void BlocksEditor::setDeviceConfiguration(const QJsonObject &robot)
{
    // The comparison uses the converted form, so a robot change that this form does not carry
    // leaves the document untouched.
    const QJsonObject configuration = deviceConfiguration(robot, false);
    if (m_document.value(QLatin1String("deviceConfiguration")) == QJsonValue(configuration))
        return;
    m_document.insert(QStringLiteral("deviceConfiguration"), configuration);
    sendPorts();
    emit workspaceChanged();
}

void BlocksEditor::setInitialSensorModes(const QJsonObject &modes)
{
    // checkDiagram() refuses this field for controllers other than EV3, so storing it there would
    // make the document invalid.
    if (!isDiagram() || robotController(m_document) != Controller::Ev3)
        return;
    // A missing field reads as an empty object, so passing no modes to a document without the
    // field is not a change.
    if (m_document.value(QLatin1String("initialSensorModes")).toObject() == modes)
        return;
    m_document.insert(QStringLiteral("initialSensorModes"), modes);
    sendPorts();
    emit workspaceChanged();
}

void BlocksEditor::setTheme(bool darkTheme, bool blueAccent)
{
    dark = darkTheme;
    blue = blueAccent;
    if (active && pageConnected)
        webView->sendMessage(QJsonObject{{"type", "theme"}, {"dark", dark}, {"blue", blue}});
}

void BlocksEditor::setConnectionState(bool isConnected, const QString &name)
{
    connected = isConnected;
    deviceName = name;
    if (active && pageConnected)
        sendConnection();
}

void BlocksEditor::sendConnection()
{
    const QString controller = str(m_document, "controller");
    // Missing robot fields do not rule a SPIKE out: it counts as available unless the model is
    // "Essential" or the firmware is "pybricks".
    const bool available = controllerOf(controller) == Controller::Iq2
                           || (controllerOf(controller) == Controller::Spike
                               && str(robotConfiguration, "spikeModel") != QLatin1String("Essential")
                               && str(robotConfiguration, "spikeFirmware") != QLatin1String("pybricks"));
    webView->sendMessage(
        QJsonObject{{"type", "connection"}, {"connected", connected}, {"name", deviceName}, {"available", available}});
}

void BlocksEditor::setBusy(bool isBusy, const QString &text)
{
    busy = isBusy;
    busyText = text;
    if (active && pageConnected)
        webView->sendMessage(QJsonObject{{"type", "busy"}, {"busy", busy}, {"text", busyText}});
}

// Outputs.

QString BlocksEditor::generatedCode() const
{
    return code;
}

QStringList BlocksEditor::errors() const
{
    return errorList;
}

QJsonObject BlocksEditor::diagramMenuState() const
{
    return diagramMenu;
}

bool BlocksEditor::isReady() const
{
    return ready;
}

QJsonObject BlocksEditor::robotPayload() const
{
    QJsonObject payload = robotConfiguration;
    const QJsonValue configuration = m_document.value(QLatin1String("deviceConfiguration"));
    if (payload.isEmpty() && configuration.isObject()) {
        payload = QJsonObject{{"controller", m_document.value(QLatin1String("controller"))},
                              {"platform", m_document.value(QLatin1String("platform"))}};
        payload = applyDeviceConfiguration(payload, configuration.toObject());
    }
    if (m_document.contains(QLatin1String("initialSensorModes")))
        payload.insert(QStringLiteral("programInitialSensorModes"),
                       m_document.value(QLatin1String("initialSensorModes")));
    const QJsonValue controller = m_document.value(QLatin1String("controller"));
    // The command catalogue is added just for SPIKE flowcharts with a Pybricks profile; other
    // payloads go without it.
    if (isDiagram() && controllerOf(controller.toString()) == Controller::Spike
        && str(m_document, "spikeProfile").startsWith(QLatin1String("pybricks-")))
        payload.insert(QStringLiteral("spikeCommands"), pybricksCommandCatalog());
    if (m_document.contains(QLatin1String("portNames"))) {
        const QJsonObject portNames = m_document.value(QLatin1String("portNames")).toObject();
        QJsonObject motorNames = portNames.value(QLatin1String("motorNames")).toObject();
        const QJsonObject sensorNames = portNames.value(QLatin1String("sensorNames")).toObject();
        // SPIKE ports are lettered and shared by motors and sensors, so the names stored under "1"
        // to "6" are copied to "A" to "F": port 3 gives 'A' + 2, which is "C". A port without a
        // sensor name loses its motor name as well. This works on a copy; the document keeps its
        // own names.
        if (controllerOf(controller.toString()) == Controller::Spike) {
            for (int port = 1; port <= 6; ++port) {
                const QString letter(QChar(QLatin1Char('A').unicode() + port - 1));
                const QString number = QString::number(port);
                if (sensorNames.contains(number))
                    motorNames.insert(letter, sensorNames.value(number));
                else
                    motorNames.remove(letter);
            }
        }
        payload.insert(QStringLiteral("motorNames"), motorNames);
        payload.insert(QStringLiteral("sensorNames"), sensorNames);
        payload.insert(QStringLiteral("programPortNames"), portNames);
    }
    return payload;
}

QJsonObject BlocksEditor::ev3RobotConfiguration() const
{
    QJsonObject robot = robotPayload();
    // The chosen robot may be of another kind, so the controller is forced to EV3 before the
    // document's own device configuration is applied on top.
    robot.insert(QStringLiteral("controller"), QStringLiteral("EV3"));
    return applyDeviceConfiguration(robot, m_document.value(QLatin1String("deviceConfiguration")).toObject());
}

QString BlocksEditor::ev3Source(const QString &language, QString *error) const
{
    // For other controllers the result is empty and *error is left as it was, which differs from
    // the case below, where the page's errors are joined one per line.
    if (robotController(m_document) != Controller::Ev3)
        return QString();
    if (!errorList.isEmpty()) {
        if (error)
            *error = errorList.join(QLatin1Char('\n'));
        return QString();
    }
    return ev3VisualSource(code, ev3RobotConfiguration(), language, error);
}

QString BlocksEditor::controllerProgramSource(QString *error) const
{
    const QString controller = str(m_document, "controller");
    // Follows the same convention as ev3Source(): an empty result without a message means that
    // this document has no such source.
    if (!isQlNativeController(controller))
        return QString();
    if (!errorList.isEmpty()) {
        if (error)
            *error = errorList.join(QLatin1Char('\n'));
        return QString();
    }
    return controllerVisualSource(code, error, controller);
}

// The page session.

void BlocksEditor::reload()
{
    if (!active)
        return;
    dropReadiness();
    // Must be set before any failure below, because showFailure() returns at once while no page is
    // requested.
    pageRequested = true;
    pageConnected = false;
    starting = true;
    ++revision;
    statusLabel->setText(isDiagram() ? Localization::tr("Открываем блок-схему…")
                                     : Localization::tr("Открываем программу из блоков…"));
    startupTimer->start(kStartupMs);
    stack->setCurrentWidget(statusPage);

    const QString folder = editorDirectory();
    if (folder.isEmpty()
        || (isDiagram() && !QFileInfo(QDir(folder).filePath(QStringLiteral("diagram.html"))).isFile())) {
        showFailure(isDiagram() ? Localization::tr("Не найдены файлы редактора блок-схем. Распакуй обновление целиком "
                                                   "с папкой resources.")
                                : Localization::tr("Не найдены файлы блочного редактора. Распакуй обновление целиком с "
                                                   "папкой resources."));
        return;
    }
    pageFile = pageFor(m_document);
    // The id travels in the page address, which ties a page to the load that opened it.
    sessionId = newSessionId();

    QUrl url = QUrl::fromLocalFile(folder + QLatin1Char('/') + pageFile);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("kelvarisSession"), sessionId);
    const QString controller = str(m_document, "controller");
    if (isVexController(controller))
        query.addQueryItem(QStringLiteral("vexController"), controller);
    // scene3D is a dynamic Qt property; if nobody has set it, it reads as false and the query item
    // is left out.
    if (property("scene3D").toBool())
        query.addQueryItem(QStringLiteral("scene"), QStringLiteral("3d"));
    url.setQuery(query);
    webView->load(url);
}

void BlocksEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Performs the load that setActive() postponed. Showing the editor again later does not reload
    // a page already requested.
    if (active && !pageRequested)
        reload();
}

void BlocksEditor::showFailure(const QString &message)
{
    // A late failure from a page that has since been given up is ignored.
    if (!active || !pageRequested)
        return;
    // The same failure reported twice in a row is passed on once.
    if (!ready && !pageConnected && !starting && statusLabel->text() == message)
        return;
    startupTimer->stop();
    dropReadiness();
    statusLabel->setText(message);
    pageConnected = false;
    // Clearing this makes flush() report an error after a failed start, where a page still
    // starting would count as success. pageRequested stays true, so a new robot configuration can
    // trigger another load.
    starting = false;
    stack->setCurrentWidget(statusPage);
    emit errorOccurred(message);
}

void BlocksEditor::initializePage()
{
    // With a robot of another kind the page is left without a document; setRobotConfiguration()
    // calls this again once the kinds match.
    if (!active || otherController())
        return;
    webView->sendMessage(QJsonObject{{"type", "initialize"},
                                     {"project", m_document},
                                     {"robot", robotPayload()},
                                     {"scene3D", property("scene3D").toBool()},
                                     {"dark", dark},
                                     {"blue", blue},
                                     {"revision", QString::number(revision)}});
    // The initialize message does not contain the connection or the busy state, so both follow it.
    sendConnection();
    webView->sendMessage(QJsonObject{{"type", "busy"}, {"busy", busy}, {"text", busyText}});
}

void BlocksEditor::becomeReady()
{
    ready = true;
    startupTimer->stop();
    starting = false;
    stack->setCurrentWidget(webView);
    // Posted to the next pass of the event loop, after the view has been switched to the front.
    // Readiness may be lost by then, hence the second test; the context object cancels the call if
    // the editor is deleted.
    QTimer::singleShot(0, this, [this] {
        if (ready)
            webView->sendMessage(QJsonObject{{"type", "activate"}});
    });
    // Emitted last so that listeners find the flags and the visible page already up to date.
    emit readyChanged(true);
}

void BlocksEditor::requestAction(const QString &action)
{
    if (!active)
        return;
    // Tested before readiness, since a mismatch also keeps the editor from becoming ready and the
    // user should learn the actual cause.
    if (otherController()) {
        emit errorOccurred(Localization::tr("Эта программа из блоков предназначена для другого контроллера. Назначь "
                                            "выбранному роботу совместимую программу. Блоки сохранены."));
    } else if (ready) {
        webView->sendMessage(QJsonObject{{"type", "action"}, {"action", action}});
    } else {
        emit errorOccurred(Localization::tr("Блочный редактор ещё открывается. Дождись появления рабочего поля."));
    }
}

void BlocksEditor::requestCompile()
{
    requestAction(QStringLiteral("compile"));
}

void BlocksEditor::requestUpload()
{
    requestAction(QStringLiteral("upload"));
}

void BlocksEditor::requestOpen2D()
{
    requestAction(QStringLiteral("open2d"));
}

bool BlocksEditor::flush(QString *error, int timeoutMs)
{
    if (error)
        error->clear();
    // With no page open, or while a page request is being handled, there is no wait and the stored
    // document counts as current.
    if (handlingPageRequest || !active || !pageRequested)
        return true;
    // A page that is still starting has not been released for editing, so there is nothing to
    // collect from it.
    if (!ready && starting)
        return true;
    // The event loop below can run code that calls flush() again; that inner call is refused.
    if (flushing) {
        if (error)
            *error = Localization::tr("Сохранение блоков уже выполняется.");
        return false;
    }
    if (!ready) {
        if (error)
            *error = Localization::tr("Блочный редактор ещё не готов к сохранению.");
        return false;
    }
    flushing = true;
    // A fresh id for each request keeps a late answer to an earlier, timed-out flush from being
    // taken for this one.
    const QString requestId = QString::number(++flushRequestCounter);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    bool success = false;
    const QMetaObject::Connection answer =
        connect(this, &BlocksEditor::stateSynchronized, &loop, [&](const QString &id) {
            if (id == requestId) {
                success = true;
                loop.quit();
            }
        });
    // The editor may be deleted by what runs in the loop.
    QPointer<BlocksEditor> alive(this);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    timer.start(flushTimeout(timeoutMs));
    webView->sendMessage(QJsonObject{{"type", "flush"}, {"requestId", requestId}});
    // The answer may already arrive during sendMessage(). quit() has no effect on a loop that is
    // not running, so entering it then would wait for the full timeout. User input is held back so
    // that the blocks are not edited during the wait.
    if (!success)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // If the editor was deleted in the loop, no member may be touched any more, not even flushing;
    // the function leaves using its parameters alone.
    if (!alive) {
        if (error)
            *error = Localization::tr("Не удалось получить последние изменения блоков. Проект не заменён.");
        return false;
    }
    disconnect(answer);
    flushing = false;
    if (!success && error)
        *error = Localization::tr("Не удалось получить последние изменения блоков. Проект не заменён.");
    return success;
}

} // namespace studio
