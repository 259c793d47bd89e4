// The schematic of an Uno robot's pin table.
#include "arduino/circuit/PinKey.h"
#include "arduino/schematic/SchematicDocument.h"

#include <QJsonArray>
#include <QTest>

using namespace studio::arduino;

namespace {

// Keeps the order of part.pins, so comparing the result checks the order of the pins as well as
// their text. With labels false it returns the ids, which are what the nets refer to.
QStringList pinTexts(const SchematicPart &part, bool labels)
{
    QStringList out;
    for (const SchematicPin &p : part.pins)
        out << (labels ? p.label : p.id);
    return out;
}

// Flattens each net to one string, such as "N1 LEFT_EN uno:D5,driver:leftEnable". The ends stay in
// the order the net holds them, so a net that lists the device before the board would not match.
QStringList netTexts(const SchematicDocument &doc)
{
    QStringList out;
    for (const SchematicNet &n : doc.nets) {
        QStringList ends;
        for (const PinRef &p : n.pins)
            ends << pinKey(p);
        out << n.id + QLatin1Char(' ') + n.name + QLatin1Char(' ') + ends.join(QLatin1Char(','));
    }
    return out;
}

// Parallel to kSignals: entry i is the board pin and constant of signal i. The tests below rely on
// these positions: 0 to 5 are the driver, 6 is the grip and 7 the lift, so a reordering here must
// be made there too.
const QStringList kDefaultBoardLabels = {
    QStringLiteral("D5 · LEFT_EN"),     QStringLiteral("D2 · LEFT_IN1"),  QStringLiteral("D4 · LEFT_IN2"),
    QStringLiteral("D6 · RIGHT_EN"),    QStringLiteral("D7 · RIGHT_IN1"), QStringLiteral("D8 · RIGHT_IN2"),
    QStringLiteral("D9 · GRIP"),        QStringLiteral("D10 · LIFT"),     QStringLiteral("D11 · SONAR_TRIG"),
    QStringLiteral("D12 · SONAR_ECHO"), QStringLiteral("A0 · LINE_1"),    QStringLiteral("A1 · LINE_2"),
    QStringLiteral("A2 · LINE_3"),      QStringLiteral("A3 · LINE_4"),    QStringLiteral("A4 · LINE_5"),
};

// (device part, signal id) for the fifteen signals in table order.
const QList<QPair<QString, QString>> kSignals = {
    {QStringLiteral("driver"), QStringLiteral("leftEnable")}, {QStringLiteral("driver"), QStringLiteral("leftIn1")},
    {QStringLiteral("driver"), QStringLiteral("leftIn2")},    {QStringLiteral("driver"), QStringLiteral("rightEnable")},
    {QStringLiteral("driver"), QStringLiteral("rightIn1")},   {QStringLiteral("driver"), QStringLiteral("rightIn2")},
    {QStringLiteral("device-1"), QStringLiteral("grip")},     {QStringLiteral("device-2"), QStringLiteral("lift")},
    {QStringLiteral("device-3"), QStringLiteral("trigger")},  {QStringLiteral("device-3"), QStringLiteral("echo")},
    {QStringLiteral("device-4"), QStringLiteral("line0")},    {QStringLiteral("device-4"), QStringLiteral("line1")},
    {QStringLiteral("device-4"), QStringLiteral("line2")},    {QStringLiteral("device-4"), QStringLiteral("line3")},
    {QStringLiteral("device-4"), QStringLiteral("line4")},
};

// The nets a table gives: board label i ("PIN · CONSTANT") joins signal wired[i].
QStringList expectedNets(const QStringList &boardLabels, const QList<int> &wired)
{
    // boardLabels needs at least as many entries as wired. Two empty lists give no nets, which is
    // what the refused tables expect.
    QStringList out;
    for (int i = 0; i < wired.size(); ++i) {
        const QStringList pinAndName = boardLabels.at(i).split(QStringLiteral(" · "));
        const auto &[part, signal] = kSignals.at(wired.at(i));
        // The number comes from the position i, not from the signal, so net ids have no gaps. With
        // the lift removed, i = 7 has the label "D11 · SONAR_TRIG" and wired[7] = 8, giving "N8
        // SONAR_TRIG uno:D11,device-3:trigger". The second arg() call fills %2 to %5 in turn, so
        // the constant comes before the pin although the label has them the other way round.
        out << QStringLiteral("N%1 %2 uno:%3,%4:%5").arg(i + 1).arg(pinAndName.at(1), pinAndName.at(0), part, signal);
    }
    return out;
}

QList<int> allSignals()
{
    QList<int> out;
    for (int i = 0; i < int(kSignals.size()); ++i)
        out << i;
    return out;
}

// Every device part with its pins, which no table changes.
void checkDevices(const SchematicDocument &doc)
{
    // The count is checked first because the code below reaches parts by fixed index, up to 5.
    QCOMPARE(doc.parts.size(), 6);
    QStringList ids, references, labels;
    for (const SchematicPart &p : doc.parts) {
        ids << p.id;
        references << p.reference;
        labels << p.label;
        QCOMPARE(p.symbol, QStringLiteral("module"));
        QVERIFY(p.value.isEmpty());
    }
    QCOMPARE(ids, QStringList({"uno", "driver", "device-1", "device-2", "device-3", "device-4"}));
    QCOMPARE(references, QStringList({"U1", "U2", "U3", "U4", "U5", "U6"}));
    QCOMPARE(labels, QStringList({"Arduino Uno", "Драйвер L298N", "Сервопривод захвата", "Сервопривод подъёма",
                                  "Ультразвук · HC-SR04", "Пятиканальная линейка · слева направо"}));
    QCOMPARE(doc.parts.at(0).type, QStringLiteral("arduino-uno"));
    for (int i = 1; i < 6; ++i)
        QVERIFY(doc.parts.at(i).type.isEmpty());

    const SchematicPart &driver = doc.parts.at(1);
    QCOMPARE(pinTexts(driver, false),
             QStringList({"leftEnable", "leftIn1", "leftIn2", "rightEnable", "rightIn1", "rightIn2"}));
    // Labels follow the module's own marking and differ from the ids: rightIn1 is shown as IN3,
    // yet its net end is "driver:rightIn1".
    QCOMPARE(pinTexts(driver, true), QStringList({"ENA", "IN1", "IN2", "ENB", "IN3", "IN4"}));
    QCOMPARE(pinTexts(doc.parts.at(2), false), QStringList({"grip"}));
    QCOMPARE(pinTexts(doc.parts.at(3), false), QStringList({"lift"}));
    QCOMPARE(pinTexts(doc.parts.at(4), true), QStringList({"TRIG", "ECHO"}));
    QCOMPARE(pinTexts(doc.parts.at(5), false), QStringList({"line0", "line1", "line2", "line3", "line4"}));
    QCOMPARE(pinTexts(doc.parts.at(5), true), QStringList({"Канал 1", "Канал 2", "Канал 3", "Канал 4", "Канал 5"}));
}

} // namespace

// QTest runs the private slots as tests, and calls changedTables once for each row that
// changedTables_data adds.
class SchematicRobotTest : public QObject
{
    Q_OBJECT

private slots:
    void defaultTable()
    {
        // An empty table means every signal takes its default pin, not that nothing is wired.
        const SchematicDocument doc = SchematicDocument::fromRobotWiring({});
        QCOMPARE(doc.title, QStringLiteral("Arduino Uno · подключение устройств робота"));
        QCOMPARE(doc.note, QStringLiteral("Сигналы модели. Питание и земля не заданы."));
        checkDevices(doc);
        QCOMPARE(pinTexts(doc.parts.at(0), true), kDefaultBoardLabels);
        QCOMPARE(netTexts(doc), expectedNets(kDefaultBoardLabels, allSignals()));
        for (const SchematicNet &n : doc.nets)
            QVERIFY(n.route.isEmpty());

        // Arranged: the board's pins all on its right, the devices' on their left,
        // the board in the first column.
        for (const SchematicPin &p : doc.parts.at(0).pins)
            QCOMPARE(p.side, 1);
        for (int i = 1; i < doc.parts.size(); ++i) {
            for (const SchematicPin &p : doc.parts.at(i).pins)
                QCOMPARE(p.side, -1);
            QVERIFY(doc.parts.at(i).position.x() > doc.parts.at(0).position.x());
        }

        SchematicDocument back;
        QString error;
        QVERIFY2(SchematicDocument::fromJson(doc.toJson(), &back, &error), qPrintable(error));
        // Compares the whole document under its own operator==, where the rows of changedTables
        // only need the JSON to be read back.
        QCOMPARE(back, doc);
    }

    void changedTables_data()
    {
        // Column names and types must match the QFETCH lines in changedTables, which look the
        // values up by name.
        QTest::addColumn<QJsonObject>("table");
        QTest::addColumn<QStringList>("boardLabels");
        QTest::addColumn<QList<int>>("wired");

        QStringList moved = kDefaultBoardLabels;
        // The grip keeps place 6, between D8 and D10: the board's pins are expected in signal
        // order, not sorted by pin number.
        moved[6] = QStringLiteral("D3 · GRIP");
        QTest::newRow("grip moved to a free pin") << QJsonObject{{"grip", "D3"}} << moved << allSignals();
        // Names only two signals, at their default pins, so the other thirteen must be filled in
        // from the defaults.
        QTest::newRow("defaults spelled out")
            << QJsonObject{{"leftEnable", "D5"}, {"line4", "A4"}} << kDefaultBoardLabels << allSignals();

        // Index 7 is removed from both lists to keep them parallel. Fourteen signals remain, and
        // those after the lift move up one net number.
        QStringList noLift = kDefaultBoardLabels;
        noLift.removeAt(7);
        QList<int> liftless = allSignals();
        liftless.removeAt(7);
        QTest::newRow("lift left unwired") << QJsonObject{{"lift", ""}} << noLift << liftless;

        // The six driver signals come first, so mid(6) drops exactly those from labels and indices
        // alike. The grip then becomes N1, while checkDevices still expects the driver part with
        // all its pins.
        QStringList noDrive = kDefaultBoardLabels.mid(6);
        QTest::newRow("driver unwired") << QJsonObject{{"leftEnable", ""},  {"leftIn1", ""},  {"leftIn2", ""},
                                                       {"rightEnable", ""}, {"rightIn1", ""}, {"rightIn2", ""}}
                                        << noDrive << allSignals().mid(6);

        // One bad entry voids the whole table: the board is expected to have no pins and the
        // document no nets, though the other signals have valid defaults. In the first row the
        // clash is with a default, since the lift already holds D10 without being named in the
        // table.
        for (const auto &[name, table] : QList<QPair<const char *, QJsonObject>>{
                 {"pin used twice", {{"grip", "D10"}}},
                 {"pin not allowed", {{"leftEnable", "D13"}}},
                 {"unknown pin", {{"echo", "D99"}}},
                 {"number instead of a pin", {{"lift", 10}}},
                 {"null instead of a pin", {{"lift", QJsonValue::Null}}},
             })
            QTest::newRow(name) << table << QStringList() << QList<int>();
    }

    void changedTables()
    {
        QFETCH(QJsonObject, table);
        QFETCH(QStringList, boardLabels);
        QFETCH(QList<int>, wired);

        const SchematicDocument doc = SchematicDocument::fromRobotWiring(table);
        // Holds for the refused tables too: the device parts stay in place when nothing is wired.
        checkDevices(doc);
        QCOMPARE(pinTexts(doc.parts.at(0), true), boardLabels);
        QCOMPARE(netTexts(doc), expectedNets(boardLabels, wired));

        SchematicDocument back;
        QString error;
        // Also covers documents with no nets and a board without pins, which must still be
        // readable from their own JSON.
        QVERIFY2(SchematicDocument::fromJson(doc.toJson(), &back, &error), qPrintable(error));
    }
};

// The guiless main creates a QCoreApplication, so the test needs no display. The .moc include has
// to stay because the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_GUILESS_MAIN(SchematicRobotTest)
#include "tst_schematicrobot.moc"
