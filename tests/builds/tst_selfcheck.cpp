// The first-run check of a packaged compiler kit, with this Linux build
// acting as a packaged installation (test switch): a kit whose compiler
// passes lets the user's build run; a wrong program format, a missing
// marker, a non-zero exit or a hang report the installation incomplete.

#include "builds/BuildManager.h"
#include "builds/ToolchainManifest.h"

#include "BuildFixture.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace studio;
using namespace buildfixture;

namespace {

// An application folder with the runtime and a kit whose compiler is g++
// behind a script; a "replacement" file stands in for every linked program.
QString makeKit(const Home &home)
{
    // The runtime is copied, not referred to, so a test can add files to it, as the prebuilt one
    // does, without touching the source tree.
    const QString app = home.path("app");
    const QString from = QStringLiteral(KV_SOURCE_DIR "/runtime");
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // mid() keeps the slash at the front of the remaining path, so the pieces join without
        // another one.
        writeFile(app + "/runtime" + path.mid(from.size()), readFile(path));
    }
    // A call with -o and without -c is a link. If flags/replacement exists, that file becomes the
    // output and g++ is not run; "-c a.cpp -o a.o" always goes to the real compiler. Thus a test
    // can swap the finished program while the compile steps stay genuine.
    const QByteArray compiler = QStringLiteral(R"sh(#!/bin/sh
out=""; link=1; prev=""
for a in "$@"; do
  [ "$prev" = "-o" ] && out=$a
  [ "$a" = "-c" ] && link=0
  prev=$a
done
if [ $link = 1 ] && [ -n "$out" ] && [ -f '%1/replacement' ]; then /bin/cp '%1/replacement' "$out"; exit 0; fi
exec /usr/bin/g++ "$@"
)sh")
                                    .arg(home.path("flags"))
                                    .toUtf8();
    writeFile(app + "/bin/g++", compiler, true);
    // The kit's own assembler and linker, as a real kit carries them.
    writeFile(app + "/bin/as", "#!/bin/sh\nexec /usr/bin/as \"$@\"\n", true);
    writeFile(app + "/bin/ld", "#!/bin/sh\nexec /usr/bin/ld \"$@\"\n", true);
    QDir().mkpath(home.path("flags"));
    // The size and digest come from the same bytes that were written as bin/g++, so the manifest
    // fits the kit. Changing the script needs no change here.
    const QJsonObject manifest{
        {"format", "pellamy-toolchains"},
        {"schemaVersion", 1},
        {"host", "windows-x86_64"},
        {"files", QJsonArray{QJsonObject{
                      {"path", "bin/g++"},
                      {"sha256", QString(QCryptographicHash::hash(compiler, QCryptographicHash::Sha256).toHex())},
                      {"size", double(compiler.size())}}}},
        {"desktop", QJsonObject{{"required", QJsonArray{}}, {"compiler", "bin/g++"}}},
        {"validation",
         QJsonObject{
             {"desktop",
              QJsonObject{{"status", "passed"}, {"runner", "wine"}, {"cpp17", true}, {"runtimeSmoke", true}}}}}};
    writeFile(app + "/toolchains/manifest.json", QJsonDocument(manifest).toJson());
    return app;
}

// Builds with the system's g++, not the kit's script, so a replacement file cannot affect its own
// making.
QByteArray compiled(const Home &home, const QByteArray &code)
{
    writeFile(home.path("stand-in.cpp"), code);
    QProcess cc;
    cc.start("g++", {home.path("stand-in.cpp"), "-o", home.path("stand-in")});
    cc.waitForFinished(60000);
    return readFile(home.path("stand-in"));
}

// The count is kept beside the result so that a test can demand exactly one finished signal, and
// each incomplete message is kept so that a second one is noticed.
struct Run
{
    int finishedCount = 0;
    bool success = false;
    QString log;
    QStringList incomplete;
};

Run build(BuildManager &manager, const QString &source, const QString &folder)
{
    Run run;
    // The receiver of both connections. It is destroyed when this function returns, which cuts
    // them; otherwise a second build with the same manager would call lambdas that refer to a Run
    // already gone.
    QObject context;
    QObject::connect(&manager, &BuildManager::output, &context, [&](const QString &t) { run.log += t; });
    QObject::connect(&manager, &BuildManager::installationIncomplete, &context,
                     [&](const QString &t) { run.incomplete += t; });
    QSignalSpy finished(&manager, &BuildManager::finished);
    manager.build(source, folder, BuildManager::Desktop);
    // The signal may have come during build() itself. Waiting then would be for another one and
    // take the full 240 seconds.
    if (finished.isEmpty())
        finished.wait(240000);
    // One more turn of the event loop lets a surplus finished signal arrive before the count is
    // taken.
    QTest::qWait(0);
    run.finishedCount = int(finished.size());
    run.success = !finished.isEmpty() && finished.at(0).at(0).toBool();
    return run;
}

} // namespace

class SelfCheckTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this after each test and each data row, failed ones included. The switches are
    // global to the process, so a kit folder or a shortened limit left set would reach the next
    // test.
    void cleanup()
    {
        setPackagedToolchainsForTests(QString());
        BuildManager::setStepTimeScaleForTests(1.0);
        resetToolchainManifestCacheForTests();
    }
    void passedCheckStartsTheUsersBuildOnce();
    void failures_data();
    void failures();
    void provenPrebuiltRuntimeIsLinked();
    void cancelDuringTheCheck();
};

void SelfCheckTest::passedCheckStartsTheUsersBuildOnce()
{
    Home home;
    setPackagedToolchainsForTests(makeKit(home));
    QVERIFY(writeFile(home.path("p/main.cpp"), "int main() { Print(\"hi\"); return 0; }\n"));
    BuildManager manager;
    const Run first = build(manager, home.path("p/main.cpp"), home.path("p/build"));
    QCOMPARE(first.finishedCount, 1);
    QVERIFY2(first.success, qPrintable(first.log + first.incomplete.join('\n')));
    QVERIFY(first.log.contains(QStringLiteral("Первый запуск: проверяю встроенный компилятор…\n")));
    QVERIFY(first.incomplete.isEmpty());
    // Running the result shows that the user's program was built and not only the check's own.
    QProcess program;
    program.start(home.path("p/build/program"), {});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.readAllStandardOutput(), QByteArray("hi\n"));

    // The same manager builds again. The check has passed for this kit, so its opening line must
    // not return.
    const Run second = build(manager, home.path("p/main.cpp"), home.path("p/build"));
    QVERIFY(second.success);
    QVERIFY(!second.log.contains(QStringLiteral("Первый запуск")));
}

void SelfCheckTest::failures_data()
{
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("shown");
    QByteArray elf32(64, '\0');
    // The literal is split because E is a hexadecimal digit: written as one, "\x7fE" would be read
    // as a single, longer escape.
    elf32.replace(0, 4,
                  "\x7f"
                  "ELF");
    // In the ELF header a 1 at offset 4 marks a 32-bit file, a 1 at offset 5 little-endian data,
    // and the 3 at offset 18 the Intel 386. The header names a wrong format, and there is no code
    // behind it.
    elf32[4] = 1;
    elf32[5] = 1;
    elf32[18] = 3;
    QTest::newRow("32-bit program") << elf32 << "встроенный компилятор не прошёл автоматическую проверку запуска"
                                    << "";
    // The right marker is printed and the exit code is wrong: the marker alone must not pass.
    QTest::newRow("marker but exit 1") << QByteArray(
        "#include <cstdio>\nint main() { std::puts(\"PELLAMY_DESKTOP_CPP17_OK\"); return 1; }\n")
                                       << "встроенный компилятор не прошёл автоматическую проверку запуска"
                                       << "PELLAMY_DESKTOP_CPP17_OK";
    // The program prints 20000 letters, of which the log may show 16000 and then a line break.
    QTest::newRow("output cut") << QByteArray(
        "#include <cstdio>\nint main() { for (int i = 0; i < 20000; ++i) std::putchar('x'); return 1; }\n")
                                << "встроенный компилятор не прошёл автоматическую проверку запуска"
                                << QString(16000, 'x') + "\n";
    QTest::newRow("hang") << QByteArray("#include <unistd.h>\nint main() { sleep(60); return 0; }\n")
                          << "проверка встроенного компилятора превысила время ожидания"
                          << "";
}

void SelfCheckTest::failures()
{
    QFETCH(QByteArray, program);
    QFETCH(QString, detail);
    QFETCH(QString, shown);
    Home home;
    setPackagedToolchainsForTests(makeKit(home));
    // The hand-made ELF bytes are used as they are; the other rows hold C++ source and are
    // compiled first.
    writeFile(home.path("flags/replacement"), program.startsWith("\x7f") ? program : compiled(home, program), true);
    // Only the hanging program needs the limit short; the others keep the
    // shipped one, so a slow compile on a busy machine cannot trip them.
    if (QByteArray(QTest::currentDataTag()) == "hang")
        BuildManager::setStepTimeScaleForTests(0.01);
    QVERIFY(writeFile(home.path("p/main.cpp"), "int main() { return 0; }\n"));
    BuildManager manager;
    const Run run = build(manager, home.path("p/main.cpp"), home.path("p/build"));
    QCOMPARE(run.finishedCount, 1);
    QVERIFY(!run.success);
    // The whole list is compared, so the message must come once and with the detail of this row.
    QCOMPARE(run.incomplete, QStringList{installationIncompleteMessage(detail)});
    if (!shown.isEmpty())
        QVERIFY2(run.log.contains(shown), qPrintable(run.log.right(200)));
    // The check above is not enough for the cut: 16000 letters and a line break also match the
    // tail of a longer run. That 16001 in a row are absent shows the limit was kept.
    if (shown.startsWith('x'))
        QVERIFY(!run.log.contains(QString(16001, 'x')));
    // The check comes before the user's build, so its failure must leave no program in the build
    // folder.
    QVERIFY(!QFile::exists(home.path("p/build/program")));
}

void SelfCheckTest::provenPrebuiltRuntimeIsLinked()
{
    Home home;
    const QString app = makeKit(home);
    const QString runtime = app + "/runtime";
    QDir().mkpath(runtime + "/desktop-prebuilt");
    // The objects are made with the same four flags the proof lists under compileFlags; a change
    // in one place needs the other changed too.
    for (const char *name : {"runtime", "launcher"}) {
        QProcess cc;
        cc.start("g++", {"-std=c++17", "-O0", "-g0", "-pthread", "-I", runtime, "-c", runtime + "/" + name + ".cpp",
                         "-o", home.path(QString(name) + ".o")});
        QVERIFY(cc.waitForFinished(120000));
        QCOMPARE(cc.exitCode(), 0);
    }
    QProcess ar;
    ar.start("ar", {"rcs", runtime + "/desktop-prebuilt/runtime.a", home.path("runtime.o"), home.path("launcher.o")});
    QVERIFY(ar.waitForFinished(30000));
    auto hash = [](const QString &path) {
        return QString(QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex());
    };
    // The proof lists a digest for each header, each .inc file and the two compiled sources, keyed
    // by the path relative to the runtime folder. The archive does not match the filter and has
    // its own entry.
    QJsonObject inputs;
    QDirIterator it(runtime, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        if (name.endsWith(".h") || name.endsWith(".inc") || name == "runtime.cpp" || name == "launcher.cpp")
            inputs.insert(QDir(runtime).relativeFilePath(path), hash(path));
    }
    // The digests tie the proof to this kit's manifest, this archive and these sources. It must
    // therefore be made last: touching one of those files afterwards would leave a digest that no
    // longer fits.
    const QJsonObject proof{{"format", "kelvaris-desktop-runtime"},
                            {"schemaVersion", 1},
                            {"compileFlags", QJsonArray{"-std=c++17", "-O0", "-g0", "-pthread"}},
                            {"toolchainSha256", hash(app + "/toolchains/manifest.json")},
                            {"windowsSmoke", true},
                            {"archiveSha256", hash(runtime + "/desktop-prebuilt/runtime.a")},
                            {"inputs", inputs}};
    QVERIFY(writeFile(runtime + "/desktop-prebuilt/proof.json", QJsonDocument(proof).toJson()));
    // The kit is switched on only now that the archive and the proof are in place.
    setPackagedToolchainsForTests(app);
    QVERIFY(writeFile(home.path("p/main.cpp"), "int main() { Print(\"prebuilt\"); return 0; }\n"));
    BuildManager manager;
    const Run run = build(manager, home.path("p/main.cpp"), home.path("p/build"));
    QVERIFY2(run.success, qPrintable(run.log));
    // A valid proof also stands for the compiler check.
    QVERIFY(!run.log.contains(QStringLiteral("Первый запуск")));
    // The user's wrapper is still compiled while runtime.cpp is not, so the runtime in the linked
    // program comes from the archive.
    QVERIFY(run.log.contains(QStringLiteral("Компиляция: student_wrapper.cpp")));
    QVERIFY(!run.log.contains(QStringLiteral("Компиляция: runtime.cpp")));
    QProcess program;
    program.start(home.path("p/build/program"), {});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.readAllStandardOutput(), QByteArray("prebuilt\n"));
}

void SelfCheckTest::cancelDuringTheCheck()
{
    Home home;
    setPackagedToolchainsForTests(makeKit(home));
    QVERIFY(writeFile(home.path("p/main.cpp"), "int main() { return 0; }\n"));
    BuildManager manager;
    QSignalSpy finished(&manager, &BuildManager::finished);
    QSignalSpy incomplete(&manager, &BuildManager::installationIncomplete);
    manager.build(home.path("p/main.cpp"), home.path("p/build"), BuildManager::Desktop);
    // Read straight after build(), with no event loop in between: the check begins inside the call
    // and shows as the ordinary compile step, so the cancel below falls into it.
    QCOMPARE(manager.currentStep(), BuildManager::DesktopCompiling);
    manager.cancel();
    // Gives signals that were queued by the cancel a chance to arrive, so the counts below would
    // catch a second finished or a late report.
    QTest::qWait(0);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    // Stopping the check says nothing about the kit, so the build ends as failed without calling
    // the installation incomplete.
    QCOMPARE(incomplete.size(), 0);
    QVERIFY(!manager.isBusy());
}

QTEST_MAIN(SelfCheckTest)
#include "tst_selfcheck.moc"
