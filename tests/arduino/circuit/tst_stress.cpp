// The stress checks and the rule table, on parts with given pin voltages and
// currents; only the overstressed entries (ratio above 1) are compared.
#include "arduino/circuit/Stress.h"
#include "CircuitFixture.h"

#include "arduino/components/ComponentDefinition.h"

#include <QtTest>

#include <algorithm>
#include <bit>
#include <vector>

using namespace studio::arduino;
using circuittest::numbered;

using Values = QMap<QString, double>;
using Labels = QMap<QString, QString>;
// The test table columns need these as meta types. The aliases are required because the comma in
// QMap<QString, double> would split the macro's argument in two.
Q_DECLARE_METATYPE(Values)
Q_DECLARE_METATYPE(Labels)

namespace {

// Holds everything a model context points at, so that a stress rule can run on hand-written
// voltages without a circuit or a solver.
struct Part
{
    CircuitComponent component;
    ComponentDefinition definition;
    QJsonObject parameters;
    Values voltages;

    // The context borrows: it keeps pointers to this object's members, and its potential function
    // captures this. The Part must stay alive and in place for as long as the context is used,
    // which is why the tests keep it in a named local.
    CircuitModelContext context() const
    {
        CircuitModelContext c;
        c.component = &component;
        c.definition = &definition;
        c.parameters = &parameters;
        // A pin with no entry reads 0 V, so the rows list just the pins that differ from zero. A
        // name the part has no pin for reads 0 V as well.
        c.potential = [this](const QString &pin) { return voltages.value(pin, 0.0); };
        return c;
    }
};

// Builds a part whose model and type can differ, as with model "digital-74hc00" on type "ic".
// Voltages are kept beside the component and reach a rule only through context().
Part makePart(const QString &model, const QString &type, const QStringList &pins, const Labels &labels,
              const Values &voltages, const QJsonObject &parameters)
{
    Part p;
    p.component.id = QStringLiteral("x");
    p.component.type = type;
    QList<PinDefinition> defs;
    // A pin without a label is labelled with its own name, so rows need labels only where the two
    // differ, such as pin "9" labelled "NC".
    for (const QString &n : pins)
        defs.append({n, labels.value(n, n), {}});
    p.definition = ComponentDefinition(type, type, QStringLiteral("t"), model, defs, {});
    p.parameters = parameters;
    p.voltages = voltages;
    return p;
}

} // namespace

// Three table-driven tests: the rule table against written expectations, planned rules against
// that table, and the time a steady overstress takes to cause damage. The first test fixes the
// numbers, and the second relies on the rules as its reference.
class StressTest : public QObject
{
    Q_OBJECT

private slots:
    // An expected entry reads reason@ratio/tolerance, with the ratio at four significant digits,
    // so 40/30 appears as 1.333 and exactly 2 as 2. Currents are positive into the part: a loaded
    // resistor has +i at its higher pin and -i at the other. The streamed values must follow the
    // order of the columns.
    void rules_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("pins");
        QTest::addColumn<Labels>("labels");
        QTest::addColumn<Values>("voltages");
        QTest::addColumn<Values>("currents");
        QTest::addColumn<QJsonObject>("parameters");
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("damageable");
        QTest::addColumn<QStringList>("over");
        const QStringList ab{"a", "b"};
        const QStringList pn{"p", "n"};
        const double i5 = 5.0 / 220;
        const double i12 = 12.0 / 220;
        QTest::newRow("220 ohm at 5 V") << "resistor"
                                        << "resistor" << ab << Labels{} << Values{{"a", 5}}
                                        << Values{{"a", i5}, {"b", -i5}} << QJsonObject{} << "resistive-power" << true
                                        << QStringList{};
        // The power is 12 * 12 / 220 = 0.6545 W, and the ratio 2.618 puts the default limit at
        // 0.25 W. At 5 V the same resistor takes 0.114 W and passes.
        QTest::newRow("220 ohm at 12 V") << "resistor"
                                         << "resistor" << ab << Labels{} << Values{{"a", 12}}
                                         << Values{{"a", i12}, {"b", -i12}} << QJsonObject{} << "resistive-power"
                                         << true << QStringList{"Перегрев: превышена допустимая мощность@2.618/1"};
        // Same load as the row before, but powerRating replaces the default limit: 0.6545 W
        // against 1 W is no overstress.
        QTest::newRow("rated 1 W at 12 V")
            << "resistor"
            << "resistor" << ab << Labels{} << Values{{"a", 12}} << Values{{"a", i12}, {"b", -i12}}
            << QJsonObject{{"powerRating", 1}} << "resistive-power" << true << QStringList{};
        // 9 V in reverse at ratio 1.8 means a limit of 5 V. No currents are given, so the voltage
        // check has to work without them.
        QTest::newRow("LED reversed 9 V")
            << "led"
            << "led" << QStringList{"p", "n"} << Labels{} << Values{{"n", 9}} << Values{} << QJsonObject{}
            << "led-junction" << true << QStringList{"Пробой светодиода обратным напряжением@1.8/0.02"};
        // 100 mA at ratio 3.333 means a limit of 30 mA. The pair of opposite currents gives one
        // entry, not one for each pin.
        QTest::newRow("LED at 100 mA") << "led"
                                       << "led" << pn << Labels{} << Values{{"p", 5}} << Values{{"p", 0.1}, {"n", -0.1}}
                                       << QJsonObject{} << "led-junction" << true
                                       << QStringList{"Слишком большой ток@3.333/0.05"};
        // 1 V reversed at ratio 2 means that 0.5 V is tolerated. The next row has the same voltage
        // without the polarized parameter and must give nothing.
        QTest::newRow("polarized reversed 1 V")
            << "capacitor"
            << "capacitor-polarized" << pn << Labels{} << Values{{"n", 1}} << Values{}
            << QJsonObject{{"polarized", true}} << "capacitor-dielectric" << true
            << QStringList{"Перепутана полярность питания@2/0.02"};
        QTest::newRow("plain capacitor reversed 1 V")
            << "capacitor"
            << "capacitor" << pn << Labels{} << Values{{"n", 1}} << Values{} << QJsonObject{} << "capacitor-dielectric"
            << true << QStringList{};
        // COM carries 50 mA, the sum of both channels, and must not be judged as a channel itself;
        // each colour is at 25 mA and stays within its limit.
        QTest::newRow("RGB channels at 25 mA")
            << "peripheral-led-rgb"
            << "rgb" << QStringList{"R", "G", "B", "COM"} << Labels{} << Values{{"R", 2}, {"G", 2}}
            << Values{{"R", 0.025}, {"G", 0.025}, {"COM", -0.05}} << QJsonObject{} << "led-junction" << true
            << QStringList{};
        // 60 mA at ratio 1.5 means a limit of 40 mA for one pin. The reason text carries the pin's
        // name.
        QTest::newRow("D13 at 60 mA") << "arduino"
                                      << "arduino-uno" << (numbered("D", 0, 13) + QStringList{"5V", "3V3", "GND"})
                                      << Labels{} << Values{{"5V", 5}, {"3V3", 3.3}, {"D13", 4}}
                                      << Values{{"D13", 0.06}} << QJsonObject{} << "avr-board" << true
                                      << QStringList{"Перегружен вывод D13@1.5/0.25"};
        // No pin is over its own 40 mA, but together they carry 6 * 35 = 210 mA, 1.05 times a
        // limit of 200 mA. D7 flows the other way and still adds: a signed sum would be 140 mA and
        // pass.
        QTest::newRow("six pins at 35 mA")
            << "arduino"
            << "arduino-uno" << (numbered("D", 0, 13) + QStringList{"5V", "GND"}) << Labels{} << Values{{"5V", 5}}
            << Values{{"D2", 0.035}, {"D3", 0.035}, {"D4", 0.035}, {"D5", 0.035}, {"D6", 0.035}, {"D7", -0.035}}
            << QJsonObject{} << "avr-board" << true
            << QStringList{"Превышен общий ток выводов микроконтроллера@1.05/0.25"};
        // Each D and A pin against GND, where the board has one.
        QTest::newRow("A0 at 6 V over a raised GND")
            << "arduino"
            << "arduino-uno" << (numbered("D", 0, 13) + QStringList{"A0", "5V", "GND"}) << Labels{}
            << Values{{"5V", 5.5}, {"GND", 0.5}, {"A0", 6.6}} << Values{} << QJsonObject{} << "avr-board" << true
            << QStringList{"Слишком высокое напряжение питания@1.109/0.02"};
        // 0.6 V below GND at ratio 1.2 means a limit of 0.5 V. For a board pin this is reported
        // with the reversed supply reason, unlike the logic gate further down, which has a signal
        // reason of its own.
        QTest::newRow("D3 below GND") << "arduino"
                                      << "arduino-uno" << (numbered("D", 0, 13) + QStringList{"5V", "GND"}) << Labels{}
                                      << Values{{"5V", 5}, {"D3", -0.6}} << Values{} << QJsonObject{} << "avr-board"
                                      << true << QStringList{"Перепутана полярность питания@1.2/0.02"};
        // Pin voltages are measured against GND. Without that pin there is no reference, so
        // neither 9 V on D3 nor -3 V on D4 may be reported.
        QTest::newRow("no GND pin: no pin voltages")
            << "arduino"
            << "arduino-uno" << (numbered("D", 0, 13) + QStringList{"5V"}) << Labels{} << Values{{"D3", 9}, {"D4", -3}}
            << Values{} << QJsonObject{} << "avr-board" << true << QStringList{};
        const QStringList gate{"A", "B", "Y", "VCC", "GND"};
        QTest::newRow("gate at 5 V") << "logic-nand"
                                     << "logic-nand" << gate << Labels{} << Values{{"VCC", 5}, {"A", 5}} << Values{}
                                     << QJsonObject{} << "logic-gate" << true << QStringList{};
        // Only the supply entry is expected: with VCC at -1 V, the inputs at 0 V lie above the
        // supply, yet they add no entry of their own.
        QTest::newRow("gate supply reversed")
            << "logic-nand"
            << "logic-nand" << gate << Labels{} << Values{{"VCC", -1}} << Values{} << QJsonObject{} << "logic-gate"
            << true << QStringList{"Перепутана полярность питания@2/0.02"};
        // The limit follows the supply: 5 + 0.5 = 5.5 V, and 5.6 / 5.5 = 1.018.
        QTest::newRow("signal 5.6 V on 5 V")
            << "logic-nand"
            << "logic-nand" << gate << Labels{} << Values{{"VCC", 5}, {"A", 5.6}} << Values{} << QJsonObject{}
            << "logic-gate" << true << QStringList{"Напряжение сигнального вывода выше питания@1.018/0.03"};
        QTest::newRow("signal at -0.6 V")
            << "logic-nand"
            << "logic-nand" << gate << Labels{} << Values{{"VCC", 5}, {"B", -0.6}} << Values{} << QJsonObject{}
            << "logic-gate" << true << QStringList{"Отрицательное напряжение сигнального вывода@1.2/0.03"};
        // The label decides, not the pin name: pin 9 carries 9 V on a 5 V chip and would be far
        // over the signal limit if it were not labelled NC.
        QTest::newRow("NC pin ignored") << "digital-74hc00"
                                        << "ic" << QStringList{"1", "7", "9", "14"}
                                        << Labels{{"1", "1A"}, {"7", "GND"}, {"9", "NC"}, {"14", "VCC"}}
                                        << Values{{"14", 5}, {"9", 9}} << Values{} << QJsonObject{} << "digital-ic"
                                        << true << QStringList{};
        // 70 mA at ratio 2 means a limit of 35 mA. The reason names the pin by its name, 1, and
        // not by its label, 1A.
        QTest::newRow("IC signal overloaded")
            << "digital-74hc00"
            << "ic" << QStringList{"1", "7", "14"} << Labels{{"1", "1A"}, {"7", "GND"}, {"14", "VCC"}}
            << Values{{"14", 5}} << Values{{"1", 0.07}} << QJsonObject{} << "digital-ic" << true
            << QStringList{"Перегружен сигнальный вывод 1@2/0.25"};
        // The current at p is negative, so the source gives out 5 W instead of taking it.
        // Delivering power must not count as an overload.
        QTest::newRow("source delivers power")
            << "voltage-source"
            << "voltage-source" << pn << Labels{} << Values{{"p", 5}} << Values{{"p", -1}, {"n", 1}} << QJsonObject{}
            << "source-overload" << true << QStringList{};
        // Even 100 A leaves no entry, because this family is not damageable.
        QTest::newRow("ground") << "ground"
                                << "ground" << QStringList{"gnd"} << Labels{} << Values{} << Values{{"gnd", 100}}
                                << QJsonObject{} << "reference-or-isolated-control" << false << QStringList{};
        // A model without a rule still gets a record, with family "unavailable", not damageable
        // and empty, whatever the voltages and currents are.
        QTest::newRow("no rule") << "peripheral-unknown"
                                 << "x" << pn << Labels{} << Values{{"p", 1000}} << Values{{"p", 100}} << QJsonObject{}
                                 << "unavailable" << false << QStringList{};
        QTest::newRow("switch insulation")
            << "switch"
            << "switch" << ab << Labels{} << Values{{"a", 40}} << Values{} << QJsonObject{} << "switch-contacts" << true
            << QStringList{"Пробой изоляции контактов@1.333/0.05"};
        // This model is judged by VM and VIO: 40 / 36 = 1.111 and 6 / 5.5 = 1.091. VMOT and VDD
        // are present at 100 V to show that they are not read for it. Both entries share one text,
        // so just their ratios and order tell them apart.
        QTest::newRow("S2210 supplies") << "stepper-s2210"
                                        << "s2210" << QStringList{"VM", "VIO", "GND", "VMOT", "VDD"} << Labels{}
                                        << Values{{"VM", 40}, {"VIO", 6}, {"VMOT", 100}, {"VDD", 100}} << Values{}
                                        << QJsonObject{} << "stepper-chopper-driver" << true
                                        << QStringList{"Слишком высокое напряжение питания@1.111/0.02",
                                                       "Слишком высокое напряжение питания@1.091/0.02"};
        QTest::newRow("DRV8825 has no logic check")
            << "stepper-drv8825"
            << "drv" << QStringList{"VMOT", "VDD", "GND"} << Labels{} << Values{{"VMOT", 10}, {"VDD", 100}} << Values{}
            << QJsonObject{} << "stepper-chopper-driver" << true << QStringList{};
    }

    // Runs each row twice: once for the full record, filtered here, and once asking for
    // overstresses alone. Both must give the same list in the same order, and the family and
    // damageable flag must not depend on the option.
    void rules()
    {
        QFETCH(QString, model);
        QFETCH(QString, type);
        QFETCH(QStringList, pins);
        QFETCH(Labels, labels);
        QFETCH(Values, voltages);
        QFETCH(Values, currents);
        QFETCH(QJsonObject, parameters);
        QFETCH(QString, family);
        QFETCH(bool, damageable);
        QFETCH(QStringList, over);
        const Part part = makePart(model, type, pins, labels, voltages, parameters);
        const StressRecord r = buildStressRecord(part.context(), currents);
        QCOMPARE(r.family, family);
        QCOMPARE(r.damageable, damageable);
        QStringList got;
        for (const StressEntry &e : r.entries) {
            // The comparison is strict, so a part exactly at its limit, ratio 1, is not
            // overstressed.
            if (e.ratio > 1)
                got.append(e.reason + '@' + QString::number(e.ratio, 'g', 4) + '/' + QString::number(e.tolerance));
        }
        QCOMPARE(got, over);
        // The solver's form: overstresses alone, in the same order, with pins
        // found by name.
        QHash<QString, int> names;
        // Every name gets place 0, because this call passes no arrays indexed by place. What the
        // hash conveys here is which pins exist.
        for (const PinDefinition &p : part.definition.pins)
            names.insert(p.name, 0);
        const StressRecord only = buildStressRecord(part.context(), currents, StressOptions{true, &names});
        QCOMPARE(only.family, family);
        QCOMPARE(only.damageable, damageable);
        // There is no ratio filter this time: an entry at or below 1 would make the lists differ,
        // which is how the option itself gets tested.
        QStringList kept;
        for (const StressEntry &e : only.entries)
            kept.append(e.reason + '@' + QString::number(e.ratio, 'g', 4) + '/' + QString::number(e.tolerance));
        QCOMPARE(kept, over);
    }

    // A planned rule gives the overstresses of the rule table to the bit, with
    // pins by place and found by scan or by name, at scales under and over
    // the limits; a rule that reads a potential the part has no pin for is
    // not planned.
    void plansAgreeWithRules_data()
    {
        // Rows marked as planned must overstress when everything is multiplied by 3, as the test
        // demands a non-empty record there. Keep that in mind when adding one: a load too small at
        // triple scale fails even if plan and rule agree.
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("pins");
        QTest::addColumn<Values>("voltages");
        QTest::addColumn<Values>("currents");
        QTest::addColumn<QJsonObject>("parameters");
        QTest::addColumn<bool>("planned");
        const QStringList ab{"a", "b"};
        const QStringList pn{"p", "n"};
        const double i12 = 12.0 / 220;
        // Voltage and current are both scaled, so power goes with the square: 0.041 W at 0.25,
        // 0.655 W at 1 and 5.89 W at 3, which falls on both sides of the 0.25 W limit.
        QTest::newRow("220 ohm at 12 V") << "resistor"
                                         << "resistor" << ab << Values{{"a", 12}} << Values{{"a", i12}, {"b", -i12}}
                                         << QJsonObject{} << true;
        QTest::newRow("rated 1 W") << "resistor"
                                   << "resistor" << ab << Values{{"a", 24}} << Values{{"a", 0.11}, {"b", -0.11}}
                                   << QJsonObject{{"powerRating", 1}} << true;
        QTest::newRow("photoresistor") << "resistor"
                                       << "photoresistor" << ab << Values{{"a", 5}, {"b", -2}}
                                       << Values{{"a", 0.02}, {"b", -0.02}} << QJsonObject{} << true;
        QTest::newRow("flex sensor") << "resistor"
                                     << "flex-sensor" << ab << Values{{"a", 5}} << Values{{"a", 0.012}, {"b", -0.012}}
                                     << QJsonObject{} << true;
        // Only the current at a is given, so b is passed as unrecorded, which must be told apart
        // from a measured zero.
        QTest::newRow("250 V across, one current unrecorded")
            << "resistor"
            << "resistor" << ab << Values{{"a", -150}, {"b", 100}} << Values{{"a", -0.002}} << QJsonObject{} << true;
        // A missing b does not prevent planning here, in contrast to the LED without n below.
        QTest::newRow("resistor without b")
            << "resistor"
            << "resistor" << QStringList{"a"} << Values{{"a", 300}} << Values{{"a", 1}} << QJsonObject{} << true;
        // The wiper takes 30 mA while the current at a stays unrecorded. The pins are also not in
        // alphabetical order, so place order and name order differ.
        QTest::newRow("wiper at 30 mA") << "potentiometer"
                                        << "potentiometer" << QStringList{"a", "w", "b"} << Values{{"a", 10}, {"w", 4}}
                                        << Values{{"w", 0.03}, {"b", -0.03}} << QJsonObject{} << true;
        QTest::newRow("track at 120 V") << "potentiometer"
                                        << "potentiometer" << QStringList{"a", "w", "b"} << Values{{"a", 120}}
                                        << Values{{"a", 0.012}, {"b", -0.012}} << QJsonObject{} << true;
        QTest::newRow("capacitor at 60 V")
            << "capacitor"
            << "capacitor" << pn << Values{{"p", 60}} << Values{} << QJsonObject{} << true;
        // The reversal is 1.5 V, from -1 V to 0.5 V. At scale 0.25 it shrinks to 0.375 V, under
        // the 0.5 V limit, so the row covers both outcomes.
        QTest::newRow("polarized reversed") << "capacitor"
                                            << "capacitor" << pn << Values{{"p", -1}, {"n", 0.5}} << Values{}
                                            << QJsonObject{{"polarized", true}} << true;
        QTest::newRow("polarized at 20 V")
            << "capacitor"
            << "capacitor" << pn << Values{{"p", 20}} << Values{} << QJsonObject{{"polarized", true}} << true;
        QTest::newRow("inductor at 0.6 A")
            << "inductor"
            << "inductor" << pn << Values{{"p", 60}} << Values{{"p", 0.6}, {"n", -0.6}} << QJsonObject{} << true;
        // The scales give 25, 100 and 300 mA around the 30 mA limit.
        QTest::newRow("LED at 100 mA") << "led"
                                       << "led" << pn << Values{{"p", 3}} << Values{{"p", 0.1}, {"n", -0.1}}
                                       << QJsonObject{} << true;
        QTest::newRow("LED reversed 9 V") << "led"
                                          << "led" << pn << Values{{"n", 9}} << Values{} << QJsonObject{} << true;
        QTest::newRow("LED without n") << "led"
                                       << "led" << QStringList{"p"} << Values{{"p", -9}} << Values{} << QJsonObject{}
                                       << false;
        QTest::newRow("diode reversed 60 V")
            << "diode"
            << "diode" << pn << Values{{"n", 60}} << Values{{"p", 0.2}, {"n", -0.2}} << QJsonObject{} << true;
        // The current enters at n, so the diode conducts in reverse: 5.1 * 0.06 = 0.306 W, and
        // nine times that at the largest scale.
        QTest::newRow("zener at 0.3 W") << "zener"
                                        << "zener" << pn << Values{{"n", 5.1}} << Values{{"n", 0.06}, {"p", -0.06}}
                                        << QJsonObject{} << true;
        QTest::newRow("photodiode reversed 35 V")
            << "peripheral-photodiode"
            << "photodiode" << pn << Values{{"n", 35}} << Values{{"p", 0.04}} << QJsonObject{} << true;
        // The switch has a rule, as the first table shows, but no plan; the row below has neither.
        QTest::newRow("switch") << "switch"
                                << "switch" << ab << Values{{"a", 40}} << Values{{"a", 1}} << QJsonObject{} << false;
        QTest::newRow("no rule") << "peripheral-unknown"
                                 << "x" << ab << Values{} << Values{} << QJsonObject{} << false;
    }

    // For both ways of finding pins and each of three scales, the rule's record is the reference
    // and the plan's evaluation must reproduce it from the same arrays.
    void plansAgreeWithRules()
    {
        QFETCH(QString, model);
        QFETCH(QString, type);
        QFETCH(QStringList, pins);
        QFETCH(Values, voltages);
        QFETCH(Values, currents);
        QFETCH(QJsonObject, parameters);
        QFETCH(bool, planned);
        // Unlike in rules(), the places are real here: each name maps to the index at which the
        // pin's potential and current are stored.
        QHash<QString, int> names;
        std::vector<int> namedPlaces;
        for (int i = 0; i < int(pins.size()); ++i) {
            names.insert(pins[i], i);
            namedPlaces.push_back(i);
        }
        // Lists the places in order of pin name: pins a, w, b give 0, 2, 1. Rule and plan receive
        // the same list, so whatever they work out pin by pin can follow one order, which matters
        // for a comparison down to the last bit.
        std::sort(namedPlaces.begin(), namedPlaces.end(), [&](int u, int v) { return pins[u] < pins[v]; });
        const QHash<QString, int> *const byScan = nullptr;
        const QHash<QString, int> *const byHash = &names;
        // A null pointer stands for finding pins by scanning, the hash for finding them by name;
        // the results must be identical.
        for (const QHash<QString, int> *byName : {byScan, byHash}) {
            for (const double scale : {0.25, 1.0, 3.0}) {
                Values scaled = voltages;
                // Looping over a non-const map gives references to its values. The copy detaches
                // first, so the fetched voltages keep their original size for the next scale.
                for (double &v : scaled)
                    v *= scale;
                const Part part = makePart(model, type, pins, {}, scaled, parameters);
                std::vector<double> potentials, flowing;
                for (const QString &p : pins) {
                    potentials.push_back(scaled.value(p, 0.0));
                    // The marker for an unrecorded current is stored as it is. Scaling it would
                    // turn it into an ordinary number, and a missing current would pass for a
                    // measured one.
                    flowing.push_back(currents.contains(p) ? currents.value(p) * scale : kUnrecordedCurrent);
                }
                // The current map is empty because the currents travel by place in flowing. The
                // options hold plain pointers to local arrays, so those must outlive the call and
                // stay unresized.
                const StressRecord rule = buildStressRecord(
                    part.context(), {}, StressOptions{true, byName, potentials.data(), flowing.data(), &namedPlaces});
                const StressPlan plan = planStress(part.context(), byName);
                QCOMPARE(plan.planned, planned);
                // Without a plan there is nothing to evaluate, and the expected flag has already
                // been checked above.
                if (!plan.planned)
                    continue;
                StressRecord got;
                evaluateStress(plan, potentials.data(), flowing.data(), namedPlaces, got);
                QCOMPARE(got.family, rule.family);
                QCOMPARE(got.damageable, rule.damageable);
                // Must come before the loop, which indexes both lists by the rule's size.
                QCOMPARE(got.entries.size(), rule.entries.size());
                for (qsizetype e = 0; e < rule.entries.size(); ++e) {
                    QCOMPARE(got.entries[e].reason, rule.entries[e].reason);
                    // QCOMPARE on doubles accepts a small relative difference. Comparing the bit
                    // patterns as integers demands the very same result, so even another order of
                    // the same arithmetic can show up here.
                    QCOMPARE(std::bit_cast<quint64>(got.entries[e].ratio),
                             std::bit_cast<quint64>(rule.entries[e].ratio));
                    QCOMPARE(std::bit_cast<quint64>(got.entries[e].tolerance),
                             std::bit_cast<quint64>(rule.entries[e].tolerance));
                }
                // The rows overstress at the largest scale.
                if (scale > 1)
                    QVERIFY(!rule.entries.isEmpty());
            }
        }
    }

    // Under the rule's own limits, the times to failure the rules promise.
    void timeToFail_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("pins");
        QTest::addColumn<Values>("voltages");
        QTest::addColumn<Values>("currents");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("reason");
        const double i12 = 12.0 / 220;
        // Ratio and tolerance both shape the time: this row has ratio 2.618 with tolerance 1, the
        // next has 1.5 with 0.25, and they fail at nearly the same moment.
        QTest::newRow("220 ohm at 12 V") << "resistor" << QStringList{"a", "b"} << Values{{"a", 12}}
                                         << Values{{"a", i12}, {"b", -i12}} << 0.18
                                         << "Перегрев: превышена допустимая мощность";
        QTest::newRow("D13 at 60 mA") << "arduino" << QStringList{"D13", "5V", "GND"} << Values{{"5V", 5}, {"D13", 4}}
                                      << Values{{"D13", 0.06}} << 0.21 << "Перегружен вывод D13";
    }

    // Applies one unchanging stress record in steps of 1 ms until damage is reported, then checks
    // the elapsed time and the stored reason.
    void timeToFail()
    {
        QFETCH(QString, model);
        QFETCH(QStringList, pins);
        QFETCH(Values, voltages);
        QFETCH(Values, currents);
        QFETCH(double, seconds);
        QFETCH(QString, reason);
        // The model name doubles as the type, and the empty parameters leave the default limits in
        // force.
        const Part part = makePart(model, model, pins, {}, voltages, {});
        const StressRecord r = buildStressRecord(part.context(), currents);
        // Carries the damage from step to step, so one state has to serve the whole loop.
        CircuitModelState state;
        // Starts at one step because the loop condition applies a step before t is raised: failure
        // on the first call leaves 0.001, on the 180th 0.18.
        double t = 0.001;
        // The 5 s bound ends the loop if damage never comes; t is then far from the expected time
        // and the check below fails.
        while (t < 5 && !accumulateDamage(state, r, 0.001))
            t += 0.001;
        // The margin of 0.01 s is ten steps, so the times in the table are rounded values.
        QVERIFY2(std::fabs(t - seconds) < 0.01, qPrintable(QString::number(t)));
        // The stored reason is the bare text of the entry, without ratio or tolerance.
        QCOMPARE(state.texts.value(kDamageReasonKey), reason);
    }
};

// Runs with a core application and no GUI, so nothing these tests reach may need fonts, pixmaps or
// windows.
QTEST_GUILESS_MAIN(StressTest)
#include "tst_stress.moc"
