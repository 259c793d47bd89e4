// Desktop builds of robot programs that the 3D host asks for, one at a time
// through the page's own build manager; each request gets one answer.
#include "web/Simulation3DPage.h"

#include "builds/DesktopCache.h"
#include "core/DeviceConfiguration.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "core/ProgramLanguage.h"
#include "core/RobotKinds.h"
#include "projects/ProgramKinds.h"
#include "core/PythonInterpreter.h"
#include "devices/SensorModes.h"
#include "ev3vm/EV3Python.h"
#include "sources/VexDeviceSection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStandardPaths>

namespace studio {

namespace {

// In bytes; it bounds both the source file on disk and the UTF-8 text handed to the build.
constexpr qint64 maximumSource = 400000;
// Bounds the file of a visual program only; the code that comes with it is still held to
// maximumSource.
constexpr qint64 maximumVisual = 2097152;

// The scene builds share one cache folder, kept to 1 GiB: before each build
// the oldest builds leave first.
constexpr qint64 sceneBuildCacheLimit = 1024LL * 1024 * 1024;

// The name is the kind and the first 24 hex digits of the SHA-256, so the same hashed bytes lead
// to the same folder each time.
QString buildFolder(const char *kind, const QByteArray &hashed)
{
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(hashed, QCryptographicHash::Sha256).toHex().left(24));
    const QString root = QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                             .filePath(QStringLiteral("simulator3d/builds"));
    pruneCacheFolder(root, sceneBuildCacheLimit);
    return QDir(root).filePath(QLatin1String(kind) + QLatin1Char('-') + name);
}

// The EV3 sensor type and mode of a 3D device kind; empty type when unknown.
std::pair<QString, QString> ev3Sensor(const QString &kind, bool water)
{
    if (kind == QLatin1String("sonar"))
        return {QStringLiteral("ultrasonic"), QStringLiteral("distanceCm")};
    if (kind == QLatin1String("gyro"))
        return {QStringLiteral("gyro"), QStringLiteral("angle")};
    // The one kind whose mode depends on the scene.
    if (kind == QLatin1String("color"))
        return {QStringLiteral("color"), water ? QStringLiteral("color") : QStringLiteral("reflected")};
    if (kind == QLatin1String("touch"))
        return {QStringLiteral("touch"), QStringLiteral("touch")};
    if (kind == QLatin1String("ir"))
        return {QStringLiteral("ir"), QStringLiteral("proximity")};
    if (kind == QLatin1String("light"))
        return {QStringLiteral("nxt_light"), QStringLiteral("reflected")};
    if (kind == QLatin1String("compass"))
        return {QStringLiteral("compass"), QStringLiteral("heading")};
    if (kind == QLatin1String("irSeeker"))
        return {QStringLiteral("irseeker"), QStringLiteral("dc")};
    return {};
}

// At most limit bytes of the file as UTF-8, or the file's error.
bool readSource(const QString &path, qint64 limit, QString &text, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    // Reading stops at the limit without an error, so a caller that must notice a longer file asks
    // for one byte more.
    text = QString::fromUtf8(file.read(limit));
    return true;
}

} // namespace

void Simulation3DPage::answerBuild(const QJsonValue &id, const QString &error)
{
    respondToHost(id, QJsonObject{{"error", error}});
}

// Makes the checks common to both controllers. A refusal is answered at once; a request that
// reaches the build manager is answered later, by finishSceneBuild or cancelSceneBuild.
void Simulation3DPage::buildForScene(const QJsonValue &requestId, const QJsonObject &request)
{
    const QString path = request.value(QLatin1String("path")).toString();
    // There is one manager and one place for a waiting id, so a second request is refused, not
    // queued.
    if (!isVisible() || buildManager->isBusy()) {
        answerBuild(requestId, Localization::tr("Сборка уже выполняется или 3D-модель закрыта."));
        return;
    }
    if (request.value(QLatin1String("water")).toBool() != waterOnly) {
        answerBuild(requestId, Localization::tr("Программа назначена роботу в другом разделе 3D-модели."));
        return;
    }
    if (isVexController(request.value(QLatin1String("controller")).toString(QStringLiteral("EV3"))))
        buildVexForScene(requestId, request, path);
    else
        buildEv3ForScene(requestId, request, path);
}

// A visual program is built from the code in the request. A text program takes the editor's
// buffer, else the request's code, else the file, and gets its device section written in before
// the build.
void Simulation3DPage::buildVexForScene(const QJsonValue &id, const QJsonObject &request, const QString &path)
{
    const QString controller = request.value(QLatin1String("controller")).toString();
    const QFileInfo info(path);
    const bool visual = visualKindForPath(path).has_value();
    // A visual program has the larger size limit and skips the suffix test; all others must be
    // C++.
    if (waterOnly || !isSimulation3DAvailable(controller, false) || !QDir::isAbsolutePath(path) || !info.isFile()
        || info.size() > (visual ? maximumVisual : maximumSource)
        || (!visual && programLanguageOfSuffix(info.suffix()) != ProgramLanguage::Cpp)) {
        answerBuild(id, Localization::tr("Открой программу VEX IQ для сухопутной модели."));
        return;
    }
    QJsonValue source = request.value(QLatin1String("code"));
    if (visual && source.toString().trimmed().isEmpty()) {
        answerBuild(id, Localization::tr("В программе VEX IQ нет исполняемых блоков."));
        return;
    }
    const QString absolute = info.absoluteFilePath();
    // A receiver of the signal may destroy the page. After that no member may be touched, so the
    // method leaves without an answer.
    QPointer<Simulation3DPage> alive(this);
    if (!visual) {
        // The receiver writes through the pointer to this local, so it has to be connected
        // directly: the value is read right after the emit.
        emit editorBufferRequested(absolute, &source);
        if (!alive)
            return;
    }
    QString text = source.toString();
    if (!source.isString()) {
        QString error;
        // The extra byte makes a file that grew since the size check fail the size test below,
        // where it would otherwise be cut short unnoticed.
        if (!readSource(absolute, maximumSource + 1, text, error)) {
            answerBuild(id, error);
            return;
        }
    }
    if (!visual) {
        // The configured robot counts only if its controller is the one requested. Otherwise the
        // configuration is made from the controller and what the source itself declares.
        QJsonObject robot =
            robotConfiguration(robotIdForProgram(absolute, request.value(QLatin1String("robotId")).toString()));
        if (!sameController(robot.value(QLatin1String("controller")).toString(), controller))
            robot = applyDeviceConfiguration(QJsonObject{{"controller", controller}, {"platform", "vex"}},
                                             readSourceDeviceConfiguration(text, false));
        const VexSectionResult section = writeVexDeviceSection(text, robot, false);
        if (!section.error.isEmpty()) {
            answerBuild(id, section.error);
            return;
        }
        text = section.text;
    }
    text = useHostVexHeader(text);
    // Tested on the final text, since the steps above can change its length, and in UTF-8 bytes,
    // where a Cyrillic letter counts as two.
    if (text.trimmed().isEmpty() || text.toUtf8().size() > maximumSource) {
        answerBuild(id, Localization::tr("Проверь размер программы VEX IQ."));
        return;
    }
    // The path alone is hashed, so a program keeps its folder when its devices change, unlike in
    // the EV3 build.
    const QString folder = buildFolder("vex", absolute.toUtf8());
    // The manager is shared with the EV3 builds, so their configuration is replaced by an empty
    // one.
    buildManager->setDeviceConfiguration(QJsonObject());
    // The id and path are set before build() so that a build which ends at once still finds them
    // in finishSceneBuild.
    buildRequestId = id;
    buildSourcePath = absolute;
    buildLog.clear();
    buildManager->build(buildSourcePath, folder, BuildManager::Desktop, text);
}

namespace {

// Motor ports 1..4, each once; 0 skipped; the water scene has 2 or 4 entries.
// An error text, or empty.
QString readEv3MotorPorts(const QJsonValue &portsValue, bool waterOnly, QSet<int> &ports)
{
    // For a value that is no array the loop below has nothing to run over, and this false stands.
    bool portsValid = portsValue.isArray();
    for (const QJsonValue &entry : portsValue.toArray()) {
        // Text or a fraction becomes -1 and is refused; a default of 0 would let it pass as a
        // skipped port.
        const int port = entry.toInt(-1);
        if (port == 0)
            continue;
        if (port < 1 || port > 4 || ports.contains(port)) {
            portsValid = false;
            break;
        }
        ports.insert(port);
    }
    // Zeros count as entries: in the water scene [1, 4, 0, 0] passes with two ports in use, while
    // [1, 4, 0] has three entries and fails.
    const qsizetype entries = portsValue.toArray().size();
    if (!portsValid || (waterOnly && entries != 2 && entries != 4))
        return Localization::tr("Проверь моторные порты EV3 (A–D).");
    return QString();
}

// Each port's motor type (large on the drive ports unless the request names one).
QString readEv3MotorTypes(const QJsonObject &request, const QSet<int> &ports, QJsonObject &motorTypes,
                          QJsonArray &motorDevices)
{
    const QJsonObject requestTypes = request.value(QLatin1String("motorTypes")).toObject();
    for (int port = 1; port <= 4; ++port) {
        // Port 1 gives "A", port 4 gives "D".
        const QString letter = QString(QChar(char16_t(u'A' + port - 1)));
        // With ports 2 and 3 in the set and no types named, B and C become large, A and D none. A
        // named type wins, even on a port outside the set.
        const QString type = requestTypes.value(letter).toString(ports.contains(port) ? QStringLiteral("large")
                                                                                      : QStringLiteral("none"));
        if (type != QLatin1String("large") && type != QLatin1String("medium") && type != QLatin1String("none"))
            return Localization::tr("Проверь тип мотора EV3.");
        motorTypes.insert(letter, type);
        // motorTypes holds all four letters, motorDevices just the ports that have a motor.
        if (type != QLatin1String("none"))
            motorDevices.append(QJsonObject{{"port", letter}, {"type", type}});
    }
    return QString();
}

// The request's sensors, each matching the scene's device on its port, or
// those the scene's devices give.
QString readEv3Sensors(const QJsonObject &request, bool waterOnly, QJsonArray &sensors)
{
    const QJsonObject devices = request.value(QLatin1String("devices")).toObject();
    const auto kindOn = [&devices](int port) {
        return devices.value(QString::number(port)).toObject().value(QLatin1String("kind")).toString();
    };
    const QJsonValue sensorsValue = request.value(QLatin1String("sensors"));
    // An array is taken as the whole list, so an empty one means no sensors; without an array the
    // scene's devices decide.
    if (sensorsValue.isArray()) {
        QSet<int> used;
        for (const QJsonValue &entry : sensorsValue.toArray()) {
            QJsonObject sensor = entry.toObject();
            const int port = sensor.value(QLatin1String("port")).toInt(0);
            const QString type = sensor.value(QLatin1String("type")).toString();
            // The test for an empty type is needed: a port without a known device also gives an
            // empty type, and the two would match.
            if (port < 1 || port > 4 || used.contains(port) || type.isEmpty()
                || type != ev3Sensor(kindOn(port), waterOnly).first)
                return Localization::tr("Проверь подключение датчиков EV3 в 3D.");
            used.insert(port);
            // Only the type has to agree with the scene; the mode is the request's, put through
            // normalizeEv3SensorMode.
            sensor.insert(QStringLiteral("mode"), normalizeEv3SensorMode(type, sensor.value(QLatin1String("mode"))));
            sensors.append(sensor);
        }
    } else {
        for (int port = 1; port <= 4; ++port) {
            const auto [type, mode] = ev3Sensor(kindOn(port), waterOnly);
            if (!type.isEmpty())
                sensors.append(QJsonObject{{"port", port}, {"type", type}, {"mode", mode}});
        }
    }
    return QString();
}

// A Python program lowered to C++ (the configuration as the program sets it);
// false, with the error, when it cannot be.
bool lowerEv3Python(QJsonValue &source, QJsonObject &configuration, const QString &absolute, QString &error)
{
    // A string here is the editor's text; without one the file is read. On success source holds
    // the C++ as a string, on failure both source and configuration stay as they were.
    QString text = source.toString();
    if (!source.isString() && !readSource(absolute, 262145, text, error))
        return false;
    const EV3Python::BuildResult lowered = EV3Python::build(text, configuration, findPythonInterpreter(), 1);
    if (lowered.cpp.isEmpty()) {
        // The line number is put in front only when there is one, counted from 1.
        error =
            lowered.line >= 1 ? Localization::tr("Строка %1: %2").arg(lowered.line).arg(lowered.error) : lowered.error;
        return false;
    }
    configuration = lowered.configuration;
    source = EV3Python::fixLineDirectives(lowered.cpp, absolute);
    return true;
}

} // namespace

// The request is checked in full before the manager's configuration and the waiting id are set, so
// a refusal leaves both untouched.
void Simulation3DPage::buildEv3ForScene(const QJsonValue &id, const QJsonObject &request, const QString &path)
{
    if (!isSimulation3DAvailable(controllerKey(Controller::Ev3), waterOnly)) {
        answerBuild(id, componentInstallHint(waterOnly ? 2048 : 16));
        return;
    }
    const QFileInfo info(path);
    // Only a diagram counts as a flowchart; a program of another visual kind must pass the suffix
    // test like a text file.
    const bool flowchart = visualKindForPath(path) == VisualKind::Diagram;
    const std::optional<ProgramLanguage> language = programLanguageOfSuffix(info.suffix());
    const bool python = language == ProgramLanguage::Python;
    if (!QDir::isAbsolutePath(path) || !info.isFile() || info.size() > (flowchart ? maximumVisual : maximumSource)
        || (!flowchart && !python && language != ProgramLanguage::Cpp)) {
        answerBuild(id, Localization::tr("Открой локальную программу EV3 в формате C++, Python или блок-схемы."));
        return;
    }
    // A flowchart is built from the code in the request, never from its own file, so blank code
    // leaves nothing to build.
    if (flowchart && request.value(QLatin1String("code")).toString().trimmed().isEmpty()) {
        answerBuild(id, Localization::tr("Блок-схема EV3 не содержит исполняемой программы."));
        return;
    }

    QSet<int> ports;
    // The first error is the one reported: each later step runs only while there is none, and the
    // motor types need the ports read here.
    QString error = readEv3MotorPorts(request.value(QLatin1String("ports")), waterOnly, ports);
    QJsonObject motorTypes;
    QJsonArray motorDevices;
    if (error.isEmpty())
        error = readEv3MotorTypes(request, ports, motorTypes, motorDevices);
    QJsonArray sensors;
    if (error.isEmpty())
        error = readEv3Sensors(request, waterOnly, sensors);
    if (!error.isEmpty()) {
        answerBuild(id, error);
        return;
    }
    QJsonObject configuration = applyInitialSensorModes(
        QJsonObject{
            {"controller", "EV3"}, {"motorDevices", motorDevices}, {"motorTypes", motorTypes}, {"sensors", sensors}},
        request.value(QLatin1String("initialSensorModes")).toObject());

    const QString absolute = info.absoluteFilePath();
    // The configuration is hashed with the path, so the same program with other motors or sensors
    // gets another folder. It is the one from the request, before a Python program can change it.
    const QString folder =
        buildFolder("ev3", absolute.toUtf8() + QJsonDocument(configuration).toJson(QJsonDocument::Compact));
    // Null means that no text was given. If no receiver of the signal fills it, a C++ program goes
    // to the manager by path alone.
    QJsonValue source(QJsonValue::Null);
    if (flowchart) {
        source = request.value(QLatin1String("code"));
    } else {
        QPointer<Simulation3DPage> alive(this);
        emit editorBufferRequested(absolute, &source);
        if (!alive)
            return;
    }
    // Measures the program as written, before Python is lowered to C++.
    if (source.isString() && source.toString().toUtf8().size() > maximumSource) {
        answerBuild(id, Localization::tr("Программа EV3 превышает допустимый размер."));
        return;
    }
    if (python && !lowerEv3Python(source, configuration, absolute, error)) {
        answerBuild(id, error);
        return;
    }
    // Has to follow the lowering, which replaces the configuration with the one the program sets.
    buildManager->setDeviceConfiguration(configuration);
    buildRequestId = id;
    buildSourcePath = absolute;
    buildLog.clear();
    buildManager->build(buildSourcePath, folder, BuildManager::Desktop,
                        source.isString() ? std::optional<QString>(source.toString()) : std::nullopt);
}

// Takes the id out before answering, so a second finish, or one that comes after a cancel, finds
// null and sends nothing.
void Simulation3DPage::finishSceneBuild(bool ok, const QString &artifact, BuildManager::Target)
{
    if (buildRequestId.isNull())
        return;
    const QJsonValue id = std::exchange(buildRequestId, QJsonValue(QJsonValue::Null));
    const QString source = std::exchange(buildSourcePath, QString());
    if (ok) {
        // The configuration path is formed beside the executable: "/b/app" gives
        // "/b/studio-config.txt".
        respondToHost(
            id,
            QJsonObject{{"executable", artifact},
                        {"source", source},
                        {"config", QFileInfo(artifact).absoluteDir().filePath(QStringLiteral("studio-config.txt"))}});
    } else {
        answerBuild(id, Localization::tr("Не удалось собрать программу EV3 для 3D-модели.\n") + buildLog.trimmed());
    }
}

void Simulation3DPage::cancelSceneBuild()
{
    if (buildRequestId.isNull())
        return;
    // Cleared before cancel(): should the manager report a finish from inside that call,
    // finishSceneBuild finds no id and the host still gets one answer.
    const QJsonValue id = std::exchange(buildRequestId, QJsonValue(QJsonValue::Null));
    buildSourcePath.clear();
    buildManager->cancel();
    answerBuild(id, Localization::tr("Сборка EV3 остановлена."));
}

} // namespace studio
