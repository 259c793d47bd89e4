/*
 * Builds the definitions of Arduino boards and breadboards from a few numbers instead of listing
 * every pin by hand. Each function lays out the pins with their offsets from the component's
 * origin, gathers the default parameters, and returns a definition with a category, a model name
 * and a note. Wires refer to pins by the names generated here, so changing the naming scheme
 * breaks the links in stored circuits.
 */
#include "arduino/components/BoardDefinitions.h"

namespace studio::arduino {

ComponentDefinition boardDefinition(const QString &type, const QString &title, int digitalPins, int analogPins,
                                    const QString &mcu, const QString &fqbn)
{
    // Larger boards wrap after 27 pins: D26 sits at (312, 0) and D27 at (0, 110). With 14 pins or
    // fewer there is a single row at y 0.
    const int perRow = digitalPins > 14 ? 27 : 14;
    QList<PinDefinition> pins;
    for (int i = 0; i < digitalPins; ++i) {
        const QString name = QStringLiteral("D%1").arg(i);
        pins.append({name, name, QPointF((i % perRow) * 12, (i / perRow) * 110)});
    }
    // The analog row has to clear the second digital row at y 110 on larger boards, hence 140
    // there and 90 on small ones.
    const double analogY = digitalPins > 14 ? 140 : 90;
    for (int j = 0; j < analogPins; ++j) {
        const QString name = QStringLiteral("A%1").arg(j);
        pins.append({name, name, QPointF(j * 12, analogY)});
    }
    pins.append({QStringLiteral("5V"), QStringLiteral("5V"), QPointF(110, 55)});
    pins.append({QStringLiteral("3V3"), QStringLiteral("3V3"), QPointF(135, 55)});
    pins.append({QStringLiteral("GND"), QStringLiteral("GND"), QPointF(160, 55)});
    QJsonObject defaults{{QStringLiteral("mcu"), mcu},
                         {QStringLiteral("fqbn"), fqbn},
                         {QStringLiteral("frequency"), 16000000},
                         {QStringLiteral("voltage"), 5.0},
                         {QStringLiteral("usbPowered"), true}};
    ComponentDefinition d(type, title, QStringLiteral("Платы"), QStringLiteral("arduino"), pins, defaults);
    d.note = QStringLiteral("Питание и AVR: режимы прошивки проверяются отдельно");
    return d;
}

ComponentDefinition breadboardDefinition(const QString &type, const QString &title, int rows, bool rails)
{
    static const QString minus = QString(QChar(0x2212));
    QList<PinDefinition> pins;
    pins.reserve(rows * (rails ? 14 : 10));
    for (int i = 1; i <= rows; ++i) {
        const double x = (i - 1) * 10;
        for (int j = 0; j < 10; ++j) {
            const QString name = QString(QChar(QLatin1Char('A').unicode() + j)) + QString::number(i);
            // Columns F to J shift by one step to leave the centre gap: E lies at y 40 and F at y
            // 60.
            pins.append({name, name, QPointF(x, (j + (j > 4 ? 1 : 0)) * 10)});
        }
        if (rails) {
            const QString n = QString::number(i);
            // The first string carries the row number and so is unique, as in L+7; the second is a
            // bare sign shared by the whole rail. The holes A to J span y 0 to 100, so the rails
            // lie outside them.
            pins.append({QStringLiteral("L+") + n, QStringLiteral("+"), QPointF(x, -30)});
            pins.append({QStringLiteral("L-") + n, minus, QPointF(x, -20)});
            pins.append({QStringLiteral("R+") + n, QStringLiteral("+"), QPointF(x, 120)});
            pins.append({QStringLiteral("R-") + n, minus, QPointF(x, 130)});
        }
    }
    QJsonObject defaults{{QStringLiteral("rows"), rows},
                         {QStringLiteral("rails"), rails},
                         {QStringLiteral("railSplitAt"), rows > 30 ? 32 : 0}};
    ComponentDefinition d(type, title, QStringLiteral("Макетные платы"), QStringLiteral("breadboard"), pins, defaults);
    d.note = rows > 30 ? QStringLiteral("Группы A–E/F–J; шины разделены между 31 и 32")
                       : QStringLiteral("Группы A–E/F–J; непрерывные отдельные шины");
    return d;
}

} // namespace studio::arduino
