// Steps of a build driven by stand-in tools: cancel in every step ends the
// build with exactly one finished; a source edited while it compiles is
// caught; the first compiler error of the EV3 compile step is repeated.

#include "builds/BuildManager.h"

#include "BuildFixture.h"

#include <QDirIterator>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace studio;
using namespace buildfixture;

namespace {

// g++ behind a script that can stall a compile or the link, or edit the
// program's source while the wrapper compiles, as flag files say.
QString stallingCompiler(const Home &home)
{
    // The script ends by replacing itself with this real g++, so arguments and exit code pass
    // through unchanged.
    const QString gxx = QStandardPaths::findExecutable("g++");
    // A compile also has -o on its command line, so -c is tested first; what is left with -o is
    // the link. The "edit" flag file holds the path of the source to append to, and this happens
    // before the real compiler starts. The two-argument arg() fills both places in one pass, so a
    // percent sign in the folder name is not expanded again.
    const QString script = QStringLiteral(R"sh(#!/bin/sh
flags='%1'
for a in "$@"; do
  case "$a" in
    *student_wrapper.cpp) if [ -f "$flags/edit" ]; then echo '// edited' >> "$(cat "$flags/edit")"; fi ;;
  esac
done
case " $* " in
  *" -c "*) [ -f "$flags/slow-compile" ] && sleep 30 ;;
  *" -o "*) [ -f "$flags/slow-link" ] && sleep 30 ;;
esac
exec '%2' "$@"
)sh")
                               .arg(home.path("flags"), gxx);
    writeFile(home.path("tools/stall-g++"), script.toUtf8(), true);
    // The flags folder starts empty, and the script then behaves like plain g++ until a test puts
    // a flag file there.
    QDir().mkpath(home.path("flags"));
    return home.path("tools/stall-g++");
}

QStringList pendingFiles(const QStringList &roots)
{
    QStringList found;
    for (const QString &root : roots) {
        // Without QDir::Hidden, entries whose name starts with a dot would be passed over.
        // ".pending-" is looked for in the whole path, so files inside a pending folder are found
        // as well.
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            if (it.next().contains(".pending-") || it.fileName().startsWith("pending-"))
                found.append(it.filePath());
    }
    return found;
}

// cmake and a cross compiler that only pretend: configure writes the cache
// files, the build prints compiler lines and fails (or stalls first).
void fakeBrickTools(const Home &home, const QByteArray &buildOutput)
{
    // The output goes through a file and cat, so quotes and backticks in it need no shell
    // escaping.
    writeFile(home.path("tools/compile-output.txt"), buildOutput);
    // Each run records its arguments one per line in last-arguments. A configure run also copies
    // them to configure-arguments, because the build run that follows overwrites the first file.
    // The folder after -B gets an empty CMakeCache.txt and build.ninja as the traces of a
    // configure. A --build run prints the prepared output and exits with 1, so a brick build with
    // these tools cannot succeed.
    const QString cmake = QStringLiteral(R"sh(#!/bin/sh
printf '%s\n' "$@" > '%1/last-arguments'
if [ "$1" = "--build" ]; then
  [ -f '%1/slow-build' ] && sleep 30
  cat '%2'
  exit 1
fi
cp '%1/last-arguments' '%1/configure-arguments'
while [ $# -gt 0 ]; do
  if [ "$1" = "-B" ]; then : > "$2/CMakeCache.txt"; : > "$2/build.ninja"; fi
  shift
done
exit 0
)sh")
                              .arg(home.path("flags"), home.path("tools/compile-output.txt"));
    writeFile(home.path("tools/cmake"), cmake.toUtf8(), true);
    writeFile(home.path("tools/arm-fake-g++"), "#!/bin/sh\nexit 0\n", true);
    writeFile(home.path("tools/arm-fake-gcc"), "#!/bin/sh\nexit 0\n", true);
    QDir().mkpath(home.path("flags"));
    QSettings s;
    s.setValue("compiler/cmake", home.path("tools/cmake"));
    // The ninja setting names the same script; the pretended build does not start ninja itself.
    s.setValue("compiler/ninja", home.path("tools/cmake"));
    s.setValue("compiler/arm", home.path("tools/arm-fake-g++"));
}

} // namespace

// Drives a whole BuildManager through its steps and watches its signals. Scripts take the place of
// the tools: stallingCompiler wraps the real g++ for desktop builds, fakeBrickTools replaces cmake
// and the cross compiler for brick builds. Both read flag files, so a test first writes the
// settings and flags, then calls build(), waits for the step it wants and acts there. After a
// cancel the event loop runs once more before finished is counted, since a late process signal
// could send it a second time.
class BuildStepsTest : public QObject
{
    Q_OBJECT

private slots:
    void cancelWhileCompiling();
    void cancelWhileLinking();
    void cancelWhileReusingTheProgram();
    void cancelWhileIdleIsSilent();
    void sourceEditedDuringItsCompileIsCaught();
    void busyBuildIsDropped();
    void brickCompileRepeatsItsFirstError_data();
    void brickCompileRepeatsItsFirstError();
    void cancelWhileBrickCompiles();
    void semicolonsInPathsStayInOneListItem();
};

void BuildStepsTest::cancelWhileCompiling()
{
    Home home;
    QSettings().setValue("compiler/desktop", stallingCompiler(home));
    writeFile(home.path("flags/slow-compile"), "");
    QVERIFY(writeFile(home.path("p/a.cpp"), "int main() { return 0; }\n"));
    BuildManager manager;
    QSignalSpy finished(&manager, &BuildManager::finished);
    manager.build(home.path("p/a.cpp"), home.path("p/build"), BuildManager::Desktop);
    // Checked without running the event loop: build() has already entered the compile step when it
    // returns.
    QCOMPARE(manager.currentStep(), BuildManager::DesktopCompiling);
    QVERIFY(finished.isEmpty());
    manager.cancel();
    // In this step cancel() reports finished before it returns, with no event loop in between.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    // Lets queued events through, such as the end of the killed compiler, which must not report
    // the build again.
    QTest::qWait(0);
    QCOMPARE(finished.size(), 1);
    QVERIFY(!manager.isBusy());
    // A cancelled compile must leave no half-written file, neither in the build folder nor in the
    // shared cache.
    QCOMPARE(pendingFiles({home.path("p/build"), home.path(".cache")}), QStringList());
}

void BuildStepsTest::cancelWhileLinking()
{
    Home home;
    QSettings().setValue("compiler/desktop", stallingCompiler(home));
    writeFile(home.path("flags/slow-link"), "");
    QVERIFY(writeFile(home.path("p/a.cpp"), "int main() { return 0; }\n"));
    BuildManager manager;
    QSignalSpy finished(&manager, &BuildManager::finished);
    manager.build(home.path("p/a.cpp"), home.path("p/build"), BuildManager::Desktop);
    // The wait also ends on finished, so a compile that fails by itself is caught by the next line
    // at once instead of after the full timeout.
    QTRY_VERIFY_WITH_TIMEOUT(manager.currentStep() == BuildManager::DesktopLinking || !finished.isEmpty(), 240000);
    QVERIFY(finished.isEmpty());
    manager.cancel();
    // Unlike the compile case, finished may arrive after cancel() returns, so it is waited for.
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 30000);
    QTest::qWait(0);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    // The second argument names the program path even though the build was cancelled and failed.
    QCOMPARE(finished.at(0).at(1).toString(), home.path("p/build/program"));
    QCOMPARE(pendingFiles({home.path("p/build"), home.path(".cache")}), QStringList());
}

void BuildStepsTest::cancelWhileReusingTheProgram()
{
    Home home;
    QVERIFY(writeFile(home.path("p/a.cpp"), "int main() { return 0; }\n"));
    BuildManager manager;
    QSignalSpy finished(&manager, &BuildManager::finished);
    // The first build has to succeed, as it leaves the program that the second one can reuse.
    manager.build(home.path("p/a.cpp"), home.path("p/build"), BuildManager::Desktop);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 240000);
    QVERIFY(finished.at(0).at(0).toBool());
    finished.clear();
    manager.build(home.path("p/a.cpp"), home.path("p/build"), BuildManager::Desktop);
    // Reuse is a step of its own: success has not been reported yet when build() returns, which
    // leaves a moment to cancel.
    QCOMPARE(manager.currentStep(), BuildManager::DesktopCached);
    manager.cancel();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    // Two turns of the event loop give an already queued success the chance to show up. It must
    // not follow the failure reported by cancel().
    QTest::qWait(0);
    QTest::qWait(0);
    QCOMPARE(finished.size(), 1);
}

void BuildStepsTest::cancelWhileIdleIsSilent()
{
    Home home;
    QVERIFY(writeFile(home.path("p/a.cpp"), "int main() { return 0; }\n"));
    BuildManager manager;
    QSignalSpy finished(&manager, &BuildManager::finished);
    // With no build running there is nothing to finish. The build afterwards shows that the early
    // cancel is not remembered and applied to it.
    manager.cancel();
    QCOMPARE(finished.size(), 0);
    manager.build(home.path("p/a.cpp"), home.path("p/build"), BuildManager::Desktop);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 240000);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
}

void BuildStepsTest::sourceEditedDuringItsCompileIsCaught()
{
    Home home;
    QSettings().setValue("compiler/desktop", stallingCompiler(home));
    const QString source = home.path("p/a.cpp");
    QVERIFY(writeFile(source, "int main() { return 0; }\n"));
    // The flag file contains the path of the source, and the script appends a comment line to that
    // file while the wrapper compiles. The program stays valid C++, so the compiler does not fail;
    // only the build's own comparison can notice the change.
    writeFile(home.path("flags/edit"), source.toUtf8());
    BuildManager manager;
    QString log;
    connect(&manager, &BuildManager::output, this, [&](const QString &t) { log += t; });
    QSignalSpy finished(&manager, &BuildManager::finished);
    manager.build(source, home.path("p/build"), BuildManager::Desktop);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 240000);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QVERIFY2(log.contains(QStringLiteral("Исходники изменились во время сборки. Запусти программу ещё раз.\n")),
             qPrintable(log));
    // No object.json may be recorded. A record would let a later build reuse an object whose
    // source text is no longer certain.
    QDirIterator records(home.path("p/build/.desktop-objects"), {"object.json"}, QDir::Files,
                         QDirIterator::Subdirectories);
    QVERIFY(!records.hasNext());
    QCOMPARE(pendingFiles({home.path("p/build")}), QStringList());
    // The build stops before a program appears, so nothing outdated can be started.
    QVERIFY(!QFile::exists(home.path("p/build/program")));
}

void BuildStepsTest::busyBuildIsDropped()
{
    Home home;
    QSettings().setValue("compiler/desktop", stallingCompiler(home));
    writeFile(home.path("flags/slow-compile"), "");
    QVERIFY(writeFile(home.path("p/a.cpp"), "int main() { return 0; }\n"));
    BuildManager manager;
    QSignalSpy finished(&manager, &BuildManager::finished);
    QSignalSpy out(&manager, &BuildManager::output);
    manager.build(home.path("p/a.cpp"), home.path("p/build"), BuildManager::Desktop);
    // Counted after the first build() has printed its opening lines, so any further output comes
    // from the second call.
    const qsizetype shown = out.size();
    // Another folder and another target make no difference: while a build runs, the call is
    // dropped without output and without a finished of its own.
    manager.build(home.path("p/a.cpp"), home.path("p/other"), BuildManager::Brick);
    QCOMPARE(out.size(), shown);
    QCOMPARE(finished.size(), 0);
    QVERIFY(manager.isBusy());
    manager.cancel();
    // The one finished belongs to the first build; the dropped call adds none.
    QCOMPARE(finished.size(), 1);
}

void BuildStepsTest::brickCompileRepeatsItsFirstError_data()
{
    QTest::addColumn<QByteArray>("compilerOutput");
    QTest::addColumn<QByteArray>("repeated");
    // The warning is skipped and the second error ignored. The two leading blanks are removed from
    // the repeated line.
    QTest::newRow("first of several, warnings skipped")
        << QByteArray("a.cpp:1:1: warning: unused\n  a.cpp:2:5: error: first\na.cpp:3:1: error: second\n")
        << QByteArray("a.cpp:2:5: error: first");
    QTest::newRow("fatal error") << QByteArray("x.cpp:1:10: fatal error: gone.h: No such file\n")
                                 << QByteArray("x.cpp:1:10: fatal error: gone.h: No such file");
    // A linker message has no "error:" in it and is recognised all the same.
    QTest::newRow("linker") << QByteArray("ld: main.o: undefined reference to `f()'\n")
                            << QByteArray("ld: main.o: undefined reference to `f()'");
    // The prefix has 18 bytes, so the line is 3018 bytes long and is cut to 2048, which leaves
    // 2030 of the x characters.
    QTest::newRow("cut at 2048 bytes") << (QByteArray("b.cpp:1:1: error: ") + QByteArray(3000, 'x') + '\n')
                                       << (QByteArray("b.cpp:1:1: error: ") + QByteArray(3000, 'x')).left(2048);
    // The build still fails, but no line qualifies, so the stored error is empty and nothing is
    // repeated.
    QTest::newRow("no error line") << QByteArray("ninja: build stopped\n") << QByteArray();
}

void BuildStepsTest::brickCompileRepeatsItsFirstError()
{
    QFETCH(QByteArray, compilerOutput);
    QFETCH(QByteArray, repeated);
    Home home;
    fakeBrickTools(home, compilerOutput);
    QVERIFY(writeFile(home.path("b/robot.cpp"), "int main() { return 0; }\n"));
    BuildManager manager;
    QString log;
    connect(&manager, &BuildManager::output, this, [&](const QString &t) { log += t; });
    QSignalSpy finished(&manager, &BuildManager::finished);
    manager.build(home.path("b/robot.cpp"), home.path("b/build"), BuildManager::Brick);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 60000);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(manager.firstCompilerErrorLine(), repeated);
    // Without an error line the log ends with the tool output itself. Otherwise the error follows
    // once more as the last line, where it is not buried under later messages.
    if (repeated.isEmpty())
        QVERIFY(log.endsWith(QString::fromLatin1(compilerOutput)));
    else
        QVERIFY2(log.endsWith(QString::fromLatin1(compilerOutput) + QString::fromLatin1(repeated) + "\n"),
                 qPrintable(log.right(300)));
}

void BuildStepsTest::cancelWhileBrickCompiles()
{
    Home home;
    fakeBrickTools(home, "ok\n");
    // Makes just the --build run stall; the configure run before it passes at full speed.
    writeFile(home.path("flags/slow-build"), "");
    QVERIFY(writeFile(home.path("b/robot.cpp"), "int main() { return 0; }\n"));
    BuildManager manager;
    QSignalSpy finished(&manager, &BuildManager::finished);
    // Watches that a cancel is not mistaken for a missing toolchain, which would ask the user to
    // set one up.
    QSignalSpy setup(&manager, &BuildManager::brickToolchainSetupRequired);
    manager.build(home.path("b/robot.cpp"), home.path("b/build"), BuildManager::Brick);
    QTRY_VERIFY_WITH_TIMEOUT(manager.currentStep() == BuildManager::Compile, 30000);
    manager.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 30000);
    QTest::qWait(0);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(finished.at(0).at(1).toString(), home.path("b/build/program.elf"));
    QCOMPARE(setup.size(), 0);
    // The configure step succeeded: its stamp stays for the next build.
    QCOMPARE(readFile(home.path("b/build/studio-configure.sha256")).size(), 64);
}

void BuildStepsTest::semicolonsInPathsStayInOneListItem()
{
    Home home;
    fakeBrickTools(home, "");
    QVERIFY(writeFile(home.path("b/robot.cpp"), "int main() { return 0; }\n"));
    // CMake separates list items with ';', so this path passed as it is would become two items,
    // neither of which exists.
    QVERIFY(writeFile(home.path("b/a;b/extra.c"), "int x;\n"));
    BuildManager manager;
    manager.setExtraSources({home.path("b/a;b/extra.c")});
    QSignalSpy finished(&manager, &BuildManager::finished);
    manager.build(home.path("b/robot.cpp"), home.path("b/build"), BuildManager::Brick);
    QTRY_VERIFY_WITH_TIMEOUT(manager.currentStep() == BuildManager::Compile || !finished.isEmpty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 30000);
    // The configure run's arguments were overwritten by the compile run: run configure alone.
    // CMake sees the folder and the file through aliases without ';'.
    const QString configureLog = QString::fromUtf8(readFile(home.path("flags/configure-arguments")));
    // Returns the text after "-Dname=" in the recorded arguments; the 3 covers "-D" and "=".
    // "missing" has no ';' and would pass the first check below, but it fails the comparison of
    // canonical paths.
    auto value = [&](const QString &name) {
        for (const QString &line : configureLog.split('\n'))
            if (line.startsWith("-D" + name + "="))
                return line.mid(name.size() + 3);
        return QString("missing");
    };
    const QString source = value("STUDENT_EXTRA_SOURCES");
    const QString folder = value("STUDENT_EXTRA_SOURCE_DIRS");
    QVERIFY2(!source.contains(';') && !folder.contains(';'), qPrintable(configureLog));
    // The aliases differ in spelling but must lead to the same file and folder, which
    // canonicalFilePath() shows by resolving links.
    QCOMPARE(QFileInfo(source).canonicalFilePath(), QFileInfo(home.path("b/a;b/extra.c")).canonicalFilePath());
    // CMake chooses the language by the suffix, so the alias of a C file has to keep its .c.
    QVERIFY(source.endsWith(".c"));
    QCOMPARE(QFileInfo(folder).canonicalFilePath(), QFileInfo(home.path("b/a;b")).canonicalFilePath());
}

QTEST_MAIN(BuildStepsTest)
#include "tst_buildsteps.moc"
