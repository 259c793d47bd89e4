// The task editor in English: the names it makes for a new task, a new zone
// and a new step are English, while names already stored stay as written.
#include "TestPrompts.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "tasks/TaskEditor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;
using namespace Qt::Literals::StringLiterals;

namespace {

// The task key goes in only when a task is given, so a scene built without one lacks the key
// altogether rather than carrying an empty object.
QJsonObject sceneWith(const QJsonArray &items, const QJsonObject &task = {})
{
    QJsonObject scene{{"title", "Поле"}, {"robots", QJsonArray()}, {"items", items}, {"width", 2000}, {"height", 1500}};
    if (!task.isEmpty())
        scene.insert("task", task);
    return scene;
}

} // namespace

// Each test builds a scene as JSON, opens a fresh editor on it and reads the texts back from
// widgets found by object name. The language is chosen once, in initTestCase, from a settings file
// and a translation file that both live under the temporary home, so the user's own settings play
// no part.
class TaskEditorEnglishTest : public QObject
{
    Q_OBJECT
    QTemporaryDir home;

private slots:
    void initTestCase()
    {
        // The organization and application names decide which file a default-built QSettings
        // opens, so they are set before the language is written below.
        QCoreApplication::setOrganizationName(u"Vantreel"_s);
        QCoreApplication::setApplicationName(u"KelvarisTaskEditorEnglish"_s);
        QStandardPaths::setTestModeEnabled(true);
        // QSettings::setPath has no effect on QSettings objects that already exist, so the
        // redirect comes before the first one is made.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.filePath(u"config"_s));
        setInstallationDirectoryForTests(home.path());
        // QFile::copy does not create missing directories; without this step the copy below would
        // return false.
        QVERIFY(QDir(home.path()).mkpath(u"resources/i18n"_s));
        QVERIFY(QFile::copy(QStringLiteral(KV_SOURCE_DIR "/resources/i18n/en.json"),
                            home.filePath(u"resources/i18n/en.json"_s)));
        // The language is stored first and Localization reset after it, so the check that follows
        // sees the stored choice. A failure here in initTestCase makes QtTest skip the test
        // functions, which would otherwise compare against texts in another language.
        QSettings().setValue(u"ui/language"_s, u"en"_s);
        Localization::resetForTests();
        QCOMPARE(Localization::currentLanguage(), u"en"_s);
    }

    void newTaskTitle()
    {
        // Declared before the editor, and so destroyed after it: the services outlive the editor
        // and its prompts.
        const Services services = testServices();
        TaskEditor editor(sceneWith({}), testPrompts(services));
        QCOMPARE(editor.findChild<QLineEdit *>(u"taskTitle"_s)->text(), u"New task"_s);
    }

    // Rows added with the table's add button, after rows already stored:
    // the new rows are numbered on in English, the stored names kept.
    void addedRowNames_data()
    {
        // The table column holds the widget's object name; the test appends "Add" to it to find
        // the matching button, as in zonesTableAdd.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QJsonArray>("items");
        QTest::addColumn<QJsonArray>("steps");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("zones") << u"zonesTable"_s << QJsonArray() << QJsonArray()
                               << QStringList{u"Zone 1"_s, u"Zone 2"_s};
        // One stored row and two clicks give three names. Numbering goes on from the row's
        // position, not from the stored text, so the first added zone is Zone 2 although no Zone 1
        // exists.
        QTest::newRow("zones after a stored one")
            << u"zonesTable"_s
            << QJsonArray{QJsonObject{{"type", "zone"}, {"id", "a"}, {"name", "Зона старта"}, {"kind", "rectangle"}}}
            << QJsonArray() << QStringList{u"Зона старта"_s, u"Zone 2"_s, u"Zone 3"_s};
        QTest::newRow("steps") << u"stepsTable"_s << QJsonArray() << QJsonArray()
                               << QStringList{u"Stage 1"_s, u"Stage 2"_s};
        QTest::newRow("steps after a stored one")
            << u"stepsTable"_s << QJsonArray() << QJsonArray{QJsonObject{{"name", "Этап 1"}, {"type", "reach"}}}
            << QStringList{u"Этап 1"_s, u"Stage 2"_s, u"Stage 3"_s};
    }
    void addedRowNames()
    {
        QFETCH(QString, table);
        QFETCH(QJsonArray, items);
        QFETCH(QJsonArray, steps);
        QFETCH(QStringList, names);
        QJsonObject task;
        // Only the rows with stored steps get a builder task; the other rows open a scene that has
        // no task at all.
        if (!steps.isEmpty())
            task = QJsonObject{{"builder", QJsonObject{{"version", 1}, {"title", "Задание"}, {"steps", steps}}}};
        const Services services = testServices();
        TaskEditor editor(sceneWith(items, task), testPrompts(services));
        editor.show();
        // The clicks are sent to a real button, so the window has to be on screen before they are
        // made.
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        auto *rows = editor.findChild<QTableWidget *>(table);
        QVERIFY(rows);
        auto *add = editor.findChild<QPushButton *>(table + u"Add"_s);
        QVERIFY(add);
        QTest::mouseClick(add, Qt::LeftButton);
        QTest::mouseClick(add, Qt::LeftButton);
        QStringList shown;
        // The name sits in column 1 of the zones table but in column 0 of the steps table.
        const int column = table == u"zonesTable"_s ? 1 : 0;
        for (int row = 0; row < rows->rowCount(); ++row)
            shown << rows->item(row, column)->text();
        QCOMPARE(shown, names);
    }

    // A violation row added after the stored ones: its message is made in
    // English, a stored message is kept, and a stored rule without one shows
    // the message the referee gives it. The table's texts are what is saved.
    void violationMessages_data()
    {
        QTest::addColumn<QJsonArray>("stored");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("added") << QJsonArray() << QStringList{u"Entered a forbidden zone"_s};
        QTest::newRow("after a stored Russian message")
            << QJsonArray{QJsonObject{{"robot", "robot1"}, {"message", "Заезд в запрещённую зону"}}}
            << QStringList{u"Заезд в запрещённую зону"_s, u"Entered a forbidden zone"_s};
        // Both expected texts are equal but differ in origin: the first is shown for the stored
        // rule that has no message, the second belongs to the row added by the click.
        QTest::newRow("after a stored rule without a message")
            << QJsonArray{QJsonObject{{"robot", "robot1"}, {"region", "zone1"}}}
            << QStringList{u"Entered a forbidden zone"_s, u"Entered a forbidden zone"_s};
        QTest::newRow("after a pupil's own message")
            << QJsonArray{QJsonObject{{"robot", "robot1"}, {"message", "Не туда!"}}}
            << QStringList{u"Не туда!"_s, u"Entered a forbidden zone"_s};
    }
    void violationMessages()
    {
        QFETCH(QJsonArray, stored);
        QFETCH(QStringList, messages);
        const QJsonObject task{
            {"builder",
             QJsonObject{{"version", 1}, {"title", "Задание"}, {"steps", QJsonArray()}, {"violations", stored}}}};
        const Services services = testServices();
        TaskEditor editor(sceneWith({}, task), testPrompts(services));
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        auto *rows = editor.findChild<QTableWidget *>(u"violationsTable"_s);
        QVERIFY(rows);
        auto *add = editor.findChild<QPushButton *>(u"violationsTableAdd"_s);
        QVERIFY(add);
        // One click only, so the expected list is always the stored rules plus one.
        QTest::mouseClick(add, Qt::LeftButton);
        QStringList shown;
        // Column 5 of the violations table holds the message.
        for (int row = 0; row < rows->rowCount(); ++row)
            shown << rows->item(row, 5)->text();
        QCOMPARE(shown, messages);
        // The same list is expected from the collected builder, so a message shown for a rule
        // stored without one is also written out on saving, not merely displayed.
        QStringList saved;
        for (const QJsonValue &rule : editor.collectBuilder().value(u"violations"_s).toArray())
            saved << rule.toObject().value(u"message"_s).toString();
        QCOMPARE(saved, messages);
    }
};

// The editor is a widget, so this test needs the full application object that QTEST_MAIN creates.
QTEST_MAIN(TaskEditorEnglishTest)
#include "tst_TaskEditorEnglish.moc"
