// The runtime scripts' writer (runtime/atomic_file.py, and the copy the
// Arduino CLI stand-in carries) over a disk that fails at one step: the
// OSError names the file and the system's reason, the old file stays byte
// for byte and no temporary file is left.
#include "WriteFaults.h"
#include "core/PythonInterpreter.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;
using namespace studio::faults;

namespace {

// Loads the writer, writes argv[3] (or copies the file argv[4]) over argv[2],
// prints the error and exits 1 on failure.
const char *driver = R"(
import importlib.machinery, importlib.util, sys
loader = importlib.machinery.SourceFileLoader("writer", sys.argv[1])
spec = importlib.util.spec_from_loader("writer", loader)
writer = importlib.util.module_from_spec(spec)
loader.exec_module(writer)
try:
    if len(sys.argv) > 4:
        writer.copy_file(sys.argv[4], sys.argv[2])
    else:
        writer.write_file(sys.argv[2], sys.argv[3])
except OSError as e:
    print("%s: %s" % (e.filename, e.strerror))
    sys.exit(1)
)";

// Hidden entries are included because a leftover temporary file may start with a dot. The list is
// sorted since a directory is read in no fixed order, and two lists are compared below.
QStringList entriesBelow(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(folder).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

} // namespace

class RuntimeWritesTest : public QObject
{
    Q_OBJECT

    // Runs the driver; its exit code and output.
    int runDriver(const QStringList &arguments, QString *output)
    {
        QProcess process;
        // With both channels merged, a Python traceback ends up in the output too and shows in the
        // failure message.
        process.setProcessChannelMode(QProcess::MergedChannels);
        // -I keeps Python variables and user packages from the environment out, and -B stops the
        // loader from writing __pycache__ beside the loaded script. With -c, sys.argv[0] is "-c",
        // so the writer's path arrives as sys.argv[1].
        process.start(findPythonInterpreter(), QStringList{"-I", "-B", "-c", driver} + arguments);
        if (!process.waitForFinished(60000))
            return -1;
        *output = QString::fromUtf8(process.readAll()).trimmed();
        // A crash gives -1, as a hang does, and so cannot be mistaken for the 1 with which the
        // driver reports an OSError.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

private slots:
    void aFailedWriteKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<bool>("copy");
        QTest::addColumn<int>("fault");
        QTest::addColumn<qint64>("room");
        struct Row
        {
            const char *name;
            Fault fault;
            qint64 room;
        };
        // The second row lets 1000 bytes through before the disk is full, so the failure comes in
        // the middle of the 4000 asked for and not at their start.
        const Row rows[] = {
            {"no space at the first byte", Fault::NoSpace, 0},
            {"no space after 1000 bytes", Fault::NoSpace, 1000},
            {"fsync fails", Fault::SyncFails, 0},
            {"close fails", Fault::CloseFails, 0},
            {"rename fails", Fault::RenameFails, 0},
            {"read-only folder", Fault::ReadOnly, 0},
        };
        const struct
        {
            const char *name;
            const char *path;
            bool copy;
        } writers[] = {
            {"atomic_file.write_file", "runtime/atomic_file.py", false},
            {"atomic_file.copy_file", "runtime/atomic_file.py", true},
            {"arduino-cli write_file", "runtime/arduino/arduino-cli", false},
            {"arduino-cli copy_file", "runtime/arduino/arduino-cli", true},
        };
        // Four writers times six faults make 24 rows, named like "atomic_file.copy_file: fsync
        // fails". The fault travels as an int because its column is declared so.
        for (const auto &w : writers)
            for (const Row &row : rows)
                QTest::addRow("%s: %s", w.name, row.name)
                    << QString(KV_SOURCE_DIR "/") + w.path << w.copy << int(row.fault) << row.room;
    }

    void aFailedWriteKeepsTheOldFile()
    {
        QFETCH(QString, writer);
        QFETCH(bool, copy);
        QFETCH(int, fault);
        QFETCH(qint64, room);
        if (findPythonInterpreter().isEmpty())
            QSKIP("no Python here");
        QTemporaryDir scratch;
        // Links are resolved first, so a temporary folder reached through a link has one spelling,
        // both for the injected fault and for the path expected in the error.
        const QString base = QDir(scratch.path()).canonicalPath();
        const QString folder = base + "/out";
        const QString target = folder + "/image.bin";
        const QByteArray old = noise(3000, 21);
        QVERIFY(writeBytes(target, old));
        const QString source = base + "/source.bin";
        QVERIFY(writeBytes(source, noise(4000, 22)));
        // Taken before the fault, so a temporary file the writer leaves behind shows up as an
        // extra entry.
        const QStringList before = entriesBelow(folder);
        // The text is passed in both modes. The driver chooses by count: a fifth element of
        // sys.argv, the source path, makes it call copy_file instead of write_file.
        QStringList arguments{writer, target, QString::fromLatin1(noise(4000, 23))};
        if (copy)
            arguments << source;
        QString output;
        int code = 0;
        {
            // The fault lives only as long as this block. The file and folder are read back after
            // it, so the checks themselves do not run under it.
            InjectedFault injected(folder, Fault(fault), room);
            code = runDriver(arguments, &output);
        }
        QCOMPARE(code, 1);
        // Exit code 1 alone proves little, since Python also ends with 1 on an uncaught exception.
        // The message has to name the target, not a temporary file, and end with the reason of
        // this very fault.
        QVERIFY2(output.startsWith(target + ": ") && output.endsWith(faultReason(Fault(fault))), qPrintable(output));
        QCOMPARE(readBytes(target), old);
        QCOMPARE(entriesBelow(folder), before);
    }

    // Without a fault the file is replaced and keeps its mode.
    void aWriteReplacesTheFile_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addRow("atomic_file") << QString(KV_SOURCE_DIR "/runtime/atomic_file.py");
        QTest::addRow("arduino-cli") << QString(KV_SOURCE_DIR "/runtime/arduino/arduino-cli");
    }

    void aWriteReplacesTheFile()
    {
        QFETCH(QString, writer);
        if (findPythonInterpreter().isEmpty())
            QSKIP("no Python here");
        QTemporaryDir scratch;
        const QString target = scratch.filePath("image.bin");
        QVERIFY(writeBytes(target, "old"));
        // A mode a fresh file would hardly get: executable for the owner and closed to the group.
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QString output;
        QCOMPARE(runDriver({writer, target, "new text"}, &output), 0);
        QCOMPARE(readBytes(target), QByteArray("new text"));
        // Two bits are picked out. The owner's execute bit must survive, and the group's read bit,
        // which a new file under a common umask would have, must not appear.
        QCOMPARE(QFile::permissions(target) & (QFile::ExeOwner | QFile::ReadGroup),
                 QFileDevice::Permissions(QFile::ExeOwner));
        QCOMPARE(entriesBelow(scratch.path()), QStringList{"image.bin"});
    }
};

int main(int argc, char **argv)
{
    // This has to come before the application object is made and needs the raw argv, hence a
    // written-out main instead of a QTEST macro.
    preloadShim(argv);
    QCoreApplication app(argc, argv);
    RuntimeWritesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_runtimewrites.moc"
