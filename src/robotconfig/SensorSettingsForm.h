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
    using FieldSpec = sensorsettings::FieldSpec;

    SettingsForm(SensorPropertiesEditor &editor, QFormLayout *form)
        : editor(editor)
        , form(form)
        , parent(editor.settingsWidget)
        , stored(editor.settings)
    {}
    void add(const FieldSpec &spec);

private:
    QDoubleSpinBox *addNumber(const FieldSpec &spec, double value);
    double storedNumber(const QString &key, double fallback) const;
    QPushButton *addColourButton(const QString &label, const QString &name, unsigned rgb);
    static void pickColour(SensorPropertiesEditor *editor, QPushButton *button);
    void addNote(const FieldSpec &spec);
    void addManualNumber(const FieldSpec &spec);
    void addCheck(const FieldSpec &spec);
    void addManualWriter(const FieldSpec &spec);
    void addNumberList(const FieldSpec &spec);
    void addLineColours(const FieldSpec &spec);
    void addEyeColours(const FieldSpec &spec);
    void addEyeMode();
    void addEyeEffectColour();
    void addInitialColour();
    void addAiAnswer(const FieldSpec &spec);
    void addI2cAddress(const FieldSpec &spec);
    void addI2cFormat();
    void addI2cWrite();
    void addLevelOrder(const FieldSpec &spec);
    void addRgbOrder(const FieldSpec &spec);
    void addStrengthRange(const FieldSpec &spec);

    SensorPropertiesEditor &editor;
    QFormLayout *form;
    QWidget *parent;
    const QJsonObject &stored;
    QCheckBox *manualCheck = nullptr; // the last manual check, for the rows it guards
};

} // namespace studio
