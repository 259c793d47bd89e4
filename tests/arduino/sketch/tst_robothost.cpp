// The Uno robot host under real node: build through the kit's arduino-cli,
// run on the AVR helper, frames and replies.
#include "arduino/sketch/UnoWiring.h"

#include <QProcess>
#include <QStandardPaths>

using namespace studio::arduino;

namespace {

// The adjacent literals join at compile time, so the stage folder is fixed by the build and not
// looked up at run time.
const QString kHost = QStringLiteral(KV_STAGE_DIR "/runtime/quelta3d/arduino-robot-host.cjs");

// What the session answers to a frame. A test sets it before pump(), which sends the current
// values with each reply.
struct Reply
{
    QJsonArray line{0, 0, 0, 0, 0};
    double distance = 0;
};

// One host process; lines read as they come, frames answered at once.
class HostSession
{
public:
    explicit HostSession(const QString &dataFolder)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // These two variables can change how node starts and where it finds modules, so the
        // settings of the machine are kept out of the test.
        env.remove("NODE_OPTIONS");
        env.remove("NODE_PATH");
        env.insert("KELVARIS_AVR_HELPER", KV_AVR_HELPER);
        env.insert("KELVARIS_ARDUINO_KIT", KV_STAGE_DIR "/arduino-sdk");
        process.setProcessEnvironment(env);
        // The start does not block. Messages sent before the process is up wait in the buffer of
        // QProcess.
        process.start(QStandardPaths::findExecutable("node"), {kHost, dataFolder});
    }

    ~HostSession()
    {
        // A failed check leaves a test early with the host still running. Killing it and waiting
        // here keeps it from outliving the session.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    void send(const QJsonObject &message)
    {
        // One message per line: the compact form contains no line breaks, so the added one marks
        // the end.
        process.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    }

    // Reads until `frames` frames were answered, the host ended, or `until` says stop.
    void pump(int frames, const std::function<bool()> &until = {})
    {
        int answered = 0;
        while (answered < frames && !(until && until())) {
            // Waits up to a minute for more output. On silence or the end of the host it simply
            // returns, so callers have to check how many frames arrived.
            if (!process.canReadLine() && !process.waitForReadyRead(60000))
                return;
            while (process.canReadLine()) {
                const QJsonObject o = QJsonDocument::fromJson(process.readLine()).object();
                messages.append(o);
                if (o.value("kind") == QJsonValue("arduinoFrame")) {
                    // The parameter hides the member of the same name, hence this->. Frames are
                    // kept in both lists, so has() finds them too.
                    this->frames.append(o);
                    // The reply repeats the id of the frame, which ties the two together.
                    send({{"kind", "arduinoFrameReply"},
                          {"id", o.value("id")},
                          {"line", reply.line},
                          {"distance", reply.distance}});
                    ++answered;
                }
            }
        }
    }

    // Waits for the host to end by itself (its input stays open).
    int waitEnd()
    {
        // Four minutes leave room for a build, which happens before the host ends.
        process.waitForFinished(240000);
        // Lines that came in while waiting are still buffered and would otherwise be missing from
        // the messages.
        while (process.canReadLine())
            messages.append(QJsonDocument::fromJson(process.readLine()).object());
        return process.exitCode();
    }

    int finish()
    {
        // Closing the input is the signal to end; waitEnd() in contrast leaves it open and relies
        // on the host finishing its work.
        process.closeWriteChannel();
        process.waitForFinished(60000);
        while (process.canReadLine())
            messages.append(QJsonDocument::fromJson(process.readLine()).object());
        return process.exitCode();
    }

    QStringList texts(const char *kind) const
    {
        QStringList out;
        for (const QJsonObject &m : messages) {
            // A message without a kind gives an undefined value, which equals no string, so it is
            // passed over.
            if (m.value("kind") == QJsonValue(kind))
                out << m.value("text").toString();
        }
        return out;
    }

    bool has(const char *kind) const
    {
        return std::any_of(messages.begin(), messages.end(),
                           [kind](const QJsonObject &m) { return m.value("kind") == QJsonValue(kind); });
    }

    QProcess process;
    QList<QJsonObject> messages;
    QList<QJsonObject> frames;
    Reply reply;
};

QString writeSketch(const QString &folder, const QString &name, const QByteArray &text)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
    // The file closes as it goes out of scope, so the text is on disk before the caller starts a
    // host.
    return path;
}

// LEFT_DUTY and LEFT_DIR1 are placeholders, not pins, and the text does not build until they are
// filled in. The right motor runs forward at 200 of 255, the servo is set to 90 degrees, and the
// echo time is printed in centimetres: 2146 microseconds / 58 = 37.
const QByteArray kDrive = R"(#include "KelvarisPins.h"
#include <Servo.h>
using namespace KelvarisPins;
Servo grip;
void setup() {
  Serial.begin(115200);
  pinMode(LEFT_IN1, OUTPUT); pinMode(LEFT_IN2, OUTPUT);
  pinMode(RIGHT_IN1, OUTPUT); pinMode(RIGHT_IN2, OUTPUT);
  pinMode(SONAR_TRIG, OUTPUT); pinMode(SONAR_ECHO, INPUT);
  digitalWrite(LEFT_IN1, LEFT_DIR1); digitalWrite(LEFT_IN2, !LEFT_DIR1);
  digitalWrite(RIGHT_IN1, HIGH); digitalWrite(RIGHT_IN2, LOW);
  analogWrite(LEFT_EN, LEFT_DUTY);
  analogWrite(RIGHT_EN, 200);
  grip.attach(GRIP);
  grip.write(90);
}
void loop() {
  digitalWrite(SONAR_TRIG, LOW); delayMicroseconds(2);
  digitalWrite(SONAR_TRIG, HIGH); delayMicroseconds(10);
  digitalWrite(SONAR_TRIG, LOW);
  unsigned long us = pulseIn(SONAR_ECHO, HIGH, 30000);
  Serial.print("cm=");
  Serial.println(us / 58);
  delay(30);
}
)";

QByteArray driveSketch(int leftDuty, bool leftForward)
{
    QByteArray text = kDrive;
    text.replace("LEFT_DUTY", QByteArray::number(leftDuty));
    // Replaces both uses. The second one stands behind a !, so the two direction pins get opposite
    // levels.
    text.replace("LEFT_DIR1", leftForward ? "HIGH" : "LOW");
    return text;
}

double lastMotor(const QList<QJsonObject> &frames, int index)
{
    // Needs at least one frame; drive() checks the number of frames before it calls this.
    return frames.last().value("motors").toArray().at(index).toDouble();
}

} // namespace

class TestRobotHost : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data; // one data folder: the build folder is reused between cases

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, so the tests below can count on node and
        // the kit.
        if (QStandardPaths::findExecutable("node").isEmpty())
            QSKIP("node is not installed");
        if (!QFileInfo::exists(KV_STAGE_DIR "/arduino-sdk/bin/arduino-cli"))
            QSKIP("no Arduino kit staged");
        // These variables add search folders to the compiler and could mix the machine's headers
        // and libraries into the sketch build. Sessions copy the environment when they are
        // created, so clearing it here reaches them.
        for (const char *name : {"CPATH", "C_INCLUDE_PATH", "CPLUS_INCLUDE_PATH", "LIBRARY_PATH"})
            qunsetenv(name);
    }

    void drive_data()
    {
        QTest::addColumn<int>("leftDuty");
        QTest::addColumn<bool>("leftForward");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("right");

        // Motor values are percentages with a sign: 200 / 255 gives 78.4, and 255 in reverse gives
        // -100. The right motor is the same in each row, so a mix-up of the sides would show.
        QTest::newRow("both forward") << 200 << true << 78.4 << 78.4;
        QTest::newRow("left stopped") << 0 << true << 0.0 << 78.4;
        QTest::newRow("left reversed") << 255 << false << -100.0 << 78.4;
    }

    void drive()
    {
        QFETCH(int, leftDuty);
        QFETCH(bool, leftForward);
        QFETCH(double, left);
        QFETCH(double, right);
        QTemporaryDir sketches;
        // The folder and the sketch share a name because arduino-cli expects the main file to be
        // called like its folder.
        const QString source = writeSketch(sketches.filePath("Robot"), "Robot.ino", driveSketch(leftDuty, leftForward));
        HostSession host(m_data.path());
        QVERIFY(host.process.waitForStarted());
        // Set before pumping, since the replies take the distance from here.
        host.reply.distance = 0.37;
        host.send({{"kind", "start"},
                   {"source", QDir::toNativeSeparators(source)},
                   {"compileOnly", false},
                   {"buffers", QJsonObject()}});
        host.pump(12);
        QVERIFY2(host.frames.size() == 12, qPrintable(host.texts("error").join('\n')));
        QVERIFY(host.has("compiled"));
        QVERIFY(host.has("started"));
        // A step ends after its last instruction, so a frame may run a few cycles over.
        for (const QJsonObject &f : host.frames) {
            const double cycles = f.value("cycles").toDouble();
            // At the Uno's 16 MHz, 320000 cycles are 20 ms, so the twelve frames cover 240 ms of
            // the sketch's time.
            QVERIFY2(cycles >= 320000 && cycles <= 320010, qPrintable(QString::number(cycles)));
        }
        QVERIFY2(std::abs(lastMotor(host.frames, 0) - left) <= 1.0,
                 qPrintable(QString::number(lastMotor(host.frames, 0))));
        QVERIFY2(std::abs(lastMotor(host.frames, 1) - right) <= 1.0,
                 qPrintable(QString::number(lastMotor(host.frames, 1))));
        const QJsonArray servos = host.frames.last().value("servos").toArray();
        // 90 of 180 degrees is half the range, reported as 0.5. No second servo is attached, and
        // its place holds null.
        QVERIFY2(std::abs(servos.at(0).toDouble() - 0.5) <= 0.02, qPrintable(QString::number(servos.at(0).toDouble())));
        QVERIFY(servos.at(1).isNull());
        // The echo answers the World's 0.37 m once the first reply told it.
        const QStringList logs = host.texts("log");
        // Whole division and the microsecond steps of the measurement can shift the result by one,
        // so 36 and 38 pass too. Earlier lines may show another value, so one match is enough.
        QVERIFY2(logs.contains("cm=37") || logs.contains("cm=36") || logs.contains("cm=38"),
                 qPrintable(logs.join('|')));
        host.send({{"kind", "stop"}});
        QCOMPARE(host.finish(), 0);
    }

    void compileOnlyWithBuffersAndPins()
    {
        QTemporaryDir sketches;
        // On disk the sketch does not build; the editor's buffer does, and its own header moves GRIP.
        const QString folder = sketches.filePath("Only");
        const QString source = writeSketch(folder, "Only.ino", "this does not compile");
        writeSketch(folder, "helper.h", "#pragma once\n#error stale\n");
        const QJsonObject buffers{
            {QDir::toNativeSeparators(source),
             "#include \"KelvarisPins.h\"\n#include \"helper.h\"\nstatic_assert(KelvarisPins::GRIP == A5, \"pins\");\n"
             "static_assert(KelvarisPins::LEFT_EN == -1, \"pins\");\nvoid setup(){}\nvoid loop(){}\n"},
            {QDir::toNativeSeparators(folder + "/helper.h"), "#pragma once\n"}};
        HostSession host(m_data.path());
        host.send({{"kind", "start"},
                   {"source", source},
                   {"compileOnly", true},
                   {"buffers", buffers},
                   {"pins", QJsonObject{{"grip", "A5"}, {"leftEnable", ""}}}});
        // With compileOnly the host ends on its own after the build, without a stop message or
        // closed input.
        QCOMPARE(host.waitEnd(), 0);
        QVERIFY2(host.has("compiled"), qPrintable(host.texts("error").join('\n')));
        QVERIFY(!host.has("arduinoFrame"));
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("sketch");
        QTest::addColumn<QJsonValue>("pins");
        QTest::addColumn<QString>("error");

        // Undefined means that the start message has no pins entry at all, which is accepted; the
        // null in the last row is sent and refused.
        QTest::newRow("build error") << QByteArray("void setup() { nope(); }\nvoid loop() {}\n")
                                     << QJsonValue(QJsonValue::Undefined) << "Ошибка сборки скетча.";
        QTest::newRow("pin taken") << QByteArray("void setup(){}\nvoid loop(){}\n")
                                   << QJsonValue(QJsonObject{{"leftIn1", "D5"}}) << "Пин D5 уже занят.";
        QTest::newRow("null pins") << QByteArray("void setup(){}\nvoid loop(){}\n") << QJsonValue(QJsonValue::Null)
                                   << "Некорректная таблица пинов Uno.";
    }

    void failures()
    {
        QFETCH(QByteArray, sketch);
        QFETCH(QJsonValue, pins);
        QFETCH(QString, error);
        QTemporaryDir sketches;
        const QString source = writeSketch(sketches.filePath("Bad"), "Bad.ino", sketch);
        HostSession host(m_data.path());
        QJsonObject start{{"kind", "start"}, {"source", source}, {"compileOnly", true}};
        // Inserting an undefined value is avoided by this check, so the key is truly absent in
        // that row.
        if (!pins.isUndefined())
            start.insert("pins", pins);
        host.send(start);
        QCOMPARE(host.waitEnd(), 1);
        QVERIFY(!host.has("compiled"));
        const QStringList errors = host.texts("error");
        QCOMPARE(errors.size(), 1);
        // Only the beginning is compared, since a build error can carry further text after the
        // fixed sentence.
        QVERIFY2(errors.first().startsWith(error), qPrintable(errors.first()));
    }

    void endOfInputEndsTheHost()
    {
        HostSession host(m_data.path());
        QVERIFY(host.process.waitForStarted());
        // An unknown kind and a line that is not JSON are both passed over without an answer, and
        // the host still ends with code 0 when its input closes.
        host.send({{"kind", "no such kind"}});
        host.process.write("not json\n");
        QCOMPARE(host.finish(), 0);
        QVERIFY(host.messages.isEmpty());
    }
};

// The test shows no windows, so it runs with a core application and needs no display.
QTEST_GUILESS_MAIN(TestRobotHost)
#include "tst_robothost.moc"
