#pragma once
// The devices-and-ports dialog of an EV3, NXT or SPIKE robot: motor types,
// roles, directions and names, sensor types, modes and names, and a port map
// to move devices between ports. It writes nothing itself: the caller reads
// the results after the dialog was accepted.

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QStringList>

#include <array>
#include <functional>

class QAbstractButton;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace studio {

class PortsDialog : public QDialog
{
    // No signals or slots of its own; the meta-object lets owners find it.
    Q_OBJECT

public:
    enum class Scope { Robot, Diagram, Program };
    using NameCheck = std::function<QString(const QJsonObject &configuration, const QJsonObject &portNames)>;

    PortsDialog(const QJsonObject &robot, QWidget *parent, Scope scope, const QJsonObject &initialModes,
                const QJsonValue &programPortNames, NameCheck nameCheck);

    QJsonObject robotConfiguration() const;
    QJsonObject initialSensorModes() const;
    QJsonObject portNames() const;
    bool portNamesChanged() const;

private:
    bool usesRobotModes() const { return scope != Scope::Diagram; }
    void buildIntro(QVBoxLayout *contentLayout, const QString &range);
    void buildMotorGroup(QVBoxLayout *contentLayout, const QString &range, const QJsonValue &programPortNames);
    // The water model's note on the drive roles, kept up to date.
    void buildWaterHint(QVBoxLayout *contentLayout);
    void buildSensorGroup(QVBoxLayout *contentLayout, const QString &range, const QJsonValue &programPortNames);
    void buildInfo(QVBoxLayout *contentLayout);
    // The port map tab, bound to the motor and sensor rows.
    void addPortMap(QVBoxLayout *mainLayout, QScrollArea *scroll);
    void buildValidationLabel(QVBoxLayout *mainLayout);
    void buildButtons(QVBoxLayout *mainLayout);
    void buildMotorRow(QGridLayout *grid, int index, const QJsonValue &programPortNames);
    struct DrivePorts
    {
        bool car = false;
        QString left, right;
    };
    DrivePorts drivePorts() const;
    QComboBox *addMotorTypeBox(QGridLayout *grid, int index, const QJsonObject &device, const DrivePorts &drive);
    void addMotorReverseBox(QGridLayout *grid, int index, const QJsonObject &device, const DrivePorts &drive);
    void buildSensorRow(QGridLayout *grid, int index, const QJsonValue &programPortNames);
    QComboBox *addSensorTypeBox(QWidget *host, int index, const QString &selected);
    void keepSensorProfiles(int index, const QJsonObject &base, const QString &selected);
    void updateWaterHint();
    void rebuildSensorModes(int index, const QString &requestedMode);
    QJsonObject defaultPlacement(int index) const;
    QJsonObject motorDevice(const QString &letter) const;
    QString sensorPortLabel(int index) const;
    void refresh();
    QString validate() const;

    // The motor and sensor rows written into the record.
    void applyMotorRows(QJsonObject &record) const;
    void applySensorRows(QJsonObject &record) const;
    QString motorRowName(int index, const QJsonObject &stored) const;
    QString sensorRowName(int index) const;
    // What an emptied sensor port keeps of its last sensor.
    QJsonObject parkedSensor(int index, const QString &name) const;
    QJsonObject sensorOfRow(int index, const QString &type, const QString &name, const QJsonArray &storedSensors) const;

    QJsonObject motorPortState(int index) const;
    void setMotorPortState(int index, const QJsonObject &state);
    QJsonObject sensorPortState(int index) const;
    void setSensorPortState(int index, const QJsonObject &state);

    QJsonObject robot;
    Scope scope;
    QJsonObject initialModes;
    QJsonObject initialPortNames;
    NameCheck nameCheck;
    bool nxt = false;
    bool spike = false;
    int motorPortCount = 0;
    int sensorPortCount = 0;
    QStringList knownSensorTypes;
    std::array<QComboBox *, 6> motorTypeBoxes{};
    std::array<QComboBox *, 6> motorRoleBoxes{};
    std::array<QAbstractButton *, 6> motorReverseBoxes{};
    std::array<QLineEdit *, 6> motorNameEdits{};
    std::array<QComboBox *, 6> sensorTypeBoxes{};
    std::array<QComboBox *, 6> sensorModeBoxes{};
    std::array<QLineEdit *, 6> sensorNameEdits{};
    std::array<QJsonObject, 6> sensorBases;
    std::array<QJsonObject, 6> sensorSettings;
    std::array<QMap<QString, QJsonObject>, 6> sensorProfiles;
    std::array<QString, 6> shownSensorTypes;
    QLabel *validationLabel = nullptr;
    QPushButton *applyButton = nullptr;
    QLabel *waterHint = nullptr;
    // A port-map move writes two ports one after the other; the role
    // exclusivity waits until both hold their new state.
    QTimer *writeRefresh = nullptr;
};

} // namespace studio
