// Compile and Upload of the routes that do not need a brick's compiler: the
// Python check and the Quelta upload, the file prepared for upload and its
// recovery offer, EV3 BASIC built as bytecode or as C++, and the launcher
// image written beside an EV3 result. The real window, offscreen, run from
// the stage folder so the installation's Python check script is found.
#include "ProgramFixtures.h"
#include "TestPrompts.h"
#include "core/Prompts.h"
#include "builds/BuildManager.h"
#include "connections/QueltaConnection.h"
#include "devices/QueltaPresets.h"
#include "editor/CodeEditor.h"
#include "mainwindow/Ev3Link.h"
#include "mainwindow/devices/DeviceLinks.h"

#include <QAction>
#include <QDialog>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace studio;

namespace {

class Probe : public Run2DProbe
{
public:
    using Run2DProbe::Run2DProbe;
};

// A brick that only records bytecode uploads.
class RecordingLink : public Ev3Link
{
public:
    QStringList uploads;
    bool isConnected() const override { return true; }
    int transport() const override { return Usb; }
    QString connectionLabel() const override { return QStringLiteral("EV3 · USB"); }
    QString lastError() const override { return {}; }
    QStringList findUsbDevices() override { return {}; }
    QStringList bluetoothPorts() override { return {}; }
    bool connectUsb(const QString &) override { return true; }
    bool connectBluetooth(const QString &) override { return true; }
    double batteryVoltage() override { return 8.0; }
    void close() override {}
    QString lastProgramPath() const override { return {}; }
    bool runProgram(const QString &) override { return true; }
    bool stopProgram() override { return true; }
    bool uploadNative(const QString &program, const QString &name, const QMap<QString, QString> &) override
    {
        uploads << "native " + name + " " + QFileInfo(program).fileName();
        return true;
    }
    bool uploadRbf(const QByteArray &image, const QString &name) override
    {
        uploads << "rbf " + name + (image.startsWith("LEGO") ? " LEGO" : " ?");
        return true;
    }
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The window with a Quelta T2 robot (id 0) whose Python program is open.
void openQueltaProgram(Probe &window, const QString &program)
{
    QVERIFY(placeQueltaRobot(window, "T2"));
    window.project().programPaths.insert(0, program);
    window.project().programKinds.insert(0, ProgramLanguage::Python);
    window.shell().centralStack->setCurrentIndex(MainWindow::WorkspacePage);
    QVERIFY(window.code().openSource(program, QString()));
    QCOMPARE(window.project().activeRobotId, 0);
}

void trigger(QWidget &window, const char *action)
{
    auto *a = window.findChild<QAction *>(action);
    QVERIFY(a);
    a->trigger();
}

} // namespace

class CodeUploadsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useTestHome(home.path(), "KelvarisCodeUploads"); }
    void init()
    {
        QSettings settings;
        settings.clear();
        settings.setValue("runtime/path", QStringLiteral(KV_SOURCE_DIR "/runtime"));
    }

    // F7 on a Quelta Python program checks its syntax with the installation's
    // checker and says so; a syntax error comes in a warning and nothing is
    // reported as checked.
    void compileChecksPythonSyntax_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("clean");
        QTest::newRow("clean") << QByteArray("x = 1\nprint(x)\n") << true;
        QTest::newRow("syntax error") << QByteArray("def f(:\n    pass\n") << false;
    }
    void compileChecksPythonSyntax()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, clean);
        QTemporaryDir dir;
        const Services services = testServices();
        Probe window(services, nullptr, false);
        openQueltaProgram(window, writeProgramFile(dir.filePath("drive.py"), text));
        trigger(window, "compileProgramAction");
        const QList<Prompts::Request> &asked = testPrompts(services).requests();
        if (clean) {
            QVERIFY2(asked.isEmpty(), qPrintable(testPrompts(services).texts().join(" | ")));
            QVERIFY(window.output().contains("Python: синтаксис проверен."));
            QCOMPARE(window.status(), QString("Python: проверка завершена"));
        } else {
            QCOMPARE(asked.size(), 1);
            QCOMPARE(asked.first().title, QString("Python"));
            QVERIFY(!asked.first().text.isEmpty());
            QVERIFY(!window.output().contains("Python: синтаксис проверен."));
        }
        QVERIFY(!window.deviceLinks().state().pendingQueltaUpload.isPending());
    }

    // While the Quelta dialog is open or an upload waits, F6 is refused in the
    // status bar and the waiting upload stays as it was.
    void uploadRefusedWhileQueltaIsBusy_data()
    {
        QTest::addColumn<bool>("dialogOpen");
        QTest::newRow("dialog open") << true;
        QTest::newRow("upload pending") << false;
    }
    void uploadRefusedWhileQueltaIsBusy()
    {
        QFETCH(bool, dialogOpen);
        QTemporaryDir dir;
        const Services services = testServices();
        Probe window(services, nullptr, false);
        const QString program = writeProgramFile(dir.filePath("drive.py"), "x = 1\n");
        openQueltaProgram(window, program);
        QueltaUploadRequest waiting;
        if (dialogOpen) {
            window.deviceLinks().state().queltaDialogOpen = true;
        } else {
            waiting.path = dir.filePath("other.py");
            waiting.fileName = "other.py";
            window.deviceLinks().state().pendingQueltaUpload = waiting;
        }
        trigger(window, "uploadProgramAction");
        QCOMPARE(window.statusBar()->currentMessage(), QString("Дождись завершения текущей команды Quelta."));
        QVERIFY(testPrompts(services).requests().isEmpty());
        QCOMPARE(window.deviceLinks().state().pendingQueltaUpload.path, waiting.path);
        window.deviceLinks().state().queltaDialogOpen = false;
    }

    // F6 names the controller's file after the program; a name the
    // controller refuses is a warning and nothing waits to be sent.
    void uploadNamesTheControllerFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("plain name") << "drive.py"
                                    << "";
        QTest::newRow("reserved device name") << "con.py"
                                              << "Укажи корректное имя Python-файла без пути и запрещённых символов.";
    }
    void uploadNamesTheControllerFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const Services services = testServices();
        Probe window(services, nullptr, false);
        const QString program = writeProgramFile(dir.filePath(name), "x = 1\n");
        openQueltaProgram(window, program);
        QueltaUploadRequest seen;
        bool dialogShown = false;
        QTimer::singleShot(0, &window, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialogShown = true;
            seen = window.deviceLinks().state().pendingQueltaUpload;
            dialog->reject();
        });
        trigger(window, "uploadProgramAction");
        if (refusal.isEmpty()) {
            QVERIFY(dialogShown);
            QCOMPARE(seen.path, program);
            QCOMPARE(seen.fileName, name);
            QCOMPARE(seen.controller, QString("T2"));
            QCOMPARE(seen.source, QString("x = 1\n"));
            QCOMPARE(window.statusBar()->currentMessage(), QString("Загрузка «%1» на контроллер…").arg(name));
        } else {
            QVERIFY(!dialogShown);
            QCOMPARE(testPrompts(services).texts(), QStringList{"Файл для загрузки\n" + refusal});
        }
        QVERIFY(!window.deviceLinks().state().pendingQueltaUpload.isPending()); // a closed dialog drops it
    }

    // Another tab of the same file holding different unsaved text: the upload
    // offers a copy; declined, nothing is written and nothing waits.
    void differentUnsavedTabsOfferACopy()
    {
        QTemporaryDir dir;
        const Services services = testServices();
        Probe window(services, nullptr, false);
        const QString program = writeProgramFile(dir.filePath("drive.py"), "x = 1\n");
        openQueltaProgram(window, program);
        QTabWidget *tabs = window.shell().editorTabs;
        auto *current = qobject_cast<CodeEditor *>(tabs->currentWidget());
        QVERIFY(current);
        auto *other = new CodeEditor;
        other->setProperty("path", program);
        other->setSourceText("x = 3\n");
        other->document()->setModified(true);
        tabs->addTab(other, "drive.py");
        current->setSourceText("x = 2\n");
        current->document()->setModified(true);
        QVERIFY(current->isModified() && other->isModified());
        testPrompts(services).answerChoice(0);
        trigger(window, "uploadProgramAction");
        const QList<Prompts::Request> &asked = testPrompts(services).requests();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().objectName, QString("pythonUploadRecovery"));
        QCOMPARE(asked.first().title, QString("Файл для загрузки"));
        QVERIFY(asked.first().text.contains("разные несохранённые изменения"));
        QCOMPARE(asked.first().choiceNames, (QStringList{QString(), "savePythonUploadCopy"}));
        QCOMPARE(readFile(program), QByteArray("x = 1\n"));
        QVERIFY(current->isModified());
        QVERIFY(!window.deviceLinks().state().pendingQueltaUpload.isPending());
    }

    // EV3 BASIC: bytecode by default, sent on F6; the C++ the translator
    // writes takes the native build when the advanced compiler is chosen; a
    // program the translator refuses leaves its log and "Ошибка BASIC".
    void basicBuilds_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("advanced");
        QTest::addColumn<bool>("upload");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("uploads");
        const QByteArray good = "LCD.Text(1, 0, 0, 1, \"hi\")\nProgram.Delay(100)\n";
        QTest::newRow("bytecode, compile") << good << false << false << "Программа для EV3 собрана" << QStringList{};
        QTest::newRow("bytecode, upload")
            << good << false << true << "Программа загружена на EV3" << QStringList{"rbf main LEGO"};
        QTest::newRow("native") << good << true << false << "Компиляция программы для EV3" << QStringList{};
        QTest::newRow("refused") << QByteArray("If x Then\n") << false << true << "Ошибка BASIC" << QStringList{};
    }
    void basicBuilds()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, advanced);
        QFETCH(bool, upload);
        QFETCH(QString, status);
        QFETCH(QStringList, uploads);
        QSettings().setValue("compiler/advancedCustom", advanced);
        QTemporaryDir dir;
        const Services services = testServices();
        Probe window(services, nullptr, false);
        auto *link = new RecordingLink;
        window.deviceLinks().setEv3Link(link);
        window.placeRobots({0});
        const QString program = writeProgramFile(dir.filePath("main.bas"), text);
        window.shell().centralStack->setCurrentIndex(MainWindow::WorkspacePage);
        QVERIFY(window.code().openSource(program, QString()));
        auto *manager = window.findChild<BuildManager *>();
        QSignalSpy finished(manager, &BuildManager::finished);
        trigger(window, upload ? "uploadProgramAction" : "compileProgramAction");
        QVERIFY2(window.status() == status, qPrintable(window.status() + "\n" + window.output()));
        QCOMPARE(link->uploads, uploads);
        const QString image = dir.filePath(".build/brick/main.rbf");
        QCOMPARE(QFileInfo(image).isFile(), status.startsWith("Программа"));
        QCOMPARE(manager->isBusy(), advanced);
        if (advanced) {
            // The translator's C++ is what the compiler gets.
            if (!manager->isBusy() || !finished.wait(300000))
                QFAIL("the native build did not run");
        }
        if (status == "Ошибка BASIC")
            QVERIFY(!window.output().trimmed().isEmpty());
    }

    // A pending launcher is written as program.rbf beside the EV3 result
    // before any transfer; when it cannot be written nothing is sent.
    void launcherBesideTheResult_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::newRow("written") << true;
        QTest::newRow("folder cannot be made") << false;
    }
    void launcherBesideTheResult()
    {
        QFETCH(bool, writable);
        QTemporaryDir dir;
        const Services services = testServices();
        Probe window(services, nullptr, false);
        auto *link = new RecordingLink;
        window.deviceLinks().setEv3Link(link);
        QString folder = dir.filePath("build");
        if (!writable) {
            QVERIFY(!writeProgramFile(dir.filePath("blocked"), "x").isEmpty());
            folder = dir.filePath("blocked/build"); // under a plain file
        }
        window.code().state().pendingLauncherProject = "Robot1";
        window.code().state().uploadAfterBuild = true;
        window.code().onBuildFinished(true, folder + "/program.elf", BuildManager::Brick);
        QVERIFY(window.code().state().pendingLauncherProject.isEmpty());
        QVERIFY(!window.code().state().uploadAfterBuild);
        const QByteArray launcher = readFile(folder + "/program.rbf");
        if (writable) {
            QVERIFY(launcher.startsWith("LEGO"));
            QVERIFY(launcher.contains("/home/root/lms2012/prjs/KLVR_Robot1"));
            QCOMPARE(link->uploads, QStringList{"native Robot1 program.elf"});
        } else {
            QVERIFY(launcher.isEmpty());
            QCOMPARE(window.status(), QString("Ошибка сохранения программы EV3"));
            QVERIFY(link->uploads.isEmpty());
        }
    }

    // Resources are copied into the project's "assets" folder, never over a
    // file there; one already in place is only listed.
    void addResources_data()
    {
        QTest::addColumn<QString>("pick");  // relative to the project folder
        QTest::addColumn<bool>("existing"); // assets/ already holds a file of that name
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<bool>("listed");
        QTest::newRow("copied") << "../outside/beep.wav" << false << QStringList{} << true;
        QTest::newRow("already in place") << "assets/beep.wav" << true << QStringList{} << true;
        QTest::newRow("name taken") << "../outside/beep.wav" << true
                                    << QStringList{"Ресурсы\nФайл уже есть: assets/beep.wav"} << false;
    }
    void addResources()
    {
        QFETCH(QString, pick);
        QFETCH(bool, existing);
        QFETCH(QStringList, warnings);
        QFETCH(bool, listed);
        QTemporaryDir dir;
        const QString project = dir.filePath("project");
        QVERIFY(!writeProgramFile(dir.filePath("outside/beep.wav"), "new").isEmpty());
        if (existing)
            QVERIFY(!writeProgramFile(project + "/assets/beep.wav", "old").isEmpty());
        const Services services = testServices();
        Probe window(services, nullptr, false);
        window.placeRobots({0});
        window.project().projectFolder = project;
        const QString picked = QFileInfo(project + "/" + pick).absoluteFilePath();
        window.project().projectModified = false;
        testPrompts(services).answerFiles({picked});
        window.code().addProjectResources();
        QStringList asked = testPrompts(services).texts();
        asked.removeFirst(); // the file dialog
        QCOMPARE(asked, warnings);
        const QString target = QFileInfo(project + "/assets/beep.wav").absoluteFilePath();
        QCOMPARE(window.project().assetFiles.contains(target), listed);
        QCOMPARE(readFile(target), QByteArray(existing ? "old" : "new"));
        QCOMPARE(window.project().projectModified, listed);
    }

private:
    QTemporaryDir home;
};

QTEST_MAIN(CodeUploadsTest)
#include "tst_CodeUploads.moc"
