/*
 * Builds the Quelta ports dialog from a robot record and keeps its controls consistent while the
 * user edits them. Each motor and sensor port has a row, and the sensorMap and motorTypes members
 * hold the record data that has no control in the row. Changing a role or sensor type refreshes
 * the dependent controls, and the port map tab reads and writes the same rows through device
 * objects. Rows must exist before the role, lighting and map steps that go through them. A free
 * function at the end opens the dialog, or raises one already visible.
 */
#include "robotconfig/QueltaPortsDialog.h"
#include "core/RobotKinds.h"

#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "devices/QueltaPresets.h"
#include "devices/SensorCatalog.h"
#include "robotconfig/PortChoices.h"
#include "robotconfig/PortMapWidget.h"
#include "robotconfig/QueltaPortsHelpers.h"
#include "robotconfig/ScrollSafeSpinBox.h"
#include "robotconfig/SensorHeightSpinBox.h"
#include "robotconfig/SensorPropertiesEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace studio {

using namespace Qt::StringLiterals;
using namespace queltaports;

namespace {

// Searches the items' stored data, not their visible text, and gives -1 when the value is absent.
int findValue(const QComboBox *box, const QString &value)
{
    return box->findData(value, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

// An unknown value selects the first item, since the -1 from findValue is raised to 0. In an empty
// box nothing becomes selected.
void selectValue(QComboBox *box, const QString &value)
{
    box->setCurrentIndex(std::max(0, findValue(box, value)));
}

// Mounting height in 10 mm modules: "heightModules", else "height" in mm.
int heightModulesOf(const QJsonObject &sensor)
{
    // A value that is not a whole number reads as 1, and the result is held within the 1 to 5
    // modules the height box allows.
    if (sensor.contains(u"heightModules"_s))
        return std::clamp(sensor.value(u"heightModules"_s).toInt(1), 1, 5);
    const double height = sensor.value(u"height"_s).toDouble(10);
    // A NaN would pass through the clamp below, and its conversion to int is undefined.
    if (!std::isfinite(height))
        return 1;
    // Rounds to the nearest module: 24 mm gives 2, 25 mm gives 3, and 0 mm is raised to 1.
    return int(std::clamp(std::round(height / 10), 1.0, 5.0));
}

// The collapsible section: a checkable arrow button above hidden content.
QWidget *addSection(QVBoxLayout *layout, const QString &title, QToolButton **button)
{
    auto *toggle = new QToolButton(layout->parentWidget());
    toggle->setText(title);
    toggle->setCheckable(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::RightArrow);
    toggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *content = new QWidget(layout->parentWidget());
    // The content starts hidden to match the unchecked button and its right arrow. After that the
    // toggled signal changes both together.
    content->hide();
    QObject::connect(toggle, &QToolButton::toggled, content, [toggle, content](bool shown) {
        toggle->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
        content->setVisible(shown);
    });
    layout->addWidget(toggle);
    layout->addWidget(content);
    *button = toggle;
    return content;
}

// The sensor kinds a port offers: the catalogue's for the robot (fewer for
// water and 3D models), and a stored kind the catalogue does not know at all.
void fillSensorTypes(QComboBox *box, const QList<SensorKind> &kinds, const QString &storedType, bool water,
                     bool model3D, bool cameraPort)
{
    static const QSet<QString> waterKinds = {u"none"_s, u"sonar"_s, u"gyro"_s, u"color"_s};
    static const QSet<QString> without3D = {u"sound"_s, u"nfc"_s, u"rf"_s, u"iot"_s};
    for (const SensorKind &kind : kinds) {
        if (water && !waterKinds.contains(kind.id))
            continue;
        if (model3D && (without3D.contains(kind.id) || (kind.id == u"ai_camera" && !cameraPort)))
            continue;
        // If the catalogue repeats an id, the first title wins, so findValue has one item to find
        // for each kind.
        if (findValue(box, kind.id) >= 0)
            continue;
        box->addItem(Localization::translate(kind.title), kind.id);
    }
    // A stored kind that the catalogue knows but the filters above left out is not put back. With
    // "sound" stored and a 3D model, the box lacks it and selectValue falls to the first item.
    if (!storedType.isEmpty() && findValue(box, storedType) < 0
        && std::none_of(kinds.begin(), kinds.end(), [&](const SensorKind &k) { return k.id == storedType; }))
        box->addItem(storedType, storedType);
}

QDoubleSpinBox *offsetBox(QWidget *page, const QString &objectName, double value)
{
    auto *box = new ScrollSafeSpinBox<QDoubleSpinBox>(page);
    box->setObjectName(objectName);
    // The range has to be set before the value. A new QDoubleSpinBox ends at 99.99 and would cut
    // the default forward offset of 100.
    box->setRange(-1000, 1000);
    box->setDecimals(1);
    box->setValue(value);
    return box;
}

} // namespace

// Reads the record first, then builds the motor group before the sensor group, because the latter
// may take over the layout with the motor names. hasCode and hasEditor are fixed here, so
// applyChanges can still tell that an editor was given even if it has gone since.
QueltaPortsDialog::QueltaPortsDialog(const QJsonObject &robot, QueltaPortsHost *host, QObject *blocks, QObject *code,
                                     Apply apply, QWidget *parent, Prompts *prompts)
    : QDialog(parent)
    , robot(robot)
    , drive(robot.value(u"drive"_s).toObject())
    , host(host)
    , blocks(blocks)
    , code(code)
    , hasCode(code != nullptr)
    , hasEditor(blocks != nullptr || code != nullptr)
    , codePath(code ? code->property("path").toString() : QString())
    , apply(std::move(apply))
    , prompts(prompts)
{
    readRobotRecord();

    // Where the names shown come from: the program, the blocks document, or the record.
    QJsonValue source;
    if (code && host)
        source = host->programPortNames(code, robot);
    else if (blocks && host)
        source = host->blocksPortNames(blocks);
    // Without an editor, or when the source gives no object, the names come from the robot record.
    const bool namesFromSource = hasEditor && source.isObject();
    const QJsonObject names = namesFromSource ? source.toObject() : robot;
    const QJsonObject motorNames = names.value(u"motorNames"_s).toObject();
    const QJsonObject sensorNames = names.value(u"sensorNames"_s).toObject();

    setObjectName(u"qlPortsDialog"_s);
    setWindowTitle(L("Устройства и порты · ") + robot.value(u"controller"_s).toString());
    resize(hasEditor ? 750 : 600, 620);
    auto *layout = new QVBoxLayout(this);
    buildStatusAndButtons(layout);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget(scroll);
    auto *form = new QVBoxLayout(inner);
    scroll->setWidget(inner);

    buildMotorGroup(form, motorNames);
    buildSensorGroup(form, sensorNames, namesFromSource);
    if (hasEditor) {
        auto *note = new QLabel(
            blocks ? W("Имена портов сохраняются в блок-схеме.") : W("Имена портов сохраняются в программе."), inner);
        note->setObjectName(u"qlPortsNamesNote"_s);
        note->setWordWrap(true);
        form->addWidget(note);
    }
    form->addStretch();

    // These passes need the complete set of rows: a role is exclusive across all motor rows, and
    // the lighting list covers all sensor rows.
    updateRoleChoices();
    updateWaterNote();
    refreshLighting();
    addPortMap(layout, scroll);

    // Taken only after the fields are filled, so a later difference from this snapshot is an edit
    // made in the dialog.
    if (hasEditor)
        initialNames = collectNames();
}

QueltaPortsDialog::~QueltaPortsDialog() = default;

// The drive's shape, the sensors by port and the motor types of the record.
void QueltaPortsDialog::readRobotRecord()
{
    // Only a list of exactly four ports makes a four-wheel drive. The car test reads drive, which
    // the constructor's initialiser list has already filled.
    fourWheel = robot.value(u"driveMotorPorts"_s).toArray().size() == 4;
    car = drive.value(u"type"_s) == u"car"_s;
    model3D = robot.value(u"simulation3D"_s).toBool(false);
    water = robot.value(u"aqua3D"_s).toBool(false);
    for (const QJsonValue &value : robot.value(u"sensors"_s).toArray()) {
        const QJsonObject sensor = value.toObject();
        // Keys are port numbers from 1. An entry without a port lands under 0, which no row reads,
        // and of two entries for one port the later one stays.
        sensorMap.insert(sensor.value(u"port"_s).toInt(0), sensor);
    }
    motorTypes = robot.value(u"motorTypes"_s).toObject();
}

void QueltaPortsDialog::buildStatusAndButtons(QVBoxLayout *layout)
{
    status = new QLabel(this);
    status->setObjectName(u"qlPortsStatus"_s);
    status->setWordWrap(true);
    layout->addWidget(status);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(L("Применить"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(u"qlPortsApply"_s);
    QPushButton *cancel = buttons->addButton(L("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(u"qlPortsCancel"_s);
    layout->addWidget(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The button leads to applyChanges rather than straight to accept, so the dialog closes only
    // after the checks have passed and the record was taken.
    connect(ok, &QPushButton::clicked, this, &QueltaPortsDialog::applyChanges);
}

// The form and the port map as tabs, the map bound to the motor and sensor rows.
void QueltaPortsDialog::addPortMap(QVBoxLayout *layout, QScrollArea *scroll)
{
    // Each binding has an id with labels, a reader, a writer and a test for what may be placed
    // there. The functions hold the row index and look the row up when called, so the rows must be
    // complete before this runs.
    QList<PortMapWidget::Binding> bindings;
    for (int i = 0; i < motorRows.size(); ++i) {
        const QString label = u"M%1"_s.arg(i + 1);
        bindings.append({{u"motor:"_s + label, label, u"Выходы моторов"_s},
                         [this, i] { return motorDevice(i); },
                         [this, i](const QJsonObject &device) { setMotorDevice(i, device); },
                         [](const QJsonObject &device) { return device.value(u"group"_s) == u"motor"_s; }});
    }
    for (int i = 0; i < sensorRows.size(); ++i) {
        const QString label = u"P%1"_s.arg(i + 1);
        QComboBox *type = sensorRows.at(i).type;
        bindings.append({{u"input:"_s + label, label, u"Входы датчиков"_s},
                         [this, i] { return sensorDevice(i); },
                         [this, i](const QJsonObject &device) { setSensorDevice(i, device); },
                         [type](const QJsonObject &device) {
                             // An input takes a sensor only if its own box offers that kind. In a
                             // 3D model, for example, an "ai_camera" is refused by ports that are
                             // not camera ports.
                             return device.value(u"group"_s) == u"sensor"_s
                                    && findValue(type, device.value(u"type"_s).toString()) >= 0;
                         }});
    }
    PortMapWidget::addTab(*layout, scroll, bindings, robot.value(u"portMapSelection"_s).toString());
}

// A role's place in this list is its number elsewhere: it is the data of the role box and the
// index used by motorRoles() and recordWithMotors(). Reordering the texts would assign motors to
// other wheels.
QStringList QueltaPortsDialog::driveRoles() const
{
    if (fourWheel)
        return {W("Переднее левое колесо"), W("Переднее правое колесо"), W("Заднее левое колесо"),
                W("Заднее правое колесо")};
    if (car)
        return {W("Руль"), W("Тяга")};
    return {W("Левое колесо"), W("Правое колесо")};
}

// The drive role of each motor port the record names, of `count` ports.
QMap<int, int> QueltaPortsDialog::driveRoleOfPort(qsizetype roleCount, int count) const
{
    // Each role looks in driveMotorPorts first and then in the named ports. With a single entry in
    // that list and an ordinary two-wheel drive, role 0 comes from the list and role 1 from
    // rightPort.
    const QJsonArray drivePorts = robot.value(u"driveMotorPorts"_s).toArray();
    QMap<int, int> roleOfPort;
    for (int r = 0; r < roleCount; ++r) {
        QJsonValue port;
        if (r < drivePorts.size())
            port = drivePorts.at(r);
        else if (car)
            port = drive.value(r == 0 ? u"steeringPort"_s : u"tractionPort"_s);
        else
            port = robot.value(r == 0 ? u"leftPort"_s : u"rightPort"_s);
        const int index = portIndex(port);
        // Ports outside the robot's range are dropped. If two roles name one port, the higher role
        // number replaces the lower.
        if (index >= 0 && index < count)
            roleOfPort.insert(index, r);
    }
    return roleOfPort;
}

// Loads roles, reversal and names from the record into one row per motor port. The name fields are
// created in a layout of their own, which is placed here or in the sensor details depending on
// hasEditor.
void QueltaPortsDialog::buildMotorGroup(QVBoxLayout *form, const QJsonObject &motorNames)
{
    QWidget *inner = form->parentWidget();
    auto *group = new QGroupBox(L("Порты моторов"), inner);
    auto *rows = new QFormLayout(group);
    form->addWidget(group);

    const QStringList roles = driveRoles();
    const int count = qlMotorPortCount(robot);
    const QMap<int, int> roleOfPort = driveRoleOfPort(roles.size(), count);
    const QJsonArray driveReverse = robot.value(u"driveMotorReverse"_s).toArray();
    const QJsonObject motorReverse = robot.value(u"motorReverse"_s).toObject();

    auto *nameRows = new QFormLayout;
    for (int k = 0; k < count; ++k) {
        const QString letter = letterOf(k);
        MotorRow row = addMotorRow(group, rows, k, roles);
        const int role = roleOfPort.value(k, -1);
        bool reversed = false;
        if (role >= 0) {
            // Item 0 is "other", so role 0 sits at index 1 and role 3 at index 4.
            row.role->setCurrentIndex(role + 1);
            // Reversal of a drive motor comes from the list when it reaches that role, otherwise
            // from reverseLeft for role 0 and reverseRight for the rest. Motors without a role use
            // motorReverse.
            if (role < driveReverse.size())
                reversed = driveReverse.at(role).toBool(false);
            else
                reversed = robot.value(role == 0 ? u"reverseLeft"_s : u"reverseRight"_s).toBool(false);
        } else {
            reversed = motorReverse.value(letter).toBool(false);
        }
        row.reverse->setChecked(reversed);

        row.name = new QLineEdit(motorNames.value(letter).toString(), group);
        row.name->setObjectName(u"motorName"_s + letter);
        row.name->setPlaceholderText(W("Необязательно"));
        nameRows->addRow(L("Имя M%1 в программе").arg(k + 1), row.name);
        motorRows.append(row);

        // Connected after the stored role has been selected, so loading a row does not start the
        // exclusivity update while later rows are still missing.
        connect(row.role, &QComboBox::currentIndexChanged, this, [this] {
            updateRoleChoices();
            updateWaterNote();
        });
    }

    if (water) {
        waterNote = new QLabel(group);
        waterNote->setObjectName(u"qlPortsWaterNote"_s);
        waterNote->setWordWrap(true);
        rows->addRow(waterNote);
    }
    // With an editor the names belong to the motors; otherwise to the details.
    motorNamesLayout = nameRows;
    if (hasEditor)
        rows->addRow(nameRows);
}

// Motor port k's line: its role ("other" or one of `roles`) and reversal.
QueltaPortsDialog::MotorRow QueltaPortsDialog::addMotorRow(QWidget *group, QFormLayout *rows, int k,
                                                           const QStringList &roles)
{
    const QString letter = letterOf(k);
    MotorRow row;
    auto *line = new QWidget(group);
    auto *lineLayout = new QHBoxLayout(line);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    row.role = new QComboBox(line);
    row.role->setObjectName(u"motorRole"_s + letter);
    // The data "aux" marks a motor without a drive role. The others carry their role number as
    // text, which motorRoles() converts back.
    row.role->addItem(L("Другой"), u"aux"_s);
    for (int r = 0; r < roles.size(); ++r)
        row.role->addItem(roles.at(r), QString::number(r));
    row.reverse = new QCheckBox(L("Реверс"), line);
    row.reverse->setObjectName(u"motorReverse"_s + letter);
    lineLayout->addWidget(row.role, 1);
    lineLayout->addWidget(row.reverse, 0);
    rows->addRow(u"M%1"_s.arg(k + 1), line);
    return row;
}

// Lays out one grid line and one details page per sensor port. The name column exists only with an
// editor, which moves the mode column from 4 to 5 both here and in addSensorRow.
void QueltaPortsDialog::buildSensorGroup(QVBoxLayout *form, const QJsonObject &sensorNames, bool namesFromSource)
{
    QWidget *inner = form->parentWidget();
    auto *group = new QGroupBox(L("Датчики"), inner);
    auto *grid = new QGridLayout(group);
    grid->setColumnStretch(1, 1);
    form->addWidget(group);

    QStringList headers = {W("Порт"), W("Устройство"), W("Высота, см"), W("Направление")};
    if (hasEditor)
        headers.append(W("Имя в программе"));
    headers.append(W("Режим"));
    for (int c = 0; c < headers.size(); ++c)
        grid->addWidget(new QLabel(headers.at(c), group), 0, c);

    const int count = qlSensorPortCount(robot);
    // A record without a text controller is treated as "T2" when the camera ports are chosen.
    const QString controller =
        robot.value(u"controller"_s).isString() ? robot.value(u"controller"_s).toString() : u"T2"_s;
    const QList<SensorKind> kinds = sensorCatalog(robot);

    // Sections below the groups: the lighting editor, then the port details.
    buildLightingSection(form);
    QToolButton *detailsButton = nullptr;
    detailsContent = addSection(form, W("Подробности портов"), &detailsButton);
    detailsButton->setObjectName(u"qlPortsDetailsSection"_s);
    auto *detailsLayout = new QVBoxLayout(detailsContent);
    auto *detailsPort = new QComboBox(detailsContent);
    detailsPort->setObjectName(u"qlPortsDetailsPort"_s);
    auto *pages = new QStackedWidget(detailsContent);
    detailsLayout->addWidget(detailsPort);
    detailsLayout->addWidget(pages);
    // The box index can serve directly as the page index because each pass of the loop below adds
    // exactly one page and one item, in the same order.
    connect(detailsPort, &QComboBox::currentIndexChanged, pages, &QStackedWidget::setCurrentIndex);

    for (int n = 1; n <= count; ++n) {
        const QString port = u"P%1"_s.arg(n);
        const SensorRow row = addSensorRow(grid, pages, n, count, controller, kinds, sensorNames, namesFromSource);
        detailsPort->addItem(port, n);
        // The row must be in the list before the next calls, since refillModes and updateMounting
        // look it up by index.
        sensorRows.append(row);
        const int index = n - 1;
        refillModes(index);
        updateMounting(index);
        // Connected after the first fill, so loading does not trigger it. On a type change the
        // mode list, the visible mounting fields and the lighting list are all brought in line
        // with the new type.
        connect(row.type, &QComboBox::currentIndexChanged, this, [this, index] {
            refillModes(index);
            updateMounting(index);
            refreshLighting();
        });
        connect(row.direction, &QComboBox::currentIndexChanged, this, [this, index] { updateMounting(index); });
    }

    // Without an editor the motor names are shown with the port details. The layout was made by
    // buildMotorGroup, which therefore has to run earlier.
    if (!hasEditor)
        detailsLayout->addLayout(motorNamesLayout);
}

// Creates the port chooser above the place where rebuildLightingEditor puts the editor. Choosing
// another port replaces that editor.
void QueltaPortsDialog::buildLightingSection(QVBoxLayout *form)
{
    lightingContent = addSection(form, W("Подсветка датчика"), &lightingButton);
    lightingButton->setObjectName(u"qlPortsLightingSection"_s);
    lightingLayout = new QVBoxLayout(lightingContent);
    lightingPort = new QComboBox(lightingContent);
    lightingPort->setObjectName(u"qlPortsLightingPort"_s);
    lightingLayout->addWidget(lightingPort);
    connect(lightingPort, &QComboBox::currentIndexChanged, this, [this] { rebuildLightingEditor(); });
}

QueltaPortsDialog::SensorRow QueltaPortsDialog::addSensorRow(QGridLayout *grid, QStackedWidget *pages, int n, int count,
                                                             const QString &controller, const QList<SensorKind> &kinds,
                                                             const QJsonObject &sensorNames, bool namesFromSource)
{
    QWidget *group = grid->parentWidget();
    const QJsonObject s = sensorMap.value(n);
    const QString port = u"P%1"_s.arg(n);
    const QString key = QString::number(n);
    SensorRow row;
    grid->addWidget(new QLabel(port, group), n, 0);

    row.type = new QComboBox(group);
    row.type->setObjectName(u"sensorType"_s + key);
    row.type->setAccessibleName(port + L(" · устройство"));
    // The camera is tied to ports 7 and 8 on a T3 and to the last port on other controllers. This
    // matters only for 3D models, where fillSensorTypes applies it.
    const bool cameraPort = controllerOf(controller) == Controller::T3 ? (n == 7 || n == 8) : n == count;
    const QString storedType = s.value(u"type"_s).toString();
    fillSensorTypes(row.type, kinds, storedType, water, model3D, cameraPort);
    selectValue(row.type, storedType);
    grid->addWidget(row.type, n, 1);

    row.height = new SensorHeightSpinBox(group);
    row.height->setObjectName(u"sensorHeight"_s + key);
    row.height->setAccessibleName(port + L(" · высота"));
    row.height->setRange(1, 5);
    QJsonObject mounted = s;
    mounted.insert(u"platform"_s, u"quelta"_s);
    row.height->setValue(heightModulesOf(mounted));
    grid->addWidget(row.height, n, 2);

    row.direction = new QComboBox(group);
    row.direction->setObjectName(u"sensorDirection"_s + key);
    row.direction->setAccessibleName(port + L(" · направление"));
    row.direction->addItem(L("Вниз"), u"down"_s);
    row.direction->addItem(L("Вперёд"), u"forward"_s);
    row.direction->setCurrentIndex(s.value(u"direction"_s) == u"forward"_s ? 1 : 0);
    grid->addWidget(row.direction, n, 3);

    QString name = s.value(u"name"_s).toString();
    // Names from the program or blocks win even when blank, so a name left in the sensor record
    // does not come back. When the names come from the robot record, the sensor's own name stays
    // unless sensorNames has an entry for the port.
    if (hasEditor && (namesFromSource || sensorNames.contains(key)))
        name = sensorNames.value(key).toString();
    row.name = new QLineEdit(name, group);
    row.name->setObjectName(u"sensorName"_s + key);
    row.name->setPlaceholderText(W("Необязательно"));
    if (hasEditor)
        grid->addWidget(row.name, n, 4);

    row.mode = new QComboBox(group);
    row.mode->setObjectName(u"sensorMode"_s + key);
    row.mode->setAccessibleName(port + W(" · режим"));
    // The box is added to the grid even while refillModes keeps it hidden for a sensor without a
    // choice of modes.
    grid->addWidget(row.mode, n, hasEditor ? 5 : 4);

    addSensorDetailsPage(pages, row, s, key);
    return row;
}

// The port's details page: its name without a code editor, and its offsets.
void QueltaPortsDialog::addSensorDetailsPage(QStackedWidget *pages, SensorRow &row, const QJsonObject &s,
                                             const QString &key)
{
    auto *page = new QWidget(pages);
    auto *pageForm = new QFormLayout(page);
    if (!hasEditor)
        pageForm->addRow(L("Имя в программе"), row.name);
    // A sensor without a stored position is placed 100 mm forward and 0 mm to the right.
    row.forward = offsetBox(page, u"sensorForward"_s + key, s.value(u"x"_s).toDouble(100));
    row.right = offsetBox(page, u"sensorRight"_s + key, s.value(u"y"_s).toDouble(0));
    pageForm->addRow(L("Вперёд, мм"), row.forward);
    pageForm->addRow(L("Вправо, мм"), row.right);
    pages->addWidget(page);
}

// Gathers the role boxes of all motor rows and the role values they offer, leaving out item 0. The
// value "aux" is passed separately as the choice that means no role, so several motors may hold
// it.
void QueltaPortsDialog::updateRoleChoices()
{
    QList<QComboBox *> boxes;
    QSet<QString> roles;
    for (const MotorRow &row : motorRows) {
        boxes.append(row.role);
        for (int i = 1; i < row.role->count(); ++i)
            roles.insert(row.role->itemData(i).toString());
    }
    updateExclusivePortChoices(boxes, roles, u"aux"_s);
}

// Joins several requests into one update on the next pass of the event loop. When the map swaps
// two motors, setMotorDevice runs twice but the roles are settled once, after both rows are
// written. The timer is bound to this dialog and does not fire after its destruction.
void QueltaPortsDialog::scheduleRoleUpdate()
{
    if (roleUpdatePending)
        return;
    roleUpdatePending = true;
    QTimer::singleShot(0, this, [this] {
        roleUpdatePending = false;
        updateRoleChoices();
        updateWaterNote();
    });
}

void QueltaPortsDialog::updateWaterNote()
{
    if (!waterNote)
        return;
    QStringList free;
    for (int i = 0; i < motorRows.size(); ++i) {
        if (valueOf(motorRows.at(i).role) == u"aux")
            free.append(u"M%1"_s.arg(i + 1));
    }
    // The text names exactly two ports, in port order: with M3 and M4 free, M3 extends the
    // manipulator and M4 grips. With any other number of free ports the note is hidden.
    waterNote->setVisible(free.size() == 2);
    if (free.size() == 2)
        waterNote->setText(L("В водной модели выдвижение манипулятора — %1, захват — %2. "
                             "Свободные от гребных колёс порты назначаются автоматически.")
                               .arg(free.at(0), free.at(1)));
}

// Rebuilds the mode list for the type now selected. The stored mode is chosen only while the type
// is still the stored one, so after a type change the first mode applies, even if both types share
// a mode id.
void QueltaPortsDialog::refillModes(int row)
{
    const SensorRow &r = sensorRows.at(row);
    const QString type = valueOf(r.type);
    const QJsonObject s = sensorMap.value(row + 1);
    // Clearing and filling would otherwise send an index change for states that exist only during
    // the rebuild.
    const QSignalBlocker blocker(r.mode);
    r.mode->clear();
    for (const SensorMode &mode : sensorKindFor(type, robot).modes)
        r.mode->addItem(Localization::translate(mode.title), mode.id);
    if (s.value(u"type"_s).toString() == type) {
        const int index = findValue(r.mode, s.value(u"mode"_s).toString());
        if (index >= 0)
            r.mode->setCurrentIndex(index);
    }
    // With no mode or a single one there is nothing to choose, so the box is hidden.
    r.mode->setVisible(r.mode->count() > 1);
}

// A line sensor shows its height whatever the direction box holds. Other light kinds show it only
// while they face down, so a change of direction has to call this again. Hidden fields keep their
// values.
void QueltaPortsDialog::updateMounting(int row)
{
    const SensorRow &r = sensorRows.at(row);
    const QString type = valueOf(r.type);
    r.direction->setVisible(isLightKind(type));
    r.height->setVisible(type == u"line" || (isLightKind(type) && valueOf(r.direction) == u"down"));
}

void QueltaPortsDialog::refreshLighting()
{
    // Remembers the port number, not the list position, because positions move. If P1 and P3 were
    // listed and P1 changes to another kind, P3 moves from index 1 to 0 and is still found. If the
    // port itself is gone, the first entry is taken.
    const int remembered = lightingPort->currentData().toInt();
    {
        // Signals stay blocked while the list is refilled, so the editor is rebuilt once at the
        // end instead of at each step.
        const QSignalBlocker blocker(lightingPort);
        lightingPort->clear();
        for (int i = 0; i < sensorRows.size(); ++i) {
            const QString type = valueOf(sensorRows.at(i).type);
            if (type == u"line" || type == u"eye")
                lightingPort->addItem(u"P%1 · %2"_s.arg(i + 1).arg(sensorRows.at(i).type->currentText()), i + 1);
        }
        lightingPort->setCurrentIndex(std::max(0, lightingPort->findData(remembered)));
    }
    const bool any = lightingPort->count() > 0;
    lightingButton->setVisible(any);
    // The section opens again only if its button is still checked, so a collapsed section stays
    // collapsed.
    lightingContent->setVisible(any && lightingButton->isChecked());
    rebuildLightingEditor();
}

// Replaces the editor with one for the chosen port. The old one is deleted at once, so its changes
// can no longer reach sensorMap under the previous port.
void QueltaPortsDialog::rebuildLightingEditor()
{
    for (SensorPropertiesEditor *old : lightingContent->findChildren<SensorPropertiesEditor *>())
        delete old;
    const int port = lightingPort->currentData().toInt();
    // An empty list gives port 0, and no editor is created.
    if (port < 1 || port > sensorRows.size())
        return;
    QJsonObject sensor = sensorMap.value(port);
    sensor.insert(u"port"_s, port);
    // The type comes from the row, since the stored entry may still describe the sensor chosen
    // before.
    sensor.insert(u"type"_s, valueOf(sensorRows.at(port - 1).type));
    sensor.insert(u"platform"_s, u"quelta"_s);
    auto *editor = new SensorPropertiesEditor(sensor, lightingContent, true, false, prompts);
    editor->setObjectName(u"qlPortsLightingEditor"_s);
    lightingLayout->addWidget(editor);
    connect(editor, &SensorPropertiesEditor::changed, this, [this, editor, port] {
        QJsonObject result;
        QString error;
        // While the input is not valid, the last good settings stay in sensorMap.
        if (!editor->applyTo(&result, &error))
            return;
        // Takes over only the settings from the result, so the entry's type and mode still
        // describe what was stored. refillModes relies on them to restore a mode.
        QJsonObject stored = sensorMap.value(port);
        stored.insert(u"settings"_s, result.value(u"settings"_s));
        sensorMap.insert(port, stored);
    });
}

QJsonObject QueltaPortsDialog::motorDevice(int row) const
{
    const MotorRow &r = motorRows.at(row);
    const QString role = valueOf(r.role);
    const QString stored = motorTypes.value(letterOf(row)).toString();
    const QString name = r.name->text();
    const bool typed = !stored.isEmpty() && stored != u"none";
    // A port counts as used if it has a role, a stored motor type or a name. An "aux" row with no
    // type and a blank name gives the type "none" and an empty title. Naming it "arm" turns that
    // into "large" with the title "arm".
    const bool used = role != u"aux" || typed || !name.trimmed().isEmpty();
    QString title;
    if (used)
        title = !name.trimmed().isEmpty() ? name.trimmed() : role != u"aux" ? r.role->currentText() : L("Мотор");
    return {{u"group"_s, u"motor"_s}, {u"title"_s, title},
            {u"role"_s, role},        {u"reverse"_s, r.reverse->isChecked()},
            {u"name"_s, name},        {u"type"_s, !used ? u"none"_s : typed ? stored : u"large"_s}};
}

// Writes a device from the map into a row, as the counterpart of motorDevice. The type goes to
// motorTypes because the row has no control for it, and recordWithMotors reads it from there.
void QueltaPortsDialog::setMotorDevice(int row, const QJsonObject &device)
{
    const MotorRow &r = motorRows.at(row);
    motorTypes.insert(letterOf(row), device.value(u"type"_s));
    {
        // A move writes two rows one after the other; exclusivity between the
        // writes would take the second row's role away.
        const QSignalBlocker blocker(r.role);
        selectValue(r.role, device.value(u"role"_s).toString());
    }
    scheduleRoleUpdate();
    r.reverse->setChecked(device.value(u"reverse"_s).toBool(false));
    r.name->setText(device.value(u"name"_s).toString());
}

QJsonObject QueltaPortsDialog::sensorDevice(int row) const
{
    const SensorRow &r = sensorRows.at(row);
    const QString type = valueOf(r.type);
    QString title;
    if (type != u"none") {
        title = r.name->text().trimmed();
        if (title.isEmpty()) {
            title = r.type->currentText();
            // An unnamed sensor is told apart by its side. Offsets from -1 to 1 mm count as the
            // middle and add nothing, while -20 adds the mark for left.
            if (r.right->value() < -1)
                title += L(" · левый");
            else if (r.right->value() > 1)
                title += L(" · правый");
        }
    }
    // The whole sensorMap entry travels with the device, so lighting settings and other fields
    // without a control move to the new port too.
    return {{u"group"_s, u"sensor"_s},
            {u"title"_s, title},
            {u"type"_s, type},
            {u"height"_s, r.height->value()},
            {u"direction"_s, valueOf(r.direction)},
            {u"mode"_s, valueOf(r.mode)},
            {u"name"_s, r.name->text()},
            {u"x"_s, r.forward->value()},
            {u"y"_s, r.right->value()},
            {u"sensor"_s, sensorMap.value(row + 1)}};
}

// The order matters. The stored entry is replaced first because a type change runs refillModes,
// which reads it. The type comes before the mode because the mode can only be selected from the
// list made for that type.
void QueltaPortsDialog::setSensorDevice(int row, const QJsonObject &device)
{
    const SensorRow &r = sensorRows.at(row);
    sensorMap.insert(row + 1, device.value(u"sensor"_s).toObject());
    selectValue(r.type, device.value(u"type"_s).toString());
    selectValue(r.direction, device.value(u"direction"_s).toString());
    selectValue(r.mode, device.value(u"mode"_s).toString());
    r.height->setValue(device.value(u"height"_s).toInt(0));
    r.name->setText(device.value(u"name"_s).toString());
    r.forward->setValue(device.value(u"x"_s).toDouble(0));
    r.right->setValue(device.value(u"y"_s).toDouble(0));
    // Needed even when the type stayed the same. No signal is sent then, but the settings in
    // sensorMap may be different and the open lighting editor would show the old ones.
    refreshLighting();
}

// Keeps one visible dialog per window: if one is open, it is brought to the front and the new
// arguments are not used. With a code editor the dialog runs beside the main window, otherwise it
// blocks until closed.
void configureQueltaPorts(const QueltaPortsContext &context, const QJsonObject &robot,
                          const QueltaPortsDialog::Apply &apply)
{
    if (context.window) {
        for (QDialog *open : context.window->findChildren<QDialog *>(u"qlPortsDialog"_s)) {
            if (!open->isVisible())
                continue;
            // Clears the minimised and maximised states so that the dialog returns at its normal
            // size.
            open->setWindowState(open->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
            open->showNormal();
            open->raise();
            open->activateWindow();
            return;
        }
    }
    auto *dialog = new QueltaPortsDialog(robot, context.host, context.blocks, context.code, apply, context.window,
                                         context.prompts);
    if (context.code) {
        // Nobody waits for this dialog, so it deletes itself on closing. It also closes without
        // applying when the code editor is destroyed or another page is shown.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(context.code, &QObject::destroyed, dialog, &QDialog::reject);
        if (context.pages) {
            QWidget *workspace = context.workspacePage;
            QStackedWidget *pages = context.pages;
            QObject::connect(pages, &QStackedWidget::currentChanged, dialog, [dialog, pages, workspace] {
                if (pages->currentWidget() != workspace)
                    dialog->reject();
            });
        }
        dialog->show();
        return;
    }
    // The parent window may be destroyed while exec() runs and take the dialog with it. The guard
    // is null then, and deleting null does nothing, so the dialog is not deleted twice.
    const QPointer<QueltaPortsDialog> guard(dialog);
    dialog->exec();
    delete guard.data();
}

} // namespace studio
