// "Устройства и порты" for a program that runs on a robot of the 3D scene:
// the dialog edits that robot's configuration, the VEX one for a VEX robot;
// and the 3D tab's presentation follows the scene's active controller.
#include "Run2DProbe.h"

#include "../web/WebTestMain.h"

#include "robotconfig/PortsDialog.h"
#include "robotconfig/VexPortsDialog.h"
#include "web/Simulation3DPage.h"

#include <QFile>
#include <QJsonArray>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

using namespace studio;
using namespace Qt::Literals::StringLiterals;

// Drives the real main window with a project set on the 3D page and checks what the rest of the
// shell makes of it. The first test ties a source file to a scene robot, opens the file on the
// code tab and inspects the ports dialog that comes up. The second sets only the scene's
// controller and asks which presentation the 3D tab stands for. Both call setProject before they
// switch tabs, and the source files live in a temporary folder shared by the rows.
class ScenePortsTest : public QObject
{
    Q_OBJECT
    QTemporaryDir home;
    QTemporaryDir files;

private slots:
    void initTestCase()
    {
        useTestHome(home.path(), "KelvarisScenePorts");
        // The 3D page gets its installation folder before any window is built, since the windows
        // made in the tests create that page.
        Simulation3DPage::setInstallationFolderForTests(QStringLiteral(KV_STAGE_DIR));
    }

    void sceneRobotGetsItsDialog_data()
    {
        QTest::addColumn<QJsonObject>("options");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("vex");
        // A scene robot keeps its devices under "options"; ports are numbers.
        QTest::newRow("EV3") << QJsonObject{{"controller", "EV3"}, {"ports", QJsonArray{4, 1}}} << u"drive.cpp"_s
                             << false;
        QTest::newRow("VEX IQ") << QJsonObject{{"controller", "IQ2"}, {"ports", QJsonArray{1, 6}}} << u"drive.iqcpp"_s
                                << true;
    }

    void sceneRobotGetsItsDialog()
    {
        QFETCH(QJsonObject, options);
        QFETCH(QString, file);
        QFETCH(bool, vex);
        const QString path = files.filePath(file);
        QFile source(path);
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write("int main() { return 0; }\n");
        source.close();

        Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        Simulation3DPage *page = window.shell().simulation3DPage;
        QVERIFY(page);
        QJsonObject robot{{"id", "scene-7"}, {"name", "Робот сцены"}, {"options", options}};
        // The robot is found through this path, so it must be the same string that is later given
        // to openSource.
        robot.insert("program", QJsonObject{{"assigned", true}, {"reference", QJsonObject{{"path", path}}}});
        page->setProject(QJsonObject{{"options", QJsonObject{{"participants", QJsonArray{robot}}}}}, QString());
        QCOMPARE(page->robotIdForProgram(path, QString()), u"scene-7"_s);

        window.shell().centralStack->setCurrentIndex(MainWindow::WorkspacePage);
        window.shell().workspaceTabs->setCurrentIndex(MainWindow::CodeTab);
        QVERIFY(window.code().openSource(path, options.value("controller").toString()));
        // No robot of the 2D field runs this program, so the dialog's configuration has to come
        // from the 3D scene.
        QCOMPARE(window.run2D().robotForProgram(path), -1);

        QString seen;
        QJsonObject edited;
        // configurePorts() does not return while its modal dialog is open. The timer is therefore
        // queued first and fires inside the dialog's own event loop, where it notes the type and
        // record and then rejects the dialog. Queued after the call, it would come too late to
        // close it.
        QTimer::singleShot(0, &window, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *ports = qobject_cast<PortsDialog *>(modal)) {
                seen = u"ports"_s;
                edited = ports->robotConfiguration();
            } else if (auto *vexPorts = qobject_cast<VexPortsDialog *>(modal)) {
                seen = u"vex"_s;
                edited = vexPorts->robot();
            }
            if (modal)
                static_cast<QDialog *>(modal)->reject();
        });
        window.code().configurePorts();
        QCOMPARE(seen, vex ? u"vex"_s : u"ports"_s);
        // The scene robot's own record, not a fresh one for the controller.
        QCOMPARE(edited.value("name").toString(), u"Робот сцены"_s);
        // The options hold ports 4 and 1, and the left one, 4, must arrive as the fourth letter,
        // D.
        if (!vex)
            QCOMPARE(edited.value("leftPort").toString(), u"D"_s);
    }

    // The presentation of the 3D tab follows the scene's active controller.
    void sceneDeckFollowsTheActiveController_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<int>("deck");
        QTest::newRow("Quelta") << u"T2"_s << 3;
        QTest::newRow("Uno") << u"UNO"_s << 4;
        QTest::newRow("VEX") << u"IQ2"_s << 6;
        QTest::newRow("EV3") << u"EV3"_s << 2;
        QTest::newRow("none") << QString() << 0;
    }

    void sceneDeckFollowsTheActiveController()
    {
        QFETCH(QString, controller);
        QFETCH(int, deck);
        Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QJsonObject options{{"participants", QJsonArray()}};
        // The "none" row leaves out both keys, so the scene has no active controller and the deck
        // is 0.
        if (!controller.isEmpty()) {
            options.insert("activeRobotId", "scene-1");
            options.insert("controller", controller);
        }
        window.shell().simulation3DPage->setProject(QJsonObject{{"options", options}}, QString());
        window.shell().centralStack->setCurrentIndex(MainWindow::WorkspacePage);
        window.shell().workspaceTabs->setCurrentIndex(MainWindow::Simulation3DTab);
        QCOMPARE(window.dialogs().presentationForContext(), deck);
    }
};

KV_WEB_TEST_MAIN(ScenePortsTest)
#include "tst_ScenePorts.moc"
