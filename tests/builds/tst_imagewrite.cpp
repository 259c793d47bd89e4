// The installation's T2 and VEX build scripts compile for real and then
// cannot put the image where they were told: one line with the path and the
// system's reason, exit code 1, no traceback, no partial file; the VEX
// script also says {"error": "build"}.

#include "core/PythonInterpreter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Adjacent string literals are joined at compile time, so the stage folder is fixed when the test
// is built. The scripts run from there and not from the source tree.
const QString t2Script = QStringLiteral(KV_STAGE_DIR "/runtime/quelta/t2c/builder.py");
const QString vexScript = QStringLiteral(KV_STAGE_DIR "/runtime/vex/build.py");

// Creates the parent folders first and reports success only if every byte was accepted. The result
// of mkpath is not checked, as open() fails when the folder is absent.
bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestImageWrite : public QObject
{
    Q_OBJECT

private slots:
    void unwritableOutput_data();
    void unwritableOutput();
};

// Each obstacle is tried with both scripts, which gives eight rows, or six when run as root.
void TestImageWrite::unwritableOutput_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("where");
    for (const char *script : {"t2", "vex"}) {
        // Paths relative to the test folder: the output, then the path the message names.
        QTest::addRow("%s, a file where the folder should be", script) << script << "file/out.bin|file";
        QTest::addRow("%s, a folder where the image should be", script) << script << "image.bin|image.bin";
        // With "file" a plain file, "file/a" is the first folder that cannot be made, so the
        // message must name it and not the full output path.
        QTest::addRow("%s, a file deeper on the path", script) << script << "file/a/b/out.bin|file/a";
        // Permissions do not stop root.
        if (::geteuid() != 0)
            QTest::addRow("%s, read-only folder", script) << script << "readonly/out.bin|readonly/out.bin";
    }
}

void TestImageWrite::unwritableOutput()
{
    QFETCH(QString, script);
    QFETCH(QString, where);
    if (QStandardPaths::findExecutable("arm-none-eabi-g++").isEmpty())
        QFAIL("arm-none-eabi-g++ is missing: run scripts/install-deps");
    if (script == "t2" && !QFileInfo::exists(KV_STAGE_DIR "/runtime/quelta/t2c/firmware/lib/libt2-firmware.a"))
        QFAIL("the staged T2 firmware library is missing");
    QTemporaryDir dir;
    // "file/out.bin|file" gives the output path before the bar and the path expected in the
    // message after it, both placed under the temporary folder.
    const QString output = dir.filePath(where.section('|', 0, 0));
    const QString named = dir.filePath(where.section('|', 1, 1));
    // All three obstacles are set up for every row; the output path decides which one the script
    // runs into.
    QVERIFY(write(dir.filePath("file"), "not a folder"));
    QVERIFY(QDir().mkpath(dir.filePath("image.bin")));
    QVERIFY(QDir().mkpath(dir.filePath("readonly")));
    // The owner can still list and enter the folder but cannot create a file in it.
    QVERIFY(QFile::setPermissions(dir.filePath("readonly"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    QStringList arguments;
    QString source;
    if (script == "t2") {
        source = dir.filePath("prog.c");
        QVERIFY(
            write(source, "#define _TASK_1_ 1\n#include \"quelta.h\"\nvoid task1(void) { motorSetSpeed(1, 50); }\n"));
        // -I keeps PYTHON variables and the user's own packages out of the run, and -B keeps
        // Python from writing bytecode beside the staged scripts.
        arguments = {"-I", "-B", t2Script, "brick", source, output, "--board", "T2"};
    } else {
        source = dir.filePath("prog.cpp");
        QVERIFY(write(source, "#include \"vex.h\"\nint main() { return 0; }\n"));
        arguments = {"-I",  "-B",       vexScript, "--controller", "IQ2", "--language",
                     "cpp", "--source", source,    "--output",     output};
    }
    QProcess process;
    process.setProcessEnvironment(studio::pythonProcessEnvironment());
    process.start(studio::findPythonInterpreter(), arguments);
    QVERIFY(process.waitForFinished(120000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // Restored before the comparisons, because a failing one leaves the function at once.
    // QTemporaryDir could not delete a file left in a folder without write permission.
    QFile::setPermissions(dir.filePath("readonly"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Checked first, as the exit code means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    // The path is escaped because its dots would match any character. The anchor at the start lets
    // no traceback or other line stand before the message.
    const QRegularExpression line("^Не удалось записать " + QRegularExpression::escape(named) + ": [^\\n]+\\n$");
    if (script == "t2") {
        QVERIFY2(line.match(err).hasMatch(), qPrintable(err));
        QVERIFY(out.isEmpty());
    } else {
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const qsizetype reply = out.lastIndexOf("KELVARIS_VEX:");
        // lastIndexOf gives -1 for a missing marker. 0 is refused as well, since the message line
        // must come before the reply.
        QVERIFY2(reply > 0, qPrintable(out));
        QCOMPARE(out.mid(reply), QStringLiteral("KELVARIS_VEX:{\"error\": \"build\"}\n"));
        const QString before = out.left(reply);
        // Takes the last line before the reply. The search starts at size - 2 to step over the
        // closing newline: for "a\nb\n" it starts at 2, finds the newline at 1 and leaves "b\n".
        // With a single line, -1 + 1 takes the text from its start.
        const QString last = before.mid(before.lastIndexOf('\n', before.size() - 2) + 1);
        QVERIFY2(line.match(last).hasMatch(), qPrintable(out));
    }
    // The image.bin rows give this check its weight: their folder is writable, so a partial file
    // could be made there before the final step fails.
    QVERIFY(!QFileInfo::exists(output + ".part"));
}

QTEST_GUILESS_MAIN(TestImageWrite)
#include "tst_imagewrite.moc"
