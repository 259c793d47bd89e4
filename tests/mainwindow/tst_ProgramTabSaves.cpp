// Saving one program tab on the real window, offscreen: blocks tabs write
// their document (or nothing when unchanged), copies leave the tab as it
// was, and a 3D-model tab asks before it closes.
#include "Run2DProbe.h"
#include "TestPrompts.h"
#include "core/Prompts.h"
#include "editor/CodeEditor.h"
#include "web/BlocksEditor.h"

#include <QJsonDocument>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A blocks tab that was read from path and never shown (its page is not
// loaded, so its document is what it was given).
BlocksEditor *addBlocksTab(Run2DProbe &window, const QString &path, const QJsonObject &document)
{
    auto *editor = new BlocksEditor;
    editor->setProperty("path", path);
    editor->setDocument(document);
    editor->setProperty("savedBlockProject", editor->document());
    window.shell().editorTabs->addTab(editor, QFileInfo(path).fileName());
    return editor;
}

} // namespace

class ProgramTabSavesTest : public QObject
{
    Q_OBJECT
    QTemporaryDir home;

private slots:
    void initTestCase() { useTestHome(home.path(), "KelvarisProgramTabSaves"); }

    // Saving all programs skips an unchanged blocks tab; a changed one is
    // written as its document, in place, and counts as saved afterwards.
    void blocksTabSaves_data()
    {
        QTest::addColumn<bool>("onlyWhenChanged");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<bool>("written");
        QTest::newRow("unchanged, save all") << true << false << false;
        QTest::newRow("changed, save all") << true << true << true;
        QTest::newRow("unchanged, saved on request") << false << false << true;
    }
    void blocksTabSaves()
    {
        QFETCH(bool, onlyWhenChanged);
        QFETCH(bool, modified);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QString path = dir.filePath("flow.kvdiagram");
        QVERIFY(writeFile(path, "old"));
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        const QJsonObject document{{"controller", "EV3"}, {"kind", "diagram"}};
        BlocksEditor *tab = addBlocksTab(window, path, document);
        if (modified) {
            tab->setProperty("modified3D", true);
            window.shell().editorTabs->setTabText(0, "flow.kvdiagram *");
        }
        window.statusBar()->clearMessage();
        QVERIFY(window.code().saveProgramTab(tab, false, onlyWhenChanged, nullptr));
        if (!written) {
            QCOMPARE(readFile(path), QByteArray("old"));
            QVERIFY(window.statusBar()->currentMessage().isEmpty());
            return;
        }
        const QJsonObject stored = QJsonDocument::fromJson(readFile(path)).object();
        QCOMPARE(stored, tab->document());
        QVERIFY(!tab->property("modified3D").toBool());
        QCOMPARE(tab->property("savedBlockProject").toJsonObject(), stored);
        QCOMPARE(window.shell().editorTabs->tabText(0), QString("flow.kvdiagram"));
        QCOMPARE(window.statusBar()->currentMessage(), QString("Программа сохранена"));
    }

    // A copy elsewhere is written but the tab stays modified; a copy onto the
    // tab's own file (no copy path asked for) is an ordinary save.
    void blocksTabCopies_data()
    {
        QTest::addColumn<bool>("ontoItself");
        QTest::newRow("elsewhere") << false;
        QTest::newRow("onto its own file") << true;
    }
    void blocksTabCopies()
    {
        QFETCH(bool, ontoItself);
        QTemporaryDir dir;
        const QString path = dir.filePath("flow.kvdiagram");
        QVERIFY(writeFile(path, "old"));
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        BlocksEditor *tab = addBlocksTab(window, path, QJsonObject{{"controller", "EV3"}, {"kind", "diagram"}});
        tab->setProperty("modified3D", true);
        window.shell().editorTabs->setTabText(0, "flow.kvdiagram *");
        const QString copy = ontoItself ? path : dir.filePath("copy"); // no suffix: the source's is added
        testPrompts(services).answerText(copy);
        QVERIFY(window.code().saveProgramTab(tab, true, false, nullptr));
        const QString target = ontoItself ? path : dir.filePath("copy.kvdiagram");
        QCOMPARE(QJsonDocument::fromJson(readFile(target)).object(), tab->document());
        QCOMPARE(tab->property("modified3D").toBool(), !ontoItself);
        QCOMPARE(window.shell().editorTabs->tabText(0),
                 ontoItself ? QString("flow.kvdiagram") : QString("flow.kvdiagram *"));
        if (!ontoItself)
            QCOMPARE(readFile(path), QByteArray("old"));
    }

    // Closing a modified 3D-model tab asks; Save writes it first, Discard
    // closes without writing, Cancel keeps it.
    void modelTabCloseAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QByteArray>("onDisk");
        QTest::newRow("save") << int(Prompts::Save) << true << QByteArray("x = 2\n");
        QTest::newRow("discard") << int(Prompts::Discard) << true << QByteArray("x = 1\n");
        QTest::newRow("cancel") << int(Prompts::Cancel) << false << QByteArray("x = 1\n");
    }
    void modelTabCloseAsks()
    {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(QByteArray, onDisk);
        QTemporaryDir dir;
        const QString path = dir.filePath("robot.py");
        QVERIFY(writeFile(path, "x = 1\n"));
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTabWidget *tabs = window.shell().editorTabs;
        auto *editor = new CodeEditor;
        editor->setProperty("path", path);
        editor->setProperty("controller3D", "T2");
        editor->setSourceText("x = 1\n");
        tabs->addTab(editor, "robot.py");
        editor->setSourceText("x = 2\n");
        editor->document()->setModified(true);
        QVERIFY(editor->isModified());
        testPrompts(services).answerButton(Prompts::Button(answer));
        emit tabs->tabCloseRequested(0);
        QCOMPARE(testPrompts(services).texts(),
                 QStringList{"Программа 3D-модели\nСохранить изменения в файле «robot.py»?"});
        QCOMPARE(tabs->count(), closed ? 0 : 1);
        QCOMPARE(readFile(path), onDisk);
    }
};

QTEST_MAIN(ProgramTabSavesTest)
#include "tst_ProgramTabSaves.moc"
