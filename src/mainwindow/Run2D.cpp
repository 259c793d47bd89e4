/*
 * Prepares and paces simulation runs and turns their results into text. simulationRoute picks the
 * way a program is started, and the folder and environment helpers give that program its
 * surroundings. On a timer tick runSimulationTick derives its modes from the context, then
 * advances the world through the context's callbacks; time it could not use stays in the caller's
 * budget for the next tick. Task results become HTML, while telemetry becomes table rows and plot
 * samples that share the same port and title helpers. Between calls the functions keep no run
 * state of their own; ProgramOutputCap counts its output in its members.
 */
#include "mainwindow/Run2D.h"

#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "devices/ArduinoPresets.h"
#include "projects/ProgramKinds.h"
#include "simulation/LockstepGate.h"
#include "core/RobotKinds.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace studio {

namespace {

bool generatesC(const QJsonObject &blockDocument)
{
    const std::optional<ProgramLanguage> language =
        programLanguageOf(blockDocument.value(QLatin1String("codeLanguage")).toString());
    // An unknown language name gives an empty optional, which equals neither value, so the answer
    // is false.
    return language == ProgramLanguage::C || language == ProgramLanguage::Cpp;
}

QString numberText(double value, int digits)
{
    // The 'g' format counts significant digits and drops trailing zeros: with 6 digits 12.50
    // becomes "12.5" and 1234567 becomes "1.23457e+06".
    return QString::number(value, 'g', digits);
}

QString jsonText(const QJsonValue &value)
{
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // QJsonDocument takes an array or an object at the top, so a single value is wrapped in an
    // array and keeps its brackets: null gives "[null]".
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

long roundHalfAway(double value)
{
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
    return std::lround(value);
}

} // namespace

// The first matching test wins, so their order is part of the result. Moving one changes the route
// of robots that satisfy several tests.
SimulationRoute simulationRoute(const QJsonObject &robot, const QString &file, bool launchAfterBuild, ProgramKind kind,
                                const QJsonObject &blockDocument)
{
    const QString controller = robot.value(QLatin1String("controller")).toString();
    const ProgramLanguage language = languageForPath(file);
    // Tested before the Uno case: a native program that is built without being launched goes to
    // the controller image route whatever the later tests would say.
    if (!launchAfterBuild && isQlNativeProgram(controller, language))
        return SimulationRoute::ControllerImage;
    if (isArduinoUnoRobot(robot))
        return SimulationRoute::UnoHost;
    // A visual program counts here when its blocks generate C or C++, since the language taken
    // from its path need not show that.
    if (launchAfterBuild && isQlNativeController(controller)
        && (isQlNativeProgram(controller, language) || (kind.isVisual() && generatesC(blockDocument))))
        return SimulationRoute::WorkerLauncher;
    if (isEv3PythonProgram(robot, file))
        return SimulationRoute::Ev3Python;
    const bool vex = isVexRobot(robot);
    if (vex && language != ProgramLanguage::Python)
        return SimulationRoute::VexCpp;
    // Python on a VEX robot arrives here because the test above let it pass; what no test claims
    // becomes a desktop build.
    if (usesPythonByDefault(robot) || (vex && language == ProgramLanguage::Python))
        return SimulationRoute::PythonCheck;
    return SimulationRoute::DesktopBuild;
}

QString simulationBuildFolder(int robotId, const QString &projectFolder, const QString &programFile)
{
    const QString base = projectFolder.isEmpty() ? QFileInfo(programFile).absolutePath() : projectFolder;
    // The id enters the path unchanged, so robot 0 builds in .build/sim-0 and robots of one
    // project do not share a build folder.
    return QDir(base).filePath(QStringLiteral(".build/sim-%1").arg(robotId));
}

bool liesInFolder(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    // Both paths are made absolute and freed of "." and ".." before comparison, but links are not
    // resolved.
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (p == f)
        return true;
    // The slash keeps /p/ab from counting as inside /p/a. A root folder already ends with one and
    // must not get a second.
    const QString prefix = f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/');
    return p.startsWith(prefix);
}

QString simulationWorkingFolder(const QString &sourceRoot, const QString &programFile, const QString &projectFolder)
{
    // The source root is taken just when it lies in the project folder; otherwise the program's
    // own folder serves, and the project folder is the last resort.
    if (!sourceRoot.isEmpty() && !projectFolder.isEmpty() && liesInFolder(sourceRoot, projectFolder))
        return QDir::cleanPath(QFileInfo(sourceRoot).absoluteFilePath());
    if (!programFile.isEmpty())
        return QFileInfo(programFile).absolutePath();
    return projectFolder;
}

QString simulationDataFolder(const QString &workingFolder, int robotId)
{
    // Folder names count from one, unlike the build folders: robot 0 gets data/robot-1.
    return QDir(QFileInfo(workingFolder).absoluteFilePath()).filePath(QStringLiteral("data/robot-%1").arg(robotId + 1));
}

QProcessEnvironment simulationProgramEnvironment(const QProcessEnvironment &base, quint16 port, const QString &token,
                                                 int robotId, const QString &executable, const QString &workingFolder)
{
    // Works on a copy of base. Inserting replaces a variable of the same name, so values inherited
    // from the caller's environment do not win.
    QProcessEnvironment environment = base;
    const QString folder = QFileInfo(executable).absolutePath();
    environment.insert(QStringLiteral("PELLAMY_HOST"), QStringLiteral("127.0.0.1"));
    environment.insert(QStringLiteral("PELLAMY_PORT"), QString::number(port));
    environment.insert(QStringLiteral("PELLAMY_TOKEN"), token);
    // This is the id as passed in, counted from zero if the caller does so, while the data folder
    // below adds one.
    environment.insert(QStringLiteral("PELLAMY_ROBOT"), QString::number(robotId));
    environment.insert(QStringLiteral("PELLAMY_CONFIG"), QDir(folder).filePath(QStringLiteral("studio-config.txt")));
    environment.insert(QStringLiteral("PELLAMY_ASSET_DIR"), folder);
    environment.insert(QStringLiteral("PELLAMY_DATA_DIR"), simulationDataFolder(workingFolder, robotId));
    return environment;
}

int simulationTimerInterval(int speed, bool lockstep)
{
    if (lockstep)
        return 1;
    // Milliseconds by whole division: speed 1 gives 10, speed 4 gives 2, and speed 20 would give 0
    // and is raised to 1. A speed of 0 is treated as 1, which also avoids dividing by zero.
    return std::max(1, 10 / std::max(1, speed));
}

double simulationFrameSeconds(qint64 elapsedNs, int speed)
{
    const double seconds = double(std::max(1, speed)) * double(elapsedNs) / 1e9;
    // One frame covers at most 0.02 s of simulated time: 16 ms at speed 1 give 0.016, at speed 4
    // the 0.064 is cut to 0.02. A negative gap gives 0.
    return std::clamp(seconds, 0.0, 0.02);
}

double simulationCatchUpSeconds(qint64 elapsedNs, int speed)
{
    const double seconds = double(std::max(1, speed)) * double(elapsedNs) / 1e9;
    // The same scaling as for a frame, with a different upper bound; runSimulationTick splits this
    // total into single advances.
    return std::clamp(seconds, 0.0, kSimulationCatchUpSeconds);
}

namespace {

// How one tick treats time, worked out afresh from the context. As tickModes fills it, strict
// implies both lockstep and budgeted.
struct TickModes
{
    // Simulated seconds per second of wall time; 1 when nothing runs or Uno hosts take part.
    int speed = 1;
    // Shortens the timer interval to 1 ms.
    bool lockstep = false;
    // Lets one tick make several advances, with their lengths taken from nextSimulationStep.
    bool strict = false;
    // Unused time is carried to the next tick instead of being dropped.
    bool budgeted = false;
};

TickModes tickModes(const SimulationTickContext &c)
{
    TickModes m;
    m.speed = c.running && !c.unoHosts ? std::max(0, int(c.speedSetting)) : 1;
    // An absent callback counts as not settled, which leaves the tick in wall-time mode.
    const auto settled = [&c](bool allowVex) { return c.isSettled && c.isSettled(allowVex); };
    m.lockstep = c.running && !c.programProcesses && !c.unoHosts && settled(true);
    // Asks again without the VEX allowance, so a run that is settled just because of it stays in
    // lockstep but is not strict.
    m.strict = m.lockstep && settled(false);
    // Lockstep that is not strict uses the budget at speed 1; at other speeds it goes through the
    // wall-time loop.
    m.budgeted = m.strict || (m.lockstep && m.speed == 1);
    return m;
}

} // namespace

bool simulationTickReadsClock(const SimulationTickContext &context)
{
    return context.running && !context.unoHostDrivesWorld;
}

SimulationTickResult runSimulationTick(const SimulationTickContext &c, qint64 elapsedNs, double *budget)
{
    SimulationTickResult result;
    const TickModes m = tickModes(c);
    const int interval = simulationTimerInterval(m.speed, m.lockstep);
    // The interval is set when it differs and not on every tick, as setting it again may restart a
    // running timer.
    if (c.timerInterval && c.setTimerInterval && c.timerInterval() != interval)
        c.setTimerInterval(interval);
    // Time saved in a budgeted mode must not be spent after a change of mode, so it is cleared
    // even when the tick then ends early.
    if (!m.budgeted)
        *budget = 0.0;
    if (!simulationTickReadsClock(c))
        return result;
    // Without the callback the delay is 0, which makes the single budgeted advance below fall
    // away.
    const auto wake = [&c](bool lockstep, double limit) {
        return c.nextWakeDelay ? c.nextWakeDelay(lockstep, limit) : 0.0;
    };
    // One advance; false when it ended the tick (a relay restart or end).
    const auto step = [&c, &result](double dt) {
        c.advance(dt);
        ++result.advances;
        result.simulated += dt;
        // Checked right after the advance and before the relay's end, so a required restart takes
        // precedence. The advance is already counted in the result by then.
        if (c.restartRequired && c.restartRequired()) {
            c.restartRun();
            return false;
        }
        if (c.relayFinished && c.relayFinished()) {
            c.finishRelay();
            return false;
        }
        return true;
    };
    if (!m.strict && !m.budgeted) {
        // Wall time: the whole gap in advances of at most 0.02 s, up to the cap.
        const double total = simulationCatchUpSeconds(elapsedNs, m.speed);
        for (int i = 0;; ++i) {
            // Computed from the index rather than by repeated subtraction, so rounding errors do
            // not add up. A total of 0.05 s gives advances of 0.02, 0.02 and 0.01; the next value
            // is negative and ends the loop. The 1e-9 bound keeps a rounding remainder from
            // causing one more tiny advance.
            const double left = total - 0.02 * i;
            if (left < 1e-9 || !step(std::min(left, 0.02)) || (c.stillRunning && !c.stillRunning()))
                return result;
        }
    }
    double dt = simulationFrameSeconds(elapsedNs, m.speed);
    if (m.strict) {
        // The elapsed time is handed over once here. Later calls in this tick pass 0, or the same
        // gap would be counted again.
        dt = nextSimulationStep(wake, elapsedNs, m.speed, budget);
        if (dt <= 0)
            return result;
    } else {
        // Adds the saved time to this frame, up to 0.02 s, and advances as far as wake allows.
        // With 0.003 saved and a frame of 0.016, want is 0.019; if wake answers 0.015, then 0.004
        // is saved. The 0.005 bound stops unused time from piling up.
        const double have = std::max(0.0, *budget);
        const double want = std::min(have + dt, 0.02);
        dt = wake(false, want);
        *budget = std::min(want - dt, 0.005);
    }
    // At most 16 advances per tick, so a large budget cannot hold up the caller; what remains
    // waits for the next tick. The mode that is not strict leaves after the first one.
    for (int i = 0; dt > 0 && i < 16; ++i) {
        if (!step(dt) || !m.strict)
            return result;
        // These tests come before the next step is requested, so no step is asked for that this
        // tick would not carry out.
        if ((c.stillRunning && !c.stillRunning()) || i == 15 || *budget < 0.000999)
            return result;
        dt = nextSimulationStep(wake, 0, m.speed, budget);
    }
    return result;
}

QString taskStatusText(const QJsonObject &taskResult, bool runGoing)
{
    const QJsonValue statusValue = taskResult.value(QLatin1String("status"));
    QString status;
    // A result without a status means no task is set, and is shown as free mode.
    if (statusValue.isUndefined() || statusValue.isNull())
        status = Localization::tr("Свободный полигон");
    else if (statusValue.isString())
        status = statusValue.toString();
    else
        status = statusValue.toVariant().toString();
    // The result can still say "running" after the run has stopped. That case returns here and so
    // shows no score.
    if (status == QLatin1String("running") && !runGoing)
        return Localization::tr("Попытка не завершена");
    // Known status words are translated; another text stays as the result gives it.
    if (status == QLatin1String("running"))
        status = Localization::tr("Задание выполняется");
    else if (status == QLatin1String("success"))
        status = Localization::tr("Задание выполнено");
    else if (status == QLatin1String("failed"))
        status = Localization::tr("Задание не выполнено");
    else if (status == QLatin1String("incomplete"))
        status = Localization::tr("Попытка не завершена");
    if (taskResult.contains(QLatin1String("score")))
        status += QStringLiteral(" · ") + numberText(taskResult.value(QLatin1String("score")).toDouble(), 6)
                  + QLatin1Char(' ') + Localization::tr("балл.");
    return status;
}

namespace {

QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

// The field's title and description. A built-in task's stored texts are
// shown in the user's language; a text of the user's own has no entry and
// stays as written.
QString taskHeadingHtml(const QJsonObject &scene, const QJsonObject &task)
{
    QString html =
        QStringLiteral("<h3>")
        + esc(Localization::translate(scene.value(QLatin1String("title")).toString(Localization::tr("Полигон"))))
        + QStringLiteral("</h3>");
    // The key's presence decides, not its content: an empty description in the scene still hides
    // the task's own.
    const QString description = Localization::translate(scene.contains(QLatin1String("description"))
                                                            ? scene.value(QLatin1String("description")).toString()
                                                            : task.value(QLatin1String("description")).toString());
    // Escaping comes first; done afterwards, it would turn the inserted line breaks into visible
    // text.
    html += QStringLiteral("<p>") + esc(description).replace(QLatin1Char('\n'), QStringLiteral("<br>"))
            + QStringLiteral("</p>");
    return html;
}

// The rule trees' own bookkeeping: the marks of done stages ("__done_…")
// and the score, which the panel shows as such.
bool internalTaskVariable(const QString &name)
{
    return name.startsWith(QLatin1String("__")) || name == QLatin1String("total_score");
}

// The task's number and text variables, in key order.
QString taskVariablesHtml(const QJsonObject &variables)
{
    if (variables.isEmpty())
        return {};
    QString html = QStringLiteral("<table cellpadding='3'>");
    for (auto it = variables.begin(); it != variables.end(); ++it) {
        if (internalTaskVariable(it.key()))
            continue;
        // Numbers and strings get a row; booleans, lists and objects are passed over.
        QString value;
        if (it.value().isDouble())
            value = numberText(it.value().toDouble(), 7);
        else if (it.value().isString())
            value = it.value().toString();
        else
            continue;
        // A referee's variable name is a key of its state, shown in the user's language.
        html += QStringLiteral("<tr><td>") + esc(Localization::translate(it.key())) + QStringLiteral("</td><td>")
                + esc(value) + QStringLiteral("</td></tr>");
    }
    html += QStringLiteral("</table>");
    return html;
}

// The tennis scores, the winner and a call for the judge.
QString tennisHtml(const QJsonObject &tennis)
{
    if (tennis.isEmpty())
        return {};
    QString html;
    const QJsonArray names = tennis.value(QLatin1String("names")).toArray();
    const QJsonArray scores = tennis.value(QLatin1String("scores")).toArray();
    for (qsizetype i = 0; i < names.size(); ++i) {
        // A name without a matching score is shown with 0, so the two lists may differ in length.
        const int score = i < scores.size() ? scores.at(i).toInt() : 0;
        html += QStringLiteral("<p><b>") + esc(names.at(i).toString()) + QStringLiteral("</b>: ")
                + QString::number(score) + QStringLiteral("</p>");
    }
    // A missing winner becomes -1, which the range test below rejects along with an index beyond
    // the names.
    const int winner = tennis.value(QLatin1String("winner")).toInt(-1);
    if (winner >= 0 && winner < names.size())
        html += QStringLiteral("<p>")
                + Localization::tr("Победитель: %1")
                      .arg(QStringLiteral("<b>") + esc(names.at(winner).toString()) + QStringLiteral("</b>"))
                + QStringLiteral("</p>");
    if (tennis.value(QLatin1String("result")).toString() == QLatin1String("review"))
        html += QStringLiteral("<p>") + Localization::tr("Нужно решение судьи. Можно повторить сет кнопкой «На старт».")
                + QStringLiteral("</p>");
    return html;
}

// Judge messages are {time, text} objects; a plain string is shown as it is.
QString judgeMessagesHtml(const QJsonArray &messages)
{
    QString html;
    for (const QJsonValue &message : messages) {
        const QString text =
            message.isObject() ? message.toObject().value(QLatin1String("text")).toString() : message.toString();
        if (!text.isEmpty())
            html += QStringLiteral("<p>") + esc(text) + QStringLiteral("</p>");
    }
    return html;
}

} // namespace

QString taskHtml(const QJsonObject &scene, const QJsonObject &taskResult, bool runGoing)
{
    const QJsonObject task = scene.value(QLatin1String("task")).toObject();
    QString html = taskHeadingHtml(scene, task);
    html += QStringLiteral("<p><b>") + esc(taskStatusText(taskResult, runGoing)) + QStringLiteral("</b></p><p>")
            + esc(taskResult.value(QLatin1String("reason")).toString()) + QStringLiteral("</p>");
    // A missing limit reads as 0 and is treated like no limit, so no line is shown.
    const double limit = task.value(QLatin1String("limitSeconds")).toDouble();
    if (limit > 0)
        html += QStringLiteral("<p>") + Localization::tr("Лимит времени: %1 с.").arg(numberText(limit, 6))
                + QStringLiteral("</p>");
    html += taskVariablesHtml(taskResult.value(QLatin1String("variables")).toObject());
    html += tennisHtml(taskResult.value(QLatin1String("tennis")).toObject());
    html += judgeMessagesHtml(taskResult.value(QLatin1String("messages")).toArray());
    if (taskResult.isEmpty())
        html +=
            QStringLiteral("<p>")
            + Localization::tr(
                "Свободное редактирование и отладка. Выбери «Задания» или открой редактор задания для проверки условий.")
            + QStringLiteral("</p>");
    return html;
}

bool taskEndsRun(bool running, const QJsonObject &scene, const QJsonObject &taskResult)
{
    // An empty result means no task, and a training scene goes on whatever its result says. In
    // both cases the run is left to end another way.
    if (!running || taskResult.isEmpty() || scene.value(QLatin1String("training")).toBool())
        return false;
    return taskResult.value(QLatin1String("finished")).toBool() || taskResult.value(QLatin1String("timedOut")).toBool()
           || taskResult.value(QLatin1String("failed")).toBool();
}

void addReading(QList<ReadingRow> &rows, const QString &label, const QJsonValue &value)
{
    QString text;
    // Booleans become 1 or 0, like digital pins. Lists, objects and null go through jsonText, so a
    // missing value still gets a row.
    if (value.isBool())
        text = value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    else if (value.isDouble())
        text = numberText(value.toDouble(), 7);
    else if (value.isString())
        text = value.toString();
    else
        text = jsonText(value);
    rows.append({label, text});
}

QString sensorPortLabel(const QString &key, const QString &controller, bool quelta)
{
    if (controllerOf(controller) == Controller::Spike) {
        bool ok = false;
        const int n = key.toInt(&ok);
        // Spike ports are lettered from one: "1" gives A and "3" gives C. A key that is not a
        // positive number falls through to the general form, such as S3 or, on Quelta, P3.
        if (ok && n >= 1)
            return QString(QChar(u'A' + (n - 1)));
    }
    return (quelta ? QStringLiteral("P") : QStringLiteral("S")) + key;
}

namespace {

// An Uno robot's motors, line sensors, distance and mechanism angles.
void addUnoReadings(QList<ReadingRow> &rows, const QJsonObject &telemetry, const QJsonArray &motors)
{
    // Both wheels are shown or neither, since the left and right labels rely on the first two
    // places.
    if (motors.size() >= 2) {
        addReading(rows, Localization::tr("Левый мотор · %"), motors.at(0));
        addReading(rows, Localization::tr("Правый мотор · %"), motors.at(1));
    }
    const QJsonObject pins = telemetry.value(QLatin1String("arduinoPins")).toObject();
    const QJsonObject inputs = telemetry.value(QLatin1String("unoSensors")).toObject();
    const QJsonArray line = inputs.value(QLatin1String("line")).toArray();
    for (int j = 0; j < line.size(); ++j) {
        const QString pin = lineSensorPin(pins, j);
        // A sensor without a pin is left out, but the others keep their number because the label
        // uses the index.
        if (pin.isEmpty())
            continue;
        // An analog pin reads 0..1023, a digital one 0 or 1.
        const double x = line.at(j).toDouble();
        // Readings come as percent. On an analog pin 50 gives 1023 * 50 / 100 = 511.5, rounded to
        // 512; on a digital pin 50 and above give 1, 49 gives 0.
        const double value =
            pin.startsWith(QLatin1Char('A')) ? double(roundHalfAway(1023 * x / 100)) : (x >= 50 ? 1.0 : 0.0);
        addReading(rows, Localization::tr("Линейка %1 · %2").arg(j + 1).arg(pin), value);
    }
    // The row appears when the sensor's pins are assigned. The factor 100 turns a distance of 0.25
    // into 25 cm.
    if (hasUltrasonicPins(pins))
        addReading(rows, Localization::tr("HC-SR04 · см"), inputs.value(QLatin1String("distance")).toDouble() * 100);
    addReading(rows, Localization::tr("Подъём · градусы"), telemetry.value(QLatin1String("unoLiftAngle")));
    addReading(rows, Localization::tr("Захват · градусы"), telemetry.value(QLatin1String("mechanismAngle")));
}

// The port of the motor at index k: M1… on Quelta, the smart ports 1–12 on
// VEX IQ, A… elsewhere.
QString motorPortLabel(qsizetype k, std::optional<RobotPlatform> platform)
{
    // Index 2 gives M3, 3 or C. An unknown platform is an empty optional, matches neither test and
    // gets a letter.
    if (platform == RobotPlatform::Quelta)
        return QStringLiteral("M%1").arg(k + 1);
    if (platform == RobotPlatform::Vex)
        return QString::number(k + 1);
    return QString(QChar(u'A' + int(k)));
}

// Each motor's power and encoder, by its port.
void addMotorReadings(QList<ReadingRow> &rows, const QJsonObject &telemetry, const QJsonArray &motors)
{
    const std::optional<RobotPlatform> platform =
        robotPlatformOf(telemetry.value(QLatin1String("platform")).toString());
    const auto port = [platform](qsizetype k) { return motorPortLabel(k, platform); };
    for (qsizetype k = 0; k < motors.size(); ++k)
        addReading(rows, Localization::tr("Мотор %1").arg(port(k)), motors.at(k));
    // Encoders have their own loop, so their count need not equal that of the motors; equal
    // indices give the same port label.
    const QJsonArray encoders = telemetry.value(QLatin1String("encoders")).toArray();
    for (qsizetype k = 0; k < encoders.size(); ++k)
        addReading(rows, Localization::tr("Энкодер %1").arg(port(k)), encoders.at(k));
}

void addWheelDirtReadings(QList<ReadingRow> &rows, const QJsonObject &telemetry)
{
    const QJsonArray dirt = telemetry.value(QLatin1String("wheelDirt")).toArray();
    // Left and right are told apart by position, so another count is not shown. A share of 0.256
    // becomes 26 %.
    if (dirt.size() == 2) {
        addReading(rows, Localization::tr("Загрязнение левого колеса, %"),
                   double(roundHalfAway(dirt.at(0).toDouble() * 100)));
        addReading(rows, Localization::tr("Загрязнение правого колеса, %"),
                   double(roundHalfAway(dirt.at(1).toDouble() * 100)));
    }
}

// Each sensor's value by port and title; a colour sensor's other readings too.
void addSensorReadings(QList<ReadingRow> &rows, const QJsonObject &telemetry, const QString &controller, bool quelta,
                       const std::function<QString(const QString &type)> &sensorTitle)
{
    const QJsonObject sensors = telemetry.value(QLatin1String("sensorValues")).toObject();
    for (auto it = sensors.begin(); it != sensors.end(); ++it) {
        const QJsonObject sensor = it.value().toObject();
        const QString type = sensor.value(QLatin1String("type")).toString();
        QString title = sensorTitle ? sensorTitle(type) : QString();
        // A missing callback or an empty answer leaves the sensor's type as its title, so the row
        // is not without a name.
        if (title.isEmpty())
            title = type;
        const QString label = sensorPortLabel(it.key(), controller, quelta) + QStringLiteral(" · ") + title;
        addReading(rows, label, sensor.value(QLatin1String("value")));
        if (type == QLatin1String("color")) {
            static const std::pair<const char *, const char *> extra[] = {
                {"mode", "Режим"},        {"reflected", "Отражение %"},      {"ambient", "Свет %"},
                {"color", "Номер цвета"}, {"reflectedRaw", "RAW отражение"}, {"rgbRaw", "RAW RGB"},
                {"hsv", "HSV исходный"}};
            for (const auto &[key, caption] : extra) {
                // Just the readings that are present get a row; testing for the key avoids rows of
                // "[null]" for the rest.
                if (sensor.contains(QLatin1String(key)))
                    addReading(rows, label + QStringLiteral(" · ") + Localization::tr(caption),
                               sensor.value(QLatin1String(key)));
            }
        }
    }
}

// A watched value's title: the studio's own series in the user's language, a
// program's variable as the program names it.
QString watchTitle(const QJsonObject &telemetry, const QString &key)
{
    return telemetry.value(QLatin1String("ownSeries")).toArray().contains(key) ? Localization::translate(key) : key;
}

// The task's variables, a Quelta robot's memory cells and the watched values.
void addProgramReadings(QList<ReadingRow> &rows, const QJsonObject &telemetry, const QJsonObject &taskVariables,
                        bool quelta)
{
    // Unlike the table in taskVariablesHtml, this shows booleans and lists as well, since
    // addReading accepts those kinds.
    for (auto it = taskVariables.begin(); it != taskVariables.end(); ++it)
        if (!internalTaskVariable(it.key()))
            addReading(rows, Localization::tr("Задание · %1").arg(Localization::translate(it.key())), it.value());
    if (quelta) {
        const QJsonObject cells = telemetry.value(QLatin1String("cells")).toObject();
        for (auto it = cells.begin(); it != cells.end(); ++it)
            addReading(rows, Localization::tr("Память · ячейка %1").arg(it.key()), it.value());
    }
    const QJsonObject watch = telemetry.value(QLatin1String("watch")).toObject();
    for (auto it = watch.begin(); it != watch.end(); ++it)
        addReading(rows, watchTitle(telemetry, it.key()), it.value());
}

} // namespace

QList<ReadingRow> readingRows(const QJsonObject &telemetry, const QJsonObject &taskVariables,
                              const std::function<QString(const QString &type)> &sensorTitle)
{
    QList<ReadingRow> rows;
    if (telemetry.isEmpty())
        return rows;
    const bool uno = isArduinoUnoRobot(telemetry);
    const QString platform = telemetry.value(QLatin1String("platform")).toString();
    const QString controller = telemetry.value(QLatin1String("controller")).toString();
    const bool quelta = robotPlatformOf(platform) == RobotPlatform::Quelta;
    const QJsonArray motors = telemetry.value(QLatin1String("motors")).toArray();
    // The order of these calls is the order of the rows: motors, wheel dirt, sensors, then the
    // program's values.
    if (uno)
        addUnoReadings(rows, telemetry, motors);
    else
        addMotorReadings(rows, telemetry, motors);
    addWheelDirtReadings(rows, telemetry);
    addSensorReadings(rows, telemetry, controller, quelta, sensorTitle);
    addProgramReadings(rows, telemetry, taskVariables, quelta);
    return rows;
}

QMap<QString, double> plotSamples(const QJsonArray &snapshotRobots)
{
    QMap<QString, double> samples;
    for (const QJsonValue &value : snapshotRobots) {
        const QJsonObject robot = value.toObject();
        // The robot's name is part of the key, and inserting an equal key replaces the sample, so
        // names have to differ for the series to stay apart.
        const QString prefix = robot.value(QLatin1String("name")).toString() + QStringLiteral(" / ");
        const QJsonArray encoders = robot.value(QLatin1String("encoders")).toArray();
        const std::optional<RobotPlatform> platform =
            robotPlatformOf(robot.value(QLatin1String("platform")).toString());
        // An encoder that is not a number is plotted as 0, whereas such sensor and watch values
        // are left out below. The label matches the one in readingRows.
        for (qsizetype k = 0; k < encoders.size(); ++k)
            samples.insert(prefix + Localization::tr("Энкодер %1").arg(motorPortLabel(k, platform)),
                           encoders.at(k).toDouble(0));
        const QString controller = robot.value(QLatin1String("controller")).toString();
        const bool quelta = platform == RobotPlatform::Quelta;
        const QJsonObject sensors = robot.value(QLatin1String("sensorValues")).toObject();
        for (auto it = sensors.begin(); it != sensors.end(); ++it) {
            const QJsonValue reading = it.value().toObject().value(QLatin1String("value"));
            if (reading.isDouble())
                samples.insert(prefix + sensorPortLabel(it.key(), controller, quelta), reading.toDouble());
        }
        const QJsonObject watch = robot.value(QLatin1String("watch")).toObject();
        for (auto it = watch.begin(); it != watch.end(); ++it) {
            if (it.value().isDouble())
                samples.insert(prefix + watchTitle(robot, it.key()), it.value().toDouble());
        }
    }
    return samples;
}

QString runtimeErrorText(const QString &line)
{
    // The message is matched as briefly as possible, so a closing "(строка 12)" goes to the second
    // group instead of staying in the message. Without it the message runs to the end.
    static const QRegularExpression form(QStringLiteral("^Ошибка выполнения: (.+?)(?: \\(строка (\\d+)\\))?$"));
    const QRegularExpressionMatch m = form.match(line.trimmed());
    // An empty answer tells the caller that the line is not a runtime error.
    if (!m.hasMatch())
        return QString();
    const QString message = Localization::translate(m.captured(1));
    if (m.captured(2).isEmpty())
        return message;
    return Localization::tr("%1 (строка %2)").arg(message, m.captured(2));
}

QString translateRuntimeErrorLines(const QString &text)
{
    static const QString prefix = QStringLiteral("Ошибка выполнения: ");
    // Russian text already has its final form, and text without the prefix holds nothing to
    // translate; both are returned unchanged.
    if (!text.contains(prefix) || Localization::currentLanguage() == QLatin1String("ru"))
        return text;
    // Stops before a carriage return or line feed, so line endings are not part of the match and
    // are copied as they are. The prefix may also stand in the middle of a line.
    static const QRegularExpression line(QStringLiteral("Ошибка выполнения: [^\\r\\n]*"));
    QString out;
    qsizetype done = 0;
    for (auto it = line.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Copies the text between the previous match and this one; done marks how far the input
        // has been taken over.
        out += text.mid(done, m.capturedStart() - done);
        out += Localization::tr("Ошибка выполнения: %1").arg(runtimeErrorText(m.captured()));
        done = m.capturedEnd();
    }
    // Adds what follows the last match.
    return out + text.mid(done);
}

QByteArray ProgramOutputCap::take(const QByteArray &chunk, bool *noteDue)
{
    if (noteDue)
        *noteDue = false;
    // Room cannot go below zero, which left() further down would take as a request for the whole
    // chunk.
    const qint64 room = std::max<qint64>(0, m_limit - m_used);
    // A chunk that exactly fills the limit passes without a note; the note falls due with the
    // first output that does not fit.
    if (chunk.size() <= room) {
        m_used += chunk.size();
        return chunk;
    }
    // With a limit of 100 and 80 used, a chunk of 50 returns its first 20 bytes and sets noteDue.
    // Later chunks return nothing and do not set it again, as m_noted stays true.
    m_used = m_limit;
    if (!m_noted) {
        m_noted = true;
        if (noteDue)
            *noteDue = true;
    }
    return chunk.left(room);
}

} // namespace studio
