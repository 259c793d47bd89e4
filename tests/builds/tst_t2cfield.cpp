// T2 C and C++ programs on the 2D field: the builder's launcher form, run by
// the installation's Quelta worker under the real python3 against a World
// with the studio's own command sets. The host's compiler builds the
// program; its waits follow the world's clock; a failure reaches the pupil
// as a build report (the compiler's message at the program's line), never
// as a Python traceback.

#include "builds/BuildReport.h"
#include "builds/T2cBuilder.h"
#include "connections/PythonRunner.h"
#include "devices/QueltaPresets.h"
#include "simulation/PlatformSensorModels.h"
#include "simulation/RobotCommands.h"
#include "world/CommandSet.h"
#include "world/World.h"

#include "TestServices.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using namespace studio;

namespace {

// The same id goes into the scene, the runner and the telemetry calls; if they differed, the
// commands and the measurements would concern different robots.
constexpr int kRobot = 1;
const QString kBuilder = QStringLiteral(KV_STAGE_DIR "/runtime/quelta/t2c");

Services fieldServices()
{
    // Starts from the shared test services and replaces the two parts a program can feel: the
    // command set that moves the robot and the models behind its sensors.
    Services s = testServices();
    s.commandSetFactory = robotCommandSetFactory();
    s.sensorModels = std::make_shared<PlatformSensorModels>();
    return s;
}

// A T2 robot as the new-project dialog makes one, in the middle of the field.
QJsonObject t2Robot()
{
    QJsonObject robot = createQueltaRobot(QStringLiteral("T2"), QStringLiteral("t2-standard"), kRobot);
    // These values replace any the preset holds. On the 4000 by 2000 scene they leave at least
    // 1000 to each edge, so that no program here ends its drive at a border.
    robot.insert("x", 1500);
    robot.insert("y", 1000);
    robot.insert("angle", 0);
    return robot;
}

// One Field serves one run: ended, ok and the collected texts are never reset, so programs() makes
// a new one for each row. The constructor builds the world and wires the runner to it, run()
// drives both until the program ends, and the public members are then read as the result.
class Field
{
public:
    Field()
        : services(fieldServices())
        , world(services)
    {
        QString error;
        const QJsonObject scene{
            {"width", 4000}, {"height", 2000}, {"items", QJsonArray()}, {"robots", QJsonArray{t2Robot()}}};
        // A constructor cannot return a failure, so the outcome is kept in loaded, and the test
        // must check it before calling run().
        loaded = world.loadScene(scene, &error);
        if (!loaded)
            qWarning() << "scene:" << error;
        runner = std::make_unique<PythonRunner>(&world);
        CommandSet *commands = world.commandSet();
        RobotCommandApi api;
        // Both callbacks hold a bare pointer to the world's command set, so they may be called
        // only while the world exists.
        api.quelta = [commands](int id, const QString &op, const QJsonArray &args, QString *error) {
            return commands->callQueltaCommand(id, op, args, error);
        };
        api.queltaRobotConfig = [commands](int id) { return commands->queltaRobotConfig(id); };
        runner->setCommandApi(api);
        PythonRunner *r = runner.get();
        QObject::connect(r, &PythonRunner::output, [this](int, const QString &text) { logs << text; });
        // The main window reads a native program's report while the signal is delivered.
        QObject::connect(r, &PythonRunner::errorOccurred, [this, r](int, const QString &text) {
            // A connection without a context object calls the lambda directly during the signal,
            // which is when the property has to be read. An empty report means an ordinary error,
            // whose text is kept as it is; otherwise the readable message is built from the
            // report, and the report itself is kept for the path check.
            const QJsonObject native = r->property("nativeReport").toJsonObject();
            if (native.isEmpty()) {
                errors << text;
                return;
            }
            report = native;
            errors << buildReportMessage(nullptr, native, {}, QString(), *services.prompts);
        });
        // Setting ended stops the loop in run(). A program that fails also ends, so success is
        // stored separately.
        QObject::connect(r, &PythonRunner::finished, [this](int, bool success) {
            ended = true;
            ok = success;
        });
        // Taken once the scene is loaded, so that travelled() measures from where the robot really
        // stands.
        const QJsonObject t = world.robotTelemetry(kRobot);
        start = {t.value("x").toDouble(), t.value("y").toDouble()};
    }

    // The program as the 2D run hands it to the worker: the launcher form
    // of the file, under the file's name with ".py".
    bool run(const QString &file, const QString &language, double limit)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QString text = QString::fromUtf8(f.readAll());
        QString error;
        // An empty language is passed on as it is, and the builder then goes by the suffix of the
        // file name.
        const QString launcher = t2cLauncherSource(file, text, &error, QStringLiteral("T2"), language);
        if (launcher.isEmpty()) {
            qWarning() << "launcher:" << error;
            return false;
        }
        const QFileInfo info(file);
        // For "drive.c" the name becomes "drive.py" in the same folder. No such file is written
        // here; the launcher text is handed over directly.
        if (!runner->start(kRobot, info.absolutePath() + "/" + info.completeBaseName() + ".py", launcher, &error,
                           QString())) {
            qWarning() << "start:" << error;
            return false;
        }
        // Lockstep, as the main window's tick runs Quelta workers.
        QElapsedTimer wall;
        // Two limits guard the loop. World time stops a program that keeps waiting, while the
        // 120000 ms of real time stop a worker that hangs, because world time stands still then.
        wall.start();
        while (!ended && world.time() < limit && wall.elapsed() < 120000) {
            // A positive delay means the worker is waiting, and the world moves on by just that
            // much. Otherwise the world is held while the event loop takes in the worker's lines,
            // so time spent compiling never counts as world time. That is why a program can print
            // exactly 1000 after delayMs(1000).
            const double step = runner->nextWakeDelay(true, 0.02);
            if (step > 0)
                world.advance(step);
            else
                QTest::qWait(1); // the worker computes or builds; let its lines in
        }
        // True says only that the program ended within both limits; whether it ended well is in
        // ok.
        return ended;
    }

    // This is the straight line from the start, not the length of the path: a robot that drives
    // out and back reads as 0.
    double travelled() const
    {
        const QJsonObject t = world.robotTelemetry(kRobot);
        return std::hypot(t.value("x").toDouble() - start.x(), t.value("y").toDouble() - start.y());
    }

    // The order of these members matters. The world is constructed from services, which must
    // therefore come first, and the runner, which holds a pointer to the world, comes later so
    // that it is destroyed earlier.
    Services services;
    World world;
    bool loaded = false;
    std::unique_ptr<PythonRunner> runner;
    QStringList logs;
    QStringList errors;
    QJsonObject report;
    bool ended = false;
    bool ok = false;
    QPointF start;
};

QString writeProgram(const QTemporaryDir &dir, const QString &name, const QString &text)
{
    QFile file(dir.filePath(name));
    // An empty path reports the failure, and programs() checks for it.
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // The text is flushed when the file object goes out of scope on return, before run() opens the
    // same path.
    file.write(text.toUtf8());
    return file.fileName();
}

} // namespace

class TestT2cField : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void launcherForm_data();
    void launcherForm();
    void programs_data();
    void programs();
};

void TestT2cField::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("KelvarisTests");
    QCoreApplication::setApplicationName(QStringLiteral("tst_t2cfield-%1").arg(QCoreApplication::applicationPid()));
    // Stored under the application name with the process id, so the names have to be set first and
    // the choice stays with this run.
    QSettings().setValue("tools/python", "/usr/bin/python3");
    setT2cBuilderFolderForTests(kBuilder);
    // Skipping in initTestCase() skips every test of the class. The host's compilers are needed
    // here, not the ARM one, because the program runs on this machine.
    if (QStandardPaths::findExecutable("gcc").isEmpty() || QStandardPaths::findExecutable("g++").isEmpty())
        QSKIP("no host C and C++ compilers");
}

// What the launcher step hands the worker: a Python program, or the
// builder's reason.
void TestT2cField::launcherForm_data()
{
    QTest::addColumn<QString>("board");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("error");
    // The file name used by launcherForm() ends in .cpp, so this row also shows that a given
    // language wins over the suffix.
    QTest::newRow("C") << "T2"
                       << "c"
                       << "";
    // With no language given, the .cpp suffix has to lead to 'cpp' in the launcher.
    QTest::newRow("C++ by the file's suffix") << "T3"
                                              << ""
                                              << "";
    QTest::newRow("not a C language") << "T2"
                                      << "python"
                                      << "Неизвестный язык программы: python";
    QTest::newRow("no such board") << "X9"
                                   << "c"
                                   << "Неизвестный контроллер: X9";
}

void TestT2cField::launcherForm()
{
    QFETCH(QString, board);
    QFETCH(QString, language);
    QFETCH(QString, error);
    // The comment in the program holds both kinds of Python triple quotes, so wrapping the text in
    // either kind without escaping would break the launcher.
    const QString text =
        QStringLiteral("#include \"quelta.h\"\nvoid task1(void) { motorSetSpeed(1, 50); /* '''\"\"\" */ }\n");
    QString message = QStringLiteral("stale");
    // A file name can hold quotes and line breaks; none of it becomes code.
    const QString launcher =
        t2cLauncherSource(QStringLiteral("/p/it's \"mine\"\nimport os.cpp"), text, &message, board, language);
    QCOMPARE(message, error);
    if (!error.isEmpty()) {
        QVERIFY(launcher.isEmpty());
        return;
    }
    // The header shows the name without its folder and with the line break turned into "?". If the
    // break got through, "import os.cpp" would stand on a line of its own as Python code.
    QVERIFY2(launcher.startsWith("# Kelvaris T2 launcher: it's \"mine\"?import os.cpp (" + board + ", "),
             qPrintable(launcher));
    // The program's two line feeds must be escaped inside the literal; left raw, they would raise
    // this count above five.
    QCOMPARE(launcher.count(QLatin1Char('\n')), 5);
    QVERIFY(launcher.contains(language.isEmpty() ? QStringLiteral("'cpp'") : QStringLiteral("'c'")));
    // The program travels as a Python literal, whatever its quotes.
    QVERIFY(!launcher.contains(text));
    // Plain characters stay readable in the literal; the whole text above is not found because its
    // line breaks are written as escapes.
    QVERIFY(launcher.contains("motorSetSpeed(1, 50)"));
}

// Each program: its file, whether it ends well, what it prints, the first
// line of the pupil's message (a prefix), how far the robot went at least
// (mm) and the world time it ended at least.
void TestT2cField::programs_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("printed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("time");

    // A distance of 0.0 is a demand too: programs() then requires the robot to stay within 1 of
    // its start.
    QTest::newRow("the starter") << "Untitled.c" << t2cDefaultSource() << true << QStringList() << "" << 0.0 << 0.0;
    // Opposite signs on the two motors drive the robot along, hence the 50 it must cover. The
    // printed 1000 is the program's own clock after one second of waiting, which must agree with
    // the world's time of 1.0.
    QTest::newRow("both wheels for a second")
        << "drive.c"
        << "#define _TASK_1_ 1\n#include \"quelta.h\"\n#include <stdio.h>\n\nvoid task1(void) {\n"
           "    motorSetSpeed(1, -60);\n    motorSetSpeed(2, 60);\n    delayMs(1000);\n"
           "    motorStop(1);\n    motorStop(2);\n    printf(\"%u\\n\", (unsigned)timeMs());\n}\n"
        << true << QStringList{"1000"} << "" << 50.0 << 1.0;
    // A block program's C text, as the 2D run makes it for a page whose language is C.
    QString error;
    // Translated while the table is being built, so a failed translation is reported here with its
    // reason and not as a puzzling failure of the row.
    const QString blocks = t2cVisualSource("import time\nimport quelta\n\nquelta.motor(1, -60)\nquelta.motor(2, 60)\n"
                                           "time.sleep(1)\nquelta.motor(1, 0)\n",
                                           &error, QStringLiteral("T2"));
    QVERIFY2(!blocks.isEmpty(), qPrintable(error));
    QTest::newRow("a block program's C") << "blocks.c" << blocks << true << QStringList() << "" << 50.0 << 1.0;
    // The first number is only a yes or no, since the exact count depends on the drive model. The
    // second is read straight after the reset with no wait between, so the motor, though still
    // running, has had no time to turn.
    QTest::newRow("C++, the encoder and a reset")
        << "wheel.cpp"
        << "#include \"quelta.h\"\n#include <array>\n#include <cstdio>\n\n"
           "struct Wheel { int port; int speed; void go() const { motorSetSpeed(port, speed); } };\n\n"
           "void task1(void) {\n    const std::array<Wheel, 1> wheels {{{2, 50}}};\n"
           "    for (const Wheel &w : wheels) w.go();\n    delayMs(500);\n"
           "    const int32_t turned = motorGetEncoder(2);\n    motorResetEncoder(2);\n"
           "    std::printf(\"%d %d\\n\", turned != 0, (int)motorGetEncoder(2));\n}\n"
        << true << QStringList{"1 0"} << "" << 0.0 << 0.5;
    QTest::newRow("a missing semicolon")
        << "bad.c"
        << "#include \"quelta.h\"\n\nvoid task1(void) {\n    motorSetSpeed(1, 50)\n    delayMs(100);\n}\n"
        << false << QStringList() << "Строка 4. expected " << 0.0 << 0.0;
    // C compilers can let an undeclared function through with a warning; here it has to stop the
    // build, and the message must point to the call.
    QTest::newRow("an undeclared name") << "typo.c"
                                        << "#include \"quelta.h\"\n\nvoid task1(void) {\n    motorSetSped(1, 50);\n}\n"
                                        << false << QStringList() << "Строка 4. implicit declaration of function" << 0.0
                                        << 0.0;
    QTest::newRow("a sensor the robot lacks")
        << "sensor.c"
        << "#include \"quelta.h\"\n\nvoid task1(void) {\n    int light = sensorRead(3);\n    (void)light;\n}\n"
        << false << QStringList() << "Ошибка выполнения · Строка 4. " << 0.0 << 0.0;
    // The constructor of a global object runs before task1(), when no command may be sent yet. The
    // message names the command and tells the pupil where to move it.
    QTest::newRow("a call before task1")
        << "early.cpp"
        << "#include \"quelta.h\"\nstruct Start { Start() { motorSetSpeed(1, 10); } } start;\nvoid task1(void) {}\n"
        << false << QStringList() << "Команда motorSetSpeed вызвана до начала программы. Перенеси вызов в task1()."
        << 0.0 << 0.0;
    // This row and the next share one message because they break the same rule: there is exactly
    // one task, and it is task1().
    QTest::newRow("no task1")
        << "notask.c"
        << "#include \"quelta.h\"\nvoid task2(void) {}\n"
        << false << QStringList()
        << "Не удалось запустить модель. Проверь настройки контроллера и включи одну задачу task1()." << 0.0 << 0.0;
    QTest::newRow("a second task")
        << "tasks.c"
        << "#include \"quelta.h\"\nvoid task1(void) { motorSetSpeed(1, 50); }\nvoid task2(void) {}\n"
        << false << QStringList()
        << "Не удалось запустить модель. Проверь настройки контроллера и включи одну задачу task1()." << 0.0 << 0.0;
    // The line printed before the crash must still arrive, though a process killed by a signal
    // does not flush its buffered output. The volatile pointer keeps the compiler from dropping
    // the write, and 0.2 is the wait completed before it.
    QTest::newRow("a crash after a wait")
        << "crash.c"
        << "#include \"quelta.h\"\n#include <stdio.h>\nvoid task1(void) {\n    printf(\"before\\n\");\n"
           "    delayMs(200);\n    *(volatile int *)0 = 1;\n}\n"
        << false << QStringList{"before"}
        << "Ошибка выполнения · task1() остановилась: обращение к недоступной памяти (SIGSEGV)." << 0.0 << 0.2;
}

void TestT2cField::programs()
{
    QFETCH(QString, file);
    QFETCH(QString, program);
    QFETCH(bool, ok);
    QFETCH(QStringList, printed);
    QFETCH(QString, message);
    QFETCH(double, distance);
    QFETCH(double, time);
    QTemporaryDir dir;
    const QString path = writeProgram(dir, file, program);
    QVERIFY(!path.isEmpty());
    Field field;
    QVERIFY(field.loaded);
    // No language is given, so each row is built by its file suffix. The limit of 30 seconds of
    // world time is far above the longest row, which needs 1.0.
    QVERIFY(field.run(path, QString(), 30.0));
    // The result is compared with the expected one because failing is the right outcome for many
    // rows; the collected texts explain a mismatch.
    QVERIFY2(field.ok == ok, qPrintable(field.errors.join("\n") + field.logs.join("\n")));
    QCOMPARE(field.logs, printed);
    const QString all = field.errors.join("\n") + field.logs.join("\n");
    // The pupil must not see the machinery, whether in an error or in the printed output: no
    // traceback, no helper's name and no .py file, although the worker was started under such a
    // name.
    QVERIFY2(!all.contains("Traceback") && !all.contains("t2c_field") && !all.contains(".py"), qPrintable(all));
    if (ok) {
        QCOMPARE(field.errors, QStringList());
    } else {
        // One fault gives one message; a second report of the same failure would fail here.
        QCOMPARE(field.errors.size(), 1);
        QVERIFY2(field.errors.first().startsWith(message), qPrintable(field.errors.first()));
        // A report names the pupil's own file.
        QCOMPARE(field.report.value("path").toString(), path);
    }
    QVERIFY2(field.travelled() >= distance, qPrintable(QString::number(field.travelled())));
    // For these rows the check above holds for any movement at all, so an upper bound is needed to
    // show that the robot stayed put.
    if (distance == 0.0)
        QVERIFY2(field.travelled() < 1.0, qPrintable(QString::number(field.travelled())));
    // The small margin below absorbs rounding from adding up many steps. The upper bound catches
    // time that should not count, such as compiling: a row with 0.2 passes from 0.2 to just under
    // 0.3.
    QVERIFY2(field.world.time() >= time - 1e-9 && field.world.time() < time + 0.1,
             qPrintable(QString::number(field.world.time())));
}

QTEST_MAIN(TestT2cField)
#include "tst_t2cfield.moc"
