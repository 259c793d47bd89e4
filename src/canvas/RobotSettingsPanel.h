#pragma once
// The robot configuration page of the 2D workspace: controller, model, motor
// profile and SPIKE hub of one robot, its sensors with the picked sensor's
// settings, and the body, car drive and mechanism sizes. Edits go to the
// canvas, which commits them to the World; the panel never writes the World.

#include <QJsonObject>
#include <QMap>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QGroupBox;
class QVBoxLayout;

namespace studio {

class Canvas;
class Prompts;
class SensorPropertiesEditor;
class World;

class RobotSettingsPanel : public QWidget
{
    Q_OBJECT

public:
    RobotSettingsPanel(World *world, Canvas *canvas, QWidget *parent = nullptr);
    ~RobotSettingsPanel() override;

    void setRobotId(int robotId);
    void showRobot(int robotId, int sensorPort);
    void setEditingAllowed(bool allowed);
    // Answers the colour questions of the sensor editors (tests script it).
    void setPrompts(Prompts *prompts) { colourPrompts = prompts; }

signals:
    void configurationEdited(int robotId);
    void errorOccurred(QString message);

private:
    void buildRobotGroup(QVBoxLayout *top);
    void buildSensorGroup(QVBoxLayout *top);
    // The folded construction part: its toggle, and the widget it opens.
    QWidget *buildConstructionToggle(QVBoxLayout *top);
    void buildSizesGroup(QVBoxLayout *constructionLayout, QWidget *construction);
    void buildSteeringGroup(QVBoxLayout *constructionLayout, QWidget *construction);
    void buildMechanismGroup(QVBoxLayout *constructionLayout, QWidget *construction);
    void reload();
    void setNumber(const QString &key, double value);
    // Controller, model, motor profile and SPIKE hub choices.
    void loadPlatform(const QJsonObject &robot, bool quelta, bool vex);
    void loadMotorPorts(const QJsonObject &robot, bool quelta, bool vex);
    void loadBodyAndDrive(const QJsonObject &robot, const QJsonObject &drive, bool car);
    void loadMechanism(const QJsonObject &robot, bool car);
    // The claw shapes, with a project's own shape as a disabled entry.
    void loadClawShape(const QString &shape);
    void loadSensorPicker(const QJsonObject &robot, int selectedPort, bool quelta, bool vex);
    void apply();
    double fieldValue(const QString &key) const;
    void applyBodySizes(QJsonObject &robot, bool quelta) const;
    // False (and an error shown) when traction and steering share a motor.
    bool applyCarDrive(QJsonObject &robot, QJsonObject &drive, bool quelta);
    // False (and an error shown) when the mechanism's motor drives the robot;
    // `carDrive`: the car's drive, for a car.
    bool applyMechanism(QJsonObject &robot, QObject *from, const QJsonObject *carDrive, bool quelta);
    void updateMechanismRows();
    // `robot`: the record just read from the World, when the caller has it.
    void rebuildSensorEditor(const QJsonObject *robot = nullptr);
    void applySensorEdit(SensorPropertiesEditor *editor, int port);
    void addNumberField(QFormLayout *form, const QString &key, const QString &label, const QString &suffix,
                        double minimum, double maximum);
    void handOver(const QJsonObject &record, bool ordinaryEdit);

    World *world = nullptr;
    Canvas *canvas = nullptr;
    int robotId = 0;
    bool updating = false;
    bool editingAllowed = true;
    QMap<QString, QDoubleSpinBox *> numberFields;
    QComboBox *robotMechanismType = nullptr;
    QComboBox *robotMechanismPort = nullptr;
    QComboBox *robotClawShape = nullptr;
    QComboBox *robotKickerLength = nullptr;
    QComboBox *robotSensorPicker = nullptr;
    QComboBox *carTractionPort = nullptr;
    QComboBox *carSteeringPort = nullptr;
    QComboBox *robotController = nullptr;
    QComboBox *robotChassis = nullptr;
    QComboBox *robotMotorProfile = nullptr;
    QComboBox *spikeHubModel = nullptr;
    QCheckBox *carDifferential = nullptr;
    QGroupBox *steeringGroup = nullptr;
    QGroupBox *sensorGroup = nullptr;
    QWidget *sensorEditorHost = nullptr;
    QVBoxLayout *sensorEditorLayout = nullptr;
    SensorPropertiesEditor *sensorEditor = nullptr;
    int sensorEditorRobotId = -1;
    QJsonObject sensorEditorSensor;
    QJsonObject loadedRobot;
    int loadedSelectedRobot = -1;
    int loadedSelectedSensorPort = -1;
    Prompts *colourPrompts = nullptr;
};

} // namespace studio
