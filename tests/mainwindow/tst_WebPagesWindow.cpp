// The window's web pages in real views (under xvfb): a block program opened
// into a tab starts its page, takes an edit and is checked, and the 3D tab
// starts its host and draws the scene with three.js.
#include "Run2DProbe.h"
#include "TestPrompts.h"
#include "core/Prompts.h"

#include "../web/PageScript.h"
#include "../web/WebTestMain.h"

#include "web/BlocksEditor.h"
#include "web/Simulation3DPage.h"
#include "canvas/Canvas.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWebEngineView>

using namespace studio;
using namespace Qt::Literals::StringLiterals;

namespace {

// The user's edit: a wait of the given milliseconds after the start block.
bool addWait(QWebEnginePage *view, int milliseconds)
{
    return webtest::runScript(view, uR"((() => {
  const ws = window.kelvarisWorkspace;
  const start = ws.getTopBlocks(false).find((b) => b.type === 'tv_start');
  const add = (type) => { const b = ws.newBlock(type); b.initSvg(); b.render(); return b; };
  const wait = add('ev3_wait_ms');
  const ms = add('math_number');
  ms.setFieldValue(%1, 'NUM');
  wait.getInput('MS').connection.connect(ms.outputConnection);
  start.nextConnection.connect(wait.previousConnection);
  return true;
})())"_s.arg(milliseconds))
        .toBool();
}

// A new EV3 block program at path, opened in a tab of the shown window and
// its page ready; null when it did not get there.
BlocksEditor *openReadyBlocksTab(Run2DProbe &window, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    file.write(QJsonDocument(BlocksEditor::defaultDocument(u"EV3"_s)).toJson());
    file.close();
    window.resize(1000, 700);
    window.show();
    window.shell().centralStack->setCurrentIndex(1);
    window.blocks().openBlocks(path, QString());
    auto *editor = qobject_cast<BlocksEditor *>(window.shell().editorTabs->currentWidget());
    if (!editor || !QTest::qWaitFor([&] { return editor->isReady(); }, 60000))
        return nullptr;
    return editor;
}

} // namespace

class WebPagesWindowTest : public QObject
{
    Q_OBJECT
    QTemporaryDir home;
    QTemporaryDir files;

private slots:
    void initTestCase()
    {
        useTestHome(home.path(), "KelvarisWebPagesWindow");
        BlocksEditor::setEditorDirectoryForTests(QStringLiteral(KV_STAGE_DIR "/resources/blocks"));
        Simulation3DPage::setInstallationFolderForTests(QStringLiteral(KV_STAGE_DIR));
    }

    void blockProgramTabRunsItsPage()
    {
        const QString path = files.filePath(u"drive.qlblocks"_s);
        Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        BlocksEditor *editor = openReadyBlocksTab(window, path);
        QVERIFY(editor);
        QCOMPARE(window.blocks().currentEv3BlocksEditor(), editor);
        // Nothing to run yet: the page's error reaches the status bar.
        editor->requestCompile();
        QVERIFY(QTest::qWaitFor(
            [&] { return window.statusBar()->currentMessage() == u"В программе нет исполняемых блоков."_s; }, 20000));
        // The user adds a wait: the edit marks the tab, and a block program is
        // a 3D-model tab, so its check ends in the status bar.
        QWebEnginePage *view = editor->findChild<QWebEngineView *>()->page();
        QVERIFY(addWait(view, 500));
        QVERIFY(QTest::qWaitFor([&] { return window.shell().editorTabs->tabText(0) == u"drive.qlblocks *"_s; }, 20000));
        editor->requestCompile();
        QVERIFY(QTest::qWaitFor(
            [&] {
                return window.statusBar()->currentMessage()
                       == u"Программа из блоков проверена. Запуск доступен в 3D-модели."_s;
            },
            20000));
        // The tab's export writes what the page generated, with the suffix
        // added, suggests "program" in the folder for new files and remembers
        // the folder it went to; the action's letter case does not matter.
        testPrompts(services).answerText(files.filePath(u"out"_s));
        emit editor->fileActionRequested(u"EXPORTnxc"_s);
        const QList<Prompts::Request> asked = testPrompts(services).requests();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().title, u"Экспорт программы C++"_s);
        QCOMPARE(asked.first().filter, u"C++ (*.cpp)"_s);
        QCOMPARE(QFileInfo(asked.first().directory).fileName(), u"program.cpp"_s);
        QCOMPARE(QSettings().value(u"paths/programs"_s).toString(), files.path());
        QFile exported(files.filePath(u"out.cpp"_s));
        QVERIFY(exported.open(QIODevice::ReadOnly));
        const QByteArray text = exported.readAll();
        QVERIFY2(text.contains("Wait(500);"), text.constData());
        QCOMPARE(QString::fromUtf8(text), editor->generatedCode());
    }

    // Closing a block program's tab first takes the page's last edits: they
    // mark the tab, so the save question comes and "Сохранить" writes them.
    // A page that does not answer keeps the tab open with the reason shown.
    void closingABlocksTabTakesItsEditsFirst_data()
    {
        QTest::addColumn<bool>("pageAnswers");
        QTest::newRow("the page answers") << true;
        QTest::newRow("the page is silent") << false;
    }
    void closingABlocksTabTakesItsEditsFirst()
    {
        QFETCH(bool, pageAnswers);
        QTemporaryDir folder;
        const QString path = folder.filePath(u"close.qlblocks"_s);
        Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        BlocksEditor *editor = openReadyBlocksTab(window, path);
        QVERIFY(editor);
        QTabWidget *tabs = window.shell().editorTabs;
        QWebEnginePage *view = editor->findChild<QWebEngineView *>()->page();
        ScriptedPrompts &prompts = testPrompts(services);
        if (!pageAnswers) {
            // The page hears nothing from here on.
            QVERIFY(webtest::runScript(view, u"(() => { window.KelvarisNative = null; return true; })()"_s).toBool());
            emit tabs->tabCloseRequested(tabs->indexOf(editor));
            QCOMPARE(prompts.requests().size(), 1);
            QCOMPARE(prompts.requests().first().title, u"Сохранение блоков"_s);
            QCOMPARE(prompts.requests().first().text,
                     u"Не удалось получить последние изменения блоков. Проект не заменён."_s);
            QCOMPARE(tabs->indexOf(editor), 0);
            return;
        }
        QVERIFY(addWait(view, 700));
        prompts.answerButton(Prompts::Save);
        emit tabs->tabCloseRequested(tabs->indexOf(editor));
        QCOMPARE(prompts.unanswered(), 0);
        QCOMPARE(prompts.requests().size(), 1);
        QCOMPARE(prompts.requests().first().title, u"Программа 3D-модели"_s);
        QCOMPARE(prompts.requests().first().text, u"Сохранить изменения в файле «close.qlblocks»?"_s);
        QCOMPARE(tabs->indexOf(editor), -1);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        QVERIFY2(saved.contains("ev3_wait_ms") && saved.contains("700"), saved.constData());
    }

    // Another robot is chosen while the window's blocks editor holds robot
    // 0's unsaved blocks: they are written first; when they cannot be, the
    // choice is taken back and the reason shown.
    void switchSecuresTheOutgoingBlocks_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::newRow("written") << true;
        QTest::newRow("refused") << false;
    }
    void switchSecuresTheOutgoingBlocks()
    {
        QFETCH(bool, writable);
        QTemporaryDir project;
        Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.resize(1000, 700);
        window.show();
        window.placeRobots({0, 1});
        window.project().projectFolder = project.path();
        if (!writable) {
            QFile blocker(project.filePath(u"blocker"_s));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            window.project().sourceRoots.insert(0, project.filePath(u"blocker/sources"_s));
        }
        window.project().programKinds.insert(0, VisualKind::Blocks);
        window.project().programLanguage = VisualKind::Blocks;
        BlocksEditor *editor = window.shell().visualEditor;
        editor->setRobotConfiguration(window.fieldWorld().robot(0));
        editor->setDocument(BlocksEditor::defaultDocument(u"EV3"_s));
        window.shell().centralStack->setCurrentIndex(1);
        window.MainWindow::project().showCodeWorkspace(true);
        editor->setActive(true);
        QVERIFY(QTest::qWaitFor([&] { return editor->isReady(); }, 60000));
        QWebEnginePage *view = editor->findChild<QWebEngineView *>()->page();
        QVERIFY(addWait(view, 250));
        QVERIFY(QTest::qWaitFor([&] { return editor->generatedCode().contains(u"250"_s); }, 20000));
        // What the edit itself may have written is gone: the switch must write it.
        if (!window.project().programPaths.value(0).isEmpty())
            QFile::remove(window.project().programPaths.take(0));
        window.run().robotPicker->setCurrentIndex(1);
        const QString program = window.project().programPaths.value(0);
        if (writable) {
            QCOMPARE(window.project().activeRobotId, 1);
            QCOMPARE(window.run().robotPicker->currentData().toInt(), 1);
            QFile file(program);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(program));
            QVERIFY(file.readAll().contains("250"));
            QVERIFY(!window.project().blockDocuments.value(0).isEmpty());
        } else {
            QCOMPARE(window.project().activeRobotId, 0);
            QCOMPARE(window.run().robotPicker->currentData().toInt(), 0);
            QCOMPARE(window.shell().canvas->selectedRobot(), 0);
            QVERIFY(program.isEmpty());
            QVERIFY2(window.output().contains(u"Не удалось сохранить программу из блоков: "_s),
                     qPrintable(window.output()));
        }
    }

    void sceneTabDrawsWithThree()
    {
        Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.resize(1000, 700);
        Simulation3DPage *page = window.shell().simulation3DPage;
        QVERIFY(page);
        QSignalSpy ready(page, &Simulation3DPage::frontendReady);
        window.show();
        window.shell().centralStack->setCurrentIndex(1);
        window.shell().workspaceTabs->setCurrentIndex(MainWindow::Simulation3DTab);
        QVERIFY(ready.wait(60000) || ready.size() == 1);
        QWebEnginePage *view = page->findChild<QWebEngineView *>()->page();
        QCOMPARE(webtest::runScript(view, u"window.kelvarisScene.renderer"_s).toString(), u"three"_s);
        QVERIFY(window.blocks().isSimulation3DActive() == false);
    }
};

KV_WEB_TEST_MAIN(WebPagesWindowTest)
#include "tst_WebPagesWindow.moc"
