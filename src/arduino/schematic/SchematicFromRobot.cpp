// An Uno robot's pin table as a schematic: the board, the motor driver and
// one module per device, one net per wired signal. Signals only: no supply.
#include "arduino/schematic/SchematicDocument.h"

#include "arduino/sketch/UnoWiring.h"

namespace studio::arduino {

// Every signal becomes a pin on its module, but only one with a resolved Arduino pin also gets a
// board pin and a net between the two.
SchematicDocument SchematicDocument::fromRobotWiring(const QJsonObject &pins)
{
    QJsonObject resolved;
    // If the table does not resolve, the empty object makes each signal look unwired, so the
    // modules are drawn without nets.
    if (!resolveUnoPins(QJsonValue(pins), &resolved))
        resolved = {};

    SchematicDocument document;
    document.title = QStringLiteral("Arduino Uno · подключение устройств робота");
    document.note = QStringLiteral("Сигналы модели. Питание и земля не заданы.");

    // The board is kept aside and put in front at the end, so the list counts only the other parts
    // while they are numbered: the first of them becomes U2.
    SchematicPart board;
    board.id = QStringLiteral("uno");
    board.type = QStringLiteral("arduino-uno");
    board.symbol = QStringLiteral("module");
    board.reference = QStringLiteral("U1");
    board.label = QStringLiteral("Arduino Uno");

    const QString driverId = QStringLiteral("driver");
    for (const UnoWiringGroup &group : unoRobotWiring()) {
        const bool drive = group.key.startsWith(QLatin1String("drive:"));
        const QString partId = drive ? driverId : QStringLiteral("device-%1").arg(document.parts.size());
        if (group.key != QLatin1String("drive:1")) {
            SchematicPart part;
            part.id = partId;
            part.symbol = QStringLiteral("module");
            part.reference = QStringLiteral("U%1").arg(document.parts.size() + 2);
            part.label = drive ? QStringLiteral("Драйвер L298N") : group.label;
            document.parts.append(part);
        }
        // The second drive group joins the driver the first one made.
        SchematicPart *device = nullptr;
        // The part is looked up again for each group, because appending one may move the list's
        // storage and leave an older pointer dangling.
        for (SchematicPart &part : document.parts)
            if (part.id == partId)
                device = &part;
        // A second drive group with no driver made before it is skipped.
        if (!device)
            continue;
        for (const UnoWiringSignal &signal : group.signalList) {
            device->pins.append({signal.id, signal.label});
            const QString pin = resolved.value(signal.id).toString();
            if (pin.isEmpty())
                continue;
            board.pins.append({pin, pin + QStringLiteral(" · ") + signal.constant});
            SchematicNet net;
            net.id = uniqueNetId(document.nets, QString());
            net.name = signal.constant;
            net.pins = {PinRef{board.id, pin}, PinRef{partId, signal.id}};
            document.nets.append(net);
        }
    }
    document.parts.prepend(board);
    arrangeSchematic(document);
    return document;
}

} // namespace studio::arduino
