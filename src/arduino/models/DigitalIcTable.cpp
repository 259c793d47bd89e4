// The table of packaged logic ICs: pinouts, supply pins, gates and the
// captions of their pins.
#include "arduino/models/DigitalModels.h"

namespace studio::arduino {

namespace {

// Builds gates from pin lists whose last number is the output: {1, 2, 3} becomes inputs 1 and 2
// with output 3. Input order is kept, since gateCaptions letters the inputs by position.
QList<DigitalGate> gateSet(std::initializer_list<std::initializer_list<int>> gates)
{
    QList<DigitalGate> out;
    for (const auto &g : gates) {
        DigitalGate gate;
        gate.inputs = QList<int>(g.begin(), g.end());
        // Removes the output from the inputs as it reads it, so a list must never be empty.
        gate.output = gate.inputs.takeLast();
        out.append(gate);
    }
    return out;
}

// Maps pin numbers to caption text. The literals hold Cyrillic, hence the UTF-8 decoding. If a pin
// is listed twice, the later text replaces the earlier one.
QMap<int, QString> captions(std::initializer_list<std::pair<int, const char *>> list)
{
    QMap<int, QString> out;
    for (const auto &[pin, text] : list)
        out.insert(pin, QString::fromUtf8(text));
    return out;
}

// Derives captions from position: the gate's index gives the number and the input's index the
// letter. The third gate {9, 10, 8} yields 3A on pin 9, 3B on pin 10 and 3Y on pin 8. Reordering
// gates in a set therefore renames the pins the user sees.
QMap<int, QString> gateCaptions(const QList<DigitalGate> &gates)
{
    QMap<int, QString> out;
    for (int g = 0; g < gates.size(); ++g) {
        for (int i = 0; i < gates[g].inputs.size(); ++i)
            out.insert(gates[g].inputs[i],
                       QStringLiteral("%1%2 — вход").arg(g + 1).arg(QChar(QLatin1Char('A').unicode() + i)));
        out.insert(gates[g].output, QStringLiteral("%1Y — выход").arg(g + 1));
    }
    return out;
}

// Makes one table row. The three numbers after the name are pin count, supply pin and ground pin,
// in that order; swapping the last two would still compile and would reverse the chip's rails.
DigitalIc ic(const char *name, int pins, int vcc, int gnd, const char *logic = "", QList<DigitalGate> gates = {},
             QMap<int, QString> pinCaptions = {})
{
    DigitalIc d;
    d.type = QStringLiteral("ic-") + QString::fromLatin1(name);
    d.pinCount = pins;
    d.vccPin = vcc;
    d.gndPin = gnd;
    d.logic = QString::fromLatin1(logic);
    d.gates = gates;
    // Gates take precedence: captions passed along with a non-empty gate set are ignored.
    d.pinCaptions = gates.isEmpty() ? pinCaptions : gateCaptions(gates);
    const QLatin1StringView part(name);
    // Only parts with their own behaviour are listed. A gate part matches nothing and keeps the
    // default chip value; it is recognised by its gates instead. A new stateful part needs an
    // entry here as well as branches in advanceState and outputLevels.
    static const std::pair<const char *, DigitalChip> chips[] = {
        {"74hc73", DigitalChip::Hc73},     {"74hc74", DigitalChip::Hc74},   {"74hc75", DigitalChip::Hc75},
        {"74hc93", DigitalChip::Hc93},     {"74hc283", DigitalChip::Hc283}, {"74hc595", DigitalChip::Hc595},
        {"74hc4017", DigitalChip::Hc4017}, {"cd4511", DigitalChip::Cd4511}, {"pcf8574", DigitalChip::Pcf8574}};
    for (const auto &[chipName, chip] : chips) {
        if (part == QLatin1StringView(chipName))
            d.chip = chip;
    }
    // The prefix selects input hysteresis only; the gate function is read from the end of the same
    // string.
    d.schmitt = d.logic.startsWith(QLatin1String("schmitt-"));
    // Matching the ending lets "schmitt-nand" share the branch of "nand". The other names must
    // match exactly, and whatever non-empty text is left, such as "schmitt-not" or a misspelt
    // name, becomes Not. An empty name leaves the default, which is not consulted because such a
    // part has no gates.
    if (d.logic.endsWith(QLatin1String("nand")))
        d.gateLogic = DigitalLogic::Nand;
    else if (d.logic == QLatin1String("nor"))
        d.gateLogic = DigitalLogic::Nor;
    else if (d.logic == QLatin1String("and"))
        d.gateLogic = DigitalLogic::And;
    else if (d.logic == QLatin1String("or"))
        d.gateLogic = DigitalLogic::Or;
    else if (d.logic == QLatin1String("xor"))
        d.gateLogic = DigitalLogic::Xor;
    else if (!d.logic.isEmpty())
        d.gateLogic = DigitalLogic::Not;
    return d;
}

QList<DigitalIc> buildTable()
{
    // The gate sets are shared by parts with the same pinout and differ only in the logic name
    // given below. None of them uses pins 7 and 14, which carry ground and supply.
    const QList<DigitalGate> quad = gateSet({{1, 2, 3}, {4, 5, 6}, {9, 10, 8}, {12, 13, 11}});
    // Here the output comes before its inputs on the package, so the quad set cannot be reused:
    // pin 1 is an output, driven by pins 2 and 3.
    const QList<DigitalGate> quadNor = gateSet({{2, 3, 1}, {5, 6, 4}, {8, 9, 10}, {11, 12, 13}});
    // The first gate spans both sides of the package: inputs 1, 2 and 13, output 12.
    const QList<DigitalGate> triple = gateSet({{1, 2, 13, 12}, {3, 4, 5, 6}, {9, 10, 11, 8}});
    // Pins 3 and 11 belong to no gate, so they get no caption here and the catalogue shows them as
    // not connected.
    const QList<DigitalGate> dual = gateSet({{1, 2, 4, 5, 6}, {9, 10, 12, 13, 8}});
    // One input per gate, with the input and output order reversed on the far side: 9 drives 8,
    // while 1 drives 2.
    const QList<DigitalGate> hex = gateSet({{1, 2}, {3, 4}, {5, 6}, {9, 8}, {11, 10}, {13, 12}});
    // Types must stay unique, because lookups stop at the first match. Caption lists leave out the
    // supply pins, which the catalogue names itself, and the unconnected ones: for 74hc93 these
    // are 4, 6, 7 and 13. Supply pins are not always at the corners; 74hc73 has its supply on 4
    // and ground on 11. The pin numbers here are repeated in the per-chip functions of the models,
    // so the two must be changed together.
    return {
        ic("74hc00", 14, 14, 7, "nand", quad),
        ic("74hc02", 14, 14, 7, "nor", quadNor),
        ic("74hc08", 14, 14, 7, "and", quad),
        ic("74hc32", 14, 14, 7, "or", quad),
        ic("74hc86", 14, 14, 7, "xor", quad),
        ic("74hc04", 14, 14, 7, "not", hex),
        ic("74hc14", 14, 14, 7, "schmitt-not", hex),
        ic("74hc132", 14, 14, 7, "schmitt-nand", quad),
        ic("74hc10", 14, 14, 7, "nand", triple),
        ic("74hc11", 14, 14, 7, "and", triple),
        ic("74hc27", 14, 14, 7, "nor", triple),
        ic("74hc20", 14, 14, 7, "nand", dual),
        ic("74hc21", 14, 14, 7, "and", dual),
        ic("74hc73", 14, 4, 11, "", {},
           captions({{1, "1CP — такт, спад"},
                     {2, "/1R — сброс"},
                     {3, "1K — вход"},
                     {5, "2CP — такт, спад"},
                     {6, "/2R — сброс"},
                     {7, "2J — вход"},
                     {8, "/2Q — инверсный выход"},
                     {9, "2Q — выход"},
                     {10, "2K — вход"},
                     {12, "1Q — выход"},
                     {13, "/1Q — инверсный выход"},
                     {14, "1J — вход"}})),
        ic("74hc74", 14, 14, 7, "", {},
           captions({{1, "/1CLR — сброс"},
                     {2, "1D — данные"},
                     {3, "1CLK — такт, фронт"},
                     {4, "/1PRE — установка"},
                     {5, "1Q — выход"},
                     {6, "/1Q — инверсный выход"},
                     {8, "/2Q — инверсный выход"},
                     {9, "2Q — выход"},
                     {10, "/2PRE — установка"},
                     {11, "2CLK — такт, фронт"},
                     {12, "2D — данные"},
                     {13, "/2CLR — сброс"}})),
        ic("74hc75", 16, 5, 12, "", {},
           captions({{1, "/1Q — инверсный выход"},
                     {2, "1D — данные"},
                     {3, "2D — данные"},
                     {4, "LE34 — разрешение 3/4"},
                     {6, "3D — данные"},
                     {7, "4D — данные"},
                     {8, "/4Q — инверсный выход"},
                     {9, "4Q — выход"},
                     {10, "3Q — выход"},
                     {11, "/3Q — инверсный выход"},
                     {13, "LE12 — разрешение 1/2"},
                     {14, "/2Q — инверсный выход"},
                     {15, "2Q — выход"},
                     {16, "1Q — выход"}})),
        ic("74hc93", 14, 5, 10, "", {},
           captions({{1, "CP1 — такт делителя 8, спад"},
                     {2, "MR1 — сброс"},
                     {3, "MR2 — сброс"},
                     {8, "Q2 — выход"},
                     {9, "Q1 — выход"},
                     {11, "Q3 — выход"},
                     {12, "Q0 — выход делителя 2"},
                     {14, "CP0 — такт делителя 2, спад"}})),
        ic("74hc283", 16, 16, 8, "", {},
           captions({{1, "S2 — сумма, бит 2"},
                     {2, "B2 — вход, бит 2"},
                     {3, "A2 — вход, бит 2"},
                     {4, "S1 — сумма, бит 1"},
                     {5, "A1 — вход, бит 1"},
                     {6, "B1 — вход, бит 1"},
                     {7, "C0 — перенос на входе"},
                     {9, "C4 — перенос на выходе"},
                     {10, "S4 — сумма, бит 4"},
                     {11, "B4 — вход, бит 4"},
                     {12, "A4 — вход, бит 4"},
                     {13, "S3 — сумма, бит 3"},
                     {14, "A3 — вход, бит 3"},
                     {15, "B3 — вход, бит 3"}})),
        ic("74hc595", 16, 16, 8, "", {},
           captions({{1, "QB — выход 1"},
                     {2, "QC — выход 2"},
                     {3, "QD — выход 3"},
                     {4, "QE — выход 4"},
                     {5, "QF — выход 5"},
                     {6, "QG — выход 6"},
                     {7, "QH — выход 7"},
                     {9, "QH′ — последовательный выход"},
                     {10, "/SRCLR — сброс сдвига"},
                     {11, "SRCLK — такт сдвига"},
                     {12, "RCLK — защёлкнуть выходы"},
                     {13, "/OE — разрешить выходы"},
                     {14, "SER — последовательный вход"},
                     {15, "QA — выход 0"}})),
        ic("74hc4017", 16, 16, 8, "", {},
           captions({{1, "Q5 — выход 5"},
                     {2, "Q1 — выход 1"},
                     {3, "Q0 — выход 0"},
                     {4, "Q2 — выход 2"},
                     {5, "Q6 — выход 6"},
                     {6, "Q7 — выход 7"},
                     {7, "Q3 — выход 3"},
                     {9, "Q8 — выход 8"},
                     {10, "Q4 — выход 4"},
                     {11, "Q9 — выход 9"},
                     {12, "/Q5–9 — перенос"},
                     {13, "CP1 — запрет / такт по спаду"},
                     {14, "CP0 — такт по фронту"},
                     {15, "MR — сброс"}})),
        ic("cd4511", 16, 16, 8, "", {},
           captions({{1, "B — BCD, бит 1"},
                     {2, "C — BCD, бит 2"},
                     {3, "/LT — проверка сегментов"},
                     {4, "/BL — погасить сегменты"},
                     {5, "LE — запомнить цифру"},
                     {6, "D — BCD, бит 3"},
                     {7, "A — BCD, бит 0"},
                     {9, "e — сегмент"},
                     {10, "d — сегмент"},
                     {11, "c — сегмент"},
                     {12, "b — сегмент"},
                     {13, "a — сегмент"},
                     {14, "g — сегмент"},
                     {15, "f — сегмент"}})),
        ic("pcf8574", 16, 16, 8, "", {},
           captions({{1, "A0 — адрес, бит 0"},
                     {2, "A1 — адрес, бит 1"},
                     {3, "A2 — адрес, бит 2"},
                     {4, "P0 — вход/выход"},
                     {5, "P1 — вход/выход"},
                     {6, "P2 — вход/выход"},
                     {7, "P3 — вход/выход"},
                     {9, "P4 — вход/выход"},
                     {10, "P5 — вход/выход"},
                     {11, "P6 — вход/выход"},
                     {12, "P7 — вход/выход"},
                     {13, "/INT — прерывание, открытый сток"},
                     {14, "SCL — такт I²C"},
                     {15, "SDA — данные I²C"}})),
    };
}

} // namespace

// Builds the table on the first call and returns the same constant list afterwards. Its rows never
// move or change, which is what lets findDigitalIc hand out pointers to them.
const QList<DigitalIc> &digitalIcTable()
{
    static const QList<DigitalIc> table = buildTable();
    return table;
}

// Returns the row for a type, or null if there is none. The row belongs to the table, so the
// caller must not delete it.
const DigitalIc *findDigitalIc(const QString &type)
{
    // Every part is asked; the table's types all begin with "ic-".
    if (!type.startsWith(QLatin1String("ic-")))
        return nullptr;
    // A part is asked several times a pass: the last type found is kept.
    thread_local const DigitalIc *last = nullptr;
    // The comparison makes a stale entry harmless: another type simply falls through to the
    // search. The variable is per thread, so no lock is needed.
    if (last && last->type == type)
        return last;
    // A type with the right prefix but no row walks the whole table on each call, because misses
    // are not remembered.
    for (const DigitalIc &ic : digitalIcTable()) {
        if (ic.type == type) {
            last = &ic;
            return &ic;
        }
    }
    return nullptr;
}

} // namespace studio::arduino
