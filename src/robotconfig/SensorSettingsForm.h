#pragma once
// The settings form of the sensor editor, built row by row from its table.

#include "robotconfig/SensorPropertiesEditor.h"
#include "robotconfig/SensorSettingsTable.h"

class QCheckBox;
class QDoubleSpinBox;
class QFormLayout;
class QPushButton;

namespace studio {

// The settings form of one sensor: a row, or a writer of the settings, per
// field of its table.
class SensorPropertiesEditor::SettingsForm
{
public:
    using SettingRow = sensorsettings::SettingRow;

    SettingsForm(SensorPropertiesEditor &editor, QFormLayout *form)
        : editor(editor)
        , form(form)
        , parent(editor.settingsWidget)
        , stored(editor.settings)
    {}
    void add(const SettingRow &setting);

private:
    QDoubleSpinBox *addNumber(const SettingRow &setting, double value);
    double storedNumber(const QString &key, double fallback) const;
    QPushButton *addColourButton(const QString &label, const QString &name, unsigned rgb);
    static void pickColour(SensorPropertiesEditor *editor, QPushButton *button);
    void addNote(const SettingRow &setting);
    void addManualNumber(const SettingRow &setting);
    void addCheck(const SettingRow &setting);
    void addManualWriter(const SettingRow &setting);
    void addNumberList(const SettingRow &setting);
    void addLineColours(const SettingRow &setting);
    void addEyeColours(const SettingRow &setting);
    void addEyeMode();
    void addEyeEffectColour();
    void addInitialColour();
    void addAiAnswer(const SettingRow &setting);
    void addI2cAddress(const SettingRow &setting);
    void addI2cFormat();
    void addI2cWrite();
    void addLevelOrder(const SettingRow &setting);
    void addRgbOrder(const SettingRow &setting);
    void addStrengthRange(const SettingRow &setting);

    SensorPropertiesEditor &editor;
    QFormLayout *form;
    QWidget *parent;
    const QJsonObject &stored;
    QCheckBox *manualCheck = nullptr; // the last manual check, for the rows it guards
};

} // namespace studio
