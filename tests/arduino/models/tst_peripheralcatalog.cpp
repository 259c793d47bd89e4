// The peripheral family's records as the catalogue holds them.
#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentDefinition.h"
#include "arduino/models/ModelFamilies.h"
#include "arduino/models/PeripheralCatalog.h"

#include <QtTest>

using namespace studio::arduino;

namespace {

// Checks the peripheral component records: their order, titles, pins, defaults and notes, and how
// one record is redefined. Most tests look a record up by type through record(), then measure pins
// with the helpers here, which take a pin's offset against the part's bounds either from the
// centre or as a fraction of width and height. The list-building tests instead fill a local list,
// so they can see order and duplicates. Slots ending in _data supply the rows that Qt Test feeds
// one by one to the slot of the same name.
const ComponentDefinition &record(const char *type)
{
    const ComponentDefinition *d = componentDefinition(QString::fromLatin1(type));
    // qFatal ends the whole run, so a mistyped type stops here by name and callers may use the
    // reference without a null check.
    if (!d)
        qFatal("no record %s", type);
    return *d;
}

// Gives the pin's position relative to the middle of the part's bounds, so expected points don't
// depend on where the bounds start. An unknown pin gives NaN, and since comparisons with NaN are
// false, near() then fails the test.
QPointF fromCentre(const ComponentDefinition &d, const char *pin)
{
    for (const PinDefinition &p : d.pins) {
        if (p.name == QLatin1String(pin))
            return p.offset - componentBounds(d.type).center();
    }
    return QPointF(qQNaN(), qQNaN());
}

// Scales the pin's position to the bounds: 0 is the left or top edge, 1 the right or bottom edge.
// It suits parts whose pins are placed in proportion to their picture. An unknown pin gives NaN
// here too.
QPointF fractionOf(const ComponentDefinition &d, const char *pin)
{
    const QRectF r = componentBounds(d.type);
    for (const PinDefinition &p : d.pins) {
        if (p.name == QLatin1String(pin))
            return QPointF((p.offset.x() - r.x()) / r.width(), (p.offset.y() - r.y()) / r.height());
    }
    return QPointF(qQNaN(), qQNaN());
}

// Keeps the record's own pin order, so comparing the result with a list checks order as well as
// names.
QStringList pinNames(const ComponentDefinition &d)
{
    QStringList names;
    for (const PinDefinition &p : d.pins)
        names.append(p.name);
    return names;
}

// Uses an absolute tolerance because many expected coordinates are 0, where a relative comparison
// is of little use.
bool near(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
}

} // namespace

class PeripheralCatalogTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots, so the empty folder list is in place before
    // any test asks for bounds.
    void initTestCase() { setAppearanceSearchFoldersForTesting({}); }

    void thirtyRecordsInOrder()
    {
        QList<ComponentDefinition> list;
        appendPeripheralDefinitions(list);
        QStringList types;
        for (const ComponentDefinition &d : list) {
            types.append(d.type);
            // The model name is derived from the type, for example "lamp" gives "peripheral-lamp".
            QCOMPARE(d.model, QStringLiteral("peripheral-") + d.type);
            QVERIFY(d.available);
            QCOMPARE(d.version, 1);
        }
        // The total and the slices below pin the order as well as the content: adding, dropping or
        // moving a record means updating these numbers.
        QCOMPARE(types.size(), 30);
        QCOMPARE(types.mid(0, 5),
                 (QStringList{"slide-switch", "dip-switch-2", "dip-switch-4", "dip-switch-6", "photodiode"}));
        QCOMPARE(types.mid(16, 4), (QStringList{"vibration-motor", "dc-motor", "gearmotor", "encoder-motor"}));
        QCOMPARE(types.last(), QStringLiteral("attiny-unspecified"));
        appendPeripheralDefinitions(list);
        QCOMPARE(list.size(), 30); // a second build duplicates nothing
    }

    // Column names and types must match the QFETCH lines in records(). Pin lists are compared in
    // order, so each row must follow the record's sequence.
    void records_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("breadboard");
        QTest::addColumn<QStringList>("pins");
        QTest::newRow("slide switch") << "slide-switch"
                                      << "Ползунковый переключатель"
                                      << "Входы" << true << QStringList{"a", "common", "b"};
        QTest::newRow("single DIP") << "dip-switch-2"
                                    << "Односекционный DIP-переключатель"
                                    << "Входы" << true << QStringList{"a1", "b1"};
        QTest::newRow("DIP x6") << "dip-switch-6"
                                << "DIP-переключатель ×6"
                                << "Входы" << true
                                << QStringList{"a1", "b1", "a2", "b2", "a3", "b3", "a4", "b4", "a5", "b5", "a6", "b6"};
        // A part without any pins is a valid record, so its expected list is empty.
        QTest::newRow("ir remote") << "ir-remote"
                                   << "ИК-пульт"
                                   << "Выходы" << false << QStringList{};
        QTest::newRow("seven segment") << "seven-segment"
                                       << "Семисегментный индикатор"
                                       << "Выходы" << true
                                       << QStringList{"e", "g", "d", "f", "COM1", "COM2", "c", "a", "dp", "b"};
        QTest::newRow("encoder motor") << "encoder-motor"
                                       << "Двигатель с энкодером"
                                       << "Выходы" << false << QStringList{"p", "n", "VCC", "GND", "A", "B"};
        // Pins are listed in facing pairs, 1 with 8 and 2 with 7, not in counting order.
        QTest::newRow("attiny") << "attiny-unspecified"
                                << "ATtiny — ручная проверка 8 выводов"
                                << "Платы" << true << QStringList{"1", "8", "2", "7", "3", "6", "4", "5"};
        QTest::newRow("lcd") << "lcd-16x2"
                             << "LCD 16×2"
                             << "Выходы" << false << QStringList{"VSS", "VDD", "VO", "RS", "RW", "E",  "D0", "D1",
                                                                 "D2",  "D3",  "D4", "D5", "D6", "D7", "A",  "K"};
        QTest::newRow("gas") << "gas-sensor"
                             << "Датчик газа MQ-2"
                             << "Входы" << false << QStringList{"A1", "H1", "B1", "A2", "H2", "B2"};
    }

    void records()
    {
        QFETCH(QString, type);
        QFETCH(QString, title);
        QFETCH(QString, category);
        QFETCH(bool, breadboard);
        QFETCH(QStringList, pins);
        const ComponentDefinition &d = record(type.toLatin1().constData());
        QCOMPARE(d.title, title);
        QCOMPARE(d.category, category);
        QCOMPARE(d.mountsOnBreadboard, breadboard);
        QCOMPARE(pinNames(d), pins);
        QCOMPARE(d.model, QStringLiteral("peripheral-") + type);
    }

    // Each DIP section is one column, with contact a 15 above the centre and contact b 15 below
    // it. Columns stand 10 apart and are centred as a group: one section sits at x 0, four at -15,
    // -5, 5 and 15.
    void dipColumns()
    {
        const ComponentDefinition &single = record("dip-switch-2");
        QVERIFY(near(fromCentre(single, "a1"), QPointF(0, -15)));
        QVERIFY(near(fromCentre(single, "b1"), QPointF(0, 15)));
        const ComponentDefinition &four = record("dip-switch-4");
        QCOMPARE(four.pins.size(), 8);
        const double xs[] = {-15, -5, 5, 15};
        for (int k = 1; k <= 4; ++k)
            QVERIFY(
                near(fromCentre(four, QByteArray("a" + QByteArray::number(k)).constData()), QPointF(xs[k - 1], -15)));
        // Contacts alternate a, b within each section, so index 1 is the b contact of section 1.
        QCOMPARE(four.pins[1].label, QStringLiteral("Секция 1, контакт B"));
    }

    // Only the geared motor differs in no-load speed. The pulse count is not a column, because
    // motorDefaults() expects 20 from all four, with or without an encoder.
    void motorDefaults_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("rpm");
        QTest::newRow("vibration") << "vibration-motor" << 3000.0;
        QTest::newRow("dc") << "dc-motor" << 3000.0;
        QTest::newRow("gear") << "gearmotor" << 200.0;
        QTest::newRow("encoder") << "encoder-motor" << 3000.0;
    }

    void motorDefaults()
    {
        QFETCH(QString, type);
        QFETCH(double, rpm);
        const ComponentDefinition &d = record(type.toLatin1().constData());
        QCOMPARE(d.defaults.value("noLoadRpm").toDouble(), rpm);
        QCOMPARE(d.defaults.value("encoderPulses").toInt(), 20);
        QVERIFY(d.note.startsWith(QStringLiteral("Обмотка, противо-ЭДС и разгон")));
        // Compares two booleans, so it works both ways: the encoder motor's note must have this
        // ending and the other motors' notes must not.
        QCOMPARE(d.note.endsWith(QStringLiteral("при питании энкодера")), type == QLatin1String("encoder-motor"));
    }

    void notes()
    {
        QCOMPARE(record("pir").note, QStringLiteral("Учебная электрическая модель; параметры среды задаются вручную"));
        QCOMPARE(record("piezo").defaults, QJsonObject{});
        QCOMPARE(record("gas-sensor").pins[1].label, QStringLiteral("Нагреватель H1"));
        QCOMPARE(record("gas-sensor").pins[0].label, QStringLiteral("Электрод A1"));
    }

    void i2cDisplaysNameTheirBusPins()
    {
        // Both displays name their bus pins through the same two default keys, so the pin names
        // can be read from the record.
        for (const char *type : {"lcd-16x2-i2c", "seven-segment-four"}) {
            const QJsonObject d = record(type).defaults;
            QCOMPARE(d.value("_i2cSda").toString(), QStringLiteral("SDA"));
            QCOMPARE(d.value("_i2cScl").toString(), QStringLiteral("SCL"));
        }
        // The JSON holds addresses as decimal numbers: 39 is 0x27 and, in the next line, 112 is
        // 0x70.
        QCOMPARE(record("lcd-16x2-i2c").defaults.value("address").toInt(), 39);
        QCOMPARE(record("seven-segment-four").defaults.value("address").toInt(), 112);
        QVERIFY(record("lcd-16x2-i2c").libraries.contains(QStringLiteral("LiquidCrystal_I2C")));
    }

    void breakoutPins()
    {
        const ComponentDefinition &d = record("microbit-breakout");
        // P0 to P16 make 17 pads, and P19 and P20 bring them to 19; the other three pins are
        // counted apart.
        QCOMPARE(d.pins.size(), 3 + 19);
        const QStringList names = pinNames(d);
        // P19 comes straight after P16 in the list, and the fractions below show the same on the
        // picture: 276, 288 and 300 of 350 are even steps of 12, with no gap for the skipped
        // numbers.
        QCOMPARE(names.indexOf("P19"), names.indexOf("P16") + 1);
        QVERIFY(!names.contains("P17"));
        QCOMPARE(fractionOf(d, "P16").x(), 276.0 / 350);
        QVERIFY(std::abs(fractionOf(d, "P19").x() - 288.0 / 350) < 1e-12);
        QVERIFY(std::abs(fractionOf(d, "P20").x() - 300.0 / 350) < 1e-12);
        QCOMPARE(d.defaults.value("output20").toInt(), -1);
        // Output defaults follow the pads that exist, so a skipped number has no key at all, while
        // output20 above is present with -1.
        QVERIFY(!d.defaults.contains("output17"));
    }

    // The four corners fix the numbering direction: 1 at bottom left, 4 at bottom right, 5 above
    // 4, and 8 above 1.
    void attinyPackage()
    {
        const ComponentDefinition &d = record("attiny-unspecified");
        QVERIFY(near(fromCentre(d, "1"), QPointF(-15, 15)));
        QVERIFY(near(fromCentre(d, "8"), QPointF(-15, -15)));
        QVERIFY(near(fromCentre(d, "4"), QPointF(15, 15)));
        QVERIFY(near(fromCentre(d, "5"), QPointF(15, -15)));
    }

    void bottomRows()
    {
        const ComponentDefinition &s = record("slide-switch");
        const QRectF r = componentBounds(s.type);
        // Half the height below the centre is the bottom edge, so the expected y follows the
        // bounds instead of a fixed size.
        QVERIFY(near(fromCentre(s, "a"), QPointF(-10, r.height() / 2)));
        QVERIFY(near(fromCentre(s, "b"), QPointF(10, r.height() / 2)));
        const ComponentDefinition &lamp = record("lamp");
        const QRectF lr = componentBounds(lamp.type);
        QVERIFY(near(fractionOf(lamp, "p"), QPointF(1.0 / 3, 1)));
        QVERIFY(near(fractionOf(lamp, "n"), QPointF(2.0 / 3, 1)));
        // The fractions above say nothing about size, so this asks separately for bounds with a
        // real width.
        QVERIFY(lr.width() > 0);
    }

    // Defining a type already in the list must reuse its entry and position. The title, model and
    // pins are renewed, while version 3 and the library list carry over.
    void redefinitionInPlace()
    {
        QList<ComponentDefinition> list;
        ComponentDefinition old;
        old.type = "first";
        list.append(old);
        old.type = "lamp";
        old.title = "old";
        old.version = 3;
        old.libraries = {"Lib"};
        old.pins = {{"x", "x", {}}};
        list.append(old);
        ComponentDefinition &d = definePeripheral(list, "lamp", "Лампа", "Выходы", {{"power", 1}}, false);
        // Comparing addresses proves that the returned reference is the list's own element, not a
        // copy. Keep the checks on d ahead of the next definition, since appending may move the
        // elements and leave d dangling.
        QCOMPARE(&d, &list[1]);
        QCOMPARE(d.title, QStringLiteral("Лампа"));
        QCOMPARE(d.version, 3);
        QCOMPARE(d.libraries, QStringList{"Lib"});
        QVERIFY(d.pins.isEmpty());
        QCOMPARE(d.model, QStringLiteral("peripheral-lamp"));
        // A type not yet in the list is appended with version 1, which brings the list to three
        // entries.
        QCOMPARE(definePeripheral(list, "new-kind", "Новый", "Входы", {}, true).version, 1);
        QCOMPARE(list.size(), 3);
    }
};

// Builds a main() with a core application only, so the tests run without a display. The moc
// include after it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(PeripheralCatalogTest)
#include "tst_peripheralcatalog.moc"
