/*
 * Edits which motors and sensors sit on a robot's ports, with one table row per port and a port
 * map that moves whole devices between them. The constructor builds the rows from the robot record
 * and then the map, which reads and writes the same boxes through port states. Edits in the names,
 * types and roles lead to refresh(), which settles the drive roles and validates; writes from the
 * map block those signals and ask for one delayed refresh instead. Each sensor port also keeps a
 * profile per sensor type, so switching types back and forth brings back mode and settings.
 */
#include "robotconfig/PortsDialog.h"
#include "core/RobotKinds.h"

#include "core/Localization.h"
#include "devices/SensorCatalog.h"
#include "devices/SensorModes.h"
#include "robotconfig/PortChoices.h"
#include "robotconfig/PortsDialogHelpers.h"
#include "robotconfig/PortMapWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace studio {

using namespace Qt::StringLiterals;
using namespace portsdialog;

namespace {

QString L(const char *text)
{
    return Localization::tr(text);
}

// An unknown value leaves the current choice alone. Callers that must show such a value add an
// item for it first.
void selectData(QComboBox *box, const QString &data)
{
    const int index = box->findData(data, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        box->setCurrentIndex(index);
}

bool hasData(const QComboBox *box, const QString &data)
{
    // The comparison is exact and includes case; a box that does not exist yet offers nothing.
    return box && box->findData(data, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
}

// The reverse switch of an EV3 motor row: a rounded square with a tick whose
// whole area takes clicks.
class MotorReverseCheckBox : public QCheckBox
{
public:
    MotorReverseCheckBox() = default;

    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // With the origin in the middle, the shapes use symmetric coordinates: the square spans -9
        // to 9 and the focus ring -12 to 12, inside the 28 by 28 size hint.
        painter.translate(width() / 2.0, height() / 2.0);
        const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
        const QColor text = palette().color(group, QPalette::Text);
        const QColor accent = palette().color(QPalette::Active, QPalette::Link);
        // A disabled box that is ticked keeps its tick in the disabled text colour but loses the
        // accent fill.
        const bool on = isEnabled() && isChecked();
        painter.setPen(QPen(on ? accent : text, 1.6, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(on ? accent : palette().color(group, QPalette::Base));
        painter.drawRoundedRect(QRectF(-9, -9, 18, 18), 3, 3);
        if (isChecked()) {
            // The tick must stand out from the accent fill: white on a dark accent, a dark colour
            // on a light one.
            const QColor tick = !on ? text : (accent.lightness() < 128 ? QColor(Qt::white) : QColor(u"#13232f"_s));
            painter.setPen(QPen(tick, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            const QPointF points[] = {{-4.5, 0}, {-1.4, 3.1}, {4.8, -3.5}};
            painter.drawPolyline(points, 3);
        }
        if (hasFocus()) {
            painter.setPen(QPen(accent, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(-12, -12, 24, 24), 5, 5);
        }
    }

    // The square is painted by hand, so clicks are tested against the whole widget and not against
    // the style's own indicator area.
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

} // namespace

// The build order matters: the motor rows come before the water hint, which connects to their role
// boxes, and both tables come before the port map, which reads every port as soon as it is added.
PortsDialog::PortsDialog(const QJsonObject &robotRecord, QWidget *parent, Scope dialogScope, const QJsonObject &modes,
                         const QJsonValue &programPortNames, NameCheck check)
    : QDialog(parent)
    , robot(robotRecord)
    , scope(dialogScope)
    , initialModes(modes)
    , nameCheck(std::move(check))
{
    const QString controller = robot.value(u"controller"_s).toString();
    nxt = controllerOf(controller) == Controller::Nxt;
    spike = controllerOf(controller) == Controller::Spike;
    const bool essential = spike && robot.value(u"spikeModel"_s).toString() == u"Essential";
    // A SPIKE socket takes a motor or a sensor, so both tables get the same number of rows: 2 on
    // Essential, 6 otherwise. NXT has 3 motor outputs and EV3 has 4, each with 4 sensor inputs.
    motorPortCount = spike ? (essential ? 2 : 6) : (nxt ? 3 : 4);
    sensorPortCount = spike ? motorPortCount : 4;
    const QString range = essential ? u"A–B"_s : u"A–F"_s;

    setWindowTitle(spike ? L("Устройства и порты SPIKE")
                   : nxt ? L("Устройства и порты NXT")
                         : L("Устройства и порты EV3"));
    resize(820, 560);
    auto *mainLayout = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    auto *contentLayout = new QVBoxLayout(content);
    scroll->setWidget(content);

    buildIntro(contentLayout, range);
    buildMotorGroup(contentLayout, range, programPortNames);
    if (robot.value(u"aqua3D"_s).toBool())
        buildWaterHint(contentLayout);
    buildSensorGroup(contentLayout, range, programPortNames);
    buildInfo(contentLayout);
    // The scroll area with both tables becomes the second tab here, behind the port map.
    addPortMap(mainLayout, scroll);
    buildValidationLabel(mainLayout);
    buildButtons(mainLayout);

    // A swap writes two ports in a row. The single-shot timer with no delay is restarted by the
    // second write, so one refresh runs after both ports hold their new state. It can be created
    // after the map because adding the map reads the ports but writes none.
    writeRefresh = new QTimer(this);
    writeRefresh->setObjectName(u"portsWriteRefresh"_s);
    writeRefresh->setSingleShot(true);
    writeRefresh->setInterval(0);
    connect(writeRefresh, &QTimer::timeout, this, [this] { refresh(); });

    // Taken once all rows are filled and before the user can edit, so it holds the names the
    // dialog opened with.
    initialPortNames = portNames();
    refresh();
}

void PortsDialog::buildIntro(QVBoxLayout *contentLayout, const QString &range)
{
    // Stays empty for EV3, and then no label is added.
    QString intro;
    if (spike)
        intro =
            L("Порты %1. К каждому подключается один мотор или датчик. В SPIKE App 3 используется port.A, в Pybricks — Port.A.")
                .arg(range);
    else if (nxt)
        intro = L(
            "Выбери подключения и задай имена для программы NXC. Моторные выходы обозначаются OUT_A–OUT_C, входы датчиков — IN_1–IN_4. Датчики размещаются перетаскиванием на поле.");
    if (!intro.isEmpty()) {
        auto *label = new QLabel(intro, contentLayout->parentWidget());
        label->setWordWrap(true);
        contentLayout->addWidget(label);
    }
}

void PortsDialog::buildMotorGroup(QVBoxLayout *contentLayout, const QString &range, const QJsonValue &programPortNames)
{
    auto *motors = new QGroupBox(spike ? L("Порты %1 · моторы").arg(range)
                                 : nxt ? L("Выходы A–C · моторы NXT")
                                       : L("Выходы A–D · моторы"),
                                 contentLayout->parentWidget());
    auto *motorGrid = new QGridLayout(motors);
    const char *motorHeaders[] = {"Порт", "Имя в программе", "Мотор", "Назначение", "Реверс"};
    // Headers take row 0, so port i sits in row i + 1. The three middle columns share the spare
    // width, while the port and reverse columns stay narrow.
    for (int c = 0; c < 5; ++c)
        motorGrid->addWidget(new QLabel(L(motorHeaders[c]), motors), 0, c);
    for (int c = 1; c <= 3; ++c)
        motorGrid->setColumnStretch(c, 1);
    for (int i = 0; i < motorPortCount; ++i)
        buildMotorRow(motorGrid, i, programPortNames);
    contentLayout->addWidget(motors);
}

void PortsDialog::buildWaterHint(QVBoxLayout *contentLayout)
{
    waterHint = new QLabel(contentLayout->parentWidget());
    waterHint->setObjectName(u"waterModelHint"_s);
    waterHint->setWordWrap(true);
    contentLayout->addWidget(waterHint);
    // Needs the role boxes to exist, so the motor group has to be built first.
    for (int i = 0; i < motorPortCount; ++i)
        connect(motorRoleBoxes[i], &QComboBox::currentIndexChanged, this, [this] { updateWaterHint(); });
    updateWaterHint();
}

void PortsDialog::buildSensorGroup(QVBoxLayout *contentLayout, const QString &range, const QJsonValue &programPortNames)
{
    auto *sensors = new QGroupBox(spike ? L("Порты %1 · датчики").arg(range) : L("Входы S1–S4 · датчики"),
                                  contentLayout->parentWidget());
    auto *sensorGrid = new QGridLayout(sensors);
    const char *sensorHeaders[] = {"Порт", "Имя в программе", "Датчик", "Начальный режим"};
    for (int c = 0; c < 4; ++c)
        sensorGrid->addWidget(new QLabel(L(sensorHeaders[c]), sensors), 0, c);
    for (int c = 1; c <= 3; ++c)
        sensorGrid->setColumnStretch(c, 1);
    // Sensor rows follow the same scheme as the motor rows, with k counted from 0 and the header
    // above them.
    for (int k = 0; k < sensorPortCount; ++k)
        buildSensorRow(sensorGrid, k, programPortNames);
    contentLayout->addWidget(sensors);
}

void PortsDialog::buildInfo(QVBoxLayout *contentLayout)
{
    // The text depends on where the mode choices belong: to the robot itself, or to a block
    // diagram that may defer to the robot's mode.
    auto *info = new QLabel(
        usesRobotModes()
            ? dialogTr(
                "Режимы и параметры зависят от типа датчика. Команды чтения могут переключать режим автоматически. Параметры отдельного датчика открываются щелчком по нему на поле.")
            : dialogTr(
                "Имена портов и начальные режимы сохраняются в блок-схеме. «Как у робота» использует настройку робота. Команды чтения могут переключать режим во время выполнения."),
        contentLayout->parentWidget());
    info->setWordWrap(true);
    contentLayout->addWidget(info);
    contentLayout->addStretch(1);
}

// Describes every port to the map as an id with functions to read, write and accept a state. Ids
// must be unique because the map finds its bindings by them; the prefixes keep motor outputs and
// sensor inputs apart.
void PortsDialog::addPortMap(QVBoxLayout *mainLayout, QScrollArea *scroll)
{
    QList<PortMapWidget::Binding> bindings;
    if (spike) {
        // One binding covers both halves of a SPIKE socket, so a swap carries the motor row and
        // the sensor row of that letter together.
        for (int k = 0; k < sensorPortCount; ++k) {
            const QString letter = letterOf(k);
            bindings.append({{u"smart:"_s + letter, letter, u"Разъёмы SPIKE"_s},
                             [this, k] {
                                 const QJsonObject motor = motorPortState(k);
                                 const QJsonObject sensor = sensorPortState(k);
                                 const QString title = motor.value(u"title"_s).toString();
                                 // The motor gives the title if there is one, otherwise the
                                 // sensor. With neither, the title is empty and the map treats the
                                 // socket as free.
                                 return QJsonObject{{u"motor"_s, motor},
                                                    {u"sensor"_s, sensor},
                                                    {u"title"_s, title.isEmpty() ? sensor.value(u"title"_s) : title}};
                             },
                             [this, k](const QJsonObject &state) {
                                 setMotorPortState(k, state.value(u"motor"_s).toObject());
                                 setSensorPortState(k, state.value(u"sensor"_s).toObject());
                             },
                             [this, k](const QJsonObject &state) {
                                 // Both halves are written on a move, so both types must be on
                                 // offer at the target; selectData() would otherwise keep the old
                                 // choice there.
                                 return hasData(motorTypeBoxes[k], state.value(u"motor"_s)[u"type"_s].toString())
                                        && hasData(sensorTypeBoxes[k], state.value(u"sensor"_s)[u"type"_s].toString());
                             }});
        }
    } else {
        for (int i = 0; i < motorPortCount; ++i) {
            const QString letter = letterOf(i);
            bindings.append({{u"motor:"_s + letter, letter, u"Выходы моторов"_s},
                             [this, i] {
                                 QJsonObject state = motorPortState(i);
                                 // The mark lets the accepts functions tell a motor from a sensor,
                                 // so the map never offers a sensor input to a motor.
                                 // setMotorPortState() ignores it.
                                 state.insert(u"group"_s, u"motor"_s);
                                 return state;
                             },
                             [this, i](const QJsonObject &state) { setMotorPortState(i, state); },
                             [this, i](const QJsonObject &state) {
                                 return state.value(u"group"_s).toString() == u"motor"
                                        && hasData(motorTypeBoxes[i], state.value(u"type"_s).toString());
                             }});
        }
        for (int k = 0; k < sensorPortCount; ++k) {
            const QString key = keyOf(k);
            bindings.append({{u"input:"_s + key, u"S"_s + key, u"Входы датчиков"_s},
                             [this, k] {
                                 QJsonObject state = sensorPortState(k);
                                 // The counterpart of the motor mark: this state is accepted by
                                 // sensor inputs only.
                                 state.insert(u"group"_s, u"sensor"_s);
                                 return state;
                             },
                             [this, k](const QJsonObject &state) { setSensorPortState(k, state); },
                             [this, k](const QJsonObject &state) {
                                 return state.value(u"group"_s).toString() == u"sensor"
                                        && hasData(sensorTypeBoxes[k], state.value(u"type"_s).toString());
                             }});
        }
    }
    // The wanted selection is a binding id in the forms built above, such as "motor:A". An empty
    // one lets the map choose.
    PortMapWidget::addTab(*mainLayout, scroll, bindings, robot.value(u"portMapSelection"_s).toString());
}

void PortsDialog::buildValidationLabel(QVBoxLayout *mainLayout)
{
    validationLabel = new QLabel(this);
    validationLabel->setObjectName(u"portValidation"_s);
    validationLabel->setWordWrap(true);
    QPalette palette = validationLabel->palette();
    // Labels draw their text in the WindowText colour. Each colour group takes its own link
    // colour, so the message stands out in all states of the window.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::WindowText, palette.color(group, QPalette::Link));
    validationLabel->setPalette(palette);
    mainLayout->addWidget(validationLabel);
}

void PortsDialog::buildButtons(QVBoxLayout *mainLayout)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    applyButton = buttons->button(QDialogButtonBox::Ok);
    applyButton->setText(L("Применить"));
    applyButton->setObjectName(u"applyPorts"_s);
    buttons->button(QDialogButtonBox::Cancel)->setText(L("Отмена"));
    mainLayout->addWidget(buttons);
    // Checked again on acceptance, because the delayed refresh after a move may not have run yet.
    // The dialog closes only when validate() returns an empty text.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        refresh();
        if (validate().isEmpty())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Returns the first device recorded for the port, or an empty object, whose members then read as
// missing and let the callers' fallbacks apply.
QJsonObject PortsDialog::motorDevice(const QString &letter) const
{
    for (const QJsonValue &value : robot.value(u"motorDevices"_s).toArray()) {
        const QJsonObject device = value.toObject();
        if (device.value(u"port"_s).toString() == letter)
            return device;
    }
    return {};
}

// Fills one row and stores its boxes under index i, where refresh(), the water hint and the port
// states find them.
void PortsDialog::buildMotorRow(QGridLayout *grid, int i, const QJsonValue &programPortNames)
{
    QWidget *host = grid->parentWidget();
    const QString letter = letterOf(i);
    const QJsonObject device = motorDevice(letter);
    const DrivePorts drive = drivePorts();

    grid->addWidget(new QLabel(letter, host), i + 1, 0);

    auto *name = new QLineEdit(host);
    name->setObjectName(u"motorName"_s + letter);
    name->setPlaceholderText(L("Необязательно"));
    name->setToolTip(L("Имя порта в программе: буквы, цифры и _. Например, MOTOR_LEFT."));
    // Names passed in by the program replace the robot's names entirely: a port without an entry
    // there shows an empty name and does not fall back to the robot record.
    if (programPortNames.isObject()) {
        name->setText(entryText(programPortNames.toObject().value(u"motorNames"_s).toObject(), letter));
    } else {
        const QString stored = entryText(robot.value(u"motorNames"_s).toObject(), letter);
        // The name stored for the port comes first, then the name of the device on it.
        name->setText(stored.isEmpty() ? device.value(u"name"_s).toString() : stored);
    }
    grid->addWidget(name, i + 1, 1);
    motorNameEdits[i] = name;

    QComboBox *type = addMotorTypeBox(grid, i, device, drive);

    auto *role = new QComboBox(host);
    role->setObjectName(u"motorRole"_s + letter);
    role->addItem(L("Другой"), u"aux"_s);
    role->addItem(drive.car ? L("Тяга") : L("Левое колесо"), u"left"_s);
    role->addItem(drive.car ? L("Руль") : L("Правое колесо"), u"right"_s);
    // If the record gives both sides the same port, the left side takes it.
    selectData(role, letter == drive.left ? u"left"_s : letter == drive.right ? u"right"_s : u"aux"_s);
    grid->addWidget(role, i + 1, 3);
    motorRoleBoxes[i] = role;

    addMotorReverseBox(grid, i, device, drive);

    // Connected after the starting values are set, so filling a row does not trigger a refresh.
    connect(name, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(type, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(role, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
}

// The drive's left and right ports: traction and steering on a car.
PortsDialog::DrivePorts PortsDialog::drivePorts() const
{
    const QJsonObject drive = robot.value(u"drive"_s).toObject();
    DrivePorts ports;
    ports.car = drive.value(u"type"_s).toString() == u"car";
    // The defaults apply when the member is missing or is not a string: B and C for two wheels, B
    // for traction and A for steering on a car. An empty string is kept and matches no port.
    ports.left =
        ports.car ? drive.value(u"tractionPort"_s).toString(u"B"_s) : robot.value(u"leftPort"_s).toString(u"B"_s);
    ports.right =
        ports.car ? drive.value(u"steeringPort"_s).toString(u"A"_s) : robot.value(u"rightPort"_s).toString(u"C"_s);
    return ports;
}

// The motor type of port i: the device's, the record's, or large on a drive port.
QComboBox *PortsDialog::addMotorTypeBox(QGridLayout *grid, int i, const QJsonObject &device, const DrivePorts &drive)
{
    const QString letter = letterOf(i);
    auto *type = new QComboBox(grid->parentWidget());
    type->setObjectName(u"motorType"_s + letter);
    type->addItem(L("Не подключён"), u"none"_s);
    type->addItem(spike ? L("Большой угловой мотор") : nxt ? L("Мотор NXT") : L("Большой мотор"), u"large"_s);
    // NXT has a single motor type here, stored under the same id as the large motor of the others.
    if (!nxt)
        type->addItem(spike ? L("Средний угловой мотор") : L("Средний мотор"), u"medium"_s);
    QString selected = device.value(u"type"_s).toString();
    if (selected.isEmpty())
        selected = entryText(robot.value(u"motorTypes"_s).toObject(), letter);
    if (selected.isEmpty())
        selected = letter == drive.left || letter == drive.right ? u"large"_s : u"none"_s;
    // A recorded type that this controller does not offer, such as medium on NXT, gets an item of
    // its own. Without it the box would show "none" and the recorded type would be lost from view.
    if (!hasData(type, selected))
        type->addItem(L("Недоступный мотор: ") + selected, selected);
    selectData(type, selected);
    grid->addWidget(type, i + 1, 2);
    motorTypeBoxes[i] = type;
    return type;
}

// Whether port i turns the other way: the record's, the device's, or the drive side's.
void PortsDialog::addMotorReverseBox(QGridLayout *grid, int i, const QJsonObject &device, const DrivePorts &drive)
{
    QWidget *host = grid->parentWidget();
    const QString letter = letterOf(i);
    QCheckBox *reverse = (nxt || spike) ? new QCheckBox(host) : new MotorReverseCheckBox;
    // MotorReverseCheckBox is created without a parent, so ownership is given here for both kinds
    // of box.
    reverse->setParent(host);
    reverse->setObjectName(u"motorReverse"_s + letter);
    reverse->setAccessibleName(L("Реверс мотора ") + letter);
    reverse->setToolTip(L("Изменить направление вращения этого мотора"));
    const QJsonObject reverses = robot.value(u"motorReverse"_s).toObject();
    bool reversed = false;
    // Tests for the presence of the key and not for its value: an explicit false in motorReverse
    // wins over a true in the device or drive settings.
    if (reverses.contains(letter))
        reversed = reverses.value(letter).toBool();
    else if (device.contains(u"reverse"_s))
        reversed = device.value(u"reverse"_s).toBool();
    else if (letter == drive.left)
        reversed = robot.value(u"reverseLeft"_s).toBool();
    else if (letter == drive.right)
        reversed = robot.value(u"reverseRight"_s).toBool();
    reverse->setChecked(reversed);
    grid->addWidget(reverse, i + 1, 4, Qt::AlignCenter);
    motorReverseBoxes[i] = reverse;
}

void PortsDialog::updateWaterHint()
{
    // The label exists only for the water model; other robots leave here.
    if (!waterHint)
        return;
    QStringList aux;
    // Unconnected ports count as well, since their role box falls back to "aux". With four ports
    // and the wheels on B and C, the free ones are A and D.
    for (int i = 0; i < motorPortCount; ++i) {
        if (motorRoleBoxes[i] && motorRoleBoxes[i]->currentData().toString() == u"aux")
            aux.append(letterOf(i));
    }
    // The sentence names one port for the extension and one for the gripper, so it is shown for
    // exactly two free ports.
    waterHint->setVisible(aux.size() == 2);
    if (aux.size() == 2)
        waterHint->setText(
            L("В водной модели выдвижение манипулятора — %1, захват — %2. Свободные от гребных колёс порты назначаются автоматически.")
                .arg(aux.at(0), aux.at(1)));
}

// Places a sensor ahead of the body and spreads the ports evenly across it. With no offset and a
// length of 160, x is 0 + 80 + 70 = 150; with four ports, y runs from -67.5 for k = 0 to 67.5 for
// k = 3, in steps of 45.
QJsonObject PortsDialog::defaultPlacement(int k) const
{
    const double offset = robot.value(u"bodyOffsetX"_s).toDouble(0);
    const double length = robot.value(u"bodyLength"_s).toDouble(160);
    return {{u"x"_s, offset + length / 2 + 70}, {u"y"_s, 45 * (k - (sensorPortCount - 1) / 2.0)}, {u"angle"_s, 0}};
}

QString PortsDialog::sensorPortLabel(int k) const
{
    return spike ? letterOf(k) : u"S"_s + keyOf(k);
}

void PortsDialog::buildSensorRow(QGridLayout *grid, int k, const QJsonValue &programPortNames)
{
    QWidget *host = grid->parentWidget();
    const QString key = keyOf(k);
    const QJsonObject entry = sensorEntry(robot.value(u"sensors"_s).toArray(), k + 1);
    // A port without a sensor falls back to its saved profile. The row then shows "none" as its
    // type, yet the former name, mode and settings are at hand if a sensor is chosen again.
    const QJsonObject base = entry.isEmpty() ? robot.value(u"sensorPortProfiles"_s)[key].toObject() : entry;
    sensorBases[k] = base;

    auto *name = new QLineEdit(host);
    name->setObjectName(u"sensorName"_s + key);
    name->setPlaceholderText(L("Необязательно"));
    name->setToolTip(L("Имя датчика в программе, например COLOR_LEFT."));
    // The same rule as for motor names: a given set of program names is used alone, without
    // falling back to the robot's.
    if (programPortNames.isObject()) {
        name->setText(entryText(programPortNames.toObject().value(u"sensorNames"_s).toObject(), key));
    } else {
        const QString stored = entryText(robot.value(u"sensorNames"_s).toObject(), key);
        name->setText(stored.isEmpty() ? base.value(u"name"_s).toString() : stored);
    }
    sensorNameEdits[k] = name;

    const QString selected =
        entry.isEmpty() ? u"none"_s : normalizeSensorType(entry.value(u"type"_s).toString(u"none"_s));
    QComboBox *type = addSensorTypeBox(host, k, selected);

    auto *mode = new QComboBox(host);
    mode->setObjectName(u"sensorMode"_s + key);
    sensorModeBoxes[k] = mode;

    // Must come before the first rebuildSensorModes(), which reads the profiles and the shown type
    // that are set up here.
    keepSensorProfiles(k, base, selected);

    // SPIKE rows read like "A · port.A", other controllers like "S1".
    const QString label = spike ? letterOf(k) + u" · port."_s + letterOf(k) : u"S"_s + key;
    grid->addWidget(new QLabel(label, host), k + 1, 0);
    grid->addWidget(name, k + 1, 1);
    grid->addWidget(type, k + 1, 2);
    grid->addWidget(mode, k + 1, 3);

    rebuildSensorModes(k, normalizeSensorMode(selected, base.value(u"mode"_s), robot));

    connect(name, &QLineEdit::textChanged, this, [this] { refresh(); });
    // An empty request lets the mode come from the profile remembered for the new type. The
    // rebuild precedes refresh(), so validation sees the new mode list.
    connect(type, &QComboBox::currentIndexChanged, this, [this, k] {
        rebuildSensorModes(k, QString());
        refresh();
    });
}

// The sensor kinds port k offers (fewer in the 3D and water models), `selected` among them.
QComboBox *PortsDialog::addSensorTypeBox(QWidget *host, int k, const QString &selected)
{
    auto *type = new QComboBox(host);
    type->setObjectName(u"sensorType"_s + keyOf(k));
    const bool aqua = robot.value(u"aqua3D"_s).toBool();
    const bool sim3d = robot.value(u"simulation3D"_s).toBool();
    static const QStringList aquaKinds = {u"none"_s, u"color"_s, u"gyro"_s, u"ultrasonic"_s};
    static const QStringList sim3dKinds = {u"none"_s,      u"color"_s,     u"gyro"_s,      u"ultrasonic"_s,
                                           u"touch"_s,     u"ir"_s,        u"compass"_s,   u"irseeker"_s,
                                           u"nxt_light"_s, u"nxt_color"_s, u"nxt_touch"_s, u"nxt_ultrasonic"_s};
    for (const SensorKind &kind : sensorCatalog(robot)) {
        // The water list is tested first, so a robot with both flags gets the shorter one.
        if (aqua ? !aquaKinds.contains(kind.id) : (sim3d && !sim3dKinds.contains(kind.id)))
            continue;
        type->addItem(Localization::translate(kind.title), kind.id);
        // Collects the kinds offered on any port, each once; a type that is merely kept below is
        // not added.
        if (!knownSensorTypes.contains(kind.id))
            knownSensorTypes.append(kind.id);
    }
    // A recorded sensor outside the offered list still gets an item, so opening the dialog does
    // not change it. NXT and SPIKE label it as unavailable.
    if (!hasData(type, selected)) {
        const QString title = Localization::translate(customSensorKind(selected).title);
        type->addItem((nxt || spike) ? L("Недоступен для %1: %2").arg(robot.value(u"controller"_s).toString(), title)
                                     : title,
                      selected);
    }
    selectData(type, selected);
    sensorTypeBoxes[k] = type;
    return type;
}

// The profiles of port k's sensor, its own type's from the sensor itself, and
// its settings while the type shown is its own.
void PortsDialog::keepSensorProfiles(int k, const QJsonObject &base, const QString &selected)
{
    // Saved profiles go in first, then the sensor's own mode and settings overwrite the profile of
    // its type, as they are what the port uses now.
    const QJsonObject profiles = base.value(u"profiles"_s).toObject();
    for (auto it = profiles.begin(); it != profiles.end(); ++it)
        sensorProfiles[k].insert(it.key(), it.value().toObject());
    const QString baseType = normalizeSensorType(base.value(u"type"_s).toString());
    if (baseType != u"none") {
        QJsonObject profile = sensorProfiles[k].value(baseType);
        profile.insert(u"mode"_s, normalizeSensorMode(baseType, base.value(u"mode"_s), robot));
        profile.insert(u"settings"_s, base.value(u"settings"_s).toObject());
        sensorProfiles[k].insert(baseType, profile);
    }
    // When a port has a saved colour profile but no sensor, the base type is "color" and the
    // selection "none". The settings then wait in the profile and not in the shown state.
    if (baseType == selected)
        sensorSettings[k] = base.value(u"settings"_s).toObject();
    shownSensorTypes[k] = selected;
}

// Switches port k to the type now chosen in its box: it saves the outgoing type's state, loads
// that of the new type and refills the mode list. A non-empty requestedMode takes precedence over
// the remembered mode.
void PortsDialog::rebuildSensorModes(int k, const QString &requestedMode)
{
    QComboBox *modeBox = sensorModeBoxes[k];
    if (!modeBox)
        return;
    const QString previous = shownSensorTypes[k];
    // An empty box means that nothing has been shown yet, or that setSensorPortState() has just
    // cleared it. Either way there is no user choice to save.
    const bool firstBuild = modeBox->count() == 0;
    if (!firstBuild && previous != u"none") {
        QJsonObject profile = sensorProfiles[k].value(previous);
        // The box holds the type's own mode only when robot modes are edited. Otherwise it holds
        // the diagram's choice, which must not overwrite the robot's mode in the profile.
        if (usesRobotModes())
            profile.insert(u"mode"_s, modeBox->currentData().toString());
        profile.insert(u"settings"_s, sensorSettings[k]);
        sensorProfiles[k].insert(previous, profile);
        // A port that never had a sensor has no position yet, so it gets the default one before
        // the sensor's data is added.
        if (sensorBases[k].isEmpty())
            sensorBases[k] = defaultPlacement(k);
        // Ports are numbered from 1 in the record, while k starts at 0.
        sensorBases[k].insert(u"port"_s, k + 1);
        sensorBases[k].insert(u"type"_s, previous);
        sensorBases[k].insert(u"mode"_s, profile.value(u"mode"_s));
        sensorBases[k].insert(u"settings"_s, sensorSettings[k]);
    }
    const QString type = sensorTypeBoxes[k]->currentData().toString();
    const SensorKind kind = sensorKindFor(type, robot);
    const QJsonObject profile = sensorProfiles[k].value(type);
    // If the type is unchanged, the current settings stay, which setSensorPortState() relies on
    // after it has stored the moved ones.
    if (type != previous)
        sensorSettings[k] = profile.value(u"settings"_s).toObject();
    const QString mode = normalizeSensorMode(
        type, requestedMode.isEmpty() ? profile.value(u"mode"_s) : QJsonValue(requestedMode), robot);

    {
        // Keeps the box from reporting the passing choices while it is emptied and refilled.
        const QSignalBlocker blocker(modeBox);
        modeBox->clear();
        if (kind.modes.isEmpty()) {
            modeBox->addItem(L("Не применимо"), QString());
        } else {
            if (!usesRobotModes()) {
                QString robotMode;
                for (const SensorMode &m : kind.modes) {
                    if (m.id == mode)
                        robotMode = Localization::translate(m.title);
                }
                // Empty data stands for "as on the robot". The label adds the title of the robot's
                // mode when the kind has a mode with that id.
                modeBox->addItem(robotMode.isEmpty() ? dialogTr("Как у робота")
                                                     : dialogTr("Как у робота · %1").arg(robotMode),
                                 QString());
            }
            for (const SensorMode &m : kind.modes)
                modeBox->addItem(Localization::translate(m.title), m.id);
        }
        // The diagram's initial mode applies to the first build alone. After a change of type the
        // first item stays current, so the port follows the robot again.
        if (usesRobotModes())
            selectData(modeBox, mode);
        else if (firstBuild)
            selectData(modeBox, initialModes.value(keyOf(k)).toString());
    }
    modeBox->setEnabled(!kind.modes.isEmpty() && type != u"none");
    modeBox->setToolTip(Localization::translate(kind.hint));
    // Updated last, because the code above still needs the type that was shown before.
    shownSensorTypes[k] = type;
}

// Runs after each edit, and the order counts: the enabled states come first, since
// updateExclusivePortChoices() sends disabled role boxes back to "aux"; the water hint and the
// validation then read the settled roles.
void PortsDialog::refresh()
{
    QList<QComboBox *> roles;
    for (int i = 0; i < motorPortCount; ++i) {
        // Skips rows that are not fully built.
        if (!motorTypeBoxes[i] || !motorRoleBoxes[i] || !motorReverseBoxes[i])
            continue;
        const bool connected = motorTypeBoxes[i]->currentData().toString() != u"none";
        motorRoleBoxes[i]->setEnabled(connected);
        motorReverseBoxes[i]->setEnabled(connected);
        roles.append(motorRoleBoxes[i]);
    }
    updateExclusivePortChoices(roles, {u"left"_s, u"right"_s}, u"aux"_s);
    updateWaterHint();
    // Both are created after the tables and the map, so an earlier call stops short of the
    // validation.
    if (validationLabel && applyButton) {
        const QString problem = validate();
        validationLabel->setText(Localization::translate(problem));
        validationLabel->setVisible(!problem.isEmpty());
        applyButton->setEnabled(problem.isEmpty());
    }
}

// Captures a motor row for the port map. The title is the typed name, or the role for a drive
// motor, or the motor type for any other. It stays empty without a motor, which tells the map that
// the port is free.
QJsonObject PortsDialog::motorPortState(int i) const
{
    const QString type = motorTypeBoxes[i]->currentData().toString();
    const QString role = motorRoleBoxes[i]->currentData().toString();
    QString title;
    if (type != u"none") {
        title = motorNameEdits[i]->text().trimmed();
        if (title.isEmpty())
            title = role == u"aux" ? motorTypeBoxes[i]->currentText() : motorRoleBoxes[i]->currentText();
    }
    // The name travels as typed, while the title uses the trimmed form.
    return {{u"title"_s, title},
            {u"type"_s, type},
            {u"role"_s, role},
            {u"reverse"_s, motorReverseBoxes[i]->isChecked()},
            {u"name"_s, motorNameEdits[i]->text()}};
}

// Writes a state taken by motorPortState(), usually from another port; missing members give an
// unconnected motor with no role, reverse or name.
void PortsDialog::setMotorPortState(int i, const QJsonObject &state)
{
    {
        // During a swap both ports can hold "left" for a moment. With signals on, the first write
        // would refresh and updateExclusivePortChoices() would reset one of them to "aux".
        const QSignalBlocker typeBlocker(motorTypeBoxes[i]);
        const QSignalBlocker roleBlocker(motorRoleBoxes[i]);
        const QSignalBlocker nameBlocker(motorNameEdits[i]);
        selectData(motorTypeBoxes[i], state.value(u"type"_s).toString(u"none"_s));
        selectData(motorRoleBoxes[i], state.value(u"role"_s).toString(u"aux"_s));
        motorReverseBoxes[i]->setChecked(state.value(u"reverse"_s).toBool(false));
        motorNameEdits[i]->setText(state.value(u"name"_s).toString());
    }
    // The blocked role box did not report its change, so the hint is updated directly.
    updateWaterHint();
    writeRefresh->start();
}

// Captures a sensor row with all that belongs to it, including the profiles of types not shown, so
// a move loses none of the remembered settings.
QJsonObject PortsDialog::sensorPortState(int k) const
{
    const QString type = sensorTypeBoxes[k]->currentData().toString();
    QString title;
    if (type != u"none") {
        title = sensorNameEdits[k]->text().trimmed();
        if (title.isEmpty()) {
            title = sensorTypeBoxes[k]->currentText();
            // Unnamed sensors are told apart by side: y below -1 adds the left mark, above 1 the
            // right one, and a sensor near the middle gets none. The default place of the first of
            // four ports, y = -67.5, counts as left.
            const double y = sensorBases[k].value(u"y"_s).toDouble();
            if (y < -1)
                title += L(" · левый");
            else if (y > 1)
                title += L(" · правый");
        }
    }
    QJsonObject profiles;
    for (auto it = sensorProfiles[k].begin(); it != sensorProfiles[k].end(); ++it)
        profiles.insert(it.key(), it.value());
    return {{u"title"_s, title},
            {u"type"_s, type},
            {u"name"_s, sensorNameEdits[k]->text()},
            {u"mode"_s, sensorModeBoxes[k]->currentData().toString()},
            {u"base"_s, sensorBases[k]},
            {u"profiles"_s, profiles},
            {u"settings"_s, sensorSettings[k]}};
}

void PortsDialog::setSensorPortState(int k, const QJsonObject &state)
{
    {
        // With signals on, selecting the type would call rebuildSensorModes() with an empty
        // request and replace the moved mode.
        const QSignalBlocker typeBlocker(sensorTypeBoxes[k]);
        const QSignalBlocker modeBlocker(sensorModeBoxes[k]);
        // The type, base, settings and profiles are stored before the rebuild, which then finds
        // the type unchanged and keeps the moved settings.
        shownSensorTypes[k] = state.value(u"type"_s).toString(u"none"_s);
        sensorBases[k] = state.value(u"base"_s).toObject();
        sensorSettings[k] = state.value(u"settings"_s).toObject();
        sensorProfiles[k].clear();
        const QJsonObject profiles = state.value(u"profiles"_s).toObject();
        for (auto it = profiles.begin(); it != profiles.end(); ++it)
            sensorProfiles[k].insert(it.key(), it.value().toObject());
        selectData(sensorTypeBoxes[k], shownSensorTypes[k]);
        // Makes the rebuild count as a first one, so the mode of the sensor that was here before
        // is not saved into the new sensor's profile.
        sensorModeBoxes[k]->clear();
        rebuildSensorModes(k, state.value(u"mode"_s).toString());
        // As a first build, the rebuild has chosen the initial mode of port k. The mode that came
        // with the sensor replaces it.
        if (!usesRobotModes())
            selectData(sensorModeBoxes[k], state.value(u"mode"_s).toString());
    }
    {
        const QSignalBlocker nameBlocker(sensorNameEdits[k]);
        sensorNameEdits[k]->setText(state.value(u"name"_s).toString());
    }
    // Shares the timer with the motor writes, so a SPIKE socket that writes both of its halves
    // still causes a single refresh.
    writeRefresh->start();
}

} // namespace studio
