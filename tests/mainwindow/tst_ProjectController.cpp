// The open project driven through its own controller, without the main
// window: a bare frame, the widgets the project reads, a scripted host and
// scripted prompts.
#include "ControllerTestProfile.h"
#include "TestServices.h"
#include "core/InstallerComponent.h"
#include "mainwindow/arduino/ArduinoPage.h"
#include "mainwindow/project/ProjectController.h"
#include "mainwindow/MainWindowState.h"
#include "world/World.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QMainWindow>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

namespace {

// What the project asked of the window, and the answers it gets.
class ScriptedHost : public ProjectHost
{
public:
    RunState run;
    bool confirmAnswer = true;
    int confirmations = 0;
    int pageWhileAsked = -1;
    int stops = 0;
    QStackedWidget *stack = nullptr;

    RunState &runState() override { return run; }
    void stopAll() override { ++stops; }
    bool confirmSaveAllOnClose() override
    {
        ++confirmations;
        pageWhileAsked = stack->currentIndex();
        return confirmAnswer;
    }
};

struct ProjectFixture
{
    Services services = testServices();
    QMainWindow frame;
    QStackedWidget *stack = new QStackedWidget(&frame);
    QTabWidget *tabs = new QTabWidget;
    QTabWidget *editorTabs = new QTabWidget(&frame);
    QLabel status;
    World world{services};
    ShellState shell;
    ProjectState project;
    ProjectModel model{project, &world};
    ScriptedHost host;
    ArduinoPageHost arduinoHost;
    ArduinoPage *arduino = nullptr;
    ProjectController *controller = nullptr;

    ProjectFixture()
    {
        frame.setCentralWidget(stack);
        stack->addWidget(new QWidget); // home
        stack->addWidget(tabs);        // workspace
        stack->addWidget(new QWidget); // another page
        shell.services = services;
        shell.prompts = services.prompts.get();
        shell.world = &world;
        shell.centralStack = stack;
        shell.workspaceTabs = tabs;
        shell.editorTabs = editorTabs;
        shell.statusLabel = &status;
        shell.projectModel = &model;
        host.stack = stack;
        arduino = new ArduinoPage(services, &world, ArduinoPageWidgets{&frame}, &arduinoHost, &frame);
        controller = new ProjectController(shell, project, *arduino, &host, &frame, &frame);
    }

    ScriptedPrompts &prompts() { return testPrompts(services); }

    // A modified project described by a plain manifest in folder, on the workspace page.
    QString openModifiedProject(const QString &folder)
    {
        project.projectFolder = folder;
        project.projectFilePath = folder + QStringLiteral("/Robots.kvproject");
        project.projectModified = true;
        stack->setCurrentIndex(1);
        return project.projectFilePath;
    }
};

} // namespace

class ProjectControllerTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase() { useControllerTestProfile(m_home); }

    // The unsaved-work question: Save writes the project and clears the
    // mark, Discard leaves the file unwritten, Cancel keeps the project open.
    void unsavedWorkQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, proceeds);
        QFETCH(bool, written);
        ProjectFixture f;
        QTemporaryDir folder;
        const QString path = f.openModifiedProject(folder.path());
        f.prompts().answerButton(Prompts::Button(answer));

        QCOMPARE(f.controller->maybeSave(), proceeds);
        QCOMPARE(f.prompts().requests().size(), 1);
        QCOMPARE(f.prompts().requests().first().text, QString("Сохранить изменения проекта?"));
        QCOMPARE(QFile::exists(path), written);
        QCOMPARE(f.project.projectModified, !written);
        const QStringList recent = QSettings().value("projects/recent").toStringList();
        QCOMPARE(recent.contains(path), written);
        if (written) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(QJsonDocument::fromJson(file.readAll()).object(), f.controller->projectManifest());
            QCOMPARE(f.status.text(), QString("Проект сохранён"));
        }
    }
    void unsavedWorkQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("proceeds");
        QTest::addColumn<bool>("written");
        QTest::newRow("save") << int(Prompts::Save) << true << true;
        QTest::newRow("discard") << int(Prompts::Discard) << true << false;
        QTest::newRow("cancel") << int(Prompts::Cancel) << false << false;
    }

    // Nothing modified: no question, nothing written.
    void nothingModifiedAsksNothing()
    {
        ProjectFixture f;
        QTemporaryDir folder;
        const QString path = f.openModifiedProject(folder.path());
        f.project.projectModified = false;
        QVERIFY(f.controller->maybeSave());
        QVERIFY(f.prompts().requests().isEmpty());
        QVERIFY(!QFile::exists(path));
    }

    // Closing the window asks on the workspace page when a project is open;
    // a cancelled question brings back the page that was on show.
    void mayCloseAsksOnTheWorkspacePage()
    {
        QFETCH(bool, projectOpen);
        QFETCH(bool, confirmed);
        QFETCH(int, pageAsked);
        QFETCH(int, pageAfter);
        ProjectFixture f;
        if (projectOpen)
            f.project.projectFolder = QDir::tempPath();
        f.stack->setCurrentIndex(2);
        f.host.confirmAnswer = confirmed;

        QCOMPARE(f.controller->mayClose(), confirmed);
        QCOMPARE(f.host.confirmations, 1);
        QCOMPARE(f.host.pageWhileAsked, pageAsked);
        QCOMPARE(f.stack->currentIndex(), pageAfter);
    }
    void mayCloseAsksOnTheWorkspacePage_data()
    {
        QTest::addColumn<bool>("projectOpen");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<int>("pageAsked");
        QTest::addColumn<int>("pageAfter");
        QTest::newRow("open, confirmed") << true << true << 1 << 1;
        QTest::newRow("open, cancelled") << true << false << 1 << 2;
        QTest::newRow("none, confirmed") << false << true << 2 << 2;
        QTest::newRow("none, cancelled") << false << false << 2 << 2;
    }

    // The open project is never moved to the trash: the refusal is shown and
    // the file stays.
    void openProjectStaysOutOfTheTrash()
    {
        ProjectFixture f;
        QTemporaryDir folder;
        const QString path = folder.filePath("Robots.kelvaris");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{}");
        file.close();
        f.project.projectFilePath = path;

        f.controller->deleteRecentProject(path);
        QCOMPARE(f.prompts().requests().size(), 1);
        QCOMPARE(f.prompts().requests().first().text, QString("Закрой проект перед удалением."));
        QVERIFY(QFile::exists(path));
    }

    // Closing a project outside the folder workspace stops what runs,
    // forgets the project and goes home.
    void closeProjectGoesHome()
    {
        ProjectFixture f;
        QTemporaryDir folder;
        f.openModifiedProject(folder.path());
        f.project.projectModified = false;
        f.project.programPaths.insert(0, folder.filePath("main.cpp"));
        f.frame.setWindowTitle("Robots — Kelvaris");
        f.controller->closeProject();
        QVERIFY(f.host.stops > 0);
        QVERIFY(f.project.projectFilePath.isEmpty());
        QVERIFY(f.project.projectFolder.isEmpty());
        QVERIFY(f.project.programPaths.isEmpty());
        QCOMPARE(f.project.programLanguage, QString("field"));
        QCOMPARE(f.stack->currentIndex(), 0);
        QCOMPARE(f.frame.windowTitle(), QString("Kelvaris"));
    }
};

QTEST_MAIN(ProjectControllerTest)
#include "tst_ProjectController.moc"
