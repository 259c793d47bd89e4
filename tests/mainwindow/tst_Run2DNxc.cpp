// The NXC build for the NXT brick with the real NBC compiler, and which
// programs suit which robot (the binding table of the 2D field).
#include "Run2DProbe.h"

#include "core/DefaultFolders.h"
#include "core/InstallerComponent.h"
#include "mainwindow/build/BuildController.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

namespace {

// Runs NXC builds through a Run2DProbe window and checks what they leave behind: the image on
// disk, the output text, the status and the busy flag. Each test makes its own window and folders,
// writes a program with writeFile, which also creates missing parent folders, and binds it with
// nxtRobot. A build goes on after buildNxcForNxt returns, so tests wait for isBusy to turn false
// before reading results. The last test builds nothing and only asks whether a bound program suits
// a robot.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened gives an empty array, so a missing image fails the comparison in
// the same way as a wrong one.
QByteArray head(const QString &path, int bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(bytes) : QByteArray();
}

} // namespace

// m_home lives as long as the test object and is removed with it, so the settings path set in
// initTestCase stays valid through all tests.
class Run2DNxcTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;

    // The robot is a default EV3 robot with its controller changed to NXT. buildNxcForNxt takes no
    // robot id, so the project state has to name the robot and its program first. Declared outside
    // the slots section, this helper is not run as a test.
    void nxtRobot(Run2DProbe &window, const QString &program)
    {
        QJsonObject scene = World::builtInScene("empty");
        QJsonObject robot = World::defaultEv3Robot(0);
        robot.insert("controller", "NXT");
        scene.insert("robots", QJsonArray{robot});
        window.fieldWorld().loadScene(scene);
        window.run2D().refreshRobotSelector(0);
        // The path, the kind and the active id all use 0, the id given to defaultEv3Robot; a
        // different id in one of them would break the binding.
        window.project().programPaths.insert(0, program);
        window.project().programKinds.insert(0, ProgramLanguage::Nxc);
        window.project().activeRobotId = 0;
    }

private slots:
    // QtTest calls this once before the other tests. The names and the test mode decide where
    // QStandardPaths and QSettings look, so they have to be set before a window is created, or the
    // tests could touch the user's own files.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Vantreel");
        QCoreApplication::setApplicationName("Kelvaris");
        QStandardPaths::setTestModeEnabled(true);
        // This affects only QSettings objects created afterwards.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.filePath("config"));
        setInstallationDirectoryForTests(m_home.path());
    }

    // Without a project the image is built beside the program and named
    // after the robot; a draft project names it Untitled.
    void aProgramBuildsIntoAnImage_data()
    {
        QTest::addColumn<bool>("draft");
        QTest::addColumn<QString>("imageName");
        QTest::newRow("no project") << false << QString("robot-1.rxe");
        QTest::newRow("draft") << true << QString("Untitled.rxe");
    }
    void aProgramBuildsIntoAnImage()
    {
        QFETCH(bool, draft);
        QFETCH(QString, imageName);
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir scratch;
        // The draft has to lie under draftsFolder(), not in a temporary folder, because that is
        // the case its row covers.
        const QString folder = draft ? draftsFolder() + "/draft-1/Untitled" : scratch.path();
        QDir().mkpath(folder);
        // QVERIFY and QCOMPARE return from the test when they fail. The guard removes the draft
        // folder on that path too, while the temporary folder of the other row removes itself.
        const auto tidy = qScopeGuard([draft] {
            if (draft)
                QDir(draftsFolder() + "/draft-1").removeRecursively();
        });
        const QString program = folder + "/robot.nxc";
        writeFile(program, "task main()\n{\n  OnFwd(OUT_BC, 50);\n  Wait(1000);\n  Off(OUT_BC);\n}\n");
        nxtRobot(window, program);
        // Only the draft row gets a project. The other leaves both paths unset, and its image is
        // named robot-1, the zero-based id plus one.
        if (draft) {
            window.project().projectFolder = folder;
            window.project().projectFilePath = folder + "/Untitled.kelvaris";
        }
        window.builds().buildNxcForNxt(false);
        // The status and the busy flag are read before events are processed again, so they show
        // the state in which the call itself leaves the window.
        QCOMPARE(window.status(), QString("Компиляция NXC для NXT…"));
        QVERIFY(window.isBusy());
        // The macro keeps processing events while it waits, which lets the end of the build be
        // delivered; a plain sleep would block it.
        QTRY_VERIFY_WITH_TIMEOUT(!window.isBusy(), 60000);
        const QString image = folder + "/.build/nxt/" + imageName;
        // The length 13 is that of the text "MindstormsNXT", with which an .rxe image begins. This
        // shows that a real image was written, not just a file of the right name.
        QCOMPARE(head(image, 13), QByteArray("MindstormsNXT"));
        QVERIFY(window.output().contains("Программа NXT собрана: " + image));
        QCOMPARE(window.status(), QString("NXC: сборка .rxe завершена"));
    }

    void aSyntaxErrorLeavesNoImage()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir dir;
        const QString program = dir.filePath("broken.nxc");
        writeFile(program, "task main()\n{\n  this is not nxc\n}\n");
        // An older image is put exactly where the build would write. It has to be gone after the
        // error, so it cannot be taken for the result of the failed build.
        writeFile(dir.filePath(".build/nxt/robot-1.rxe"), "MindstormsNXT old image");
        nxtRobot(window, program);
        window.builds().buildNxcForNxt(false);
        QTRY_VERIFY_WITH_TIMEOUT(!window.isBusy(), 60000);
        QVERIFY(!QFile::exists(dir.filePath(".build/nxt/robot-1.rxe")));
        QVERIFY(window.output().contains("NBC не собрал программу NXT."));
        QCOMPARE(window.status(), QString("Ошибка NXC"));
    }

    // The stop comes right after the start, while the build may still be going. Cancelling has to
    // clear the busy flag without reporting a compiler failure.
    void stopCancelsSilently()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir dir;
        const QString program = dir.filePath("robot.nxc");
        writeFile(program, "task main()\n{\n}\n");
        nxtRobot(window, program);
        window.builds().buildNxcForNxt(false);
        window.stopAll();
        QTRY_VERIFY_WITH_TIMEOUT(!window.isBusy(), 60000);
        // One more round of events lets a late message arrive before the output is checked for its
        // absence.
        QCoreApplication::processEvents();
        QVERIFY(!window.output().contains("NBC не собрал программу NXT."));
    }

    // A missing file is reported before any build starts, so the message and the idle state are
    // checked at once, without waiting.
    void noProgramFile()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        nxtRobot(window, "/nonexistent/robot.nxc");
        window.builds().buildNxcForNxt(false);
        QVERIFY(window.output().contains("Открой программу NXC."));
        QVERIFY(!window.isBusy());
    }

    // Which bound program suits which robot.
    void programMatches_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<bool>("blockFile");
        QTest::addColumn<bool>("matches");
        // The kind "field" stands for no program at all: the test binds nothing for this row, and
        // that counts as a match.
        QTest::newRow("no program") << "EV3"
                                    << "field" << QByteArray() << QJsonObject() << false << true;
        QTest::newRow("cpp on EV3") << "EV3"
                                    << "cpp" << QByteArray("int main(){}") << QJsonObject() << false << true;
        QTest::newRow("nxc on NXT") << "NXT"
                                    << "nxc" << QByteArray("task main(){}") << QJsonObject() << false << true;
        QTest::newRow("ino on EV3") << "EV3"
                                    << "ino" << QByteArray("void setup(){}") << QJsonObject() << false << false;
        // Blocks bound to a file match without a document. The file is never written here, only
        // its path is stored, so the answer cannot depend on its content.
        QTest::newRow("blocks with a file") << "EV3"
                                            << "blocks" << QByteArray() << QJsonObject() << true << true;
        QTest::newRow("blocks in memory, same controller")
            << "EV3"
            << "blocks" << QByteArray() << QJsonObject{{"controller", "EV3"}, {"kind", "blocks"}} << false << true;
        // The controller in the document is compared with its case, so "ev3" does not suit an
        // "EV3" robot.
        QTest::newRow("blocks in memory, controller case differs")
            << "EV3"
            << "blocks" << QByteArray() << QJsonObject{{"controller", "ev3"}, {"kind", "blocks"}} << false << false;
    }
    void programMatches()
    {
        QFETCH(QString, controller);
        QFETCH(QString, kind);
        QFETCH(QByteArray, source);
        QFETCH(QJsonObject, document);
        QFETCH(bool, blockFile);
        QFETCH(bool, matches);
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir dir;
        QJsonObject scene = World::builtInScene("empty");
        QJsonObject robot = World::defaultEv3Robot(0);
        robot.insert("controller", controller);
        scene.insert("robots", QJsonArray{robot});
        window.fieldWorld().loadScene(scene);
        window.project().activeRobotId = -1; // the stored documents, not the editor's
        if (kind != "field") {
            window.project().programKinds.insert(0, programKindOf(kind));
            // Rows without a source get neither a file nor a path, so the path passed to
            // robotProgramMatches at the end is empty for them.
            if (!source.isEmpty()) {
                const QString suffix = kind == "cpp" ? "cpp" : kind;
                writeFile(dir.filePath("p." + suffix), source);
                window.project().programPaths.insert(0, dir.filePath("p." + suffix));
            }
            if (blockFile)
                window.project().blockFiles.insert(0, dir.filePath("p.qlblocks"));
            if (!document.isEmpty())
                window.project().blockDocuments.insert(0, document);
        }
        QCOMPARE(window.run2D().robotProgramMatches(0, window.project().programPaths.value(0)), matches);
    }
};

QTEST_MAIN(Run2DNxcTest)
#include "tst_Run2DNxc.moc"
