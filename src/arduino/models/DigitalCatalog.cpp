/*
 * Turns each row of the logic IC table into a component catalogue record. A record that already
 * exists under the same type is completed in place, otherwise a new one is appended, so running it
 * again adds no duplicates. Pins come from dipPins and the user's note from noteFor, both derived
 * from the row alone, so a new table row needs no change here.
 */
#include "arduino/components/ComponentDefinition.h"
#include "arduino/models/DigitalModels.h"
#include "arduino/models/ModelFamilies.h"

namespace studio::arduino {

namespace {

QString noteFor(const DigitalIc &ic)
{
    if (ic.type == QLatin1String("ic-pcf8574"))
        return QStringLiteral("I²C, адрес 0x20 + A2…A0; восемь квазидвунаправленных выводов, открытый сток SDA/INT. "
                              "Требуются подтяжки. Скорость ограничена шагом модели.");
    QString note = QStringLiteral("Питание и выводы корпуса; логика по таблице истинности. События считываются на "
                                  "шагах модели, задержки наносекунд и метастабильность не моделируются.");
    // A part without gates holds state, except the adder, which has none and so gets no start-up
    // remark.
    if (ic.gates.isEmpty() && ic.type != QLatin1String("ic-74hc283"))
        note += QStringLiteral(" Начальное состояние модели — 0; реальная микросхема без сброса может запускаться в "
                               "неопределённом состоянии.");
    // These fractions must agree with the thresholds in digitalInputLevel.
    if (ic.logic.startsWith(QLatin1String("schmitt-")))
        note += QStringLiteral(" Гистерезис входов приближённый: 0,35/0,65 напряжения питания.");
    return note;
}

QList<PinDefinition> dipPins(const DigitalIc &ic)
{
    QList<PinDefinition> pins;
    for (int n = 1; n <= ic.pinCount; ++n) {
        QString caption;
        if (n == ic.vccPin)
            caption = QStringLiteral("VCC — питание");
        else if (n == ic.gndPin)
            caption = QStringLiteral("GND — общий провод");
        else
            caption = ic.pinCaptions.value(n, QStringLiteral("NC — не подключать"));
        // The first half runs left to right along y = 30 and the second half returns along y = 0.
        // With 14 pins, pin 7 sits at x = 60, pin 8 above it at x = 60 and pin 14 at x = 0.
        const QPointF offset =
            n <= ic.pinCount / 2 ? QPointF(10.0 * (n - 1), 30) : QPointF(10.0 * (ic.pinCount - n), 0);
        pins.append({QString::number(n), QStringLiteral("%1: %2").arg(n).arg(caption), offset});
    }
    return pins;
}

} // namespace

void appendDigitalDefinitions(QList<ComponentDefinition> &catalog)
{
    for (const DigitalIc &ic : digitalIcTable()) {
        const QString part = ic.type.mid(3);
        ComponentDefinition *record = nullptr;
        for (ComponentDefinition &d : catalog) {
            if (d.type == ic.type) {
                record = &d;
                break;
            }
        }
        // Title, category and version are set for new records only; an existing record keeps its
        // own.
        if (!record) {
            ComponentDefinition d;
            d.type = ic.type;
            d.title = part.toUpper();
            d.category = QStringLiteral("Логика");
            d.version = 1;
            catalog.append(d);
            // Taken after the append, because growing the list can move its elements.
            record = &catalog.last();
        }
        record->model = QStringLiteral("digital-") + part;
        record->available = true;
        record->mountsOnBreadboard = true;
        record->pins = dipPins(ic);
        record->note = noteFor(ic);
        if (ic.type == QLatin1String("ic-pcf8574")) {
            // Package pins of SDA and SCL, matching the captions in the IC table.
            record->defaults.insert(QStringLiteral("_i2cSda"), QStringLiteral("15"));
            record->defaults.insert(QStringLiteral("_i2cScl"), QStringLiteral("14"));
        }
    }
}

} // namespace studio::arduino
