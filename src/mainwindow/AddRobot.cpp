#include "mainwindow/AddRobot.h"

#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "core/RobotKinds.h"
#include "devices/ArduinoPresets.h"
#include "devices/LegoPresets.h"
#include "devices/QueltaPresets.h"
#include "devices/VexPresets.h"
#include "mainwindow/FieldRobots.h"

#include <QComboBox>
#include <QJsonArray>
#include <QStandardItemModel>

#include <array>
#include <optional>

namespace studio {

using namespace Qt::StringLiterals;

bool setComponentItemEnabled(QComboBox *combo, int row, unsigned component, bool force)
{
    const bool enabled = force || isComponentInstalled(component, installationDirectory());
    if (auto *model = qobject_cast<QStandardItemModel *>(combo->model())) {
        if (QStandardItem *item = model->item(row)) {
            item->setEnabled(enabled);
            item->setToolTip(enabled ? QString() : componentInstallHint(component));
        }
    }
    return enabled;
}

namespace {

using Choices = QList<QPair<QString, QString>>;

// A kit of the dialog: the platform its key names, its title and installer
// component, and its robot builds when every controller of the kit has the
// same (null: the controller's row has them).
struct KitRow
{
    RobotPlatform platform;
    const char *title;
    unsigned component;
    Choices (*chassis)();
};

const std::array<KitRow, 4> kKits{{
    {RobotPlatform::Ev3, "LEGO Mindstorms", 1, nullptr},
    {RobotPlatform::Quelta, "Quelta", 2, nullptr},
    {RobotPlatform::ArduinoUno, "Arduino", 1024,
     [] {
         return Choices{{Localization::tr("Робот с захватом"), u"arduino-uno"_s}};
     }},
    {RobotPlatform::Vex, "VEX IQ", 0x4000,
     [] {
         return Choices{{Localization::tr("Стандартный робот"), u"vex-sprint"_s}};
     }},
}};

// A controller of the dialog, in its kit's order: the kit, the row's title
// (null: the VEX IQ generation's) and the robot builds (the first is the
// build a record made without one gets).
struct ControllerRow
{
    Controller controller;
    RobotPlatform kit;
    const char *title;
    Choices (*chassis)();
};

Choices twoWheeled()
{
    return {{Localization::tr("Двухколёсная"), u"standard"_s}};
}

const std::array<ControllerRow, 9> kControllerRows{{
    {Controller::T2, RobotPlatform::Quelta, "T2-DXU",
     [] {
         return Choices{{Localization::tr("T2 — обычная"), u"t2-standard"_s},
                        {Localization::tr("T2 — спортивная"), u"t2-sport"_s},
                        {Localization::tr("Автомобиль с рулём"), u"car"_s}};
     }},
    {Controller::W2, RobotPlatform::Quelta, "W2-DXU",
     [] {
         return Choices{{u"W2"_s, u"w2"_s}};
     }},
    {Controller::T3, RobotPlatform::Quelta, "T3-DXU",
     [] {
         return Choices{{u"T3"_s, u"t2-standard"_s}};
     }},
    {Controller::Uno, RobotPlatform::ArduinoUno, "Arduino Uno", nullptr},
    {Controller::Iq2, RobotPlatform::Vex, nullptr, nullptr},
    {Controller::Iq1, RobotPlatform::Vex, nullptr, nullptr},
    {Controller::Ev3, RobotPlatform::Ev3, "EV3",
     [] {
         return Choices{{Localization::tr("Двухколёсная"), u"standard"_s}, {Localization::tr("Ралли"), u"ev3-rally"_s}};
     }},
    {Controller::Nxt, RobotPlatform::Ev3, "NXT", twoWheeled},
    {Controller::Spike, RobotPlatform::Ev3, "SPIKE", twoWheeled},
}};

// The row of a kit; null for a platform that is no kit.
const KitRow *kitRow(RobotPlatform platform)
{
    for (const KitRow &row : kKits)
        if (platform == row.platform)
            return &row;
    return nullptr;
}

// The row of a kit key ("ev3", "quelta", "arduino", "vex"); null for any other.
const KitRow *kitRow(const QString &kit)
{
    const std::optional<RobotPlatform> platform = robotPlatformOf(kit);
    return platform ? kitRow(*platform) : nullptr;
}

// The row of a controller; null for one the dialog does not offer.
const ControllerRow *controllerRow(std::optional<Controller> controller)
{
    for (const ControllerRow &row : kControllerRows)
        if (controller == row.controller)
            return &row;
    return nullptr;
}

} // namespace

Choices addRobotKits()
{
    Choices kits;
    for (const KitRow &row : kKits)
        kits.append({QLatin1String(row.title), robotPlatformKey(row.platform)});
    return kits;
}

unsigned addRobotKitComponent(const QString &kit)
{
    const KitRow *row = kitRow(kit);
    return row ? row->component : 1;
}

Choices addRobotControllers(const QString &kit)
{
    const KitRow *kitOf = kitRow(kit);
    Choices controllers;
    for (const ControllerRow &row : kControllerRows) {
        if (!kitOf || row.kit != kitOf->platform)
            continue;
        const QString key = controllerKey(row.controller);
        controllers.append({row.title ? QLatin1String(row.title) : vexIqGenerationTitle(key), key});
    }
    return controllers;
}

Choices addRobotChassis(std::optional<RobotPlatform> kit, std::optional<Controller> controller)
{
    const KitRow *kitOf = kit ? kitRow(*kit) : nullptr;
    if (!kitOf)
        return {};
    if (kitOf->chassis)
        return kitOf->chassis();
    const ControllerRow *row = controllerRow(controller);
    return row && row->kit == kitOf->platform ? row->chassis() : Choices{};
}

QString addRobotKitFor(std::optional<Controller> controller)
{
    const ControllerRow *row = controllerRow(controller);
    return robotPlatformKey(row ? row->kit : RobotPlatform::Ev3);
}

QJsonObject newFieldRobot(Controller kind, const QString &chassis, const QString &hubId, int id)
{
    const QString controller = controllerKey(kind);
    const ControllerRow *row = controllerRow(kind);
    const RobotPlatform kit = row ? row->kit : RobotPlatform::Ev3;
    QJsonObject record;
    if (kit == RobotPlatform::ArduinoUno) {
        // The Uno wiring table, whose sensor signals start unwired, comes
        // with the Arduino workspace; the preset is taken as it is.
        record = createArduinoUnoRobot(id);
    } else if (kit == RobotPlatform::Vex) {
        record = vexStandardRobot(controller, id);
    } else if (kit == RobotPlatform::Quelta) {
        record = createQueltaRobot(controller, chassis.isEmpty() ? row->chassis().first().second : chassis, id);
    } else {
        const std::optional<Controller> lego = row ? std::optional(row->controller) : std::nullopt;
        if (lego == Controller::Nxt)
            record = nxtStandardChassis();
        else if (lego == Controller::Spike)
            record = spikeStandardChassis();
        if (lego == Controller::Spike) {
            if (!hubId.isEmpty())
                applySpikeHubProfile(record, hubId);
            if (record.value(u"spikeModel"_s).toString() == u"Essential") {
                record.insert(u"leftPort"_s, u"A"_s);
                record.insert(u"rightPort"_s, u"B"_s);
                record.insert(u"motorTypes"_s, QJsonObject{{u"A"_s, u"medium"_s}, {u"B"_s, u"medium"_s}});
            }
        }
        record.insert(u"platform"_s, robotPlatformKey(RobotPlatform::Ev3));
        record.insert(u"controller"_s, controller);
        record.insert(u"name"_s, controller + u' ' + QString::number(id + 1));
        if (chassis == u"ev3-rally")
            record = ev3RallyRobot(record);
    }
    if (kit != RobotPlatform::Vex)
        record.insert(u"sensors"_s, QJsonArray());
    return record;
}

} // namespace studio
