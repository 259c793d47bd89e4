#pragma once
// Edits one sensor record: initial mode, mounting (height and direction) of
// light-type sensors, and the settings of its kind. It works on a copy; the
// owner asks `applyTo` for the validated new record.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QComboBox;
class QFormLayout;
class QVBoxLayout;

namespace studio {

class Prompts;
struct SensorKind;

class SensorPropertiesEditor : public QWidget
{
    Q_OBJECT

public:
    // `prompts` answers the colour questions; without one the standard
    // colour dialog is shown.
    SensorPropertiesEditor(const QJsonObject &sensor, QWidget *parent, bool showEv3ColorSettings, bool showMounting,
                           Prompts *prompts = nullptr);
    ~SensorPropertiesEditor() override;

    bool applyTo(QJsonObject *result, QString *error) const;
    // Takes over "x", "y" and "angle" (a missing key is removed).
    void updatePlacement(const QJsonObject &sensor);
    void updatePose(const QJsonObject &sensor) { updatePlacement(sensor); }

signals:
    void changed();

private:
    class SettingsForm;
    void addPhysicalSupportNotice();
    void buildModeBox(QFormLayout *form, const SensorKind &kind, const QString &type, bool shown);
    void buildMounting(QFormLayout *form, const QString &type, bool brand);
    QComboBox *addDirectionBox(QFormLayout *form, const QString &type);
    int storedHeightModules(int millimetres) const;
    void rebuildSettings();

    QJsonObject sensor;
    QJsonObject settings;
    QComboBox *modeBox = nullptr;
    QWidget *settingsWidget = nullptr;
    QVBoxLayout *layout = nullptr;
    QList<std::function<QString(QJsonObject &)>> settingsWriters;
    QList<std::function<void(QJsonObject &)>> sensorWriters;
    Prompts *prompts = nullptr;
};

// A number-list text ("[1; 2 3]", "1, 2") as numbers; false when a part is
// not a finite number or nothing is left.
bool parseNumberList(const QString &text, QList<double> *values);

// The port label of a sensor record: "5" on VEX, a letter on SPIKE, "S2".
QString sensorPortLabel(const QJsonObject &sensor);

} // namespace studio
