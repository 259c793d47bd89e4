// The project files panel on the real window: the file tests, the tree of
// the open project, a working folder listed lazily with its limit, and
// choosing an entry.
#include "Run2DProbe.h"
#include "TestPrompts.h"

#include "core/InstallerComponent.h"
#include "core/Prompts.h"
#include "mainwindow/FolderWorkspace.h"
#include "mainwindow/ProjectSupport.h"
#include "mainwindow/ProjectTrash.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace studio;
using namespace Qt::Literals::StringLiterals;

namespace {

// Item data role under which a tree entry carries its kind string. It has to equal the role the
// panel writes with: for a role without data, data() gives an invalid QVariant, and the kind
// checks in workingFolder would then compare against empty strings.
constexpr int KindRole = Qt::UserRole + 71;

// Creates an empty file together with its missing parent folders, so "sub/deep.py" needs no
// separate mkdir. A failing QVERIFY returns from this helper alone: the test is marked failed, but
// the calling test function carries on.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Collects the texts of the direct children in display order, so comparing the result checks
// names, count and sorting at once. Grandchildren are left out, and the item must not be null.
QStringList labels(const QTreeWidgetItem *item)
{
    QStringList list;
    for (int i = 0; i < item->childCount(); ++i)
        list.append(item->child(i)->text(0));
    return list;
}

// Finds the first top-level entry by prefix, since the caption of a working folder goes on after
// the "· ". The tree owns the returned item, so look it up again after a rebuild. Without a match
// the result is null, which callers must check before using it.
QTreeWidgetItem *topLevel(QTreeWidget *tree, const QString &startsWith)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0).startsWith(startsWith))
            return tree->topLevelItem(i);
    }
    return nullptr;
}

} // namespace

// Each test builds its own Run2DProbe window and drives it through two accessors:
// MainWindow::project() gives the object with the actions, such as openWorkingFolder, while the
// probe's own project() gives the state those actions change. Results are then read from that
// state, from the "projectFiles" tree and from the tab widgets. QSettings outlives a window, so it
// is the one thing that init() has to reset between tests.
class ProjectFilesPanelTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;

private slots:
    // Runs once, before the first test and before any window or QSettings object is made here. The
    // folder is a member so that it exists until the last test has ended.
    void initTestCase() { useTestHome(m_home.path(), "Kelvaris-FilesPanel"); }

    // Runs before every test function and every data row. A window takes up the remembered folder
    // at start, so the one stored by workingFolder would otherwise turn up in the windows of later
    // tests.
    void init() { QSettings().remove(u"workspace/folder"_s); }

    void fileTests_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("project");
        QTest::addColumn<bool>("source");
        QTest::addColumn<bool>("sourceOrHeader");
        // The upper-case rows here and at "HPP" pin down that the extension is compared without
        // regard to case.
        QTest::newRow("KELVARIS") << u"a.KELVARIS"_s << true << false << false;
        QTest::newRow("qlproject") << u"a.qlproject"_s << true << false << false;
        QTest::newRow("cpp") << u"a.cpp"_s << false << true << true;
        QTest::newRow("blocks") << u"a.qlblocks"_s << false << true << true;
        QTest::newRow("basic") << u"a.bas"_s << false << true << true;
        // A header is the one kind on which the last two columns differ: it is not a source, yet
        // it passes the source-or-header test.
        QTest::newRow("HPP") << u"a.HPP"_s << false << false << true;
        QTest::newRow("txt") << u"a.txt"_s << false << false << false;
    }

    void fileTests()
    {
        QFETCH(QString, name);
        QFETCH(bool, project);
        QFETCH(bool, source);
        QFETCH(bool, sourceOrHeader);
        QCOMPARE(isProjectFile(name), project);
        QCOMPARE(isSourceFile(name), source);
        QCOMPARE(isSourceOrHeaderFile(name), sourceOrHeader);
    }

    void skippedFolders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("skipped");
        // "build-debug" and "build_x" match by prefix, but the prefix needs a separator after it:
        // "builds" in the second list is an ordinary folder.
        for (const char *name : {".git", "build", "tools", "build-debug", "build_x", "node_modules", "__pycache__"})
            QTest::newRow(name) << QString::fromLatin1(name) << true;
        // "Build" is not skipped, so unlike file extensions, folder names are compared with case.
        for (const char *name : {"Build", "builds", "tool", "src"})
            QTest::newRow(name) << QString::fromLatin1(name) << false;
    }

    void skippedFolders()
    {
        QFETCH(QString, name);
        QFETCH(bool, skipped);
        QCOMPARE(isSkippedFolder(name), skipped);
    }

    void emptyWindowShowsTheField()
    {
        Run2DProbe window(testServices(), nullptr, false);
        window.MainWindow::project().refreshFiles();
        auto *tree = window.findChild<QTreeWidget *>(u"projectFiles"_s);
        QVERIFY(tree);
        // With neither a project nor a working folder open, the field's entry is the sole root; a
        // working folder would add a second one.
        QCOMPARE(tree->topLevelItemCount(), 1);
        QTreeWidgetItem *root = tree->topLevelItem(0);
        QCOMPARE(root->text(0), u"Полигон"_s);
        QVERIFY(root->toolTip(0).isEmpty());
        QCOMPARE(labels(root), QStringList{u"2D-модель"_s});
    }

    // The working folder lists projects, sources and headers, skips the rest,
    // and keeps expanded subfolders expanded across a rebuild.
    void workingFolder()
    {
        QTemporaryDir dir;
        touch(dir.filePath(u"b.kelvaris"_s));
        touch(dir.filePath(u"a.cpp"_s));
        touch(dir.filePath(u"x.h"_s));
        touch(dir.filePath(u"notes.txt"_s));
        touch(dir.filePath(u".hidden.cpp"_s));
        touch(dir.filePath(u"node_modules/m.cpp"_s));
        touch(dir.filePath(u"sub/deep.py"_s));
        // The link has a source extension and points to a file that is itself listed, so its
        // absence below can come only from its being a link. The hidden .cpp file above works the
        // same way for the leading dot.
        QFile::link(dir.filePath(u"a.cpp"_s), dir.filePath(u"link.cpp"_s));

        Run2DProbe window(testServices(), nullptr, false);
        // A path to an existing file is refused with false; the folder opened next shows that the
        // refusal does not block a later call.
        QVERIFY(!window.MainWindow::project().openWorkingFolder(dir.filePath(u"a.cpp"_s)));
        QVERIFY(window.MainWindow::project().openWorkingFolder(dir.path()));
        // The stored path is the canonical one. Where the temporary directory is reached through a
        // symbolic link, dir.path() itself would differ from it and the comparison would fail.
        QCOMPARE(QSettings().value(u"workspace/folder"_s).toString(), QDir(dir.path()).canonicalPath());
        QCOMPARE(window.project().folderWorkspace->folder, QDir(dir.path()).canonicalPath());
        QCOMPARE(window.centralStack()->currentIndex(), int(MainWindow::WorkspacePage));
        auto *tree = window.findChild<QTreeWidget *>(u"projectFiles"_s);
        QVERIFY(tree->property("workspaceFolderOpen").toBool());
        QTreeWidgetItem *folder = topLevel(tree, u"Рабочая папка · "_s);
        QVERIFY(folder);
        // Subfolders come first, then files by name whatever their kind: the project b.kelvaris
        // stands between a source and a header. Of the eight entries made above, these four
        // remain.
        QCOMPARE(labels(folder), (QStringList{u"sub"_s, u"a.cpp"_s, u"b.kelvaris"_s, u"x.h"_s}));
        // The indexes follow the order just checked, with "sub" at 0. A program gets a kind of its
        // own, "workspace-program", while a header is a plain "source"; openPanelItem takes these
        // strings to decide how to open an entry.
        QCOMPARE(folder->child(1)->data(0, KindRole).toString(), u"workspace-program"_s);
        QCOMPARE(folder->child(2)->data(0, KindRole).toString(), u"project"_s);
        QCOMPARE(folder->child(3)->data(0, KindRole).toString(), u"source"_s);

        QTreeWidgetItem *sub = folder->child(0);
        QCOMPARE(sub->childCount(), 0); // read when first expanded
        // Expanding from code emits the same itemExpanded signal as a click, and the children are
        // there as soon as the call returns.
        sub->setExpanded(true);
        QCOMPARE(labels(sub), QStringList{u"deep.py"_s});
        // Added while "sub" is open, so the refresh has two things to get right: keep the folder
        // expanded and read its contents anew.
        touch(dir.filePath(u"sub/more.c"_s));
        window.MainWindow::project().refreshFiles();
        // Looked up again because the rebuild replaces the items, and the old pointer may refer to
        // a deleted one.
        sub = topLevel(tree, u"Рабочая папка · "_s)->child(0);
        QVERIFY(sub->isExpanded());
        QCOMPARE(labels(sub), (QStringList{u"deep.py"_s, u"more.c"_s}));
    }

    // A remembered working folder is taken at start when it still is a
    // folder: the window leaves the home page with it listed. One that is
    // gone, or now a file, is ignored and the setting stays as it was.
    void rememberedFolderAtStart_data()
    {
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<bool>("taken");
        QTest::newRow("folder") << u"work"_s << true;
        // No file or folder of this name is created, whereas "plain.cpp" below exists as a file.
        QTest::newRow("gone") << u"gone"_s << false;
        QTest::newRow("now a file") << u"plain.cpp"_s << false;
    }
    void rememberedFolderAtStart()
    {
        QFETCH(QString, remembered);
        QFETCH(bool, taken);
        QTemporaryDir dir;
        touch(dir.filePath(u"work/a.cpp"_s));
        touch(dir.filePath(u"plain.cpp"_s));
        const QString setting = dir.filePath(remembered);
        // Has to be stored before the window is built, as the window reads it when starting up.
        QSettings().setValue(u"workspace/folder"_s, setting);

        Run2DProbe window(testServices(), nullptr, false);
        auto *tree = window.findChild<QTreeWidget *>(u"projectFiles"_s);
        // The home page is still shown right after construction; the remembered folder takes
        // effect once the event loop has run.
        QCOMPARE(window.centralStack()->currentIndex(), int(MainWindow::HomePage));
        QCoreApplication::processEvents(); // the panel's first view is queued
        QCOMPARE(window.project().folderWorkspace->folder,
                 taken ? QDir(dir.filePath(remembered)).canonicalPath() : QString());
        QCOMPARE(tree->property("workspaceFolderOpen").toBool(), taken);
        QCOMPARE(topLevel(tree, u"Рабочая папка · "_s) != nullptr, taken);
        QCOMPARE(window.centralStack()->currentIndex(), int(taken ? MainWindow::WorkspacePage : MainWindow::HomePage));
        // A folder that is taken is written back in canonical form. For a refused one the raw
        // string must survive, so the check compares with exactly what was stored.
        QCOMPARE(QSettings().value(u"workspace/folder"_s).toString(), taken ? QDir(setting).canonicalPath() : setting);
        if (taken)
            QCOMPARE(labels(topLevel(tree, u"Рабочая папка · "_s)), QStringList{u"a.cpp"_s});
    }

    void folderListingLimit_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("hint");
        QTest::newRow("2000") << 2000 << 2000 << false;
        // One file over the limit: 2000 files are listed and the hint takes one more row, which
        // again makes 2001. At exactly 2000 files there is no hint.
        QTest::newRow("2001") << 2001 << 2001 << true;
    }

    void folderListingLimit()
    {
        QFETCH(int, files);
        QFETCH(int, rows);
        QFETCH(bool, hint);
        QTemporaryDir dir;
        for (int i = 0; i < files; ++i)
            touch(dir.filePath(u"p%1.cpp"_s.arg(i, 4, 10, QLatin1Char('0'))));
        Run2DProbe window(testServices(), nullptr, false);
        QVERIFY(window.MainWindow::project().openWorkingFolder(dir.path()));
        QTreeWidgetItem *folder = topLevel(window.findChild<QTreeWidget *>(u"projectFiles"_s), u"Рабочая папка · "_s);
        QCOMPARE(folder->childCount(), rows);
        QTreeWidgetItem *last = folder->child(rows - 1);
        // Compares two truth values, so the row with 2000 files also proves that its last entry is
        // not the hint.
        QCOMPARE(last->text(0) == u"Слишком много файлов — открой вложенную папку"_s, hint);
        // Without flags the hint can be neither selected nor activated, so it cannot be chosen
        // like a file.
        if (hint)
            QCOMPARE(last->flags(), Qt::NoItemFlags);
    }

    // Choosing entries: a folder opens nothing, a source opens its editor,
    // the 2D view shows the field.
    void choosingEntries()
    {
        QTemporaryDir dir;
        touch(dir.filePath(u"prog.cpp"_s));
        Run2DProbe window(testServices(), nullptr, false);
        QVERIFY(window.MainWindow::project().openWorkingFolder(dir.path()));
        window.MainWindow::project().openPanelItem(u"view2d"_s, QString());
        QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::Simulation2DTab));
        window.MainWindow::project().openPanelItem(u"source"_s, dir.filePath(u"prog.cpp"_s));
        QCOMPARE(window.shell().editorTabs->currentWidget()->property("path").toString(), dir.filePath(u"prog.cpp"_s));
        // Counted before the missing file is chosen: the failed opening must not leave an empty
        // tab behind.
        const int tabs = window.shell().editorTabs->count();
        window.MainWindow::project().openPanelItem(u"source"_s, dir.filePath(u"missing.cpp"_s));
        QCOMPARE(window.shell().editorTabs->count(), tabs);
        // The dialog must exist as a child of the window, since the pointer is used unchecked, but
        // choosing entries must not bring it up.
        QVERIFY(!window.findChild<QDialog *>(u"projectFilesDialog"_s)->isVisible());
    }

    // A program of the panel opens in place only inside an open project (or
    // when the project lists it); a description's folder is no project, so
    // its program becomes a document of its own.
    void workspaceProgramsOpenInPlaceOnlyInAProject_data()
    {
        QTest::addColumn<bool>("projectOpen");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("inside an open project") << true << false << true;
        QTest::newRow("beside a description") << false << false << false;
        QTest::newRow("listed by the project") << false << true << true;
    }
    void workspaceProgramsOpenInPlaceOnlyInAProject()
    {
        QFETCH(bool, projectOpen);
        QFETCH(bool, listed);
        QFETCH(bool, inPlace);
        QTemporaryDir dir;
        const QString program = dir.filePath(u"prog.cpp"_s);
        touch(program);
        Run2DProbe window(testServices(), nullptr, false);
        // The state is set by hand instead of opening a project, and desc.kelvaris is not written
        // to disk. That way projectOpen can be varied while folder and description path stay the
        // same.
        window.project().projectFolder = dir.path();
        window.project().projectFilePath = dir.filePath(u"desc.kelvaris"_s);
        window.project().projectOpen = projectOpen;
        if (listed)
            window.project().projectFiles = {QFileInfo(program).absoluteFilePath()};
        window.MainWindow::project().openPanelItem(u"workspace-program"_s, program);
        QCOMPARE(window.shell().editorTabs->currentWidget()->property("path").toString(), program);
        // The tab shows the same path in all three rows, so it cannot tell the cases apart.
        // standaloneProgramPath does: it stays empty for a program opened in place and is set for
        // one that became its own document.
        QCOMPARE(window.project().standaloneProgramPath.isEmpty(), inPlace);
    }

    // Closing asks about unsaved work; a cancel keeps the project open, and
    // closing the window with unsaved work asks the same question.
    void closingAsksFirst()
    {
        QTemporaryDir dir;
        touch(dir.filePath(u"prog.cpp"_s));
        Run2DProbe window(testServices(), nullptr, false);
        auto &prompts = testPrompts(window.shell().services);
        QVERIFY(window.code().openSource(dir.filePath(u"prog.cpp"_s), QString()));
        window.project().projectFolder = dir.path();
        window.project().projectModified = true;
        // Moves off the home page first; otherwise reaching the home page after the discard would
        // prove nothing.
        window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
        // Answers are scripted ahead of the call that asks, and each of the three calls below gets
        // its own.
        prompts.answerButton(Prompts::Cancel);
        window.MainWindow::project().closeProject();
        QCOMPARE(window.centralStack()->currentIndex(), int(MainWindow::WorkspacePage));
        QVERIFY(window.project().projectModified);
        prompts.answerButton(Prompts::Cancel);
        QVERIFY(!window.MainWindow::project().confirmSaveAllOnClose());
        // The prompt is recorded as its title, a line break and its message; last() picks the one
        // asked by confirmSaveAllOnClose.
        QCOMPARE(prompts.texts().last(), u"Несохранённая работа\nСохранить изменения проекта?"_s);

        // Discard lets the closing go through: the window returns to its home page and plain
        // title, the editor tabs are gone and the modified flag is cleared.
        prompts.answerButton(Prompts::Discard);
        window.MainWindow::project().closeProject();
        QCOMPARE(window.centralStack()->currentIndex(), int(MainWindow::HomePage));
        QCOMPARE(window.windowTitle(), u"Kelvaris"_s);
        QCOMPARE(window.shell().editorTabs->count(), 0);
        QVERIFY(!window.project().projectModified);
    }
};

// Supplies main() with the application object and runs the slots above. The class with Q_OBJECT is
// defined in a .cpp file, so the moc output has to be included after it.
QTEST_MAIN(ProjectFilesPanelTest)
#include "tst_ProjectFilesPanel.moc"
