#include "mainwindow/AddRobot.h"

#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "devices/ArduinoPresets.h"
#include "devices/LegoPresets.h"
#include "devices/QueltaPresets.h"
#include "devices/VexPresets.h"
#include "mainwindow/FieldRobots.h"

#include <QComboBox>
#include <QJsonArray>
#include <QStandardItemModel>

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

QList<QPair<QString, QString>> addRobotKits()
{
    return {{u"LEGO Mindstorms"_s, u"ev3"_s},
            {u"Quelta"_s, u"quelta"_s},
            {u"Arduino"_s, u"arduino"_s},
            {u"VEX IQ"_s, u"vex"_s}};
}

unsigned addRobotKitComponent(const QString &kit)
{
    if (kit == u"quelta")
        return 2;
    if (kit == u"arduino")
        return 1024;
    if (kit == u"vex")
        return 0x4000;
    return 1;
}

QList<QPair<QString, QString>> addRobotControllers(const QString &kit)
{
    if (kit == u"quelta")
        return {{u"T2-DXU"_s, u"T2"_s}, {u"W2-DXU"_s, u"W2"_s}, {u"T3-DXU"_s, u"T3"_s}};
    if (kit == u"arduino")
        return {{u"Arduino Uno"_s, u"UNO"_s}};
    if (kit == u"vex")
        return {{vexIqGenerationTitle(u"IQ2"_s), u"IQ2"_s}, {vexIqGenerationTitle(u"IQ1"_s), u"IQ1"_s}};
    if (kit == u"ev3")
        return {{u"EV3"_s, u"EV3"_s}, {u"NXT"_s, u"NXT"_s}, {u"SPIKE"_s, u"SPIKE"_s}};
    return {};
}

QList<QPair<QString, QString>> addRobotChassis(const QString &kit, const QString &controller)
{
    if (kit == u"quelta") {
        if (controller == u"T2")
            return {{Localization::tr("T2 — обычная"), u"t2-standard"_s},
                    {Localization::tr("T2 — спортивная"), u"t2-sport"_s},
                    {Localization::tr("Автомобиль с рулём"), u"car"_s}};
        if (controller == u"W2")
            return {{u"W2"_s, u"w2"_s}};
        if (controller == u"T3")
            return {{u"T3"_s, u"t2-standard"_s}};
        return {};
    }
    if (kit == u"arduino")
        return {{Localization::tr("Робот с захватом"), u"arduino-uno"_s}};
    if (kit == u"vex")
        return {{Localization::tr("Стандартный робот"), u"vex-sprint"_s}};
    if (kit == u"ev3") {
        if (controller == u"EV3")
            return {{Localization::tr("Двухколёсная"), u"standard"_s}, {Localization::tr("Ралли"), u"ev3-rally"_s}};
        if (controller == u"NXT" || controller == u"SPIKE")
            return {{Localization::tr("Двухколёсная"), u"standard"_s}};
    }
    return {};
}

QString addRobotKitFor(const QString &controller)
{
    if (controller == u"UNO")
        return u"arduino"_s;
    if (isVexController(controller))
        return u"vex"_s;
    if (controller == u"T2" || controller == u"W2" || controller == u"T3")
        return u"quelta"_s;
    return u"ev3"_s;
}

QJsonObject newFieldRobot(const QString &controller, const QString &chassis, const QString &hubId, int id)
{
    QJsonObject record;
    if (controller == u"UNO") {
        // The Uno wiring table, whose sensor signals start unwired, comes
        // with the Arduino workspace; the preset is taken as it is.
        record = createArduinoUnoRobot(id);
    } else if (isVexController(controller)) {
        record = vexStandardRobot(controller, id);
    } else if (controller == u"T2" || controller == u"W2" || controller == u"T3") {
        QString build = chassis;
        if (build.isEmpty())
            build = controller == u"W2" ? u"w2"_s : u"t2-standard"_s;
        record = createQueltaRobot(controller, build, id);
    } else {
        if (controller == u"NXT")
            record = nxtStandardChassis();
        else if (controller == u"SPIKE")
            record = spikeStandardChassis();
        if (controller == u"SPIKE") {
            if (!hubId.isEmpty())
                applySpikeHubProfile(record, hubId);
            if (record.value(u"spikeModel"_s).toString() == u"Essential") {
                record.insert(u"leftPort"_s, u"A"_s);
                record.insert(u"rightPort"_s, u"B"_s);
                record.insert(u"motorTypes"_s, QJsonObject{{u"A"_s, u"medium"_s}, {u"B"_s, u"medium"_s}});
            }
        }
        record.insert(u"platform"_s, u"ev3"_s);
        record.insert(u"controller"_s, controller);
        record.insert(u"name"_s, controller + u' ' + QString::number(id + 1));
        if (chassis == u"ev3-rally")
            record = ev3RallyRobot(record);
    }
    if (!isVexController(controller))
        record.insert(u"sensors"_s, QJsonArray());
    return record;
}

} // namespace studio
