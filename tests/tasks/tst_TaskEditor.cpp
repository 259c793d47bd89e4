// The task editor dialog on real widgets: rows from records and back, the
// choice and number cells, quick add, moving steps, the JSON tab and the save
// checks, with warnings through scripted prompts.
#include "TestPrompts.h"
#include "tasks/TaskEditor.h"
#include "tasks/TaskEngine.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

using namespace studio;

namespace {

QJsonObject zone(const QString &id, double x = 0, double y = 0, double w = 400, double h = 400)
{
    return QJsonObject{
        {"type", "zone"}, {"id", id},   {"name", "Зона " + id}, {"kind", "rectangle"}, {"x", x},
        {"y", y},         {"width", w}, {"height", h},          {"color", "#112233"},  {"visible", true}};
}

QJsonObject sceneWith(const QJsonArray &robots, const QJsonArray &items, const QJsonObject &task = {})
{
    QJsonObject scene{{"title", "Поле"}, {"robots", robots}, {"items", items}, {"width", 2000}, {"height", 1500}};
    // An empty task leaves the key out altogether, which is how a test gets a scene without a
    // task. A task holding just an empty "nodes" array is not empty and is inserted.
    if (!task.isEmpty())
        scene.insert("task", task);
    return scene;
}

QJsonObject builderWith(const QJsonArray &steps, const QJsonArray &violations = {})
{
    // Starting from the engine's defaults means a test states just the steps and violations it is
    // about.
    QJsonObject builder = TaskEngine::defaultTask();
    builder.insert("title", "Задание");
    builder.insert("steps", steps);
    builder.insert("violations", violations);
    return builder;
}

QTableWidget *table(TaskEditor &editor, const char *name)
{
    // The search goes by object name through the whole widget tree and gives null when nothing
    // matches; the tests use the result directly, so renaming a table in the editor has to be
    // followed here.
    return editor.findChild<QTableWidget *>(name);
}

QComboBox *combo(QTableWidget *t, int row, int column)
{
    // Null for a cell that holds a plain text item: choice cells are widgets set on the table,
    // while text and number cells are reached through item().
    return qobject_cast<QComboBox *>(t->cellWidget(row, column));
}

void click(TaskEditor &editor, const char *name)
{
    auto *button = editor.findChild<QPushButton *>(name);
    // A failed check returns from this helper, not from the test that called it; the test is
    // marked as failed but goes on running.
    QVERIFY2(button, name);
    button->click();
}

} // namespace

// Each test builds its own services and editor, so no prompts or edits carry over from one to the
// next. The dialog's event loop is not run: buttons are clicked by object name and applyChanges()
// is called directly, after which result() and task() show whether the save went through. Tabs and
// columns are addressed by index, so reordering them in the editor breaks these tests.
class TaskEditorTest : public QObject
{
    Q_OBJECT
private slots:
    void aSceneWithoutTaskOpensWithTheDefaults()
    {
        // Declared before the editor so that it is destroyed after it; the editor is given prompts
        // obtained from these services.
        const Services services = testServices();
        TaskEditor editor(sceneWith({}, {}), testPrompts(services));
        QCOMPARE(editor.findChild<QLineEdit *>("taskTitle")->text(), QString("Новое задание"));
        QCOMPARE(editor.findChild<QComboBox *>("taskOrder")->currentText(), QString("По очереди"));
        // The text is compared rather than the value, because without a limit the box shows words
        // in place of a number.
        QCOMPARE(editor.findChild<QDoubleSpinBox *>("taskLimit")->text(), QString("Без ограничения"));
        QCOMPARE(editor.findChild<QComboBox *>("taskTimeout")->currentText(), QString("Не выполнено"));
        QCOMPARE(editor.findChild<QComboBox *>("taskFinishMode")->currentText(), QString("Все обязательные этапы"));
        QCOMPARE(table(editor, "stepsTable")->rowCount(), 0);
        QCOMPARE(table(editor, "violationsTable")->rowCount(), 0);
        // The text is parsed before the comparison, so its layout does not matter.
        QCOMPARE(
            QJsonDocument::fromJson(editor.findChild<QPlainTextEdit *>("rulesJson")->toPlainText().toUtf8()).object(),
            QJsonObject());
        QCOMPARE(editor.findChild<QTabWidget *>("taskEditorTabs")->currentIndex(), 0);
        QCOMPARE(editor.windowTitle(), QString("Редактор задания и зон"));
    }

    void aTreeWithoutBuilderOpensOnTheJsonTab()
    {
        const Services services = testServices();
        TaskEditor editor(sceneWith({}, {}, QJsonObject{{"nodes", QJsonArray()}}), testPrompts(services));
        // Tab 4 is the one with the raw rules. A rule tree without a "builder" record has no steps
        // to fill the tables from, so the editor opens where the tree can be edited.
        QCOMPARE(editor.findChild<QTabWidget *>("taskEditorTabs")->currentIndex(), 4);
    }

    void newZoneRowDefaults()
    {
        const Services services = testServices();
        TaskEditor editor(sceneWith({}, {}), testPrompts(services));
        click(editor, "zonesTableAdd");
        const QJsonArray items = editor.collectScene().value("items").toArray();
        QCOMPARE(items.size(), 1);
        // Whole objects are compared, so a key added to the default zone record fails this test as
        // surely as a changed value.
        QCOMPARE(items.first().toObject(), QJsonObject({{"type", "zone"},
                                                        {"id", "zone1"},
                                                        {"name", "Зона 1"},
                                                        {"kind", "rectangle"},
                                                        {"x", 1000},
                                                        {"y", 1000},
                                                        {"width", 300},
                                                        {"height", 300},
                                                        {"color", "#bb55aa"},
                                                        {"visible", true}}));
        // "Удалить" without a current row does nothing.
        table(editor, "zonesTable")->setCurrentCell(-1, -1);
        click(editor, "zonesTableRemove");
        QCOMPARE(table(editor, "zonesTable")->rowCount(), 1);
    }

    void valuesOutsideTheirListsAndNumbers()
    {
        const Services services = testServices();
        const QJsonArray robots{QJsonObject{{"id", 0}, {"sourceId", "r1"}, {"name", "Первый"}},
                                QJsonObject{{"id", 1}, {"sourceId", ""}}};
        QJsonObject oddZone = zone("Z1");
        oddZone.insert("kind", "triangle");
        // The type, repeat and action values are ones the editor does not offer, and the region
        // and robot name nothing in the scene. The checks below show which of them are replaced by
        // a default and which are kept.
        const QJsonObject task{
            {"builder",
             builderWith(
                 QJsonArray{QJsonObject{
                     {"type", "jump"}, {"region", "nowhere"}, {"points", 0.1}, {"count", 3}, {"repeat", "twice"}}},
                 QJsonArray{
                     QJsonObject{{"robot", "ghost"}, {"region", ""}, {"action", "explode"}, {"repeat", "often"}}})}};
        TaskEditor editor(sceneWith(robots, QJsonArray{oddZone}, task), testPrompts(services));
        QTableWidget *steps = table(editor, "stepsTable");
        // An unknown type falls back to this choice, which is collected below as "reach".
        QCOMPARE(combo(steps, 0, 1)->currentText(), QString("Доехать до зоны"));
        QCOMPARE(steps->item(0, 5)->text(), QString("0.1"));
        QCOMPARE(steps->item(0, 7)->text(), QString("3"));
        // The second robot's empty identifier is offered by its place.
        QCOMPARE(combo(steps, 0, 2)->itemData(1).toString(), QString("robot2"));
        QCOMPARE(combo(steps, 0, 2)->itemText(1), QString("EV3 2"));

        // Columns 5, 6 and 7 are points, seconds and count. A decimal comma is not read as a
        // number, so "1,5" points become 0, while "1.5" seconds are kept. The count must be whole:
        // "2.5" becomes 0 and is not cut to 2.
        steps->item(0, 5)->setText("1,5");
        steps->item(0, 6)->setText("1.5");
        steps->item(0, 7)->setText("2.5");
        const QJsonObject builder = editor.collectBuilder();
        const QJsonObject step = builder.value("steps").toArray().first().toObject();
        QCOMPARE(step.value("type").toString(), QString("reach"));
        // The record had no id; the collected one is numbered from the row.
        QCOMPARE(step.value("id").toString(), QString("s1"));
        QCOMPARE(step.value("region").toString(), QString("nowhere")); // typed IDs are kept
        QCOMPARE(step.value("points").toDouble(), 0.0);
        QCOMPARE(step.value("seconds").toDouble(), 1.5);
        QCOMPARE(step.value("count").toInt(), 0);
        QCOMPARE(step.value("repeat").toString(), QString("once"));
        QCOMPARE(step.value("routeOrder").toString(), QString("sequence"));
        // The step named no robot, so it gets the first one offered. The violation's unknown
        // "ghost" ends up as the same robot.
        QCOMPARE(step.value("robot").toString(), QString("r1"));
        const QJsonObject violation = builder.value("violations").toArray().first().toObject();
        // The empty region is kept as it is, the unknown action and repeat fall back to defaults,
        // and the absent penalty and message are filled in.
        QCOMPARE(violation, QJsonObject({{"robot", "r1"},
                                         {"region", ""},
                                         {"penalty", 0},
                                         {"action", "penalty"},
                                         {"repeat", "once"},
                                         {"message", "Заезд в запрещённую зону"}}));
        QCOMPARE(editor.collectScene().value("items").toArray().first().toObject().value("kind").toString(),
                 QString("rectangle"));
    }

    void deliverStepsAndRoutes()
    {
        const Services services = testServices();
        const QJsonArray robots{QJsonObject{{"id", 0}}};
        const QJsonObject task{
            {"builder",
             builderWith(QJsonArray{
                 QJsonObject{{"type", "deliver"}, {"group", "ball"}, {"robot", "robot1"}},
                 QJsonObject{{"type", "visit"}, {"regions", QJsonArray{"A", "B"}}, {"routeOrder", "any"}}})}};
        TaskEditor editor(sceneWith(robots, {}, task), testPrompts(services));
        QTableWidget *steps = table(editor, "stepsTable");
        // For a delivery the third column says what is carried, not who drives: the group "ball"
        // is shown here and the record's "robot1" is not.
        QCOMPARE(combo(steps, 0, 2)->currentText(), QString("Все мячи"));
        QCOMPARE(steps->item(1, 4)->text(), QString("A, B"));
        QJsonObject first = editor.collectBuilder().value("steps").toArray().at(0).toObject();
        QCOMPARE(first.value("group").toString(), QString("ball"));
        // The cell's value is also written under "robot", so for a delivery that key repeats the
        // group or the typed list and does not name a robot.
        QCOMPARE(first.value("robot").toString(), QString("ball"));

        // Free text that is no listed group is split at the commas and trimmed into "objects", and
        // the group is left empty. "robot" keeps the text exactly as typed, spaces included.
        combo(steps, 0, 2)->setEditText("c1 , c2");
        // Splitting at the commas gives empty parts at both ends and in the middle; they are
        // dropped and the others trimmed, leaving A and B in the typed order.
        steps->item(1, 4)->setText(", A,, B ,");
        const QJsonArray collected = editor.collectBuilder().value("steps").toArray();
        first = collected.at(0).toObject();
        QCOMPARE(first.value("group").toString(), QString());
        QCOMPARE(first.value("objects").toArray(), QJsonArray({"c1", "c2"}));
        QCOMPARE(first.value("robot").toString(), QString("c1 , c2"));
        QCOMPARE(collected.at(1).toObject().value("regions").toArray(), QJsonArray({"A", "B"}));
        QCOMPARE(collected.at(1).toObject().value("routeOrder").toString(), QString("any"));
    }

    void quickAddAndMove()
    {
        const Services services = testServices();
        TaskEditor editor(sceneWith(QJsonArray{QJsonObject{{"id", 0}}}, QJsonArray{zone("Z1")}), testPrompts(services));
        click(editor, "quickAdd_reach");
        // Quick add brings the steps tab forward, so the new row is in view.
        QCOMPARE(editor.findChild<QTabWidget *>("taskEditorTabs")->currentIndex(), 2);
        click(editor, "quickAdd_eject");
        QTableWidget *steps = table(editor, "stepsTable");
        QCOMPARE(steps->rowCount(), 2);
        // The eject preset brings its own points and target, so the row needs no typing to be
        // meaningful.
        QCOMPARE(steps->item(1, 5)->text(), QString("5"));
        QCOMPARE(combo(steps, 1, 2)->currentText(), QString("Все банки"));
        // The move button acts on the table's current row, so the row is chosen explicitly first.
        steps->setCurrentCell(1, 0);
        click(editor, "moveStepUp");
        QCOMPARE(steps->item(0, 0)->text(), QString("Кегельринг"));
        // The current row follows the moved step, so repeated clicks keep carrying the same step
        // upwards.
        QCOMPARE(steps->currentRow(), 0);
        const QJsonArray collected = editor.collectBuilder().value("steps").toArray();
        // The eject step was added second but is collected as "s1" after the move: ids follow the
        // order of the rows, not the order in which the steps were added.
        QCOMPARE(collected.at(0).toObject().value("id").toString(), QString("s1"));
        QCOMPARE(collected.at(0).toObject().value("type").toString(), QString("eject"));
        click(editor, "moveStepUp"); // already first: nothing
        QCOMPARE(steps->item(0, 0)->text(), QString("Кегельринг"));
    }

    void saveRefusesBadZones_data()
    {
        // The column name has to match the QFETCH below, and the test runs once per row. Each row
        // breaks one rule and keeps the rest valid; the second "Z", for instance, is moved to x =
        // 500 so that just its id repeats.
        QTest::addColumn<QJsonArray>("zones");
        QTest::newRow("empty id") << QJsonArray{zone("")};
        QTest::newRow("repeated id") << QJsonArray{zone("Z"), zone("Z", 500)};
        QTest::newRow("zero width") << QJsonArray{zone("Z", 0, 0, 0, 100)};
        QTest::newRow("negative height") << QJsonArray{zone("Z", 0, 0, 100, -1)};
    }
    void saveRefusesBadZones()
    {
        QFETCH(QJsonArray, zones);
        const Services services = testServices();
        const QJsonObject scene = sceneWith({}, zones);
        TaskEditor editor(scene, testPrompts(services));
        editor.applyChanges();
        // The recorded text is the prompt's title and message joined by a line break. The scene
        // has no steps either, yet this is the one prompt: the zones are checked first and a bad
        // one ends the save.
        QCOMPARE(testPrompts(services).texts(),
                 QStringList{"Проверьте зоны\nУ каждой зоны должен быть уникальный ID и положительные размеры."});
        QCOMPARE(editor.result(), int(QDialog::Rejected));
        // After a refused save task() still gives the scene the editor was opened with.
        QCOMPARE(editor.task(), scene);
    }

    void saveFromTheStepsBuildsTheTask()
    {
        const Services services = testServices();
        QJsonObject scene = sceneWith(QJsonArray{QJsonObject{{"id", 0}}}, QJsonArray{zone("Z1")});
        // These two keys are planted so that the save can be seen to change them: the course rules
        // are removed and the field lock is cleared.
        scene.insert("courseRules", QJsonObject{{"relay", true}});
        scene.insert("fieldLocked", true);
        TaskEditor editor(scene, testPrompts(services));
        editor.applyChanges(); // no steps yet
        QVERIFY(testPrompts(services).texts().first().startsWith("Проверьте задание\n"));
        // The refusal has not touched the scene, so the course rules and the lock are still there.
        // The same editor is then filled in and saved again.
        QCOMPARE(editor.task(), scene);

        click(editor, "quickAdd_reach");
        combo(table(editor, "stepsTable"), 0, 3)->setCurrentIndex(0);
        editor.findChild<QLineEdit *>("taskTitle")->setText("  Доехать  ");
        editor.applyChanges();
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        const QJsonObject saved = editor.task();
        // The title is trimmed on saving and written to the scene itself, not just to the task.
        QCOMPARE(saved.value("title").toString(), QString("Доехать"));
        QVERIFY(!saved.contains("courseRules"));
        QCOMPARE(saved.value("fieldLocked").toBool(), false);
        QVERIFY(saved.value("task").toObject().value("nodes").isArray());
        // The built tree is checked against the saved scene, not the original, so its references
        // must hold in what is actually stored. An empty list means no problems were found.
        QCOMPARE(TaskEngine::validate(saved.value("task").toObject(), saved), QStringList());
    }

    void saveFromTheJsonTab()
    {
        const Services services = testServices();
        const QJsonObject scene = sceneWith({}, QJsonArray{zone("Z1")});
        TaskEditor editor(scene, testPrompts(services));
        // With this tab in front, applyChanges() takes the typed text as the task; the steps
        // tables are not its source.
        editor.findChild<QTabWidget *>("taskEditorTabs")->setCurrentIndex(4);
        auto *json = editor.findChild<QPlainTextEdit *>("rulesJson");
        json->setPlainText("{ not json");
        editor.applyChanges();
        QVERIFY(testPrompts(services).texts().first().startsWith("Ошибка JSON\n"));
        QCOMPARE(editor.task(), scene);

        // "Получить JSON из этапов" with problems keeps the text.
        click(editor, "jsonFromSteps");
        // The prompts pile up over the test, so the JSON error above stays at index 0 and this one
        // is at index 1.
        QVERIFY(testPrompts(services).texts().at(1).startsWith("Проверьте задание\n"));
        QCOMPARE(json->toPlainText(), QString("{ not json"));

        // An empty "nodes" array is accepted here, although a save from the steps tables with no
        // steps is refused.
        json->setPlainText(R"({"title": "Из JSON", "nodes": []})");
        editor.applyChanges();
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        QCOMPARE(editor.task().value("title").toString(), QString("Из JSON"));
    }
};

// The class is declared in a .cpp file, so its generated meta-object code has to be included after
// it; without that the Q_OBJECT class does not link. In a build with Qt Widgets this macro also
// creates the QApplication that the widgets need.
QTEST_MAIN(TaskEditorTest)
#include "tst_TaskEditor.moc"
