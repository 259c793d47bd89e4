// NXT I2C devices: per-port register files with the servo controller's map,
// answered in the NXT firmware's status convention.

#include "simulation/RobotCommands.h"
#include "core/RobotKinds.h"

#include "world/World.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace studio {

namespace {

// Text that is not entirely a base 10 integer, such as "" or "0x10", gives 0.
int decimal(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    return ok ? n : 0;
}

// The range is checked before the cast because converting an out-of-range double to int is
// undefined. Fractions are cut off: 88.9 gives 88.
int jsonInt(const QJsonValue &v, int fallback)
{
    if (!v.isDouble())
        return fallback;
    const double d = v.toDouble();
    return std::isfinite(d) && d >= -2147483648.0 && d <= 2147483647.0 ? int(d) : fallback;
}

bool isNxt(const CommandCall &c)
{
    return robotController(c.runtime.robot) == Controller::Nxt;
}

void preload(QMap<int, int> &registers, const QJsonObject &settings, bool servo)
{
    // Registers written by earlier commands are lost here; only the settings determine the new
    // contents.
    registers.clear();
    const QJsonArray values = settings.value(QStringLiteral("simulationValues")).toArray();
    if (servo) {
        for (int i = 0; i < 8; ++i) {
            // Each servo value is split into a low and a high byte: the default 1500 is stored as
            // 220 in register 66 and 5 in register 67 for the first servo.
            const int v = jsonInt(values.at(i), 1500);
            registers[66 + 2 * i] = v & 0xFF;
            registers[67 + 2 * i] = (v >> 8) & 0xFF;
            registers[82 + i] = 0;
        }
        return;
    }
    // Other devices get consecutive registers from the configured first one. Positions outside 0
    // to 255 are skipped and values keep their low byte, so -1 becomes 255.
    const int first = jsonInt(settings.value(QStringLiteral("i2cRegister")), 0);
    for (int j = 0; j < values.size() && first + j <= 255; ++j)
        if (first + j >= 0)
            registers[first + j] = jsonInt(values.at(j), 0) & 0xFF;
}

// Arguments are the port, the number of bytes to read, and the bytes to write as hex: address,
// start register, then data. The reply is a status, "|" and the bytes read as hex.
QVariant nxtI2c(CommandCall &c)
{
    const QString busy = QStringLiteral("-32|");
    if (!isNxt(c))
        return busy;
    const int port = decimal(c.text(0));
    const int count = decimal(c.text(1));
    const QString text = c.text(2);
    // Four to 32 digits mean 2 to 16 bytes, so the address and start register read below are
    // present.
    bool hex = text.size() >= 4 && text.size() <= 32 && text.size() % 2 == 0;
    for (QChar ch : text)
        hex = hex && ch.unicode() < 128 && std::isxdigit(ch.unicode());
    if (count < 0 || count > 16 || !hex)
        return QStringLiteral("-19|");
    const QByteArray bytes = QByteArray::fromHex(text.toLatin1());

    QJsonObject sensor;
    bool found = false;
    for (const QJsonValue &v : c.runtime.robot.value(QStringLiteral("sensors")).toArray()) {
        const QJsonObject s = v.toObject();
        const QString type = s.value(QStringLiteral("type")).toString();
        if (jsonInt(s.value(QStringLiteral("port")), -1) == port
            && (type == QLatin1String("nxt_i2c") || type == QLatin1String("nxt_servo"))) {
            sensor = s;
            found = true;
            break;
        }
    }
    if (!found)
        return busy;
    const bool servo = sensor.value(QStringLiteral("type")).toString() == QLatin1String("nxt_servo");
    const QJsonObject settings = sensor.value(QStringLiteral("settings")).toObject();
    const int address = jsonInt(settings.value(QStringLiteral("i2cAddress7bit")),
                                servo ? 88 : jsonInt(settings.value(QStringLiteral("i2cAddress")), 1));
    // The 7-bit address sits in the upper bits of the first byte: 88 is expected as 176. Odd bytes
    // never match.
    if (quint8(bytes.at(0)) != 2 * address)
        return busy;

    QMap<int, int> &registers = c.runtime.i2cRegisters[port];
    const QByteArray settingsText = QJsonDocument(settings).toJson(QJsonDocument::Compact);
    // Remembers the settings these registers were filled from, per robot and port. Changed
    // settings refill the file; otherwise written values last from call to call.
    QByteArray &last = c.commands.i2cSettings[qMakePair(c.robotId, port)];
    // The world's reset empties the register files; preload again then too.
    if (settingsText != last || registers.isEmpty()) {
        last = settingsText;
        preload(registers, settings, servo);
    }
    // Data is written before the read, which begins at the same register. Numbers wrap at 256:
    // three bytes written from 254 land in 254, 255 and 0.
    const int start = quint8(bytes.at(1));
    for (int k = 2; k < bytes.size(); ++k)
        registers[(start + k - 2) % 256] = quint8(bytes.at(k));
    // A single byte written to registers 90 to 97 also sets that servo's two-byte value, in steps
    // of ten: 150 gives 1500, stored as 220 and 5. The largest, 2550, still fits in two bytes.
    if (servo && start >= 90 && start <= 97 && bytes.size() == 3) {
        const int i = start - 90;
        const int v = quint8(bytes.at(2)) * 10;
        registers[66 + 2 * i] = v & 0xFF;
        registers[67 + 2 * i] = v >> 8;
    }
    QByteArray read;
    for (int l = 0; l < count; ++l) {
        // One register without a value fails the whole read, though the bytes written above stay.
        // A count of 0 yields "0|".
        const auto it = registers.constFind((start + l) % 256);
        if (it == registers.constEnd())
            return busy;
        read.append(char(it.value()));
    }
    return QStringLiteral("0|") + QString::fromLatin1(read.toHex());
}

// Answers with the type of the first sensor configured on the port, whatever its kind; an empty
// text means no such sensor or another controller.
QVariant nxtSensorKind(CommandCall &c)
{
    if (!isNxt(c))
        return QString();
    const int port = decimal(c.text(0));
    for (const QJsonValue &v : c.runtime.robot.value(QStringLiteral("sensors")).toArray()) {
        const QJsonObject s = v.toObject();
        if (jsonInt(s.value(QStringLiteral("port")), -1) == port)
            return s.value(QStringLiteral("type")).toString();
    }
    return QString();
}

} // namespace

void addI2cCommands(CommandTable &t)
{
    t.insert(QStringLiteral("nxt_i2c"), nxtI2c);
    t.insert(QStringLiteral("nxt_sensor_kind"), nxtSensorKind);
}

} // namespace studio
