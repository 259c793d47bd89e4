// The VEX IQ build script's command lines and replies, the export of IQ1
// programs, and runtime/vex/build.py itself with the ARM compiler and a
// stand-in vexcom that records its calls and answers from a scenario.

#include "builds/VexBuild.h"
#include "core/PythonInterpreter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace studio;

namespace {

// The script is taken from the stage folder, while the test vexcom comes from the source tree.
// Both macros must be string literals, since they are joined to the rest at compile time.
const QString buildScript = QStringLiteral(KV_STAGE_DIR "/runtime/vex/build.py");
const QString standInVexcom = QStringLiteral(KV_SOURCE_DIR "/tests/builds/vex/vexcom");

// Builds a record with the keys the application reads. An empty port stays in the record as an
// empty string, which the radio rows need.
QJsonObject device(const QString &port, const QString &name, bool radio)
{
    return {{QStringLiteral("port"), port}, {QStringLiteral("name"), name}, {QStringLiteral("radio"), radio}};
}

// What one run of build.py left behind. exitCode stays -1 if the script could not start, ran out
// of time or crashed, so it can't be taken for the 0 or 1 the tests expect. vexcomCalls holds one
// argument list for each logged call, in log order.
struct ScriptRun
{
    int exitCode = -1;
    VexScriptReplies replies;
    QList<QStringList> vexcomCalls;
};

} // namespace

// The first tests call the studio's functions directly and control them through settings and
// environment variables. Those whose names begin with "script" start the real build.py through
// runScript and look at its exit code, its sorted output and the vexcom calls.
class TestVexBuild : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void settingsAndDefaults();
    void vexcomPathNeedsAFile_data();
    void vexcomPathNeedsAFile();
    void slotClamped_data();
    void slotClamped();
    void deviceArguments_data();
    void deviceArguments();
    void commandLines_data();
    void commandLines();
    void replySorting();
    void replyKinds_data();
    void replyKinds();
    void deviceLabel_data();
    void deviceLabel();
    void iqcppExport();
    void scriptBrainReplies_data();
    void scriptBrainReplies();
    void scriptBuildsCpp_data();
    void scriptBuildsCpp();
    void scriptChecksPython();

private:
    ScriptRun runScript(const QStringList &arguments, const QJsonObject &scenario);
    // One folder serves the whole run, so files from an earlier test or row are still there.
    // Whoever relies on a file being new must remove it first.
    QTemporaryDir dir;
};

void TestVexBuild::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("KelvarisTests"));
    // QSettings objects made without arguments take their place from these two names. The process
    // number keeps runs at the same time from sharing settings.
    QCoreApplication::setApplicationName(QStringLiteral("tst_vexbuild-%1").arg(QCoreApplication::applicationPid()));
}

// Runs before each test and each data row. Stored values win over the environment, so both have to
// be cleared, or a leftover from another row or from the developer's shell would change the
// result.
void TestVexBuild::init()
{
    QSettings().clear();
    qunsetenv("VEX_SDK_PATH");
    qunsetenv("KELVARIS_VEX_TOOLCHAIN");
    qunsetenv("KELVARIS_VEXCOM");
}

// Goes through the sources in order of rank: nothing set gives an empty path, then the environment
// is used, then a stored value takes over.
void TestVexBuild::settingsAndDefaults()
{
    QVERIFY(vexSdkPath().isEmpty());
    qputenv("VEX_SDK_PATH", "/env/sdk");
    qputenv("KELVARIS_VEX_TOOLCHAIN", "/env/tools");
    QCOMPARE(vexSdkPath(), QStringLiteral("/env/sdk"));
    QCOMPARE(vexToolsPath(), QStringLiteral("/env/tools"));
    // A stored value wins, also an empty one.
    QSettings().setValue(QStringLiteral("vex/sdk"), QString());
    QSettings().setValue(QStringLiteral("vex/tools"), QStringLiteral("/set/tools"));
    // VEX_SDK_PATH still holds "/env/sdk" here. The stored empty string hides it, so the lookup
    // must ask whether the key exists, not whether its value is empty.
    QCOMPARE(vexSdkPath(), QString());
    QCOMPARE(vexToolsPath(), QStringLiteral("/set/tools"));
    QVERIFY(vexBuildScriptPath().endsWith(QStringLiteral("/runtime/vex/build.py")));
}

// "kept" tells whether the path may come through. The folder row exists on disk, so a plain test
// for existence would wrongly let it pass.
void TestVexBuild::vexcomPathNeedsAFile_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("fromEnvironment");
    QTest::addColumn<bool>("kept");
    QTest::newRow("file in setting") << standInVexcom << false << true;
    QTest::newRow("file in environment") << standInVexcom << true << true;
    QTest::newRow("folder") << QStringLiteral(KV_SOURCE_DIR "/tests") << false << false;
    QTest::newRow("missing file") << QStringLiteral("/no/vexcom") << false << false;
}

void TestVexBuild::vexcomPathNeedsAFile()
{
    QFETCH(QString, value);
    QFETCH(bool, fromEnvironment);
    QFETCH(bool, kept);
    // One source is set per row, because a stored value would hide the environment variable.
    if (fromEnvironment)
        qputenv("KELVARIS_VEXCOM", value.toUtf8());
    else
        QSettings().setValue(QStringLiteral("vex/vexcom"), value);
    QCOMPARE(vexcomPath(), kept ? value : QString());
    VexBuildRequest request;
    request.controller = QStringLiteral("IQ2");
    request.python = true;
    request.source = QStringLiteral("/p/a.py");
    request.upload = true;
    // A path that isn't a file takes the whole option away, both here and in the probe, instead of
    // handing the script a useless path.
    QCOMPARE(vexBuildArguments(request).contains(QStringLiteral("--vexcom")), kept);
    QCOMPARE(vexProbeArguments().contains(QStringLiteral("--vexcom")), kept);
}

// Slots run from 1 to 8. A stored 0 goes up to 1, 12 comes down to 8, 5 is left alone, and with
// nothing stored slot 1 is sent.
void TestVexBuild::slotClamped_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("sent");
    QTest::newRow("none") << QVariant() << "1";
    QTest::newRow("0") << QVariant(0) << "1";
    QTest::newRow("5") << QVariant(5) << "5";
    QTest::newRow("12") << QVariant(12) << "8";
}

void TestVexBuild::slotClamped()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, sent);
    // An invalid QVariant marks the row without a setting; storing it would test something other
    // than a missing key.
    if (stored.isValid())
        QSettings().setValue(QStringLiteral("vex/slot"), stored);
    VexBuildRequest request;
    request.controller = QStringLiteral("IQ2");
    request.python = true;
    request.source = QStringLiteral("a.py");
    request.upload = true;
    const QStringList arguments = vexBuildArguments(request);
    // Takes the word after "--slot". If the option were missing, indexOf would give -1 and the
    // script's path at index 0 would be compared, so the row would fail.
    QCOMPARE(arguments.value(arguments.indexOf(QStringLiteral("--slot")) + 1), sent);
}

// The port and the radio flag are handled apart: a radio record with an empty port still adds
// "--controller-radio" and just leaves out "--serial".
void TestVexBuild::deviceArguments_data()
{
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<QStringList>("added");
    QTest::newRow("empty") << QJsonObject() << QStringList();
    QTest::newRow("USB") << device("/dev/ttyACM0", "B", false) << QStringList{"--serial", "/dev/ttyACM0"};
    QTest::newRow("radio with port") << device("/dev/ttyACM1", "B", true)
                                     << QStringList{"--serial", "/dev/ttyACM1", "--controller-radio"};
    QTest::newRow("radio without port") << device("", "B", true) << QStringList{"--controller-radio"};
}

void TestVexBuild::deviceArguments()
{
    QFETCH(QJsonObject, record);
    QFETCH(QStringList, added);
    // The list starts with "x" to show that the arguments are added at the end and that what the
    // caller already has stays in place.
    QStringList arguments{QStringLiteral("x")};
    appendVexDeviceArguments(&arguments, record);
    QCOMPARE(arguments, QStringList{QStringLiteral("x")} + added);
}

// "tail" is everything after the script's path, compared in exact order. The compile and check
// rows name no slot, vexcom or device, although all of these are set.
void TestVexBuild::commandLines_data()
{
    QTest::addColumn<QString>("controller");
    QTest::addColumn<bool>("python");
    QTest::addColumn<bool>("upload");
    QTest::addColumn<QStringList>("tail");
    QTest::newRow("IQ1 C++ compile") << "IQ1" << false << false
                                     << QStringList{"--controller",
                                                    "IQ1",
                                                    "--language",
                                                    "cpp",
                                                    "--source",
                                                    "/p/.build/vex/a.cpp",
                                                    "--output",
                                                    "/p/.build/vex/a.bin",
                                                    "--include-directory",
                                                    "/p",
                                                    "--sdk",
                                                    "/sdk",
                                                    "--tools",
                                                    "/tools"};
    // A Python check is this short although the request also has an image and an include folder,
    // and the SDK and tools are set: those options belong to C++.
    QTest::newRow("IQ2 Python check") << "IQ2" << true << false << QStringList{"--controller", "IQ2",      "--language",
                                                                               "python",       "--source", "/p/a.py"};
    QTest::newRow("IQ2 Python upload")
        << "IQ2" << true << true
        << QStringList{
               "--controller", "IQ2", "--language", "python",      "--source", "/p/a.py",      "--upload",
               "--slot",       "3",   "--vexcom",   standInVexcom, "--serial", "/dev/ttyACM0", "--controller-radio"};
    QTest::newRow("IQ2 C++ upload") << "IQ2" << false << true
                                    << QStringList{"--controller",
                                                   "IQ2",
                                                   "--language",
                                                   "cpp",
                                                   "--source",
                                                   "/p/.build/vex/a.cpp",
                                                   "--output",
                                                   "/p/.build/vex/a.bin",
                                                   "--include-directory",
                                                   "/p",
                                                   "--sdk",
                                                   "/sdk",
                                                   "--tools",
                                                   "/tools",
                                                   "--upload",
                                                   "--slot",
                                                   "3",
                                                   "--vexcom",
                                                   standInVexcom,
                                                   "--serial",
                                                   "/dev/ttyACM0",
                                                   "--controller-radio"};
}

void TestVexBuild::commandLines()
{
    QFETCH(QString, controller);
    QFETCH(bool, python);
    QFETCH(bool, upload);
    QFETCH(QStringList, tail);
    // All settings and request fields are filled for every row, so an option missing from the
    // result was left out because of the controller, the language or the upload flag, not for want
    // of a value.
    QSettings settings;
    settings.setValue(QStringLiteral("vex/sdk"), QStringLiteral("/sdk"));
    settings.setValue(QStringLiteral("vex/tools"), QStringLiteral("/tools"));
    settings.setValue(QStringLiteral("vex/vexcom"), standInVexcom);
    settings.setValue(QStringLiteral("vex/slot"), 3);
    VexBuildRequest request;
    request.controller = controller;
    request.python = python;
    request.source = python ? QStringLiteral("/p/a.py") : QStringLiteral("/p/.build/vex/a.cpp");
    request.image = QStringLiteral("/p/.build/vex/a.bin");
    request.includeFolder = QStringLiteral("/p");
    request.upload = upload;
    request.chosenDevice = device("/dev/ttyACM0", "Brain", true);
    QCOMPARE(vexBuildArguments(request), QStringList{vexBuildScriptPath()} + tail);
    // The probe doesn't depend on the request: it asks for IQ2 in the IQ1 row too, and leaves out
    // the slot and the chosen device.
    QCOMPARE(vexProbeArguments(),
             (QStringList{vexBuildScriptPath(), "--controller", "IQ2", "--probe", "--vexcom", standInVexcom}));
}

void TestVexBuild::replySorting()
{
    // Covers the sorting rules in one text: blank lines go, the indent of "  warning: x" stays, a
    // marked line without valid JSON is dropped, the lower-case marker counts as ordinary output,
    // and the last line needs no line break.
    const QByteArray output = "compiling a.cpp\n"
                              "KELVARIS_VEX:{\"device\":{\"port\":\"/dev/a\",\"name\":\"A\"}}\n"
                              "   \n"
                              "\n"
                              "  warning: x\n"
                              "KELVARIS_VEX:{\"device\":{\"port\":\"/dev/b\",\"name\":\"B\"},\"error\":\"pair\"}\n"
                              "KELVARIS_VEX:not json\n"
                              "kelvaris_vex:{\"error\":\"transfer\"}\n"
                              "done";
    const VexScriptReplies replies = sortVexScriptOutput(output);
    QCOMPARE(replies.output,
             (QStringList{"compiling a.cpp", "  warning: x", "kelvaris_vex:{\"error\":\"transfer\"}", "done"}));
    QVERIFY(replies.hasDevice);
    // Two replies name a device and the later one wins. That same reply also carries the error, so
    // one line can fill both fields.
    QCOMPARE(replies.device.value("name").toString(), QStringLiteral("B"));
    QCOMPARE(replies.error.value("error").toString(), QStringLiteral("pair"));

    // A valid reply with neither "device" nor "error" changes nothing, and it isn't shown as
    // output either.
    const VexScriptReplies none = sortVexScriptOutput("KELVARIS_VEX:{\"other\":1}\n");
    QVERIFY(none.output.isEmpty());
    QVERIFY(!none.hasDevice);
    QVERIFY(none.error.isEmpty());
}

// Four kinds have fixed texts; the "pair" row passes "x" as the script's own message to show that
// it is ignored. Any other kind shows the script's message, or the general build error when that
// is empty.
void TestVexBuild::replyKinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("text");
    QTest::newRow("pair") << "pair"
                          << "x"
                          << "Включи Brain и убедись, что он сопряжён с подключённым пультом.";
    QTest::newRow("disconnected") << "disconnected"
                                  << ""
                                  << "Подключи включённый Brain или сопряжённый пульт VEX IQ 2 по USB.";
    QTest::newRow("uploader") << "uploader"
                              << ""
                              << "Не найдена утилита загрузки VEX IQ. Восстанови файлы Kelvaris из архива обновления.";
    QTest::newRow("transfer") << "transfer"
                              << ""
                              << "Не удалось отправить программу на VEX IQ 2. Проверь USB и повтори загрузку.";
    QTest::newRow("other, own message") << "compile"
                                        << "Process failed"
                                        << "Process failed";
    QTest::newRow("other, no message") << "compile"
                                       << ""
                                       << "Ошибка сборки VEX IQ.";
    // An empty kind is what a failed run without an error reply gives, since a missing JSON value
    // reads as an empty string.
    QTest::newRow("no reply") << ""
                              << ""
                              << "Ошибка сборки VEX IQ.";
}

void TestVexBuild::replyKinds()
{
    QFETCH(QString, kind);
    QFETCH(QString, own);
    QFETCH(QString, text);
    QCOMPARE(vexErrorText(kind, own), text);
}

// The label is the name, a middle dot and the kind of link. Without a name it is empty, even
// though the record has a port.
void TestVexBuild::deviceLabel_data()
{
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<QString>("label");
    QTest::newRow("USB") << device("/dev/a", "Brain 7", false) << QStringLiteral("Brain 7 \u00b7 USB");
    QTest::newRow("radio") << device("/dev/a", "Brain 7", true) << QStringLiteral("Brain 7 \u00b7 Пульт");
    QTest::newRow("no name") << device("/dev/a", "", true) << QString();
}

void TestVexBuild::deviceLabel()
{
    QFETCH(QJsonObject, record);
    QFETCH(QString, label);
    QCOMPARE(vexDeviceLabel(record), label);
}

void TestVexBuild::iqcppExport()
{
    const QByteArray bytes = vexIqcppDocument(QStringLiteral("int main() {}\n"));
    const QJsonObject project = QJsonDocument::fromJson(bytes).object();
    const QStringList names{"appVersion",     "fileFormat",  "icon",        "minVersion", "mode",
                            "platform",       "rconfig",     "sdkVersion",  "slot",       "target",
                            "targetBrainGen", "textContent", "textLanguage"};
    // keys() returns sorted names whatever the order in the text, so this checks which names
    // exist. Their order in the file is left to the loop below.
    QCOMPARE(project.keys(), names);
    // Written in name order, indented by four spaces.
    qsizetype last = -1;
    for (const QString &name : names) {
        // The line break and exactly four spaces before the name match the outermost level only. A
        // missing name gives -1, which is not above the starting value of last, so it fails as
        // well.
        const qsizetype at = bytes.indexOf("\n    \"" + name.toUtf8() + "\":");
        QVERIFY2(at > last, qPrintable(name));
        last = at;
    }
    // The define renames Brain throughout the program text, and the undef ends that after it. The
    // program's own line break followed by one more makes the blank line before "#undef".
    QCOMPARE(project.value("textContent").toString(),
             QStringLiteral("#define Brain kelvarisBrain\nint main() {}\n\n#undef Brain\n"));
    // The default of -1 keeps a missing or non-numeric slot from passing as 0.
    QCOMPARE(project.value("slot").toInt(-1), 0);
    QCOMPARE(project.value("targetBrainGen").toString(), QStringLiteral("First"));
    QVERIFY(project.value("rconfig").toArray().isEmpty());
}

// Writes the scenario, runs build.py with the given arguments, then collects the exit code, the
// sorted replies and the logged vexcom calls. Leaving early returns a ScriptRun with exitCode -1,
// which the callers' comparisons then report.
ScriptRun TestVexBuild::runScript(const QStringList &arguments, const QJsonObject &scenario)
{
    ScriptRun run;
    const QString scenarioFile = dir.filePath(QStringLiteral("scenario.json"));
    const QString log = dir.filePath(QStringLiteral("vexcom.log"));
    // The log's name is the same for each run, so calls from an earlier run would otherwise be
    // counted in this one.
    QFile::remove(log);
    QFile file(scenarioFile);
    if (!file.open(QIODevice::WriteOnly))
        return run;
    file.write(QJsonDocument(scenario).toJson());
    file.close();
    QProcessEnvironment env = pythonProcessEnvironment();
    // The test vexcom is started by build.py, not from here, so it gets its scenario and log paths
    // through the inherited environment.
    env.insert(QStringLiteral("KV_VEXCOM_SCENARIO"), scenarioFile);
    env.insert(QStringLiteral("KV_VEXCOM_LOG"), log);
    QProcess process;
    process.setProcessEnvironment(env);
    // Compilers write errors to standard error. Merging the channels brings them into
    // replies.output, where the tests look for file names and line numbers.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // "-I" makes Python ignore PYTHON variables and the user's own packages, and "-B" keeps it
    // from writing bytecode files next to the script.
    process.start(findPythonInterpreter(), QStringList{"-I", "-B", buildScript} + arguments);
    // Allows two minutes. The call also returns false when the interpreter could not start, so
    // that case ends here too.
    if (!process.waitForFinished(120000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.replies = sortVexScriptOutput(process.readAll());
    QFile calls(log);
    // A run that made no vexcom calls may leave no log; the list is then simply empty.
    if (calls.open(QIODevice::ReadOnly)) {
        // Each line is one call, written as a JSON array of its arguments. Splitting after the
        // last line break leaves an empty piece, which is skipped.
        for (const QByteArray &line : calls.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            QStringList call;
            for (const QJsonValue &v : QJsonDocument::fromJson(line).array())
                call << v.toString();
            run.vexcomCalls << call;
        }
    }
    return run;
}

// "brains" is what vexcom will report and "write" how its transfer ends. In "extra", PROGRAM is
// replaced by the path of a real file and NOVEXCOM leaves out the "--vexcom" option.
void TestVexBuild::scriptBrainReplies_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QJsonArray>("brains");
    QTest::addColumn<QString>("write");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("deviceName");
    const QJsonObject a{{"port", "/dev/ttyA"}, {"name", "Brain A"}, {"radio", false}};
    const QJsonObject b{{"port", "/dev/ttyB"}, {"name", "Brain B"}, {"radio", true}};
    // Pairing is refused when "paired" is false. Brain B is also on radio but has no such key, and
    // its upload succeeds.
    const QJsonObject unpaired{{"port", "/dev/ttyC"}, {"name", "Brain C"}, {"radio", true}, {"paired", false}};
    const QStringList probe{"--probe"};
    const QStringList upload{"--language", "python", "--source", "PROGRAM", "--upload", "--slot", "4"};
    QTest::newRow("probe, one brain") << probe << QJsonArray{a} << "ok" << 0 << ""
                                      << "Brain A";
    QTest::newRow("probe, none") << probe << QJsonArray{} << "ok" << 1 << "disconnected"
                                 << "";
    // With two brains the script doesn't pick one: it answers "choose" and names no device.
    QTest::newRow("probe, two") << probe << QJsonArray{a, b} << "ok" << 1 << "choose"
                                << "";
    QTest::newRow("probe, no vexcom") << QStringList{"--probe", "NOVEXCOM"} << QJsonArray{a} << "ok" << 1 << "uploader"
                                      << "";
    // The same two brains are no problem once a port is given, because "--serial" settles the
    // choice.
    QTest::newRow("upload, picked by port")
        << upload + QStringList{"--serial", "/dev/ttyB"} << QJsonArray{a, b} << "ok" << 0 << ""
        << "Brain B";
    // The brain is found before the transfer fails, so the reply names Brain A together with the
    // error.
    QTest::newRow("upload, write fails") << upload << QJsonArray{a} << "fail" << 1 << "transfer"
                                         << "Brain A";
    // No port is given, so the radio flag alone leads to Brain C and passes over the USB one. The
    // reply still names it, so the user can be told which brain to pair.
    QTest::newRow("upload, controller not paired")
        << upload + QStringList{"--controller-radio"} << QJsonArray{a, unpaired} << "ok" << 1 << "pair"
        << "Brain C";
}

void TestVexBuild::scriptBrainReplies()
{
    QFETCH(QStringList, extra);
    QFETCH(QJsonArray, brains);
    QFETCH(QString, write);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    QFETCH(QString, deviceName);
    const QString program = dir.filePath(QStringLiteral("p.py"));
    QFile file(program);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("import vex\nprint('go')\n");
    file.close();
    extra.replaceInStrings(QStringLiteral("PROGRAM"), program);
    QStringList arguments{"--controller", "IQ2"};
    // removeAll gives the number of entries removed. None means the row wants vexcom; otherwise
    // the word is already gone from extra and never reaches the script.
    if (!extra.removeAll(QStringLiteral("NOVEXCOM")))
        arguments << "--vexcom" << standInVexcom;
    const ScriptRun run = runScript(arguments + extra, {{"devices", brains}, {"write", write}});
    QCOMPARE(run.exitCode, exitCode);
    // A missing "error" or "name" reads as an empty string, so the rows that expect none can be
    // compared the same way.
    QCOMPARE(run.replies.error.value("error").toString(), error);
    QCOMPARE(run.replies.device.value("name").toString(), deviceName);
    // The "choose" reply has to bring every brain found, since the user can pick only from what it
    // lists.
    if (error == QLatin1String("choose"))
        QCOMPARE(run.replies.error.value("devices").toArray().size(), brains.size());
    // An unpaired controller ends the run before anything is sent, so there is no write call to
    // look at. In the other upload rows, the failed transfer included, the write is the last call.
    if (extra.contains(QStringLiteral("--upload")) && error != QLatin1String("pair")) {
        const QStringList writeCall = run.vexcomCalls.last();
        QCOMPARE(writeCall.value(writeCall.indexOf(QStringLiteral("--slot")) + 1), QStringLiteral("4"));
        QCOMPARE(writeCall.value(writeCall.indexOf(QStringLiteral("--write")) + 1), program);
    }
}

void TestVexBuild::scriptBuildsCpp_data()
{
    QTest::addColumn<QString>("controller");
    QTest::newRow("IQ1") << "IQ1";
    QTest::newRow("IQ2") << "IQ2";
}

void TestVexBuild::scriptBuildsCpp()
{
    QFETCH(QString, controller);
    // A missing compiler fails the test instead of skipping it, so an incomplete setup can't look
    // like a pass.
    if (QStandardPaths::findExecutable(QStringLiteral("arm-none-eabi-g++")).isEmpty())
        QFAIL("arm-none-eabi-g++ is missing: run scripts/install-deps");
    // The source lies in prog/.build/vex and speeds.h in prog. A quoted include looks beside the
    // source first, so the header is found only through "--include-directory".
    QDir(dir.path()).mkpath(QStringLiteral("prog/.build/vex"));
    QFile header(dir.filePath(QStringLiteral("prog/speeds.h")));
    QVERIFY(header.open(QIODevice::WriteOnly));
    header.write("constexpr int cruise = 60;\n");
    header.close();
    const QString source = dir.filePath(QStringLiteral("prog/.build/vex/main.cpp"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#include \"vex.h\"\n#include \"speeds.h\"\nusing namespace vex;\nvex::brain Brain;\n"
               "vex::motor LeftMotor(vex::PORT1, false);\n"
               "int main() {\n  LeftMotor.spin(forward, cruise, percent);\n  Brain.Screen.print(\"hi\");\n"
               "  return 0;\n}\n");
    file.close();
    const QString image = dir.filePath(QStringLiteral("prog/.build/vex/main.bin"));
    // Both rows use the same folder; an image left by IQ1 would otherwise hide a missing one for
    // IQ2.
    QFile::remove(image);
    const ScriptRun run = runScript({"--controller", controller, "--language", "cpp", "--source", source, "--output",
                                     image, "--include-directory", dir.filePath(QStringLiteral("prog"))},
                                    {});
    QCOMPARE(run.exitCode, 0);
    // A zero exit code alone doesn't prove that an image was written. QFileInfo gives size 0 for a
    // missing file, so this covers that case too.
    QVERIFY(QFileInfo(image).size() > 8);

    // A compiler error fails the run and its message is shown.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("#include \"vex.h\"\nint main() { undefined_call(); }\n");
    file.close();
    const ScriptRun bad =
        runScript({"--controller", controller, "--language", "cpp", "--source", source, "--output", image}, {});
    QCOMPARE(bad.exitCode, 1);
    QVERIFY(bad.replies.output.join('\n').contains(QStringLiteral("main.cpp:2:")));
}

// A Python program is checked before any brain is involved: the run fails and vexcom isn't called
// at all.
void TestVexBuild::scriptChecksPython()
{
    const QString program = dir.filePath(QStringLiteral("bad.py"));
    QFile file(program);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("import vex\nif True\n    pass\n");
    file.close();
    const ScriptRun run = runScript({"--controller", "IQ2", "--language", "python", "--source", program}, {});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.replies.output.join('\n').contains(program + QStringLiteral(":2:")));
    QVERIFY(run.vexcomCalls.isEmpty());
}

// No window is needed, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestVexBuild)
#include "tst_vexbuild.moc"
