// Pin handles looked up once per definition: each definition gets its own
// places, also one made where another was, and the handle stamps do what
// the name stamps do.
#include "arduino/components/ComponentDefinition.h"
#include "arduino/models/ModelPins.h"
#include "arduino/models/ModelStamps.h"
#include "arduino/models/PeripheralSupport.h"

#include <QtTest>

#include <memory>

using namespace studio::arduino;

namespace {

// The order here fixes the index of each handle in the returned table: h[0] is VCC, h[1] GND and
// h[2] SDA, wherever the definition lists them.
const char *const kNames[] = {"VCC", "GND", "SDA"};
const char *const kOtherNames[] = {"SDA", "SCL"};

// A pin's position in the list becomes the place its handle must report, counted from 0. The same
// string fills the first two fields of each pin.
ComponentDefinition definitionWith(const QStringList &pins)
{
    ComponentDefinition d;
    d.type = QStringLiteral("kind");
    d.title = QStringLiteral("Деталь");
    for (const QString &p : pins)
        d.pins.append({p, p, {}});
    return d;
}

QList<int> places(const CircuitModelContext &c)
{
    // Exactly three handles are read because kNames has three entries; a name the definition lacks
    // shows as -1.
    const PinHandle *h = pinHandles(c, kNames);
    return {h[0].place, h[1].place, h[2].place};
}

// A context whose name callbacks write what they are given.
struct Recorder
{
    ComponentDefinition definition = definitionWith({QStringLiteral("a"), QStringLiteral("b")});
    CircuitComponent component;
    QJsonObject parameters;
    CircuitModelState state;
    CircuitSolution solution;
    QStringList stamps;
    CircuitModelContext context;

    Recorder()
    {
        component.id = QStringLiteral("x");
        // The context holds addresses of this object's own members and the callbacks capture this,
        // so a Recorder has to stay where it was constructed. A copied one would keep writing into
        // the first object's lists.
        context.component = &component;
        context.definition = &definition;
        context.parameters = &parameters;
        context.state = &state;
        context.solution = &solution;
        context.potential = [](const QString &) { return 0.0; };
        context.stampConductance = [this](const QString &a, const QString &b, double g) {
            // Seventeen significant digits are enough to tell any two different doubles apart, so
            // equal strings mean equal conductances and not merely close ones.
            stamps.append(QStringLiteral("G %1 %2 %3").arg(a, b).arg(g, 0, 'g', 17));
        };
        context.stampCurrent = [this](const QString &a, const QString &b, double i) {
            stamps.append(QStringLiteral("I %1 %2 %3").arg(a, b).arg(i, 0, 'g', 17));
        };
    }
};

} // namespace

// Handles are looked up by name against a definition and then used in place of the names. The
// tests change the definition, its contents or the slot between lookups, so that a table kept from
// an earlier lookup would show up as wrong places.
class ModelPinsTest : public QObject
{
    Q_OBJECT

private slots:
    void handlesFollowTheDefinition_data()
    {
        QTest::addColumn<QStringList>("pins");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("in order") << QStringList{"VCC", "GND", "SDA"} << QList<int>{0, 1, 2};
        // VCC stands at 1, GND at 2 and SDA at 0, and the answer is in the order of kNames, hence
        // 1, 2, 0.
        QTest::newRow("reordered") << QStringList{"SDA", "VCC", "GND"} << QList<int>{1, 2, 0};
        QTest::newRow("one missing") << QStringList{"GND", "SCL", "VCC"} << QList<int>{2, 0, -1};
        QTest::newRow("case differs") << QStringList{"vcc", "GND", "sda"} << QList<int>{-1, 1, -1};
        QTest::newRow("no pins") << QStringList{} << QList<int>{-1, -1, -1};
    }
    void handlesFollowTheDefinition()
    {
        QFETCH(QStringList, pins);
        QFETCH(QList<int>, expected);
        // Each row's definition is made where the last row's may have been.
        auto d = std::make_unique<ComponentDefinition>(definitionWith(pins));
        CircuitModelContext c;
        c.definition = d.get();
        QCOMPARE(places(c), expected);
        // The same question again must give the same answer, also when the second one comes from a
        // kept table.
        QCOMPARE(places(c), expected);
    }

    void definitionsInTurnKeepTheirOwnHandles()
    {
        const ComponentDefinition a = definitionWith({"GND", "VCC", "SDA"});
        const ComponentDefinition b = definitionWith({"SDA", "X", "GND", "VCC"});
        CircuitModelContext ca, cb;
        ca.definition = &a;
        cb.definition = &b;
        // Taking turns makes each lookup follow one for the other definition. A table left from a
        // would give 1, 0, 2 for b, where 3, 2, 0 is right.
        for (int round = 0; round < 3; ++round) {
            QCOMPARE(places(ca), (QList<int>{1, 0, 2}));
            QCOMPARE(places(cb), (QList<int>{3, 2, 0}));
        }
    }

    void aDefinitionMadeAgainInPlaceIsLookedUpAgain()
    {
        ComponentDefinition d = definitionWith({"VCC", "GND", "SDA"});
        CircuitModelContext c;
        c.definition = &d;
        QCOMPARE(places(c), (QList<int>{0, 1, 2}));
        // Assignment changes the pins but not the address, so c.definition still points at d. A
        // check by address alone would repeat 0, 1, 2, while now VCC is gone, GND is at 1 and SDA
        // at 0.
        d = definitionWith({"SDA", "GND"});
        QCOMPARE(places(c), (QList<int>{-1, 1, 0}));
    }

    void icPinsByNumber_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("place");
        // The number is matched with the pin's name, not its position: "1" is third in the list,
        // so its place is 2.
        QTest::newRow("first") << 1 << 2;
        QTest::newRow("middle") << 8 << 0;
        QTest::newRow("last listed") << 16 << 1;
        QTest::newRow("not a pin") << 5 << -1;
        // A large number must still be found by its name "70", at place 3.
        QTest::newRow("past the numbered table") << 70 << 3;
        QTest::newRow("negative") << -1 << -1;
    }
    void icPinsByNumber()
    {
        QFETCH(int, number);
        QFETCH(int, place);
        const ComponentDefinition d = definitionWith({"8", "16", "1", "70"});
        CircuitModelContext c;
        c.definition = &d;
        QCOMPARE(icPin(c, number).place, place);
    }

    void handleStampsMatchNameStamps_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<double>("volts");
        QTest::addColumn<double>("ohms");
        QTest::newRow("plain") << "a"
                               << "b" << 5.0 << 220.0;
        QTest::newRow("reversed") << "b"
                                  << "a" << -3.3 << 1e6;
        // Both kinds of stamp must apply the same lower limit to the resistance, or the recorded
        // conductances would differ here.
        QTest::newRow("floored") << "a"
                                 << "b" << 1.0 << 0.001;
        // The Recorder's definition has only a and b, so c gives no usable handle. The handle
        // stamps must then leave the same record as the name stamps do for an unknown name.
        QTest::newRow("missing pin") << "a"
                                     << "c" << 5.0 << 10.0;
        QTest::newRow("both missing") << "c"
                                      << "d" << 5.0 << 10.0;
    }
    void handleStampsMatchNameStamps()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(double, volts);
        QFETCH(double, ohms);
        Recorder byName, byHandle;
        // The resistor goes before the source in both halves, because the records are compared as
        // ordered lists.
        stampResistor(byName.context, a, b, ohms);
        stampSource(byName.context, a, b, volts, ohms);
        const CircuitModelContext &c = byHandle.context;
        stampResistorAt(c, c.pinHandle(a), c.pinHandle(b), ohms);
        stampSourceAt(c, c.pinHandle(a), c.pinHandle(b), volts, ohms);
        QCOMPARE(byHandle.stamps, byName.stamps);
    }

    void aSlotKeepsEachTableAgainstItsOwnDefinition_data()
    {
        QTest::addColumn<QStringList>("pins");
        QTest::newRow("in order") << QStringList{"VCC", "GND", "SDA", "SCL"};
        QTest::newRow("reordered") << QStringList{"SCL", "SDA", "GND", "VCC"};
        QTest::newRow("some missing") << QStringList{"GND", "SCL"};
        QTest::newRow("no pins") << QStringList{};
    }
    void aSlotKeepsEachTableAgainstItsOwnDefinition()
    {
        QFETCH(QStringList, pins);
        const ComponentDefinition d = definitionWith(pins);
        // The context without a slot supplies the reference answers; the one with a slot must
        // agree with it for the same definition.
        CircuitModelContext plain, kept;
        ModelSlot slot;
        plain.definition = &d;
        kept.definition = &d;
        kept.slot = &slot;
        // This second table shares the name SDA with kNames but has it at index 0 instead of 2, so
        // mixing up the two tables in the slot would change the result.
        const auto other = [](const CircuitModelContext &c) {
            const PinHandle *h = pinHandles(c, kOtherNames);
            return QList<int>{h[0].place, h[1].place};
        };
        // Two tables in one slot, each asked twice and in turn.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(places(kept), places(plain));
            QCOMPARE(other(kept), other(plain));
        }
        QVERIFY(!slot.empty());
        // A copy of the slot starts empty and fills against its own part.
        const ComponentDefinition moved = definitionWith({"SCL", "x", "SDA", "GND", "VCC"});
        ModelSlot copy = slot;
        QVERIFY(copy.empty());
        // The context moves to the new definition and the copied slot together. There SCL is at 0,
        // SDA at 2, GND at 3 and VCC at 4, so the tables read 4, 3, 2 and 2, 0.
        kept.definition = &moved;
        kept.slot = &copy;
        QCOMPARE(places(kept), (QList<int>{4, 3, 2}));
        QCOMPARE(other(kept), (QList<int>{2, 0}));
    }

    void keptParametersAreEachPartsOwn_data()
    {
        QTest::addColumn<QJsonValue>("first");
        QTest::addColumn<QJsonValue>("second");
        QTest::addColumn<double>("firstRead");
        QTest::addColumn<double>("secondRead");
        QTest::addColumn<bool>("secondFails");
        QTest::newRow("two addresses") << QJsonValue(39) << QJsonValue(63) << 39.0 << 63.0 << false;
        // A missing parameter gives the fallback 7 without a message, unlike the two rows below,
        // where a value is present but refused.
        QTest::newRow("one missing") << QJsonValue(32) << QJsonValue(QJsonValue::Undefined) << 32.0 << 7.0 << false;
        // 200 lies above the upper bound 127, so the read gives 7 and leaves a message.
        QTest::newRow("one out of range") << QJsonValue(39) << QJsonValue(200) << 39.0 << 7.0 << true;
        QTest::newRow("one not a number") << QJsonValue(39) << QJsonValue(QStringLiteral("39")) << 39.0 << 7.0 << true;
    }
    void keptParametersAreEachPartsOwn()
    {
        QFETCH(QJsonValue, first);
        QFETCH(QJsonValue, second);
        QFETCH(double, firstRead);
        QFETCH(double, secondRead);
        QFETCH(bool, secondFails);
        static const QString key = QStringLiteral("address");
        Recorder a, b;
        ModelSlot slotA, slotB;
        a.context.slot = &slotA;
        b.context.slot = &slotB;
        if (!first.isUndefined())
            a.parameters.insert(key, first);
        if (!second.isUndefined())
            b.parameters.insert(key, second);
        // Read in turn: a kept value never answers for the other part, and a
        // bad one fails every solve that reads it, not only the first.
        for (int round = 0; round < 3; ++round) {
            // Clearing the messages in each round shows that a message seen below was written by
            // this round's read, even when the parameter has been read before.
            a.solution.message.clear();
            b.solution.message.clear();
            QCOMPARE(keptPeripheralParameter(a.context, key, 7, 0, 127), firstRead);
            QCOMPARE(keptPeripheralParameter(b.context, key, 7, 0, 127), secondRead);
            QVERIFY(a.solution.message.isEmpty());
            QCOMPARE(!b.solution.message.isEmpty(), secondFails);
        }
        // Other bounds on the same key are read against them, not taken kept.
        QCOMPARE(keptPeripheralParameter(a.context, key, 7, 0, 10), 7.0);
        // The first part holds 39 or 32, both accepted up to 127 but above the new bound of 10.
        // Its message was empty after the last round, so this one comes from the read with the
        // narrower bounds.
        QVERIFY(!a.solution.message.isEmpty());
    }
};

QTEST_GUILESS_MAIN(ModelPinsTest)
#include "tst_modelpins.moc"
