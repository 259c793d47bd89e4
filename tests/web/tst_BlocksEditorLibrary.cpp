// The flowchart subprogram library and files, with scripted prompts, and a
// flush whose editor is deleted while it waits.
#include "web/BlocksEditor.h"

#include "core/DefaultFolders.h"
#include "core/Prompts.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QtTest>

#include <sys/stat.h>

using namespace studio;

namespace {

// A subprogram that passes isValidSubprogram() as it stands; the tests spoil single keys of it.
// The default platform matches the folder in libraryFolder().
QJsonObject subprogram(const QString &name, const QString &platform = "ev3")
{
    return QJsonObject{{"format", "kelvaris-diagram-subprogram"},
                       {"version", 1},
                       {"functions", QJsonArray()},
                       {"tasks", QJsonArray()},
                       {"name", name},
                       {"platform", platform}};
}

// Points into Qt's test-mode data folder once initTestCase() has run. Without that step it would
// name the user's own folder, which init() removes before every test.
QString libraryFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/subprograms/ev3";
}

// A ready editor holding the EV3 flowchart, its prompts scripted.
struct Library
{
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    BlocksEditor editor;
    // Built after the editor, as the spy connects to it, and so destroyed before it.
    QSignalSpy errors{&editor, &BlocksEditor::errorOccurred};
    Library()
    {
        editor.setPrompts(prompts);
        editor.setDocument(BlocksEditor::defaultDiagram("EV3", ""));
        editor.handleMessage(QJsonObject{{"type", "ready"}});
        // setDocument() has raised the revision from 0 to 1, so the page's answer must carry "1",
        // as a string, for the editor to become ready.
        editor.handleMessage(QJsonObject{{"type", "initialized"}, {"revision", "1"}});
    }
    // Passes revision 1, the one the constructor has set up. aSaveOutlivesANewRevision() relies on
    // this fixed number to send a request that is out of date.
    void act(const QString &action, const QJsonObject &sub = QJsonObject())
    {
        editor.runSubprogramAction(action, sub, 1);
    }
    QString lastError() const { return errors.isEmpty() ? QString() : errors.last().at(0).toString(); }
};

} // namespace

// init() removes the library folder before each test, so what a test finds there it has saved
// itself.
class BlocksEditorLibraryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { QDir(libraryFolder()).removeRecursively(); }
    void cleanupTestCase() { QDir(libraryFolder()).removeRecursively(); }

    void validity_data()
    {
        QTest::addColumn<QJsonObject>("sub");
        QTest::addColumn<bool>("valid");
        QTest::newRow("valid") << subprogram("a") << true;
        QJsonObject s = subprogram("a");
        s["version"] = "1";
        QTest::newRow("version \"1\"") << s << false;
        QTest::newRow("empty name") << subprogram("") << false;
        // Back to a valid subprogram before the next key is spoiled, so that each row has one
        // fault.
        s = subprogram("a");
        s.remove("tasks");
        QTest::newRow("no tasks") << s << false;
        s = subprogram("a");
        s["format"] = "kelvaris-diagram";
        QTest::newRow("other format") << s << false;
    }

    void validity()
    {
        QFETCH(QJsonObject, sub);
        QFETCH(bool, valid);
        QCOMPARE(isValidSubprogram(sub), valid);
    }

    void saveToLibraryAndLoad()
    {
        Library l;
        l.act("saveSubprogramLibrary", subprogram("Поворот: 90°"));
        QVERIFY2(l.errors.isEmpty(), qPrintable(l.lastError()));
        const QString file = libraryFolder() + "/" + sanitizeFileName("Поворот: 90°") + ".kvsub";
        QVERIFY(QFileInfo::exists(file));
        // Saving takes a lock file beside the entry; it must be gone afterwards, here and after
        // the No below.
        QVERIFY(!QFileInfo::exists(file + ".lock"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QJsonDocument(subprogram("Поворот: 90°")).toJson(QJsonDocument::Compact));

        // The same name made safe again asks first; No keeps the old file.
        l.prompts->answerButton(Prompts::No);
        // The asterisk and the colon are made safe in the same way, so both names lead to one file
        // and the editor has to ask.
        l.act("saveSubprogramLibrary", subprogram("Поворот* 90°"));
        QCOMPARE(l.prompts->requests().size(), 1);
        QCOMPARE(l.prompts->requests().at(0).text,
                 QStringLiteral("Заменить подпрограмму «Поворот* 90°» в библиотеке?"));
        QVERIFY(!QFileInfo::exists(file + ".lock"));

        // The scripted answer must be an entry of the list, which shows file names without
        // ".kvsub", not the names stored inside.
        l.prompts->answerText(sanitizeFileName("Поворот: 90°"));
        l.act("loadSubprogramLibrary");
        QCOMPARE(l.prompts->requests().size(), 2);
        QCOMPARE(l.prompts->requests().at(1).choices, QStringList{sanitizeFileName("Поворот: 90°")});
        QVERIFY(l.errors.isEmpty());
    }

    void saveRefusals()
    {
        Library l;
        l.act("saveSubprogramLibrary", subprogram("a", "vex"));
        QCOMPARE(l.lastError(), QStringLiteral("Подпрограмма не помещается в файл .kvsub или имеет неверный формат."));
        QJsonObject big = subprogram("b");
        big["pad"] = QString();
        const qsizetype base = QJsonDocument(big).toJson(QJsonDocument::Compact).size();
        // With an empty pad the JSON has base bytes, so this pad makes 2,097,153, one over the
        // limit. The next one makes exactly 2,097,152 and is saved, so the error count stays at 2.
        big["pad"] = QString(2097152 - base + 1, 'p');
        l.act("saveSubprogramLibrary", big);
        QCOMPARE(l.errors.size(), 2);
        big["pad"] = QString(2097152 - base, 'p');
        l.act("saveSubprogramLibrary", big);
        QCOMPARE(l.errors.size(), 2);

        // Another window holds the entry.
        QLockFile other(libraryFolder() + "/held.kvsub.lock");
        // The folder exists only because the save just above succeeded; QLockFile does not create
        // folders. A timeout of 0 means no waiting.
        QVERIFY(other.tryLock(0));
        l.act("saveSubprogramLibrary", subprogram("held"));
        QCOMPARE(l.lastError(), QStringLiteral("Эту запись библиотеки сейчас сохраняет другое окно."));
    }

    void loadRefusals()
    {
        Library l;
        l.act("loadSubprogramLibrary");
        QCOMPARE(l.prompts->requests().size(), 1);
        QCOMPARE(l.prompts->requests().at(0).text, QStringLiteral("Библиотека подпрограмм для этой платформы пуста."));

        QTemporaryDir dir;
        QFile f(dir.filePath("bad.kvsub"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Two things differ from a valid EV3 entry, but only the version is at fault: the same
        // "vex" subprogram with version 1 loads further down.
        QJsonObject s = subprogram("x", "vex");
        s["version"] = "1";
        f.write(QJsonDocument(s).toJson());
        f.close();
        l.prompts->answerText(f.fileName());
        l.act("loadSubprogramFile");
        QCOMPARE(l.lastError(), QStringLiteral("Выбери корректный файл подпрограммы Kelvaris (.kvsub)."));
        // Another platform loads from a file.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(subprogram("x", "vex")).toJson());
        f.close();
        l.prompts->answerText(f.fileName());
        l.act("loadSubprogramFile");
        QCOMPARE(l.errors.size(), 1);
        // An action the editor does not know is ignored without an error.
        l.act("somethingElse");
        QCOMPARE(l.errors.size(), 1);
        // A FIFO chosen as the file is refused at once, named.
        const QString pipe = dir.filePath("pipe.kvsub");
        // Opening a FIFO for reading waits until something opens it for writing, so a reader that
        // did not look at the file type first would hang here.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        l.prompts->answerText(pipe);
        l.act("loadSubprogramFile");
        QCOMPARE(l.errors.size(), 2);
        QVERIFY2(l.lastError().contains(pipe) && l.lastError().contains("именованный канал"),
                 qPrintable(l.lastError()));
    }

    // The subprogram the pupil asked to save is saved even when the document
    // was loaded anew while the request waited.
    void aSaveOutlivesANewRevision()
    {
        Library l;
        // Loads the document a second time, which makes the revision 2, while act() still sends 1.
        l.editor.setDocument(BlocksEditor::defaultDiagram("EV3", ""));
        l.act("saveSubprogramLibrary", subprogram("Разгон"));
        QVERIFY2(l.errors.isEmpty(), qPrintable(l.lastError()));
        QVERIFY(QFileInfo::exists(libraryFolder() + "/" + sanitizeFileName("Разгон") + ".kvsub"));
    }

    void flushWhoseEditorIsDeleted()
    {
        auto *editor = new BlocksEditor;
        editor->handleMessage(QJsonObject{{"type", "ready"}});
        editor->handleMessage(QJsonObject{{"type", "initialized"}, {"revision", "0"}});
        QVERIFY(editor->isReady());
        // flush() needs a requested page; a reload without page files fails
        // but leaves it requested. Readiness comes back with the new revision.
        BlocksEditor::setEditorDirectoryForTests(QStringLiteral(KV_TEST_DATA_DIR "/no-pages"));
        editor->reload();
        BlocksEditor::setEditorDirectoryForTests(QString());
        editor->handleMessage(QJsonObject{{"type", "ready"}});
        editor->handleMessage(QJsonObject{{"type", "initialized"}, {"revision", "1"}});
        QVERIFY(editor->isReady());
        QPointer<BlocksEditor> watch(editor);
        // The zero timer fires once flush() runs its event loop, not before. So the editor dies
        // inside its own member function, which afterwards may touch only what outlives it, such
        // as the caller's error string.
        QTimer::singleShot(0, [editor] { delete editor; });
        QString error;
        QVERIFY(!editor->flush(&error, 2500));
        QVERIFY(!watch);
        QCOMPARE(error, QStringLiteral("Не удалось получить последние изменения блоков. Проект не заменён."));
    }
};

QTEST_MAIN(BlocksEditorLibraryTest)
#include "tst_BlocksEditorLibrary.moc"
