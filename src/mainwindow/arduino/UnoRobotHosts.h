// The window's side of the Arduino Uno robot host protocol as plain
// functions: the start message, the frame step and reply, the environment
// and the end result. The members that own the processes are in
// MainWindowArduinoHosts.cpp.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace studio {

inline constexpr qint64 kUnoHostLineLimit = 1024 * 1024;
inline constexpr int kUnoHostStopMs = 1500;
inline constexpr double kUnoCyclesPerSecond = 16000000.0;
inline constexpr double kUnoMaxFrameSeconds = 0.02;

// Model seconds a frame's "cycles" advances the World: cycles / 16 MHz, 0..0.02 s.
double unoFrameSeconds(const QJsonValue &cycles);

// Editor texts that go into "buffers": modified editors whose path lies inside
// the sketch's folder (the folder itself followed by "/", case-sensitive).
struct UnoEditorText
{
    QString path;
    QString text;
    bool modified = false;
};
QJsonObject unoHostBuffers(const QList<UnoEditorText> &editors, const QString &sketchPath);

// The "start" line; `robot` is the World's description ("arduinoPins" copied when present).
QJsonObject unoHostStart(const QString &sketchPath, bool compileOnly, const QJsonObject &robot,
                         const QJsonObject &buffers);

// The answer to a frame: the World's Arduino inputs, kind and the frame's id (left out when absent).
QJsonObject unoFrameReply(const QJsonObject &inputs, const QJsonObject &frame);

// The system environment without NODE_OPTIONS and NODE_PATH, with the
// interface language (Localization::passLanguage) for the host and its AVR helper.
QProcessEnvironment unoHostEnvironment(const QProcessEnvironment &system);

bool unoHostSucceeded(int exitCode, QProcess::ExitStatus status, bool failed, bool compiled, bool compileOnly);

// The host's own data folder under the application data folder: the
// compile-only host's "simulator2d", each run host "simulator2d/robot-<id + 1>",
// so that hosts running side by side never share a sketch or build folder.
QString unoHostDataFolder(const QString &appDataFolder, int robotId, bool compileOnly);

// Holds a host's model clock to speed x wall time: after each frame's advance
// the reply waits until the wall clock has caught up with the model time.
class UnoClockPacer
{
public:
    // Starts counting again from nowMs (a run's start, a resume).
    void restart(qint64 nowMs);
    // After dt model seconds at the given speed: how many ms the frame's
    // reply waits. A speed change starts the count again; a host that falls
    // more than kSlackMs behind does too, so it never races to catch up.
    qint64 replyDelayMs(double dt, qint64 nowMs, double speed);

    static constexpr qint64 kSlackMs = 100;

private:
    qint64 m_anchorMs = -1;
    double m_model = 0.0;
    double m_speed = 0.0;
};

// Test hook: the stop wait (1500 ms) is multiplied by this.
void setUnoHostWaitScale(double scale);
int unoHostStopWaitMs();

} // namespace studio
