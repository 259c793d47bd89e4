// The window's saves on a failing disk and through hostile links: every
// saved kind against every fault says which file failed and why, keeps the
// old bytes and leaves no temporary file or new folder; and Ctrl+S on a full
// disk warns, shows no "saved" status and leaves a project that reopens.
#include "TestPrompts.h"
#include "ExampleProject.h"
#include "Run2DProbe.h"
#include "WriteFaults.h"
#include "core/DefaultFolders.h"
#include "core/InstallerComponent.h"
#include "core/Prompts.h"
#include "editor/CodeEditor.h"
#include "mainwindow/MainWindow.h"

#include <QComboBox>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QtTest>

#include <memory>
#include <optional>

using namespace studio;
using namespace studio::faults;

namespace {

// What is being saved. A new value needs its name in kindName, its place in projectInside, a row
// loop entry in aFailedSaveKeepsTheOldFiles_data, and a call in the test's second switch; a kind
// that writes a file of its own also needs a target in the first switch.
enum class Kind { Save, SaveAs, Bundle, Field, Program, ProgramTab, Diagram, Robot };

// Every entry below folder with its bytes ("/" for a folder, "->" for a link).
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> entries;
    // Hidden lets a leftover temporary file with a leading dot show up, and System lists links
    // whose target is gone. Links are not followed, so a change behind one is seen only by a
    // snapshot of the folder it points to.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString key = QDir(folder).relativeFilePath(path);
        // The link test comes first because isDir() and reading both follow links: a link swapped
        // for a plain file with the same bytes would otherwise pass as unchanged.
        if (info.isSymLink())
            entries.insert(key, "->" + info.symLinkTarget().toUtf8());
        else if (info.isDir())
            entries.insert(key, "/");
        else
            entries.insert(key, readBytes(path));
    }
    return entries;
}

// The example project, made big enough that every file of it passes 16 KiB:
// a long comment in the program, a long description in the field, a long
// note on the robot. Optionally with its program in src/.
QString bigExampleProject(const QString &folder, bool programInSubfolder = false)
{
    const QString path = copyExampleProject(folder);
    const QString program = QDir(folder).filePath("first-project.cpp");
    // The padding goes into a block comment, after the program's own code.
    writeBytes(program, readBytes(program) + "\n/*\n" + noise(24 * 1024, 11) + "\n*/\n");
    const QString fieldPath = QDir(folder).filePath("field-2d.ev3field");
    QJsonObject field = QJsonDocument::fromJson(readBytes(fieldPath)).object();
    field.insert("description", QString::fromLatin1(noise(24 * 1024, 12)));
    writeBytes(fieldPath, QJsonDocument(field).toJson());
    QJsonObject manifest = QJsonDocument::fromJson(readBytes(path)).object();
    QJsonObject scene = manifest.value("scene").toObject();
    QJsonArray robots = scene.value("robots").toArray();
    // QJson values are copies, so the changed robot has to be put back level by level: into
    // robots, scene and then manifest. Without a robot in the scene the manifest gets no padding.
    if (!robots.isEmpty()) {
        QJsonObject robot = robots.first().toObject();
        robot.insert("notes", QString::fromLatin1(noise(36 * 1024, 13)));
        robots[0] = robot;
        scene.insert("robots", robots);
        manifest.insert("scene", scene);
    }
    // Moves the program after it was padded and renames it in each manifest entry handled here:
    // files, activeProgram, the first of programs, and programControllers. A place left with the
    // old name would point to a file that is gone. embeddedPrograms is dropped instead of being
    // rewritten.
    if (programInSubfolder) {
        const QString moved = QDir(folder).filePath("src/first-project.cpp");
        // QFile::rename does not create folders, so src has to exist first.
        QDir().mkpath(QFileInfo(moved).absolutePath());
        QFile::rename(program, moved);
        manifest.insert("files", QJsonArray{"src/first-project.cpp"});
        manifest.insert("activeProgram", "src/first-project.cpp");
        QJsonArray programs = manifest.value("programs").toArray();
        QJsonObject entry = programs.first().toObject();
        entry.insert("file", "src/first-project.cpp");
        programs[0] = entry;
        manifest.insert("programs", programs);
        manifest.insert("programControllers", QJsonObject{{"src/first-project.cpp", "EV3"}});
        manifest.remove("embeddedPrograms");
    }
    // Written once at the end, so the manifest carries both the robot's note and the new program
    // path.
    writeBytes(path, QJsonDocument(manifest).toJson());
    return path;
}

// Null when the current tab holds something other than a CodeEditor, so callers check the result
// before using it. The window must have its "editorTabs" widget.
CodeEditor *currentEditor(QWidget *window)
{
    return qobject_cast<CodeEditor *>(window->findChild<QTabWidget *>("editorTabs")->currentWidget());
}

// The first half of a row's name in the test output, as in "Save As: fsync fails".
QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::Save: return "Save";
    case Kind::SaveAs: return "Save As";
    case Kind::Bundle: return "bundle";
    case Kind::Field: return "field";
    case Kind::Program: return "programs";
    case Kind::ProgramTab: return "program tab";
    case Kind::Diagram: return "flowchart";
    case Kind::Robot: return "robot file";
    }
    return {};
}

// Kinds whose project lies in the failing folder; the others write a file
// of their own into it from a project elsewhere.
bool projectInside(Kind kind)
{
    return kind == Kind::Save || kind == Kind::Program || kind == Kind::ProgramTab;
}

// The text the warning must contain. A tmpfs that is really full has to give the same reason as
// the injected lack of space. LinkOut has no reason here: the test looks for the words about a
// symbolic link instead, since contains() with an empty string is true for every message.
QString reasonOf(Case fault)
{
    switch (fault) {
    case Case::NoSpace:
    case Case::TmpfsFull: return faultReason(Fault::NoSpace);
    case Case::SyncFails: return faultReason(Fault::SyncFails);
    case Case::CloseFails: return faultReason(Fault::CloseFails);
    case Case::RenameFails: return faultReason(Fault::RenameFails);
    case Case::ReadOnly: return faultReason(Fault::ReadOnly);
    // No injected fault stands behind this case, so the expected words are the system's own for
    // EISDIR.
    case Case::FolderInPlace: return qt_error_string(EISDIR);
    case Case::LinkOut: return {};
    }
    return {};
}

} // namespace

// Lets both enums be columns of a test table and be read back with QFETCH. The macro must stand
// outside any namespace.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Case)

class SaveFaultsTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, before the first test. The names and the settings path have to be set before
    // init() creates a QSettings object, or clear() would work on a different settings file.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Vantreel");
        QCoreApplication::setApplicationName("Kelvaris");
        qputenv("HOME", m_home.path().toLocal8Bit());
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.filePath("config"));
        // QStringLiteral accepts only a literal, so the build must define KV_STAGE_DIR as a quoted
        // string.
        setInstallationDirectoryForTests(QStringLiteral(KV_STAGE_DIR));
    }
    // Runs before every row, so settings stored by one save do not reach the next.
    void init() { QSettings().clear(); }

    // Eight kinds times twelve faults, less the one pair skipped below, gives 95 rows.
    void aFailedSaveKeepsTheOldFiles_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<Case>("fault");
        QTest::addColumn<qint64>("room");
        struct Row
        {
            const char *name;
            Case fault;
            // For NoSpace the bytes that can still be written, for TmpfsFull the bytes left free;
            // the other faults do not use it.
            qint64 room;
        };
        const Row rows[] = {
            {"no space after 5000 bytes", Case::NoSpace, 5000},
            {"no space after 30000 bytes", Case::NoSpace, 30000},
            {"no space at the first byte", Case::NoSpace, 0},
            {"fsync fails", Case::SyncFails, 0},
            {"close fails", Case::CloseFails, 0},
            {"rename fails", Case::RenameFails, 0},
            {"read-only folder", Case::ReadOnly, 0},
            {"full tmpfs, 8 KiB free", Case::TmpfsFull, 8192},
            {"full tmpfs, 28 KiB free", Case::TmpfsFull, 28672},
            {"full tmpfs, nothing free", Case::TmpfsFull, 0},
            {"a folder where the file should be", Case::FolderInPlace, 0},
            {"a link out of the project", Case::LinkOut, 0},
        };
        for (Kind kind : {Kind::Save, Kind::SaveAs, Kind::Bundle, Kind::Field, Kind::Program, Kind::ProgramTab,
                          Kind::Diagram, Kind::Robot}) {
            for (const Row &row : rows) {
                // Save As checks every name before it writes: a folder in
                // the way is refused by name, as its own test shows.
                if (kind == Kind::SaveAs && row.fault == Case::FolderInPlace)
                    continue;
                QTest::addRow("%s: %s", qPrintable(kindName(kind)), row.name) << kind << row.fault << row.room;
            }
        }
    }

    // The order matters: build the folders, open and settle the project, edit it, put the obstacle
    // in place, take the snapshots, and only then save under the fault. Anything done after the
    // snapshots and before the save would count as damage done by the save.
    void aFailedSaveKeepsTheOldFiles()
    {
        QFETCH(Kind, kind);
        QFETCH(Case, fault);
        QFETCH(qint64, room);

        QTemporaryDir scratch;
        QTemporaryDir elsewhere;
        // Declared before the window, so it is destroyed after it and the mount outlives the
        // objects that work on it.
        std::unique_ptr<SmallTmpfs> tmpfs;
        // Resolves links in the temporary path itself, so the links met below root are those the
        // row makes.
        QString root = QDir(scratch.path()).canonicalPath() + "/disk";
        if (fault == Case::TmpfsFull) {
            tmpfs = std::make_unique<SmallTmpfs>();
            if (!tmpfs->usable())
                QSKIP("no tmpfs can be mounted here (not root, or no mount rights); the library's rows cover this");
            root = tmpfs->path() + "/disk";
        }
        QVERIFY(QDir().mkpath(root));
        const QString outside = QDir(elsewhere.path()).canonicalPath();
        const bool inside = projectInside(kind);
        // Save, Save As and the program kinds each get their own link for LinkOut: for Save the
        // field file is one, for Save As the src folder in the copy, for the programs the
        // project's src. The remaining kinds find a link at the very file they write.
        const bool programLink = inside && kind != Kind::Save && fault == Case::LinkOut;
        const QString projectFolder = inside ? root + "/p" : outside + "/p";
        const bool copyLink = kind == Kind::SaveAs && fault == Case::LinkOut;
        const QString manifest = bigExampleProject(projectFolder, programLink || copyLink);
        // The project has its program in src/, so a copy into Copy would write
        // Copy/src/first-project.cpp, which lands in outside/linked.
        if (copyLink) {
            // The chosen folder exists and holds a link src to a folder outside.
            QVERIFY(QDir().mkpath(root + "/Copy"));
            QVERIFY(QDir().mkpath(outside + "/linked"));
            QVERIFY(QFile::link(outside + "/linked", root + "/Copy/src"));
        }
        QString outsideProgram;
        // The project still opens through the link, but saving the program at
        // src/first-project.cpp would change the file in real-src.
        if (programLink) {
            // src is a link to a folder outside the project.
            QVERIFY(QDir().rename(projectFolder + "/src", outside + "/real-src"));
            QVERIFY(QFile::link(outside + "/real-src", projectFolder + "/src"));
            outsideProgram = outside + "/real-src/first-project.cpp";
        }
        // Reading the field works as before; writing it would go out of the project folder.
        if (kind == Kind::Save && fault == Case::LinkOut) {
            QVERIFY(QFile::rename(projectFolder + "/field-2d.ev3field", outside + "/field-2d.ev3field"));
            QVERIFY(QFile::link(outside + "/field-2d.ev3field", projectFolder + "/field-2d.ev3field"));
        }

        // The file each kind of its own writes, with old bytes in it.
        QString target;
        switch (kind) {
        case Kind::Bundle: target = root + "/saved.kelvaris"; break;
        case Kind::Field: target = root + "/saved.ev3field"; break;
        case Kind::Diagram: target = root + "/saved.kvdiagram"; break;
        case Kind::Robot: target = root + "/saved.ev3robot"; break;
        case Kind::SaveAs: target = root + "/Copy/Copy.kelvaris"; break;
        default: break;
        }
        const QByteArray old = noise(20 * 1024, 5);
        QString linkedTarget;
        // Save As is left out because its Copy.kelvaris is a new file with no old bytes to keep.
        if (!target.isEmpty() && kind != Kind::SaveAs) {
            if (fault == Case::FolderInPlace) {
                // The file inside shows in the snapshot whether a save cleared the folder away to
                // make room for its own file.
                QVERIFY(writeBytes(target + "/inner.txt", old));
            } else if (fault == Case::LinkOut) {
                QVERIFY(writeBytes(outside + "/victim", old));
                QVERIFY(QFile::link(outside + "/victim", target));
                linkedTarget = target;
            } else {
                QVERIFY(writeBytes(target, old));
            }
        }

        const Services services = testServices();
        ScriptedPrompts &prompts = testPrompts(services);
        MainWindow window(services);
        window.MainWindow::project().openProject(manifest);
        QCOMPARE(prompts.requests().size(), 0);
        // saveProject stands on the left of ||, so it runs for every kind. Only for Save may it
        // fail, as it can when the field file is already a link. The warnings it may leave are why
        // requests are counted again later.
        QVERIFY(window.MainWindow::project().saveProject(manifest)
                || kind == Kind::Save); // a settled project to start from
        auto *status = window.findChild<QLabel *>("statusLabel");
        QVERIFY(status);
        // A marker text, set after the settling save so that only the save under test could
        // replace it.
        status->setText("Готово");
        CodeEditor *editor = currentEditor(&window);
        QVERIFY(editor);
        // Replaces the whole program. Its 40 KiB, 40960 bytes, are more than the largest room in
        // the table, 30000, so the file cannot fit even when it is the only one written.
        if (kind == Kind::Program || kind == Kind::ProgramTab) {
            editor->selectAll();
            editor->insertPlainText(
                QString::fromLatin1("int main() { return 2; }\n/*" + noise(40 * 1024, 21) + "*/\n"));
        }
        // Done only now, because the project had to be opened and settled with the real file in
        // place. target becomes the blocked path, which the warning must name.
        if (inside && fault == Case::FolderInPlace) {
            const QString blocked =
                kind == Kind::Save ? projectFolder + "/field-2d.ev3field" : projectFolder + "/first-project.cpp";
            QVERIFY(QFile::remove(blocked));
            QVERIFY(writeBytes(blocked + "/inner.txt", old));
            target = blocked;
        }
        // A plain save writes several files, and which one fails first depends on the fault, so
        // only the project folder is expected in the message. The program kinds must name the
        // program file.
        if (inside && target.isEmpty())
            target = kind == Kind::Save ? projectFolder : projectFolder + "/first-project.cpp";
        // Filled last, as the setup itself needs the space.
        if (fault == Case::TmpfsFull)
            QVERIFY(tmpfs->fillLeaving(room));
        const QMap<QString, QByteArray> before = snapshot(root);
        // Catches writes that leave root through a link, and changes to a project that lies
        // outside.
        const QMap<QString, QByteArray> outsideBefore = snapshot(outside);
        const int asked = prompts.requests().size();

        bool result = false;
        QString error;
        {
            // Lives only for this block, so the checks below run without the fault. It stays empty
            // for TmpfsFull, FolderInPlace and LinkOut, where the folder itself makes the save
            // fail.
            std::optional<InjectedFault> injected;
            if (fault == Case::NoSpace)
                injected.emplace(root, Fault::NoSpace, room);
            else if (fault == Case::SyncFails)
                injected.emplace(root, Fault::SyncFails);
            else if (fault == Case::CloseFails)
                injected.emplace(root, Fault::CloseFails);
            else if (fault == Case::RenameFails)
                injected.emplace(root, Fault::RenameFails);
            else if (fault == Case::ReadOnly)
                injected.emplace(root, Fault::ReadOnly);
            switch (kind) {
            case Kind::Save:
                window.MainWindow::project().setProgramController(projectFolder + "/x.cpp", "NXT"); // something to save
                result = window.MainWindow::project().saveProject(manifest);
                break;
            case Kind::SaveAs:
                // Answers are given before the call, since the prompt comes up while the save is
                // running.
                prompts.answerText(target);
                result = window.MainWindow::project().saveProjectAs();
                break;
            case Kind::Bundle: result = window.MainWindow::project().writeBundle(target, &error); break;
            // For Field, Diagram and Robot nothing is assigned to result, which stays false; their
            // failure shows in the warning checked below.
            case Kind::Field:
                prompts.answerSave(target, "Полигон EV3 (*.ev3field)");
                window.run2D().saveFieldAs();
                break;
            case Kind::Program: result = window.MainWindow::project().saveAllPrograms(); break;
            case Kind::ProgramTab: result = window.code().saveProgramTab(editor, false); break;
            case Kind::Diagram:
                prompts.answerText(target);
                window.blocks().createDiagram(QJsonObject{{"format", "kelvaris-diagram"},
                                                          {"controller", "EV3"},
                                                          {"notes", QString::fromLatin1(noise(40 * 1024, 31))}},
                                              "saved.kvdiagram", QString());
                break;
            case Kind::Robot: {
                auto *picker = window.findChild<QComboBox *>("robotPicker");
                // A failed QVERIFY returns from the test function at once; injected and tmpfs are
                // locals and are destroyed on that way out too.
                QVERIFY(picker && picker->count() > 0);
                picker->setCurrentIndex(0);
                prompts.answerText(target);
                window.run2D().saveRobotConstruction();
                break;
            }
            }
        }
        if (tmpfs)
            tmpfs->release();

        QVERIFY(!result);
        // writeBundle hands its message back through error, the others show it as a warning.
        // Comparing with asked makes sure last() is a new request and not one from the setup.
        if (kind != Kind::Bundle) {
            QVERIFY(prompts.requests().size() > asked);
            QCOMPARE(prompts.requests().last().icon, Prompts::Icon::Warning);
            error = prompts.requests().last().text;
        }
        if (fault == Case::LinkOut) {
            QVERIFY2(error.contains("символическую ссылку"), qPrintable(error));
        } else {
            // Save As may stop at any file of the new folder, so the message need only contain
            // root.
            QVERIFY2(error.contains(QDir::toNativeSeparators(kind == Kind::SaveAs ? root : target)), qPrintable(error));
            QVERIFY2(error.contains(reasonOf(fault)), qPrintable(error + " / " + reasonOf(fault)));
        }
        QCOMPARE(status->text(), QString("Готово"));
        // An equal map means three things at once: the old bytes are there, no temporary file was
        // left, and no folder such as Copy was created.
        QCOMPARE(snapshot(root), before);
        QCOMPARE(snapshot(outside), outsideBefore);
        if (!outsideProgram.isEmpty())
            QVERIFY(!readBytes(outsideProgram).startsWith("int main() { return 2; }"));
    }

    // A save in place whose last rename, the manifest's, fails puts the new
    // field file back: the folder holds the project as it was.
    void aFailedManifestRenameKeepsTheOldProject()
    {
        QTemporaryDir scratch;
        const QString root = QDir(scratch.path()).canonicalPath() + "/disk";
        const QString manifest = bigExampleProject(root + "/p");
        const Services services = testServices();
        ScriptedPrompts &prompts = testPrompts(services);
        Run2DProbe window(services);
        window.MainWindow::project().openProject(manifest);
        // Leaves both files as the program itself writes them, so that only the two changes below
        // remain to be saved.
        QVERIFY(window.MainWindow::project().saveProject(manifest));
        // Both the field and the manifest have something new to write.
        QJsonObject scene = window.fieldWorld().scene();
        scene.insert("description", "changed");
        QVERIFY(window.fieldWorld().updateScene(scene));
        window.MainWindow::project().setProgramController(root + "/p/x.cpp", "NXT");
        const QMap<QString, QByteArray> before = snapshot(root);
        const int asked = prompts.requests().size();
        bool saved = true;
        {
            // Set by hand because only the rename onto the manifest's name should fail. A fault on
            // every rename would stop the save at the field file, and there would be nothing to
            // put back.
            qputenv("KV_FAULT_DIR", QFile::encodeName(root));
            qputenv("KV_FAULT_RENAME_ONTO", QFile::encodeName(QFileInfo(manifest).fileName()));
            saved = window.MainWindow::project().saveProject(manifest);
            qunsetenv("KV_FAULT_RENAME_ONTO");
            qunsetenv("KV_FAULT_DIR");
        }
        QVERIFY(!saved);
        // One warning for the whole save, also when a file had to be put back.
        QCOMPARE(prompts.requests().size(), asked + 1);
        QVERIFY2(prompts.requests().last().text.contains(faultReason(Fault::RenameFails)),
                 qPrintable(prompts.requests().last().text));
        QCOMPARE(snapshot(root), before);
        // Without the fault the same save writes a new field file.
        QVERIFY(window.MainWindow::project().saveProject(manifest));
        QVERIFY(readBytes(root + "/p/field-2d.ev3field") != before.value("p/field-2d.ev3field"));
    }

    // Ctrl+S in the real window on a full disk: a warning, no "saved"
    // status, and the project opens afterwards as it was.
    void ctrlSOnAFullDisk_data()
    {
        // The rooms are cast to qint64 because a value's type must match its column exactly; a
        // bare 30000 would be an int.
        QTest::addColumn<Case>("fault");
        QTest::addColumn<qint64>("room");
        QTest::addRow("no space after 30000 bytes") << Case::NoSpace << qint64(30000);
        QTest::addRow("no space at the first byte") << Case::NoSpace << qint64(0);
        QTest::addRow("full tmpfs, 28 KiB free") << Case::TmpfsFull << qint64(28672);
    }

    void ctrlSOnAFullDisk()
    {
        QFETCH(Case, fault);
        QFETCH(qint64, room);
        QTemporaryDir scratch;
        std::unique_ptr<SmallTmpfs> tmpfs;
        QString root = QDir(scratch.path()).canonicalPath() + "/disk";
        if (fault == Case::TmpfsFull) {
            tmpfs = std::make_unique<SmallTmpfs>();
            if (!tmpfs->usable())
                QSKIP("no tmpfs can be mounted here; the library's rows cover this");
            root = tmpfs->path() + "/disk";
        }
        const QString manifest = bigExampleProject(root + "/p");
        // Kept outside the block, as the reopened project is compared with it too.
        QMap<QString, QByteArray> before;
        {
            const Services services = testServices();
            ScriptedPrompts &prompts = testPrompts(services);
            MainWindow window(services);
            window.show();
            // The key press needs a window that is on screen and can give the editor focus.
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.MainWindow::project().openProject(manifest);
            QCOMPARE(prompts.requests().size(), 0);
            auto *status = window.findChild<QLabel *>("statusLabel");
            QVERIFY(status);
            status->setText("Готово");
            CodeEditor *editor = currentEditor(&window);
            QVERIFY(editor);
            // 40960 bytes of padding again, more than the 30000 or 28672 bytes of room, so the new
            // program cannot be written whole.
            editor->selectAll();
            editor->insertPlainText(
                QString::fromLatin1("int main() { return 3; }\n/*" + noise(40 * 1024, 41) + "*/\n"));
            window.MainWindow::project().setProgramController(root + "/p/x.cpp", "NXT");
            if (tmpfs)
                QVERIFY(tmpfs->fillLeaving(room));
            // Taken after the edits, which so far live only in the window: the program on disk is
            // still the old one.
            before = snapshot(root + "/p");
            {
                std::optional<InjectedFault> injected;
                if (fault == Case::NoSpace)
                    injected.emplace(root, Fault::NoSpace, room);
                editor->setFocus();
                // keyClick delivers the key before it returns, so the save runs while the fault is
                // still in force.
                QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
            }
            if (tmpfs)
                tmpfs->release();
            QVERIFY(prompts.requests().size() >= 1);
            QCOMPARE(prompts.requests().last().icon, Prompts::Icon::Warning);
            QVERIFY2(prompts.requests().last().text.contains(faultReason(Fault::NoSpace)),
                     qPrintable(prompts.requests().last().text));
            QVERIFY(status->text() != "Проект сохранён");
            QCOMPARE(snapshot(root + "/p"), before);
            // The text that could not be saved must still count as unsaved.
            QVERIFY(editor->isModified());
        }
        // Reopened in a new window: nothing to complain about, the old program.
        const Services services = testServices();
        ScriptedPrompts &prompts = testPrompts(services);
        MainWindow window(services);
        window.MainWindow::project().openProject(manifest);
        QCOMPARE(prompts.requests().size(), 0);
        CodeEditor *editor = currentEditor(&window);
        QVERIFY(editor);
        QCOMPARE(editor->sourceText().toUtf8(), readBytes(root + "/p/first-project.cpp"));
        QVERIFY(!editor->sourceText().startsWith("int main() { return 3; }"));
        // Opening must not write into the project either.
        QCOMPARE(snapshot(root + "/p"), before);
    }

private:
    // A member, so the home folder lasts through all tests and is removed with the test object.
    QTemporaryDir m_home;
};

int main(int argc, char **argv)
{
    // A preloaded library takes effect only as a process starts, so this comes before the
    // application and the tests are created.
    preloadShim(argv);
    QApplication app(argc, argv);
    SaveFaultsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SaveFaults.moc"
