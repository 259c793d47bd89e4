// Several documents in one window: document keys, the folder workspace that
// project descriptions join, parking and switching with live editors, and the
// question on closing with parked changes.
#include "Run2DProbe.h"
#include "ExampleProject.h"
#include "TestPrompts.h"
#include "core/Prompts.h"
#include "editor/CodeEditor.h"
#include "mainwindow/FolderWorkspace.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace studio;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A project description with one EV3 robot (id robotId) at x and its C++
// program; sceneId, when given, is the shared field it was saved from.
QString writeDescription(const QString &folder, const QString &name, int x, const QString &sceneId = {},
                         int robotId = 0)
{
    writeFile(folder + QLatin1Char('/') + name + QStringLiteral(".cpp"),
              "#include \"ev3.h\"\nint main() { return 0; }\n");
    QJsonObject scene = World::builtInScene(QStringLiteral("empty"));
    QJsonObject robot = World::defaultEv3Robot(robotId);
    robot.insert(QStringLiteral("x"), x);
    robot.insert(QStringLiteral("y"), 500);
    scene.insert(QStringLiteral("robots"), QJsonArray{robot});
    const QString file = name + QStringLiteral(".cpp");
    QJsonObject description{
        {QStringLiteral("format"), QStringLiteral("pellamy-project")},
        {QStringLiteral("version"), 2},
        {QStringLiteral("language"), QStringLiteral("cpp")},
        {QStringLiteral("activeRobot"), robotId},
        {QStringLiteral("entry"), file},
        {QStringLiteral("files"), QJsonArray{file}},
        {QStringLiteral("programs"), QJsonArray{QJsonObject{{QStringLiteral("robot"), robotId},
                                                            {QStringLiteral("file"), file},
                                                            {QStringLiteral("kind"), QStringLiteral("cpp")}}}},
        {QStringLiteral("scene"), scene}};
    if (!sceneId.isEmpty())
        description.insert(QStringLiteral("sharedSceneId"), sceneId);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".kelvaris");
    writeFile(path, QJsonDocument(description).toJson());
    return path;
}

QTabWidget *tabsOf(QWidget *window)
{
    return window->findChild<QTabWidget *>(QStringLiteral("editorTabs"));
}

int robotCount(Run2DProbe &window)
{
    return window.fieldWorld().scene().value(QStringLiteral("robots")).toArray().size();
}

// Two copies of the example project, x open in a shown window.
struct TwoProjects
{
    QTemporaryDir dir;
    const QString x = copyExampleProject(dir.filePath("x"));
    const QString y = copyExampleProject(dir.filePath("y"));
    const Services services = testServices();
    Run2DProbe window{services};

    TwoProjects()
    {
        window.resize(1200, 800);
        window.show();
        window.MainWindow::project().openProject(x);
    }
};

} // namespace

class OpenProjectsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useTestHome(m_home.path(), "KelvarisOpenProjects"); }
    void init() { QSettings().clear(); }

    void documentKeys_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("standalone");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << ""
                                 << "";
        QTest::newRow("field only") << ""
                                    << ""
                                    << "/w/f"
                                    << ""
                                    << ":field:/w/f";
        QTest::newRow("field folder kept as given") << ""
                                                    << ""
                                                    << "/w/./f"
                                                    << ""
                                                    << ":field:/w/./f";
        QTest::newRow("current program") << ""
                                         << "/w/p/../a.cpp"
                                         << "/w"
                                         << ""
                                         << "/w/a.cpp";
        QTest::newRow("standalone before program") << ""
                                                   << "/w/a.cpp"
                                                   << "/w"
                                                   << "/w/b.py"
                                                   << "/w/b.py";
        QTest::newRow("project first") << "/w/x/../p.kelvaris"
                                       << "/w/a.cpp"
                                       << "/w"
                                       << "/w/b.py"
                                       << "/w/p.kelvaris";
    }
    void documentKeys()
    {
        QFETCH(QString, project);
        QFETCH(QString, program);
        QFETCH(QString, folder);
        QFETCH(QString, standalone);
        QFETCH(QString, expected);
        QCOMPARE(documentKey(project, program, folder, standalone), expected);
    }

    void rememberedKeyHoldsWhileFolderAndProgramHold()
    {
        FolderWorkspaceState state;
        rememberDocumentKey(state, QStringLiteral("/w/p.kelvaris"), QStringLiteral("/w"), QStringLiteral("/w/a.cpp"));
        QCOMPARE(currentDocumentKey(&state, {}, QStringLiteral("/w/a.cpp"), QStringLiteral("/w"), {}),
                 QString("/w/p.kelvaris"));
        // Another program, a project file or a standalone program: computed afresh.
        QCOMPARE(currentDocumentKey(&state, {}, QStringLiteral("/w/b.cpp"), QStringLiteral("/w"), {}),
                 QString("/w/b.cpp"));
        QCOMPARE(currentDocumentKey(&state, QStringLiteral("/w/q.kelvaris"), QStringLiteral("/w/a.cpp"),
                                    QStringLiteral("/w"), {}),
                 QString("/w/q.kelvaris"));
        QCOMPARE(currentDocumentKey(nullptr, {}, {}, QStringLiteral("/w"), {}), QString(":field:/w"));
    }

    void descriptionsShareOneField()
    {
        QTemporaryDir dir;
        const QString a = writeDescription(dir.filePath("a"), "alpha", 500);
        const Services services = testServices();
        Run2DProbe window(services);
        window.resize(1200, 800);
        window.show();

        window.MainWindow::project().openProject(a);
        QCOMPARE(testPrompts(services).texts(), QStringList());
        QCOMPARE(robotCount(window), 1);
        const QString sceneId = window.MainWindow::project().sharedSceneId();
        QCOMPARE(sceneId.size(), 36);

        // The second description was saved from this field with a robot of
        // its own: it joins the first one's, at a spot of its own, with its
        // program bound to it.
        const QString b = writeDescription(dir.filePath("b"), "beta", 500, sceneId, 1);
        window.MainWindow::project().openProject(b);
        QCOMPARE(testPrompts(services).texts(), QStringList());
        QCOMPARE(robotCount(window), 2);
        QCOMPARE(window.MainWindow::project().sharedSceneId(), sceneId);
        const QMap<int, QString> programs = window.project().programPaths;
        QCOMPARE(programs.size(), 2);
        QVERIFY(programs.values().contains(QFileInfo(dir.filePath("a/alpha.cpp")).absoluteFilePath()));
        QVERIFY(programs.values().contains(QFileInfo(dir.filePath("b/beta.cpp")).absoluteFilePath()));
        QCOMPARE(window.project().entryProgramPath, QFileInfo(dir.filePath("b/beta.cpp")).absoluteFilePath());
        // Both documents put their robot at the same spot: the second moved.
        const QJsonArray robots = window.fieldWorld().scene().value("robots").toArray();
        const QJsonObject first = robots.at(0).toObject();
        const QJsonObject second = robots.at(1).toObject();
        QVERIFY(first.value("id").toInt() != second.value("id").toInt());
        QVERIFY(first.value("x").toDouble() != second.value("x").toDouble()
                || first.value("y").toDouble() != second.value("y").toDouble());

        // Opening the second again maps its robot onto the one already there.
        window.MainWindow::project().openProject(b);
        QCOMPARE(robotCount(window), 2);
        QCOMPARE(window.project().programPaths.size(), 2);

        // Closing keeps the shared field and its bindings (the second
        // robot changed the field, so the close asks first).
        testPrompts(services).answerButton(Prompts::Discard);
        window.MainWindow::project().closeProject();
        QCOMPARE(window.centralStack()->currentIndex(), int(MainWindow::HomePage));
        QCOMPARE(robotCount(window), 2);
        QCOMPARE(window.project().programPaths.size(), 2);

        // Controllers per document for the recent lists.
        const QVariantMap controllers = QSettings().value("projects/recentControllers").toMap();
        QCOMPARE(controllers.value(QFileInfo(a).canonicalFilePath()).toString(), QString("EV3"));
    }

    // A description saved elsewhere (no shared field id, or another one)
    // opens exactly its own robot and program: nothing of the field on show
    // is kept, and a save writes nothing of it.
    void otherDescriptionsOpenOnTheirOwn_data()
    {
        QTest::addColumn<bool>("otherSceneId");
        QTest::newRow("no shared field id") << false;
        QTest::newRow("another field's id") << true;
    }
    void otherDescriptionsOpenOnTheirOwn()
    {
        QFETCH(bool, otherSceneId);
        QTemporaryDir dir;
        const QString a = writeDescription(dir.filePath("a"), "alpha", 500);
        const QString b =
            writeDescription(dir.filePath("b"), "beta", 900,
                             otherSceneId ? QStringLiteral("7d7f6a52-3d5e-4a55-9b8f-0c4f1f0d2a11") : QString());
        const Services services = testServices();
        Run2DProbe window(services);
        window.resize(1200, 800);
        window.show();
        window.MainWindow::project().openProject(a);
        const QString first = window.MainWindow::project().sharedSceneId();
        QCOMPARE(first.size(), 36);

        window.MainWindow::project().openProject(b);
        QCOMPARE(testPrompts(services).texts(), QStringList());
        QCOMPARE(robotCount(window), 1);
        QCOMPARE(window.fieldWorld().scene().value("robots").toArray().first().toObject().value("x").toDouble(), 900.0);
        const QString beta = QFileInfo(dir.filePath("b/beta.cpp")).absoluteFilePath();
        QCOMPARE(window.project().programPaths, (QMap<int, QString>{{0, beta}}));
        QVERIFY(window.MainWindow::project().sharedSceneId() != first);
        QVERIFY(!window.project().projectModified);

        // Closing shows its own field again, not the first one's.
        window.MainWindow::project().closeProject();
        QCOMPARE(testPrompts(services).texts(), QStringList());
        QCOMPARE(robotCount(window), 1);
        QCOMPARE(window.project().programPaths, (QMap<int, QString>{{0, beta}}));
    }

    // A capture keeps nothing while the home page shows or the field holds
    // nothing of the user's; a robot on the 2D page starts the workspace.
    void captureNeedsSomethingToKeep_data()
    {
        QTest::addColumn<bool>("home");
        QTest::addColumn<bool>("robot");
        QTest::addColumn<bool>("captured");
        QTest::newRow("home page, a robot") << true << true << false;
        QTest::newRow("2D page, nothing") << false << false << false;
        QTest::newRow("2D page, a robot") << false << true << true;
    }
    void captureNeedsSomethingToKeep()
    {
        QFETCH(bool, home);
        QFETCH(bool, robot);
        QFETCH(bool, captured);
        Run2DProbe window(testServices(), nullptr, false);
        window.placeRobots(robot ? QList<int>{0} : QList<int>{});
        window.project().projectModified = false;
        window.centralStack()->setCurrentIndex(home ? MainWindow::HomePage : MainWindow::WorkspacePage);
        window.MainWindow::project().captureFolderWorkspace();
        QCOMPARE(window.MainWindow::project().sharedSceneId().size(), captured ? 36 : 0);
        // Later captures keep the id.
        const QString id = window.MainWindow::project().sharedSceneId();
        window.MainWindow::project().captureFolderWorkspace();
        QCOMPARE(window.MainWindow::project().sharedSceneId(), id);
    }

    void rememberedControllersPutTheProjectsFirst()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.kelvaris");
        Run2DProbe window(testServices(), nullptr, false);
        window.placeRobots({0, 1});
        window.project().folderProjectController = "T2";
        window.MainWindow::project().rememberFolderWorkspaceRobots(path);
        QCOMPARE(QSettings()
                     .value("projects/recentControllers")
                     .toMap()
                     .value(QFileInfo(path).absoluteFilePath())
                     .toString(),
                 QString("T2 / EV3"));
    }

    void fieldChangeStartsAFreshWorkspace()
    {
        QTemporaryDir dir;
        const QString a = writeDescription(dir.filePath("a"), "alpha", 500);
        const Services services = testServices();
        Run2DProbe window(services);
        window.show();
        window.MainWindow::project().openProject(a);
        const QString before = window.MainWindow::project().sharedSceneId();
        QCOMPARE(before.size(), 36);
        window.MainWindow::project().syncFolderWorkspaceField();
        QCOMPARE(window.MainWindow::project().sharedSceneId().size(), 36);
        QVERIFY(window.MainWindow::project().sharedSceneId() != before);
    }

    void switchingKeepsEachProjectsEditors()
    {
        TwoProjects two;
        QTemporaryDir &dir = two.dir;
        const QString &x = two.x, &y = two.y;
        const Services &services = two.services;
        Run2DProbe &window = two.window;
        QTabWidget *tabs = tabsOf(&window);
        QCOMPARE(tabs->count(), 1);
        auto *xEditor = qobject_cast<CodeEditor *>(tabs->currentWidget());
        QVERIFY(xEditor);
        xEditor->setFocus();
        xEditor->moveCursor(QTextCursor::End);
        QTest::keyClicks(xEditor, "// x");
        QVERIFY(xEditor->isModified());

        QVERIFY(window.MainWindow::project().switchToProject(y));
        QCOMPARE(window.project().projectFilePath, QFileInfo(y).absoluteFilePath());
        QCOMPARE(tabs->count(), 1);
        QVERIFY(tabs->currentWidget() != xEditor);
        QVERIFY(!xEditor->isVisible());
        window.workspaceTabs()->setCurrentIndex(MainWindow::Simulation2DTab);

        // Back: the same editor, its unsaved text and mark, the title.
        QVERIFY(window.MainWindow::project().switchToProject(x));
        QCOMPARE(window.project().projectFilePath, QFileInfo(x).absoluteFilePath());
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(tabs->currentWidget(), static_cast<QWidget *>(xEditor));
        QVERIFY(xEditor->toPlainText().endsWith("// x"));
        QCOMPARE(tabs->tabText(0), QString("first-project.cpp *"));
        QCOMPARE(window.windowTitle(), QString("first-project — Kelvaris"));

        // Y comes back on the 2D tab where it was left.
        QVERIFY(window.MainWindow::project().switchToProject(y));
        QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::Simulation2DTab));

        // The active document again: nothing is parked, the code page shows.
        QVERIFY(window.MainWindow::project().switchToProject(y));
        QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::CodeTab));
        QCOMPARE(int(window.project().folderWorkspace->cachedProjects.size()), 1);

        // Neither cached nor a project or program file: refused quietly.
        writeFile(dir.filePath("notes.txt"), "x");
        QVERIFY(!window.MainWindow::project().switchToProject(dir.filePath("notes.txt")));
        QCOMPARE(testPrompts(services).texts(), QStringList());
    }

    // The files panel lists the parked projects by key: a field without a
    // file by its own label, unsaved work with a star; choosing one switches.
    void filesPanelListsTheParkedProjects()
    {
        TwoProjects two;
        QTemporaryDir &dir = two.dir;
        const QString &x = two.x, &y = two.y;
        const Services &services = two.services;
        Run2DProbe &window = two.window;
        auto *editor = qobject_cast<CodeEditor *>(tabsOf(&window)->currentWidget());
        QVERIFY(editor);
        editor->setFocus();
        QTest::keyClicks(editor, "// x");
        QVERIFY(window.MainWindow::project().switchToProject(y));
        window.project().folderWorkspace->cachedProjects.emplace(":field:" + dir.path(),
                                                                 std::make_shared<CachedProject>());
        window.MainWindow::project().refreshFiles();
        auto *tree = window.findChild<QTreeWidget *>("projectFiles");
        QTreeWidgetItem *group = nullptr;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (tree->topLevelItem(i)->text(0) == QString("Открытые проекты и программы"))
                group = tree->topLevelItem(i);
        }
        QVERIFY(group);
        QCOMPARE(tree->indexOfTopLevelItem(group), 1);
        QVERIFY(group->isExpanded());
        QCOMPARE(group->childCount(), 2);
        QMap<QString, QString> byKey;
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem *item = group->child(i);
            QCOMPARE(item->data(0, Qt::UserRole + 71).toString(), QString("project"));
            QCOMPARE(item->toolTip(0), item->data(0, Qt::UserRole).toString());
            byKey.insert(item->data(0, Qt::UserRole).toString(), item->text(0));
        }
        QCOMPARE(byKey.value(":field:" + dir.path()), QString("Полигон без файла"));
        QCOMPARE(byKey.value(QFileInfo(x).absoluteFilePath()), QString("first-project.kelvaris *"));

        window.MainWindow::project().openPanelItem("project", QFileInfo(x).absoluteFilePath());
        QCOMPARE(window.project().projectFilePath, QFileInfo(x).absoluteFilePath());
        QCOMPARE(testPrompts(services).texts(), QStringList());
    }

    void closingAsksToSaveAllOnlyForParkedChanges()
    {
        TwoProjects two;
        QTemporaryDir &dir = two.dir;
        const QString &x = two.x, &y = two.y;
        const Services &services = two.services;
        Run2DProbe &window = two.window;
        ScriptedPrompts &prompts = testPrompts(services);
        QVERIFY(window.MainWindow::project().switchToProject(y));
        // Nothing changed anywhere: no question.
        QVERIFY(window.MainWindow::project().confirmSaveAllOnClose());
        QCOMPARE(prompts.texts(), QStringList());

        QVERIFY(window.MainWindow::project().switchToProject(x));
        auto *editor = qobject_cast<CodeEditor *>(tabsOf(&window)->currentWidget());
        QVERIFY(editor);
        editor->setFocus();
        QTest::keyClicks(editor, "// x");
        QVERIFY(window.MainWindow::project().switchToProject(y));

        // The parked change asks the save-all question; Escape keeps the window.
        prompts.answerCancel();
        QVERIFY(!window.MainWindow::project().confirmSaveAllOnClose());
        QCOMPARE(prompts.requests().size(), 1);
        QCOMPARE(prompts.requests().first().title, QString("Несохранённая работа"));
        QCOMPARE(prompts.requests().first().choices, QStringList({"Сохранить все", "Не сохранять", "Отмена"}));
        // "Не сохранять" closes without writing anything.
        prompts.answerChoice(1);
        QVERIFY(window.MainWindow::project().confirmSaveAllOnClose());
        QFile file(dir.filePath("x/first-project.cpp"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("// x"));
        file.close();

        // "Сохранить все" saves the parked program and comes back to Y.
        prompts.answerChoice(0);
        QVERIFY(window.MainWindow::project().confirmSaveAllOnClose());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("// x"));
        QCOMPARE(window.project().projectFilePath, QFileInfo(y).absoluteFilePath());
    }

    void addingRobotsFromAnotherProject()
    {
        QTemporaryDir dir;
        const QString x = copyExampleProject(dir.filePath("x"));
        const QString other = writeDescription(dir.filePath("other"), "gamma", 500);
        const Services services = testServices();
        Run2DProbe window(services);
        window.resize(1200, 800);
        window.show();
        window.MainWindow::project().openProject(x);
        const int active = window.project().activeRobotId;
        QCOMPARE(robotCount(window), 1);

        // Refused while a run goes on.
        window.run().simulationRunning = true;
        window.MainWindow::project().addRobotsFromProject(other);
        QCOMPARE(robotCount(window), 1);
        QCOMPARE(window.statusBar()->currentMessage(), QString("Останови выполнение перед добавлением проекта."));
        window.run().simulationRunning = false;

        window.MainWindow::project().addRobotsFromProject(other);
        QCOMPARE(testPrompts(services).texts(), QStringList());
        QCOMPARE(robotCount(window), 2);
        // The active robot stays; the added one is bound to its copied program.
        QCOMPARE(window.project().activeRobotId, active);
        QCOMPARE(window.project().programPaths.size(), 2);
        QVERIFY(window.project().projectModified);
        QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::Simulation2DTab));
        QVERIFY(window.statusBar()->currentMessage().contains("добавлено роботов: 1"));
        const int filesBefore = window.project().projectFiles.size();
        window.MainWindow::project().addRobotsFromProject(other);
        QCOMPARE(robotCount(window), 3);
        QVERIFY(window.project().projectFiles.size() >= filesBefore);
    }

private:
    QTemporaryDir m_home;
};

QTEST_MAIN(OpenProjectsTest)
#include "tst_OpenProjects.moc"
