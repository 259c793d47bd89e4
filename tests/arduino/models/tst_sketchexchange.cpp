// The sketch loop over the helper's shared-memory exchange and over its
// pipes: every solve, settle, bus reply and line of pins the helper got is
// the same bit for bit, whichever carried the lines.
#include "SketchTest.h"
#include "SolveTrace.h"
#include "arduino/components/ComponentAppearance.h"

#include <functional>

using namespace studio::arduino;
using namespace sketchtest;

using Circuit = std::function<CircuitDocument(const QString &)>;
Q_DECLARE_METATYPE(Circuit)

// The sketches both comparisons run: the I2C devices for the given model
// seconds on a Uno and a Mega, and a ranger's pulse on a Uno.
static void addSketchRows(double unoSeconds, double megaSeconds)
{
    QTest::addColumn<QString>("board");
    QTest::addColumn<Circuit>("circuit");
    QTest::addColumn<QString>("sketch");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<quint64>("quantum");
    QTest::newRow("i2c_devices uno") << QStringLiteral("uno") << Circuit(i2cDevices) << QStringLiteral("i2c_devices")
                                     << unoSeconds << quint64(0);
    QTest::newRow("i2c_devices mega") << QStringLiteral("mega") << Circuit(i2cDevices) << QStringLiteral("i2c_devices")
                                      << megaSeconds << quint64(0);
    QTest::newRow("pulse_in uno") << QStringLiteral("uno")
                                  << Circuit([](const QString &name) { return ultrasonic(name, 20); })
                                  << QStringLiteral("pulse_in") << 0.02 << quint64(16000000 / 50000);
}

class SketchExchangeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setAppearanceSearchFoldersForTesting({}); }

    void sameTraceEitherWay_data() { addSketchRows(0.05, 0.05); }
    void sameTraceEitherWay()
    {
        QFETCH(QString, board);
        QFETCH(Circuit, circuit);
        QFETCH(QString, sketch);
        QFETCH(double, seconds);
        QFETCH(quint64, quantum);
        QByteArray digests[2];
        int entries[2] = {0, 0};
        for (const bool shared : {false, true}) {
            SolveTrace trace;
            SketchLoop loop;
            loop.offerSharedExchange = shared;
            loop.solveTrace = &trace;
            loop.ioQuantumCycles = quantum;
            START_SKETCH(loop, circuit(board), sketch, board);
            QCOMPARE(loop.exchangeShared(), shared);
            QVERIFY2(loop.runFor(seconds), qPrintable(loop.error));
            digests[shared] = trace.digest();
            entries[shared] = trace.entries();
        }
        QVERIFY(entries[0] > 100);
        QCOMPARE(entries[1], entries[0]);
        QCOMPARE(digests[1], digests[0]);
    }

    // With the bus table offered the helper answers bus pin exchanges from
    // it; the loop solves them afterwards in order: the same trace.
    void sameTraceWithBusTable_data() { addSketchRows(0.12, 0.1); }
    void sameTraceWithBusTable()
    {
        QFETCH(QString, board);
        QFETCH(Circuit, circuit);
        QFETCH(QString, sketch);
        QFETCH(double, seconds);
        QFETCH(quint64, quantum);
        QByteArray digests[2];
        int entries[2] = {0, 0};
        int tabled = 0;
        for (const bool table : {false, true}) {
            SolveTrace trace;
            SketchLoop loop;
            loop.offerBusTable = table;
            loop.solveTrace = &trace;
            loop.ioQuantumCycles = quantum;
            START_SKETCH(loop, circuit(board), sketch, board);
            QCOMPARE(loop.busTableOn(), table);
            QVERIFY2(loop.runFor(seconds), qPrintable(loop.error));
            digests[table] = trace.digest();
            entries[table] = trace.entries();
            if (table)
                tabled = loop.tabledExchanges;
        }
        QCOMPARE(entries[1], entries[0]);
        QCOMPARE(digests[1], digests[0]);
        // the Uno's bus words move its pins; the Mega's do not
        if (QTest::currentDataTag() == QLatin1String("i2c_devices uno"))
            QVERIFY(tabled > 100);
        else
            QCOMPARE(tabled, 0);
    }

    // Where the inputs of a drive may move while the bus runs, no table is
    // certified and the run is the one without the offer.
    void noTableWhereNoneMayBeCertified_data()
    {
        QTest::addColumn<Circuit>("circuit");
        QTest::addColumn<bool>("pinLevelOnly");
        auto added = [](const char *id, const char *type, QJsonObject parameters, const char *from, const char *to) {
            return Circuit([=](const QString &board) {
                CircuitDocument d = i2cDevices(board);
                d.components.append(with(part(id, type), parameters));
                link(d, {{from, (QByteArray(id) + ":p").constData()}, {(QByteArray(id) + ":n").constData(), to}});
                return d;
            });
        };
        QTest::newRow("capacitor on SDA")
            << added("c", "capacitor", {{"capacitance", 1e-10}}, "board:A4", "g:gnd") << false;
        QTest::newRow("led on SCL") << added("l", "led", {}, "board:5V", "board:A5") << false;
        QTest::newRow("capacitor elsewhere")
            << added("c", "capacitor", {{"capacitance", 1e-6}}, "board:D3", "g:gnd") << false;
        // An LED overdriven through 47 Ohm: its dose grows from the first
        // step on, until it fails and the 5 V pin's level moves.
        QTest::newRow("dose above 0") << Circuit([](const QString &board) {
            CircuitDocument d = i2cDevices(board);
            d.components.append(part("l", "led"));
            d.components.append(resistor("rl", 47));
            link(d, {{"board:5V", "l:p"}, {"l:n", "rl:a"}, {"rl:b", "g:gnd"}});
            return d;
        }) << false;
        QTest::newRow("piezo reading the time") << added("z", "piezo", {}, "board:D8", "g:gnd") << false;
        // No device answers through the bridge: the addressed one follows
        // the bus by its own decoder and pulls SDA itself.
        QTest::newRow("addressed at pin level") << Circuit(i2cDevices) << true;
    }
    void noTableWhereNoneMayBeCertified()
    {
        QFETCH(Circuit, circuit);
        QFETCH(bool, pinLevelOnly);
        QByteArray digests[2];
        for (const bool table : {false, true}) {
            SolveTrace trace;
            SketchLoop loop;
            loop.offerBusTable = table;
            loop.solveTrace = &trace;
            if (pinLevelOnly) {
                const auto none = [](const CircuitModelContext &, const QJsonObject &) { return QJsonObject(); };
                loop.solver.setI2cDeviceHandlers({none, none});
            }
            START_SKETCH(loop, circuit(QStringLiteral("uno")), QStringLiteral("i2c_devices"), QStringLiteral("uno"));
            QCOMPARE(loop.busTableOn(), table);
            QVERIFY2(loop.runFor(0.1), qPrintable(loop.error));
            QVERIFY(loop.i2cCount() > 0);
            QCOMPARE(loop.certifiedTables, 0);
            QCOMPARE(loop.tabledExchanges, 0);
            digests[table] = trace.digest();
        }
        QCOMPARE(digests[1], digests[0]);
    }

    // Where a bus word moves a latch that a board input reads, the tables
    // after it hold the new level: the same trace as with every exchange
    // asked.
    void sameTraceWhereTheBusMovesAnInput_data()
    {
        QTest::addColumn<Circuit>("circuit");
        // P4..P7 of the PCF8574 go low when the sketch latches 0x0F.
        QTest::newRow("latch on D3") << Circuit([](const QString &board) {
            CircuitDocument d = i2cDevices(board);
            link(d, {{"pcf:9", "board:D3"}});
            return d;
        });
        QTest::newRow("latch lighting an LED") << Circuit([](const QString &board) {
            CircuitDocument d = i2cDevices(board);
            d.components.append(part("l", "led"));
            d.components.append(resistor("rl", 330));
            link(d, {{"board:5V", "rl:a"}, {"rl:b", "l:p"}, {"l:n", "pcf:10"}, {"pcf:10", "board:D3"}});
            return d;
        });
    }
    void sameTraceWhereTheBusMovesAnInput()
    {
        QFETCH(Circuit, circuit);
        QByteArray digests[2];
        int entries[2] = {0, 0};
        for (const bool table : {false, true}) {
            SolveTrace trace;
            SketchLoop loop;
            loop.offerBusTable = table;
            loop.solveTrace = &trace;
            START_SKETCH(loop, circuit(QStringLiteral("uno")), QStringLiteral("i2c_devices"), QStringLiteral("uno"));
            QVERIFY2(loop.runFor(0.12), qPrintable(loop.error));
            QCOMPARE(loop.tabledExchanges > 100, table);
            // states met again give their tables without a solve, the
            // latch's moves new ones
            QCOMPARE(loop.knownTables() > 0, table);
            QVERIFY(!table || loop.certifiedTables > loop.knownTables());
            digests[table] = trace.digest();
            entries[table] = trace.entries();
        }
        QCOMPARE(entries[1], entries[0]);
        QCOMPARE(digests[1], digests[0]);
    }

    // An exchange the table answered otherwise than the circuit does stops
    // the run at the first bus-log entry that differs.
    void mismatchStopsTheRun()
    {
        SketchLoop loop;
        loop.offerBusTable = true;
        loop.spoilTable = [](QJsonArray &table) {
            for (qsizetype i = 0; i < table.size(); ++i) {
                QJsonObject entry = table.at(i).toObject();
                QJsonObject inputs = entry.value(QLatin1String("inputs")).toObject();
                inputs.insert(QStringLiteral("D7"), inputs.value(QLatin1String("D7")).toDouble() + 0.25);
                entry.insert(QStringLiteral("inputs"), inputs);
                table.replace(i, entry);
            }
        };
        START_SKETCH(loop, i2cDevices(QStringLiteral("uno")), QStringLiteral("i2c_devices"), QStringLiteral("uno"));
        QVERIFY(!loop.runFor(0.12));
        QVERIFY2(loop.error.startsWith(QLatin1String("bus table mismatch")), qPrintable(loop.error));
        QCOMPARE(loop.tabledExchanges, 1);
    }
};

QTEST_GUILESS_MAIN(SketchExchangeTest)
#include "tst_sketchexchange.moc"
