/*
 * Builds the messages for an Uno host process and works out its timing, environment and data
 * folder, without starting a process. Edited texts from unoHostBuffers go into unoHostStart.
 * During a run a frame's cycles become seconds, UnoClockPacer turns seconds into a delay, and
 * unoFrameReply forms the answer. Each pacer keeps its own clock; the stop-wait scale is the only
 * state shared by the free functions.
 */
#include "mainwindow/arduino/UnoRobotHosts.h"

#include "core/Localization.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace studio {

namespace {
std::atomic<double> waitScale{1.0};
}

double unoFrameSeconds(const QJsonValue &cycles)
{
    // A value that is not a number counts as 0. For example, 160000 cycles give 0.01 s, while
    // 480000 would give 0.03 s and are cut to 0.02 s.
    const double c = cycles.toDouble(0);
    if (!std::isfinite(c))
        return 0;
    return std::clamp(c / kUnoCyclesPerSecond, 0.0, kUnoMaxFrameSeconds);
}

QJsonObject unoHostBuffers(const QList<UnoEditorText> &editors, const QString &sketchPath)
{
    const QString folder = QDir::toNativeSeparators(QFileInfo(sketchPath).absolutePath()) + QLatin1Char('/');
    QJsonObject buffers;
    for (const UnoEditorText &editor : editors) {
        const QString path = QDir::toNativeSeparators(editor.path);
        if (editor.modified && path.startsWith(folder))
            buffers.insert(path, editor.text);
    }
    return buffers;
}

QJsonObject unoHostStart(const QString &sketchPath, bool compileOnly, const QJsonObject &robot,
                         const QJsonObject &buffers)
{
    QJsonObject start{{QStringLiteral("kind"), QStringLiteral("start")},
                      {QStringLiteral("source"), QDir::toNativeSeparators(sketchPath)},
                      {QStringLiteral("compileOnly"), compileOnly},
                      {QStringLiteral("buffers"), buffers}};
    const auto pins = robot.constFind(QLatin1String("arduinoPins"));
    if (pins != robot.constEnd())
        start.insert(QStringLiteral("pins"), *pins);
    return start;
}

QJsonObject unoFrameReply(const QJsonObject &inputs, const QJsonObject &frame)
{
    QJsonObject reply = inputs;
    reply.insert(QStringLiteral("kind"), QStringLiteral("arduinoFrameReply"));
    // An id among the inputs is dropped first, so the reply carries the frame's id or none.
    reply.remove(QStringLiteral("id"));
    const auto id = frame.constFind(QLatin1String("id"));
    if (id != frame.constEnd())
        reply.insert(QStringLiteral("id"), *id);
    return reply;
}

QProcessEnvironment unoHostEnvironment(const QProcessEnvironment &system)
{
    QProcessEnvironment env = system;
    env.remove(QStringLiteral("NODE_OPTIONS"));
    env.remove(QStringLiteral("NODE_PATH"));
    Localization::passLanguage(env);
    return env;
}

bool unoHostSucceeded(int exitCode, QProcess::ExitStatus status, bool failed, bool compiled, bool compileOnly)
{
    // A compile-only run must also have reported a finished compile; a clean exit alone is not
    // enough.
    return exitCode == 0 && status == QProcess::NormalExit && !failed && (!compileOnly || compiled);
}

void setUnoHostWaitScale(double scale)
{
    waitScale = scale;
}

int unoHostStopWaitMs()
{
    // The lower bound keeps the wait positive: scale 0.01 gives 15 ms, scale 0 gives 1 ms.
    return std::max(1, int(std::lround(kUnoHostStopMs * waitScale.load())));
}

QString unoHostDataFolder(const QString &appDataFolder, int robotId, bool compileOnly)
{
    const QDir base(QDir(appDataFolder).filePath(QStringLiteral("simulator2d")));
    return compileOnly ? base.path() : base.filePath(QStringLiteral("robot-%1").arg(robotId + 1));
}

void UnoClockPacer::restart(qint64 nowMs)
{
    m_anchorMs = nowMs;
    m_model = 0.0;
}

qint64 UnoClockPacer::replyDelayMs(double dt, qint64 nowMs, double speed)
{
    speed = std::max(1.0, speed);
    // A negative anchor means the clock has not started yet. Speeds below 1 were raised to 1
    // above.
    if (m_anchorMs < 0 || speed != m_speed) {
        m_speed = speed;
        restart(nowMs);
    }
    m_model += std::max(0.0, dt);
    // With anchor 1000 ms, 0.02 model seconds and speed 2, the reply is due at 1010 ms; at 1004 ms
    // it waits 6 ms.
    const double dueMs = double(m_anchorMs) + m_model * 1000.0 / speed;
    const double wait = dueMs - double(nowMs);
    if (wait < -double(kSlackMs)) {
        restart(nowMs);
        return 0;
    }
    // Rounded up so a reply never leaves early. A small delay within the slack keeps the anchor,
    // so later frames make it up.
    return wait > 0 ? qint64(std::ceil(wait)) : 0;
}

} // namespace studio
