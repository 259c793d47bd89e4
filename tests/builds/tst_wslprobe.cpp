// The WSL bridge's members over a stand-in launcher: a /bin/sh script that
// takes the launcher's arguments and runs the probe script under /bin/sh,
// with stand-in compilers answering -dumpmachine and a stand-in wslpath.

#include "builds/BuildManager.h"
#include "builds/NXTSetupDialog.h"
#include "translators/NbcCompiler.h"

#include "BuildFixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace studio;
using namespace buildfixture;

namespace {

void fakeTool(const QString &path, const QByteArray &target)
{
    writeFile(path,
              "#!/bin/sh\ncase \"$1\" in -dumpmachine) echo " + target + ";; --version) echo fake 1.0;; esac\nexit 0\n",
              true);
}

// The launcher: "--list" prints the distributions; otherwise it notes the
// distribution and runs --exec's program, with its own folder first on PATH.
// A distribution whose name holds "broken" has no toolchain.
QString fakeLauncher(const Home &home)
{
    const QString bin = home.path("bin");
    fakeTool(bin + "/arm-linux-gnueabi-g++", "arm-linux-gnueabi");
    fakeTool(bin + "/arm-linux-gnueabi-gcc", "arm-linux-gnueabi");
    fakeTool(bin + "/cmake", "x");
    fakeTool(bin + "/ninja", "x");
    // A path containing "untranslatable" makes this exit 1, which is how translatesPaths reaches
    // the failure message.
    writeFile(bin + "/wslpath",
              "#!/bin/sh\n[ \"$1 $2\" = '-a -u' ] || exit 2\ncase \"$3\" in *untranslatable*) exit 1;; esac\n"
              "echo \"/mnt/c$3\"\n",
              true);
    const QString launcher = home.path("wsl");
    // The log line is written after the name has been shifted off, so it reads "Ubuntu --exec
    // /bin/sh -s -- ...". A --list call exits before that and leaves no line, so the log holds
    // runs only. The broken branch reads standard input to its end first, so the sender can
    // deliver the whole script. The final exec passes that input on to the shell it starts.
    writeFile(launcher,
              ("#!/bin/sh\nPATH='" + bin
               + "':$PATH\nexport PATH\nif [ \"$1\" = --list ]; then printf 'Ubuntu-22.04\\nUbuntu\\n'; exit 0; fi\n"
                 "d=\nif [ \"$1\" = --distribution ]; then d=$2; shift 2; fi\necho \"$d $*\" >> '"
               + home.path("launcher.log")
               + "'\n"
                 "[ \"$1\" = --exec ] || exit 3\nshift\nexport WSL_DISTRO_NAME=\"$d\"\n"
                 "case \"$d\" in *broken*) cat > /dev/null; echo 'no toolchain here' >&2; exit 1;; esac\n"
                 "exec \"$@\"\n")
                  .toUtf8(),
              true);
    return launcher;
}

struct Run
{
    QList<bool> finished;
    QStringList output;
    QStringList setupReasons;
};

// Runs one whole brick build and returns what its signals carried, in order of arrival. The
// manager ends with this function, so later checks read the returned lists, the settings and the
// launcher's log.
Run buildWithLauncher(const Home &home, const QString &launcher)
{
    writeFile(home.path("p/main.cpp"), "int main() { return 0; }\n");
    QSettings().setValue("compiler/arm", home.path("bin/arm-linux-gnueabi-g++"));
    BuildManager manager;
    manager.setWslLauncher(launcher);
    Run run;
    QObject::connect(&manager, &BuildManager::finished,
                     [&run](bool ok, const QString &, BuildManager::Target) { run.finished.append(ok); });
    QObject::connect(&manager, &BuildManager::output, [&run](const QString &text) { run.output.append(text); });
    QObject::connect(&manager, &BuildManager::brickToolchainSetupRequired,
                     [&run](const QString &reason, const QString &) { run.setupReasons.append(reason); });
    // The spy must exist before build(), as finished may be emitted inside that call. In that case
    // waiting is skipped, because wait() would look for a further signal until its timeout.
    QSignalSpy done(&manager, &BuildManager::finished);
    manager.build(home.path("p/main.cpp"), home.path("p/build"), BuildManager::Brick);
    if (done.isEmpty())
        done.wait(60000);
    return run;
}

} // namespace

class WslProbeTest : public QObject
{
    Q_OBJECT

private slots:
    void noLauncherNoDetection();
    void probeAcceptsAToolchain();
    void listFindsUbuntuAfterAFailedProbe();
    void noToolchainAsksForSetup();
    void translatesPaths();
    void nbcLookup();
};

void WslProbeTest::noLauncherNoDetection()
{
    Home home;
    BuildManager manager;
    // With no launcher set the start is refused, and the step still being Idle shows that nothing
    // was begun.
    QVERIFY(!manager.startWslDetection(home.path("p/main.cpp")));
    QCOMPARE(manager.currentStep(), BuildManager::Idle);
}

void WslProbeTest::probeAcceptsAToolchain()
{
    Home home;
    QSettings().setValue("compiler/wslDistro", "Ubuntu");
    const Run run = buildWithLauncher(home, fakeLauncher(home));
    QCOMPARE(run.finished, QList<bool>{false}); // on Linux the re-entered build refuses WSL
    QVERIFY(run.output.contains(
        QString("Найден локальный комплект EV3: %1 · Ubuntu\n").arg(home.path("bin/arm-linux-gnueabi-g++"))));
    QVERIFY(run.output.join(QString()).contains("Режим WSL предназначен для Windows."));
    // An accepted probe stores the whole toolchain, including the C compiler and Ninja that no
    // setting had named.
    QSettings settings;
    QCOMPARE(settings.value("compiler/armUseWsl").toBool(), true);
    QCOMPARE(settings.value("compiler/arm").toString(), home.path("bin/arm-linux-gnueabi-g++"));
    QCOMPARE(settings.value("compiler/armC").toString(), home.path("bin/arm-linux-gnueabi-gcc"));
    QCOMPARE(settings.value("compiler/wslNinja").toString(), home.path("bin/ninja"));
    QCOMPARE(settings.value("compiler/wslDistro").toString(), QString("Ubuntu"));
    QVERIFY(readFile(home.path("launcher.log")).startsWith("Ubuntu --exec /bin/sh -s -- "));
}

void WslProbeTest::listFindsUbuntuAfterAFailedProbe()
{
    Home home;
    // This name falls into the launcher's broken branch, so the first probe fails. The list then
    // offers Ubuntu-22.04 and Ubuntu, and the plain name is preferred.
    QSettings().setValue("compiler/wslDistro", "Ubuntu-broken");
    const Run run = buildWithLauncher(home, fakeLauncher(home));
    QCOMPARE(run.finished, QList<bool>{false});
    QVERIFY(run.output.contains("Проверяю WSL: Ubuntu…\n"));
    const QList<QByteArray> probes = readFile(home.path("launcher.log")).split('\n');
    QVERIFY(probes.at(0).startsWith("Ubuntu-broken --exec"));
    QVERIFY(probes.at(1).startsWith("Ubuntu --exec"));
    // The name that worked replaces the stored one, so the next build starts from it.
    QCOMPARE(QSettings().value("compiler/wslDistro").toString(), QString("Ubuntu"));
}

void WslProbeTest::noToolchainAsksForSetup()
{
    Home home;
    const QString launcher = fakeLauncher(home);
    // Every distribution is broken: the list offers Ubuntu, whose probe fails too.
    writeFile(launcher, readFile(launcher).replace("*broken*)", "*)"), true);
    const Run run = buildWithLauncher(home, launcher);
    QCOMPARE(run.finished, QList<bool>{false});
    // However many probes fail, the setup request comes once per build.
    QCOMPARE(run.setupReasons.size(), 1);
    QVERIFY(run.setupReasons.first().startsWith("Локальный комплект сборки EV3 пока не найден или неполон."));
    // The launcher's standard error is passed on to the build output.
    QVERIFY(run.output.contains("no toolchain here\n"));
    // A failed search must not leave the WSL mode switched on in the settings.
    QVERIFY(!QSettings().contains("compiler/armUseWsl"));
}

void WslProbeTest::translatesPaths()
{
    Home home;
    const QString launcher = fakeLauncher(home);
    BuildManager manager;
    manager.setWslLauncher(launcher);
    QStringList output;
    QObject::connect(&manager, &BuildManager::output, [&output](const QString &text) { output.append(text); });
    // The folder name holds a space, so this also checks that the path travels as a single
    // argument.
    QCOMPARE(manager.toLinuxPath(home.path("a b/x.cpp"), "Ubuntu"), "/mnt/c" + home.path("a b/x.cpp"));
    QCOMPARE(manager.toLinuxPath(home.path("untranslatable/x.cpp"), "Ubuntu"), QString());
    // Comparing the whole list shows that the successful call printed nothing and the failed one
    // exactly one message.
    QCOMPARE(output,
             QStringList{QString("WSL не смог преобразовать путь: %1\n\n").arg(home.path("untranslatable/x.cpp"))});
}

void WslProbeTest::nbcLookup()
{
    Home home;
    QString error;
    // With no setting the PATH search decides. The expected value comes from the same search, so
    // the check holds whether or not nbc is installed, and finding nothing leaves the error text
    // empty.
    QCOMPARE(nbcCompilerPath(&error), QStandardPaths::findExecutable("nbc"));
    QVERIFY(error.isEmpty());
    // A path the user has named is binding: when it is missing the result is empty with a message,
    // with no fallback to PATH.
    QSettings().setValue("tools/nbc", home.path("missing/nbc"));
    QCOMPARE(nbcCompilerPath(&error), QString());
    QCOMPARE(error, "Не найден указанный компилятор NBC: " + home.path("missing/nbc"));
    writeFile(home.path("mine/nbc"), "#!/bin/sh\n", true);
    QSettings().setValue("tools/nbc", home.path("mine/nbc"));
    QCOMPARE(findNbcCompiler(&error), home.path("mine/nbc"));
}

QTEST_MAIN(WslProbeTest)
#include "tst_wslprobe.moc"
