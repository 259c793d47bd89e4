/*
 * Lets the user edit one scene's task, with its zones, steps and violations, through forms and
 * tables or as raw JSON. The constructor fills the widgets from the scene, and from then on the
 * widgets hold the working state, while the input scene stays as given and supplies the keys that
 * have no widget. On save, the widgets are read back into JSON, the zones are checked, TaskEngine
 * builds or validates the task, and only a result without problems becomes the returned scene.
 * Zones have to be loaded before steps and violations, because the zone pickers in those rows are
 * filled from the zones table. Several methods refer to tabs by number, so the order in which the
 * tabs are built matters.
 */
#include "tasks/TaskEditor.h"

#include "core/Localization.h"
#include "core/PasteGuard.h"
#include "core/Prompts.h"
#include "tasks/TaskEngine.h"
#include "core/JsonRead.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace studio {

namespace {

// (value, label)
using Choice = std::pair<QString, QString>;
using Choices = QList<Choice>;

// Returns one entry per column, so positions match the table. A cell that holds a widget gives an
// empty string even if it also has an item, since its visible value lives in the widget.
[[maybe_unused]] QStringList rowTexts(const QTableWidget *table, int row)
{
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column) {
        const QTableWidgetItem *item = table->item(row, column);
        texts.append(item && !table->cellWidget(row, column) ? item->text() : QString());
    }
    return texts;
}

void setTextCell(QTableWidget *table, int row, int column, const QString &text)
{
    table->setItem(row, column, new QTableWidgetItem(text));
}

// Twelve significant digits keep values short and free of binary noise: 300 is shown as "300" and
// 0.1 as "0.1". From 1e12 upwards the text turns to exponent form, which numberCellValue can still
// parse.
void setNumberCell(QTableWidget *table, int row, int column, double number)
{
    setTextCell(table, row, column, QString::number(number, 'g', 12));
}

QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

// An absent cell, an empty one and text that is not a number all read as 0. The parse uses the C
// locale, so "1.5" gives 1.5 but "1,5" gives 0. For a zone's width or height that 0 is then
// refused by applyChanges.
double numberCellValue(const QTableWidget *table, int row, int column)
{
    bool ok = false;
    const double value = cellText(table, row, column).toDouble(&ok);
    return ok ? value : 0.0;
}

void setCheckCell(QTableWidget *table, int row, int column, bool checked)
{
    auto *box = new QCheckBox;
    box->setChecked(checked);
    // The table takes ownership of the box, which is deleted along with its row.
    table->setCellWidget(row, column, box);
}

// The cast yields null when the cell holds no checkbox, and such a cell counts as unchecked.
bool checkCellValue(const QTableWidget *table, int row, int column)
{
    const auto *box = qobject_cast<QCheckBox *>(table->cellWidget(row, column));
    return box && box->isChecked();
}

// Each entry shows the translated label and carries the stored value as item data, so the JSON
// does not depend on the interface language.
QComboBox *setChoiceCell(QTableWidget *table, int row, int column, const Choices &choices, const QString &value,
                         bool editable)
{
    auto *box = new QComboBox;
    box->setEditable(editable);
    for (const Choice &choice : choices)
        box->addItem(Localization::translate(choice.second), choice.first);
    // A value that is not among the choices is kept as typed text in an editable box, while a
    // fixed box falls back to its first entry. A step whose region "zone9" is not in the zones
    // table therefore still shows "zone9" and saves it unchanged.
    const int index = box->findData(value);
    if (index >= 0)
        box->setCurrentIndex(index);
    else if (editable)
        box->setEditText(value);
    else if (box->count() > 0)
        box->setCurrentIndex(0);
    table->setCellWidget(row, column, box);
    return box;
}

// Counterpart of setChoiceCell: gives the stored value for a listed entry and the raw text for
// anything typed by hand. A cell without a combo box gives an empty string.
QString choiceCellValue(const QTableWidget *table, int row, int column)
{
    const auto *box = qobject_cast<QComboBox *>(table->cellWidget(row, column));
    if (!box)
        return {};
    const int index = box->currentIndex();
    if (index < 0)
        return box->currentText();
    // Editing the text of an editable box leaves its current index where it was, so the index
    // alone does not prove that the entry is still chosen. With entry 0 labelled "Start" and the
    // text changed to "zone7", the two differ and "zone7" is returned instead of the data of entry
    // 0.
    if (box->currentText() == box->itemText(index))
        return box->itemData(index).toString();
    return box->currentText();
}

// Builds one (identifier, display name) pair per robot, in scene order. A second robot without an
// identifier or a name becomes ("robot2", "EV3 2").
Choices robotChoices(const QJsonObject &scene)
{
    Choices choices;
    const QJsonArray robots = scene.value(QLatin1String("robots")).toArray();
    for (qsizetype i = 0; i < robots.size(); ++i) {
        const QJsonObject robot = robots.at(i).toObject();
        const int n = int(i) + 1;
        const QJsonValue id = robot.value(QLatin1String("sourceId"));
        // An empty identifier names no robot: it is offered by its place.
        const QString value =
            id.isString() && !id.toString().isEmpty() ? id.toString() : QStringLiteral("robot%1").arg(n);
        // Only a missing or non-string name gets the numbered label; an empty string is kept as it
        // is.
        const QJsonValue name = robot.value(QLatin1String("name"));
        choices.append({value, name.isString() ? name.toString() : QStringLiteral("EV3 %1").arg(n)});
    }
    return choices;
}

// Takes a snapshot of the zones table as it is now, unsaved edits included. A combo box filled
// from it does not follow later changes to the zones; new rows, and the rows that moveStep
// rebuilds, read the table again. A zone without a name is listed by its ID.
Choices zoneChoices(const QTableWidget *zones)
{
    Choices choices;
    for (int row = 0; row < zones->rowCount(); ++row) {
        const QString id = cellText(zones, row, 0);
        const QString name = cellText(zones, row, 1);
        choices.append({id, name.isEmpty() ? id : name});
    }
    return choices;
}

// Creates a table with headers and no rows; the add*Row methods append them. Selection is limited
// to one whole row because removing and moving work on the table's single current row.
QTableWidget *makeTable(QWidget *parent, const QStringList &headers)
{
    auto *table = new QTableWidget(0, int(headers.size()), parent);
    QStringList shown;
    for (const QString &header : headers)
        shown << Localization::translate(header);
    table->setHorizontalHeaderLabels(shown);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    return table;
}

void removeCurrentRow(QTableWidget *table)
{
    // The current row is -1 when there is none, for instance in an empty table, and the click then
    // does nothing.
    const int row = table->currentRow();
    if (row >= 0)
        table->removeRow(row);
}

// Puts the table on a new tab with its two buttons below it. The page is returned so that the
// caller can extend its layout, as buildStepsTab does with the move buttons.
QWidget *addTablePage(QTabWidget *tabs, const QString &title, QTableWidget *table, const std::function<void()> &add)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(table, 1);
    auto *row = new QHBoxLayout;
    auto *addButton = new QPushButton(Localization::tr("Добавить"));
    auto *removeButton = new QPushButton(Localization::tr("Удалить"));
    // The button names derive from the table's object name, giving "zonesTableAdd" for
    // "zonesTable". The caller has to name the table before calling this function, or the buttons
    // would be called just "Add" and "Remove".
    addButton->setObjectName(table->objectName() + QStringLiteral("Add"));
    removeButton->setObjectName(table->objectName() + QStringLiteral("Remove"));
    row->addWidget(addButton);
    row->addWidget(removeButton);
    row->addStretch(1);
    layout->addLayout(row);
    // The callback is captured by copy because the reference passed in may point to a temporary
    // that is gone after this call. With the table as context object, the connection ends when the
    // table is destroyed.
    QObject::connect(addButton, &QPushButton::clicked, table, [add] { add(); });
    QObject::connect(removeButton, &QPushButton::clicked, table, [table] { removeCurrentRow(table); });
    tabs->addTab(page, title);
    return page;
}

// The fallback applies when the key is absent or holds another type. An empty string is a valid
// string and is returned as such, which addStepRow relies on to tell an empty group from a missing
// one.
QString stringOr(const QJsonObject &record, const char *key, const QString &fallback)
{
    const QJsonValue value = record.value(QLatin1String(key));
    return value.isString() ? value.toString() : fallback;
}

// Only a real JSON boolean counts; a number such as 1 gives the fallback.
bool boolOr(const QJsonObject &record, const char *key, bool fallback)
{
    const QJsonValue value = record.value(QLatin1String(key));
    return value.isBool() ? value.toBool() : fallback;
}

// Turns typed text into an array of trimmed, non-empty strings: "a, ,b " becomes ["a", "b"]. Order
// and duplicates are kept.
QJsonArray splitList(const QString &text)
{
    QJsonArray list;
    for (const QString &piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString trimmed = piece.trimmed();
        // SkipEmptyParts drops only pieces of zero length, so a piece made of spaces has to be
        // filtered out after trimming.
        if (!trimmed.isEmpty())
            list.append(trimmed);
    }
    return list;
}

// Inverse of splitList for display. A value that is not an array gives an empty text, and elements
// that are not strings are left out. An element containing a comma would come back from splitList
// as two.
QString joinList(const QJsonValue &value)
{
    QStringList parts;
    for (const QJsonValue &v : value.toArray()) {
        if (v.isString())
            parts.append(v.toString());
    }
    return parts.join(QStringLiteral(", "));
}

// Separates the steps that act on items from those that act on a robot. The answer decides whether
// the third column of the steps table is read and written as a group or object list, or as a robot
// identifier.
bool isGroupType(const QString &type)
{
    return type == QLatin1String("deliver") || type == QLatin1String("eject");
}

const Choices &stepTypes()
{
    static const Choices types{{"reach", "Доехать до зоны"},
                               {"visit", "Маршрут по зонам"},
                               {"deliver", "Доставить предметы"},
                               {"eject", "Вытолкнуть предметы"},
                               {"stop", "Остановиться в зоне"}};
    return types;
}

// Form variant of setChoiceCell without free text. An unknown or empty value selects the first
// choice, so the order of the list also sets the default.
QComboBox *addFormChoices(const Choices &choices, const QString &value)
{
    auto *box = new QComboBox;
    for (const Choice &choice : choices)
        box->addItem(Localization::translate(choice.second), choice.first);
    const int index = box->findData(value);
    box->setCurrentIndex(index >= 0 ? index : 0);
    return box;
}

} // namespace

// The result starts as a copy of the input, so a caller that reads it after Cancel gets the scene
// unchanged. Prompts is kept by reference and has to outlive the dialog.
TaskEditor::TaskEditor(const QJsonObject &scene, Prompts &prompts, QWidget *parent)
    : QDialog(parent)
    , inputScene(scene)
    , resultScene(scene)
    , prompts(prompts)
{
    setWindowTitle(Localization::tr("Редактор задания и зон"));
    resize(1180, 720);
    setMinimumSize(800, 520);
    auto *layout = new QVBoxLayout(this);
    auto *note = new QLabel(Localization::tr(
        "Этапы проверяются по положению роботов и предметов. Зона засчитывается, когда в ней находится не менее половины проекции объекта. Размеры зон — в миллиметрах."));
    note->setWordWrap(true);
    layout->addWidget(note);
    tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("taskEditorTabs"));
    layout->addWidget(tabs, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    // Save goes to applyChanges and not straight to accept, so the dialog closes only after the
    // checks have passed.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { applyChanges(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    const QJsonObject task = scene.value(QLatin1String("task")).toObject();
    QJsonObject builder = task.value(QLatin1String("builder")).toObject();
    const bool hasBuilder = !builder.isEmpty();
    // Without stored builder data the tables start from the default task. collectBuilder makes the
    // same choice, so both directions begin from the same base.
    if (!hasBuilder)
        builder = TaskEngine::defaultTask();

    // The call order sets the tab indexes: 0 description, 1 zones, 2 steps, 3 violations, 4 JSON.
    // Indexes 2 and 4 are used as plain numbers elsewhere, so a new or moved tab means updating
    // them. Zones must also stay ahead of steps and violations, whose rows read zonesTable.
    buildDescriptionTab(builder, scene);
    buildZonesTab(scene);
    buildStepsTab(builder);
    buildViolationsTab(builder);
    buildRulesJsonTab(task);
    // A task that has a node tree but no builder data cannot be shown in the tables, which hold
    // only defaults then. Opening on the JSON tab shows the real rules and makes an immediate save
    // use them instead of the default steps.
    tabs->setCurrentIndex(task.value(QLatin1String("nodes")).isArray() && !hasBuilder ? 4 : 0);
}

void TaskEditor::buildDescriptionTab(const QJsonObject &builder, const QJsonObject &scene)
{
    auto *form = new QWidget;
    auto *formLayout = new QFormLayout(form);
    titleEdit = new QLineEdit(stringOr(builder, "title", QString()));
    titleEdit->setObjectName(QStringLiteral("taskTitle"));
    formLayout->addRow(Localization::tr("Название"), titleEdit);
    descriptionEdit = new GuardedPlainTextEdit(stringOr(builder, "description", QString()));
    descriptionEdit->setObjectName(QStringLiteral("taskDescription"));
    descriptionEdit->setPlaceholderText(Localization::tr("Текст задания для ученика"));
    formLayout->addRow(Localization::tr("Описание"), descriptionEdit);
    // Anything other than "any", including a missing order, is treated as "sequence".
    orderBox = addFormChoices({{"sequence", "По очереди"}, {"any", "В любом порядке"}},
                              stringOr(builder, "order", QString()) == QLatin1String("any") ? "any" : "sequence");
    orderBox->setObjectName(QStringLiteral("taskOrder"));
    formLayout->addRow(Localization::tr("Порядок этапов"), orderBox);
    limitBox = new QDoubleSpinBox;
    limitBox->setObjectName(QStringLiteral("taskLimit"));
    // The range and the decimals have to be set before the value, because the spin box clamps and
    // rounds on setValue and its default maximum is 99.99. A limit of 120.25 would otherwise end
    // up as 99.99.
    limitBox->setRange(0, 86400);
    limitBox->setDecimals(1);
    limitBox->setSuffix(Localization::tr(" с"));
    // The special text replaces the number at the minimum, so 0 is displayed as "no limit".
    limitBox->setSpecialValueText(Localization::tr("Без ограничения"));
    limitBox->setValue(numberOr(builder, "limit", 0));
    formLayout->addRow(Localization::tr("Лимит времени"), limitBox);
    timeoutBox = addFormChoices({{"fail", "Не выполнено"}, {"finish", "Завершить и сохранить баллы"}},
                                stringOr(builder, "timeout", QString()) == QLatin1String("finish") ? "finish" : "fail");
    timeoutBox->setObjectName(QStringLiteral("taskTimeout"));
    formLayout->addRow(Localization::tr("По истечении времени"), timeoutBox);
    const QJsonObject finish = builder.value(QLatin1String("finish")).toObject();
    finishModeBox = addFormChoices(
        {{"all", "Все обязательные этапы"}, {"zone", "Этапы и финишная зона"}, {"time", "По истечении времени"}},
        stringOr(finish, "mode", QString()));
    finishModeBox->setObjectName(QStringLiteral("taskFinishMode"));
    formLayout->addRow(Localization::tr("Завершение"), finishModeBox);
    // This box and the zone field below are not members. collectBuilder finds them by object name,
    // so the names must match there.
    auto *finishRobot = new QComboBox;
    finishRobot->setObjectName(QStringLiteral("finishRobot"));
    for (const Choice &choice : robotChoices(scene))
        finishRobot->addItem(choice.second, choice.first);
    const int robotIndex = finishRobot->findData(stringOr(finish, "robot", QString()));
    // A robot that is no longer in the scene falls back to the first one. Without robots the box
    // stays empty and collectBuilder writes an empty identifier.
    if (finishRobot->count() > 0)
        finishRobot->setCurrentIndex(robotIndex >= 0 ? robotIndex : 0);
    formLayout->addRow(Localization::tr("Робот на финише"), finishRobot);
    auto *finishRegion = new QLineEdit(stringOr(finish, "region", QString()));
    finishRegion->setObjectName(QStringLiteral("finishRegion"));
    finishRegion->setPlaceholderText(Localization::tr("ID зоны из вкладки «Зоны»"));
    formLayout->addRow(Localization::tr("Финишная зона"), finishRegion);
    formLayout->addRow(Localization::tr("Добавить этап"), buildQuickAdds());
    tabs->addTab(form, Localization::tr("Описание"));
}

// Buttons that add a step of a common kind.
QWidget *TaskEditor::buildQuickAdds()
{
    auto *quick = new QWidget;
    auto *quickLayout = new QHBoxLayout(quick);
    quickLayout->setContentsMargins(0, 0, 0, 0);
    // The pairs are (label, type), the reverse of the (value, label) order used by Choice.
    const std::pair<const char *, const char *> quickAdds[] = {{"Доехать до зоны", "reach"},
                                                               {"Маршрут", "visit"},
                                                               {"Доставка", "deliver"},
                                                               {"Кегельринг", "eject"},
                                                               {"Остановка", "stop"}};
    for (const auto &[label, type] : quickAdds) {
        auto *button = new QPushButton(Localization::tr(label));
        button->setObjectName(QStringLiteral("quickAdd_") + QString::fromLatin1(type));
        quickLayout->addWidget(button);
        // The handler runs long after the loop, so it captures its own QString copies of the type
        // and the name.
        const QString typeKey = QString::fromLatin1(type);
        const QString name = QString::fromUtf8(label);
        connect(button, &QPushButton::clicked, this, [this, typeKey, name] {
            // Fields left out here get their defaults in addStepRow. The group matters only for
            // "deliver" and "eject"; for other types it merely stays in the stored record.
            addStepRow(QJsonObject{{"type", typeKey},
                                   {"name", name},
                                   {"points", typeKey == QLatin1String("eject") ? 5 : 10},
                                   {"group", "can"}});
            // Index 2 is the steps tab, so the new row is visible at once.
            tabs->setCurrentIndex(2);
        });
    }
    return quick;
}

void TaskEditor::buildZonesTab(const QJsonObject &scene)
{
    zonesTable =
        makeTable(this, {"ID", "Название", "Форма", "X, мм", "Y, мм", "Ширина, мм", "Высота, мм", "Цвет", "Видна"});
    zonesTable->setObjectName(QStringLiteral("zonesTable"));
    // An empty record makes addZoneRow fill in every column with its default.
    addTablePage(tabs, Localization::tr("Зоны"), zonesTable, [this] { addZoneRow(QJsonObject()); });
    for (const QJsonValue &item : scene.value(QLatin1String("items")).toArray()) {
        // Only zones are editable here. The other items stay in inputScene and are put back by
        // collectScene.
        if (item.toObject().value(QLatin1String("type")).toString() == QLatin1String("zone"))
            addZoneRow(item.toObject());
    }
}

void TaskEditor::buildStepsTab(const QJsonObject &builder)
{
    stepsTable = makeTable(this, {"Название", "Действие", "Робот / предметы", "Зона",
                                  "Зоны маршрута (ID через запятую)", "Баллы", "Остановка, с", "Количество",
                                  "Необязательный", "Одновременно", "Повтор", "Сообщение"});
    stepsTable->setObjectName(QStringLiteral("stepsTable"));
    QWidget *stepsPage =
        addTablePage(tabs, Localization::tr("Этапы"), stepsTable, [this] { addStepRow(QJsonObject()); });
    auto *moveRow = new QHBoxLayout;
    auto *up = new QPushButton(Localization::tr("↑ Переместить выше"));
    auto *down = new QPushButton(Localization::tr("↓ Переместить ниже"));
    up->setObjectName(QStringLiteral("moveStepUp"));
    down->setObjectName(QStringLiteral("moveStepDown"));
    moveRow->addWidget(up);
    moveRow->addWidget(down);
    moveRow->addStretch(1);
    // The cast relies on addTablePage giving its page a QVBoxLayout; changing the layout type
    // there would make it invalid.
    static_cast<QVBoxLayout *>(stepsPage->layout())->addLayout(moveRow);
    connect(up, &QPushButton::clicked, this, [this] { moveStep(-1); });
    connect(down, &QPushButton::clicked, this, [this] { moveStep(1); });
    for (const QJsonValue &step : builder.value(QLatin1String("steps")).toArray())
        addStepRow(step.toObject());
}

void TaskEditor::buildViolationsTab(const QJsonObject &builder)
{
    violationsTable = makeTable(this, {"Робот", "Запрещённая зона", "Штраф, баллы", "Действие", "Повтор", "Сообщение"});
    violationsTable->setObjectName(QStringLiteral("violationsTable"));
    addTablePage(tabs, Localization::tr("Нарушения"), violationsTable, [this] { addViolationRow(QJsonObject()); });
    for (const QJsonValue &violation : builder.value(QLatin1String("violations")).toArray())
        addViolationRow(violation.toObject());
}

// Shows the task as stored in the scene, not the default builder, so a scene without a task gives
// an empty object. The text is not kept in step with the tables: it changes by typing or through
// the button below.
void TaskEditor::buildRulesJsonTab(const QJsonObject &task)
{
    auto *jsonPage = new QWidget;
    auto *jsonLayout = new QVBoxLayout(jsonPage);
    auto *jsonNote = new QLabel(Localization::tr(
        "Сложные задания Quelta сохраняются как дерево nodes. Эта вкладка позволяет изменить условия, события, переменные, сообщения, setUp/drop, success/fail. Для применения JSON оставьте эту вкладку открытой при сохранении."));
    jsonNote->setWordWrap(true);
    jsonLayout->addWidget(jsonNote);
    rulesJsonEdit = new GuardedPlainTextEdit(QString::fromUtf8(QJsonDocument(task).toJson(QJsonDocument::Indented)));
    rulesJsonEdit->setObjectName(QStringLiteral("rulesJson"));
    rulesJsonEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    jsonLayout->addWidget(rulesJsonEdit, 1);
    auto *fromSteps = new QPushButton(Localization::tr("Получить JSON из этапов"));
    fromSteps->setObjectName(QStringLiteral("jsonFromSteps"));
    jsonLayout->addWidget(fromSteps);
    connect(fromSteps, &QPushButton::clicked, this, [this] { buildJsonFromSteps(); });
    tabs->addTab(jsonPage, Localization::tr("Правила JSON"));
}

TaskEditor::~TaskEditor() = default;

// Returns the whole scene, with the task under its "task" key, and not the task alone. Until
// applyChanges succeeds this is the scene passed to the constructor.
QJsonObject TaskEditor::task() const
{
    return resultScene;
}

// Appends one zone, using defaults for what the record lacks: the third row of a table gets
// "zone3", a rectangle of 300 by 300 mm at 1000, 1000. The default ID comes from the row number
// alone; uniqueness is checked on save.
void TaskEditor::addZoneRow(const QJsonObject &record)
{
    const int row = zonesTable->rowCount();
    const int n = row + 1;
    zonesTable->insertRow(row);
    setTextCell(zonesTable, row, 0, stringOr(record, "id", QStringLiteral("zone%1").arg(n)));
    setTextCell(zonesTable, row, 1, stringOr(record, "name", Localization::tr("Зона %1").arg(n)));
    setChoiceCell(zonesTable, row, 2, {{"rectangle", "Прямоугольник"}, {"ellipse", "Эллипс"}},
                  stringOr(record, "kind", QStringLiteral("rectangle")), false);
    setNumberCell(zonesTable, row, 3, numberOr(record, "x", 1000));
    setNumberCell(zonesTable, row, 4, numberOr(record, "y", 1000));
    setNumberCell(zonesTable, row, 5, numberOr(record, "width", 300));
    setNumberCell(zonesTable, row, 6, numberOr(record, "height", 300));
    setTextCell(zonesTable, row, 7, stringOr(record, "color", QStringLiteral("#bb55aa")));
    setCheckCell(zonesTable, row, 8, boolOr(record, "visible", true));
}

// Appends one step. It serves loading, both ways of adding a step and the rebuild in moveStep, so
// it has to show whatever collectBuilder writes without loss.
void TaskEditor::addStepRow(const QJsonObject &record)
{
    const int row = stepsTable->rowCount();
    const int n = row + 1;
    stepsTable->insertRow(row);
    setTextCell(stepsTable, row, 0, stringOr(record, "name", Localization::tr("Этап %1").arg(n)));
    // The full record travels with the first cell, so that keys without a column, such as
    // "routeOrder", survive a save. The item must already exist here, and replacing it later with
    // setTextCell would drop the record.
    stepsTable->item(row, 0)->setData(Qt::UserRole, record.toVariantMap());
    const QString type = stringOr(record, "type", QStringLiteral("reach"));
    setChoiceCell(stepsTable, row, 1, stepTypes(), type, false);
    Choices targets = robotChoices(inputScene);
    // Has to be read before the two groups are appended, since the list is not empty after that.
    const bool noRobots = targets.isEmpty();
    targets.append(Choice(QStringLiteral("can"), Localization::tr("Все банки")));
    targets.append(Choice(QStringLiteral("ball"), Localization::tr("Все мячи")));
    QString target;
    if (isGroupType(type)) {
        target = stringOr(record, "group", QStringLiteral("can"));
        // An empty group means that the step names single objects: group "" with objects ["a",
        // "b"] is shown as "a, b". A missing group gives "can" instead.
        if (target.isEmpty())
            target = joinList(record.value(QLatin1String("objects")));
    } else {
        target = stringOr(record, "robot", noRobots ? QStringLiteral("robot1") : targets.first().first);
    }
    // Editable so that a comma-separated list of object IDs can be typed in place of a robot or a
    // group.
    setChoiceCell(stepsTable, row, 2, targets, target, true);
    setChoiceCell(stepsTable, row, 3, zoneChoices(zonesTable), stringOr(record, "region", QString()), true);
    setTextCell(stepsTable, row, 4, joinList(record.value(QLatin1String("regions"))));
    setNumberCell(stepsTable, row, 5, numberOr(record, "points", 0));
    setNumberCell(stepsTable, row, 6, numberOr(record, "seconds", 1));
    // The count is cut to a whole number, 2.7 to "2", because collectBuilder parses this cell as
    // an integer and takes 0 for other text.
    setTextCell(stepsTable, row, 7, QString::number(qint64(numberOr(record, "count", 0))));
    setCheckCell(stepsTable, row, 8, boolOr(record, "optional", false));
    setCheckCell(stepsTable, row, 9, boolOr(record, "simultaneous", true));
    setChoiceCell(stepsTable, row, 10, {{"once", "Один раз"}, {"entry", "При каждом новом входе"}},
                  stringOr(record, "repeat", QStringLiteral("once")), false);
    setTextCell(stepsTable, row, 11, stringOr(record, "message", QString()));
}

// Appends one violation. The robot box is not editable, so an unlisted identifier turns into the
// first robot, while the zone box keeps an unknown ID as text.
void TaskEditor::addViolationRow(const QJsonObject &record)
{
    const int row = violationsTable->rowCount();
    violationsTable->insertRow(row);
    setChoiceCell(violationsTable, row, 0, robotChoices(inputScene),
                  stringOr(record, "robot", QStringLiteral("robot1")), false);
    setChoiceCell(violationsTable, row, 1, zoneChoices(zonesTable), stringOr(record, "region", QString()), true);
    setNumberCell(violationsTable, row, 2, numberOr(record, "penalty", 0));
    setChoiceCell(violationsTable, row, 3, {{"penalty", "Штраф и продолжить"}, {"fail", "Завершить с нарушением"}},
                  stringOr(record, "action", QStringLiteral("penalty")), false);
    setChoiceCell(violationsTable, row, 4, {{"once", "Один раз"}, {"entry", "Каждый новый вход"}},
                  stringOr(record, "repeat", QStringLiteral("once")), false);
    setTextCell(violationsTable, row, 5, stringOr(record, "message", Localization::tr("Заезд в запрещённую зону")));
}

// Reads the form and the tables back into builder JSON. It starts from the stored builder so that
// keys without a widget are kept, and it changes no widget, which lets moveStep and
// buildJsonFromSteps call it at any time.
QJsonObject TaskEditor::collectBuilder() const
{
    QJsonObject builder = inputScene.value(QLatin1String("task")).toObject().value(QLatin1String("builder")).toObject();
    if (builder.isEmpty())
        builder = TaskEngine::defaultTask();
    builder.insert(QStringLiteral("title"), titleEdit->text().trimmed());
    builder.insert(QStringLiteral("description"), descriptionEdit->toPlainText());
    builder.insert(QStringLiteral("order"), orderBox->currentData().toString());
    builder.insert(QStringLiteral("limit"), limitBox->value());
    builder.insert(QStringLiteral("timeout"), timeoutBox->currentData().toString());
    const auto *finishRobot = findChild<QComboBox *>(QStringLiteral("finishRobot"));
    const auto *finishRegion = findChild<QLineEdit *>(QStringLiteral("finishRegion"));
    builder.insert(QStringLiteral("finish"),
                   QJsonObject{{"mode", finishModeBox->currentData().toString()},
                               {"robot", finishRobot && finishRobot->count() > 0 ? finishRobot->currentData().toString()
                                                                                 : QString()},
                               {"region", finishRegion ? finishRegion->text().trimmed() : QString()}});
    QJsonArray steps;
    for (int row = 0; row < stepsTable->rowCount(); ++row) {
        // Starts from the record that addStepRow stored and overwrites the keys that have columns.
        // The first cell has to exist in every row, as its item is used without a null check.
        QJsonObject step = QJsonObject::fromVariantMap(stepsTable->item(row, 0)->data(Qt::UserRole).toMap());
        const QString type = choiceCellValue(stepsTable, row, 1);
        const QString target = choiceCellValue(stepsTable, row, 2);
        // IDs follow the row position, s1, s2 and so on, and are reassigned on each call. After a
        // move or a removal the same step can have another ID.
        step.insert(QStringLiteral("id"), QStringLiteral("s%1").arg(row + 1));
        step.insert(QStringLiteral("name"), cellText(stepsTable, row, 0));
        step.insert(QStringLiteral("type"), type);
        step.insert(QStringLiteral("robot"), target);
        step.insert(QStringLiteral("region"), choiceCellValue(stepsTable, row, 3));
        step.insert(QStringLiteral("regions"), splitList(cellText(stepsTable, row, 4)));
        step.insert(QStringLiteral("points"), numberCellValue(stepsTable, row, 5));
        step.insert(QStringLiteral("seconds"), numberCellValue(stepsTable, row, 6));
        bool ok = false;
        const int count = cellText(stepsTable, row, 7).toInt(&ok, 10);
        // Text that is not a decimal integer, such as "2.5" or an empty cell, is stored as 0.
        step.insert(QStringLiteral("count"), ok ? count : 0);
        step.insert(QStringLiteral("optional"), checkCellValue(stepsTable, row, 8));
        step.insert(QStringLiteral("simultaneous"), checkCellValue(stepsTable, row, 9));
        step.insert(QStringLiteral("repeat"), choiceCellValue(stepsTable, row, 10));
        step.insert(QStringLiteral("message"), cellText(stepsTable, row, 11));
        // There is no column for the route order: a stored string is kept and anything else
        // becomes "sequence".
        if (!step.value(QLatin1String("routeOrder")).isString())
            step.insert(QStringLiteral("routeOrder"), QStringLiteral("sequence"));
        if (isGroupType(type)) {
            // Mirrors the target logic in addStepRow. "can" is stored as the group; "a, b" is
            // stored as an empty group plus objects ["a", "b"], and the empty group is what makes
            // addStepRow show the objects again.
            const bool group = target == QLatin1String("can") || target == QLatin1String("ball");
            step.insert(QStringLiteral("group"), group ? target : QString());
            if (!group)
                step.insert(QStringLiteral("objects"), splitList(target));
        }
        steps.append(step);
    }
    builder.insert(QStringLiteral("steps"), steps);
    QJsonArray violations;
    for (int row = 0; row < violationsTable->rowCount(); ++row) {
        // Violations are built from their columns alone, with no stored record behind them as
        // steps have. A new key needs a column here and in addViolationRow.
        violations.append(QJsonObject{{"robot", choiceCellValue(violationsTable, row, 0)},
                                      {"region", choiceCellValue(violationsTable, row, 1)},
                                      {"penalty", numberCellValue(violationsTable, row, 2)},
                                      {"action", choiceCellValue(violationsTable, row, 3)},
                                      {"repeat", choiceCellValue(violationsTable, row, 4)},
                                      {"message", cellText(violationsTable, row, 5)}});
    }
    builder.insert(QStringLiteral("violations"), violations);
    return builder;
}

// Returns the input scene with its zones replaced by the table rows. Other items keep their
// relative order and come first, and zones follow in row order. The scene still carries the old
// task at this point.
QJsonObject TaskEditor::collectScene() const
{
    QJsonObject scene = inputScene;
    QJsonArray items;
    for (const QJsonValue &item : inputScene.value(QLatin1String("items")).toArray()) {
        if (item.toObject().value(QLatin1String("type")).toString() != QLatin1String("zone"))
            items.append(item);
    }
    for (int row = 0; row < zonesTable->rowCount(); ++row) {
        items.append(QJsonObject{{"type", "zone"},
                                 {"id", cellText(zonesTable, row, 0).trimmed()},
                                 {"name", cellText(zonesTable, row, 1)},
                                 {"kind", choiceCellValue(zonesTable, row, 2)},
                                 {"x", numberCellValue(zonesTable, row, 3)},
                                 {"y", numberCellValue(zonesTable, row, 4)},
                                 {"width", numberCellValue(zonesTable, row, 5)},
                                 {"height", numberCellValue(zonesTable, row, 6)},
                                 {"color", cellText(zonesTable, row, 7)},
                                 {"visible", checkCellValue(zonesTable, row, 8)}});
    }
    scene.insert(QStringLiteral("items"), items);
    return scene;
}

// Swaps the current step with its neighbour, where -1 means up and 1 means down. Many cells are
// widgets, so the table is turned into JSON, two records are swapped and all rows are built again.
void TaskEditor::moveStep(int step)
{
    const int a = stepsTable->currentRow();
    const int b = a + step;
    // Both indexes need the check: with no current row a is -1, and moving down would give b = 0,
    // which looks valid. The other tests stop the first row from going up and the last from going
    // down.
    if (a < 0 || b < 0 || b >= stepsTable->rowCount())
        return;
    QJsonArray steps = collectBuilder().value(QLatin1String("steps")).toArray();
    const QJsonValue first = steps.at(a);
    steps.replace(a, steps.at(b));
    steps.replace(b, first);
    // Clearing is possible only now, after collectBuilder has read the cells, because it destroys
    // their widgets and the stored records.
    stepsTable->setRowCount(0);
    for (const QJsonValue &record : std::as_const(steps))
        addStepRow(record.toObject());
    // The selection follows the moved step, so repeated clicks carry the same step further.
    stepsTable->selectRow(b);
}

// Compiles the current tables into the JSON editor and replaces its whole text, hand edits
// included. If TaskEngine reports problems, the text stays as it was. The result scene is not
// touched; the text takes effect when it is saved from this tab.
void TaskEditor::buildJsonFromSteps()
{
    QStringList problems;
    const QJsonObject built = TaskEngine::buildFromSteps(collectBuilder(), collectScene(), &problems);
    if (!problems.isEmpty()) {
        prompts.warning(this, Localization::tr("Проверьте задание"), problems.join(QLatin1Char('\n')));
        return;
    }
    rulesJsonEdit->setPlainText(QString::fromUtf8(QJsonDocument(built).toJson(QJsonDocument::Indented)));
}

// Checks everything and closes the dialog only on success. Each failure shows a warning and
// returns before resultScene is assigned, so the dialog stays open with the user's edits. Zones
// come first because the task is then built or validated against the scene that contains them.
void TaskEditor::applyChanges()
{
    QJsonObject scene = collectScene();
    QSet<QString> ids;
    for (const QJsonValue &value : scene.value(QLatin1String("items")).toArray()) {
        const QJsonObject item = value.toObject();
        if (item.value(QLatin1String("type")).toString() != QLatin1String("zone"))
            continue;
        const QString id = item.value(QLatin1String("id")).toString();
        // The size test also catches unreadable numbers, since numberCellValue turns them into 0.
        if (id.isEmpty() || ids.contains(id) || item.value(QLatin1String("width")).toDouble() <= 0
            || item.value(QLatin1String("height")).toDouble() <= 0) {
            prompts.warning(this, Localization::tr("Проверьте зоны"),
                            Localization::tr("У каждой зоны должен быть уникальный ID и положительные размеры."));
            return;
        }
        ids.insert(id);
    }
    QJsonObject task;
    QStringList problems;
    // The open tab decides the source of the task: on the JSON tab the text is used and the step
    // and violation tables are ignored; on any other tab the tables are used and the text is
    // ignored. Zones come from their table in both cases.
    if (tabs->currentIndex() == 4) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(rulesJsonEdit->toPlainText().toUtf8(), &error);
        // Text like [1] parses without an error but is not an object, so it needs its own message;
        // in that case the parser has no error string to show.
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            prompts.warning(this, Localization::tr("Ошибка JSON"),
                            error.error != QJsonParseError::NoError ? error.errorString()
                                                                    : Localization::tr("Ожидается объект JSON."));
            return;
        }
        task = document.object();
        problems = TaskEngine::validate(task, scene);
    } else {
        // Builds the task and collects its problems in one call, so both branches end in the same
        // check below.
        task = TaskEngine::buildFromSteps(collectBuilder(), scene, &problems);
    }
    if (!problems.isEmpty()) {
        prompts.warning(this, Localization::tr("Проверьте задание"), problems.join(QLatin1Char('\n')));
        return;
    }
    scene.insert(QStringLiteral("task"), task);
    scene.remove(QStringLiteral("courseRules"));
    QString title;
    // The first candidate that is a string wins, even an empty one: a builder title of "" is used
    // and the later titles are not looked at. If none is a string, the title is empty.
    const QJsonValue candidates[] = {task.value(QLatin1String("builder")).toObject().value(QLatin1String("title")),
                                     task.value(QLatin1String("title")), inputScene.value(QLatin1String("title"))};
    for (const QJsonValue &candidate : candidates) {
        if (candidate.isString()) {
            title = candidate.toString();
            break;
        }
    }
    scene.insert(QStringLiteral("title"), title);
    scene.insert(QStringLiteral("fieldLocked"), false);
    // The result has to be in place before accept, which closes the dialog and lets the caller
    // read it through task().
    resultScene = scene;
    accept();
}

} // namespace studio
