#include "arduino/models/DigitalModels.h"
#include "arduino/models/I2cBus.h"

#include "arduino/components/ComponentDefinition.h"
#include "arduino/models/ModelFamilies.h"
#include "arduino/models/ModelKeys.h"
#include "arduino/models/ModelParameters.h"
#include "arduino/models/ModelPins.h"
#include "arduino/models/ModelStamps.h"
#include "core/Localization.h"

#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <bit>
#include <cmath>

namespace studio::arduino {

namespace {

using Context = CircuitModelContext;

// Names built once per pin number: the models ask for them on every pass.
struct PinNames
{
    static constexpr int kCount = 64;
    StateKey input[kCount];
    QString pin[kCount];
    PinNames()
    {
        for (int i = 0; i < kCount; ++i) {
            input[i] = StateKey(QStringLiteral("in%1").arg(i));
            pin[i] = QStringLiteral("pin%1").arg(i);
        }
    }
};

const PinNames &pinNames()
{
    static const PinNames names;
    return names;
}

StateKey inKey(int pin)
{
    return pin >= 0 && pin < PinNames::kCount ? pinNames().input[pin] : StateKey(QStringLiteral("in%1").arg(pin));
}

QString pinValueKey(int pin)
{
    return pin >= 0 && pin < PinNames::kCount ? pinNames().pin[pin] : QStringLiteral("pin%1").arg(pin);
}

QList<DigitalGate> gateSet(std::initializer_list<std::initializer_list<int>> gates)
{
    QList<DigitalGate> out;
    for (const auto &g : gates) {
        DigitalGate gate;
        gate.inputs = QList<int>(g.begin(), g.end());
        gate.output = gate.inputs.takeLast();
        out.append(gate);
    }
    return out;
}

QMap<int, QString> captions(std::initializer_list<std::pair<int, const char *>> list)
{
    QMap<int, QString> out;
    for (const auto &[pin, text] : list)
        out.insert(pin, QString::fromUtf8(text));
    return out;
}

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
    d.pinCaptions = gates.isEmpty() ? pinCaptions : gateCaptions(gates);
    const QLatin1StringView part(name);
    static const std::pair<const char *, DigitalChip> chips[] = {
        {"74hc73", DigitalChip::Hc73},     {"74hc74", DigitalChip::Hc74},   {"74hc75", DigitalChip::Hc75},
        {"74hc93", DigitalChip::Hc93},     {"74hc283", DigitalChip::Hc283}, {"74hc595", DigitalChip::Hc595},
        {"74hc4017", DigitalChip::Hc4017}, {"cd4511", DigitalChip::Cd4511}, {"pcf8574", DigitalChip::Pcf8574}};
    for (const auto &[chipName, chip] : chips) {
        if (part == QLatin1StringView(chipName))
            d.chip = chip;
    }
    d.schmitt = d.logic.startsWith(QLatin1String("schmitt-"));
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
    const QList<DigitalGate> quad = gateSet({{1, 2, 3}, {4, 5, 6}, {9, 10, 8}, {12, 13, 11}});
    const QList<DigitalGate> quadNor = gateSet({{2, 3, 1}, {5, 6, 4}, {8, 9, 10}, {11, 12, 13}});
    const QList<DigitalGate> triple = gateSet({{1, 2, 13, 12}, {3, 4, 5, 6}, {9, 10, 11, 8}});
    const QList<DigitalGate> dual = gateSet({{1, 2, 4, 5, 6}, {9, 10, 12, 13, 8}});
    const QList<DigitalGate> hex = gateSet({{1, 2}, {3, 4}, {5, 6}, {9, 8}, {11, 10}, {13, 12}});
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

bool schmitt(const DigitalIc &ic)
{
    return ic.schmitt;
}

// The ground potential and the supply above it, read once for the several
// pins a model looks at.
struct Rails
{
    double ground = 0;
    double supply = 0;
    const PinHandle *pins = nullptr; // of "0".."63", for the pins looked at after
};

// Pins "0".."63" by number, looked up once per part: a model reads many
// pins a pass, each then without a lookup of its own.
const char *const kIcPinNames[] = {"0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12",
                                   "13", "14", "15", "16", "17", "18", "19", "20", "21", "22", "23", "24", "25",
                                   "26", "27", "28", "29", "30", "31", "32", "33", "34", "35", "36", "37", "38",
                                   "39", "40", "41", "42", "43", "44", "45", "46", "47", "48", "49", "50", "51",
                                   "52", "53", "54", "55", "56", "57", "58", "59", "60", "61", "62", "63"};
constexpr int kIcPinCount = int(std::size(kIcPinNames));

const PinHandle *icPins(const Context &c)
{
    return pinHandles(c, kIcPinNames);
}

PinHandle pinOf(const Context &c, const PinHandle *pins, int pin)
{
    return pin >= 0 && pin < kIcPinCount ? pins[pin] : icPin(c, pin);
}

Rails rails(const Context &c, const DigitalIc &ic)
{
    const PinHandle *pins = icPins(c);
    const double ground = c.potentialAt(pinOf(c, pins, ic.gndPin));
    return {ground, c.potentialAt(pinOf(c, pins, ic.vccPin)) - ground, pins};
}

// The plain level of a pin now.
bool level(const Context &c, const Rails &r, int pin)
{
    return c.potentialAt(pinOf(c, r.pins, pin)) - r.ground > 0.5 * r.supply;
}

void stampOutput(const Context &c, const PinHandle *pins, int vccPin, int gndPin, int pin, bool high, double ohms)
{
    stampResistorAt(c, pinOf(c, pins, pin), pinOf(c, pins, high ? vccPin : gndPin), ohms);
}

bool level(const Context &c, const DigitalIc &ic, int pin)
{
    return level(c, rails(c, ic), pin);
}

int bits(const Context &c, const Rails &r, std::initializer_list<int> pins)
{
    int value = 0, bit = 0;
    for (int pin : pins)
        value |= (level(c, r, pin) ? 1 : 0) << bit++;
    return value;
}

int bits(const Context &c, const DigitalIc &ic, std::initializer_list<int> pins)
{
    return bits(c, rails(c, ic), pins);
}

int stored(const Context &c, StateKey key)
{
    return int(c.state->values.value(key, 0.0));
}

bool storedBit(const Context &c, StateKey key)
{
    return c.state->values.value(key, 0.0) > 0.5;
}

const StateKey kQKeys[] = {StateKey(QStringLiteral("q0")), StateKey(QStringLiteral("q1")),
                           StateKey(QStringLiteral("q2")), StateKey(QStringLiteral("q3"))};
StateKey qKey(int k)
{
    return kQKeys[k];
}
const StateKey kCounterA{QStringLiteral("a")};
const StateKey kCounterB{QStringLiteral("b")};
const StateKey kShiftKey{QStringLiteral("shift")};
const StateKey kShiftLatchKey{QStringLiteral("latch")};
const StateKey kCountKey{QStringLiteral("count")};
const StateKey kDigitKey{QStringLiteral("digit")};

double outputResistance(const Context &c)
{
    return std::clamp(parameterNumber(*c.parameters, QStringLiteral("outputResistance"), 25), 1.0, 1e6);
}

// Output pin -> level in ascending pin order, as a QMap<int, bool> holds
// them, without allocating: no IC of the table drives more than 11 pins.
class OutputLevels
{
public:
    void insert(int pin, bool high)
    {
        int i = 0;
        while (i < m_count && m_pins[i] < pin)
            ++i;
        if (i < m_count && m_pins[i] == pin) {
            m_high[i] = high;
            return;
        }
        Q_ASSERT(m_count < kCapacity);
        if (m_count == kCapacity)
            return;
        for (int j = m_count; j > i; --j) {
            m_pins[j] = m_pins[j - 1];
            m_high[j] = m_high[j - 1];
        }
        m_pins[i] = pin;
        m_high[i] = high;
        ++m_count;
    }
    int size() const { return m_count; }
    int pin(int i) const { return m_pins[i]; }
    bool high(int i) const { return m_high[i]; }

private:
    static constexpr int kCapacity = 16;
    int m_count = 0;
    int m_pins[kCapacity] = {};
    bool m_high[kCapacity] = {};
};

// What the stamps and updates read of a part's kind and parameters, once
// per part: its IC (none for a part of no IC kind) and output resistance.
struct DigitalPart
{
    const DigitalIc *ic = nullptr;
    double outputResistance = 25;
};

const char kPartTag = 0;

const DigitalPart &digitalPart(const Context &c, DigitalPart &local)
{
    const auto read = [&c] {
        DigitalPart p;
        p.ic = findDigitalIc(c.component->type);
        if (p.ic)
            p.outputResistance = outputResistance(c);
        return p;
    };
    if (!c.slot)
        return local = read();
    if (const DigitalPart *kept = c.slot->find<DigitalPart>(&kPartTag))
        return *kept;
    return c.slot->keep(&kPartTag, read());
}

// "pin0".."pin63": the names of the per-pin values, made into part keys once.
const char *const kPinValueNames[] = {
    "pin0",  "pin1",  "pin2",  "pin3",  "pin4",  "pin5",  "pin6",  "pin7",  "pin8",  "pin9",  "pin10", "pin11", "pin12",
    "pin13", "pin14", "pin15", "pin16", "pin17", "pin18", "pin19", "pin20", "pin21", "pin22", "pin23", "pin24", "pin25",
    "pin26", "pin27", "pin28", "pin29", "pin30", "pin31", "pin32", "pin33", "pin34", "pin35", "pin36", "pin37", "pin38",
    "pin39", "pin40", "pin41", "pin42", "pin43", "pin44", "pin45", "pin46", "pin47", "pin48", "pin49", "pin50", "pin51",
    "pin52", "pin53", "pin54", "pin55", "pin56", "pin57", "pin58", "pin59", "pin60", "pin61", "pin62", "pin63"};
static_assert(std::size(kPinValueNames) == PinNames::kCount);

void outputLevels(const Context &c, const DigitalIc &ic, OutputLevels &out);

void gateLevels(const Context &c, const DigitalIc &ic, OutputLevels &out)
{
    const bool hysteresis = schmitt(ic);
    for (const DigitalGate &g : ic.gates) {
        bool all = true, any = false, parity = false;
        for (int pin : g.inputs) {
            const bool high = digitalInputLevel(c, ic, pin, hysteresis).high;
            all = all && high;
            any = any || high;
            parity = parity != high;
        }
        bool y;
        switch (ic.gateLogic) {
        case DigitalLogic::Nand: y = !all; break;
        case DigitalLogic::And: y = all; break;
        case DigitalLogic::Or: y = any; break;
        case DigitalLogic::Xor: y = parity; break;
        default: y = !any; break;
        }
        out.insert(g.output, y);
    }
}

constexpr int kSegmentPatterns[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// Two J-K flip-flops clocked on the falling edge, each with its own reset.
void advanceHc73(const Context &c, const DigitalIc &ic)
{
    auto &values = c.state->values;
    const int cp[] = {1, 5}, r[] = {2, 6}, j[] = {14, 7}, kk[] = {3, 10};
    for (int k = 0; k < 2; ++k) {
        bool q = storedBit(c, qKey(k));
        if (!level(c, ic, r[k]))
            q = false;
        else if (digitalFallingEdge(c, ic, cp[k])) {
            const bool jh = level(c, ic, j[k]), kh = level(c, ic, kk[k]);
            if (jh && kh)
                q = !q;
            else if (jh)
                q = true;
            else if (kh)
                q = false;
        }
        values.insert(qKey(k), q ? 1 : 0);
    }
}

// Two D flip-flops clocked on the rising edge, with clear and preset.
void advanceHc74(const Context &c, const DigitalIc &ic)
{
    auto &values = c.state->values;
    const int clk[] = {3, 11}, clr[] = {1, 13}, pre[] = {4, 10}, d[] = {2, 12};
    for (int k = 0; k < 2; ++k) {
        const bool clearLow = !level(c, ic, clr[k]), presetLow = !level(c, ic, pre[k]);
        bool q = storedBit(c, qKey(k));
        if (clearLow)
            q = false;
        else if (presetLow)
            q = true;
        else if (digitalRisingEdge(c, ic, clk[k]))
            q = level(c, ic, d[k]);
        values.insert(qKey(k), q ? 1 : 0);
        if (clearLow && presetLow)
            c.solution->warnings.append(Localization::tr(
                "74HC74: одновременно активны установка и сброс; состояние после их снятия не определено "
                "реальной микросхемой."));
    }
}

// Four D latches, transparent in pairs while their enable is high.
void advanceHc75(const Context &c, const DigitalIc &ic)
{
    auto &values = c.state->values;
    const int d[] = {2, 3, 6, 7}, enable[] = {13, 13, 4, 4};
    for (int k = 0; k < 4; ++k) {
        if (level(c, ic, enable[k]))
            values.insert(qKey(k), level(c, ic, d[k]) ? 1 : 0);
    }
}

// A divide-by-2 and a divide-by-8 counter on falling edges, reset together.
void advanceHc93(const Context &c, const DigitalIc &ic)
{
    auto &values = c.state->values;
    if (level(c, ic, 2) && level(c, ic, 3)) {
        values.insert(kCounterA, 0);
        values.insert(kCounterB, 0);
    } else {
        if (digitalFallingEdge(c, ic, 14))
            values.insert(kCounterA, storedBit(c, kCounterA) ? 0 : 1);
        if (digitalFallingEdge(c, ic, 1))
            values.insert(kCounterB, (stored(c, kCounterB) + 1) & 7);
    }
}

// The shift register and its output latch, each on its own clock.
void advanceHc595(const Context &c, const DigitalIc &ic)
{
    auto &values = c.state->values;
    const bool cleared = !level(c, ic, 10);
    const int t = cleared ? 0 : stored(c, kShiftKey);
    int next = t;
    if (!cleared && digitalRisingEdge(c, ic, 11))
        next = ((t << 1) | (level(c, ic, 14) ? 1 : 0)) & 0xFF;
    if (digitalRisingEdge(c, ic, 12))
        values.insert(kShiftLatchKey, t);
    values.insert(kShiftKey, next);
}

// The decade counter: a rising edge of CP0 while CP1 is low, or a falling
// edge of CP1 while CP0 is high, counts.
void advanceHc4017(const Context &c, const DigitalIc &ic)
{
    auto &values = c.state->values;
    if (level(c, ic, 15)) {
        values.insert(kCountKey, 0);
    } else {
        const bool counted =
            (digitalRisingEdge(c, ic, 14) && !level(c, ic, 13)) || (digitalFallingEdge(c, ic, 13) && level(c, ic, 14));
        if (counted)
            values.insert(kCountKey, (stored(c, kCountKey) + 1) % 10);
    }
}

// The decoder's digit, followed while LE is low.
void advanceCd4511(const Context &c, const DigitalIc &ic)
{
    if (!level(c, ic, 5))
        c.state->values.insert(kDigitKey, bits(c, ic, {7, 1, 2, 6}));
}

void advanceState(const Context &c, const DigitalIc &ic)
{
    if (ic.chip == DigitalChip::Hc73)
        advanceHc73(c, ic);
    else if (ic.chip == DigitalChip::Hc74)
        advanceHc74(c, ic);
    else if (ic.chip == DigitalChip::Hc75)
        advanceHc75(c, ic);
    else if (ic.chip == DigitalChip::Hc93)
        advanceHc93(c, ic);
    else if (ic.chip == DigitalChip::Hc595)
        advanceHc595(c, ic);
    else if (ic.chip == DigitalChip::Hc4017)
        advanceHc4017(c, ic);
    else if (ic.chip == DigitalChip::Cd4511)
        advanceCd4511(c, ic);
}

// Clears the model state but the damage model's keys.
void erase(CircuitModelState &state)
{
    const StateKey kept[] = {kDamageDoseKey, kDamageFailedKey, kDamageReasonKey};
    CircuitModelState next;
    for (const StateKey key : kept) {
        if (state.values.contains(key))
            next.values.insert(key, state.values.value(key));
        if (state.texts.contains(key))
            next.texts.insert(key, state.texts.value(key));
        if (state.bytes.contains(key))
            next.bytes.insert(key, state.bytes.value(key));
    }
    state = next;
}

constexpr int kPortPins[8] = {4, 5, 6, 7, 9, 10, 11, 12};
const StateKey kLatchKey{QStringLiteral("pcf/latch")};
const StateKey kPortsKey{QStringLiteral("pcf/ports")};
const StateKey kInterruptKey{QStringLiteral("pcf/interrupt")};
const StateKey kIgnoreKey{QStringLiteral("pcf/ignoreChange")};
const StateKey kBridgeKey{QStringLiteral("pcf/bridgeAddressed")};
const QString kBusPrefix = QStringLiteral("i2c/");

bool sameBits(double a, double b)
{
    return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
}

int latchOf(const CircuitModelState &state)
{
    return int(state.values.value(kLatchKey, 255.0)) & 0xFF;
}

bool bridged(const CircuitModelState &state)
{
    return state.values.value(kBridgeKey, 0.0) > 0.5;
}

int portByte(const Context &c, const Rails &r)
{
    int ports = 0;
    for (int i = 0; i < 8; ++i)
        ports |= (level(c, r, kPortPins[i]) ? 1 : 0) << i;
    return ports;
}

int pcf8574Address(const Context &c, const Rails &r)
{
    return 0x20 + bits(c, r, {1, 2, 3});
}

int readPorts(const Context &c, const Rails &r)
{
    const int ports = portByte(c, r);
    c.state->values.insert(kPortsKey, ports);
    c.state->values.insert(kInterruptKey, 0);
    return ports;
}

// Its state is read through stampStateValue only (see stampStateTracked).
void stampPcf8574(const Context &c, const DigitalIc &ic)
{
    static const StateKey lowKey{kBusPrefix + QStringLiteral("low")};
    const int latch = int(stampStateValue(c, kLatchKey, 255.0)) & 0xFF;
    const PinHandle *pins = icPins(c);
    for (int i = 0; i < 8; ++i) {
        const bool high = (latch >> i) & 1;
        stampOutput(c, pins, ic.vccPin, ic.gndPin, kPortPins[i], high, high ? 50000 : 25);
    }
    if (stampStateValue(c, lowKey, 0) != 0)
        stampResistorAt(c, pins[15], pinOf(c, pins, ic.gndPin), 0.05);
    if (stampStateValue(c, kInterruptKey, 0.0) > 0.5)
        stampResistorAt(c, pins[13], pinOf(c, pins, ic.gndPin), 25);
}

void updatePcf8574(const Context &c, const Rails &r)
{
    auto &values = c.state->values;
    const int ports = portByte(c, r);
    const int latch = latchOf(*c.state);
    // Read before any write: a write may copy the map.
    const auto end = values.cend();
    const auto portsAt = values.constFind(kPortsKey);
    const auto ignoreAt = values.constFind(kIgnoreKey);
    const bool portsHeld = portsAt != end && sameBits(*portsAt, ports);
    const bool ignoreHeld = ignoreAt != end && sameBits(*ignoreAt, 0);
    const int previous = portsAt != end ? int(*portsAt) : ports;
    if (!((ignoreAt != end ? *ignoreAt : 0.0) > 0.5) && (latch & (ports ^ previous) & 0xFF) != 0)
        setStateValue(values, kInterruptKey, 1);
    // As setStateValue, from the values read above.
    if (!ignoreHeld)
        values.insert(kIgnoreKey, 0);
    if (!portsHeld)
        values.insert(kPortsKey, ports);
    const bool scl = level(c, r, 14), sda = level(c, r, 15);
    const int address = pcf8574Address(c, r);
    if (bridged(*c.state)) {
        // The byte-level transfer carries this transaction: follow the
        // levels only, never answer and never pull SDA.
        decodeI2cBus(*c.state, scl, sda, address, I2cDeviceCallbacks{}, kBusPrefix);
        static const StateKey lowKey{kBusPrefix + QStringLiteral("low")};
        setStateValue(values, lowKey, 0);
    } else {
        I2cDeviceCallbacks device;
        device.write = [&c](int byte) {
            pcf8574WriteLatch(c, byte);
            return true;
        };
        device.read = [&c, &r]() { return readPorts(c, r); };
        decodeI2cBus(*c.state, scl, sda, address, device, kBusPrefix);
    }
    // In ascending key order: "<id>", "<id>/P0".."<id>/P7", address, latch, ports.
    static const char *const kNames[] = {"P0", "P1", "P2", "P3", "P4", "P5", "P6", "P7", "address", "latch", "ports"};
    const QString *keys = partKeys(c, kNames);
    AscendingInserts out(c.solution->values, c.component->id);
    out.insert(c.component->id, ports);
    for (int i = 0; i < 8; ++i)
        out.insert(keys[i], (ports >> i) & 1);
    out.insert(keys[8], address);
    out.insert(keys[9], latchOf(*c.state));
    out.insert(keys[10], ports);
}

} // namespace

const QList<DigitalIc> &digitalIcTable()
{
    static const QList<DigitalIc> table = buildTable();
    return table;
}

const DigitalIc *findDigitalIc(const QString &type)
{
    // Every part is asked; the table's types all begin with "ic-".
    if (!type.startsWith(QLatin1String("ic-")))
        return nullptr;
    // A part is asked several times a pass: the last type found is kept.
    thread_local const DigitalIc *last = nullptr;
    if (last && last->type == type)
        return last;
    for (const DigitalIc &ic : digitalIcTable()) {
        if (ic.type == type) {
            last = &ic;
            return &ic;
        }
    }
    return nullptr;
}

bool digitalSupplyInRange(const DigitalIc &ic, double volts)
{
    if (!std::isfinite(volts))
        return false;
    if (ic.chip == DigitalChip::Cd4511)
        return volts >= 3 && volts <= 15;
    if (ic.chip == DigitalChip::Pcf8574)
        return volts >= 2.5 && volts <= 6;
    return volts >= 2 && volts <= 6;
}

double digitalSupplyVoltage(const CircuitModelContext &c, const DigitalIc &ic)
{
    return rails(c, ic).supply;
}

bool storedInputLevel(const CircuitModelState &state, int pin, bool fallback)
{
    const auto it = state.values.constFind(inKey(pin));
    return it == state.values.constEnd() ? fallback : it.value() > 0.5;
}

DigitalInputLevel digitalInputLevel(const CircuitModelContext &c, const DigitalIc &ic, int pin, bool hysteresis)
{
    const Rails r = rails(c, ic);
    const double s = r.supply;
    const double v = c.potentialAt(pinOf(c, r.pins, pin)) - r.ground;
    if (!hysteresis)
        return {v > 0.5 * s, 0.5 * s};
    if (storedInputLevel(*c.state, pin, false))
        return {v > 0.35 * s, 0.35 * s};
    return {v >= 0.65 * s, 0.65 * s};
}

bool digitalRisingEdge(const CircuitModelContext &c, const DigitalIc &ic, int pin)
{
    return c.state->values.contains(inKey(pin)) && !storedInputLevel(*c.state, pin, false) && level(c, ic, pin);
}

bool digitalFallingEdge(const CircuitModelContext &c, const DigitalIc &ic, int pin)
{
    return storedInputLevel(*c.state, pin, false) && !level(c, ic, pin);
}

QMap<int, bool> digitalOutputLevels(const CircuitModelContext &c, const DigitalIc &ic)
{
    OutputLevels levels;
    outputLevels(c, ic, levels);
    QMap<int, bool> out;
    for (int i = 0; i < levels.size(); ++i)
        out.insert(levels.pin(i), levels.high(i));
    return out;
}

namespace {

void hc73Levels(const Context &c, const DigitalIc &ic, OutputLevels &out)
{
    const int r[] = {2, 6}, q[] = {12, 9}, nq[] = {13, 8};
    for (int k = 0; k < 2; ++k) {
        const bool high = level(c, ic, r[k]) && storedBit(c, qKey(k));
        out.insert(q[k], high);
        out.insert(nq[k], !high);
    }
}

// Clear and preset act at once; both low drive Q and /Q high.
void hc74Levels(const Context &c, const DigitalIc &ic, OutputLevels &out)
{
    const int clr[] = {1, 13}, pre[] = {4, 10}, q[] = {5, 9}, nq[] = {6, 8};
    for (int k = 0; k < 2; ++k) {
        const bool clearHigh = level(c, ic, clr[k]), presetHigh = level(c, ic, pre[k]);
        if (!clearHigh) {
            out.insert(q[k], !presetHigh);
            out.insert(nq[k], true);
        } else if (!presetHigh) {
            out.insert(q[k], true);
            out.insert(nq[k], false);
        } else {
            const bool bit = storedBit(c, qKey(k));
            out.insert(q[k], bit);
            out.insert(nq[k], !bit);
        }
    }
}

// An enabled latch shows its input at once.
void hc75Levels(const Context &c, const DigitalIc &ic, OutputLevels &out)
{
    const int d[] = {2, 3, 6, 7}, enable[] = {13, 13, 4, 4}, q[] = {16, 15, 10, 9}, nq[] = {1, 14, 11, 8};
    for (int k = 0; k < 4; ++k) {
        const bool high = level(c, ic, enable[k]) ? level(c, ic, d[k]) : storedBit(c, qKey(k));
        out.insert(q[k], high);
        out.insert(nq[k], !high);
    }
}

void hc93Levels(const Context &c, const DigitalIc &ic, OutputLevels &out)
{
    const bool reset = level(c, ic, 2) && level(c, ic, 3);
    const int b = reset ? 0 : stored(c, kCounterB);
    out.insert(12, !reset && storedBit(c, kCounterA));
    out.insert(9, (b & 1) != 0);
    out.insert(8, (b & 2) != 0);
    out.insert(11, (b & 4) != 0);
}

// The 4-bit adder's sum and carry out.
void hc283Levels(const Context &c, const DigitalIc &ic, OutputLevels &out)
{
    const int sum = bits(c, ic, {5, 3, 14, 12}) + bits(c, ic, {6, 2, 15, 11}) + (level(c, ic, 7) ? 1 : 0);
    const int s[] = {4, 1, 13, 10};
    for (int i = 0; i < 4; ++i)
        out.insert(s[i], (sum >> i) & 1);
    out.insert(9, sum > 15);
}

// The latch on QA..QH while /OE is low, and the serial output.
void hc595Levels(const Context &c, const DigitalIc &ic, OutputLevels &out)
{
    if (!level(c, ic, 13)) {
        const int latch = stored(c, kShiftLatchKey);
        const int q[] = {15, 1, 2, 3, 4, 5, 6, 7};
        for (int i = 0; i < 8; ++i)
            out.insert(q[i], (latch >> i) & 1);
    }
    out.insert(9, level(c, ic, 10) && ((stored(c, kShiftKey) >> 7) & 1));
}

// One of ten outputs high, and the carry for counts 0..4.
void hc4017Levels(const Context &c, const DigitalIc &ic, OutputLevels &out)
{
    const int count = level(c, ic, 15) ? 0 : stored(c, kCountKey) % 10;
    const int q[] = {3, 2, 4, 7, 10, 1, 5, 6, 9, 11};
    for (int i = 0; i < 10; ++i)
        out.insert(q[i], i == count);
    out.insert(12, count <= 4);
}

// The segments of the digit (held while LE is high), all lit by /LT low and
// dark by /BL low or a value above 9.
void cd4511Levels(const Context &c, const DigitalIc &ic, OutputLevels &out)
{
    const int value = level(c, ic, 5) ? stored(c, kDigitKey) : bits(c, ic, {7, 1, 2, 6});
    int pattern = 0;
    if (!level(c, ic, 3))
        pattern = 0x7F;
    else if (level(c, ic, 4) && value >= 0 && value <= 9)
        pattern = kSegmentPatterns[value];
    const int segments[] = {13, 12, 11, 10, 9, 15, 14};
    for (int i = 0; i < 7; ++i)
        out.insert(segments[i], (pattern >> i) & 1);
}

void outputLevels(const Context &c, const DigitalIc &ic, OutputLevels &out)
{
    if (!ic.gates.isEmpty())
        gateLevels(c, ic, out);
    else if (ic.chip == DigitalChip::Hc73)
        hc73Levels(c, ic, out);
    else if (ic.chip == DigitalChip::Hc74)
        hc74Levels(c, ic, out);
    else if (ic.chip == DigitalChip::Hc75)
        hc75Levels(c, ic, out);
    else if (ic.chip == DigitalChip::Hc93)
        hc93Levels(c, ic, out);
    else if (ic.chip == DigitalChip::Hc283)
        hc283Levels(c, ic, out);
    else if (ic.chip == DigitalChip::Hc595)
        hc595Levels(c, ic, out);
    else if (ic.chip == DigitalChip::Hc4017)
        hc4017Levels(c, ic, out);
    else if (ic.chip == DigitalChip::Cd4511)
        cd4511Levels(c, ic, out);
}

} // namespace

void stampDigitalOutput(const CircuitModelContext &c, int vccPin, int gndPin, int pin, bool high, double ohms)
{
    stampOutput(c, icPins(c), vccPin, gndPin, pin, high, ohms);
}

void setDigitalValue(const CircuitModelContext &c, const QString &name, double value)
{
    c.solution->values.insert(c.component->id + QLatin1Char('/') + name, value);
}

bool stampDigitalModel(const CircuitModelContext &c)
{
    DigitalPart local;
    const DigitalPart &part = digitalPart(c, local);
    const DigitalIc *ic = part.ic;
    if (!ic)
        return false;
    const Rails supply = rails(c, *ic);
    const double s = supply.supply;
    const PinHandle *pins = supply.pins;
    stampResistorAt(c, pinOf(c, pins, ic->vccPin), pinOf(c, pins, ic->gndPin), 1e7);
    if (!digitalSupplyInRange(*ic, s))
        return true;
    const double r = part.outputResistance;
    OutputLevels levels;
    outputLevels(c, *ic, levels);
    for (int i = 0; i < levels.size(); ++i)
        stampOutput(c, pins, ic->vccPin, ic->gndPin, levels.pin(i), levels.high(i), r);
    if ((*ic).chip == DigitalChip::Pcf8574)
        stampPcf8574(c, *ic);
    return true;
}

void updateDigitalModel(const CircuitModelContext &c)
{
    DigitalPart local;
    const DigitalPart &part = digitalPart(c, local);
    const DigitalIc *ic = part.ic;
    if (!ic)
        return;
    const Rails supply = rails(c, *ic);
    const double s = supply.supply;
    const bool powered = digitalSupplyInRange(*ic, s);
    static const char *const kPowered[] = {"powered"};
    c.solution->values.insert(partKeys(c, kPowered)[0], powered ? 1 : 0);
    if (!powered) {
        erase(*c.state);
        c.solution->warnings.append(
            Localization::tr("%1: проверь питание и общий провод.").arg(Localization::translate(c.definition->title)));
        return;
    }
    if ((*ic).chip == DigitalChip::Pcf8574) {
        updatePcf8574(c, supply);
        return;
    }
    OutputLevels levels;
    outputLevels(c, *ic, levels);
    advanceState(c, *ic);
    const bool hysteresis = schmitt(*ic);
    for (int pin = 1; pin <= ic->pinCount; ++pin) {
        if (pin == ic->vccPin || pin == ic->gndPin)
            continue;
        c.state->values.insert(inKey(pin), digitalInputLevel(c, *ic, pin, hysteresis).high ? 1 : 0);
    }
    const double r = part.outputResistance;
    const QString *pinKeys = partKeys(c, kPinValueNames);
    qint64 mask = 0;
    for (int i = 0; i < levels.size(); ++i) {
        const int pin = levels.pin(i);
        const bool high = levels.high(i);
        const double v = c.potentialAt(pinOf(c, supply.pins, pin)) - c.potentialAt(pinOf(c, supply.pins, ic->gndPin));
        if (pin >= 0 && pin < PinNames::kCount)
            c.solution->values.insert(pinKeys[pin], v > 0.5 * s ? 1 : 0);
        else
            setDigitalValue(c, pinValueKey(pin), v > 0.5 * s ? 1 : 0);
        if (high && i <= 29)
            mask |= qint64(1) << i;
        const double target = high ? s : 0;
        if (std::abs(target - v) / r > 0.025)
            c.solution->warnings.append(Localization::tr("%1, вывод %2: ток превышает 25 мА.")
                                            .arg(Localization::translate(c.definition->title))
                                            .arg(pin));
    }
    c.solution->values.insert(c.component->id, double(mask));
}

void pcf8574WriteLatch(const CircuitModelContext &c, int byte)
{
    c.state->values.insert(kLatchKey, byte & 0xFF);
    c.state->values.insert(kInterruptKey, 0);
    c.state->values.insert(kIgnoreKey, 1);
}

int pcf8574ReadPorts(const CircuitModelContext &c, const DigitalIc &ic)
{
    return readPorts(c, rails(c, ic));
}

int pcf8574Address(const CircuitModelContext &c, const DigitalIc &ic)
{
    return pcf8574Address(c, rails(c, ic));
}

I2cAnswer digitalI2cAnswer(const CircuitModelContext &c, const I2cRequest &request)
{
    using Condition = I2cRequest::Condition;
    DigitalPart local;
    const DigitalIc *ic = digitalPart(c, local).ic;
    if (!ic || ic->chip != DigitalChip::Pcf8574)
        return {};
    const auto answer = [](bool ack, int data) { return I2cAnswer{true, ack, data, false}; };
    const Rails r = rails(c, *ic);
    if (!digitalSupplyInRange(*ic, r.supply))
        return answer(false, 255);
    const Condition condition = request.condition;
    const bool mine = request.address == pcf8574Address(c, r);
    // A byte-level start marks the transaction as carried here until its
    // stop or the next start, so the bit decoder does not take it twice.
    if (condition == Condition::Start)
        c.state->values.insert(kBridgeKey, mine ? 1 : 0);
    else if (condition == Condition::Stop)
        c.state->values.insert(kBridgeKey, 0);
    if (!mine)
        return answer(false, 255);
    if (condition == Condition::Write)
        pcf8574WriteLatch(c, request.data >= 0 ? request.data : 255);
    const int data = condition == Condition::Read ? readPorts(c, r) & 0xFF : 255;
    return condition != Condition::Other ? answer(true, data) : answer(false, 255);
}

QJsonObject digitalI2cTransfer(const CircuitModelContext &c, const QJsonObject &request)
{
    return i2cAnswerJson(digitalI2cAnswer(c, i2cRequestFrom(request)));
}

} // namespace studio::arduino
