// The catalogue without any appearance manifest: the table as written, and
// the built catalogue with the built-in pins of the image-less kinds.
#include "arduino/components/BoardDefinitions.h"
#include "CatalogTestSupport.h"

#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentDefinition.h"

#include <QSet>
#include <thread>

using namespace studio::arduino;

// Checks the catalogue at two stages: the raw rows that appendCatalogTable() writes, and the built
// catalogue reached through componentCatalog() and componentDefinition(). Tests of the raw stage
// make a fresh list with table() and search it with find(); the others read the shared built list.
// The search folders must be emptied before the catalogue is first used, so that the built stage
// rests on built-in pins alone. The board and breadboard builders are also called directly, to pin
// down their geometry at sizes the catalogue need not contain.
class CatalogTest : public QObject
{
    Q_OBJECT

    static const ComponentDefinition *find(const QList<ComponentDefinition> &list, const QString &type)
    {
        // The result points into the caller's list, so that list must outlive it. Callers keep
        // table() in a local first; a pointer found in a temporary would dangle once the statement
        // ends.
        for (const ComponentDefinition &d : list)
            if (d.type == type)
                return &d;
        return nullptr;
    }

    // Each call fills a new list, so nothing done to the built catalogue shows up in it.
    static QList<ComponentDefinition> table()
    {
        QList<ComponentDefinition> list;
        appendCatalogTable(list);
        return list;
    }

private slots:
    // Qt Test runs this before the other slots, which is what lets the first catalogue lookup see
    // an empty folder list.
    void initTestCase() { setAppearanceSearchFoldersForTesting({}); }

    void tableHas122RowsInOrder()
    {
        const QList<ComponentDefinition> t = table();
        // Checked before first() and last(), which must not be called on an empty list.
        QCOMPARE(t.size(), 122);
        QCOMPARE(t.first().type, QStringLiteral("resistor"));
        QCOMPARE(t.last().type, QStringLiteral("ic-pcf8574"));
        QSet<QString> types;
        int available = 0;
        for (const ComponentDefinition &d : t) {
            types.insert(d.type);
            // A bool adds 0 or 1, so this counts the available rows.
            available += d.available;
            QCOMPARE(d.version, 1);
            // A planned row is a bare placeholder: it may carry a title and a note, but no pins
            // and no defaults.
            if (!d.available) {
                QCOMPARE(d.model, QStringLiteral("unavailable"));
                QVERIFY(d.pins.isEmpty());
                QVERIFY(d.defaults.isEmpty());
            }
        }
        // The set drops duplicates, so equal sizes prove that no type occurs twice.
        QCOMPARE(types.size(), 122);
        QCOMPARE(available, 33);
    }

    // The rows cover the whole table: the row counts add up to 122 and the planned ones to 89,
    // which leaves the 33 available kinds counted above. A kind added or made available changes
    // numbers in both tests.
    void categoryCounts_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("planned");
        QTest::newRow("passive") << "Пассивные элементы" << 7 << 0;
        QTest::newRow("inputs") << "Входы" << 21 << 16;
        QTest::newRow("outputs") << "Выходы" << 25 << 24;
        QTest::newRow("power") << "Питание" << 7 << 3;
        QTest::newRow("breadboards") << "Макетные платы" << 3 << 0;
        QTest::newRow("boards") << "Платы" << 6 << 3;
        QTest::newRow("instruments") << "Приборы" << 4 << 0;
        QTest::newRow("analog") << "Аналоговые ИС" << 6 << 6;
        QTest::newRow("power elements") << "Силовые элементы" << 13 << 13;
        QTest::newRow("connectors") << "Соединители" << 2 << 2;
        QTest::newRow("logic") << "Логика" << 28 << 22;
    }

    void categoryCounts()
    {
        QFETCH(QString, category);
        QFETCH(int, rows);
        QFETCH(int, planned);
        int n = 0, p = 0;
        for (const ComponentDefinition &d : table()) {
            if (d.category == category) {
                ++n;
                p += !d.available;
            }
        }
        QCOMPARE(n, rows);
        QCOMPARE(p, planned);
    }

    // An empty note in a row means that the note is not compared, not that it must be empty.
    // Planned kinds such as ic-74hc4017 show 0 pins.
    void tableRows_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("pins");
        QTest::addColumn<QString>("note");
        QTest::newRow("battery 1.5") << "battery-1v5"
                                     << "Батарея 1.5 В" << 2 << "Идеальный источник постоянного напряжения";
        QTest::newRow("battery 9") << "battery-9v"
                                   << "Батарея 9 В" << 2 << "";
        QTest::newRow("not gate") << "logic-not"
                                  << "Логический элемент НЕ" << 4 << "";
        QTest::newRow("and gate") << "logic-and"
                                  << "Логический элемент И" << 5 << "";
        QTest::newRow("4017") << "ic-74hc4017"
                              << "74HC4017" << 0 << "Модель запланирована; симуляция пока недоступна";
        QTest::newRow("4511") << "ic-cd4511"
                              << "CD4511" << 0 << "";
        QTest::newRow("ground") << "ground"
                                << "Общий провод (GND)" << 1 << "Модель доступна";
        QTest::newRow("microbit") << "microbit"
                                  << "micro:bit" << 0
                                  << "В исходном каталоге; модель и программирование требуют определения";
        QTest::newRow("dip 2") << "dip-switch-2"
                               << "DIP-переключатель ×2" << 0 << "";
        QTest::newRow("strip 20") << "neopixel-strip-20"
                                  << "Полоса NeoPixel ×20" << 0 << "";
    }

    void tableRows()
    {
        QFETCH(QString, type);
        QFETCH(QString, title);
        QFETCH(int, pins);
        QFETCH(QString, note);
        const QList<ComponentDefinition> t = table();
        const ComponentDefinition *d = find(t, type);
        QVERIFY(d);
        QCOMPARE(d->title, title);
        QCOMPARE(d->pins.size(), pins);
        if (!note.isEmpty())
            QCOMPARE(d->note, note);
    }

    void tableSensorsAreResistors()
    {
        const QList<ComponentDefinition> t = table();
        // Both sensors reuse the resistor model and differ from it by type only as far as the
        // simulation goes; 10000 is the resistance they start with.
        for (const char *type : {"photoresistor", "flex-sensor"}) {
            const ComponentDefinition *d = find(t, QString::fromLatin1(type));
            QCOMPARE(d->model, QStringLiteral("resistor"));
            QCOMPARE(d->defaults.value("resistance").toDouble(), 10000.0);
        }
        QVERIFY(find(t, "ammeter")->defaults.isEmpty());
        QVERIFY(find(t, "oscilloscope")->defaults.isEmpty());
        QCOMPARE(find(t, "multimeter")->defaults.value("mode").toString(), QStringLiteral("voltage"));
        QCOMPARE(find(t, "ground")->pins.first().label, QStringLiteral("GND"));
        QCOMPARE(find(t, "button")->libraries, QStringList{"EncButton"});
        // The parentheses keep the comma between the two names from splitting the macro's
        // arguments, since braces alone do not protect it.
        QCOMPARE(find(t, "lcd-16x2-i2c")->libraries, (QStringList{"LiquidCrystal_I2C", "GyverLCD"}));
    }

    void boards_data()
    {
        QTest::addColumn<int>("digital");
        QTest::addColumn<int>("analog");
        QTest::addColumn<int>("pins");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QPointF>("offset");
        // The pin count is digital plus analog plus 3, here 14 + 6 + 3 = 23. Pins in a row stand
        // 12 units apart, so D13 lies at 13 * 12 = 156.
        QTest::newRow("uno D13") << 14 << 6 << 23 << "D13" << QPointF(156, 0);
        QTest::newRow("uno A5") << 14 << 6 << 23 << "A5" << QPointF(60, 90);
        QTest::newRow("uno GND") << 14 << 6 << 23 << "GND" << QPointF(160, 55);
        QTest::newRow("nano A7") << 14 << 8 << 25 << "A7" << QPointF(84, 90);
        // 54 digital pins take two rows of 27: D26 ends the first at 26 * 12 = 312 and D27 starts
        // the second at x 0.
        QTest::newRow("mega D26") << 54 << 16 << 73 << "D26" << QPointF(312, 0);
        QTest::newRow("mega D27") << 54 << 16 << 73 << "D27" << QPointF(0, 110);
        QTest::newRow("mega A15") << 54 << 16 << 73 << "A15" << QPointF(180, 140);
        // The smallest count past 14 digital pins. The analog row already sits at y 140, as on the
        // 54-pin board, instead of y 90.
        QTest::newRow("15 digital") << 15 << 1 << 19 << "A0" << QPointF(0, 140);
    }

    void boards()
    {
        QFETCH(int, digital);
        QFETCH(int, analog);
        QFETCH(int, pins);
        QFETCH(QString, pin);
        QFETCH(QPointF, offset);
        const ComponentDefinition d = boardDefinition("b", "B", digital, analog, "m", "f");
        QCOMPARE(d.pins.size(), pins);
        QCOMPARE(pinOf(d, pin)->offset, offset);
        QCOMPARE(d.category, QStringLiteral("Платы"));
        QVERIFY(d.available);
        QCOMPARE(d.defaults.value("frequency").toInteger(), 16000000);
        QCOMPARE(d.note, QStringLiteral("Питание и AVR: режимы прошивки проверяются отдельно"));
    }

    void breadboards_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("rails");
        QTest::addColumn<int>("pins");
        QTest::addColumn<int>("split");
        QTest::addColumn<QString>("note");
        // Each row of holes gives 10 pins and, with rails, 4 more: 17 * 10 = 170 without them, 30
        // * 14 = 420 with them.
        QTest::newRow("mini") << 17 << false << 170 << 0 << "Группы A–E/F–J; непрерывные отдельные шины";
        QTest::newRow("half") << 30 << true << 420 << 0 << "Группы A–E/F–J; непрерывные отдельные шины";
        // The rail break appears between 30 and 31 rows: 30 rows give a split of 0, 31 rows give
        // 32.
        QTest::newRow("31 rows") << 31 << true << 434 << 32 << "Группы A–E/F–J; шины разделены между 31 и 32";
        QTest::newRow("full") << 63 << true << 882 << 32 << "Группы A–E/F–J; шины разделены между 31 и 32";
    }

    void breadboards()
    {
        QFETCH(int, rows);
        QFETCH(bool, rails);
        QFETCH(int, pins);
        QFETCH(int, split);
        QFETCH(QString, note);
        const ComponentDefinition d = breadboardDefinition("bb", "BB", rows, rails);
        QCOMPARE(d.pins.size(), pins);
        // The fallback of -1 tells a missing key from a stored 0, so a board with unbroken rails
        // must still store the 0.
        QCOMPARE(d.defaults.value("railSplitAt").toInt(-1), split);
        QCOMPARE(d.defaults.value("rows").toInt(), rows);
        QCOMPARE(d.note, note);
        QCOMPARE(pinOf(d, "F1")->offset, QPointF(0, 60));
        // Compares presence with the flag, so a rail pin on a board without rails fails as well.
        QCOMPARE(pinOf(d, "L+1") != nullptr, rails);
        if (rails) {
            const QString last = QString::number(rows);
            // Holes stand 10 units apart and count from 1, so the last of 63 rows lies at 62 * 10
            // = 620.
            QCOMPARE(pinOf(d, "R-" + last)->offset, QPointF((rows - 1) * 10, 130));
            // The pin name uses the plain hyphen while the caption shows the real minus sign,
            // U+2212. A search by caption text would therefore not find the pin.
            QCOMPARE(pinOf(d, "L-1")->label, QString(QChar(0x2212)));
            QCOMPARE(pinOf(d, "L+1")->label, QStringLiteral("+"));
        }
    }

    void lookup()
    {
        const ComponentDefinition *r = componentDefinition("resistor");
        QVERIFY(r);
        QVERIFY(r->available && r->listed);
        QVERIFY(r->defaults.contains("resistance"));
        // Compares addresses: repeated lookups hand out the same entry, not equal copies.
        QCOMPARE(componentDefinition("resistor"), r);
        // Types are matched with case, and an unknown or empty type gives null.
        QVERIFY(!componentDefinition("Resistor"));
        QVERIFY(!componentDefinition(""));
        QCOMPARE(&componentCatalog(), &componentCatalog());
    }

    void junctionOutsideCatalogue()
    {
        const ComponentDefinition *j = componentDefinition("wire-junction");
        QVERIFY(j);
        // The junction resolves by type like any other kind but lives in a definition of its own.
        // The loop below confirms that walking the catalogue never meets it, so code that must
        // handle junctions has to use the lookup.
        QCOMPARE(j, &wireJunctionDefinition());
        QCOMPARE(j->pins.size(), 1);
        QCOMPARE(j->pins.first().name, QStringLiteral("j"));
        QVERIFY(!j->listed);
        QVERIFY(j->available);
        for (const ComponentDefinition &d : componentCatalog())
            QVERIFY(d.type != QLatin1String("wire-junction"));
    }

    // These kinds are present in the built catalogue, so the lookup succeeds, but building it must
    // not give them pins, defaults or a model.
    void plannedKindsStayPlanned_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("lemon") << "lemon-battery";
        QTest::newRow("neopixel") << "neopixel";
        QTest::newRow("header") << "pin-header";
    }

    void plannedKindsStayPlanned()
    {
        QFETCH(QString, type);
        const ComponentDefinition *d = componentDefinition(type);
        QVERIFY(d);
        QCOMPARE(d->model, QStringLiteral("unavailable"));
        QVERIFY(!d->available);
        QVERIFY(d->pins.isEmpty());
        QVERIFY(d->defaults.isEmpty());
        QCOMPARE(d->note, QStringLiteral("Модель запланирована; симуляция пока недоступна"));
        QVERIFY(!(d->available && d->listed));
    }

    // Without a manifest the image-less kinds take their built-in pins; a
    // caption the table chose survives, one equal to the name does not.
    void afterBuildBuiltInPins_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QPointF>("offset");
        // Pin names and captions are separate: wires refer to the name a, while the caption reads
        // 1.
        QTest::newRow("resistor a") << "resistor"
                                    << "a"
                                    << "1" << QPointF(0, 0);
        QTest::newRow("resistor b") << "resistor"
                                    << "b"
                                    << "2" << QPointF(50, 0);
        QTest::newRow("pot wiper") << "potentiometer"
                                   << "w"
                                   << "движок" << QPointF(10, 0);
        QTest::newRow("pot a") << "potentiometer"
                               << "a"
                               << "1" << QPointF(0, 0);
        QTest::newRow("ground") << "ground"
                                << "gnd"
                                << "GND" << QPointF(0, 0);
        QTest::newRow("gate Y") << "logic-and"
                                << "Y"
                                << "Y" << QPointF(44, 20);
    }

    void afterBuildBuiltInPins()
    {
        QFETCH(QString, type);
        QFETCH(QString, pin);
        QFETCH(QString, label);
        QFETCH(QPointF, offset);
        const PinDefinition *p = pinOf(*componentDefinition(type), pin);
        QVERIFY(p);
        QCOMPARE(p->label, label);
        QCOMPARE(p->offset, offset);
    }

    void listingWithoutImages()
    {
        int listed = 0;
        for (const ComponentDefinition &d : componentCatalog()) {
            if (d.listed) {
                ++listed;
                // Limits the listed kinds to these two; together with the count of 2 and unique
                // types it proves that both are listed.
                QVERIFY(d.type == QLatin1String("resistor") || d.type == QLatin1String("potentiometer"));
            }
        }
        QCOMPARE(listed, 2);
        QVERIFY(!componentDefinition("ammeter")->listed);
        // The table's 122 kinds, the analog family's 5 W resistor and the
        // stepper family's six kinds.
        QCOMPARE(componentCatalog().size(), 129);
        // No topology without the manifest: the full board keeps its own note.
        QCOMPARE(componentDefinition("breadboard-full")->note,
                 QStringLiteral("Группы A–E/F–J; шины разделены между 31 и 32"));
    }

    void firstUseFromTwoThreads()
    {
        // The catalogue is built by now; concurrent readers share one list.
        const ComponentDefinition *a = nullptr, *b = nullptr;
        // Each thread writes its own variable, and join() orders those writes before the reads
        // below, so no lock is needed here.
        std::thread t1([&] { a = componentDefinition("led"); });
        std::thread t2([&] { b = componentDefinition("led"); });
        t1.join();
        t2.join();
        QVERIFY(a);
        // The same address in both threads means that neither got a list of its own.
        QCOMPARE(a, b);
    }
};

// Runs on a QCoreApplication without a GUI, so tests added here must not need fonts, pixmaps or a
// screen.
QTEST_GUILESS_MAIN(CatalogTest)
#include "tst_catalog.moc"
