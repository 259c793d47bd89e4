#pragma once
// Shared set-up of the toolchain tests: a clean environment, own SDK folders
// and kits made by the kit generator, sketches and waits on `completed`.

#include "arduino/toolchain/ArduinoToolchain.h"
#include "arduino/toolchain/TimeScale.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace kvtest {

inline const QString standIn = QStringLiteral(KV_SOURCE_DIR "/runtime/arduino/arduino-cli");
inline const QString wrapper = QStringLiteral(KV_TEST_DATA_DIR "/cli_wrapper.py");
inline const QString kitScript = QStringLiteral(KV_SOURCE_DIR "/scripts/make-arduino-kit");
inline const QString debianCore = QStringLiteral("/usr/share/arduino/hardware/arduino/avr");

inline bool haveCore()
{
    return QFileInfo::exists(debianCore + QStringLiteral("/platform.txt"));
}

// Environment every test starts from: no SDK candidates, no compiler search
// variables (this machine sets LIBRARY_PATH), no knobs.
inline void cleanEnvironment()
{
    for (const char *name : {"KELVARIS_ARDUINO_SDK", "KELVARIS_ARDUINO_BUNDLE", "KELVARIS_ARDUINO_STATE_HOME", "CPATH",
                             "C_INCLUDE_PATH", "CPLUS_INCLUDE_PATH", "LIBRARY_PATH", "GCC_EXEC_PREFIX", "COMPILER_PATH",
                             "KV_CLI_REAL", "KV_CLI_LOG", "KV_CLI_SLEEP_MS", "KV_CLI_TOUCH", "KV_CLI_STDOUT",
                             "KV_CLI_STDERR", "KV_CLI_EXIT", "KV_CLI_EMPTY_HEX", "KV_CLI_TRICKLE"})
        qunsetenv(name);
    QSettings().setValue(QStringLiteral("Arduino/sdkRoot"), QString());
    studio::arduino::setWaitScale(1.0);
}

// Settings live in a folder of this test process only.
inline void initApplication()
{
    static QTemporaryDir settingsHome;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsHome.path());
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("KelvarisTests"));
    cleanEnvironment();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool copyExecutable(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    return QFile::copy(from, to)
           && QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                            | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                            | QFileDevice::ExeOther);
}

// An own SDK: bin/arduino-cli (the test wrapper), arduino-cli.yaml naming a
// data folder with Debian's core linked in and a user folder.
inline QString makeOwnSdk(const QString &root)
{
    copyExecutable(wrapper, root + QStringLiteral("/bin/arduino-cli"));
    QDir().mkpath(root + QStringLiteral("/data/packages/arduino/hardware/avr"));
    QFile::link(debianCore, root + QStringLiteral("/data/packages/arduino/hardware/avr/1.8.8"));
    QDir().mkpath(root + QStringLiteral("/user/libraries"));
    const QJsonObject config{
        {QStringLiteral("directories"), QJsonObject{{QStringLiteral("data"), root + QStringLiteral("/data")},
                                                    {QStringLiteral("downloads"), root + QStringLiteral("/staging")},
                                                    {QStringLiteral("user"), root + QStringLiteral("/user")}}}};
    writeFile(root + QStringLiteral("/arduino-cli.yaml"), QJsonDocument(config).toJson());
    return root;
}

// A kit made by the generator; `cli` becomes its bin/arduino-cli.
inline bool makeKit(const QString &out, const QString &cli = wrapper)
{
    QProcess p;
    p.start(QStringLiteral("python3"), {kitScript, out, QStringLiteral("--cli"), cli});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The start of a test class that runs sketches: settings and environment,
// then a kit in `dir`. Empty when the AVR core is missing or the kit failed.
inline QString startWithKit(const QTemporaryDir &dir)
{
    initApplication();
    if (!haveCore())
        return {};
    const QString kit = dir.filePath(QStringLiteral("kit"));
    return makeKit(kit) ? kit : QString();
}

inline QString makeSketch(const QString &parent, const QString &name, const QByteArray &text)
{
    const QString dir = parent + QLatin1Char('/') + name;
    writeFile(dir + QLatin1Char('/') + name + QStringLiteral(".ino"), text);
    return dir;
}

inline QByteArray blinkSketch()
{
    return "void setup() {\n"
           "  pinMode(13, OUTPUT);\n"
           "  Serial.begin(9600);\n"
           "  Serial.println(\"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\");\n"
           "}\n"
           "\n"
           "void loop() {\n"
           "  digitalWrite(13, HIGH);\n"
           "  delay(500);\n"
           "  digitalWrite(13, LOW);\n"
           "  delay(500);\n"
           "}\n";
}

struct Completion
{
    QString operation;
    bool success = false;
    QJsonObject result;
};

// Waits for the next `completed` of the toolchain (it must come).
inline Completion waitCompleted(QSignalSpy &spy, int timeoutMs = 60000)
{
    if (spy.isEmpty() && !spy.wait(timeoutMs))
        return {QStringLiteral("<none>"), false, {}};
    const QList<QVariant> args = spy.takeFirst();
    return {args.at(0).toString(), args.at(1).toBool(), args.at(2).toJsonObject()};
}

inline QList<QJsonObject> readLog(const QString &path)
{
    QList<QJsonObject> out;
    for (const QByteArray &line : readFile(path).split('\n'))
        if (!line.isEmpty())
            out << QJsonDocument::fromJson(line).object();
    return out;
}

inline QStringList argvOf(const QJsonObject &logLine)
{
    QStringList out;
    for (const QJsonValue v : logLine.value(QStringLiteral("argv")).toArray())
        out << v.toString();
    return out;
}

} // namespace kvtest
