#pragma once
// The devices-and-ports dialog of a Quelta robot: drive roles and reversal of
// the motor ports, kind, mode, mounting and position of each sensor, the
// lighting settings of line and eye sensors, the port names, and the port map.
// It edits a copy of the robot record; the owner's apply function stores it,
// and only after that answer is the program brought in line (through the host).

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QGridLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace studio {

class Prompts;
class SensorHeightSpinBox;
struct SensorKind;

// What the dialog needs of the window around it and of the program editors.
// The editors are handed as plain objects (a code editor, a blocks editor);
// the host knows their classes.
class QueltaPortsHost
{
public:
    virtual ~QueltaPortsHost() = default;

    // {motorNames, sensorNames} as the program in `code` names the robot's ports.
    virtual QJsonObject programPortNames(QObject *code, const QJsonObject &robot) = 0;
    // The `portNames` value of the blocks document.
    virtual QJsonValue blocksPortNames(QObject *blocks) = 0;
    // The first problem with the record's port names, or an empty text.
    virtual QString portNamesError(const QJsonObject &robot) = 0;
    // Whether the program tabs still hold `code`.
    virtual bool holdsEditor(QObject *code) = 0;
    // A 2D run is active, or a program process of the run is still registered.
    virtual bool runActive() = 0;
    // The error that bringing the program text in line would give, or an
    // empty text; changes nothing.
    virtual QString checkProgram(QObject *code, const QJsonObject &robot, const QJsonObject &names,
                                 bool namesChanged) = 0;
    // Puts the new text and names into the program.
    virtual void updateProgram(QObject *code, const QJsonObject &robot, const QJsonObject &names,
                               bool namesChanged) = 0;
    virtual void setBlocksPortNames(QObject *blocks, const QJsonObject &names) = 0;
    virtual void setBlocksDeviceConfiguration(QObject *blocks, const QJsonObject &robot) = 0;
    virtual void setBlocksRobotConfiguration(QObject *blocks, const QJsonObject &robot) = 0;
    // Rewrites the device headers of every open program, warnings shown.
    virtual void updateDeviceHeaders() = 0;
};

class QueltaPortsDialog : public QDialog
{
    // No signals or slots of its own; the meta-object lets owners find it.
    Q_OBJECT

public:
    using Apply = std::function<bool(const QJsonObject &)>;

    // Either editor may be null; `prompts` answers the lighting editor's
    // colour questions.
    QueltaPortsDialog(const QJsonObject &robot, QueltaPortsHost *host, QObject *blocks, QObject *code, Apply apply,
                      QWidget *parent, Prompts *prompts = nullptr);
    ~QueltaPortsDialog() override;

    // {motorNames, sensorNames}: every port's trimmed name, empty ones included.
    QJsonObject collectNames() const;
    // The OK button: build the record, check, hand it over, update the program.
    void applyChanges();

private:
    struct MotorRow
    {
        QComboBox *role = nullptr;
        QCheckBox *reverse = nullptr;
        QLineEdit *name = nullptr;
    };
    struct SensorRow
    {
        QComboBox *type = nullptr;
        SensorHeightSpinBox *height = nullptr;
        QComboBox *direction = nullptr;
        QComboBox *mode = nullptr;
        QLineEdit *name = nullptr;
        QDoubleSpinBox *forward = nullptr;
        QDoubleSpinBox *right = nullptr;
    };

    void readRobotRecord();
    void buildStatusAndButtons(QVBoxLayout *layout);
    void addPortMap(QVBoxLayout *layout, QScrollArea *scroll);
    QStringList driveRoles() const;
    QMap<int, int> driveRoleOfPort(qsizetype roleCount, int count) const;
    void buildMotorGroup(QVBoxLayout *form, const QJsonObject &motorNames);
    MotorRow addMotorRow(QWidget *group, QFormLayout *rows, int k, const QStringList &roles);
    void buildSensorGroup(QVBoxLayout *form, const QJsonObject &sensorNames, bool namesFromSource);
    void buildLightingSection(QVBoxLayout *form);
    // One port's row of the sensor grid, with its details page.
    SensorRow addSensorRow(QGridLayout *grid, QStackedWidget *pages, int n, int count, const QString &controller,
                           const QList<SensorKind> &kinds, const QJsonObject &sensorNames, bool namesFromSource);
    void addSensorDetailsPage(QStackedWidget *pages, SensorRow &row, const QJsonObject &s, const QString &key);
    void updateRoleChoices();
    void scheduleRoleUpdate();
    void updateWaterNote();
    void refillModes(int row);
    void updateMounting(int row);
    void refreshLighting();
    void rebuildLightingEditor();

    // The motor rows by drive role (-1: no port), and the reversed motors of no role.
    struct MotorRoles
    {
        std::array<int, 4> ports{-1, -1, -1, -1};
        std::array<bool, 4> reverse{};
        QJsonObject motorReverse;
    };
    MotorRoles motorRoles() const;
    // The robot with the motor rows' ports, reversals, types and names.
    QJsonObject recordWithMotors(const MotorRoles &roles) const;
    QJsonArray collectSensors() const;
    // The names the program and blocks get; unchanged ones follow the program.
    QJsonObject namesToApply(bool *namesChanged) const;
    QString namesError(const QJsonObject &record, const QJsonObject &names, bool namesChanged) const;

    QJsonObject motorDevice(int row) const;
    void setMotorDevice(int row, const QJsonObject &device);
    QJsonObject sensorDevice(int row) const;
    void setSensorDevice(int row, const QJsonObject &device);

    QJsonObject robot;
    QJsonObject drive;
    QueltaPortsHost *host = nullptr;
    QPointer<QObject> blocks;
    QPointer<QObject> code;
    bool hasCode = false;
    bool hasEditor = false;
    QString codePath;
    Apply apply;
    Prompts *prompts = nullptr;
    bool fourWheel = false;
    bool car = false;
    bool model3D = false;
    bool water = false;
    bool roleUpdatePending = false;

    QList<MotorRow> motorRows;
    QList<SensorRow> sensorRows;
    // Shared with the lighting editor and the port map while the dialog is open.
    QMap<int, QJsonObject> sensorMap;
    QJsonObject motorTypes;
    QJsonObject initialNames;

    QLabel *status = nullptr;
    QLabel *waterNote = nullptr;
    QFormLayout *motorNamesLayout = nullptr;
    QWidget *detailsContent = nullptr;
    QToolButton *lightingButton = nullptr;
    QWidget *lightingContent = nullptr;
    QVBoxLayout *lightingLayout = nullptr;
    QComboBox *lightingPort = nullptr;
};

// Everything a dialog needs of its window.
struct QueltaPortsContext
{
    QWidget *window = nullptr;
    QueltaPortsHost *host = nullptr;
    QObject *blocks = nullptr;
    QObject *code = nullptr;
    // With a code editor the dialog closes when the page stack leaves the
    // workspace page.
    QStackedWidget *pages = nullptr;
    QWidget *workspacePage = nullptr;
    Prompts *prompts = nullptr;
};

// Raises the window's open dialog, or opens one: modeless with a code editor
// (returns at once), modal otherwise (returns when it closes).
void configureQueltaPorts(const QueltaPortsContext &context, const QJsonObject &robot,
                          const QueltaPortsDialog::Apply &apply);

} // namespace studio
