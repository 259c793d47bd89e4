// I2C test responses: the message table and a differential run against
// Python's struct module on random bytes.

#include "world/I2cResponse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

#include <cmath>

using namespace studio;

namespace {

// Checks how i2cTestResponse() turns a sensor's settings into numbers, first against fixed rows
// and then against an independent decoder. settings() builds the input object for both. The random
// run collects its cases and the decoded results side by side, sends all cases to one Python
// process, and compares the answers by position. It is skipped where python3 is not found, so the
// table alone has to cover the error texts.
QJsonObject settings(const QJsonArray &bytes, const QJsonValue &format = QJsonValue(),
                     const QJsonValue &length = QJsonValue())
{
    QJsonObject s{{"simulationValues", bytes}};
    if (!format.isUndefined())
        s.insert("i2cFormat", format);
    if (!length.isUndefined())
        s.insert("i2cReadLength", length);
    return s;
}

// Reads a list of [format, bytes] pairs and answers with one entry per pair, in order. For s16be
// with four bytes the width is 2, H becomes h, and the layout is '>hh'. The explicit byte order
// also gives struct standard sizes without padding. A pair with an infinity or NaN is answered
// with null as a whole.
const char *kOracle = R"(
import json, math, struct, sys
codes = {1: 'B', 2: 'H', 4: 'I'}
out = []
for fmt, data in json.load(sys.stdin):
    w = 4 if '32' in fmt else 2 if '16' in fmt else 1
    if fmt.startswith('f32'):
        c = 'f'
    else:
        c = codes[w]
        if fmt[0] in 'si':
            c = c.lower()
    order = '>' if fmt.endswith('be') else '<'
    values = list(struct.unpack(order + c * (len(data) // w), bytes(data)))
    out.append(None if any(isinstance(v, float) and not math.isfinite(v) for v in values) else values)
json.dump(out, sys.stdout)
)";

} // namespace

class I2cTest : public QObject
{
    Q_OBJECT

private slots:
    void table_data();
    void table();
    void agreesWithPythonStruct();
};

void I2cTest::table_data()
{
    QTest::addColumn<QJsonObject>("settings");
    QTest::addColumn<QJsonArray>("values");
    QTest::addColumn<QString>("error");
    // Messages are compared word for word, so rewording one in the decoder means changing it here
    // too.
    const QString length = "Тестовый ответ I²C короче заданной длины либо длина вне 1–32.";
    const QString bytes = "Тестовые данные I²C должны быть целыми байтами 0–255.";
    QTest::newRow("default u8") << settings({1, 2, 255}) << QJsonArray{1, 2, 255} << "";
    // The same two bytes show the order: 1 + 2 * 256 = 513 little-endian, 1 * 256 + 2 = 258
    // big-endian.
    QTest::newRow("u16le") << settings({1, 2}, "u16le") << QJsonArray{513} << "";
    QTest::newRow("u16be") << settings({1, 2}, "u16be") << QJsonArray{258} << "";
    // 255 * 256 + 254 = 65534, and less 65536 that is -2. In the next row 200 - 256 = -56.
    QTest::newRow("s16be") << settings({255, 254}, "s16be") << QJsonArray{-2} << "";
    QTest::newRow("s8") << settings({200}, "s8") << QJsonArray{-56} << "";
    QTest::newRow("f32le") << settings({0, 0, 128, 63}, "f32le") << QJsonArray{1.0} << "";
    // The largest unsigned value doesn't fit an int, so it is written as a double, which holds it
    // exactly. The same bytes read as signed give -1.
    QTest::newRow("u32be") << settings({255, 255, 255, 255}, "u32be") << QJsonArray{4294967295.0} << "";
    QTest::newRow("i32le") << settings({255, 255, 255, 255}, "i32le") << QJsonArray{-1} << "";
    // The read length takes bytes from the front: 9 and 8 are decoded, the other three ignored.
    QTest::newRow("read length 2") << settings({9, 8, 7, 6, 5}, "u8", 2) << QJsonArray{9, 8} << "";
    QTest::newRow("empty") << settings({}) << QJsonArray() << "Задай тестовый ответ I²C в настройках датчика.";
    QTest::newRow("format case") << settings({1}, "U8") << QJsonArray() << "Неизвестный формат I²C.";
    // One message covers a length beyond the data and a length outside 1 to 32.
    QTest::newRow("length 6 of 5") << settings({1, 2, 3, 4, 5}, "u8", 6) << QJsonArray() << length;
    QTest::newRow("length 0") << settings({1, 2, 3, 4, 5}, "u8", 0) << QJsonArray() << length;
    QTest::newRow("length 33") << settings({1, 2, 3, 4, 5}, "u8", 33) << QJsonArray() << length;
    QTest::newRow("3 bytes u16") << settings({1, 2, 3}, "u16le") << QJsonArray()
                                 << "Длина тестового ответа не соответствует формату I²C.";
    QTest::newRow("byte 256") << settings({256}) << QJsonArray() << bytes;
    QTest::newRow("byte 1.5") << settings({1.5}) << QJsonArray() << bytes;
    QTest::newRow("byte text") << settings({"7"}) << QJsonArray() << bytes;
    // The first pair is valid, but a bad byte in the second empties the whole response; no partial
    // result is returned.
    QTest::newRow("late bad byte") << settings({1, 2, 3, 300}, "u16le") << QJsonArray() << bytes;
    // 7F 80 00 00 is the single-precision pattern for infinity.
    QTest::newRow("f32be infinity") << settings({127, 128, 0, 0}, "f32be") << QJsonArray()
                                    << "Ответ I²C содержит нечисловое значение.";
}

void I2cTest::table()
{
    QFETCH(QJsonObject, settings);
    QFETCH(QJsonArray, values);
    QFETCH(QString, error);
    QString got = "stale";
    const QJsonArray result = i2cTestResponse(settings, &got);
    QCOMPARE(result, values);
    // Only error rows compare the message. It starts as "stale", so a decoder that fails without
    // writing it is caught.
    if (!error.isEmpty())
        QCOMPARE(got, error);
}

void I2cTest::agreesWithPythonStruct()
{
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        QSKIP("python3 is not installed");
    // The fixed seed repeats the same cases on each run, so a failure can be reproduced.
    QRandomGenerator random(20261219);
    QJsonArray cases;
    QList<QJsonArray> results;
    for (const QString &format : i2cFormats()) {
        const int w = format.contains("32") ? 4 : format.contains("16") ? 2 : 1;
        for (int round = 0; round < 60; ++round) {
            // Whole groups up to 32 bytes keep each case within the length rules: at width 4 there
            // are 1 to 8 groups. An empty result can then only be right for a non-finite float.
            const int groups = 1 + int(random.bounded(32 / w));
            QJsonArray data;
            for (int i = 0; i < groups * w; ++i)
                data.append(int(random.bounded(256)));
            cases.append(QJsonArray{format, data});
            results.append(i2cTestResponse(settings(data, format), nullptr));
        }
    }
    QProcess process;
    process.start(python, {"-c", QString::fromUtf8(kOracle)});
    QVERIFY(process.waitForStarted());
    process.write(QJsonDocument(cases).toJson(QJsonDocument::Compact));
    // json.load() reads to the end of input, so without closing the channel the script would wait
    // until the timeout.
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    const QJsonArray expected = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    // Output that fails to parse becomes an empty array and stops here, before the lookups by
    // index.
    QCOMPARE(expected.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        const QJsonValue want = expected.at(i);
        if (want.isNull())
            QVERIFY2(results.at(i).isEmpty(), qPrintable(QJsonDocument(cases.at(i).toArray()).toJson()));
        else {
            const QJsonArray got = results.at(i), w = want.toArray();
            QCOMPARE(got.size(), w.size());
            // Doubles hold every 32-bit integer and float exactly, so plain equality is right.
            // Seventeen digits are enough to show any difference in the message.
            for (int k = 0; k < w.size(); ++k)
                QVERIFY2(got.at(k).toDouble() == w.at(k).toDouble(),
                         qPrintable(QString("%1: %2 vs %3")
                                        .arg(cases.at(i).toArray().at(0).toString())
                                        .arg(got.at(k).toDouble(), 0, 'g', 17)
                                        .arg(w.at(k).toDouble(), 0, 'g', 17)));
        }
    }
}

QTEST_GUILESS_MAIN(I2cTest)
#include "tst_i2c.moc"
