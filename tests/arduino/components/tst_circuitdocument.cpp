// The .kvcircuit reader, writer and files, over the shipped catalogue.
#include "arduino/circuit/PinKey.h"
#include "arduino/components/CircuitDocument.h"
#include "arduino/components/ComponentAppearance.h"

#include <sys/stat.h>

using namespace studio::arduino;

namespace {

// Builds small circuit documents as JSON and checks what CircuitDocument accepts, refuses,
// converts and writes back, both in memory and through real files. component(), wire() and
// document() supply well-formed parts; a refusal test spoils one of them and compares the message.
// Version 1 input is converted while it is read, version 2 input is taken as it stands, and
// several tests read the same content both ways. Pin checks and the rail conversion depend on the
// shipped catalogue, so initTestCase() sets its folder first.
QJsonObject component(const QString &id, const QString &type, const QJsonValue &version = 1)
{
    // The version goes in as a raw JSON value, so a test can pass a fraction or a text in its
    // place.
    return {{"id", id},           {"type", type},
            {"version", version}, {"position", QJsonArray{10, 20}},
            {"rotation", 0},      {"parameters", QJsonObject()}};
}

QJsonObject wire(const QString &id, const QString &c1, const QString &p1, const QString &c2, const QString &p2,
                 const QJsonArray &route = {})
{
    // The colour is written as alpha, red, green, blue: ff is full opacity, dd3c40 the colour
    // itself.
    return {{"id", id},
            {"from", QJsonObject{{"component", c1}, {"pin", p1}}},
            {"to", QJsonObject{{"component", c2}, {"pin", p2}}},
            {"color", "#ffdd3c40"},
            {"route", route}};
}

QJsonObject document(const QJsonArray &components = {}, const QJsonArray &wires = {}, int version = 2)
{
    QJsonObject o{{"format", "kelvaris-arduino-circuit"},
                  {"formatVersion", version},
                  {"board", "uno"},
                  {"sources", QJsonObject{{"sketch.ino", "void setup(){}"}}},
                  {"libraries", QJsonObject()},
                  {"components", components},
                  {"wires", wires}};
    // Version 2 must state its contact mode; version 1 has no such key, so it is left out there.
    if (version == 2)
        o.insert("physicalContacts", true);
    return o;
}

// Drops the result of fromJson() and hands back the message alone; an empty string stands for an
// accepted document.
QString readError(const QJsonObject &json)
{
    CircuitDocument doc;
    QString error;
    CircuitDocument::fromJson(json, &doc, &error);
    return error;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The checks inside return from this helper only. A failure is recorded, but the calling test goes
// on. They also need a function that returns void.
void writeBytes(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(data), data.size());
}

} // namespace

class CircuitDocumentTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setAppearanceSearchFoldersForTesting({QStringLiteral(KV_ARDUINO_ARTWORK_DIR)}); }

    void roundTrip()
    {
        CircuitDocument doc;
        doc.board = "mega";
        doc.sources.insert("sketch.ino", "void loop(){}");
        // The spaces around the name are deliberate: they must survive both writing and reading.
        doc.libraries.insert("  Servo ", "1.2");
        doc.components.append({"c1", "arduino-uno", 1, QPointF(1.5, -2), 90, QJsonObject{{"x", 1}}});
        doc.components.append({"c2", "led", 1, QPointF(0, 0), 0, {}});
        CircuitWire w;
        w.id = "w1";
        w.from = {"c1", "D13"};
        w.to = {"c2", "p"};
        w.route = {QPointF(1, 2), QPointF(3, 4)};
        w.automaticColor = true;
        doc.wires.append(w);
        CircuitDocument back;
        // Starts with a text in it to show that a successful read clears the message.
        QString error = "stale";
        QVERIFY(CircuitDocument::fromJson(doc.toJson(), &back, &error));
        QVERIFY(error.isEmpty());
        QCOMPARE(back, doc);
        // The test never sets the wire's colour, so this is the default as the writer spells it,
        // with the alpha first.
        QCOMPARE(doc.toJson().value("wires").toArray().at(0).toObject().value("color").toString(),
                 QStringLiteral("#ffdd3c40"));
    }

    void wideColourKeepsEightBits()
    {
        QJsonObject json = document({component("c1", "led")}, {wire("w", "c1", "p", "c1", "n")});
        QJsonArray wires = json.value("wires").toArray();
        QJsonObject w = wires.at(0).toObject();
        // Twelve hex digits give 16 bits to each channel, more than the written form can hold.
        w.insert("color", "#123456789abc");
        // QJsonArray and QJsonObject are values, so the changed wire has to be put back into the
        // array, and the array into the document.
        wires[0] = w;
        json.insert("wires", wires);
        CircuitDocument doc;
        QVERIFY(CircuitDocument::fromJson(json, &doc, nullptr));
        CircuitDocument again;
        QVERIFY(CircuitDocument::fromJson(doc.toJson(), &again, nullptr));
        // The reader must cut the colour down to eight bits at once. If it kept all sixteen, the
        // saved colour would be coarser than the one in memory and a document would differ from
        // itself after a save.
        QCOMPARE(again, doc);
    }

    // Each row spoils one thing in an otherwise valid document and names the exact message. Where
    // a message ends in an id, it shows which entry the reader stopped at.
    void refusals_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("error");
        QJsonObject v2 = document();
        v2.remove("physicalContacts");
        QTest::newRow("v2 without contacts") << v2 << "Повреждён режим контактов макетной платы.";
        QJsonObject upper = document();
        upper.insert("board", "UNO");
        QTest::newRow("board in capitals") << upper << "Неизвестный профиль Arduino: UNO";
        QJsonObject v3 = document();
        v3.insert("formatVersion", 3);
        QTest::newRow("version 3") << v3 << "Неподдерживаемый формат или версия проекта Arduino.";
        QJsonObject noWires = document();
        noWires.remove("wires");
        QTest::newRow("no wires") << noWires << "В проекте отсутствуют исходники, библиотеки или схема.";
        QJsonObject blankLibrary = document();
        blankLibrary.insert("libraries", QJsonObject{{"   ", "1.0"}});
        QTest::newRow("blank library") << blankLibrary << "Повреждён список библиотек проекта.";
        QTest::newRow("repeated id") << document({component("c1", "led"), component("c1", "led")})
                                     << "Повреждён или повторяется компонент: c1";
        // The version has to be a whole JSON number: neither 1.5 nor the text "1" is rounded or
        // converted.
        QTest::newRow("version 1.5") << document({component("c1", "led", 1.5)})
                                     << "Повреждён или повторяется компонент: c1";
        QTest::newRow("version text") << document({component("c1", "led", "1")})
                                      << "Повреждён или повторяется компонент: c1";
        QJsonObject threeNumbers = component("c1", "led");
        threeNumbers.insert("position", QJsonArray{1, 2, 3});
        QTest::newRow("position of three") << document({threeNumbers}) << "Повреждён или повторяется компонент: c1";
        // A pin key joins component and pin with a colon, so a colon in an id would make keys
        // ambiguous: a:b with c reads the same as a with b:c.
        QJsonObject colon = component("a:b", "led");
        QTest::newRow("colon in id") << document({colon}) << "Повреждён или повторяется компонент: a:b";
        QTest::newRow("not an object") << document({QJsonValue(5)}) << "Повреждён элемент схемы.";
        // The component exists and only its pin does not, which gives a different message from an
        // end at an unknown component, as in the row with c9.
        QTest::newRow("missing pin") << document({component("c1", "led")}, {wire("w1", "c1", "p", "c1", "zz")})
                                     << "Отсутствующий вывод компонента: c1:zz";
        QJsonObject noRoute = wire("w1", "c1", "p", "c1", "n");
        noRoute.remove("route");
        QTest::newRow("no route") << document({component("c1", "led")}, {noRoute})
                                  << "Повреждён провод или ссылка на контакт: w1";
        QTest::newRow("unknown end") << document({component("c1", "led")}, {wire("w1", "c1", "p", "c9", "n")})
                                     << "Повреждён провод или ссылка на контакт: w1";
        QTest::newRow("bad point") << document({component("c1", "led")},
                                               {wire("w1", "c1", "p", "c1", "n", {QJsonArray{1, "x"}})})
                                   << "Повреждён маршрут провода.";
    }

    void refusals()
    {
        QFETCH(QJsonObject, json);
        QFETCH(QString, error);
        QCOMPARE(readError(json), error);
    }

    void failedReadLeavesDocument()
    {
        CircuitDocument doc;
        doc.board = "nano";
        // Content that an empty or half-read document would not have, so any change to the target
        // shows.
        doc.components.append({"keep", "led", 1, {}, 0, {}});
        const CircuitDocument before = doc;
        QString error;
        // The first c1 is valid and the failure comes with the second, so the reader must not
        // touch the target before the whole input has passed.
        QVERIFY(!CircuitDocument::fromJson(document({component("c1", "led"), component("c1", "led")}), &doc, &error));
        QCOMPARE(doc, before);
        // The input is valid here; the missing target alone makes the call fail, with a message of
        // its own.
        QVERIFY(!CircuitDocument::fromJson(document(), nullptr, &error));
        QCOMPARE(error, QStringLiteral("Не указан документ схемы."));
    }

    void versionOneHasNoContacts()
    {
        CircuitDocument doc;
        QVERIFY(CircuitDocument::fromJson(document({}, {}, 1), &doc, nullptr));
        QVERIFY(!doc.physicalContacts);
    }

    // A name may hold letters beyond ASCII, but not a path, a double dot or a leading dot.
    void sourceNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("sketch") << "sketch.ino" << true;
        QTest::newRow("cyrillic") << "скетч_1.cpp" << true;
        QTest::newRow("climbs") << "../x.ino" << false;
        QTest::newRow("double dot") << "a..b.ino" << false;
        QTest::newRow("hidden") << ".hidden.ino" << false;
        QTest::newRow("capital suffix") << "sketch.INO" << false;
        // A pattern that ends in a dollar sign also matches before a final line feed; this row
        // keeps such a name out.
        QTest::newRow("line feed") << "a.ino\n" << false;
        // The limit of 160 counts the suffix: 157 letters and the four characters of .ino make
        // 161.
        QTest::newRow("161 chars") << QString(157, 'a') + ".ino" << false;
        QTest::newRow("160 chars") << QString(156, 'a') + ".ino" << true;
    }

    void sourceNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(isValidSourceFileName(name), valid);
        QJsonObject json = document();
        json.insert("sources", QJsonObject{{name, "x"}});
        // The same name goes through the reader, so the function and the reader cannot come to
        // disagree.
        QCOMPARE(readError(json).isEmpty(), valid);
    }

    void libraryNameKeepsSpaces()
    {
        QJsonObject json = document();
        json.insert("libraries", QJsonObject{{" Servo ", "1.0"}});
        CircuitDocument doc;
        QVERIFY(CircuitDocument::fromJson(json, &doc, nullptr));
        // Names are not trimmed on reading, although one made of spaces alone is refused.
        QCOMPARE(doc.libraries.firstKey(), QStringLiteral(" Servo "));
    }

    void limits_data()
    {
        QTest::addColumn<int>("components");
        QTest::addColumn<int>("wires");
        QTest::addColumn<int>("route");
        QTest::addColumn<QString>("error");
        // Each limit is tested at the last accepted count and at the first refused one.
        QTest::newRow("5000 components") << 5000 << 0 << 0 << "";
        QTest::newRow("5001 components") << 5001 << 0 << 0 << "Превышен безопасный размер схемы.";
        QTest::newRow("20000 wires") << 1 << 20000 << 0 << "";
        QTest::newRow("20001 wires") << 1 << 20001 << 0 << "Превышен безопасный размер схемы.";
        QTest::newRow("1000 points") << 1 << 1 << 1000 << "";
        QTest::newRow("1001 points") << 1 << 1 << 1001 << "Слишком длинный маршрут провода.";
        // 4 pins a full Arduino Mega is 73: 274 of them pass 20000 contacts.
        QTest::newRow("contacts") << -274 << 0 << 0 << "Слишком много контактов схемы: предел 20000.";
    }

    // Through real files, as the studio reads them.
    void limits()
    {
        QFETCH(int, components);
        QFETCH(int, wires);
        QFETCH(int, route);
        QFETCH(QString, error);
        QJsonArray cs;
        const bool mega = components < 0;
        // The ids are 0, 1, 2 and so on. The kind is unknown except in the Mega row, so its pins
        // are not checked and the wires below may name a and b on component 0.
        for (int i = 0; i < std::abs(components); ++i)
            cs.append(component(QString::number(i), mega ? "arduino-mega" : "unknown-kind"));
        // A count above the limit is refused before any entry is read.
        if (components > 5000)
            cs[0] = QJsonValue(5);
        QJsonArray points;
        for (int i = 0; i < route; ++i)
            points.append(QJsonArray{i, i});
        QJsonArray ws;
        // Entry 20001 is a bare number. If the reader looked at the entries before counting them,
        // it would report a damaged element instead of the size.
        for (int i = 0; i < wires; ++i)
            ws.append(i == 20000 ? QJsonValue(5) : QJsonValue(wire(QString::number(i), "0", "a", "0", "b", points)));
        QTemporaryDir dir;
        const QString path = dir.filePath("c.kvcircuit");
        writeBytes(path, QJsonDocument(document(cs, ws)).toJson(QJsonDocument::Compact));
        CircuitDocument doc;
        QString message;
        // An empty expected message stands for success, and the comparison below then also demands
        // that load() leaves the message empty.
        QCOMPARE(CircuitDocument::load(path, &doc, &message), error.isEmpty());
        QCOMPARE(message, error);
    }

    void unknownKindIsNotPinChecked()
    {
        // A kind that the catalogue does not know has no pin list to check against, so its wires
        // are accepted with whatever names they carry.
        CircuitDocument doc;
        QVERIFY(CircuitDocument::fromJson(
            document({component("c1", "no-such-kind")}, {wire("w1", "c1", "x", "c1", "y")}), &doc, nullptr));
        // Another version of a known kind is not pin-checked either.
        QVERIFY(CircuitDocument::fromJson(document({component("c1", "led", 2)}, {wire("w1", "c1", "x", "c1", "y")}),
                                          &doc, nullptr));
    }

    // Version 1 numbered the rail holes of the full board 1 to 63 with the gap after 31; the
    // shipped board has 50 with the gap after 25. An empty result marks a pin that must be
    // refused.
    void versionOneRails_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("result");
        QTest::newRow("L+1") << "L+1"
                             << "L+1";
        // The gap keeps its neighbours: 31, the last hole before it, becomes 25, and 32, the first
        // after it, becomes 26. In between the holes are spread evenly, so 16, the middle of 1 to
        // 31, becomes 13, the middle of 1 to 25.
        QTest::newRow("L+31") << "L+31"
                              << "L+25";
        QTest::newRow("L+32") << "L+32"
                              << "L+26";
        QTest::newRow("R-63") << "R-63"
                              << "R-50";
        QTest::newRow("L-16") << "L-16"
                              << "L-13";
        // Only rail holes are renumbered; a hole in the rows keeps its name.
        QTest::newRow("hole") << "A31"
                              << "A31";
        // Outside 1..63 the name stays, and the catalogue has no such pin.
        QTest::newRow("L+64") << "L+64"
                              << "";
        QTest::newRow("L+0") << "L+0"
                             << "";
    }

    void versionOneRails()
    {
        QFETCH(QString, pin);
        QFETCH(QString, result);
        CircuitDocument doc;
        QString error;
        const QJsonObject json = document({component("bb", "breadboard-full"), component("led", "led")},
                                          {wire("w1", "bb", pin, "led", "p")}, 1);
        const bool ok = CircuitDocument::fromJson(json, &doc, &error);
        if (result.isEmpty()) {
            QVERIFY(!ok);
            QCOMPARE(error, "Отсутствующий вывод компонента: bb:" + pin);
            return;
        }
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(doc.wires.first().from.pin, result);
        // Version 2 renumbers nothing.
        const bool ok2 =
            CircuitDocument::fromJson(document({component("bb", "breadboard-full"), component("led", "led")},
                                               {wire("w1", "bb", pin, "led", "p")}),
                                      &doc, &error);
        // Both outcomes are right in version 2, depending on the pin: L+31 exists on the shipped
        // board and stays L+31, while R-63 does not exist there and is refused under its own name.
        if (ok2)
            QCOMPARE(doc.wires.first().from.pin, pin);
        else
            QCOMPARE(error, "Отсутствующий вывод компонента: bb:" + pin);
    }

    void versionOneBreadboardUpgrade_data()
    {
        QTest::addColumn<QJsonObject>("parameters");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("split");
        // The old default values are replaced by those of the shipped board, just as missing ones
        // are filled in.
        QTest::newRow("former defaults") << QJsonObject{{"rows", 63}, {"railSplitAt", 32}} << 64 << 26;
        QTest::newRow("missing") << QJsonObject() << 64 << 26;
        // Values that differ from the old defaults are kept, so a board with 40 rows is not
        // resized.
        QTest::newRow("own rows") << QJsonObject{{"rows", 40}, {"railSplitAt", 20}} << 40 << 20;
    }

    void versionOneBreadboardUpgrade()
    {
        QFETCH(QJsonObject, parameters);
        QFETCH(int, rows);
        QFETCH(int, split);
        QJsonObject bb = component("bb", "breadboard-full");
        bb.insert("parameters", parameters);
        CircuitDocument doc;
        QVERIFY(CircuitDocument::fromJson(document({bb}, {}, 1), &doc, nullptr));
        const QJsonObject p = doc.components.first().parameters;
        QCOMPARE(p.value("rows").toInt(), rows);
        QCOMPARE(p.value("railSplitAt").toInt(), split);
        // Added in all three cases, as none of the parameter sets has this key.
        QCOMPARE(p.value("railHoles").toInt(), 50);
        QVERIFY(CircuitDocument::fromJson(document({bb}), &doc, nullptr));
        // The same parameters read as version 2 come back untouched, without even the missing
        // keys.
        QCOMPARE(doc.components.first().parameters, parameters);
    }

    void pinPositions_data()
    {
        QTest::addColumn<QString>("component");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<QPointF>("position");
        // D1 lies 12 units to the right of the board's origin at (100, 50). A turn of 90 moves it
        // below the origin, to y 62, so positive angles run clockwise on a screen where y grows
        // downwards.
        QTest::newRow("quarter turn") << "u"
                                      << "D1" << 90.0 << QPointF(100, 62);
        QTest::newRow("half turn") << "u"
                                   << "D1" << 180.0 << QPointF(88, 50);
        QTest::newRow("minus quarter") << "u"
                                       << "D1" << -90.0 << QPointF(100, 38);
        // A pin that is not found gives the component's own position, and an unknown component
        // gives the origin; neither case is reported as an error.
        QTest::newRow("unknown pin") << "u"
                                     << "Q9" << 90.0 << QPointF(100, 50);
        QTest::newRow("unknown component") << "x"
                                           << "D1" << 0.0 << QPointF(0, 0);
    }

    void pinPositions()
    {
        QFETCH(QString, component);
        QFETCH(QString, pin);
        QFETCH(double, rotation);
        QFETCH(QPointF, position);
        CircuitDocument doc;
        doc.components.append({"u", "arduino-uno", 1, QPointF(100, 50), rotation, {}});
        // Exact for quarter turns, not merely close.
        QCOMPARE(doc.pinPosition({component, pin}), position);
        QCOMPARE(pinKey({component, pin}), component + ":" + pin);
    }

    void newIds()
    {
        const QString id = newObjectId();
        QVERIFY(
            QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$").match(id).hasMatch());
        QVERIFY(id != newObjectId());
        // New ids must pass the check for ids as well, or a document could not hold the objects it
        // creates.
        QVERIFY(isValidObjectId(id));
    }

    void fileSizes_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("accepted");
        // The limit itself is still accepted; one byte more is refused.
        QTest::newRow("32 MiB") << qint64(32) * 1024 * 1024 << true;
        QTest::newRow("32 MiB + 1") << qint64(32) * 1024 * 1024 + 1 << false;
    }

    void fileSizes()
    {
        QFETCH(qint64, size);
        QFETCH(bool, accepted);
        QByteArray data = QJsonDocument(document()).toJson(QJsonDocument::Compact);
        // JSON allows blanks after the closing brace, so the content stays valid and the size
        // alone decides.
        data.append(QByteArray(size - data.size(), ' '));
        QTemporaryDir dir;
        const QString path = dir.filePath("big.kvcircuit");
        writeBytes(path, data);
        CircuitDocument doc;
        QString error;
        QCOMPARE(CircuitDocument::load(path, &doc, &error), accepted);
        QCOMPARE(isCircuitProjectFile(path), accepted);
        if (!accepted)
            QCOMPARE(error, QStringLiteral("Файл схемы превышает 32 МиБ."));
    }

    void pipeIsRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("pipe.kvcircuit");
        // Opening a pipe for reading normally waits for a writer, and there is none here. The
        // reader has to look at the kind of file first, or this test would hang.
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        CircuitDocument doc;
        QString error;
        QVERIFY(!CircuitDocument::load(path, &doc, &error));
        QCOMPARE(error, QStringLiteral("Файл схемы не является обычным файлом."));
        QVERIFY(!isCircuitProjectFile(path));
    }

    void jsonErrors()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("bad.kvcircuit");
        // Valid JSON, but an array at the top; it is reported as a JSON error as well.
        writeBytes(path, "[1, 2]");
        CircuitDocument doc;
        QString error;
        QVERIFY(!CircuitDocument::load(path, &doc, &error));
        QVERIFY(error.startsWith(QStringLiteral("Ошибка JSON проекта: ")));
        QVERIFY(!isCircuitProjectFile(path));
        // The format key is enough to recognise a project file. Reading the same content would
        // fail, since the sources, libraries and schematic are absent.
        writeBytes(path, "{\"format\": \"kelvaris-arduino-circuit\"}");
        QVERIFY(isCircuitProjectFile(path));
        QVERIFY(!CircuitDocument::load(dir.filePath("missing.kvcircuit"), &doc, &error));
        QVERIFY(!error.isEmpty());
    }

    void saveAndLoad()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("c.kvcircuit");
        CircuitDocument doc;
        // Uses a non-empty parameter set, so the comparison after loading covers the nested object
        // too.
        doc.components.append({"c1", "led", 1, QPointF(5, 5), 0, QJsonObject{{"color", "#00ff00"}}});
        QString error;
        QVERIFY(doc.save(path, &error));
        CircuitDocument back;
        QVERIFY(CircuitDocument::load(path, &back, &error));
        QCOMPARE(back, doc);
        QVERIFY(isCircuitProjectFile(path));
    }

    void failedSaveKeepsOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("c.kvcircuit");
        CircuitDocument good;
        // A default document is complete enough to be saved, and the error pointer may be null.
        QVERIFY(good.save(path, nullptr));
        const QByteArray before = fileBytes(path);
        CircuitDocument bad;
        bad.components.append({"c1", "led", 1, {}, 0, {}});
        bad.components.append({"c1", "led", 1, {}, 0, {}});
        QString error;
        // save() applies the reader's rules and refuses a repeated id with the same message, so it
        // does not write a file that could not be opened again.
        QVERIFY(!bad.save(path, &error));
        QCOMPARE(error, QStringLiteral("Повреждён или повторяется компонент: c1"));
        // The refusal must come before the target is touched: the old bytes are all still there.
        QCOMPARE(fileBytes(path), before);
        // A folder at the target path (root may write anywhere else).
        const QString folder = dir.filePath("folder.kvcircuit");
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(!good.save(folder, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QFileInfo(folder).isDir());
        // A file where a folder of the path should be.
        QVERIFY(!good.save(path + "/inner.kvcircuit", &error));
        QCOMPARE(fileBytes(path), before);
        // Hidden files are listed as well, so a temporary file left behind by one of the failed
        // saves would show up here. The folder made above does not count, because only files are
        // asked for.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"c.kvcircuit"});
    }
};

QTEST_MAIN(CircuitDocumentTest)
#include "tst_circuitdocument.moc"
