#include "web/BlocksEditor.h"

#include "web/BlocksDocuments.h"
#include "web/BlocksWebView.h"
#include "web/VisualSources.h"

#include "core/DefaultFolders.h"
#include "core/DeviceConfiguration.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "core/Prompts.h"
#include "core/WidgetPrompts.h"
#include "projects/ProgramKinds.h"
#include "core/FileWrite.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLabel>
#include <QLockFile>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <QVBoxLayout>

#include <utility>

namespace studio {

namespace {

constexpr int kStartupMs = 30000;
constexpr qsizetype kCodeLimit = 8388608;
constexpr qsizetype kClipboardLimit = 2097152;
constexpr qsizetype kSubprogramLimit = 2097152;
const char *const kDiagramMime = "application/x-kelvaris-diagram-selection";

QString editorDirectoryOverride;

QString str(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

QString newSessionId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QStringList readErrors(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &e : value.toArray()) {
        QString text;
        if (e.isObject())
            text = e.toObject().value(QLatin1String("message")).toString();
        else if (e.isString())
            text = e.toString();
        if (!text.isEmpty())
            list << text;
    }
    return list;
}

QString subprogramFormatText()
{
    return Localization::tr("Подпрограмма не помещается в файл .kvsub или имеет неверный формат.");
}

} // namespace

QJsonArray pybricksCommandCatalog()
{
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
    stack->setCurrentWidget(statusPage);

    connect(webView, &BlocksWebView::messageReceived, this, &BlocksEditor::handleMessage);
    // The view reports its source texts; shown, they are translated.
    connect(webView, &BlocksWebView::failed, this,
            [this](const QString &text) { showFailure(Localization::translate(text)); });

    startupTimer = new QTimer(this);
    startupTimer->setObjectName(QStringLiteral("blocksStartupTimer"));
    startupTimer->setSingleShot(true);
    connect(startupTimer, &QTimer::timeout, this, [this] {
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
    if (visualProgramKind(document) == QLatin1String("diagram"))
        return QStringLiteral("diagram.html");
    const QString controller = str(document, "controller");
    if (controller == QLatin1String("SPIKE"))
        return QStringLiteral("spike.html");
    if (controller == QLatin1String("NXT"))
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
    if (!editorDirectoryOverride.isEmpty())
        candidates = {editorDirectoryOverride};
    for (const QString &folder : std::as_const(candidates)) {
        const QDir dir(folder);
        bool all = true;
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
    return qBound(100, timeoutMs, 15000);
}

bool BlocksEditor::isDiagram() const
{
    return visualProgramKind(m_document) == QLatin1String("diagram");
}

bool BlocksEditor::otherController() const
{
    const QString robot = str(robotConfiguration, "controller");
    return !robot.isEmpty() && robot != str(m_document, "controller");
}

void BlocksEditor::dropReadiness()
{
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
    if (!normalizeDocument(next, &error)) {
        emit errorOccurred(error);
        return;
    }
    m_document = next;
    ++revision;
    code.clear();
    errorList.clear();
    starting = true;
    dropReadiness();
    if (active && pageRequested) {
        stack->setCurrentWidget(statusPage);
        startupTimer->start(kStartupMs);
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
        if (isVisible())
            reload();
        return;
    }
    startupTimer->stop();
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
    if (!controller.isEmpty() && controller != str(m_document, "controller")) {
        ++revision;
        starting = true;
        startupTimer->stop();
        dropReadiness();
    } else if (pageRequested && !pageConnected && !ready) {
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
    if (m_document.value(QLatin1String("portNames")) == QJsonValue(portNames))
        return;
    m_document.insert(QStringLiteral("portNames"), portNames);
    sendPorts();
    emit workspaceChanged();
}

void BlocksEditor::setDeviceConfiguration(const QJsonObject &robot)
{
    const QJsonObject configuration = deviceConfiguration(robot, false);
    if (m_document.value(QLatin1String("deviceConfiguration")) == QJsonValue(configuration))
        return;
    m_document.insert(QStringLiteral("deviceConfiguration"), configuration);
    sendPorts();
    emit workspaceChanged();
}

void BlocksEditor::setInitialSensorModes(const QJsonObject &modes)
{
    if (!isDiagram() || m_document.value(QLatin1String("controller")) != QJsonValue(QStringLiteral("EV3")))
        return;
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
    const bool available =
        controller == QLatin1String("IQ2")
        || (controller == QLatin1String("SPIKE") && str(robotConfiguration, "spikeModel") != QLatin1String("Essential")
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
    if (isDiagram() && controller == QJsonValue(QStringLiteral("SPIKE"))
        && str(m_document, "spikeProfile").startsWith(QLatin1String("pybricks-")))
        payload.insert(QStringLiteral("spikeCommands"), pybricksCommandCatalog());
    if (m_document.contains(QLatin1String("portNames"))) {
        const QJsonObject portNames = m_document.value(QLatin1String("portNames")).toObject();
        QJsonObject motorNames = portNames.value(QLatin1String("motorNames")).toObject();
        const QJsonObject sensorNames = portNames.value(QLatin1String("sensorNames")).toObject();
        if (controller == QJsonValue(QStringLiteral("SPIKE"))) {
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
    robot.insert(QStringLiteral("controller"), QStringLiteral("EV3"));
    return applyDeviceConfiguration(robot, m_document.value(QLatin1String("deviceConfiguration")).toObject());
}

QString BlocksEditor::ev3Source(const QString &language, QString *error) const
{
    if (m_document.value(QLatin1String("controller")) != QJsonValue(QStringLiteral("EV3")))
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
    sessionId = newSessionId();

    QUrl url = QUrl::fromLocalFile(folder + QLatin1Char('/') + pageFile);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("kelvarisSession"), sessionId);
    const QString controller = str(m_document, "controller");
    if (isVexController(controller))
        query.addQueryItem(QStringLiteral("vexController"), controller);
    if (property("scene3D").toBool())
        query.addQueryItem(QStringLiteral("scene"), QStringLiteral("3d"));
    url.setQuery(query);
    webView->load(url);
}

void BlocksEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (active && !pageRequested)
        reload();
}

void BlocksEditor::showFailure(const QString &message)
{
    if (!active || !pageRequested)
        return;
    if (!ready && !pageConnected && !starting && statusLabel->text() == message)
        return;
    startupTimer->stop();
    dropReadiness();
    statusLabel->setText(message);
    pageConnected = false;
    starting = false;
    stack->setCurrentWidget(statusPage);
    emit errorOccurred(message);
}

void BlocksEditor::initializePage()
{
    if (!active || otherController())
        return;
    webView->sendMessage(QJsonObject{{"type", "initialize"},
                                     {"project", m_document},
                                     {"robot", robotPayload()},
                                     {"scene3D", property("scene3D").toBool()},
                                     {"dark", dark},
                                     {"blue", blue},
                                     {"revision", QString::number(revision)}});
    sendConnection();
    webView->sendMessage(QJsonObject{{"type", "busy"}, {"busy", busy}, {"text", busyText}});
}

void BlocksEditor::becomeReady()
{
    ready = true;
    startupTimer->stop();
    starting = false;
    stack->setCurrentWidget(webView);
    QTimer::singleShot(0, this, [this] {
        if (ready)
            webView->sendMessage(QJsonObject{{"type", "activate"}});
    });
    emit readyChanged(true);
}

void BlocksEditor::requestAction(const QString &action)
{
    if (!active)
        return;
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
    if (handlingPageRequest || !active || !pageRequested)
        return true;
    if (!ready && starting)
        return true;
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
    if (!success)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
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

// Page messages.

template <typename Work> void BlocksEditor::queue(Work work)
{
    const quint64 postedRevision = revision;
    const QString postedSession = sessionId;
    QMetaObject::invokeMethod(
        this,
        [this, postedRevision, postedSession, work = std::move(work)]() mutable {
            if (active && revision == postedRevision && sessionId == postedSession)
                work();
        },
        Qt::QueuedConnection);
}

template <typename Signal, typename... Args> void BlocksEditor::emitPageRequest(Signal signal, Args... args)
{
    queue([this, signal, args...] {
        const bool was = handlingPageRequest;
        handlingPageRequest = true;
        QPointer<BlocksEditor> alive(this);
        (this->*signal)(args...);
        if (alive)
            handlingPageRequest = was;
    });
}

bool BlocksEditor::sameRevision(const QJsonObject &message) const
{
    const QJsonValue value = message.value(QLatin1String("revision"));
    return value.isString() && value.toString() == QString::number(revision);
}

// An error from the page: shown as the failure when fatal or before the page is ready, passed on otherwise.
void BlocksEditor::handlePageError(const QJsonObject &message)
{
    const QString text = str(message, "message");
    if (message.value(QLatin1String("fatal")).toBool(false) || !ready)
        showFailure(text);
    else
        emit errorOccurred(text);
}

// The diagram menu's state from the page, announced when it changed.
void BlocksEditor::handleDiagramMenu(const QJsonObject &message)
{
    if (!ready || !isDiagram() || !sameRevision(message))
        return;
    const QJsonObject given = message.value(QLatin1String("state")).toObject();
    QJsonObject state;
    for (const char *key : {"showGrid", "snapToGrid", "showLabels", "toggleCode", "undo", "redo", "hasSubprograms"})
        state.insert(QLatin1String(key), given.value(QLatin1String(key)).toBool(false));
    if (state != diagramMenu) {
        diagramMenu = state;
        emit diagramMenuStateChanged();
    }
}

// A Quelta-native preview request (answered with the program's source) or upload menu request.
void BlocksEditor::handleT2Preview(const QString &type, const QJsonObject &message, const QString &controller)
{
    if (!ready || !isQlNativeController(controller) || !sameRevision(message))
        return;
    if (type == QLatin1String("t2-upload-menu")) {
        queue([this] { emit ev3UploadMenuRequested(); });
        return;
    }
    QString error;
    const QString source = controllerProgramSource(&error);
    webView->sendMessage(QJsonObject{{"type", "t2-preview"},
                                     {"source", source},
                                     {"error", error},
                                     {"requestId", message.value(QLatin1String("requestId"))}});
}

// An EV3 preview request for one language (answered with its source) or upload menu request.
void BlocksEditor::handleEv3Preview(const QString &type, const QJsonObject &message, const QString &controller)
{
    if (!ready || controller != QLatin1String("EV3") || !sameRevision(message))
        return;
    if (type == QLatin1String("ev3-upload-menu")) {
        queue([this] { emit ev3UploadMenuRequested(); });
        return;
    }
    const QString language = str(message, "language");
    const std::optional<ProgramLanguage> kind = programLanguageOf(language);
    if (kind != ProgramLanguage::Cpp && kind != ProgramLanguage::Python && kind != ProgramLanguage::Basic)
        return;
    QString error;
    const QString source = ev3Source(language, &error);
    webView->sendMessage(QJsonObject{{"type", "ev3-preview"},
                                     {"language", language},
                                     {"source", source},
                                     {"error", error},
                                     {"requestId", message.value(QLatin1String("requestId"))}});
}

// Puts the page's copied diagram on the clipboard, when it is within the limit.
void BlocksEditor::handleDiagramCopy(const QJsonObject &message)
{
    if (!ready || !isDiagram() || !sameRevision(message))
        return;
    const QByteArray bytes =
        QJsonDocument(message.value(QLatin1String("clipboard")).toObject()).toJson(QJsonDocument::Compact);
    if (bytes.size() > kClipboardLimit)
        return;
    queue([bytes] {
        auto *data = new QMimeData;
        data->setData(QLatin1String(kDiagramMime), bytes);
        QApplication::clipboard()->setMimeData(data);
    });
}

void BlocksEditor::handleMessage(const QJsonObject &message)
{
    if (!active)
        return;
    if (!sessionId.isEmpty() && message.value(QLatin1String("documentSession")).toString() != sessionId)
        return;
    const QString type = str(message, "type");
    const QString controller = str(m_document, "controller");

    if (type == QLatin1String("ready")) {
        pageConnected = true;
        initializePage();
    } else if (type == QLatin1String("initialized")) {
        if (sameRevision(message))
            becomeReady();
    } else if (type == QLatin1String("error")) {
        handlePageError(message);
    } else if (type == QLatin1String("diagram-menu")) {
        handleDiagramMenu(message);
    } else if (type == QLatin1String("diagram-subprogram-file")) {
        if (!ready || !isDiagram() || !sameRevision(message))
            return;
        const QString action = str(message, "action");
        const QJsonObject subprogram = message.value(QLatin1String("subprogram")).toObject();
        const quint64 at = revision;
        queue([this, action, subprogram, at] { runSubprogramAction(action, subprogram, at); });
    } else if (type == QLatin1String("file") && !message.contains(QLatin1String("project"))) {
        const QString action = str(message, "action");
        queue([this, action] { emit fileActionRequested(action); });
    } else if (type == QLatin1String("connect")) {
        queue([this] { emit connectDeviceRequested(); });
    } else if (type == QLatin1String("stop")) {
        queue([this] { emit stopRequested(); });
    } else if (type == QLatin1String("theme-toggle")) {
        queue([this] { emit themeToggleRequested(); });
    } else if (type == QLatin1String("copy-code")) {
        const QString text = copyText(str(message, "language"));
        if (!text.isEmpty())
            queue([text] { QApplication::clipboard()->setText(text); });
    } else if (type == QLatin1String("t2-preview") || type == QLatin1String("t2-upload-menu")) {
        handleT2Preview(type, message, controller);
    } else if (type == QLatin1String("ev3-preview") || type == QLatin1String("ev3-upload-menu")) {
        handleEv3Preview(type, message, controller);
    } else if (type == QLatin1String("diagram-copy")) {
        handleDiagramCopy(message);
    } else if (type == QLatin1String("diagram-paste")) {
        if (!ready || !isDiagram() || !sameRevision(message))
            return;
        const QJsonObject position = message.value(QLatin1String("position")).toObject();
        const quint64 at = revision;
        queue([this, position, at] { pasteClipboard(position, at); });
    } else if (type == QLatin1String("change") || type == QLatin1String("state") || type == QLatin1String("compile")
               || type == QLatin1String("upload") || type == QLatin1String("open2d") || type == QLatin1String("run2d")
               || type == QLatin1String("file")) {
        synchronize(type, message);
    }
}

void BlocksEditor::synchronize(const QString &type, const QJsonObject &message)
{
    if (!sameRevision(message))
        return;
    QJsonObject project = message.value(QLatin1String("project")).toObject();
    if (project.value(QLatin1String("controller")) != m_document.value(QLatin1String("controller"))
        || project.value(QLatin1String("spikeProfile")) != m_document.value(QLatin1String("spikeProfile"))
        || visualProgramKind(project) != visualProgramKind(m_document))
        return;
    const QString robotController = str(robotConfiguration, "controller");
    if (!robotController.isEmpty() && robotController != str(project, "controller"))
        return;
    for (const char *key : {"portNames", "deviceConfiguration", "initialSensorModes"}) {
        if (m_document.contains(QLatin1String(key)))
            project.insert(QLatin1String(key), m_document.value(QLatin1String(key)));
    }
    QString error;
    if (!normalizeDocument(project, &error)) {
        emit errorOccurred(error);
        return;
    }
    const QString newCode = str(message, "code");
    if (newCode.size() > kCodeLimit) {
        emit errorOccurred(Localization::tr("Сгенерированная программа слишком велика."));
        return;
    }
    const bool changed = m_document != project;
    m_document = project;
    errorList = readErrors(message.value(QLatin1String("errors")));
    if (newCode != code) {
        code = newCode;
        emit generatedCodeChanged(code);
    }
    if (changed && !message.value(QLatin1String("initial")).toBool(false))
        emit workspaceChanged();

    if (type == QLatin1String("state")) {
        emit stateSynchronized(message.value(QLatin1String("requestId")).toString());
    } else if (type == QLatin1String("file")) {
        emitPageRequest(&BlocksEditor::fileActionRequested, str(message, "action"));
    } else if (type == QLatin1String("open2d")) {
        emitPageRequest(&BlocksEditor::open2DRequested, code);
    } else if (type == QLatin1String("compile") || type == QLatin1String("upload") || type == QLatin1String("run2d")) {
        if (!errorList.isEmpty()) {
            emit errorOccurred(errorList.join(QLatin1Char('\n')));
        } else if (code.trimmed().isEmpty()) {
            emit errorOccurred(Localization::tr("В программе нет исполняемых блоков."));
        } else if (type == QLatin1String("compile")) {
            emitPageRequest(&BlocksEditor::compileRequested, code);
        } else if (type == QLatin1String("upload")) {
            emitPageRequest(&BlocksEditor::uploadRequested, code);
        } else {
            emitPageRequest(&BlocksEditor::run2DRequested, code);
        }
    }
}

QString BlocksEditor::copyText(const QString &language) const
{
    const QString controller = str(m_document, "controller");
    const std::optional<ProgramLanguage> kind = programLanguageOf(language);
    if (controller == QLatin1String("EV3") && (kind == ProgramLanguage::Python || kind == ProgramLanguage::Basic))
        return ev3Source(language);
    if (kind && isQlNativeProgram(controller, *kind))
        return controllerProgramSource();
    return code;
}

void BlocksEditor::pasteClipboard(const QJsonObject &position, quint64 at)
{
    if (!ready || revision != at)
        return;
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (!data)
        return;
    const QByteArray bytes = data->data(QLatin1String(kDiagramMime));
    if (bytes.isEmpty() || bytes.size() > kClipboardLimit)
        return;
    const QJsonObject clipboard = QJsonDocument::fromJson(bytes).object();
    if (clipboard.isEmpty())
        return;
    webView->sendMessage(QJsonObject{{"type", "diagram-paste"},
                                     {"revision", QString::number(at)},
                                     {"clipboard", clipboard},
                                     {"position", position}});
}

// The subprogram library.

void BlocksEditor::runSubprogramAction(const QString &action, const QJsonObject &subprogram, quint64 at)
{
    if (action == QLatin1String("saveSubprogramLibrary"))
        saveSubprogram(true, subprogram, at);
    else if (action == QLatin1String("saveSubprogramFile"))
        saveSubprogram(false, subprogram, at);
    else if (action == QLatin1String("loadSubprogramLibrary"))
        loadSubprogram(true, at);
    else if (action == QLatin1String("loadSubprogramFile"))
        loadSubprogram(false, at);
}

namespace {

// The library folder of a document's platform; empty for a platform that is
// not one of the three (the name becomes a path).
QString libraryFolder(const QJsonObject &document)
{
    const QString platform = str(document, "platform");
    if (platform != QLatin1String("ev3") && platform != QLatin1String("vex") && platform != QLatin1String("quelta"))
        return QString();
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/subprograms/")
           + platform;
}

} // namespace

void BlocksEditor::saveSubprogram(bool toLibrary, const QJsonObject &subprogram, quint64 at)
{
    Prompts &ask = prompts ? *prompts : *(prompts = std::make_shared<WidgetPrompts>());
    const QString title = Localization::tr("Подпрограммы");
    const QString filter = Localization::tr("Подпрограмма Kelvaris (*.kvsub)");
    const QByteArray bytes = QJsonDocument(subprogram).toJson(QJsonDocument::Compact);
    const QJsonValue platform = m_document.value(QLatin1String("platform"));
    const QString folder = libraryFolder(m_document);
    if (!isValidSubprogram(subprogram) || platform.isUndefined()
        || subprogram.value(QLatin1String("platform")) != platform || bytes.size() > kSubprogramLimit
        || (toLibrary && folder.isEmpty())) {
        emit errorOccurred(subprogramFormatText());
        return;
    }
    const QString name = str(subprogram, "name");
    const QString fileName = sanitizeFileName(name) + QStringLiteral(".kvsub");
    QPointer<BlocksEditor> alive(this);
    QString path;
    std::unique_ptr<QLockFile> lock;
    if (toLibrary) {
        if (!QDir().mkpath(folder)) {
            emit errorOccurred(Localization::tr("Не удалось создать папку библиотеки подпрограмм."));
            return;
        }
        path = QDir(folder).filePath(fileName);
        lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
        if (!lock->tryLock(0)) {
            emit errorOccurred(Localization::tr("Эту запись библиотеки сейчас сохраняет другое окно."));
            return;
        }
        if (QFileInfo::exists(path)) {
            const Prompts::Button answer =
                ask.question(this, title, Localization::tr("Заменить подпрограмму «%1» в библиотеке?").arg(name),
                             Prompts::Yes | Prompts::No, Prompts::No);
            if (!alive || answer != Prompts::Yes)
                return;
        }
    } else {
        Prompts::Request request;
        request.kind = Prompts::Kind::SaveFile;
        request.title = Localization::tr("Сохранить в файл");
        request.directory = newFilePath(fileName);
        request.filter = filter;
        path = ask.saveFileName(this, request);
        if (!alive || path.isEmpty())
            return;
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".kvsub");
    }
    if (path.isEmpty() || !ready || revision != at)
        return;
    QString why;
    if (!writeFileAtomically(path, bytes, &why, false)) {
        emit errorOccurred(Localization::tr("Не удалось сохранить подпрограмму. %1").arg(why));
        return;
    }
    webView->sendMessage(QJsonObject{{"type", "diagram-subprogram-status"},
                                     {"revision", QString::number(at)},
                                     {"text", Localization::tr("Подпрограмма сохранена.")}});
}

void BlocksEditor::loadSubprogram(bool fromLibrary, quint64 at)
{
    Prompts &ask = prompts ? *prompts : *(prompts = std::make_shared<WidgetPrompts>());
    const QString title = Localization::tr("Подпрограммы");
    const QString filter = Localization::tr("Подпрограмма Kelvaris (*.kvsub)");
    const QString invalid = Localization::tr("Выбери корректный файл подпрограммы Kelvaris (.kvsub).");
    QPointer<BlocksEditor> alive(this);
    QString path;
    if (fromLibrary) {
        const QString folder = libraryFolder(m_document);
        const QFileInfoList entries =
            folder.isEmpty()
                ? QFileInfoList()
                : QDir(folder).entryInfoList({QStringLiteral("*.kvsub")}, QDir::Files | QDir::Readable, QDir::Name);
        if (entries.isEmpty()) {
            ask.information(this, title, Localization::tr("Библиотека подпрограмм для этой платформы пуста."));
            return;
        }
        Prompts::Request request;
        request.kind = Prompts::Kind::Item;
        request.title = Localization::tr("Загрузить из библиотеки");
        request.text = Localization::tr("Подпрограмма");
        for (const QFileInfo &entry : entries)
            request.choices << entry.completeBaseName();
        request.defaultIndex = 0;
        request.initial = request.choices.first();
        request.editable = false;
        const std::optional<QString> choice = ask.item(this, request);
        if (!alive || !choice)
            return;
        for (const QFileInfo &entry : entries) {
            if (entry.completeBaseName() == *choice) {
                path = entry.absoluteFilePath();
                break;
            }
        }
    } else {
        Prompts::Request request;
        request.kind = Prompts::Kind::OpenFile;
        request.title = Localization::tr("Загрузить из файла");
        request.directory = newFilesFolder();
        request.filter = filter;
        path = ask.openFileName(this, request);
        if (!alive)
            return;
    }
    if (path.isEmpty() || !ready || revision != at)
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        emit errorOccurred(Localization::tr("Не удалось прочитать подпрограмму. %1").arg(file.errorString()));
        return;
    }
    const QByteArray bytes = file.read(kSubprogramLimit + 1);
    const QJsonObject subprogram =
        bytes.size() > kSubprogramLimit ? QJsonObject() : QJsonDocument::fromJson(bytes).object();
    if (!isValidSubprogram(subprogram)) {
        emit errorOccurred(invalid);
        return;
    }
    webView->sendMessage(QJsonObject{
        {"type", "diagram-subprogram-import"}, {"revision", QString::number(at)}, {"subprogram", subprogram}});
}

} // namespace studio
