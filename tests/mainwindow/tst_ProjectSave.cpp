// Saving projects in the real window offscreen: the folder manifest written
// in place and read back byte for byte, Save As with its renames, unsaved
// edits and refusals, and failed writes that leave nothing new behind.
#include "TestPrompts.h"
#include "ExampleProject.h"
#include "core/DefaultFolders.h"
#include "core/InstallerComponent.h"
#include "core/Prompts.h"
#include "editor/CodeEditor.h"
#include "mainwindow/MainWindow.h"
#include "projects/ProjectFiles.h"
#include "web/BlocksEditor.h"
#include "web/Simulation3DPage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextCursor>
#include <QTemporaryDir>
#include <QStackedWidget>
#include <QtTest>

#include <unistd.h>

using namespace studio;

namespace {

// A file that can't be opened reads as an empty array, just like an empty file. A check that must
// tell the two apart needs QFileInfo::exists as well.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Text that does not parse, or whose root is not an object, gives an empty object. Lookups in it
// then yield undefined values, so a broken manifest shows up as a failed comparison and not as a
// crash.
QJsonObject readObject(const QString &path)
{
    return QJsonDocument::fromJson(readBytes(path)).object();
}

// Gives sorted paths relative to the folder, so that whole folders can be compared with a literal
// list. Sorting is by character code: "Track.cpp" comes before "field-2d.ev3field" because
// capitals sort first. Folders are not listed, so an empty subfolder goes unnoticed.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // Hidden files are included so that a leftover with a leading dot would also break the
    // expected list.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // QDirIterator promises no order, so the list would otherwise depend on the file system.
    files.sort();
    return files;
}

// A folder nothing can be written into, root included (chattr +i).
bool makeReadOnly(const QString &folder, bool readOnly)
{
    // Root passes over permission bits, so the immutable attribute does the blocking there. When
    // unlocking, it has to be cleared before the permissions are set, since an immutable folder
    // refuses that change too. The exit code is not looked at; the probe below decides.
    if (::geteuid() == 0)
        QProcess::execute("chattr", {readOnly ? "+i" : "-i", folder});
    // The execute bits stay in both cases, because without them the files inside could not be
    // reached for reading either.
    QFile::setPermissions(folder, readOnly ? QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                           : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Unlocking reports true without a check. Only the locking call has a result worth testing.
    if (!readOnly)
        return true;
    // Really creating a file is the only test that covers both the permission bits and the
    // attribute. The result tells the caller whether to go on or to skip.
    QFile probe(folder + "/probe");
    const bool blocked = !probe.open(QIODevice::WriteOnly);
    // Where the lock had no effect the probe now exists and is taken away again, so it can't turn
    // up in a folder listing.
    if (!blocked) {
        probe.close();
        probe.remove();
    }
    return blocked;
}

// Null when the current tab holds another kind of widget. The tab widget itself is dereferenced
// unchecked, so the window must already have built its "editorTabs".
CodeEditor *currentEditor(QWidget *window)
{
    return qobject_cast<CodeEditor *>(window->findChild<QTabWidget *>("editorTabs")->currentWidget());
}

} // namespace

// Qt Test runs the private slots in the order they are declared and pairs each "_data" slot with
// the test of the same name. Every test works in a temporary folder of its own; what they share is
// the home folder in m_dir and the settings, which init() empties. Dialogs are answered through
// the ScriptedPrompts that belong to a test's Services, so a test has to keep that object to queue
// answers or count questions.
class ProjectSaveTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The two names decide which file a default QSettings object uses, so they are set before
        // the first one is made.
        QCoreApplication::setOrganizationName("Vantreel");
        QCoreApplication::setApplicationName("Kelvaris");
        // A home of its own: the drafts folder is counted, and other test
        // programs of the same name write theirs at the same time.
        qputenv("HOME", m_dir.path().toLocal8Bit());
        // Moves the standard locations to test folders, so a run does not touch the data of an
        // installed program.
        QStandardPaths::setTestModeEnabled(true);
        // Applies only to QSettings objects created afterwards, which is why it stands here and
        // not in a test.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("config"));
        setInstallationDirectoryForTests(QStringLiteral(KV_STAGE_DIR));
    }
    // Runs before every test and before every data row. Without it the recent projects or the new
    // files folder set by one test would still be there in the next.
    void init() { QSettings().clear(); }

    // Opens and saves the same project in two windows, one after the other. The inner scopes
    // destroy the first window and its services before the second starts, so the second save can
    // rest only on what was written to disk.
    void manifestRoundTripIsByteForByte()
    {
        QTemporaryDir dir;
        const QString path = copyExampleProject(dir.filePath("p"));
        QByteArray first;
        {
            const Services services = testServices();
            MainWindow window(services);
            window.MainWindow::project().openProject(path);
            QVERIFY(window.MainWindow::project().saveProject(path));
            first = readBytes(path);
            // Neither opening a complete project nor saving it in place may ask anything.
            QCOMPARE(testPrompts(services).requests().size(), 0);
        }
        const QJsonObject written = QJsonDocument::fromJson(first).object();
        QCOMPARE(written.value("format").toString(), QString("kelvaris-folder-project"));
        QCOMPARE(written.value("version").toInt(), 1);
        QCOMPARE(written.value("field2D").toString(), QString("field-2d.ev3field"));
        QCOMPARE(written.value("programControllers").toObject().value("first-project.cpp").toString(), QString("EV3"));
        QVERIFY(!written.contains("programMemory"));
        // The manifest carries a Base64 copy of each program. It is decoded and compared with the
        // file on disk, so a copy taken from older text would fail.
        const QJsonObject embedded = written.value("embeddedPrograms").toObject();
        QCOMPARE(embedded.value("activeProgram").toString(), QString("first-project.cpp"));
        QCOMPARE(QByteArray::fromBase64(embedded.value("files")
                                            .toObject()
                                            .value("first-project.cpp")
                                            .toObject()
                                            .value("data")
                                            .toString()
                                            .toLatin1()),
                 readBytes(dir.filePath("p/first-project.cpp")));
        // The field file holds the starts, the robots live in the manifest.
        const QJsonObject field = readObject(dir.filePath("p/field-2d.ev3field"));
        QCOMPARE(field.value("robots").toArray().size(), 0);
        QCOMPARE(field.value("robotStarts").toArray().size(), 1);
        // Comparing the full key list, and not just looking for "robots", makes anything else
        // stored in the scene fail here.
        QCOMPARE(written.value("scene").toObject().keys(), QStringList{"robots"});
        {
            const Services services = testServices();
            MainWindow window(services);
            window.MainWindow::project().openProject(path);
            QVERIFY(window.MainWindow::project().saveProject(path));
        }
        // Comparing bytes also catches what a comparison of chosen keys would let through, such as
        // a changed layout or a value that differs with every save.
        QCOMPARE(readBytes(path), first);
        // The exact list also shows that saving left no temporary or backup file in the folder.
        QCOMPARE(filesBelow(dir.filePath("p")),
                 (QStringList{"field-2d.ev3field", "first-project.cpp", "first-project.kelvaris"}));
    }

    // A copy takes the chosen name for its manifest and its main program, while the field file
    // keeps its own. The test follows the new name through the files, the manifest, the window
    // title and the recent list.
    void saveAsRenamesTheMainProgramEverywhere()
    {
        QTemporaryDir dir;
        const QString path = copyExampleProject(dir.filePath("p"));
        const QByteArray original = readBytes(path);
        const Services services = testServices();
        ScriptedPrompts &prompts = testPrompts(services);
        MainWindow window(services);
        window.MainWindow::project().openProject(path);
        // "Track" chosen in a folder of another name: a subfolder is made.
        prompts.answerText(dir.filePath("out/Track.kelvaris"));
        QVERIFY(window.MainWindow::project().saveCurrentWorkspace()); // the project page's Save As, and its result
        const QString copy = dir.filePath("out/Track/Track.kelvaris");
        QVERIFY(QFileInfo(copy).isFile());
        QCOMPARE(filesBelow(dir.filePath("out/Track")),
                 (QStringList{"Track.cpp", "Track.kelvaris", "field-2d.ev3field"}));
        const QJsonObject manifest = readObject(copy);
        // The program is named in four places: "files", "activeProgram", the first entry of
        // "programs" and the keys of "programControllers". One that kept "first-project.cpp" would
        // point to a file the copy does not have.
        QCOMPARE(manifest.value("files").toArray(), QJsonArray{"Track.cpp"});
        QCOMPARE(manifest.value("activeProgram").toString(), QString("Track.cpp"));
        QCOMPARE(manifest.value("programs").toArray().first().toObject().value("file").toString(),
                 QString("Track.cpp"));
        QCOMPARE(manifest.value("programControllers").toObject().keys(), QStringList{"Track.cpp"});
        // After Save As the window works on the copy, and the source manifest still has the bytes
        // read at the start.
        QCOMPARE(window.windowTitle(), QString("Track — Kelvaris"));
        QCOMPARE(readBytes(path), original);
        // The newest project stands first in the list, with the path in the subfolder and not the
        // one typed in the dialog.
        QCOMPARE(QSettings().value("projects/recent").toStringList().first(), copy);
        QCOMPARE(prompts.unanswered(), 0);
    }

    // The edit exists only in the editor when the copy is made. It has to reach the copy's
    // program, while the source program keeps its bytes.
    void saveAsCarriesUnsavedEditsAndLeavesTheSource()
    {
        QTemporaryDir dir;
        const QString path = copyExampleProject(dir.filePath("p"));
        const QByteArray program = readBytes(dir.filePath("p/first-project.cpp"));
        const Services services = testServices();
        ScriptedPrompts &prompts = testPrompts(services);
        MainWindow window(services);
        window.MainWindow::project().openProject(path);
        CodeEditor *editor = currentEditor(&window);
        QVERIFY(editor);
        // With the cursor at the end, the inserted comment follows the last line and leaves the
        // code in front of it as it was.
        editor->moveCursor(QTextCursor::End);
        editor->insertPlainText("// changed\n");
        // Makes sure the test starts from unsaved text. With an unmodified editor, a plain copy of
        // the file would be all that is tested.
        QVERIFY(editor->isModified());
        // The chosen folder already bears the project's name, so no further subfolder is made: the
        // program ends up as "Mine/Mine.cpp". Compare "out/Track.kelvaris", which became
        // "out/Track/Track.kelvaris".
        prompts.answerText(dir.filePath("Mine/Mine.kelvaris"));
        QVERIFY(window.MainWindow::project().saveProjectAs());
        QVERIFY(readBytes(dir.filePath("Mine/Mine.cpp")).contains("// changed"));
        QCOMPARE(readBytes(dir.filePath("p/first-project.cpp")), program);
    }

    // The 3D page's state travels with the manifest; its field data goes to
    // a file of its own and comes back on opening, in place and in a copy.
    void the3DStateIsSavedAndRestored_data()
    {
        // "ownFile" says whether the field data is expected in a file beside the manifest. That
        // depends on its type alone: an object gets a file, anything else stays in the options.
        QTest::addColumn<QJsonValue>("fieldData");
        QTest::addColumn<bool>("saveAs");
        QTest::addColumn<bool>("ownFile");
        // The Cyrillic name checks that text outside ASCII survives the way through the file and
        // back.
        const QJsonObject data{{"name", "Бассейн"}, {"size", QJsonArray{4, 3}}};
        QTest::newRow("field data, in place") << QJsonValue(data) << false << true;
        QTest::newRow("field data, as a copy") << QJsonValue(data) << true << true;
        // A string is a value but not an object, so it must stay in the options unchanged and no
        // file may appear.
        QTest::newRow("no field data object") << QJsonValue("none") << false << false;
        // A default QJsonValue is null, not undefined, so here the options do hold a "fieldData"
        // key with null in it. The key has to survive the copy like any other option.
        QTest::newRow("no field data, copy") << QJsonValue() << true << false;
    }
    // Puts a state on the 3D page, saves, and closes the window. Then the files are checked, and a
    // second window opens the result to show that the page gets the same state back.
    void the3DStateIsSavedAndRestored()
    {
        QFETCH(QJsonValue, fieldData);
        QFETCH(bool, saveAs);
        QFETCH(bool, ownFile);
        QTemporaryDir dir;
        const QString path = copyExampleProject(dir.filePath("p"));
        QJsonObject options{{"activeRobotId", "robot-1"}, {"water", false}};
        if (!fieldData.isUndefined())
            options.insert("fieldData", fieldData);
        const QJsonObject state{{"options", options}, {"robots", QJsonArray{QJsonObject{{"id", "robot-1"}}}}};
        QString saved = path;
        {
            const Services services = testServices();
            ScriptedPrompts &prompts = testPrompts(services);
            MainWindow window(services);
            window.MainWindow::project().openProject(path);
            auto *page = window.findChild<Simulation3DPage *>("simulation3DPage");
            QVERIFY(page);
            // Set after the project was opened, so that this state and not the example's is on the
            // page when the save collects it.
            page->setProject(state, dir.filePath("p"));
            if (saveAs) {
                saved = dir.filePath("Copy/Copy.kelvaris");
                prompts.answerText(saved);
                QVERIFY(window.MainWindow::project().saveProjectAs());
            } else {
                QVERIFY(window.MainWindow::project().saveProject(path));
            }
            QCOMPARE(prompts.unanswered(), 0);
        }
        const QString folder = QFileInfo(saved).absolutePath();
        const QJsonObject manifest = readObject(saved);
        const QJsonObject scene3D = manifest.value("scene3D").toObject();
        // The file and the manifest key go together: both are there for an object, and both are
        // absent otherwise.
        QCOMPARE(QFileInfo::exists(folder + "/field-3d.json"), ownFile);
        QCOMPARE(manifest.contains("field3D"), ownFile);
        QVERIFY(!scene3D.contains("fieldData"));
        QCOMPARE(scene3D.value("robots").toArray(), state.value("robots").toArray());
        if (ownFile) {
            QCOMPARE(manifest.value("field3D").toString(), QString("field-3d.json"));
            QCOMPARE(readObject(folder + "/field-3d.json"), fieldData.toObject());
            // The data has moved out of the options, so the manifest holds only the file's name
            // and there is no second copy that could differ from it.
            QVERIFY(!scene3D.value("options").toObject().contains("fieldData"));
        } else {
            // Without an object to move out, the options have to come through whole, with the
            // string or the null still in them.
            QCOMPARE(scene3D.value("options").toObject(), options);
        }
        // New services and a new window, so what is restored below can come only from the saved
        // files.
        const Services services = testServices();
        MainWindow window(services);
        window.MainWindow::project().openProject(saved);
        QCOMPARE(testPrompts(services).requests().size(), 0);
        const QJsonObject restored = window.findChild<Simulation3DPage *>("simulation3DPage")->projectState(folder);
        // On opening, the content of "field-3d.json" is put back under "fieldData". The page
        // therefore sees the same options whether or not the data had a file of its own.
        QCOMPARE(restored.value("options").toObject().value("fieldData"), options.value("fieldData"));
        QCOMPARE(restored.value("robots").toArray(), state.value("robots").toArray());
    }

    // Programs the 3D host left in its scratch folder join the project when
    // it is saved: in place or into a copy, listed under "files" and named
    // relatively in the 3D state. Files outside that folder, and links in it,
    // are not taken.
    void the3DSnapshotsAreCopiedIn_data()
    {
        QTest::addColumn<bool>("saveAs");
        // "scratch" is a plain file in the page's folder, "outside" a plain file elsewhere, and
        // "link" a symbolic link placed in the page's folder.
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("taken");
        QTest::newRow("in place") << false << "scratch" << true;
        QTest::newRow("as a copy") << true << "scratch" << true;
        QTest::newRow("outside the scratch folder") << false << "outside" << false;
        QTest::newRow("a link in the scratch folder") << true << "link" << false;
    }
    // Writes one program, lets a robot refer to it by its absolute path, and saves. A program that
    // is taken keeps its path below the scratch folder: "scene-1/swim.py" becomes
    // "programs/3d/scene-1/swim.py" in the project.
    void the3DSnapshotsAreCopiedIn()
    {
        QFETCH(bool, saveAs);
        QFETCH(QString, where);
        QFETCH(bool, taken);
        QTemporaryDir dir;
        const QString path = copyExampleProject(dir.filePath("p"));
        const Services services = testServices();
        ScriptedPrompts &prompts = testPrompts(services);
        MainWindow window(services);
        window.MainWindow::project().openProject(path);
        auto *page = window.findChild<Simulation3DPage *>("simulation3DPage");
        QVERIFY(page);
        // The page owns this folder, and it must exist once the window is up, before anything has
        // been saved.
        const QString scratch = page->scratchFolderPath();
        QVERIFY(QFileInfo(scratch).isDir());
        const QByteArray text = "print('swim')\n";
        // The last two parts of the path are the same in every row, so the rows differ only in
        // where the file lies and whether it is a link.
        QString program = scratch + "/scene-1/swim.py";
        if (where == "outside")
            program = dir.filePath("elsewhere/scene-1/swim.py");
        QVERIFY(QDir().mkpath(QFileInfo(program).absolutePath()));
        if (where == "link") {
            // The target lies outside the scratch folder and has the same text. A copy made
            // through the link would look right, so the test checks that no copy exists at all.
            QVERIFY(QDir().mkpath(dir.filePath("real")));
            QFile real(dir.filePath("real/swim.py"));
            QVERIFY(real.open(QIODevice::WriteOnly));
            real.write(text);
            real.close();
            QVERIFY(QFile::link(dir.filePath("real/swim.py"), program));
        } else {
            // The file is closed at the end of this block, which gets the text onto disk before
            // the save reads it.
            QFile file(program);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        // The reference starts out absolute. Turning it into a relative one is the save's part of
        // the work.
        const QJsonObject robot{{"id", "robot-1"}, {"programReference", QJsonObject{{"path", program}}}};
        page->setProject(
            QJsonObject{{"options", QJsonObject{{"activeRobotId", "robot-1"}}}, {"robots", QJsonArray{robot}}},
            QString());
        QString saved = path;
        if (saveAs) {
            saved = dir.filePath("Copy/Copy.kelvaris");
            prompts.answerText(saved);
            QVERIFY(window.MainWindow::project().saveProjectAs());
        } else {
            QVERIFY(window.MainWindow::project().saveProject(path));
        }
        QCOMPARE(prompts.unanswered(), 0);
        // Only the copy's name was asked for.
        QVERIFY2(prompts.requests().size() == (saveAs ? 1 : 0), qPrintable(prompts.texts().join("|")));

        const QString folder = QFileInfo(saved).absolutePath();
        const QString copied = folder + "/programs/3d/scene-1/swim.py";
        const QJsonObject manifest = readObject(saved);
        // A missing step in this chain gives an empty string. For a program that is not taken, the
        // check below therefore accepts both a reference left as it was and one that was dropped.
        const QString reference = manifest.value("scene3D")
                                      .toObject()
                                      .value("robots")
                                      .toArray()
                                      .first()
                                      .toObject()
                                      .value("programReference")
                                      .toObject()
                                      .value("path")
                                      .toString();
        QCOMPARE(QFileInfo::exists(copied), taken);
        // Being copied is not enough: the program must also be listed in "files", and a refused
        // one must not be.
        QCOMPARE(manifest.value("files").toArray().contains(QJsonValue("programs/3d/scene-1/swim.py")), taken);
        if (taken) {
            QCOMPARE(readBytes(copied), text);
            QCOMPARE(reference, QString("programs/3d/scene-1/swim.py"));
        } else {
            QVERIFY(reference != "programs/3d/scene-1/swim.py");
        }
        // The original stays where the host wrote it.
        QCOMPARE(readBytes(program), text);
    }

    // Save As takes a blocks tab's document into the copy when the tab is
    // changed or its file is gone; an untouched tab's file is copied as it
    // lies. The original file is never written.
    void saveAsTakesTheBlocksTabs_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("untouched") << "untouched";
        QTest::newRow("changed") << "changed";
        QTest::newRow("file gone") << "gone";
    }
    // The source file is written in compact JSON, while a tab's document is saved indented. The
    // bytes in the copy thus tell which way it went: compact means the file was copied, indented
    // means it was written from the tab.
    void saveAsTakesTheBlocksTabs()
    {
        QFETCH(QString, state);
        QTemporaryDir dir;
        const QString path = copyExampleProject(dir.filePath("p"));
        const QString blocks = dir.filePath("p/drive.qlblocks");
        // The default document is used so that the expected bytes can be computed again for the
        // checks below.
        const QByteArray compact = QJsonDocument(BlocksEditor::defaultDocument("EV3")).toJson(QJsonDocument::Compact);
        {
            QFile file(blocks);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(compact);
        }
        const Services services = testServices();
        ScriptedPrompts &prompts = testPrompts(services);
        MainWindow window(services);
        window.MainWindow::project().openProject(path);
        // Opened after the project, the blocks document becomes the current tab, which is where
        // the test picks it up.
        window.blocks().openBlocks(blocks, QString());
        auto *tabs = window.findChild<QTabWidget *>("editorTabs");
        auto *tab = qobject_cast<BlocksEditor *>(tabs->currentWidget());
        QVERIFY(tab);
        // Marks the tab as changed without editing it. The document still equals the default one,
        // so only the indentation shows that it was written from the tab.
        if (state == "changed")
            tab->setProperty("modified3D", true);
        // Removed only after the tab has loaded it, so the tab then holds the only copy of the
        // document.
        if (state == "gone")
            QVERIFY(QFile::remove(blocks));
        const QString saved = dir.filePath("Copy/Copy.kelvaris");
        prompts.answerText(saved);
        QVERIFY(window.MainWindow::project().saveProjectAs());
        // One request means just the name was asked for. A blocks file that is gone brings up
        // neither a question nor a message.
        QVERIFY2(prompts.requests().size() == 1, qPrintable(prompts.texts().join("|")));
        const QByteArray copied = readBytes(dir.filePath("Copy/drive.qlblocks"));
        if (state == "untouched") {
            QCOMPARE(copied, compact);
        } else {
            // Covers the changed tab and the one without a file: both have to be written from the
            // tab and listed in the copy's manifest.
            QCOMPARE(copied, QJsonDocument(BlocksEditor::defaultDocument("EV3")).toJson(QJsonDocument::Indented));
            QVERIFY(readObject(saved).value("files").toArray().contains(QJsonValue("drive.qlblocks")));
        }
        // The save writes into the copy only, so a source file that was gone must not come back.
        QCOMPARE(QFileInfo::exists(blocks), state != "gone");
        if (state != "gone")
            QCOMPARE(readBytes(blocks), compact);
    }

    void saveAsRefusals_data()
    {
        // "chosen" and "existing" are paths below the temporary folder; "existing" is created as
        // an empty file. Its name alone has to cause the refusal, as it has no content to read.
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("text");
        // The name refused in the dialog keeps it open on that name.
        QTest::addColumn<bool>("askedAgain");
        QTest::newRow("name taken")
            << "Same/Same.kelvaris"
            << "Same/Same.kelvaris"
            << "Проект с таким именем уже существует. Укажи другое имя или открой существующий проект." << true;
        QTest::newRow("other project there")
            << "Here/Here.kelvaris"
            << "Here/old.kelvaris"
            << "В этой папке уже есть другой проект. Укажи другую папку или имя." << true;
        // This folder holds no project, so the dialog accepts the name. The clash is found only
        // when the files are to be created, and by then there is no dialog to return to.
        QTest::newRow("field file there") << "F/F.kelvaris"
                                          << "F/field-2d.ev3field"
                                          << "В папке нового проекта нельзя создать файл «field-2d.ev3field»." << false;
    }
    // The requests come in a fixed order: the save dialog, the message, and for a name refused in
    // the dialog the save dialog once more. Only the first has an answer queued.
    void saveAsRefusals()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, existing);
        QFETCH(QString, text);
        QFETCH(bool, askedAgain);
        QTemporaryDir dir;
        const QString path = copyExampleProject(dir.filePath("p"));
        QDir().mkpath(QFileInfo(dir.filePath(existing)).absolutePath());
        QFile marker(dir.filePath(existing));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        const Services services = testServices();
        ScriptedPrompts &prompts = testPrompts(services);
        MainWindow window(services);
        window.MainWindow::project().openProject(path);
        prompts.answerText(dir.filePath(chosen));
        QVERIFY(!window.MainWindow::project().saveCurrentWorkspace());
        // Asked again, the dialog was closed.
        QCOMPARE(prompts.requests().size(), askedAgain ? 3 : 2);
        QCOMPARE(prompts.requests().at(1).text, text);
        if (askedAgain) {
            QCOMPARE(prompts.requests().at(2).kind, Prompts::Kind::SaveFile);
            // The dialog comes back with the refused path filled in, so the user can change it
            // instead of starting again.
            QCOMPARE(prompts.requests().at(2).directory, dir.filePath(chosen));
        }
        // The folder still holds the marker file and nothing else, so the refusal came before any
        // write or was undone completely.
        QCOMPARE(filesBelow(QFileInfo(dir.filePath(existing)).absolutePath()),
                 QStringList{QFileInfo(existing).fileName()});
        // The window still shows the source project; a refused copy must not become the open one.
        QCOMPARE(window.windowTitle(), QString("first-project — Kelvaris"));
    }

    // Save of a new project proposes a name not taken in the projects
    // folder; a name that is taken keeps the dialog open with the message.
    void aRepeatedNameGetsAFreeOne()
    {
        QTemporaryDir dir;
        // Makes the temporary folder the place for new projects. The names proposed, and the check
        // whether they are taken, then depend only on what this test has saved.
        QSettings().setValue("paths/newFiles", dir.path());
        const Services services = testServices();
        ScriptedPrompts &prompts = testPrompts(services);
        MainWindow window(services);
        QStringList proposed;
        // Each round saves a draft under the proposed name, which makes that name taken for the
        // next one: "Новый проект", then "Новый проект 2", then "Новый проект 3".
        for (int i = 0; i < 3; ++i) {
            window.MainWindow::project().createDraftProject(Controller::Nxt, ProgramKind(), QString(), true);
            // Drops the requests made so far, so that the count below covers the save alone.
            prompts.clear();
            prompts.answerSuggested();
            // Goes through the window's own Save action. A draft has no place of its own yet, so
            // Save has to ask for a name.
            window.findChild<QAction *>("mainSaveAction")->trigger();
            QCOMPARE(prompts.requests().size(), 1);
            proposed << QFileInfo(prompts.requests().first().directory).fileName();
            const QString base = QFileInfo(proposed.last()).completeBaseName();
            // The suggestion is a file directly in the projects folder, but the project lands in a
            // subfolder of the same name: "Новый проект 2/Новый проект 2.kelvaris".
            QCOMPARE(window.MainWindow::project().projectFilePath(), dir.filePath(base + "/" + base + ".kelvaris"));
        }
        QCOMPARE(proposed,
                 (QStringList{"Новый проект.kelvaris", "Новый проект 2.kelvaris", "Новый проект 3.kelvaris"}));

        window.MainWindow::project().createDraftProject(Controller::Nxt, ProgramKind(), QString(), true);
        prompts.clear();
        // No file lies at this very path. The name counts as taken because the project saved in
        // the second round occupies the subfolder of that name.
        const QString taken = dir.filePath("Новый проект 2.kelvaris");
        // The answers are used in the order of the questions: the taken name, Ok for the message,
        // then a free name in the reopened dialog.
        prompts.answerText(taken).answerButton(Prompts::Ok).answerText(dir.filePath("Другой.kelvaris"));
        window.findChild<QAction *>("mainSaveAction")->trigger();
        QCOMPARE(prompts.requests().size(), 3);
        // Three names are in use by now, so the proposal is number 4.
        QCOMPARE(prompts.requests().at(0).directory, dir.filePath("Новый проект 4.kelvaris"));
        QVERIFY(prompts.requests().at(1).text.startsWith("Проект с таким именем уже существует"));
        QCOMPARE(prompts.requests().at(2).kind, Prompts::Kind::SaveFile);
        QCOMPARE(prompts.requests().at(2).directory, taken);
        QCOMPARE(window.MainWindow::project().projectFilePath(), dir.filePath("Другой/Другой.kelvaris"));
        // The project that owns the name keeps exactly its three files; the refused attempt added
        // nothing to it.
        QCOMPARE(filesBelow(dir.filePath("Новый проект 2")),
                 (QStringList{"field-2d.ev3field", "Новый проект 2.kelvaris", "Новый проект 2.nxc"}));
        QSettings().remove("paths/newFiles");
    }

    // When a listed program is absent, the project is rebuilt from the copies in its manifest.
    // This happens in a new draft, so the incomplete folder stays as it is.
    void anIncompleteFolderOpensItsEmbeddedCopiesAsADraft()
    {
        QTemporaryDir dir;
        const QString path = copyExampleProject(dir.filePath("p"));
        const QByteArray program = readBytes(dir.filePath("p/first-project.cpp"));
        {
            MainWindow window(testServices());
            window.MainWindow::project().openProject(path);
            // This save puts the program's current text into the manifest. After the file is
            // removed, the second window has only that copy to work from.
            QVERIFY(window.MainWindow::project().saveProject(path));
        }
        QFile::remove(dir.filePath("p/first-project.cpp"));
        const Services services = testServices();
        MainWindow window(services);
        window.MainWindow::project().openProject(path);
        // The switch to the embedded copies happens without a question or a message.
        QVERIFY2(testPrompts(services).requests().isEmpty(), qPrintable(testPrompts(services).texts().join("|")));
        QCOMPARE(window.windowTitle(), QString("Untitled — Kelvaris"));
        const QString draftProgram = currentEditor(&window)->property("path").toString();
        QVERIFY(draftProgram.endsWith("/Untitled/first-project.cpp"));
        // The draft's program must have the very bytes the removed file had.
        QCOMPARE(readBytes(draftProgram), program);
        QVERIFY(QFileInfo(QFileInfo(draftProgram).absolutePath() + "/Untitled.kelvaris").isFile());
        // Opening must not put the absent file back into the source folder.
        QVERIFY(!QFileInfo::exists(dir.filePath("p/first-project.cpp")));
    }

    // Block programs held only in the manifest are embedded under
    // "recovered-programs/Robot-<id>" with the next free number for a second
    // one; the active robot's becomes the active copy unless the manifest
    // names its own active program.
    void manifestOnlyBlockProgramsAreEmbedded_data()
    {
        QTest::addColumn<QJsonArray>("programs");
        QTest::addColumn<QString>("activeProgram");
        // The names are compared with QJsonObject::keys(), which is sorted, so they must be listed
        // in that order. "Robot-3-2.qlblocks" stands before "Robot-3.qlblocks" because "-" sorts
        // before ".".
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("active");
        const QJsonObject blocks = BlocksEditor::defaultDocument("EV3");
        // Robot 3 is the active robot in the manifest that the test builds.
        const QJsonObject robot3{{"robot", 3}, {"kind", "blocks"}, {"blockProject", blocks}};
        QTest::newRow("the active robot's program")
            << QJsonArray{robot3} << "" << QStringList{"first-project.cpp", "recovered-programs/Robot-3.qlblocks"}
            << "recovered-programs/Robot-3.qlblocks";
        // Both entries belong to the active robot. The second gets the number 2 and, coming last,
        // becomes the active copy.
        QTest::newRow("two for one robot") << QJsonArray{robot3, robot3} << ""
                                           << QStringList{"first-project.cpp", "recovered-programs/Robot-3-2.qlblocks",
                                                          "recovered-programs/Robot-3.qlblocks"}
                                           << "recovered-programs/Robot-3-2.qlblocks";
        QTest::newRow("the manifest's active program stays")
            << QJsonArray{robot3} << "first-project.cpp"
            << QStringList{"first-project.cpp", "recovered-programs/Robot-3.qlblocks"} << "first-project.cpp";
        // Robot 5 is not the active one, so its program is recovered but the ordinary program
        // stays active.
        QTest::newRow("another robot's program")
            << QJsonArray{QJsonObject{{"robot", 5}, {"kind", "blocks"}, {"blockProject", blocks}}} << ""
            << QStringList{"first-project.cpp", "recovered-programs/Robot-5.qlblocks"} << "first-project.cpp";
        // The kind decides, not the presence of a "blockProject": a "diagram" entry is not
        // recovered even though it holds blocks.
        QTest::newRow("a flowchart entry holding blocks")
            << QJsonArray{QJsonObject{{"robot", 3}, {"kind", "diagram"}, {"blockProject", blocks}}} << ""
            << QStringList{"first-project.cpp"} << "first-project.cpp";
        // An entry that names a block file does not count as held only in the manifest. It is left
        // out although no such file was put into the folder.
        QTest::newRow("one with a block file") << QJsonArray{QJsonObject{
            {"robot", 3}, {"kind", "blocks"}, {"blockFile", "a.qlblocks"}, {"blockProject", blocks}}}
                                               << "" << QStringList{"first-project.cpp"} << "first-project.cpp";
    }
    // Calls embeddedPrograms() directly with a manifest built by hand, so no project has to be
    // opened. An empty "activeProgram" counts as none named.
    void manifestOnlyBlockProgramsAreEmbedded()
    {
        QFETCH(QJsonArray, programs);
        QFETCH(QString, activeProgram);
        QFETCH(QStringList, names);
        QFETCH(QString, active);
        QTemporaryDir dir;
        copyExampleProject(dir.filePath("p"));
        const QJsonObject manifest{{"files", QJsonArray{"first-project.cpp"}},
                                   {"programs", programs},
                                   {"activeProgram", activeProgram},
                                   {"activeRobot", 3},
                                   {"controller", "EV3"}};
        MainWindow window(testServices());
        const QJsonObject embedded = window.MainWindow::project().embeddedPrograms(dir.filePath("p"), manifest);
        const QJsonObject files = embedded.value("files").toObject();
        QCOMPARE(files.keys(), names);
        QCOMPARE(embedded.value("activeProgram").toString(), active);
        // The recovered entries are decoded and compared as objects, so the layout of the embedded
        // JSON does not matter here.
        for (const QString &name : names) {
            if (!name.startsWith("recovered-programs/"))
                continue;
            const QJsonObject copy = files.value(name).toObject();
            QCOMPARE(copy.value("controller").toString(), QString("EV3"));
            QCOMPARE(QJsonDocument::fromJson(QByteArray::fromBase64(copy.value("data").toString().toLatin1())).object(),
                     BlocksEditor::defaultDocument("EV3"));
        }
    }

    // The first row has no copies at all and gets a message of its own. Each of the others carries
    // something that must not be accepted, and they all share the message held in "read".
    void embeddedCopiesThatAreRefused_data()
    {
        QTest::addColumn<QJsonObject>("embedded");
        QTest::addColumn<QString>("text");
        const QString read = "Не удалось прочитать программы из файла проекта. Открой проект из полной папки.";
        const QJsonObject file{{"data", QString(QByteArray("int main() {}\n").toBase64())}, {"controller", "EV3"}};
        QTest::newRow("none")
            << QJsonObject{}
            << "Не найдены файлы проекта. В этом файле .kelvaris нет сохранённой копии программ. Открой проект из полной папки.";
        QTest::newRow("version 2") << QJsonObject{{"version", 2},
                                                  {"activeProgram", "a.cpp"},
                                                  {"files", QJsonObject{{"a.cpp", file}}}}
                                   << read;
        // On a file system that ignores case, the two names would be one file and the second would
        // overwrite the first.
        QTest::newRow("names differing in case")
            << QJsonObject{{"version", 1},
                           {"activeProgram", "a.cpp"},
                           {"files", QJsonObject{{"a.cpp", file}, {"A.cpp", file}}}}
            << read;
        // "@" is not in the Base64 alphabet. A lenient decoder would skip it and give an empty
        // program, so the refusal needs a strict one.
        QTest::newRow("not Base64")
            << QJsonObject{{"version", 1},
                           {"activeProgram", "a.cpp"},
                           {"files", QJsonObject{{"a.cpp", QJsonObject{{"data", "@@@@"}, {"controller", "EV3"}}}}}}
            << read;
        // CON is a device name on Windows, where it can't be used for a file even with an
        // extension.
        QTest::newRow("reserved name") << QJsonObject{{"version", 1},
                                                      {"activeProgram", "CON.cpp"},
                                                      {"files", QJsonObject{{"CON.cpp", file}}}}
                                       << read;
    }
    // Builds an incomplete project around the row's embedded copies and opens it. A refusal has to
    // show one message, open nothing and leave no draft behind.
    void embeddedCopiesThatAreRefused()
    {
        QFETCH(QJsonObject, embedded);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path = copyExampleProject(dir.filePath("p"));
        // With the program gone the folder is incomplete, which is what makes opening turn to the
        // embedded copies.
        QFile::remove(dir.filePath("p/first-project.cpp"));
        if (embedded.isEmpty()) // a missing field file makes the folder incomplete
            QFile::remove(dir.filePath("p/field-2d.ev3field"));
        QJsonObject manifest = readObject(path);
        manifest.insert("embeddedPrograms", embedded);
        QJsonObject files = embedded.value("files").toObject();
        manifest.insert("files", QJsonArray{"first-project.cpp", "a.cpp"});
        // Gives the removed program a copy too, so its absence from the copies is not what gets
        // the row refused. The JSON objects here are separate values, so the changed "files" goes
        // back into "embedded", and that back into the manifest.
        if (!embedded.isEmpty() && !files.contains("first-project.cpp")) {
            files.insert("first-project.cpp", QJsonObject{{"data", "eA=="}, {"controller", "EV3"}});
            embedded.insert("files", files);
            manifest.insert("embeddedPrograms", embedded);
        }
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QJsonDocument(manifest).toJson());
        out.close();
        // The drafts folder is shared by the whole run and may hold drafts of earlier tests. The
        // listing is therefore compared with the one taken before opening, and not with an empty
        // one.
        const QString drafts = draftsFolder();
        const QStringList before = QDir(drafts).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const Services services = testServices();
        MainWindow window(services);
        window.MainWindow::project().openProject(path);
        QCOMPARE(testPrompts(services).requests().size(), 1);
        QCOMPARE(testPrompts(services).requests().first().title, QString("Открыть проект"));
        QCOMPARE(testPrompts(services).requests().first().text, text);
        // A title without a project name shows that nothing was opened.
        QCOMPARE(window.windowTitle(), QString("Kelvaris"));
        QCOMPARE(QDir(drafts).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }

    // The folder is renamed while its project is open. Saving has to find the new place by itself
    // as long as the manifest is unchanged, and must not trust it once the manifest differs.
    void aMovedProjectIsFoundByItsDigest()
    {
        QTemporaryDir dir;
        const QString path = copyExampleProject(dir.filePath("p"));
        const Services services = testServices();
        ScriptedPrompts &prompts = testPrompts(services);
        MainWindow window(services);
        window.MainWindow::project().openProject(path);
        QVERIFY(window.MainWindow::project().saveProject(path));
        QSettings().setValue("programMemory/x", 1); // other settings stay
        // The new folder lies beside the old place. The window is not told of the move and still
        // holds the old path.
        QVERIFY(QDir().rename(dir.filePath("p"), dir.filePath("moved")));
        CodeEditor *editor = currentEditor(&window);
        editor->selectAll();
        editor->insertPlainText("int main() { return 2; }\n");
        window.MainWindow::project().save();
        // An unchanged manifest is found and accepted without any question.
        QVERIFY2(prompts.requests().isEmpty(), qPrintable(prompts.texts().join("|")));
        QCOMPARE(readBytes(dir.filePath("moved/first-project.cpp")), QByteArray("int main() { return 2; }\n"));
        // The open tab has to follow the move as well; otherwise its next save would go to the old
        // path.
        QCOMPARE(editor->property("path").toString(), dir.filePath("moved/first-project.cpp"));
        QCOMPARE(QSettings().value("projects/recent").toStringList().first(),
                 dir.filePath("moved/first-project.kelvaris"));
        // Saving must not create the old folder again.
        QVERIFY(!QFileInfo::exists(dir.filePath("p")));

        // Edited elsewhere: the digest differs, so the user is asked and may refuse.
        QVERIFY(QDir().rename(dir.filePath("moved"), dir.filePath("again")));
        QFile manifest(dir.filePath("again/first-project.kelvaris"));
        QVERIFY(manifest.open(QIODevice::Append));
        // One more line end leaves the JSON the same but changes the bytes, so the comparison is
        // shown to be one of bytes and not of content.
        manifest.write("\n");
        manifest.close();
        editor->insertPlainText("// more\n");
        // The right file is chosen in the dialog, and even so the save is refused because its
        // bytes differ.
        prompts.answerText(dir.filePath("again/first-project.kelvaris"));
        window.MainWindow::project().save();
        QCOMPARE(prompts.requests().last().title, QString("Сохранение проекта"));
        QCOMPARE(
            prompts.requests().last().text,
            QString(
                "Выбранный файл отличается от последней сохранённой версии открытого проекта. Изменения остались в редакторе."));
        // The refusal must lose nothing: the text stays in the editor, still marked as modified,
        // and the program on disk does not get it.
        QVERIFY(editor->isModified());
        QVERIFY(!readBytes(dir.filePath("again/first-project.cpp")).contains("// more"));
    }

    void copyIntoTheOwnFolderIsRefused()
    {
        QTemporaryDir dir;
        const QString path = copyExampleProject(dir.filePath("p"));
        const Services services = testServices();
        MainWindow window(services);
        window.MainWindow::project().openProject(path);
        // A second manifest in the same folder would share the program and field files with the
        // first. The target is refused before anything is written.
        QVERIFY(!window.MainWindow::project().writeProject(dir.filePath("p/other.kelvaris")));
        QCOMPARE(testPrompts(services).requests().last().text, QString("Для копии проекта нужна отдельная папка."));
        QVERIFY(!QFileInfo::exists(dir.filePath("p/other.kelvaris")));
    }

    void aFailedCopyLeavesNoNewFile()
    {
        QTemporaryDir dir;
        const QString path = copyExampleProject(dir.filePath("p"));
        // The program sits in a subfolder, so it is copied before the field
        // file and the manifest, whose writes then fail.
        QDir().mkpath(dir.filePath("p/src"));
        QFile::rename(dir.filePath("p/first-project.cpp"), dir.filePath("p/src/first-project.cpp"));
        // The manifest has to follow the move of the program in all four places that name it.
        // Objects and arrays taken out of the JSON are copies, so each changed part is inserted
        // again.
        QJsonObject manifest = readObject(path);
        manifest.insert("files", QJsonArray{"src/first-project.cpp"});
        manifest.insert("activeProgram", "src/first-project.cpp");
        QJsonArray programs = manifest.value("programs").toArray();
        QJsonObject entry = programs.first().toObject();
        entry.insert("file", "src/first-project.cpp");
        programs[0] = entry;
        manifest.insert("programs", programs);
        manifest.insert("programControllers", QJsonObject{{"src/first-project.cpp", "EV3"}});
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QJsonDocument(manifest).toJson());
        out.close();

        const Services services = testServices();
        MainWindow window(services);
        window.MainWindow::project().openProject(path);
        // Confirms that the manifest edited by hand opens as a complete project, so that a later
        // failure comes from the write and not from the preparation.
        QCOMPARE(testPrompts(services).requests().size(), 0);
        const QString target = dir.filePath("T");
        // The subfolder is made before the lock and is not locked itself. The program can
        // therefore be written into it, while new files directly in the target are refused.
        QDir().mkpath(target + "/src");
        if (!makeReadOnly(target, true))
            QSKIP("this file system lets every write through");
        const bool written = window.MainWindow::project().writeProject(target + "/T.kelvaris", nullptr);
        // Unlocked before the checks, because a failing one leaves the test at once and the
        // temporary folder could then not be removed.
        makeReadOnly(target, false);
        QVERIFY(!written);
        QCOMPARE(testPrompts(services).requests().last().title, QString("Сохранение проекта"));
        // The program already copied into "src" has to be removed again. The empty subfolder may
        // stay, as only files are listed.
        QCOMPARE(filesBelow(target), QStringList());
    }

    // Takes the bytes of a good save, locks the folder and saves again. The save must report
    // failure and leave both the manifest and the list of files as they were.
    void aFailedInPlaceSaveKeepsTheOldManifest()
    {
        QTemporaryDir dir;
        const QString path = copyExampleProject(dir.filePath("p"));
        const Services services = testServices();
        MainWindow window(services);
        window.MainWindow::project().openProject(path);
        QVERIFY(window.MainWindow::project().saveProject(path));
        const QByteArray before = readBytes(path);
        window.findChild<QTabWidget *>("editorTabs"); // the project stays open
        // The lock is on the folder, not on the files in it. A save that has to create or replace
        // an entry there fails, while the old manifest can still be read.
        if (!makeReadOnly(dir.filePath("p"), true))
            QSKIP("this file system lets every write through");
        const bool saved = window.MainWindow::project().saveProject(path);
        makeReadOnly(dir.filePath("p"), false);
        QVERIFY(!saved);
        QCOMPARE(readBytes(path), before);
        QCOMPARE(filesBelow(dir.filePath("p")),
                 (QStringList{"field-2d.ev3field", "first-project.cpp", "first-project.kelvaris"}));
    }

    // Checks the two write functions directly: one must refuse a target that is a symbolic link,
    // the other a target outside the folder it is given.
    void writesNeverFollowLinks()
    {
        QTemporaryDir dir;
        const QString path = copyExampleProject(dir.filePath("p"));
        // The field file makes room for the link, since QFile::link does not replace an existing
        // file.
        QFile::remove(dir.filePath("p/field-2d.ev3field"));
        QFile victim(dir.filePath("victim.txt"));
        QVERIFY(victim.open(QIODevice::WriteOnly));
        victim.write("keep");
        victim.close();
        QVERIFY(QFile::link(dir.filePath("victim.txt"), dir.filePath("p/field-2d.ev3field")));
        QString error;
        // A write through the link would change the file it points to. The refusal has to say why,
        // and the target's content is checked at the end.
        QVERIFY(!writeFileAtomically(dir.filePath("p/field-2d.ev3field"), "x", &error));
        QVERIFY(error.contains("символическую ссылку"));
        // The path lies beside the project folder and not in it, so nothing may be created there.
        QVERIFY(!writeFileInside(dir.filePath("p"), dir.filePath("outside.txt"), "x", &error));
        QVERIFY(!QFileInfo::exists(dir.filePath("outside.txt")));
        QCOMPARE(readBytes(dir.filePath("victim.txt")), QByteArray("keep"));
        Q_UNUSED(path);
    }

    // Three steps with the home page in front: nothing is asked while the project is unmodified,
    // Cancel makes maybeSave() return false, and Save writes the work and returns true.
    void maybeSaveAsksWhenModifiedEvenAtHome()
    {
        QTemporaryDir dir;
        const QString path = copyExampleProject(dir.filePath("p"));
        const Services services = testServices();
        ScriptedPrompts &prompts = testPrompts(services);
        MainWindow window(services);
        window.MainWindow::project().openProject(path);
        CodeEditor *editor = currentEditor(&window);
        editor->selectAll();
        editor->insertPlainText("int main() { return 1; }\n");
        // The home page in front of the open project (going home would close it).
        window.centralStack()->setCurrentIndex(MainWindow::HomePage);
        window.MainWindow::project().saveProject(path); // the program stays unsaved, the project is not modified
        // True means the caller may go on. No answer is queued here, and the count below shows
        // that none was needed.
        QVERIFY(window.MainWindow::project().maybeSave());
        QCOMPARE(prompts.requests().size(), 0);
        window.MainWindow::project().setProgramController(dir.filePath("p/x.cpp"), "NXT"); // marks the project modified
        // Cancel has to stop the caller, and the project stays modified, so the next call asks
        // again.
        prompts.answerButton(Prompts::Cancel);
        QVERIFY(!window.MainWindow::project().maybeSave());
        QCOMPARE(prompts.requests().last().title, QString("Несохранённая работа"));
        QCOMPARE(prompts.requests().last().text, QString("Сохранить изменения проекта?"));
        prompts.answerButton(Prompts::Save);
        QVERIFY(window.MainWindow::project().maybeSave());
        // Saving from the question also writes the program's text from the editor, which the plain
        // project save above had left alone.
        QVERIFY(readBytes(dir.filePath("p/first-project.cpp")).startsWith("int main() { return 1; }"));
    }

private:
    // The home and settings folder of the whole run. As a member it outlives every test and is
    // removed together with the test object.
    QTemporaryDir m_dir;
};

// The tests build real windows, so they need the application object this macro creates. The moc
// file is included below because the class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_MAIN(ProjectSaveTest)
#include "tst_ProjectSave.moc"
