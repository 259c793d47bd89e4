// Ending a build while the real compiler works: the program includes a named
// pipe nobody writes, so cc1plus waits in it until the build is cancelled or
// its step runs out of time. When finished(false) arrives, no process naming
// the test's folders lives any more and no pending file is left.

#include "builds/BuildManager.h"
#include "builds/ToolchainManifest.h"

#include "BuildFixture.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

using namespace studio;
using namespace buildfixture;

namespace {

// One process as /proc showed it. The state letter is kept for the failure message, to tell a
// sleeping process from a running one.
struct Living
{
    QString state;
    QStringList arguments;
};

// Processes that are not zombies, with their arguments.
QList<Living> livingProcesses()
{
    QList<Living> result;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        // The folders of /proc with a number for a name are processes; the others are passed over.
        bool number = false;
        entry.toInt(&number);
        if (!number)
            continue;
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(entry));
        // The process name stands in brackets and may hold spaces and brackets itself, so the last
        // ')' is the one to find. In "42 (a) b) S 1" the state S is two places after it. A process
        // that ended since the listing reads as empty, gives -1 and is passed over.
        const int close = stat.lastIndexOf(')');
        if (close < 0 || close + 2 >= stat.size())
            continue;
        const char state = stat.at(close + 2);
        // A zombie has ended and waits for its parent to collect it; it does no more work, so it
        // does not count as living.
        if (state == 'Z' || state == 'X')
            continue;
        const QByteArray cmdline = readFile(QStringLiteral("/proc/%1/cmdline").arg(entry));
        QStringList arguments;
        // The arguments are separated by zero bytes, and the one at the end gives an empty piece,
        // which is dropped.
        for (const QByteArray &a : cmdline.split('\0'))
            if (!a.isEmpty())
                arguments.append(QString::fromLocal8Bit(a));
        result.append({QString(QChar::fromLatin1(state)), arguments});
    }
    return result;
}

// Finds the processes whose arguments hold the folder's path as text, so the caller must use the
// same spelling that the tools were given.
QStringList processesNaming(const QString &folder)
{
    QStringList found;
    for (const Living &p : livingProcesses())
        if (p.arguments.join(' ').contains(folder))
            found.append(p.state + ' ' + p.arguments.join(' '));
    return found;
}

// g++ starts cc1plus for the compiling itself, so seeing g++ alone would be too early. The folder
// must be named too, or a compiler of another build on this machine would count.
bool compilerProperRuns(const QString &folder)
{
    for (const Living &p : livingProcesses())
        if (!p.arguments.isEmpty() && QFileInfo(p.arguments.first()).fileName() == QLatin1String("cc1plus")
            && p.arguments.join(' ').contains(folder))
            return true;
    return false;
}

// Hidden files are listed because a name may start with a dot, as in ".pending-1". Both forms are
// sought: "pending-" at the start, or ".pending-" anywhere in the name.
QStringList pendingFiles(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().startsWith(QLatin1String("pending-")) || it.fileName().contains(QLatin1String(".pending-")))
            found.append(it.filePath());
    }
    return found;
}

// A kit whose compiler is the real g++, with a copy of the runtime in which
// launcher.cpp includes the pipe: the compiler check stalls in cc1plus.
// With a flag file named, the check's own program fails once it exists.
QString stallingKit(const Home &home, const QString &pipe, const QString &failFlag)
{
    const QString app = home.path("app");
    const QString from = QStringLiteral(KV_SOURCE_DIR "/runtime");
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QByteArray bytes = readFile(path);
        // Put before the first line, so the compiler stops at the pipe before it reads anything
        // else of launcher.cpp.
        if (path == from + "/launcher.cpp")
            bytes.prepend("#include \"" + pipe.toUtf8() + "\"\n");
        writeFile(app + "/runtime" + path.mid(from.size()), bytes);
    }
    // The check's own program fails once the flag file is there.
    const QByteArray compiler = "#!/bin/sh\ncase \"$*\" in *compiler-check.cpp*) if [ -n \"" + failFlag.toUtf8()
                                + "\" ]; then\n  while [ ! -f \"" + failFlag.toUtf8()
                                + "\" ]; do sleep 0.05; done; exit 1\nfi ;; esac\nexec /usr/bin/g++ \"$@\"\n";
    // With an empty flag name the script goes straight to g++. With one, the call for
    // compiler-check.cpp looks for the file every 0.05 seconds and then exits with 1, while other
    // calls still reach g++ and stall in the pipe. exec puts g++ in the shell's place, so no extra
    // shell stays behind.
    writeFile(app + "/bin/g++", compiler, true);
    writeFile(app + "/bin/as", "#!/bin/sh\nexec /usr/bin/as \"$@\"\n", true);
    writeFile(app + "/bin/ld", "#!/bin/sh\nexec /usr/bin/ld \"$@\"\n", true);
    // The digest and the size are taken from the same bytes that were written as bin/g++, so a
    // change to the script keeps the manifest true.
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

} // namespace

class BuildCancelTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each row, a failed one included. The kit, the time scale and the
    // manifest cache outlive a manager, so they would otherwise reach the next row.
    void cleanup()
    {
        setPackagedToolchainsForTests(QString());
        BuildManager::setStepTimeScaleForTests(1.0);
        resetToolchainManifestCacheForTests();
    }
    void endsEveryToolOnceTheCompilerRuns_data();
    void endsEveryToolOnceTheCompilerRuns();
};

void BuildCancelTest::endsEveryToolOnceTheCompilerRuns_data()
{
    QTest::addColumn<QString>("route");
    QTest::newRow("desktop, cancel") << "desktop";
    QTest::newRow("brick, cancel") << "brick";
    QTest::newRow("compiler check, time-out") << "timeout";
    QTest::newRow("compiler check, a failed job") << "failed job";
}

// All four routes share one course: wait until cc1plus hangs in the pipe, end the build in the
// route's own way, then check what was left at the moment of the report.
void BuildCancelTest::endsEveryToolOnceTheCompilerRuns()
{
    QFETCH(QString, route);
    if (route == "brick" && QStandardPaths::findExecutable("arm-linux-gnueabi-g++").isEmpty())
        QFAIL("arm-linux-gnueabi-g++ is missing: run scripts/install-deps");
    Home home;
    // The temporary folder may be reached through a link. The process search compares text, so the
    // path is resolved once and used for the pipe and the sources.
    const QString root = QDir(home.dir.path()).canonicalPath();
    const QString pipe = root + "/stall";
    // Opening a named pipe for reading blocks until someone opens it for writing. Nobody does, so
    // the compiler waits without using the processor.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString source = root + "/p/robot.cpp";
    QVERIFY(writeFile(source, "#include \"" + pipe.toUtf8() + "\"\nint main() { return 0; }\n"));
    const QString failFlag = route == "failed job" ? root + "/fail-now" : QString();
    // These two routes stall in the check of the packaged compiler, through its launcher.cpp. The
    // other two stall in the user's program.
    if (route == "timeout" || route == "failed job") {
        setPackagedToolchainsForTests(stallingKit(home, pipe, failFlag));
        // Long enough for cc1plus to start, short enough for a test.
        BuildManager::setStepTimeScaleForTests(0.1);
    }

    BuildManager manager;
    QString log;
    connect(&manager, &BuildManager::output, this, [&](const QString &t) { log += t; });
    QStringList incomplete;
    connect(&manager, &BuildManager::installationIncomplete, this, [&](const QString &t) { incomplete += t; });
    int finishedCount = 0;
    // Starts as true, so the later check for false passes only if a report really set it.
    bool success = true;
    QStringList livingAtFinish;
    QStringList pendingAtFinish;
    // The processes and files are looked up inside the handler. A look after the wait would give
    // slow tools time to end and hide that the report came too soon.
    connect(&manager, &BuildManager::finished, this, [&](bool ok) {
        ++finishedCount;
        success = ok;
        livingAtFinish = processesNaming(root);
        pendingAtFinish = pendingFiles(root);
    });
    manager.build(source, root + "/p/build", route == "brick" ? BuildManager::Brick : BuildManager::Desktop);
    // An early end also stops the wait, and the next check then fails with the log instead of
    // running out the 240 seconds.
    QTRY_VERIFY2_WITH_TIMEOUT(compilerProperRuns(root) || finishedCount > 0, qPrintable(log), 240000);
    QVERIFY2(finishedCount == 0, qPrintable("the build ended before cc1plus ran:\n" + log));
    if (route == "timeout") {
        // Nothing is done here: the step's own shortened time limit has to end the build.
        QTRY_VERIFY_WITH_TIMEOUT(finishedCount > 0, 120000);
    } else if (route == "failed job") {
        // Making the file lets the waiting check job fail while cc1plus still hangs in the pipe,
        // so the build must end a job that would not end by itself.
        QVERIFY(writeFile(failFlag, ""));
        QTRY_VERIFY_WITH_TIMEOUT(finishedCount > 0, 120000);
    } else {
        manager.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(finishedCount > 0, 60000);
    }
    QCOMPARE(finishedCount, 1);
    QCOMPARE(success, false);
    // The messages are gathered in a list, so a size of 1 also shows that the user is told once.
    if (route == "timeout")
        QVERIFY2(incomplete.size() == 1 && incomplete.first().contains(QStringLiteral("превысила время ожидания")),
                 qPrintable(incomplete.join('\n') + log));
    if (route == "failed job")
        QVERIFY2(incomplete.size() == 1
                     && incomplete.first().contains(QStringLiteral("не прошёл автоматическую проверку")),
                 qPrintable(incomplete.join('\n') + log));
    // An empty list is compared instead of a count, so a failure can show which process was still
    // there.
    QCOMPARE(livingAtFinish, QStringList());
    QCOMPARE(pendingAtFinish, QStringList());
    QVERIFY(!manager.isBusy());
    // A second report that was still queued would be delivered here and raise the count to 2.
    QCoreApplication::processEvents();
    QCOMPARE(finishedCount, 1);
}

QTEST_MAIN(BuildCancelTest)
#include "tst_buildcancel.moc"
