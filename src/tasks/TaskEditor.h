#pragma once

// studio::TaskEditor: the modal dialog "Редактор задания и зон" in which a
// teacher edits the task of the loaded field and its zones, either as a
// builder record (form, steps, violations) or as the task's rule JSON. It
// works on a copy of the scene; task() gives the edited scene after a
// successful save, the given scene otherwise. Warnings go through the prompts.

#include <QDialog>
#include <QJsonObject>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTableWidget;

namespace studio {

class Prompts;

class TaskEditor : public QDialog
{
public:
    TaskEditor(const QJsonObject &scene, Prompts &prompts, QWidget *parent = nullptr);
    ~TaskEditor() override;

    QJsonObject task() const;
    QJsonObject collectBuilder() const;
    QJsonObject collectScene() const;
    void applyChanges();

    void addZoneRow(const QJsonObject &record);
    void addStepRow(const QJsonObject &record);
    void addViolationRow(const QJsonObject &record);

private:
    void buildDescriptionTab(const QJsonObject &builder, const QJsonObject &scene);
    QWidget *buildQuickAdds();
    void buildZonesTab(const QJsonObject &scene);
    void buildStepsTab(const QJsonObject &builder);
    void buildViolationsTab(const QJsonObject &builder);
    // The task's rules as JSON text, for tasks beyond the step table.
    void buildRulesJsonTab(const QJsonObject &task);
    void moveStep(int step);
    void buildJsonFromSteps();

    QJsonObject inputScene;
    QJsonObject resultScene;
    Prompts &prompts;
    QLineEdit *titleEdit = nullptr;
    QPlainTextEdit *descriptionEdit = nullptr;
    QPlainTextEdit *rulesJsonEdit = nullptr;
    QComboBox *orderBox = nullptr;
    QComboBox *finishModeBox = nullptr;
    QComboBox *timeoutBox = nullptr;
    QDoubleSpinBox *limitBox = nullptr;
    QTableWidget *stepsTable = nullptr;
    QTableWidget *violationsTable = nullptr;
    QTableWidget *zonesTable = nullptr;
    QTabWidget *tabs = nullptr;
};

} // namespace studio
