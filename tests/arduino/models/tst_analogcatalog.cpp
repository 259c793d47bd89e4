// The analog family's catalogue records, built over the table.
#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentDefinition.h"
#include "arduino/models/AnalogCatalog.h"
#include "arduino/models/ModelFamilies.h"

#include <QtTest>

using namespace studio::arduino;

namespace {

// Starts from the shared table and runs the analog step over it the given number of times. Zero
// passes give the bare table as a baseline, and two passes show whether a second run changes the
// number of records.
QList<ComponentDefinition> built(int passes)
{
    QList<ComponentDefinition> c;
    appendCatalogTable(c);
    for (int i = 0; i < passes; ++i)
        appendAnalogDefinitions(c);
    return c;
}

// Returns the first record of that type, or null when there is none. The pointer aims into the
// caller's list, so the list has to be a named variable that outlives it, as in the tests below.
const ComponentDefinition *find(const QList<ComponentDefinition> &c, const QString &type)
{
    for (const ComponentDefinition &d : c) {
        if (d.type == type)
            return &d;
    }
    return nullptr;
}

// Looks a pin up by name, not by position, since the order of pins differs between parts. The
// result points into the definition passed in and is null for an unknown name.
const PinDefinition *pinOf(const ComponentDefinition &d, const QString &name)
{
    for (const PinDefinition &p : d.pins) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

} // namespace

// Checks the records as data, without solving a circuit. The tests build their own lists through
// built(), so none depends on what another one did or on the order they run in.
class AnalogCatalogTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the first test, so the records below are built with an empty list
    // of appearance folders.
    void initTestCase() { setAppearanceSearchFoldersForTesting({}); }

    void twentyRecordsOnceEach()
    {
        const QList<ComponentDefinition> once = built(1);
        const QList<ComponentDefinition> twice = built(2);
        // Equal sizes mean the second pass replaced or skipped records instead of appending them
        // again.
        QCOMPARE(twice.size(), once.size());
        const QStringList types{"timer-555",          "timer-556",          "opamp",
                                "comparator-lm339",   "comparator-lm393",   "optocoupler-4n35",
                                "transistor-npn",     "transistor-pnp",     "darlington-tip120",
                                "mosfet-n",           "mosfet-n-depletion", "mosfet-p",
                                "mosfet-p-depletion", "relay-spdt",         "relay-dpdt",
                                "regulator-5v",       "regulator-3v3",      "motor-driver-l293d",
                                "solar-cell",         "resistor-power-5w"};
        // Guards the list above: a type dropped from it by mistake would otherwise go unchecked.
        QCOMPARE(types.size(), 20);
        for (const QString &type : types) {
            int n = 0;
            for (const ComponentDefinition &d : twice)
                n += d.type == type;
            // Zero here means a missing type and two means a duplicate. Passing also guarantees
            // that find() below returns a record that can be dereferenced.
            QVERIFY2(n == 1, qPrintable(type));
            const ComponentDefinition *d = find(twice, type);
            QVERIFY(d->available);
            QVERIFY(!d->pins.isEmpty());
        }
        // Only the 5 W resistor is new to the table.
        QCOMPARE(once.size(), built(0).size() + 1);
    }

    void records_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("mounts");
        QTest::addColumn<int>("pins");
        QTest::newRow("555") << "timer-555"
                             << "Таймер 555"
                             << "analog-timer-555"
                             << "Аналоговые ИС" << true << 8;
        QTest::newRow("op-amp") << "opamp"
                                << "Операционный усилитель (выводы 741)"
                                << "analog-opamp"
                                << "Аналоговые ИС" << true << 8;
        // The type id says depletion, yet the record uses the model analog-mosfet-n and a title
        // for a power part. The id is a key to look up, not a description of the behaviour.
        QTest::newRow("power N") << "mosfet-n-depletion"
                                 << "N-канальный MOSFET (силовой)"
                                 << "analog-mosfet-n"
                                 << "Силовые элементы" << true << 3;
        QTest::newRow("P") << "mosfet-p"
                           << "P-канальный MOSFET"
                           << "analog-mosfet-p"
                           << "Силовые элементы" << true << 3;
        QTest::newRow("relay") << "relay-dpdt"
                               << "Двухполюсное реле"
                               << "analog-relay-dpdt"
                               << "Силовые элементы" << false << 8;
        QTest::newRow("solar") << "solar-cell"
                               << "Солнечная батарея"
                               << "analog-solar-cell"
                               << "Питание" << false << 2;
        // This part shares the plain resistor model, so its model name lacks the analog prefix of
        // the other rows.
        QTest::newRow("5 W resistor") << "resistor-power-5w"
                                      << "Резистор 5 Вт"
                                      << "resistor"
                                      << "Пассивные элементы" << true << 2;
        QTest::newRow("L293D") << "motor-driver-l293d"
                               << "L293D"
                               << "analog-l293d"
                               << "Силовые элементы" << true << 16;
    }

    void records()
    {
        QFETCH(QString, type);
        QFETCH(QString, title);
        QFETCH(QString, model);
        QFETCH(QString, category);
        QFETCH(bool, mounts);
        QFETCH(int, pins);
        const QList<ComponentDefinition> c = built(1);
        const ComponentDefinition *d = find(c, type);
        QVERIFY(d);
        QCOMPARE(d->title, title);
        QCOMPARE(d->model, model);
        QCOMPARE(d->category, category);
        QCOMPARE(d->mountsOnBreadboard, mounts);
        QCOMPARE(d->pins.size(), pins);
        QCOMPARE(d->version, 1);
    }

    void notes()
    {
        const QList<ComponentDefinition> c = built(1);
        const QString common = analogCommonNote();
        // The size counts UTF-16 units, not UTF-8 bytes, so an edit that changes the length of the
        // shared note has to update this number too.
        QCOMPARE(common.size(), 77);
        QCOMPARE(find(c, "timer-556")->note, common);
        // These two notes are compared by their opening words, which leaves the rest of the text
        // free to change.
        QVERIFY(find(c, "opamp")->note.startsWith(QStringLiteral("Выводы 741")));
        QVERIFY(find(c, "mosfet-p-depletion")->note.startsWith(QStringLiteral("Силовой MOSFET обогащённого типа")));
    }

    void dipLayoutAndCaptions()
    {
        const QList<ComponentDefinition> c = built(1);
        const ComponentDefinition *timer = find(c, "timer-555");
        // Pins run left to right along y = 0 and back along y = -30, 10 apart. With eight pins,
        // pin 4 ends the first row at x = 30, pin 5 sits across from it, and pin 8 returns to x =
        // 0.
        QCOMPARE(pinOf(*timer, "1")->offset, QPointF(0, 0));
        QCOMPARE(pinOf(*timer, "4")->offset, QPointF(30, 0));
        QCOMPARE(pinOf(*timer, "5")->offset, QPointF(30, -30));
        QCOMPARE(pinOf(*timer, "8")->offset, QPointF(0, -30));
        QCOMPARE(pinOf(*timer, "1")->label, QStringLiteral("1 GND — общий"));
        const ComponentDefinition *driver = find(c, "motor-driver-l293d");
        for (const char *g : {"4", "5", "12", "13"})
            QCOMPARE(pinOf(*driver, g)->label, QString::fromUtf8(g) + QStringLiteral(" GND"));
        // A pin with no caption.
        const QList<PinDefinition> odd = dipPinsWithCaptions(QStringLiteral("no-such-kind"), 4, {{"1", "A"}});
        // value() returns an empty pin when the list is too short, so a wrong pin count fails the
        // comparison instead of stopping the run.
        QCOMPARE(odd.value(0).label, QStringLiteral("1 A"));
        QCOMPARE(odd.value(3).label, QStringLiteral("4 не используется"));
        // Index 2 is pin 3. With four pins a row holds two, so pin 3 starts the way back at x =
        // 10.
        QCOMPARE(odd.value(2).offset, QPointF(10, -30));
    }

    void rows()
    {
        const QList<ComponentDefinition> c = built(1);
        const ComponentDefinition *npn = find(c, "transistor-npn");
        QCOMPARE(npn->pins.value(0).name, QStringLiteral("C"));
        QCOMPARE(npn->pins.value(2).offset, QPointF(23, 40));
        const ComponentDefinition *tip = find(c, "darlington-tip120");
        QCOMPARE(tip->pins.value(0).name, QStringLiteral("B"));
        QCOMPARE(tip->pins.value(1).offset, QPointF(14.347826, 40));
        // A missing default would read as 0 and fail here. The two relays differ, and the coil
        // currents of the model tests rest on these values.
        QCOMPARE(find(c, "relay-spdt")->defaults.value("coilResistance").toDouble(), 70.0);
        QCOMPARE(find(c, "relay-dpdt")->defaults.value("coilResistance").toDouble(), 100.0);
        QCOMPARE(find(c, "solar-cell")->defaults.value("internalResistance").toDouble(), 25.0);
        QVERIFY(find(c, "timer-555")->defaults.isEmpty());
    }
};

// The records need no window, so the test runs on a core application. The moc include after it is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(AnalogCatalogTest)
#include "tst_analogcatalog.moc"
