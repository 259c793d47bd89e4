// The WSL bridge's plain parts: quoting, the setup command, output decoding,
// the probe's answers and the distribution list; the probe script itself
// runs under /bin/sh against stand-in compilers answering -dumpmachine.

#include "builds/WslBridge.h"

#include "BuildFixture.h"

#include <QProcess>
#include <QSettings>
#include <QTest>

using namespace studio;
using namespace buildfixture;

namespace {

// A compiler that answers -dumpmachine with the target and --version.
void fakeCompiler(const QString &path, const QByteArray &target)
{
    writeFile(path,
              "#!/bin/sh\ncase \"$1\" in -dumpmachine) echo " + target + ";; --version) echo fake 1.0;; esac\nexit 0\n",
              true);
}

struct Probe
{
    int exitCode = -1;
    QByteArray out;
};

// Feeds the script to the shell through standard input: -s makes sh read its commands there, and
// what follows -- becomes $1, $2 and so on. The argument list built by wslProbeArguments ends the
// same way, so the script sees the same positions here as behind the launcher.
Probe runProbe(const Home &home, const QStringList &arguments)
{
    QProcess sh;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", home.path("bin")); // only the stand-ins, no real cmake or ninja
    // Emptied so that the machine's own value cannot leak in; the tests then pass the fallback
    // name to the parser themselves.
    env.insert("WSL_DISTRO_NAME", "");
    sh.setProcessEnvironment(env);
    sh.start("/bin/sh", QStringList{"-s", "--"} + arguments);
    sh.write(wslProbeScript().toUtf8());
    // The end of input is what tells sh that the script is complete; with the channel open it
    // could sit waiting for more commands.
    sh.closeWriteChannel();
    sh.waitForFinished(30000);
    return {sh.exitCode(), sh.readAllStandardOutput()};
}

} // namespace

class WslBridgeTest : public QObject
{
    Q_OBJECT

private slots:
    void quote_data();
    void quote();
    void setupCommandNamesTheDistribution();
    void decodesUtf16WithByteOrderMarks();
    void probeFindsASoftFloatCompiler();
    void probeRefusesHardFloatAndCustomStopsAtOnce();
    void probeArgumentsInOrder();
    void probeOutputWithEmptyDistribution();
    void distributionCandidates_data();
    void distributionCandidates();
};

void WslBridgeTest::quote_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "C:\\Kelvaris"
                           << "'C:\\Kelvaris'";
    // Inside PowerShell's single quotes an apostrophe is written twice, so the two in this name
    // become four and the outer pair is added around them.
    QTest::newRow("apostrophe") << "O'Brien's"
                                << "'O''Brien''s'";
    QTest::newRow("empty") << ""
                           << "''";
}

void WslBridgeTest::quote()
{
    QFETCH(QString, text);
    QFETCH(QString, quoted);
    QCOMPARE(powershellQuote(text), quoted);
}

void WslBridgeTest::setupCommandNamesTheDistribution()
{
    Home home;
    const QString plain = wslSetupCommand();
    QVERIFY2(plain.startsWith("powershell -NoProfile -ExecutionPolicy Bypass -File '"), qPrintable(plain));
    QVERIFY(plain.endsWith("setup-ev3-wsl.ps1'"));
    // The spaces around the stored name must not reach the command: the expected suffix holds the
    // trimmed name, quoted, after the same text as without the setting.
    QSettings().setValue("compiler/wslDistro", "  Ubuntu-22.04 ");
    QCOMPARE(wslSetupCommand(), plain + " -Distribution 'Ubuntu-22.04'");
}

void WslBridgeTest::decodesUtf16WithByteOrderMarks()
{
    QByteArray utf16 = "\xff\xfe";
    // Low byte first, as the mark FF FE announces: U (0x55) is written as 55 00. The extra U+FEFF
    // in the middle must vanish from the decoded text just like the leading one.
    for (QChar c : QString("Ubuntu\r\n") + QChar(0xFEFF) + QString("Debian"))
        utf16 += char(c.unicode() & 0xff), utf16 += char(c.unicode() >> 8);
    utf16 += 'x'; // an odd trailing byte
    QCOMPARE(decodeWslOutput(utf16), QString("Ubuntu\r\nDebian"));
    // Without a mark the bytes are taken as plain text, and the line end stays.
    QCOMPARE(decodeWslOutput("Ubuntu\n"), QString("Ubuntu\n"));
}

void WslBridgeTest::probeFindsASoftFloatCompiler()
{
    Home home;
    fakeCompiler(home.path("bin/arm-linux-gnueabi-g++"), "arm-linux-gnueabi");
    fakeCompiler(home.path("bin/arm-linux-gnueabi-gcc"), "arm-linux-gnueabi");
    fakeCompiler(home.path("bin/cmake"), "x");
    fakeCompiler(home.path("bin/ninja"), "x");
    // Any options other than -a -u make this exit 2, so a changed call in the script shows up as a
    // failure. Otherwise the third argument gets a prefix: /p/a.cpp becomes /mnt/c/p/a.cpp.
    writeFile(home.path("bin/wslpath"), "#!/bin/sh\n[ \"$1 $2\" = '-a -u' ] || exit 2\necho \"/mnt/c$3\"\n", true);
    const Probe probe =
        runProbe(home, {home.path("bin/arm-linux-gnueabi-g++"), "", "", "", "auto", "/p/a.cpp", "/p/out"});
    QCOMPARE(probe.exitCode, 0);
    const WslProbeResult result = parseWslProbeOutput(probe.out, "Ubuntu");
    // Only the C++ compiler was named; the three empty arguments were filled from PATH. The fifth
    // entry is the name given to the parser, as the script knew none.
    QCOMPARE(result.toolchain,
             (QStringList{home.path("bin/arm-linux-gnueabi-g++"), home.path("bin/arm-linux-gnueabi-gcc"),
                          home.path("bin/cmake"), home.path("bin/ninja"), "Ubuntu"}));
    QCOMPARE(result.translatedPaths, (QStringList{"/mnt/c/p/a.cpp", "/mnt/c/p/out"}));

    // Without Ninja the compiler is reported but not accepted.
    QFile::remove(home.path("bin/ninja"));
    // Neither way to Ninja is open now: the named path does not exist and the copy on PATH was
    // just removed.
    const Probe missing = runProbe(home, {home.path("bin/arm-linux-gnueabi-g++"), "", "", "/nowhere/ninja", "auto"});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY(missing.out.contains("PELLAMY_MISSING_TOOLS\t" + home.path("bin/arm-linux-gnueabi-g++").toUtf8()));
    QVERIFY(!parseWslProbeOutput(missing.out, "Ubuntu").toolchainLine);
}

void WslBridgeTest::probeRefusesHardFloatAndCustomStopsAtOnce()
{
    Home home;
    fakeCompiler(home.path("bin/arm-linux-gnueabihf-g++"), "arm-linux-gnueabihf");
    fakeCompiler(home.path("bin/arm-linux-gnueabihf-gcc"), "arm-linux-gnueabihf");
    fakeCompiler(home.path("bin/arm-c4ev3-linux-uclibceabi-g++"), "arm-c4ev3-linux-uclibceabi");
    fakeCompiler(home.path("bin/arm-c4ev3-linux-uclibceabi-gcc"), "arm-c4ev3-linux-uclibceabi");
    fakeCompiler(home.path("bin/cmake"), "x");
    fakeCompiler(home.path("bin/ninja"), "x");
    const QString hard = home.path("bin/arm-linux-gnueabihf-g++");
    // A usable uclibc compiler is on PATH in both runs. The custom mode must still stop at the
    // named one, while auto passes over it and goes on searching.
    const Probe custom = runProbe(home, {hard, "", "", "", "custom"});
    QCOMPARE(custom.exitCode, 1);
    QVERIFY(!custom.out.contains("PELLAMY_TOOLCHAIN"));
    const Probe automatic = runProbe(home, {hard, "", "", "", "auto"});
    QCOMPARE(automatic.exitCode, 0);
    QCOMPARE(parseWslProbeOutput(automatic.out, "").toolchain.value(0),
             home.path("bin/arm-c4ev3-linux-uclibceabi-g++"));
}

void WslBridgeTest::probeArgumentsInOrder()
{
    // Empty tool paths stay in the list as empty arguments; dropping them would shift the mode and
    // the files to other positions. The false flag gives the mode word auto.
    QCOMPARE(wslProbeArguments("Ubuntu", "/g++", "/gcc", "", "", false, {"/a.cpp"}),
             (QStringList{"--distribution", "Ubuntu", "--exec", "/bin/sh", "-s", "--", "/g++", "/gcc", "", "", "auto",
                          "/a.cpp"}));
    // Without a name the --distribution pair is left out whole, so the list begins at --exec.
    QCOMPARE(wslProbeArguments("", "", "", "", "", true, {}).mid(0, 4), (QStringList{"--exec", "/bin/sh", "-s", "--"}));
}

void WslBridgeTest::probeOutputWithEmptyDistribution()
{
    // The toolchain line ends in a tab, so its fifth field is empty and the caller's name fills
    // it. Path numbers must follow on: after 0 comes 1, so the line numbered 5 is skipped.
    const QByteArray out = "PELLAMY_DISTRO\t\nPELLAMY_TOOLCHAIN\t/g++\t/gcc\t/cmake\t/ninja\t\nPELLAMY_PATH\t0\t/a\n"
                           "PELLAMY_PATH\t5\t/skipped\nPELLAMY_PATH\t1\t/b\n";
    const WslProbeResult r = parseWslProbeOutput(out, "Ubuntu-20.04");
    QCOMPARE(r.toolchain, (QStringList{"/g++", "/gcc", "/cmake", "/ninja", "Ubuntu-20.04"}));
    QCOMPARE(r.translatedPaths, (QStringList{"/a", "/b"}));
    QCOMPARE(parseWslProbeOutput("PELLAMY_DISTRO\tDebian\n", "Ubuntu").distribution, QString("Debian"));
}

void WslBridgeTest::distributionCandidates_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QStringList>("tried");
    QTest::addColumn<QString>("candidate");
    QByteArray utf16 = "\xff\xfe";
    for (QChar c : QString("Ubuntu-22.04\r\nUbuntu\r\nUbuntu-24.04\r\n"))
        utf16 += char(c.unicode() & 0xff), utf16 += char(c.unicode() >> 8);
    QTest::newRow("plain Ubuntu wins") << utf16 << QStringList{"Debian"} << "Ubuntu";
    // With no plain Ubuntu the last versioned entry of the list is taken.
    QTest::newRow("last versioned") << QByteArray("Ubuntu-20.04\nUbuntu-22.04\n") << QStringList{} << "Ubuntu-22.04";
    // The match ignores case, so ubuntu-x is offered once Ubuntu has been tried.
    QTest::newRow("tried skipped") << QByteArray("Ubuntu\nubuntu-x\n") << QStringList{"Ubuntu"} << "ubuntu-x";
    QTest::newRow("none") << QByteArray("Debian\n") << QStringList{} << "";
}

void WslBridgeTest::distributionCandidates()
{
    QFETCH(QByteArray, list);
    QFETCH(QStringList, tried);
    QFETCH(QString, candidate);
    QCOMPARE(wslDistributionCandidate(list, tried), candidate);
}

QTEST_MAIN(WslBridgeTest)
#include "tst_wslbridge.moc"
