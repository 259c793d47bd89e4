// Ending a tool with all it started: helpers in the tool's own group, and
// helpers that moved to a group or session of their own (as Ninja's commands
// do). When endProcessTree returns, none of them lives.

#include "builds/ProcessTree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QUuid>

using namespace studio;

namespace {

// Living (not zombie) helpers: the sleeping script, the marker its argument.
int livingWith(const QString &marker)
{
    int count = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray s = stat.readAll();
        const int close = s.lastIndexOf(')');
        if (close < 0 || close + 2 >= s.size() || s.at(close + 2) == 'Z')
            continue;
        const QByteArray arguments = cmdline.readAll();
        if (arguments.contains(QByteArray("time.sleep(300)\0", 16) + marker.toUtf8()))
            ++count;
    }
    return count;
}

} // namespace

class ProcessTreeTest : public QObject
{
    Q_OBJECT

private slots:
    void everyHelperEnds_data();
    void everyHelperEnds();
    void finishedToolIsLeftAlone();
};

void ProcessTreeTest::everyHelperEnds_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("helpers");
    // MARK is replaced by a marker of the run; the helpers sleep with it in their arguments.
    const QString helper = QStringLiteral("/usr/bin/python3 -c 'import time; time.sleep(300)' MARK");
    QTest::newRow("helper in the tool's group") << helper + " & wait" << 1;
    QTest::newRow("helper in a session of its own") << "setsid " + helper + " & wait" << 1;
    QTest::newRow("both, one level down") << QStringLiteral("sh -c \"setsid %1 & %1 & wait\" & wait").arg(helper) << 2;
    QTest::newRow("helper whose parent has exited")
        << QStringLiteral("sh -c \"%1 &\"; wait; sleep 300").arg(helper) << 1;
}

void ProcessTreeTest::everyHelperEnds()
{
    QFETCH(QString, script);
    QFETCH(int, helpers);
    const QString marker = QStringLiteral("kv-tree-") + QUuid::createUuid().toString(QUuid::Id128);
    script.replace(QLatin1String("MARK"), marker);
    QProcess tool;
    // A failed check must not leave the helpers behind.
    struct Guard
    {
        QProcess &process;
        ~Guard() { endProcessTree(process); }
    } guard{tool};
    useOwnProcessGroup(tool);
    tool.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    QVERIFY(tool.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(livingWith(marker) >= helpers, 30000);
    endProcessTree(tool);
    QCOMPARE(tool.state(), QProcess::NotRunning);
    QCOMPARE(livingWith(marker), 0);
}

void ProcessTreeTest::finishedToolIsLeftAlone()
{
    QProcess tool;
    useOwnProcessGroup(tool);
    tool.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")});
    QVERIFY(tool.waitForFinished(30000));
    endProcessTree(tool);
    QCOMPARE(tool.exitCode(), 3);
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
}

QTEST_GUILESS_MAIN(ProcessTreeTest)
#include "tst_processtree.moc"
