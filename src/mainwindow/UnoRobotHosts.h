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
struct UnoEditorText {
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

// The system environment without NODE_OPTIONS and NODE_PATH.
QProcessEnvironment unoHostEnvironment(const QProcessEnvironment &system);

bool unoHostSucceeded(int exitCode, QProcess::ExitStatus status, bool failed, bool compiled, bool compileOnly);

// Test hook: the stop wait (1500 ms) is multiplied by this.
void setUnoHostWaitScale(double scale);
int unoHostStopWaitMs();

} // namespace studio
