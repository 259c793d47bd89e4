// The schematic record's helpers and the .kvschematic reader and writer.
#include "arduino/schematic/SchematicDocument.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace studio::arduino;

namespace {

// An Undefined argument leaves its key out altogether, so a test can give a row without a side.
// The id doubles as the label.
QJsonObject pinJson(const QString &id, const QJsonValue &side = QJsonValue::Undefined,
                    const QJsonValue &row = QJsonValue::Undefined)
{
    QJsonObject o{{"id", id}, {"label", id}};
    if (!side.isUndefined())
        o.insert("side", side);
    if (!row.isUndefined())
        o.insert("row", row);
    return o;
}

// Type, reference, label and value are the same for each part made here. Tests that need another
// value overwrite the key in the returned object.
QJsonObject partJson(const QString &id, const QString &symbol, const QJsonArray &pins)
{
    return {{"id", id},
            {"type", "resistor"},
            {"symbol", symbol},
            {"reference", "R1"},
            {"label", "Резистор"},
            {"value", "220 Ом"},
            {"position", QJsonArray{10, 20}},
            {"pins", pins}};
}

QJsonObject ref(const QString &part, const QString &pin)
{
    return {{"part", part}, {"pin", pin}};
}

// Holds the top-level keys with acceptable values, so a test can spoil or remove a single key and
// know which one caused the refusal.
QJsonObject fileJson(const QJsonArray &parts, const QJsonArray &nets = {})
{
    return {{"format", "kelvaris-schematic"},
            {"version", 1},
            {"title", "T"},
            {"note", ""},
            {"parts", parts},
            {"nets", nets}};
}

// Two resistors R1 (a, b) and R2 (a, b).
QJsonArray twoResistors()
{
    // The ids are r1 and r2, but both parts carry the reference "R1" from partJson. Files built on
    // this pair are expected to load, so references need not be unique to the reader.
    return {partJson("r1", "resistor", {pinJson("a"), pinJson("b")}),
            partJson("r2", "resistor", {pinJson("a"), pinJson("b")})};
}

QJsonObject netJson(const QString &id, const QString &name, const QJsonArray &pins,
                    const QJsonValue &route = QJsonValue::Undefined)
{
    QJsonObject o{{"id", id}, {"name", name}, {"pins", pins}};
    if (!route.isUndefined())
        o.insert("route", route);
    return o;
}

// A terminal names the part and pin at which the wire ends. A point without one is a plain bend or
// junction.
QJsonObject point(double x, double y, const QJsonValue &terminal = QJsonValue::Undefined)
{
    QJsonObject o{{"position", QJsonArray{x, y}}};
    if (!terminal.isUndefined())
        o.insert("terminal", terminal);
    return o;
}

// Gives an empty string on success and the reader's message on failure. The title "kept" is a
// sentinel: if a failed read touches the target, the returned text matches no expected message, so
// each refusal case also checks that the document stays unchanged.
QString readError(const QJsonObject &json)
{
    SchematicDocument doc;
    doc.title = "kept";
    QString error;
    if (SchematicDocument::fromJson(json, &doc, &error))
        return {};
    if (doc.title != "kept")
        return "changed on failure";
    return error;
}

// Gathers values that are easy to lose in writing: Cyrillic text, quotes and an ampersand, an
// empty value, a negative fractional coordinate, one at the 1e8 limit, and nets with and without a
// route. roundTrip picks parts, pins and nets by index, so their order matters.
SchematicDocument sampleDocument()
{
    SchematicDocument doc;
    doc.title = "Схема «Мигалка» & друзья";
    doc.note = "заметка";
    // D13 and GND have a place on side 1, rows 0 and 1. A0 has side 0 and row -1, the defaults
    // that mean no place is set.
    SchematicPart board{"uno",
                        "arduino-uno",
                        "module",
                        "U1",
                        "Arduino Uno",
                        "",
                        QPointF(96, 216),
                        {{"D13", "D13", 1, 0}, {"GND", "GND", 1, 1}, {"A0", "A0", 0, -1}}};
    SchematicPart led{
        "led1", "led", "led", "VD1", "Светодиод", "red", QPointF(-12.5, 1e8), {{"anode", "A"}, {"cathode", "K"}}};
    doc.parts = {board, led};
    SchematicNet n1{"N1", "", {{"uno", "D13"}, {"led1", "anode"}}, {}};
    // Segments hold indices into the points: 0-1 runs from D13 to the bend at (3, 2), and 1-2 goes
    // on to the anode. Both pins of the net appear as terminals, which the reader requires.
    n1.route.points = {{QPointF(1, 2), {"uno", "D13"}}, {QPointF(3, 2), {}}, {QPointF(3, 9), {"led1", "anode"}}};
    n1.route.segments = {{0, 1}, {1, 2}};
    SchematicNet n2{"N2", "GND", {{"led1", "cathode"}, {"uno", "GND"}}, {}};
    doc.nets = {n1, n2};
    return doc;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class SchematicDocumentTest : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        const SchematicDocument doc;
        QCOMPARE(doc.title, QString("Принципиальная схема"));
        QVERIFY(doc.note.isEmpty());
        QVERIFY(doc.parts.isEmpty() && doc.nets.isEmpty());
        const SchematicPin pin;
        QCOMPARE(pin.side, 0);
        QCOMPARE(pin.row, -1);
    }

    void identifiers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // The length limit is inclusive: 128 characters pass and 129 do not.
        QTest::newRow("128") << QString(128, 'a') << true;
        QTest::newRow("129") << QString(129, 'a') << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("colon") << QString("a:b") << false;
        // The QChar is appended separately because a NUL inside a literal would end the C string,
        // leaving just "a", which would not test the character at all.
        QTest::newRow("nul") << QString("a") + QChar(0) << false;
        // Letters outside ASCII are allowed, so the check must not be narrowed to Latin names.
        QTest::newRow("cyrillic") << QString("вывод-1") << true;
    }
    void identifiers()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(isSchematicIdentifier(text), valid);
    }

    void positions_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("valid");
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Both signs of the limit itself are valid. The rows below go one unit past it, a
        // difference a double holds exactly at this size.
        QTest::newRow("limits") << QPointF(1e8, -1e8) << true;
        QTest::newRow("x over") << QPointF(100000001, 0) << false;
        QTest::newRow("y over") << QPointF(0, -100000001) << false;
        QTest::newRow("inf x") << QPointF(inf, 0) << false;
        // Comparisons with NaN are false, so a test written only as "greater than the limit" would
        // let it through.
        QTest::newRow("nan y") << QPointF(0, nan) << false;
    }
    void positions()
    {
        QFETCH(QPointF, point);
        QFETCH(bool, valid);
        QCOMPARE(isSchematicPosition(point), valid);
    }

    void references()
    {
        SchematicPart r1;
        r1.reference = "R1";
        SchematicPart r3;
        r3.reference = "R3";
        // A potentiometer shares the R prefix with resistors, and the lowest gap is filled: with
        // R1 and R3 taken the answer is R2, not R4.
        QCOMPARE(nextFreeReference({r1, r3}, "potentiometer"), QString("R2"));
        // Numbers are counted per prefix, so the taken R1 does not stop the capacitor from getting
        // C1.
        QCOMPARE(nextFreeReference({r1, r3}, "capacitor"), QString("C1"));
        QCOMPARE(nextFreeReference({}, "arduino"), QString("U1"));
        QCOMPARE(nextFreeReference({}, "led"), QString("VD1"));
        QCOMPARE(nextFreeReference({}, "battery"), QString("P1"));
    }

    void values_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QJsonObject>("parameters");
        QTest::addColumn<QString>("text");
        QTest::newRow("220") << "resistor" << QJsonObject{{"resistance", 220}} << "220 Ом";
        // 4700000 has seven digits, one more than the six of Qt's default number format, so it
        // appears in exponent form.
        QTest::newRow("4.7M") << "light-resistor" << QJsonObject{{"resistance", 4700000}} << "4.7e+06 Ом";
        // The stored value is in farads and is scaled for display: 0.00001 times 1e6 gives 10
        // microfarads. The inductor below is scaled by 1000, so 0.1 gives 100 millihenries.
        QTest::newRow("10uF") << "capacitor" << QJsonObject{{"capacitance", 0.00001}} << "10 мкФ";
        QTest::newRow("mH") << "inductor" << QJsonObject{{"inductance", 0.1}} << "100 мГн";
        QTest::newRow("battery") << "battery" << QJsonObject{{"voltage", 9}} << "9 В";
        // A key that is present but not numeric reads as 0, while a missing key gives no text at
        // all.
        QTest::newRow("not a number") << "resistor" << QJsonObject{{"resistance", "x"}} << "0 Ом";
        QTest::newRow("missing") << "resistor" << QJsonObject() << "";
        QTest::newRow("diode") << "diode" << QJsonObject{{"resistance", 5}} << "";
        QTest::newRow("led") << "led" << QJsonObject{{"color", "red"}} << "red";
        QTest::newRow("led no string") << "led" << QJsonObject{{"color", 3}} << "";
        // A hex colour from the palette is shown by its name, whatever the case of its digits. One
        // digit off, as in #e44142, there is no match and the code is shown as stored.
        QTest::newRow("led palette red") << "led" << QJsonObject{{"color", "#e44141"}} << "Красный";
        QTest::newRow("led palette, capitals") << "led" << QJsonObject{{"color", "#31B968"}} << "Зелёный";
        QTest::newRow("led other hex") << "led" << QJsonObject{{"color", "#e44142"}} << "#e44142";
        QTest::newRow("module") << "module" << QJsonObject{{"resistance", 5}} << "";
    }
    void values()
    {
        QFETCH(QString, symbol);
        QFETCH(QJsonObject, parameters);
        QFETCH(QString, text);
        QCOMPARE(partValueText(symbol, parameters), text);
    }

    void netIds()
    {
        // The third net has the id X but the name N3. Names count as taken too, so the first free
        // automatic id is N4.
        const QList<SchematicNet> nets{{"N1", "", {}, {}}, {"N2", "", {}, {}}, {"X", "N3", {}, {}}};
        QCOMPARE(uniqueNetId(nets, ""), QString("N4"));
        QCOMPARE(uniqueNetId(nets, "GND"), QString("GND"));
        const QList<SchematicNet> grounded{{"N1", "GND", {}, {}}, {"N2", "GND_2", {}, {}}};
        // A taken name gets a numeric suffix starting at 2. GND and GND_2 are both in use as
        // names, which leads to GND_3. In the next check N1 is taken as an id, giving N1_2.
        QCOMPARE(uniqueNetId(grounded, "GND"), QString("GND_3"));
        QCOMPARE(uniqueNetId(grounded, "N1"), QString("N1_2"));
    }

    void kinds()
    {
        // Matching is case-sensitive, and an unrecognised symbol falls back to "module" instead of
        // failing.
        QCOMPARE(schematicSymbolKind("Resistor"), QString("module"));
        QCOMPARE(schematicSymbolKind("light-resistor"), QString("light-resistor"));
        QCOMPARE(schematicSymbolKind("arduino"), QString("module"));
    }

    void boardPinOrder()
    {
        QList<SchematicPin> pins;
        int n = 0;
        // The label records the original index, which tells the two GND pins apart after sorting.
        for (const char *id : {"GND", "D10", "5V", "A1", "D2", "GND", "3V3", "AREF", "A0", "VIN", "IOREF"})
            pins.append({id, QString::number(n++)});
        // A stable sort keeps pins that the comparison treats as equal in their first order, so
        // GND/0 stays ahead of GND/5. Plain std::sort would not promise that.
        std::stable_sort(pins.begin(), pins.end(), schematicBoardPinLess);
        QStringList ids;
        for (const SchematicPin &p : pins)
            ids << p.id + "/" + p.label;
        // Supply pins come first with 5V ahead of 3V3, and grounds come last. Between them numbers
        // compare by value, so D2 precedes D10.
        QCOMPARE(ids, QStringList({"5V/2", "3V3/6", "A0/8", "A1/3", "AREF/7", "D2/4", "D10/1", "IOREF/10", "VIN/9",
                                   "GND/0", "GND/5"}));
    }

    void roundTrip()
    {
        const SchematicDocument doc = sampleDocument();
        const QJsonObject json = doc.toJson();
        // The third pin of the board is A0, the one without a place.
        const QJsonObject a0 = json["parts"].toArray()[0].toObject()["pins"].toArray()[2].toObject();
        // Defaults are left out of the file. The reader treats an explicit side as a claim to a
        // place and refuses side 0, as the "module side 0" case shows.
        QVERIFY(!a0.contains("side") && !a0.contains("row"));
        QVERIFY(!json["nets"].toArray()[1].toObject().contains("route"));
        SchematicDocument back;
        QString error;
        QVERIFY2(SchematicDocument::fromJson(json, &back, &error), qPrintable(error));
        QCOMPARE(back, doc);

        // The same document also goes through a real file, which covers the encoding of the text
        // to bytes and back.
        QTemporaryDir dir;
        const QString path = dir.filePath("a.kvschematic");
        QVERIFY(doc.save(path, &error));
        SchematicDocument loaded;
        QVERIFY2(SchematicDocument::load(path, &loaded, &error), qPrintable(error));
        QCOMPARE(loaded, doc);
    }

    void textsCut()
    {
        // Overlong descriptive text is shortened, not refused. Identifiers and net names differ:
        // there an extra character is an error.
        QJsonObject json = fileJson({});
        json.insert("title", QString(200, 'x'));
        json.insert("note", QString(400, 'y'));
        SchematicDocument doc;
        QVERIFY(SchematicDocument::fromJson(json, &doc, nullptr));
        QCOMPARE(doc.title, QString(160, 'x'));
        QCOMPARE(doc.note.size(), 350);
        // The document still holds the 160 characters from the previous read, so an empty result
        // shows that a missing title overwrites the old one and does not bring back the default
        // title.
        json.remove("title");
        QVERIFY(SchematicDocument::fromJson(json, &doc, nullptr));
        QVERIFY(doc.title.isEmpty());

        QJsonObject part = partJson("p", "resistor", {pinJson("a")});
        part["reference"] = QString(30, 'R');
        part["label"] = QString(120, 'L');
        part["value"] = QString(90, 'V');
        part["type"] = QString(130, 't');
        QVERIFY(SchematicDocument::fromJson(fileJson({part}), &doc, nullptr));
        QCOMPARE(doc.parts[0].reference.size(), 18);
        QCOMPARE(doc.parts[0].label.size(), 100);
        QCOMPARE(doc.parts[0].value.size(), 80);
        QCOMPARE(doc.parts[0].type.size(), 128);
    }

    void readerMessages_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("message");
        // An empty message marks a file that must be accepted. Such rows sit beside the refused
        // ones to pin the exact boundary.
        const QString format = "Неподдерживаемый формат принципиальной схемы.";
        const QString part = "Некорректный компонент на схеме.";
        const QString pin = "Некорректный вывод компонента.";
        const QString name = "Повторяется имя электрической цепи.";
        const QString taken = "Вывод отсутствует или уже занят другой цепью.";
        const QString few = "Цепь должна соединять хотя бы два вывода.";
        const QString route = "Некорректный маршрут провода.";
        const QJsonArray pair{ref("r1", "a"), ref("r2", "a")};

        QJsonObject v2 = fileJson({});
        v2["version"] = 2;
        QTest::newRow("version 2") << v2 << format;
        QJsonObject v1f = fileJson({});
        // JSON has a single number type, so 1.0 counts as version 1, while the text "1" below does
        // not.
        v1f["version"] = 1.0;
        QTest::newRow("version 1.0") << v1f << "";
        QJsonObject vs = fileJson({});
        vs["version"] = "1";
        QTest::newRow("version text") << vs << format;
        QJsonObject wrongFormat = fileJson({});
        wrongFormat["format"] = "kelvaris-circuit";
        QTest::newRow("format") << wrongFormat << format;
        QJsonObject netsObject = fileJson({});
        netsObject["nets"] = QJsonObject();
        QTest::newRow("nets object") << netsObject << format;
        // An empty object has no format key. QJsonDocument::object() also yields an empty object
        // for an array document; loadFailures reads a real array from disk.
        QTest::newRow("array top level") << QJsonObject() << format;

        QTest::newRow("bad part id") << fileJson({partJson("a:b", "resistor", {})}) << part;
        QTest::newRow("repeated part id")
            << fileJson({partJson("p", "resistor", {}), partJson("p", "resistor", {})}) << part;
        QJsonObject badPos = partJson("p", "resistor", {});
        badPos["position"] = QJsonArray{1, 2, 3};
        QTest::newRow("three coordinates") << fileJson({badPos}) << part;
        // Two coordinates now, so the shape is right and only the 1e8 limit can cause the refusal.
        badPos["position"] = QJsonArray{1, 1e9};
        QTest::newRow("far position") << fileJson({badPos}) << part;
        QJsonObject noPins = partJson("p", "resistor", {});
        noPins.remove("pins");
        QTest::newRow("no pins") << fileJson({noPins}) << part;

        QTest::newRow("repeated pin") << fileJson({partJson("p", "resistor", {pinJson("a"), pinJson("a")})}) << pin;
        QTest::newRow("empty pin id") << fileJson({partJson("p", "resistor", {pinJson("")})}) << pin;
        // Rows count from 0, so 849 is the last of 850, the same number as the pins allowed in one
        // part.
        QTest::newRow("module row 849") << fileJson({partJson("p", "module", {pinJson("a", 1, 849)})}) << "";
        QTest::newRow("module row 850") << fileJson({partJson("p", "module", {pinJson("a", 1, 850)})}) << pin;
        QTest::newRow("module side 0") << fileJson({partJson("p", "module", {pinJson("a", 0, 3)})}) << pin;
        // Side and row go together: one without the other is refused.
        QTest::newRow("row without side")
            << fileJson({partJson("p", "module", {pinJson("a", QJsonValue::Undefined, 3)})}) << pin;
        // Only modules may place their pins; the same side and row would be valid on a module.
        QTest::newRow("side on a resistor") << fileJson({partJson("p", "resistor", {pinJson("a", 1, 0)})}) << pin;
        // A place is the pair of side and row. Here both pins claim side -1, row 3. The next case
        // moves one to side 1 and is accepted.
        QTest::newRow("place taken twice")
            << fileJson({partJson("p", "module", {pinJson("a", -1, 3), pinJson("b", -1, 3)})}) << pin;
        QTest::newRow("same row other side")
            << fileJson({partJson("p", "module", {pinJson("a", -1, 3), pinJson("b", 1, 3)})}) << "";

        QTest::newRow("net id with colon") << fileJson(twoResistors(), {netJson("N:1", "", pair)}) << name;
        QTest::newRow("name of 41") << fileJson(twoResistors(), {netJson("N1", QString(41, 'n'), pair)}) << name;
        QTest::newRow("name of 40") << fileJson(twoResistors(), {netJson("N1", QString(40, 'n'), pair)}) << "";
        // Ids and names share one namespace, the same rule uniqueNetId follows. The two nets use
        // different pins, so the clash of "GND" is the only possible cause.
        QTest::newRow("id equals other's name")
            << fileJson(twoResistors(), {netJson("GND", "", {ref("r1", "a"), ref("r2", "a")}),
                                         netJson("N2", "GND", {ref("r1", "b"), ref("r2", "b")})})
            << name;
        QTest::newRow("repeated net id") << fileJson(
            twoResistors(),
            {netJson("N1", "", {ref("r1", "a"), ref("r2", "a")}), netJson("N1", "X", {ref("r1", "b"), ref("r2", "b")})})
                                         << name;
        // A pin counts as taken as soon as its own net lists it, so the repeat is reported as such
        // and not as a net with too few pins.
        QTest::newRow("pin twice in a net")
            << fileJson(twoResistors(), {netJson("N1", "", {ref("r1", "a"), ref("r1", "a")})}) << taken;
        QTest::newRow("pin of another net")
            << fileJson(twoResistors(), {netJson("N1", "", pair), netJson("N2", "", {ref("r1", "a"), ref("r1", "b")})})
            << taken;
        QTest::newRow("missing pin") << fileJson(twoResistors(), {netJson("N1", "", {ref("r1", "a"), ref("r3", "a")})})
                                     << taken;
        QTest::newRow("one pin") << fileJson(twoResistors(), {netJson("N1", "", {ref("r1", "a")})}) << few;

        // A valid route with one bend, copied and spoiled in one respect by the cases below: three
        // points joined by two segments, with a terminal for each of the net's two pins.
        const QJsonObject goodRoute{
            {"points", QJsonArray{point(0, 0, ref("r1", "a")), point(5, 0), point(5, 5, ref("r2", "a"))}},
            {"segments", QJsonArray{QJsonArray{0, 1}, QJsonArray{1, 2}}}};
        QTest::newRow("bend route") << fileJson(twoResistors(), {netJson("N1", "", pair, goodRoute)}) << "";
        QJsonObject missingTerminal = goodRoute;
        missingTerminal["points"] = QJsonArray{point(0, 0, ref("r1", "a")), point(5, 0), point(5, 5)};
        QTest::newRow("terminal missing")
            << fileJson(twoResistors(), {netJson("N1", "", pair, missingTerminal)}) << route;
        // Pin b of r1 exists, but it does not belong to this net.
        QJsonObject foreign = goodRoute;
        foreign["points"] =
            QJsonArray{point(0, 0, ref("r1", "a")), point(5, 0, ref("r1", "b")), point(5, 5, ref("r2", "a"))};
        QTest::newRow("foreign terminal") << fileJson(twoResistors(), {netJson("N1", "", pair, foreign)}) << route;
        QJsonObject cycle = goodRoute;
        // The third segment closes the loop 0-1-2-0. A route must be a tree.
        cycle["segments"] = QJsonArray{QJsonArray{0, 1}, QJsonArray{1, 2}, QJsonArray{2, 0}};
        QTest::newRow("cycle") << fileJson(twoResistors(), {netJson("N1", "", pair, cycle)}) << route;
        QJsonObject self = goodRoute;
        // Two segments for three points is the right count for a tree, so counting alone would not
        // catch the segment from point 2 to itself.
        self["segments"] = QJsonArray{QJsonArray{0, 1}, QJsonArray{2, 2}};
        QTest::newRow("self segment") << fileJson(twoResistors(), {netJson("N1", "", pair, self)}) << route;
        QJsonObject range = goodRoute;
        range["segments"] = QJsonArray{QJsonArray{0, 1}, QJsonArray{1, 3}};
        QTest::newRow("out of range") << fileJson(twoResistors(), {netJson("N1", "", pair, range)}) << route;
        // Four points and three segments again fit a tree by count, but 0-1 is given twice and 2-3
        // stands apart. Only following the connections reveals the two separate pieces.
        QJsonObject apart{
            {"points", QJsonArray{point(0, 0, ref("r1", "a")), point(5, 0), point(5, 5, ref("r2", "a")), point(9, 9)}},
            {"segments", QJsonArray{QJsonArray{0, 1}, QJsonArray{1, 0}, QJsonArray{2, 3}}}};
        QTest::newRow("not connected") << fileJson(twoResistors(), {netJson("N1", "", pair, apart)}) << route;
        QJsonObject badPoint = goodRoute;
        // JSON text has no infinity, but this object is handed to the reader in memory, where the
        // value can occur.
        badPoint["points"] = QJsonArray{point(0, 0, ref("r1", "a")), point(qInf(), 0), point(5, 5, ref("r2", "a"))};
        QTest::newRow("bad point") << fileJson(twoResistors(), {netJson("N1", "", pair, badPoint)}) << route;
    }
    void readerMessages()
    {
        QFETCH(QJsonObject, json);
        QFETCH(QString, message);
        QCOMPARE(readError(json), message);
    }

    void sizeLimits_data()
    {
        QTest::addColumn<int>("parts");
        QTest::addColumn<int>("pins");
        QTest::addColumn<QString>("message");
        QTest::newRow("5000 parts") << 5000 << 1 << "";
        QTest::newRow("5001 parts") << 5001 << 1 << "Слишком большая схема.";
        QTest::newRow("850 pins") << 1 << 850 << "";
        // Too many pins is reported as a faulty component, not as a drawing that is too large.
        QTest::newRow("851 pins") << 1 << 851 << "Некорректный компонент на схеме.";
    }
    void sizeLimits()
    {
        QFETCH(int, parts);
        QFETCH(int, pins);
        QFETCH(QString, message);
        QJsonArray pinArray;
        // Numbered ids keep pins and parts distinct, so a refusal comes from the count and not
        // from a repeat.
        for (int i = 0; i < pins; ++i)
            pinArray.append(pinJson("p" + QString::number(i)));
        QJsonArray partArray;
        for (int i = 0; i < parts; ++i)
            partArray.append(partJson("part" + QString::number(i), "module", pinArray));
        QCOMPARE(readError(fileJson(partArray)), message);
    }

    void manyNetsRefused()
    {
        QJsonArray nets;
        // Empty objects are not valid nets. Getting the size message shows that the count is
        // checked before any net is read.
        for (int i = 0; i < 60001; ++i)
            nets.append(QJsonObject());
        QCOMPARE(readError(fileJson({}, nets)), QString("Слишком большая схема."));
    }

    void fivePinResistorIsModule()
    {
        QJsonArray pins;
        for (int i = 0; i < 5; ++i)
            pins.append(pinJson("p" + QString::number(i)));
        SchematicDocument doc;
        // The first part becomes a module because a resistor symbol cannot show five pins; the
        // second has a single pin, so its capital letter alone is the cause. Neither makes the
        // read fail.
        QVERIFY(SchematicDocument::fromJson(
            fileJson({partJson("r", "resistor", pins), partJson("s", "Resistor", {pinJson("a")})}), &doc, nullptr));
        QCOMPARE(doc.parts[0].symbol, QString("module"));
        QCOMPARE(doc.parts[1].symbol, QString("module"));
    }

    void fileCap()
    {
        QTemporaryDir dir;
        const QByteArray body = QJsonDocument(fileJson({})).toJson(QJsonDocument::Compact);
        const QString path = dir.filePath("big.kvschematic");
        // Trailing spaces are legal JSON whitespace, so the file reaches an exact size and still
        // parses. The file closes when the lambda returns, which flushes the bytes before load
        // opens it. A failed check inside leaves only the lambda, not the test.
        const auto writePadded = [&](qint64 size) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QByteArray bytes = body;
            bytes.append(QByteArray(size - body.size(), ' '));
            QCOMPARE(f.write(bytes), size);
        };
        writePadded(kSchematicFileLimit);
        SchematicDocument doc;
        QString error;
        QVERIFY2(SchematicDocument::load(path, &doc, &error), qPrintable(error));
        QCOMPARE(doc.title, QString("T"));
        // One byte more than the accepted size; the title is then reset so that a change by the
        // failed load would show.
        writePadded(kSchematicFileLimit + 1);
        doc.title = "kept";
        QVERIFY(!SchematicDocument::load(path, &doc, &error));
        QCOMPARE(error, QString("Схема превышает 40 МБ."));
        QCOMPARE(doc.title, QString("kept"));
    }

    void loadFailures()
    {
        QTemporaryDir dir;
        SchematicDocument doc;
        QString error;
        QVERIFY(!SchematicDocument::load(dir.filePath("missing"), &doc, &error));
        QVERIFY(!error.isEmpty());
        const QString path = dir.filePath("broken.kvschematic");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
        f.close();
        // Cleared so that the text left by the missing file cannot pass for a message about the
        // broken one.
        error.clear();
        QVERIFY(!SchematicDocument::load(path, &doc, &error));
        QVERIFY(!error.isEmpty());
        QFile array(path);
        QVERIFY(array.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // This parses as JSON, so the refusal comes from the format check and not from the parser.
        array.write("[1, 2]");
        array.close();
        QVERIFY(!SchematicDocument::load(path, &doc, &error));
        QCOMPARE(error, QString("Неподдерживаемый формат принципиальной схемы."));
    }

    void failedSaveKeepsOldFile()
    {
        QTemporaryDir dir;
        const QString blocker = dir.filePath("plain");
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
        f.close();
        QString error;
        // The parent of the target path is a regular file, so nothing can be created under it and
        // the save must fail. The file in the way has to keep its content.
        QVERIFY(!sampleDocument().save(blocker + "/under.kvschematic", &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old"));
    }
};

// QPointF and the JSON classes live in Qt Core, so no GUI application is needed. The .moc include
// after it is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(SchematicDocumentTest)
#include "tst_schematicdocument.moc"
