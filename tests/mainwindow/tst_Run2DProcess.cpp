// The launch of compiled 2D programs and their process handlers, on the real
// window, World and command server, with a stand-in program that prints,
// sleeps, greets the server and exits as its script says.
#include "Run2DProbe.h"

#include "core/InstallerComponent.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace studio;

namespace {

// Each test places robots in a probe window, has bind() write a script and register the helper
// executable as the robot's built program, then calls launchSimulationPrograms(), so no compiler
// takes part. Where a program runs to its end, the QTRY macros turn the event loop until
// programProcesses is empty, and only then are output, status and error compared. The helper
// leaves its findings in data/robot-N, N being the robot id plus one, and readPairs() and
// readText() fetch them from there. The project folder and the bindings must be in place before
// the launch.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // QFile creates a file but not the folders above it, so these are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Reads one KEY=value pair per line. A file that cannot be opened gives an empty map, so a program
// that left nothing behind shows up as a failed comparison in the caller. If a key occurs twice,
// the later line wins, because insert() replaces.
QMap<QString, QString> readPairs(const QString &path)
{
    QMap<QString, QString> pairs;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return pairs;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Only the first '=' splits, so A=b=c gives the key A and the value b=c. The test eq > 0
        // drops lines without '=' (-1) and lines with an empty key (0), among them the empty piece
        // split() leaves after the last newline.
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            pairs.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return pairs;
}

// A missing file and an empty one both give an empty string. The line end is trimmed, so callers
// can compare with a bare "OK".
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

// A process that is gone or only a zombie waiting for a reaper.
bool processGone(qint64 pid)
{
    // Signal 0 delivers nothing and only asks whether the pid can be signalled.
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    // A zombie still answers kill() with success, so its state has to come from /proc. The process
    // can vanish between the two calls, which is why a file that won't open also counts as gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The program name stands in parentheses and may itself contain spaces or ')', so the search
    // runs from the end. In "42 (a) b) Z 1" the last ')' is the one after b; two bytes further,
    // past the space, stands the state letter Z.
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) == "Z";
}

} // namespace

// Services, window and project folder are made anew in each test; only m_home, which holds the
// settings, lasts for the whole class. bind() is kept out of the slots so that QtTest does not
// take it for a test.
class Run2DProcessTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    // A robot bound to a source in the project folder and "built" as the helper.
    void bind(Run2DProbe &window, const QString &folder, int robotId, const QByteArray &script)
    {
        // The source only gives the robot a bound program; what gets started is the path in
        // builtPrograms. The script's name carries the robot id, helper-3.txt for robot 3, so that
        // several robots can share one executable and still act differently. It lies in the
        // project folder because that is the working directory the programs get.
        const QString source = folder + QStringLiteral("/robot-%1.cpp").arg(robotId);
        writeFile(source, "int main() { return 0; }\n");
        writeFile(folder + QStringLiteral("/helper-%1.txt").arg(robotId), script);
        window.project().programPaths.insert(robotId, source);
        // Entering the path by hand takes the place of a finished build. The macro has to be a
        // string literal for QStringLiteral to accept it.
        window.run().builtPrograms.insert(robotId, QStringLiteral(KV_RUN2D_HELPER));
    }

private slots:
    // Runs once, before any window exists, so that settings and standard locations already point
    // away from the user's own files when the first window is made.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Vantreel");
        QCoreApplication::setApplicationName("Kelvaris");
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.filePath("config"));
        setInstallationDirectoryForTests(m_home.path());
    }

    void finishedWithCodeZero()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir project;
        window.project().projectFolder = project.path();
        window.placeRobots({0});
        // The doubled backslash puts \n into the script as two characters, so it does not end the
        // script line; the real newline after it does. In the hello step, own means the token from
        // the program's environment.
        bind(window, project.path(), 0, "env\nhello 0 own\nprint готово\\n\nexit 0\n");
        window.run2D().launchSimulationPrograms();
        // Nothing has turned the event loop since the launch, so the status and the running flag
        // must be set by the launch call itself.
        QCOMPARE(window.status(), QString("Выполнение в 2D"));
        QVERIFY(window.run().simulationRunning);
        // The checks below rely on the entry leaving programProcesses only once the end of the
        // program has been handled.
        QTRY_VERIFY_WITH_TIMEOUT(window.run().programProcesses.isEmpty(), 20000);

        QVERIFY2(window.output().contains("[EV3 1] готово"), qPrintable(window.output()));
        QVERIFY(window.output().contains("[EV3 1] Завершено, код 0"));
        QCOMPARE(window.status(), QString("Программа завершена"));
        QVERIFY(window.error().isEmpty());
        QVERIFY(!window.run().simulationRunning);

        // Folder names and output prefixes count from one while PELLAMY_ROBOT carries the raw id:
        // robot 0 has data/robot-1 and [EV3 1].
        const QMap<QString, QString> env = readPairs(project.filePath("data/robot-1/env.txt"));
        QCOMPARE(env.value("PELLAMY_HOST"), QString("127.0.0.1"));
        QCOMPARE(env.value("PELLAMY_PORT"), QString::number(window.server().port()));
        QCOMPARE(env.value("PELLAMY_ROBOT"), QString("0"));
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(env.value("PELLAMY_TOKEN")).hasMatch());
        // Each program has a token of its own, not the server's shared one.
        QVERIFY(env.value("PELLAMY_TOKEN") != window.server().token());
        QCOMPARE(env.value("PELLAMY_DATA_DIR"), project.filePath("data/robot-1"));
        // The temporary folder may be reached through a symbolic link, while a process reports its
        // resolved directory, so the expected path is resolved too.
        QCOMPARE(env.value("CWD"), QFileInfo(project.path()).canonicalFilePath());
        QCOMPARE(env.value("PELLAMY_ASSET_DIR"), QFileInfo(QStringLiteral(KV_RUN2D_HELPER)).absolutePath());
        QCOMPARE(readText(project.filePath("data/robot-1/hello-0.txt")), QString("OK"));
        QCOMPARE(window.run().builtPrograms.size(), 1); // kept for the next launch
    }

    // The end of the last program writes a single-file project back.
    void lastProgramSavesTheBundle()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir project;
        window.project().projectFolder = project.path();
        window.project().projectFilePath = project.filePath("lesson.kelvaris");
        window.placeRobots({0});
        bind(window, project.path(), 0, "exit 0\n");
        window.run2D().launchSimulationPrograms();
        // The bundle has a name but no file yet. Its absence right after the launch and its
        // presence at the end show that the end of the program, not its start, writes it.
        QVERIFY(!QFile::exists(project.filePath("lesson.kelvaris")));
        QTRY_VERIFY_WITH_TIMEOUT(window.run().programProcesses.isEmpty(), 20000);
        QVERIFY(window.output().contains("[EV3 1] Завершено, код 0"));
        QVERIFY(QFile::exists(project.filePath("lesson.kelvaris")));
    }

    // A code other than zero still gets the usual output line, but it also fills the error label
    // and changes the final status.
    void nonZeroExitIsAnError()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir project;
        window.project().projectFolder = project.path();
        window.placeRobots({0});
        bind(window, project.path(), 0, "exit 3\n");
        window.run2D().launchSimulationPrograms();
        QTRY_VERIFY_WITH_TIMEOUT(window.run().programProcesses.isEmpty(), 20000);
        QVERIFY(window.output().contains("[EV3 1] Завершено, код 3"));
        QCOMPARE(window.error(), QString("Программа завершилась с ошибкой (код 3)."));
        QCOMPARE(window.status(), QString("Ошибка выполнения"));
    }

    // A token opens only its own robot; the shared token opens no robot,
    // neither one with a token of its own nor one without a program.
    void tokensAreBoundToTheirRobot()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir project;
        window.project().projectFolder = project.path();
        // Robot 2 gets no program and thus no token of its own, which covers the second half of
        // the rule above.
        window.placeRobots({0, 1, 2});
        const QByteArray shared = window.server().token().toLatin1();
        // Robot 0's program greets as robot 1 with its own token, as robots 2 and 0 with the
        // shared one, and last as itself with its own token. That last greeting must still succeed
        // after the refusals.
        bind(window, project.path(), 0,
             "hello 1 own\nhello 2 " + shared + "\nhello 0 " + shared + "\nhello 0 own\nexit 0\n");
        // The 300 ms sleep is there so that robot 1 is still part of the run when robot 0 tries to
        // greet in its name.
        bind(window, project.path(), 1, "sleep 300\nexit 0\n");
        window.run2D().launchSimulationPrograms();
        QTRY_VERIFY_WITH_TIMEOUT(window.run().programProcesses.isEmpty(), 20000);
        // The file is named after the robot asked for but lies in the folder of the program that
        // asked. The reply's text follows a tab and is percent-encoded, hence %20 for the space.
        QCOMPARE(readText(project.filePath("data/robot-1/hello-1.txt")), QString("ERR\tAuthentication%20failed"));
        QCOMPARE(readText(project.filePath("data/robot-1/hello-2.txt")), QString("ERR\tAuthentication%20failed"));
        QCOMPARE(readText(project.filePath("data/robot-1/hello-0.txt")), QString("OK"));
        QVERIFY(window.output().contains("[EV3 1] Завершено, код 0"));
        QVERIFY(window.output().contains("[EV3 2] Завершено, код 0"));
    }

    // The ids have gaps and are out of order, so a folder derived from the list position would be
    // caught: ids 3 and 1 must give robot-4 and robot-2, where positions would give robot-1 and
    // robot-2.
    void twoRobotsGetTheirOwnFolders()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir project;
        window.project().projectFolder = project.path();
        window.placeRobots({3, 1});
        bind(window, project.path(), 3, "env\nexit 0\n");
        bind(window, project.path(), 1, "env\nexit 0\n");
        window.run2D().launchSimulationPrograms();
        QTRY_VERIFY_WITH_TIMEOUT(window.run().programProcesses.isEmpty(), 20000);
        const auto four = readPairs(project.filePath("data/robot-4/env.txt"));
        const auto two = readPairs(project.filePath("data/robot-2/env.txt"));
        QCOMPARE(four.value("PELLAMY_ROBOT"), QString("3"));
        QCOMPARE(two.value("PELLAMY_ROBOT"), QString("1"));
        QCOMPARE(four.value("PELLAMY_PORT"), two.value("PELLAMY_PORT"));
        QVERIFY(four.value("PELLAMY_TOKEN") != two.value("PELLAMY_TOKEN"));
        QVERIFY(window.output().contains("[EV3 4] Завершено, код 0"));
        QVERIFY(window.output().contains("[EV3 2] Завершено, код 0"));
    }

    // A Cyrillic letter split across two reads stays whole.
    void splitLetterStaysWhole()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir project;
        window.project().projectFolder = project.path();
        window.placeRobots({0});
        // Ж is the two bytes d0 96 in UTF-8. The script writes d0, sleeps 300 ms and then writes
        // 96 0a, so that the window can read the halves separately.
        const QByteArray letter = QString("Ж").toUtf8().toHex();
        bind(window, project.path(), 0, "hex " + letter.left(2) + "\nsleep 300\nhex " + letter.mid(2) + "0a\nexit 0\n");
        window.run2D().launchSimulationPrograms();
        QTRY_VERIFY_WITH_TIMEOUT(window.run().programProcesses.isEmpty(), 20000);
        QVERIFY2(window.output().contains("[EV3 1] Ж"), qPrintable(window.output()));
        // Decoding each read on its own would turn the halves into replacement characters.
        QVERIFY(!window.output().contains(QChar(QChar::ReplacementCharacter)));
    }

    // Stop kills the program's whole process group; no "Завершено" line.
    void stopEndsTheProcessGroup()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir project;
        window.project().projectFolder = project.path();
        window.placeRobots({0});
        // The sleep lasts ten minutes, far beyond every wait here, so only Stop can end the
        // program.
        bind(window, project.path(), 0, "spawn\nhello 0 own\nsleep 600000\n");
        window.run2D().launchSimulationPrograms();
        const QString pidsFile = project.filePath("data/robot-1/pids.txt");
        // The script runs in order, so once the greeting's answer exists the spawn step before it
        // is done and pids.txt can be read.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(project.filePath("data/robot-1/hello-0.txt")), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(window.server().clientCount(), 0, 20000); // the helper hung up after its greeting
        const QStringList pids = readText(pidsFile).split(' ');
        QCOMPARE(pids.size(), 2);
        window.run2D().stop2DRun();
        QVERIFY(window.run().programProcesses.isEmpty());
        QCOMPARE(window.status(), QString("Остановлено"));
        // The window's own state must be right as soon as stop2DRun() returns, but the system may
        // need longer to end both processes, so only the pids are waited for.
        QTRY_VERIFY_WITH_TIMEOUT(processGone(pids.at(0).toLongLong()) && processGone(pids.at(1).toLongLong()), 20000);
        // Delivers anything still queued from the killed process; otherwise a late "Завершено"
        // line would slip past the next check.
        QCoreApplication::processEvents();
        QVERIFY(!window.output().contains("Завершено"));
        QCOMPARE(window.server().clientCount(), 0);
        QCOMPARE(window.run().builtPrograms.size(), 1);
    }

    // The second insert() replaces the helper's path with one that does not exist, so starting the
    // process is what fails, not a missing binding. The test waits for the error text, because an
    // empty process list alone would not show that the failure was reported.
    void programThatCannotStart()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir project;
        window.project().projectFolder = project.path();
        window.placeRobots({0});
        bind(window, project.path(), 0, "");
        window.run().builtPrograms.insert(0, project.filePath("missing-program"));
        window.run2D().launchSimulationPrograms();
        QTRY_VERIFY_WITH_TIMEOUT(!window.error().isEmpty(), 20000);
        QVERIFY(window.run().programProcesses.isEmpty());
        QVERIFY(!window.run().simulationRunning);
        QVERIFY(!window.output().contains("Завершено"));
    }

    // The wall must lie across the place where placeRobots() puts robot 0. The refusal comes from
    // the launch call itself, so the checks follow without a wait and no process may have been
    // started.
    void robotOnAWallDoesNotStart()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir project;
        window.project().projectFolder = project.path();
        window.placeRobots(
            {0}, QJsonArray{QJsonObject{{"type", "wall"}, {"x", 450}, {"y", 300}, {"width", 100}, {"height", 400}}});
        bind(window, project.path(), 0, "exit 0\n");
        window.run2D().launchSimulationPrograms();
        QCOMPARE(window.status(), QString("Ошибка запуска"));
        QCOMPARE(window.error(), QString("На старте робот пересекается с препятствием. Измените стартовую позицию или "
                                         "выберите другую модель."));
        QVERIFY(window.run().programProcesses.isEmpty());
        QVERIFY(!window.run().simulationRunning);
    }
};

// The class with Q_OBJECT lives in a .cpp file, so its generated .moc has to be included after it.
QTEST_MAIN(Run2DProcessTest)
#include "tst_Run2DProcess.moc"
