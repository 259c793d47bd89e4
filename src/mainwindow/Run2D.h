#pragma once

// The pure half of a 2D run: which way each robot's program is prepared, the
// folders and environment of a program process, the clock arithmetic and one
// tick of it, the task panel's texts and reading rows, and the output cap of
// a program. No widgets; the main window's 2D workspace calls these.

#include "core/ProgramKind.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

namespace studio {

// One robot still to prepare for a run: (robot id, program file).
struct SimulationBuildEntry
{
    int robotId = -1;
    QString programFile;
    bool operator==(const SimulationBuildEntry &other) const = default;
};
// In the order of the scene's robots array; taken from the front.
using SimulationBuildQueue = QList<SimulationBuildEntry>;

// How one robot's program is prepared, by the first rule that matches.
enum class SimulationRoute {
    ControllerImage, // build only: the Quelta controller image, queue not continued
    UnoHost,         // the Arduino Uno robot host compiles the sketch
    WorkerLauncher,  // a Quelta C/C++ or C-generating block program: run through the worker
    Ev3Python,       // EV3 Python lowered to C++, then the desktop build
    VexCpp,          // VEX IQ C++ with its device section, then the desktop build
    PythonCheck,     // a Python worker runs it: syntax check only
    DesktopBuild,    // C, C++, NXC, EV3 BASIC: the desktop build
};

// kind: the robot's program kind ("blocks", "diagram" or a language);
// blockDocument: its block document (read for "codeLanguage").
SimulationRoute simulationRoute(const QJsonObject &robot, const QString &file, bool launchAfterBuild, ProgramKind kind,
                                const QJsonObject &blockDocument);

// ".build/sim-<id>" inside the project folder, or beside the program file
// when there is no project folder.
QString simulationBuildFolder(int robotId, const QString &projectFolder, const QString &programFile);

// The folder a robot program runs in: its source root when that lies inside
// the project folder (a manifest may name any folder; only one inside the
// project counts), else the program file's folder, else the project folder.
QString simulationWorkingFolder(const QString &sourceRoot, const QString &programFile, const QString &projectFolder);

// True when path is the folder itself or lies below it (after cleaning; no
// symbolic links followed).
bool liesInFolder(const QString &path, const QString &folder);

// "<working folder>/data/robot-<id + 1>".
QString simulationDataFolder(const QString &workingFolder, int robotId);

// The environment of a compiled 2D program: base plus the PELLAMY_ variables.
QProcessEnvironment simulationProgramEnvironment(const QProcessEnvironment &base, quint16 port, const QString &token,
                                                 int robotId, const QString &executable, const QString &workingFolder);

// Timer interval in ms: 1 in lockstep, else max(1, 10 / max(1, speed)).
int simulationTimerInterval(int speed, bool lockstep);
// max(1, speed) x elapsed seconds, clamped to [0, 0.02].
double simulationFrameSeconds(qint64 elapsedNs, int speed);
// The most model time one wall-time tick catches up, in advances of at most
// 0.02 s each: a stalled GUI slows the run rather than making it jump.
inline constexpr double kSimulationCatchUpSeconds = 0.1;
// max(1, speed) x elapsed seconds, clamped to [0, kSimulationCatchUpSeconds].
double simulationCatchUpSeconds(qint64 elapsedNs, int speed);

// One tick of the simulation clock over its collaborators.
struct SimulationTickContext
{
    // State read.
    bool running = false;
    bool unoHostDrivesWorld = false;
    double speedSetting = 1.0;
    bool programProcesses = false; // a compiled program process exists
    bool unoHosts = false;         // an Arduino Uno robot host exists
    // PythonRunner::isSettled(allowVex); false without workers.
    std::function<bool(bool allowVex)> isSettled;
    // PythonRunner::nextWakeDelay(lockstep, limit).
    std::function<double(bool lockstep, double limit)> nextWakeDelay;
    // World and window.
    std::function<void(double dt)> advance;
    std::function<bool()> restartRequired;
    std::function<bool()> relayFinished;
    std::function<void()> restartRun;  // stopAll, then launch again
    std::function<void()> finishRelay; // stopAll, then refresh the panel
    std::function<bool()> stillRunning;
    std::function<int()> timerInterval;
    std::function<void(int)> setTimerInterval;
};

// What one tick did (for tests and the bench).
struct SimulationTickResult
{
    int advances = 0;
    double simulated = 0.0;
};

// elapsedNs is the wall time since the previous tick (the caller restarts its
// frame clock only when the tick reads it, that is when running and not
// driven by an Uno host). budget is the lockstep budget of the run.
SimulationTickResult runSimulationTick(const SimulationTickContext &context, qint64 elapsedNs, double *budget);
// Whether runSimulationTick reads the frame clock for this context.
bool simulationTickReadsClock(const SimulationTickContext &context);

// The task panel.
// A task still "running" once its run is over (runGoing false) ended without
// a judged end: it reads as an attempt not finished, without a score.
QString taskStatusText(const QJsonObject &taskResult, bool runGoing = true);
QString taskHtml(const QJsonObject &scene, const QJsonObject &taskResult, bool runGoing = true);
// True when a running, judged (not training) task is over.
bool taskEndsRun(bool running, const QJsonObject &scene, const QJsonObject &taskResult);

struct ReadingRow
{
    QString label;
    QString text;
    bool operator==(const ReadingRow &other) const = default;
};
void addReading(QList<ReadingRow> &rows, const QString &label, const QJsonValue &value);
// The port label of a sensor key: "A".. for SPIKE, "P<key>" for Quelta, "S<key>" otherwise.
QString sensorPortLabel(const QString &key, const QString &controller, bool quelta);
// The rows of the readings tab for a robot's telemetry and the task variables.
// sensorTitle gives the catalogue title of a sensor type (may be empty).
QList<ReadingRow> readingRows(const QJsonObject &telemetry, const QJsonObject &taskVariables,
                              const std::function<QString(const QString &type)> &sensorTitle);

// The value plots' samples of a snapshot's robots: "<name> / Энкодер A", the
// sensors by port label and the numeric watched values.
QMap<QString, double> plotSamples(const QJsonArray &snapshotRobots);

// The run-time error that a program's last output line reports
// ("Ошибка выполнения: Деление на ноль (строка 4)", runtime/ev3.h), as the
// translated "Деление на ноль (строка 4)"; empty for any other line.
QString runtimeErrorText(const QString &line);
// Output text with each such line in the interface language.
QString translateRuntimeErrorLines(const QString &text);

// The output of one program process, capped at a total per run; the rest is
// dropped with one note.
class ProgramOutputCap
{
public:
    static constexpr qint64 kLimit = 8 * 1024 * 1024;
    explicit ProgramOutputCap(qint64 limit = kLimit)
        : m_limit(limit)
    {}
    // The part of chunk that may still be shown; *noteDue is set once, at
    // the first chunk that is cut.
    QByteArray take(const QByteArray &chunk, bool *noteDue);
    qint64 used() const { return m_used; }

private:
    qint64 m_limit;
    qint64 m_used = 0;
    bool m_noted = false;
};

} // namespace studio
