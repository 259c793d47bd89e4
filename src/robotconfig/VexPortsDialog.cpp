/*
 * Lets the user assign devices, roles, directions and names to the twelve ports of a VEX IQ robot
 * and writes the result back into the robot's JSON. The constructor reads the record into lookup
 * objects and builds one row of widgets per port; from then on the widgets, together with the
 * mounts kept per port, are the state being edited. The port map reads and changes the same rows
 * through describe and assign, so both views stay in step. On apply the rows become plain states,
 * applyVexPortRows turns them into record entries, and the hooks may still refuse before the
 * dialog closes. Rows are stored in port order, so port n is at index n - 1 throughout.
 */
#include "robotconfig/VexPortsDialog.h"
#include "core/RobotKinds.h"

#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "core/Prompts.h"
#include "core/VexHardware.h"
#include "devices/VexPresets.h"
#include "robotconfig/PortChoices.h"
#include "robotconfig/PortMapWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIcon>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace studio {

namespace {

// Ports are numbered from 1 to this value, and the loops below rely on that.
constexpr int kPorts = 12;

// Motor types and names are keyed by letter: port 1 gives character 65, "A", and port 12 gives
// "L". The argument must be a port number starting at 1.
QString letter(int port)
{
    return QString(QChar(64 + port));
}

QString L(const char *text)
{
    return Localization::tr(text);
}

// An element that is not a whole number becomes 0, which matches no port.
QList<int> ports(const QJsonArray &array)
{
    QList<int> result;
    for (const QJsonValue &v : array)
        result << v.toInt();
    return result;
}

// The devices of the controller a port can take: the motor and the sensors.
QList<QJsonObject> portHardware(const QString &controller)
{
    QList<QJsonObject> hardware;
    for (const QJsonValue &v : vexHardwareCatalog()) {
        const QJsonObject entry = v.toObject();
        const QString id = entry.value(QLatin1String("id")).toString();
        // Other catalogue entries are left out because a chosen row is later saved either as a
        // motor or as a sensor of the kind its entry names; an entry with neither would have no
        // kind to store.
        if (isVexDeviceForController(entry, controller)
            && (id == QLatin1String("motor") || !entry.value(QLatin1String("sensor")).toString().isEmpty()))
            hardware << entry;
    }
    return hardware;
}

} // namespace

namespace {

// What the rows add up to, per kind of record entry.
struct PortRecords
{
    // The keys differ: motorTypes and motorNames use the port letter, reverse and sensorNames the
    // port number as text, mechanismPorts and groups the role.
    QJsonObject motorTypes, reverse, motorNames, sensorNames, mechanismPorts, groups;
    // Maps a drive role such as "left2" to its port; if two rows carry the same role, the later
    // port replaces the earlier one.
    QMap<QString, int> sides;
    QJsonArray sensors;
};

// A motor's direction and name, and the drive side, mechanism or group its role names.
void addMotorRow(PortRecords &out, const VexPortRowState &row, int n, const QString &name,
                 const QStringList &mechanisms)
{
    // Stored for each motor even when false, because buildRow treats a missing flag differently
    // and then reverses motors of the right side by default.
    out.reverse.insert(QString::number(n), row.reverse);
    if (!name.isEmpty())
        out.motorNames.insert(letter(n), name);
    // The prefix test also covers "left2" and "right2".
    if (row.role.startsWith(QLatin1String("left")) || row.role.startsWith(QLatin1String("right"))) {
        out.sides.insert(row.role, n);
    } else if (mechanisms.contains(row.role)) {
        out.mechanismPorts.insert(row.role, n);
    } else if (!row.role.isEmpty()) {
        // The array comes out as a copy, so it has to be put back after the append. Ports 3 and 5
        // with role "1" end up as "1": [3, 5].
        QJsonArray members = out.groups.value(row.role).toArray();
        members.append(n);
        out.groups.insert(row.role, members);
    }
}

// The sensor on port n: its mount kept (or a default one), its settings and
// mode dropped when the device changed.
void addSensorRow(PortRecords &out, const VexPortRowState &row, int n, const QString &name, QJsonObject sensor,
                  bool sim3D)
{
    const QString kind = vexHardwareById(row.type).value(QLatin1String("sensor")).toString();
    // A port without a mount gets a default place, spread along y by port number so that new
    // sensors do not land on each other: port 1 gives -75, port 6 gives 0 and port 12 gives 90.
    if (sensor.isEmpty()) {
        sensor = {{QStringLiteral("port"), n},
                  {QStringLiteral("x"), 96},
                  {QStringLiteral("y"), (n - 6) * 15},
                  {QStringLiteral("angle"), 0}};
        // The height is set only for 3D robots and depends on the kind: 10 for colour, 27 for
        // touch, 65 for the rest.
        if (sim3D)
            sensor.insert(QStringLiteral("height"), kind == QLatin1String("color")   ? 10
                                                    : kind == QLatin1String("touch") ? 27
                                                                                     : 65);
    }
    // This comparison must come before type and vexDevice are overwritten below, while the record
    // still describes the previous device. An unchanged device keeps its direction, settings and
    // mode.
    if (vexDeviceType(sensor) != row.type) {
        sensor.insert(QStringLiteral("direction"),
                      kind == QLatin1String("color") ? QStringLiteral("down") : QStringLiteral("forward"));
        sensor.remove(QStringLiteral("settings"));
        sensor.remove(QStringLiteral("mode"));
    }
    // Written even for an existing mount, since assign can bring in a mount that was taken from
    // another port.
    sensor.insert(QStringLiteral("port"), n);
    sensor.insert(QStringLiteral("type"), kind);
    sensor.insert(QStringLiteral("vexDevice"), row.type);
    if (name.isEmpty()) {
        // Removes the name a mount brought along; otherwise a name cleared in the dialog would
        // come back.
        sensor.remove(QStringLiteral("name"));
    } else {
        sensor.insert(QStringLiteral("name"), name);
        out.sensorNames.insert(QString::number(n), name);
    }
    out.sensors.append(sensor);
}

// The ports of each drive side ("left", then "left2"), the first as its port.
void storeDriveSides(QJsonObject *robot, const QMap<QString, int> &sides)
{
    // With "left" on port 1 and "left2" on port 4, vexLeftPorts becomes [1, 4], leftPort "A" and
    // vexLeftPort 1. If only "left2" is chosen, its port is first in the list and serves as the
    // side's port.
    for (const bool left : {true, false}) {
        const QString side = left ? QStringLiteral("left") : QStringLiteral("right");
        QJsonArray list;
        for (const QString &role : {side, side + QLatin1Char('2')}) {
            if (sides.contains(role))
                list.append(sides.value(role));
        }
        const QString cap = left ? QStringLiteral("Left") : QStringLiteral("Right");
        robot->insert(QStringLiteral("vex") + cap + QStringLiteral("Ports"), list);
        if (list.isEmpty()) {
            // A side without motors keeps its letter key as an empty string, while the numeric key
            // is removed so that no old port number stays behind.
            robot->insert(side + QStringLiteral("Port"), QString());
            robot->remove(QStringLiteral("vex") + cap + QStringLiteral("Port"));
        } else {
            robot->insert(side + QStringLiteral("Port"), letter(list.first().toInt()));
            robot->insert(QStringLiteral("vex") + cap + QStringLiteral("Port"), list.first().toInt());
        }
    }
}

} // namespace

// Rebuilds the port entries of the robot from the rows, where index 0 is port 1. Returns an empty
// string on success or a translated message when a mechanism has no port. The drive side keys are
// written before that check, so after a refusal the record is partly updated and has to go through
// another successful call before use.
QString applyVexPortRows(QJsonObject *robot, const QList<VexPortRowState> &rows, const QMap<int, QJsonObject> &mounts,
                         const QStringList &mechanisms, const QString &inertialDirection)
{
    const bool sim3D = robot->value(QLatin1String("simulation3D")).toBool();
    PortRecords out;
    for (int n = 1; n <= kPorts && n <= rows.size(); ++n) {
        const VexPortRowState &row = rows.at(n - 1);
        const QString name = row.name.trimmed();
        // Each processed port gets an entry, so a port that lost its motor is set to "none"
        // explicitly.
        out.motorTypes.insert(letter(n),
                              row.type == QLatin1String("motor") ? QStringLiteral("large") : QStringLiteral("none"));
        if (row.type == QLatin1String("motor"))
            addMotorRow(out, row, n, name, mechanisms);
        else if (!row.type.isEmpty())
            addSensorRow(out, row, n, name, mounts.value(n), sim3D);
    }
    storeDriveSides(robot, out.sides);
    // The collected roles all come from mechanisms, so equal sizes mean that each one has a port.
    // With "grip" and "lift" required and only "grip" chosen, 1 differs from 2 and the call is
    // refused; a robot without mechanisms passes with 0 and 0.
    if (out.mechanismPorts.size() != mechanisms.size())
        return L("Назначь порт каждого механизма.");
    if (!out.mechanismPorts.isEmpty())
        robot->insert(QStringLiteral("vexMechanismPorts"), out.mechanismPorts);
    // This key only tells the dialog which port to preselect on opening, so it is not kept in the
    // saved robot.
    robot->remove(QStringLiteral("portMapSelection"));
    robot->insert(QStringLiteral("vexMotorGroups"), out.groups);
    // For other controllers the direction passed in is ignored and the key is left as it was.
    if (robotController(*robot) == Controller::Iq2)
        robot->insert(QStringLiteral("vexInertialDirection"), inertialDirection);
    // These objects replace the stored ones whole instead of being merged, which is how entries of
    // freed ports disappear. The sensors end up in port order.
    robot->insert(QStringLiteral("vexMotorReverse"), out.reverse);
    robot->insert(QStringLiteral("motorTypes"), out.motorTypes);
    robot->insert(QStringLiteral("motorNames"), out.motorNames);
    robot->insert(QStringLiteral("sensorNames"), out.sensorNames);
    robot->insert(QStringLiteral("sensors"), out.sensors);
    return {};
}

// A snapshot of the robot record that fills the rows once, while the dialog is being built; later
// edits do not reach it. In left and right the first port is the side's main motor.
struct VexPortsDialog::RowSources
{
    QJsonObject motorTypes;
    QJsonObject motorNames;
    QJsonObject reverse;
    QJsonObject groups;
    QJsonObject mechanismPorts;
    bool sim3D = false;
    QList<int> left;
    QList<int> right;
};

// The order of steps matters: mounts must be filled before buildRow reads them, and the rows must
// exist before the role update and the port map use them.
VexPortsDialog::VexPortsDialog(const QJsonObject &robot, Hooks hooks, Prompts &prompts, QWidget *parent)
    : QDialog(parent)
    , working(robot)
    , hooks(std::move(hooks))
    , prompts(prompts)
{
    setWindowTitle(L("Устройства и порты VEX IQ"));
    resize(700, 530);
    auto *layout = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto *page = new QWidget(scroll);
    auto *pageLayout = new QVBoxLayout(page);
    scroll->setWidget(page);

    const QString controller = robot.value(QLatin1String("controller")).toString();
    // With other controllers no direction box is built, which is why applyClicked tests inertial
    // before reading it.
    if (controllerOf(controller) == Controller::Iq2)
        buildInertialChoice(pageLayout, robot);
    auto *grid = new QGridLayout;
    pageLayout->addLayout(grid);
    pageLayout->addStretch(1);
    const char *headers[] = {"Порт", "Устройство", "Назначение", "Реверс", "Имя в программе"};
    for (int c = 0; c < 5; ++c)
        grid->addWidget(new QLabel(L(headers[c]), page), 0, c);

    const RowSources sources = rowSources(robot);
    // The mechanisms the robot has on opening are the ones that must have a port on apply; the
    // dialog cannot add or drop one.
    mechanisms = sources.mechanismPorts.keys();
    // When two sensors name the same port, the later one wins. A sensor without a port lands under
    // 0, which no row reads.
    for (const QJsonValue &v : robot.value(QLatin1String("sensors")).toArray())
        mounts.insert(v.toObject().value(QLatin1String("port")).toInt(), v.toObject());
    const QList<QJsonObject> hardware = portHardware(controller);
    for (int n = 1; n <= kPorts; ++n) {
        const Row row = buildRow(page, n, hardware, sources);
        grid->addWidget(new QLabel(QString::number(n), page), n, 0);
        grid->addWidget(row.device, n, 1);
        grid->addWidget(row.role, n, 2);
        grid->addWidget(row.reverse, n, 3);
        grid->addWidget(row.name, n, 4);
        // The row has to be in the list before updateRow runs, because that looks it up by port.
        // The explicit call is needed since buildRow chose the device before the signal was
        // connected.
        rows << row;
        connect(row.device, &QComboBox::currentIndexChanged, this, [this, n] { updateRow(n); });
        updateRow(n);
    }
    // Connected in a second pass, once the twelve rows are in place, so that filling them does not
    // trigger role updates on a partial list. For a device change, updateRow was connected first
    // and so runs first, and updateRoles then sees the role already reset.
    for (const Row &row : std::as_const(rows)) {
        connect(row.role, &QComboBox::currentIndexChanged, this, [this] { updateRoles(); });
        connect(row.device, &QComboBox::currentIndexChanged, this, [this] { updateRoles(); });
    }
    updateRoles();

    addPortMap(layout, scroll, robot.value(QLatin1String("portMapSelection")).toString());
    buildButtons(layout);
}

// Missing keys simply give empty objects, so a new robot opens with empty rows. The side ports
// come from vexDrivetrainSidePorts instead of being read from the record's keys here.
VexPortsDialog::RowSources VexPortsDialog::rowSources(const QJsonObject &robot)
{
    RowSources sources;
    sources.motorTypes = robot.value(QLatin1String("motorTypes")).toObject();
    sources.motorNames = robot.value(QLatin1String("motorNames")).toObject();
    sources.reverse = robot.value(QLatin1String("vexMotorReverse")).toObject();
    sources.groups = robot.value(QLatin1String("vexMotorGroups")).toObject();
    sources.mechanismPorts = robot.value(QLatin1String("vexMechanismPorts")).toObject();
    sources.sim3D = robot.value(QLatin1String("simulation3D")).toBool();
    sources.left = ports(vexDrivetrainSidePorts(robot, true));
    sources.right = ports(vexDrivetrainSidePorts(robot, false));
    return sources;
}

void VexPortsDialog::buildInertialChoice(QVBoxLayout *pageLayout, const QJsonObject &robot)
{
    QWidget *page = pageLayout->parentWidget();
    pageLayout->addWidget(new QLabel(L("Brain · встроенный гироскоп и акселерометр"), page));
    inertial = new QComboBox(page);
    inertial->setObjectName(QStringLiteral("vexInertialDirection"));
    inertial->addItem(L("Положительный поворот вправо"), QStringLiteral("right"));
    inertial->addItem(L("Положительный поворот влево"), QStringLiteral("left"));
    // The comparison is used as an index: false is 0, "right", and true is 1, "left". The two
    // items must keep this order, and a missing value selects "right".
    inertial->setCurrentIndex(robot.value(QLatin1String("vexInertialDirection")).toString() == QLatin1String("left"));
    pageLayout->addWidget(inertial);
}

// The drive side, mechanism or group the port starts in; empty for none.
QString VexPortsDialog::initialRole(int n, const RowSources &sources)
{
    QString role;
    // Drive sides come before mechanisms, and mechanisms before groups. With left ports [1, 4],
    // port 1 gets "left" and port 4 "left2".
    if (!sources.left.isEmpty() && sources.left.first() == n)
        role = QStringLiteral("left");
    else if (sources.left.contains(n))
        role = QStringLiteral("left2");
    // Tested even when a left role was found, so a port listed on both sides starts on the right.
    if (!sources.right.isEmpty() && sources.right.first() == n)
        role = QStringLiteral("right");
    else if (sources.right.contains(n))
        role = QStringLiteral("right2");
    if (role.isEmpty()) {
        for (auto it = sources.mechanismPorts.begin(); it != sources.mechanismPorts.end(); ++it) {
            if (it.value().toInt() == n)
                role = it.key();
        }
    }
    if (role.isEmpty()) {
        for (auto it = sources.groups.begin(); it != sources.groups.end(); ++it) {
            if (ports(it.value().toArray()).contains(n))
                role = it.key();
        }
    }
    return role;
}

// Builds and fills the widgets of one port without placing them in the grid or connecting signals;
// the constructor does both. The item data holds the stored ids, while the texts are translated
// and serve display only.
VexPortsDialog::Row VexPortsDialog::buildRow(QWidget *page, int n, const QList<QJsonObject> &hardware,
                                             const RowSources &sources)
{
    const QString number = QString::number(n);
    Row row;
    row.device = new QComboBox(page);
    row.device->setObjectName(QStringLiteral("vexPortDevice") + number);
    row.device->addItem(L("Не подключён"), QString());
    for (const QJsonObject &entry : hardware) {
        const QString id = entry.value(QLatin1String("id")).toString();
        row.device->addItem(QIcon(QStringLiteral(":/vex/device/%1.png").arg(id)),
                            Localization::tr(entry.value(QLatin1String("title")).toString().toUtf8().constData()), id);
    }
    row.role = new QComboBox(page);
    row.role->setObjectName(QStringLiteral("vexPortRole") + number);
    // The empty role has to stay at index 0: updateRow resets to it, and a role that is not found
    // falls back to it.
    row.role->addItem(L("Другой"), QString());
    row.role->addItem(L("Левое колесо"), QStringLiteral("left"));
    row.role->addItem(L("Правое колесо"), QStringLiteral("right"));
    // Mechanism roles are offered only when the robot has that mechanism.
    if (sources.mechanismPorts.contains(QLatin1String("grip")))
        row.role->addItem(L("Захват"), QStringLiteral("grip"));
    if (sources.mechanismPorts.contains(QLatin1String("lift")))
        row.role->addItem(L("Подъём стрелы"), QStringLiteral("lift"));
    // Robots simulated in 3D are not offered a second motor per side.
    if (!sources.sim3D) {
        row.role->addItem(L("Второй мотор слева"), QStringLiteral("left2"));
        row.role->addItem(L("Второй мотор справа"), QStringLiteral("right2"));
    }
    // The data is the number as text, the same form as the keys of vexMotorGroups.
    for (int g = 1; g <= 4; ++g)
        row.role->addItem(L("Группа %1").arg(g), QString::number(g));
    row.reverse = new QCheckBox(page);
    row.reverse->setObjectName(QStringLiteral("vexPortReverse") + number);
    row.name = new QLineEdit(page);
    row.name->setObjectName(QStringLiteral("vexPortName") + number);

    // A motor takes precedence over a sensor mount recorded for the same port.
    const bool motor = sources.motorTypes.value(letter(n)).toString() == QLatin1String("large");
    const QString type =
        motor ? QStringLiteral("motor") : (mounts.contains(n) ? vexDeviceType(mounts.value(n)) : QString());
    // findData returns -1 for an unknown id, and qMax turns that into index 0, the unconnected
    // entry.
    row.device->setCurrentIndex(qMax(0, row.device->findData(type)));
    const QString role = initialRole(n, sources);
    row.role->setCurrentIndex(qMax(0, row.role->findData(role)));
    const QJsonValue flag = sources.reverse.value(number);
    // A stored choice wins, including an explicit false; without one, motors of the right side
    // start reversed.
    row.reverse->setChecked(flag.isBool() ? flag.toBool() : sources.right.contains(n));
    row.name->setText(motor ? sources.motorNames.value(letter(n)).toString()
                            : mounts.value(n).value(QLatin1String("name")).toString());
    return row;
}

// Gives the port map callbacks on the rows instead of a copy of their data. They capture this and
// the port number by value, so they must not be called after the dialog is gone.
void VexPortsDialog::addPortMap(QVBoxLayout *layout, QScrollArea *scroll, const QString &selection)
{
    QList<PortMapWidget::Binding> bindings;
    for (int n = 1; n <= kPorts; ++n) {
        PortMapWidget::Binding binding;
        binding.port = {QStringLiteral("smart:") + QString::number(n), QString::number(n),
                        QStringLiteral("Smart Port")};
        binding.read = [this, n] { return describe(n); };
        binding.write = [this, n](const QJsonObject &description) { assign(n, description); };
        // A port takes what its own device list contains. The empty type of a free port is found
        // as well, at index 0, so clearing a port is accepted.
        binding.accepts = [this, n](const QJsonObject &description) {
            return rows.at(n - 1).device->findData(description.value(QLatin1String("type")).toString()) >= 0;
        };
        bindings << binding;
    }
    PortMapWidget::addTab(*layout, scroll, bindings, selection);
}

void VexPortsDialog::buildButtons(QVBoxLayout *layout)
{
    auto *note = new QLabel(this->hooks.note, this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *apply = buttons->addButton(L("Применить"), QDialogButtonBox::AcceptRole);
    apply->setObjectName(QStringLiteral("vexPortsApply"));
    QPushButton *cancel = buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    // The buttons are connected directly, not through the box's accepted signal, so that applying
    // can fail and leave the dialog open.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, &VexPortsDialog::applyClicked);
}

// Only a motor has a role and a direction, and a free port has no name. Disabled fields keep their
// contents, apart from the role.
void VexPortsDialog::updateRow(int port)
{
    const Row &row = rows.at(port - 1);
    const QString type = row.device->currentData().toString();
    const bool motor = type == QLatin1String("motor");
    row.role->setEnabled(motor);
    row.reverse->setEnabled(motor);
    row.name->setEnabled(!type.isEmpty());
    // Shows a sample name made of device id and port, such as "motor_3"; it is only a placeholder,
    // so an empty field is still saved as no name.
    row.name->setPlaceholderText(type.isEmpty() ? QString() : type + QLatin1Char('_') + QString::number(port));
    if (!motor)
        row.role->setCurrentIndex(0);
}

void VexPortsDialog::updateRoles()
{
    QList<QComboBox *> roles;
    for (const Row &row : std::as_const(rows))
        roles << row.role;
    // The listed roles belong to one port at a time. The group numbers are left out because a
    // group is meant to hold several motors.
    updateExclusivePortChoices(roles, {"left", "right", "left2", "right2", "grip", "lift"}, QString());
}

// Packs a row into the description that assign reads back, including the sensor's mount so that
// its place and settings move with it. The title is for display: the typed name, else the role of
// a motor, else the device, and empty for a free port.
QJsonObject VexPortsDialog::describe(int port) const
{
    const Row &row = rows.at(port - 1);
    const QString type = row.device->currentData().toString();
    const QString role = row.role->currentData().toString();
    const QString name = row.name->text().trimmed();
    const QJsonObject mount = mounts.value(port);
    QString title;
    if (!type.isEmpty()) {
        title = name;
        if (title.isEmpty()) {
            title =
                type == QLatin1String("motor") && !role.isEmpty() ? row.role->currentText() : row.device->currentText();
            const double y = mount.value(QLatin1String("y")).toDouble();
            // Tells apart unnamed sensors that face down by the side they sit on: y = -20 adds the
            // word for left, y = 20 the one for right, and within 1 of the centre line nothing is
            // added.
            if (mount.value(QLatin1String("direction")).toString() == QLatin1String("down") && std::abs(y) > 1.0)
                title += QStringLiteral(" · ") + (y < 0 ? L("левый") : L("правый"));
        }
    }
    return {{QStringLiteral("title"), title},
            {QStringLiteral("type"), type},
            {QStringLiteral("role"), role},
            {QStringLiteral("reverse"), row.reverse->isChecked()},
            {QStringLiteral("name"), row.name->text()},
            {QStringLiteral("mount"), mount}};
}

// Overwrites the whole row, so an empty description clears the port. The device is set before the
// role, so its updateRow has already run when the role arrives.
void VexPortsDialog::assign(int port, const QJsonObject &description)
{
    const Row &row = rows.at(port - 1);
    const QJsonObject mount = description.value(QLatin1String("mount")).toObject();
    if (mount.isEmpty())
        mounts.remove(port);
    else
        mounts.insert(port, mount);
    row.device->setCurrentIndex(qMax(0, row.device->findData(description.value(QLatin1String("type")).toString())));
    row.role->setCurrentIndex(qMax(0, row.role->findData(description.value(QLatin1String("role")).toString())));
    row.reverse->setChecked(description.value(QLatin1String("reverse")).toBool());
    row.name->setText(description.value(QLatin1String("name")).toString());
}

// Collects the rows in port order, as applyVexPortRows expects, and closes the dialog only when
// nothing refuses. After a refusal the widgets are untouched, and the next attempt writes the port
// entries into working again.
void VexPortsDialog::applyClicked()
{
    QList<VexPortRowState> states;
    for (const Row &row : std::as_const(rows))
        states.append({row.device->currentData().toString(), row.role->currentData().toString(),
                       row.reverse->isChecked(), row.name->text()});
    const QString refusal = applyVexPortRows(&working, states, mounts, mechanisms,
                                             inertial ? inertial->currentData().toString() : QStringLiteral("right"));
    if (!refusal.isEmpty()) {
        prompts.warning(this, windowTitle(), refusal);
        return;
    }
    // The hook is optional, and without it the record counts as accepted. Its message is
    // translated when shown, whereas the refusal above is already translated.
    const QString error = hooks.check ? hooks.check(working) : QString();
    if (!error.isEmpty()) {
        prompts.warning(this, windowTitle(), Localization::tr(error.toUtf8().constData()));
        return;
    }
    // A false result keeps the dialog open without a message from here.
    if (hooks.apply && !hooks.apply(working))
        return;
    accept();
}

} // namespace studio
