#pragma once
// "Устройства и порты VEX IQ": the device, role, reverse flag and program
// name of each of the brain's twelve smart ports, and for VEX IQ 2 the
// direction of the built-in inertial sensor. The dialog knows nothing of
// where the robot lives: its owner checks the result against the program
// and stores it through the hooks.

#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace studio {

class Prompts;

// One port's row as Apply reads it.
struct VexPortRowState
{
    QString type; // catalogue device id, empty when nothing is connected
    QString role; // role key, empty for "other"
    bool reverse = false;
    QString name; // as typed
};

// Writes the rows into the robot description. mounts: port -> the sensor
// object the port carries (shared with the port map); mechanisms: the keys of
// "vexMechanismPorts" as the dialog opened. Returns the refusal text, or empty.
QString applyVexPortRows(QJsonObject *robot, const QList<VexPortRowState> &rows, const QMap<int, QJsonObject> &mounts,
                         const QStringList &mechanisms, const QString &inertialDirection);

class VexPortsDialog : public QDialog
{
    Q_OBJECT
public:
    struct Hooks
    {
        // The program's check of a finished robot: an error text, or empty.
        std::function<QString(const QJsonObject &)> check;
        // Stores the finished robot; true when accepted.
        std::function<bool(const QJsonObject &)> apply;
        QString note;
    };

    VexPortsDialog(const QJsonObject &robot, Hooks hooks, Prompts &prompts, QWidget *parent = nullptr);

    QJsonObject robot() const { return working; }

private:
    struct Row
    {
        QComboBox *device = nullptr;
        QComboBox *role = nullptr;
        QCheckBox *reverse = nullptr;
        QLineEdit *name = nullptr;
    };

    // What the port rows start from: the robot's motor types, names,
    // reversal, groups, mechanism ports and drive sides.
    struct RowSources;
    static RowSources rowSources(const QJsonObject &robot);
    static QString initialRole(int port, const RowSources &sources);
    void buildInertialChoice(QVBoxLayout *pageLayout, const QJsonObject &robot);
    Row buildRow(QWidget *page, int port, const QList<QJsonObject> &hardware, const RowSources &sources);
    void addPortMap(QVBoxLayout *layout, QScrollArea *scroll, const QString &selection);
    void buildButtons(QVBoxLayout *layout);
    void updateRow(int port);
    void updateRoles();
    QJsonObject describe(int port) const;
    void assign(int port, const QJsonObject &description);
    void applyClicked();

    QJsonObject working;
    Hooks hooks;
    Prompts &prompts;
    QList<Row> rows; // ports 1..12 at 0..11
    QMap<int, QJsonObject> mounts;
    QStringList mechanisms;
    QComboBox *inertial = nullptr;
};

} // namespace studio
