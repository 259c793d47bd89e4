// The EV3 build with the real ARM/Linux cross compiler, CMake and Ninja:
// configure once and stamp, then compile only; a runtime edit reconfigures;
// program.elf is a static EABI5 soft-float program that runs under qemu.

#include "builds/BuildManager.h"
#include "builds/Ev3Executable.h"

#include "BuildFixture.h"

#include <QDirIterator>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace studio;
using namespace buildfixture;

namespace {

// The program returns 3 if GetTouch(S1) is true. The test wants exit code 0, so it also checks
// that zero-filled device files read as a sensor that is not pressed.
const char *brickProgram = R"(int main()
{
    ScreenText(0, 0, "EV3 ready");
    SetMotorSpeed(B, 40);
    Wait(20);
    StopMotor(B);
    return GetTouch(S1) ? 3 : 0;
}
)";

// What one build reported. If no end arrives in time, finishedCount stays 0 and success stays
// false, so a hung build cannot look like a good one.
struct Result
{
    int finishedCount = 0;
    bool success = false;
    QString executable;
    QString log;
};

// Runs one brick build to its end and gathers its output. The manager and the folder belong to the
// caller, so several calls with the same pair test what a later build reuses.
Result runBuild(BuildManager &manager, const QString &source, const QString &folder)
{
    Result result;
    // The log connection is tied to this object and ends with it at the return. Without it, a
    // later build of the same manager would write into a result that is gone.
    QObject context;
    QObject::connect(&manager, &BuildManager::output, &context, [&](const QString &t) { result.log += t; });
    QSignalSpy finished(&manager, &BuildManager::finished);
    manager.build(source, folder, BuildManager::Brick);
    // A build may report its end before build() returns. The spy's wait looks for a new signal, so
    // waiting after that would spend the whole 300 seconds.
    if (finished.isEmpty())
        finished.wait(300000);
    // One more turn of the event loop lets a second, queued report arrive, so that finishedCount
    // shows it.
    QTest::qWait(0);
    result.finishedCount = int(finished.size());
    if (!finished.isEmpty()) {
        result.success = finished.at(0).at(0).toBool();
        result.executable = finished.at(0).at(1).toString();
    }
    return result;
}

// A copy of the runtime folder the test may edit.
bool copyRuntime(const QString &to)
{
    const QString from = QStringLiteral(KV_SOURCE_DIR "/runtime");
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The part after the source folder keeps its leading slash: for ".../runtime/ev3.h" it is
        // "/ev3.h", joined straight to the target. writeFile makes the subfolders.
        if (!writeFile(to + path.mid(from.size()), readFile(path)))
            return false;
    }
    return true;
}

} // namespace

class BrickBuildTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void configuresOnceThenCompilesAndRunsUnderQemu();
    void libraryCommandsReachTheDevices();
    void bareCompilerNameKeepsTheCache();
    void noArmCompilerAsksForTheToolchain();
    void cancelDuringConfigureLeavesNoStamp();
};

// A missing compiler is a failure and not a skip. Failing here keeps Qt Test from running the
// tests of this class.
void BrickBuildTest::initTestCase()
{
    if (QStandardPaths::findExecutable("arm-linux-gnueabi-g++").isEmpty())
        QFAIL("arm-linux-gnueabi-g++ is missing: run scripts/install-deps");
}

void BrickBuildTest::configuresOnceThenCompilesAndRunsUnderQemu()
{
    Home home;
    // Home points runtime/path at the source tree. This test edits ev3.h later, so the setting is
    // moved to a private copy first.
    QVERIFY(copyRuntime(home.path("runtime")));
    QSettings settings;
    settings.setValue("runtime/path", home.path("runtime"));
    // Tests point the brick back-end at a folder of plain files.
    settings.setValue("compiler/armFlags", "-DPELLAMY_DEVICE_ROOT_FROM_ENV");
    const QString source = home.path("ev3/robot.cpp");
    QVERIFY(writeFile(source, brickProgram));
    const QString folder = home.path("ev3/build");

    // One manager and one folder serve all three builds: the first configures, the second must
    // reuse that, and the third must notice an edit.
    BuildManager manager;
    const Result first = runBuild(manager, source, folder);
    QCOMPARE(first.finishedCount, 1);
    QVERIFY2(first.success, qPrintable(first.log));
    QCOMPARE(first.executable, QDir(folder).filePath("program.elf"));
    QVERIFY(first.log.contains(QStringLiteral("Настройка ARM-проекта завершена. Компиляция…\n")));
    // A fresh folder has nothing to compare with, so the build must not say that the library or
    // the tools changed.
    QVERIFY(!first.log.contains(QStringLiteral("Библиотека EV3 или инструменты изменились")));
    // A SHA-256 digest has 32 bytes, which makes 64 hex digits; the size also shows that no line
    // break follows.
    QCOMPARE(readFile(QDir(folder).filePath("studio-configure.sha256")).size(), 64);
    QVERIFY(isEv3Executable(first.executable));

    const Result second = runBuild(manager, source, folder);
    QVERIFY2(second.success, qPrintable(second.log));
    QVERIFY(second.log.contains(QStringLiteral("Параметры сборки не изменились. Используется кэш ARM-проекта.\n")));
    // Both halves matter: the cache message must be there and the configure message must be
    // absent, or the build could claim the cache and configure all the same.
    QVERIFY(!second.log.contains(QStringLiteral("Настройка ARM-проекта завершена")));

    // The added comment leaves the program's meaning as it was, yet the change to a runtime file
    // must be enough to configure again.
    QVERIFY(writeFile(home.path("runtime/ev3.h"), readFile(home.path("runtime/ev3.h")) + "\n// edited\n"));
    const Result third = runBuild(manager, source, folder);
    QVERIFY2(third.success, qPrintable(third.log));
    QVERIFY(
        third.log.contains(QStringLiteral("Библиотека EV3 или инструменты изменились. Обновляем кэш ARM-сборки.\n")));
    QVERIFY(third.log.contains(QStringLiteral("Настройка ARM-проекта завершена")));

    const QString qemu = QStandardPaths::findExecutable("qemu-arm-static");
    if (qemu.isEmpty())
        QFAIL("qemu-arm-static is missing: run scripts/install-deps");
    const QString devices = home.path("devices");
    // These files start empty, so what lms_pwm holds after the run is what the program wrote, and
    // it can be compared as a whole.
    for (const char *name : {"lms_pwm", "lms_ui", "lms_sound"})
        QVERIFY(writeFile(QDir(devices).filePath(name), QByteArray()));
    QVERIFY(writeFile(QDir(devices).filePath("lms_motor"), QByteArray(48, 0)));
    QVERIFY(writeFile(QDir(devices).filePath("lms_analog"), QByteArray(64, 0)));
    QVERIFY(writeFile(QDir(devices).filePath("lms_uart"), QByteArray(40000, 0)));
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Goes with the define in compiler/armFlags: the program was built to take its device folder
    // from the environment, and this names the folder of plain files.
    env.insert("PELLAMY_DEVICE_ROOT", devices);
    run.setProcessEnvironment(env);
    run.start(qemu, {third.executable});
    QVERIFY(run.waitForFinished(60000));
    const QByteArray printed = run.readAllStandardOutput();
    // The exit code has a meaning only after a normal exit, so the exit status is asked first. On
    // failure the message shows both output streams.
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0,
             (printed + run.readAllStandardError()).constData());
    QVERIFY(printed.contains("EV3 ready"));
    // program start, speed 40 and start on B, then stop with brake
    QCOMPARE(readFile(QDir(devices).filePath("lms_pwm")).toHex(), QByteArray("03a50228a602a30201"));
}

// The commands the 2D server answers and the brick has no device call for
// are kept by the back-end: power, target and brake mode of a motor, the
// buttons a program presses itself.
void BrickBuildTest::libraryCommandsReachTheDevices()
{
    // A new Home gives this test its own settings and folders; nothing from the earlier test's
    // runtime edit reaches it.
    Home home;
    QVERIFY(copyRuntime(home.path("runtime")));
    QSettings settings;
    settings.setValue("runtime/path", home.path("runtime"));
    settings.setValue("compiler/armFlags", "-DPELLAMY_DEVICE_ROOT_FROM_ENV");
    const QString source = home.path("ev3/robot.cpp");
    // Each value is set and then read back through Print, so the output shows what the back-end
    // remembered.
    QVERIFY(writeFile(source, R"(int main()
{
    SetMotorPower(C, 30);
    Print("power ", GetMotorPower(C));
    SetMotorTarget(B, 90, -40);
    Print("target ", GetMotorTarget(B));
    SetMotorBrakeMode(B, false);
    Print("brake ", GetMotorBrakeMode(B));
    Watch("x", 1);
    ScreenTextLine(2, "%d cm", 12);
    GenerateButtonPress(Enter);
    Print("enter ", ButtonPressed(Enter), " ", GetButtonPressCount(Enter));
    GenerateButtonRelease(Enter);
    Print("after ", ButtonPressed(Enter));
    return 0;
}
)"));
    BuildManager manager;
    const Result built = runBuild(manager, source, home.path("ev3/build"));
    QVERIFY2(built.success, qPrintable(built.log));
    const QString qemu = QStandardPaths::findExecutable("qemu-arm-static");
    if (qemu.isEmpty())
        QFAIL("qemu-arm-static is missing: run scripts/install-deps");
    const QString devices = home.path("devices");
    // The program reads no sensor, so the analog and uart files of the first test are not made
    // here.
    for (const char *name : {"lms_pwm", "lms_ui", "lms_sound"})
        QVERIFY(writeFile(QDir(devices).filePath(name), QByteArray()));
    QVERIFY(writeFile(QDir(devices).filePath("lms_motor"), QByteArray(48, 0)));
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PELLAMY_DEVICE_ROOT", devices);
    run.setProcessEnvironment(env);
    run.start(qemu, {built.executable});
    QVERIFY(run.waitForFinished(60000));
    const QByteArray errors = run.readAllStandardError();
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, errors.constData());
    QCOMPARE(run.readAllStandardOutput(),
             QByteArray("power 30\ntarget 90\nbrake 0\n[0,20] 12 cm\nenter 1 1\nafter 0\n"));
    // program start; power 30 on C and start; then B turns 90 degrees at speed 40 with the brake
    QVERIFY2(
        readFile(QDir(devices).filePath("lms_pwm")).toHex().startsWith("03a4041ea604ae0228000000005a0000000000000001"),
        readFile(QDir(devices).filePath("lms_pwm")).toHex().constData());
}

// A compiler given by bare name is looked up in PATH. The second build must reach the same
// configuration as the first, and its log must show the full path that was found.
void BrickBuildTest::bareCompilerNameKeepsTheCache()
{
    Home home;
    QSettings settings;
    settings.setValue("compiler/arm", "arm-linux-gnueabi-g++");
    const QString source = home.path("b/robot.cpp");
    QVERIFY(writeFile(source, "int main() { return 0; }\n"));
    BuildManager manager;
    const Result first = runBuild(manager, source, home.path("b/build"));
    QVERIFY2(first.success, qPrintable(first.log));
    const Result second = runBuild(manager, source, home.path("b/build"));
    QVERIFY2(second.success, qPrintable(second.log));
    QVERIFY2(second.log.contains(QStringLiteral("Параметры сборки не изменились")), qPrintable(second.log));
    QVERIFY(second.log.contains(QStringLiteral("C++: ") + QStandardPaths::findExecutable("arm-linux-gnueabi-g++")));
}

void BrickBuildTest::noArmCompilerAsksForTheToolchain()
{
    Home home;
    // PATH belongs to the whole process, so the old value is kept to put back. The folder named
    // next is not created, so no compiler is found in it.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(home.path("empty-bin")));
    const QString source = home.path("n/robot.cpp");
    QVERIFY(writeFile(source, "int main() { return 0; }\n"));
    BuildManager manager;
    QSignalSpy out(&manager, &BuildManager::output);
    QSignalSpy setup(&manager, &BuildManager::brickToolchainSetupRequired);
    QSignalSpy finished(&manager, &BuildManager::finished);
    manager.build(source, home.path("n/build"), BuildManager::Brick);
    // Put back before the comparisons: a failed one returns at once and would leave the later
    // tests without their tools.
    qputenv("PATH", path);
    // There is no wait here. The setup request and the end must both have been reported by the
    // time build() returned.
    QCOMPARE(setup.size(), 1);
    QVERIFY(setup.at(0).at(0).toString().startsWith(QStringLiteral("Для программы на кирпиче нужен")));
    QVERIFY(setup.at(0).at(1).toString().startsWith("powershell -NoProfile -ExecutionPolicy Bypass -File "));
    // The reason travels in the setup signal alone; nothing is written to the build log. The end
    // is still reported once, as a failure with an empty program path.
    QCOMPARE(out.size(), 0);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(finished.at(0).at(1).toString(), QString());
}

void BrickBuildTest::cancelDuringConfigureLeavesNoStamp()
{
    Home home;
    const QString source = home.path("c/robot.cpp");
    QVERIFY(writeFile(source, "int main() { return 0; }\n"));
    BuildManager manager;
    QSignalSpy finished(&manager, &BuildManager::finished);
    manager.build(source, home.path("c/build"), BuildManager::Brick);
    // Makes sure that the cancel hits the configure step; a later step would not test what this
    // test is for.
    QCOMPARE(manager.currentStep(), BuildManager::Configure);
    manager.cancel();
    // The end is reported once CMake and all it started are gone; that may be before cancel returns.
    if (finished.isEmpty())
        QVERIFY(finished.wait(30000));
    // Gives a queued second report the chance to arrive before the count is checked.
    QTest::qWait(0);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    // A stamp left by a cancelled configuration could make the next build take a half-made folder
    // for a ready one.
    QVERIFY(!QFile::exists(home.path("c/build/studio-configure.sha256")));
    QVERIFY(!manager.isBusy());
}

QTEST_MAIN(BrickBuildTest)
#include "tst_brickbuild.moc"
