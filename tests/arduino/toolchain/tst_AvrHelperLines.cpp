// The strict readers of the helper's io, bus-log, i2c and step lines against QJsonDocument:
// every line they take must read the same to the bit, and every line they
// leave must be one the general reader is there for.
#include "arduino/toolchain/AvrHelperLines.h"
#include "arduino/toolchain/AvrSimulator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>
#include <QTest>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <string>

using namespace studio::arduino;

namespace {

// Compares the representation, not the value: == would call 0.0 and -0.0 equal, and this does not.
// Two readers that round a long decimal differently by one last bit also fail here.
bool sameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Walks both sides in step. QJsonObject iterates in key order, so this passes only if the reader's
// pins are in that order too, with "D13" before "D9". The size check comes first and keeps pins[i]
// in range.
bool samePins(const AvrPinValues &pins, const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    if (!value.isObject() || object.size() != qsizetype(pins.size()))
        return false;
    size_t i = 0;
    for (auto it = object.begin(); it != object.end(); ++it, ++i) {
        if (it.key() != QString::fromUtf8(pins[i].first.data(), qsizetype(pins[i].first.size()))
            || !it.value().isDouble() || !sameBits(pins[i].second, it.value().toDouble()))
            return false;
    }
    return true;
}

// Compares the results of two readers with each other, order included, where samePins compares one
// reader with the parsed JSON.
bool samePinValues(const AvrPinValues &a, const AvrPinValues &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].first != b[i].first || !sameBits(a[i].second, b[i].second))
            return false;
    }
    return true;
}

// QJsonObject gives its keys sorted, whatever their order in the line. The lists compared with
// this must therefore be sorted as well, and a match means exactly those members are there, no
// more and no fewer.
QStringList keys(const QJsonObject &o)
{
    return o.keys();
}

// Equal members, each number of the kind the other's is (integer or double).
bool sameRequest(const QJsonObject &mine, const QJsonObject &expected)
{
    if (mine != expected || mine.keys() != expected.keys())
        return false;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        // Equality of the objects does not settle how a number is stored. The variant's type tells
        // an integer from a double, so a request that holds 39 as a double where the parser holds
        // an integer fails here.
        const QVariant value = mine.value(it.key()).toVariant();
        if (value.typeId() != it.value().toVariant().typeId() || value != it.value().toVariant())
            return false;
    }
    return true;
}

} // namespace

// The data-driven line tests pair a line with the expected verdict. For a refused line only the
// refusal is checked; for a taken one the fields are compared with what QJsonDocument reads from
// the same bytes. The later tests send many lines through one object, because kept texts, ids and
// requests can go wrong only from one line to the next.
class TestAvrHelperLines : public QObject
{
    Q_OBJECT
private slots:
    void linesReadAsJson_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<char>("taken"); // 'i': as io, 's': as step, '-': by neither
        const QByteArray io =
            "{\"event\":\"io\",\"request\":{\"cycle\":3520,\"cycles\":%C,\"outputs\":%O,\"pullups\":%P},\"requestId\":%I}";
        auto ioLine = [&](const char *cycles, const char *outputs, const char *pullups, const char *id) {
            // replace() works in place, so each row starts from a copy of the template. A value
            // must not contain a placeholder that is replaced after it.
            return QByteArray(io).replace("%C", cycles).replace("%O", outputs).replace("%P", pullups).replace("%I", id);
        };
        // The members stand in sorted order, as the step reader wants them. The row "step members
        // in another order" moves event to the front and is refused.
        const QByteArray step =
            "{\"cycles\":%C,\"event\":\"step\",\"outputs\":%O,\"pullups\":{},\"serial\":%S,\"totalCycles\":16000,\"yielded\":%Y}";
        auto stepLine = [&](const char *cycles, const char *outputs, const char *serial, const char *yielded) {
            return QByteArray(step)
                .replace("%C", cycles)
                .replace("%O", outputs)
                .replace("%S", serial)
                .replace("%Y", yielded);
        };
        QTest::newRow("io") << ioLine("3520", "{\"D9\":0}", "{}", "1") << 'i';
        QTest::newRow("io with its line end") << ioLine("3520", "{\"D9\":0}", "{}", "1") + '\n' << 'i';
        QTest::newRow("io fractions and signs")
            << ioLine("0", "{\"A0\":1.9999999952,\"D13\":-0.5,\"D9\":5}", "{\"D2\":5}", "42") << 'i';
        // -0 is written as a whole number and -0.0 as a fraction. For both, the sign of the zero
        // must come out as QJsonDocument gives it, which only the bit comparison can see.
        QTest::newRow("io minus zero") << ioLine("-0", "{\"D9\":-0}", "{\"D2\":-0.0}", "1") << 'i';
        // 9007199254740993 is 2^53 + 1 and has no double of its own, so it must round as the
        // parser's does, to 9007199254740992. The 30-digit value does not fit 64 bits either. The
        // id, 2^53 - 1, is still exact.
        QTest::newRow("io beyond 2^53") << ioLine("9007199254740993", "{\"D9\":123456789012345678901234567890}", "{}",
                                                  "9007199254740991")
                                        << 'i';
        // Whole numbers on both sides of the step from 15 to 16 digits: 999999999999999 has 15 and
        // 1000000000000000 has 16. Up to 15 digits each whole number is exact in a double.
        QTest::newRow("io whole numbers of 15 and 16 digits")
            << ioLine("999999999999999", "{\"A0\":-99999999999999,\"A1\":1000000000000000,\"A2\":-0,\"D9\":5}",
                      "{\"D2\":9007199254740993}", "123456789012345")
            << 'i';
        // Lengths of 8, 9, 10, 11 and 14 digits, so that runs longer than eight bytes are read
        // with different remainders.
        QTest::newRow("io whole numbers of 8 to 14 digits")
            << ioLine("12345678", "{\"A0\":98765432,\"A1\":1234567890,\"A2\":99999999999999,\"D9\":10000000}",
                      "{\"D2\":123456789}", "3456789012")
            << 'i';
        // The number begins with eight or more digits and only then turns out to be a fraction, so
        // the digits already read must still count.
        QTest::newRow("io fractions after 8 digits")
            << ioLine("3520", "{\"A0\":12345678.5,\"A1\":1234567890.25,\"D9\":-12345678}", "{}", "1") << 'i';
        // The same eight digits followed by an exponent. The value is valid JSON, but exponents
        // are left to the general reader, however late they show up.
        QTest::newRow("io exponent after 8 digits") << ioLine("3520", "{\"D9\":12345678e1}", "{}", "1") << '-';
        // Eight characters that are all digits, yet JSON allows no leading zero, so the digits
        // alone must not decide.
        QTest::newRow("io leading zero of 8 digits") << ioLine("01234567", "{}", "{}", "1") << '-';
        // The colon is the character right after '9' in ASCII. A digit test over eight bytes whose
        // upper limit is one too high would take it.
        QTest::newRow("io colon in 8 bytes") << ioLine("1234567:", "{}", "{}", "1") << '-';
        QTest::newRow("io id of 16 digits") << ioLine("3520", "{}", "{}", "1234567812345678") << 'i';
        // 0.1 alone would be taken. The exponent of 5e-324, the smallest positive double, sends
        // the whole line to the general reader.
        QTest::newRow("io shortest doubles") << ioLine("1", "{\"D9\":0.1,\"X\":5e-324}", "{}", "1") << '-';
        // The same kind of tiny value without an exponent is taken, and must round to the same
        // double as in the parser.
        QTest::newRow("io tiny without exponent")
            << ioLine("1", "{\"D9\":0.000000000000000000000000000001}", "{}", "1") << 'i';
        QTest::newRow("io exponent") << ioLine("1", "{\"D9\":5E0}", "{}", "1") << '-';
        // This row and the next three are not valid JSON numbers, unlike the exponent above: a
        // leading zero, a plus sign, no digit before the point, no digit after it.
        QTest::newRow("io leading zero") << ioLine("01", "{}", "{}", "1") << '-';
        QTest::newRow("io plus") << ioLine("+1", "{}", "{}", "1") << '-';
        QTest::newRow("io bare fraction") << ioLine("1", "{\"D9\":.5}", "{}", "1") << '-';
        QTest::newRow("io trailing point") << ioLine("1", "{\"D9\":5.}", "{}", "1") << '-';
        // Names are ordered by character, so "D10" comes before "D9" because '1' is less than '9'.
        // An accepted line therefore lists its pins in the order in which samePins walks the JSON
        // object.
        QTest::newRow("io names unordered") << ioLine("1", "{\"D9\":1,\"D10\":2}", "{}", "1") << '-';
        // A JSON object keeps one value for a name, so a pin list with D9 twice could not match
        // it.
        QTest::newRow("io a name twice") << ioLine("1", "{\"D9\":1,\"D9\":2}", "{}", "1") << '-';
        QTest::newRow("io escaped name") << ioLine("1", "{\"D\\u0039\":1}", "{}", "1") << '-';
        QTest::newRow("io non-ASCII name") << ioLine("1", "{\"\xd0\x94\":1}", "{}", "1") << '-';
        QTest::newRow("io string value") << ioLine("1", "{\"D9\":\"5\"}", "{}", "1") << '-';
        QTest::newRow("io null value") << ioLine("1", "{\"D9\":null}", "{}", "1") << '-';
        // Spaces are valid JSON, but the reader takes only the compact form.
        QTest::newRow("io spaces") << QByteArray(
            "{\"event\": \"io\",\"request\":{\"cycle\":1,\"cycles\":1,\"outputs\":{},\"pullups\":{}},\"requestId\":1}")
                                   << '-';
        QTest::newRow("io another member") << QByteArray(
            "{\"event\":\"io\",\"request\":{\"cycle\":1,\"cycles\":1,\"outputs\":{},\"pullups\":{},\"x\":1},\"requestId\":1}")
                                           << '-';
        QTest::newRow("io without cycle")
            << QByteArray("{\"event\":\"io\",\"request\":{\"cycles\":1,\"outputs\":{},\"pullups\":{}},\"requestId\":1}")
            << '-';
        QTest::newRow("io cut short") << ioLine("1", "{}", "{}", "1").chopped(1) << '-';
        QTest::newRow("io then more") << ioLine("1", "{}", "{}", "1") + " " << '-';
        // One line end is accepted, as the second row shows; a further character after it is not.
        QTest::newRow("io two line ends") << ioLine("1", "{}", "{}", "1") + "\n\n" << '-';
        QTest::newRow("i2c") << QByteArray(
            "{\"event\":\"i2c\",\"request\":{\"address\":39,\"condition\":\"write\",\"data\":16,\"read\":false},\"requestId\":1}")
                             << '-';
        QTest::newRow("step") << stepLine("12480", "{\"D9\":0}", "\"\"", "false") << 's';
        QTest::newRow("step with serial, yielded")
            << stepLine("7", "{\"D13\":5,\"D9\":0}", "\"SGVsbG8sINC80LjRgAo=\"", "true") << 's';
        // An escaped slash is valid JSON, but the text between the quotes would then hold a
        // backslash that the parsed string does not have.
        QTest::newRow("step escaped serial") << stepLine("7", "{}", "\"SGVs\\/bG8=\"", "false") << '-';
        QTest::newRow("step serial not a string") << stepLine("7", "{}", "0", "false") << '-';
        QTest::newRow("step yielded a number") << stepLine("7", "{}", "\"\"", "1") << '-';
        QTest::newRow("step without total") << QByteArray(
            "{\"cycles\":1,\"event\":\"step\",\"outputs\":{},\"pullups\":{},\"serial\":\"\",\"yielded\":false}")
                                            << '-';
        QTest::newRow("step members in another order") << QByteArray(
            "{\"event\":\"step\",\"cycles\":1,\"outputs\":{},\"pullups\":{},\"serial\":\"\",\"totalCycles\":1,\"yielded\":false}")
                                                       << '-';
        QTest::newRow("empty") << QByteArray() << '-';
    }
    void linesReadAsJson()
    {
        QFETCH(QByteArray, line);
        QFETCH(char, taken);
        // The view does not own its bytes. line lives to the end of the function, so it outlasts
        // both readers' use of it.
        const std::string_view text(line.constData(), size_t(line.size()));
        AvrIoLine io;
        AvrStepLine step;
        // Both readers get each line, so a row also shows that a step line is not taken as io, nor
        // an io line as a step.
        QCOMPARE(io.read(text), taken == 'i');
        QCOMPARE(step.read(text), taken == 's');
        if (taken == '-')
            return;
        QJsonParseError error;
        const QJsonObject event = QJsonDocument::fromJson(line, &error).object();
        // A text that does not parse gives an empty object, so the error is checked first. A
        // reader that took broken JSON fails here with a clear cause.
        QCOMPARE(error.error, QJsonParseError::NoError);
        if (taken == 'i') {
            const QJsonObject request = event.value(QStringLiteral("request")).toObject();
            QCOMPARE(keys(event), QStringList({"event", "request", "requestId"}));
            QCOMPARE(event.value(QStringLiteral("event")).toString(), QStringLiteral("io"));
            QCOMPARE(keys(request), QStringList({"cycle", "cycles", "outputs", "pullups"}));
            QVERIFY(sameBits(io.cycle, request.value(QStringLiteral("cycle")).toDouble()));
            QVERIFY(sameBits(io.cycles, request.value(QStringLiteral("cycles")).toDouble()));
            QVERIFY(sameBits(io.requestId, event.value(QStringLiteral("requestId")).toDouble()));
            QVERIFY(samePins(io.outputs(), request.value(QStringLiteral("outputs"))));
            QVERIFY(samePins(io.pullups(), request.value(QStringLiteral("pullups"))));
        } else {
            QCOMPARE(keys(event),
                     QStringList({"cycles", "event", "outputs", "pullups", "serial", "totalCycles", "yielded"}));
            QCOMPARE(event.value(QStringLiteral("event")).toString(), QStringLiteral("step"));
            QVERIFY(sameBits(step.cycles, event.value(QStringLiteral("cycles")).toDouble()));
            QVERIFY(sameBits(step.totalCycles, event.value(QStringLiteral("totalCycles")).toDouble()));
            // toBool() gives false for a value that is not a bool, so the kind is checked before
            // the value is compared.
            QVERIFY(event.value(QStringLiteral("yielded")).isBool());
            QCOMPARE(step.yielded, event.value(QStringLiteral("yielded")).toBool());
            QVERIFY(samePins(step.outputs, event.value(QStringLiteral("outputs"))));
            QVERIFY(samePins(step.pullups, event.value(QStringLiteral("pullups"))));
            // The serial text is compared as it stands in the line, still encoded.
            QCOMPARE(QByteArray(step.serial.data(), qsizetype(step.serial.size())),
                     event.value(QStringLiteral("serial")).toString().toLatin1());
        }
    }

    // A bus-log line is taken whole or not at all: its requests then read,
    // one by one, as QJsonDocument reads them.
    void busLogLinesReadAsJson_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("taken");
        const auto request = [](const char *cycle, const char *entry, const char *outputs, const char *id) {
            // cycles and pullups are the same in each request, so the pullups text comes back from
            // one request to the next while outputs may change.
            return QByteArray("{\"cycle\":") + cycle + ",\"cycles\":12,\"entry\":" + entry + ",\"outputs\":" + outputs
                   + ",\"pullups\":{\"A4\":5},\"requestId\":" + id + "}";
        };
        const auto line = [](const QByteArrayList &requests) {
            return "{\"event\":\"bus-log\",\"requests\":[" + requests.join(',') + "]}";
        };
        const QByteArray low = request("3520", "0", "{\"A4\":0,\"A5\":0}", "7");
        const QByteArray high = request("3532", "3", "{}", "8");
        QTest::newRow("one") << line({low}) << true;
        QTest::newRow("with its line end") << line({low}) + '\n' << true;
        // Two outputs texts take turns here, so an id given for one must not turn up with the
        // other.
        QTest::newRow("several, texts again") << line({low, high, low, high, low}) << true;
        QTest::newRow("fractions and large counts")
            << line({request("9007199254740993", "1", "{\"A4\":0.4999999,\"D9\":-0}", "9007199254740991")}) << true;
        // An empty list is still a whole line: it is taken, and the first next() returns false.
        QTest::newRow("none") << line({}) << true;
        // The first two requests are good and only the last holds an exponent. The line must be
        // refused before a request is handed out, or a caller that then fell back to the general
        // reader would handle the first two twice.
        QTest::newRow("a bad request last") << line({low, high, request("1", "0", "{\"A4\":5E0}", "9")}) << false;
        QTest::newRow("names unordered") << line({low, request("1", "0", "{\"A5\":0,\"A4\":0}", "9")}) << false;
        QTest::newRow("no comma") << "{\"event\":\"bus-log\",\"requests\":[" + low + high + "]}" << false;
        // low is const and used by other rows, so the member is cut out of a copy.
        QTest::newRow("entry missing") << line({QByteArray(low).replace(",\"entry\":0", "")}) << false;
        QTest::newRow("another member") << line({low}).chopped(1) + ",\"x\":1}" << false;
        QTest::newRow("cut short") << line({low}).chopped(1) << false;
        QTest::newRow("then more") << line({low}) + " " << false;
        QTest::newRow("an io line") << QByteArray(
            "{\"event\":\"io\",\"request\":{\"cycle\":1,\"cycles\":1,\"outputs\":{},\"pullups\":{}},\"requestId\":1}")
                                    << false;
    }
    void busLogLinesReadAsJson()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, taken);
        AvrBusLogLine log;
        QCOMPARE(log.readsWhole(std::string_view(line.constData(), size_t(line.size()))), taken);
        if (!taken)
            return;
        QJsonParseError error;
        const QJsonObject event = QJsonDocument::fromJson(line, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonArray requests = event.value(QStringLiteral("requests")).toArray();
        // Index 0 holds the outputs texts and index 1 the pullups texts. The two kinds are kept
        // apart, so an id is only compared with ids of its own kind.
        std::map<std::uint64_t, QJsonObject> texts[2]; // an id names one text
        qsizetype n = 0;
        while (log.next()) {
            // Stops the test before requests.at(n) would run past the end, should the reader hand
            // out more requests than the line has.
            QVERIFY(n < requests.size());
            const QJsonObject r = requests.at(n++).toObject();
            QCOMPARE(keys(r), QStringList({"cycle", "cycles", "entry", "outputs", "pullups", "requestId"}));
            QVERIFY(sameBits(log.cycle, r.value(QStringLiteral("cycle")).toDouble()));
            QVERIFY(sameBits(log.cycles, r.value(QStringLiteral("cycles")).toDouble()));
            QVERIFY(sameBits(log.entry, r.value(QStringLiteral("entry")).toDouble()));
            QVERIFY(sameBits(log.requestId, r.value(QStringLiteral("requestId")).toDouble()));
            QVERIFY(samePins(log.outputs(), r.value(QStringLiteral("outputs"))));
            QVERIFY(samePins(log.pullups(), r.value(QStringLiteral("pullups"))));
            const std::pair<std::uint64_t, QJsonObject> named[2] = {
                {log.outputsId, r.value(QStringLiteral("outputs")).toObject()},
                {log.pullupsId, r.value(QStringLiteral("pullups")).toObject()}};
            for (int k = 0; k < 2; ++k) {
                QVERIFY(named[k].first != 0);
                // emplace() does not overwrite: if the id is known, fresh is false and at points
                // to the first text seen with it, which must equal this one. The reverse is not
                // asked for; the same text may get a new id.
                const auto [at, fresh] = texts[k].emplace(named[k].first, named[k].second);
                QVERIFY(fresh || at->second == named[k].second);
            }
        }
        // The loop alone would also pass if the reader stopped early, so the count must match.
        // After the end, next() must go on returning false.
        QCOMPARE(n, requests.size());
        QVERIFY(!log.next());
    }

    void i2cLinesReadAsJson_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("taken");
        // Only scl and sda are fixed; the other members are filled in by each row. Strings such as
        // the condition are passed with their quotes, so that a row can put a number there
        // instead.
        const QByteArray form =
            "{\"event\":\"i2c\",\"request\":{\"address\":%A,\"condition\":%C,\"cycle\":%T,"
            "\"data\":%D,\"masterAck\":%M,\"read\":%R,\"scl\":\"A5\",\"sda\":\"A4\"},\"requestId\":%I}";
        auto line = [&](const char *address, const char *condition, const char *cycle, const char *data,
                        const char *masterAck, const char *read, const char *id) {
            return QByteArray(form)
                .replace("%A", address)
                .replace("%C", condition)
                .replace("%T", cycle)
                .replace("%D", data)
                .replace("%M", masterAck)
                .replace("%R", read)
                .replace("%I", id);
        };
        // as the helper writes them, a sketch's LCD, HT16K33 and PCF8574 words
        QTest::newRow("start") << line("39", "\"start\"", "1234567", "0", "false", "false", "812") << true;
        QTest::newRow("write with line end") << line("39", "\"write\"", "1234890", "78", "false", "false", "813") + '\n'
                                             << true;
        QTest::newRow("ht16k33 write") << line("112", "\"write\"", "31999872", "129", "false", "false", "90210")
                                       << true;
        QTest::newRow("pcf8574 read, acked") << line("32", "\"read\"", "16000000", "255", "true", "true", "7") << true;
        QTest::newRow("stop") << line("32", "\"stop\"", "0", "0", "false", "false", "1") << true;
        QTest::newRow("15 digits") << line("39", "\"write\"", "999999999999999", "16", "false", "false",
                                           "123456789012345")
                                   << true;
        // the forms it does not write go to the general reader, which refuses
        // or takes them as before
        QTest::newRow("condition unknown") << line("39", "\"restart\"", "1", "0", "false", "false", "1") << true;
        // This row and the one above show that the reader checks form and not meaning: an unknown
        // condition passes, and so does 128, though a 7-bit I2C address ends at 127.
        QTest::newRow("address 128") << line("128", "\"write\"", "1", "0", "false", "false", "1") << true;
        // The i2c reader stops at 15 digits, while the io reader takes 16 and more.
        QTest::newRow("16 digits") << line("39", "\"write\"", "1000000000000000", "16", "false", "false", "1") << false;
        // The value is whole, but the reader takes plain digits only, so 16.0 is refused just like
        // 1e1 below.
        QTest::newRow("fraction") << line("39", "\"write\"", "1", "16.0", "false", "false", "1") << false;
        QTest::newRow("exponent") << line("39", "\"write\"", "1", "1e1", "false", "false", "1") << false;
        QTest::newRow("negative") << line("-1", "\"write\"", "1", "16", "false", "false", "1") << false;
        QTest::newRow("leading zero") << line("039", "\"write\"", "1", "16", "false", "false", "1") << false;
        QTest::newRow("read a number") << line("39", "\"write\"", "1", "16", "false", "0", "1") << false;
        QTest::newRow("condition a number") << line("39", "1", "1", "16", "false", "false", "1") << false;
        QTest::newRow("escaped condition") << line("39", "\"writ\\u0065\"", "1", "16", "false", "false", "1") << false;
        QTest::newRow("id absent") << QByteArray(
            "{\"event\":\"i2c\",\"request\":{\"address\":39,\"condition\":\"write\",\"cycle\":1,\"data\":16,"
            "\"masterAck\":false,\"read\":false,\"scl\":\"A5\",\"sda\":\"A4\"}}")
                                   << false;
        QTest::newRow("members short") << QByteArray(
            "{\"event\":\"i2c\",\"request\":{\"address\":39,\"condition\":\"write\",\"data\":16,\"read\":false},"
            "\"requestId\":1}") << false;
        QTest::newRow("then more") << line("39", "\"write\"", "1", "16", "false", "false", "1") + " " << false;
        QTest::newRow("cut short") << line("39", "\"write\"", "1", "16", "false", "false", "1").chopped(1) << false;
        QTest::newRow("io") << QByteArray("{\"event\":\"io\",\"request\":{\"cycle\":1,\"cycles\":1,\"outputs\":{},"
                                          "\"pullups\":{}},\"requestId\":1}")
                            << false;
    }
    // A line the i2c reader takes gives the handler the request QJsonDocument
    // reads from it, member for member and number kind for number kind.
    void i2cLinesReadAsJson()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, taken);
        AvrI2cLine i2c;
        QCOMPARE(i2c.read(std::string_view(line.constData(), size_t(line.size()))), taken);
        if (!taken)
            return;
        QJsonParseError error;
        const QJsonObject event = QJsonDocument::fromJson(line, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(keys(event), QStringList({"event", "request", "requestId"}));
        QCOMPARE(event.value(QStringLiteral("event")).toString(), QStringLiteral("i2c"));
        QVERIFY(sameBits(i2c.requestId, event.value(QStringLiteral("requestId")).toDouble()));
        const QJsonObject expected = event.value(QStringLiteral("request")).toObject();
        AvrI2cRequests requests;
        // requests is new here, so this checks a request built from nothing. i2cRequestsInTurn
        // covers requests built on kept ones.
        QVERIFY(sameRequest(requests.of(i2c), expected));
    }

    // One set of kept requests over a run of i2c lines whose texts come
    // back, change, or outnumber what it keeps: each line's request is the
    // one QJsonDocument reads, and a copy taken before keeps its numbers.
    void i2cRequestsInTurn()
    {
        const char *conditions[] = {"start", "write", "write", "read", "stop"};
        QList<QByteArray> lines;
        for (int i = 0; i < 40; ++i) {
            const QByteArray condition =
                i >= 20 && i < 30 ? "c" + QByteArray::number(i) : QByteArray(conditions[i % 5]);
            lines.append("{\"event\":\"i2c\",\"request\":{\"address\":" + QByteArray::number(32 + i % 3)
                         + ",\"condition\":\"" + condition + "\",\"cycle\":" + QByteArray::number(1000 + i * 77)
                         + ",\"data\":" + QByteArray::number(i * 7 % 256)
                         + ",\"masterAck\":" + (i % 4 == 3 ? "true" : "false")
                         + ",\"read\":" + (i % 5 == 3 ? "true" : "false") + ",\"scl\":\"A5\",\"sda\":\""
                         + (i % 7 == 6 ? "D4" : "A4") + "\"},\"requestId\":" + QByteArray::number(i + 1) + "}\n");
        }
        AvrI2cRequests requests;
        QList<QJsonObject> copies;
        for (const QByteArray &line : std::as_const(lines)) {
            AvrI2cLine i2c;
            QVERIFY(i2c.read(std::string_view(line.constData(), size_t(line.size()))));
            // The copy is kept while requests goes on to the next lines. If a later of() changed
            // shared data in place, the copy would change with it.
            copies.append(requests.of(i2c));
            QVERIFY(sameRequest(copies.last(), QJsonDocument::fromJson(line).object().value("request").toObject()));
        }
        // The second pass runs after the last line, so it finds a copy that was right when taken
        // and was altered later.
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY(
                sameRequest(copies.at(i), QJsonDocument::fromJson(lines.at(i)).object().value("request").toObject()));
    }

    // One reader over a run of io lines whose objects come back, change by a
    // character, outnumber what it keeps, or sit on a line it refuses: each
    // line reads as a fresh reader reads it, and an id it gave again names
    // the same text.
    void linesInTurnReadAsAlone()
    {
        const QByteArray io =
            "{\"event\":\"io\",\"request\":{\"cycle\":7,\"cycles\":%C,\"outputs\":%O,\"pullups\":%P},\"requestId\":%I}\n";
        // Many texts differ by one character or are the beginning of another, such as 0, 0.5, 5
        // and -0 for A4. A kept object matched by length or by its first characters only would
        // give wrong values.
        QList<QByteArray> objects{"{}",
                                  "{\"A4\":0}",
                                  "{\"A4\":0,\"A5\":5}",
                                  "{\"A4\":0.5}",
                                  "{\"A4\":5}",
                                  "{\"A4\":-0}",
                                  "{\"A4\":0,\"A5\":5,\"D13\":5}",
                                  "{\"A5\":5}",
                                  "{\"A4\":0,\"A5\":0}"};
        for (int i = 0; i < 6; ++i)
            objects.append("{\"D" + QByteArray::number(i) + "\":5}");
        QList<std::pair<QByteArray, QByteArray>> run; // outputs, pullups
        for (int round = 0; round < 3; ++round) {
            // Outputs walk through all 15 objects, so a text returns only after many others. For
            // pullups, i * 5 modulo 15 gives just three: in round 0 the indexes 0, 5, 10, 0, 5, 10
            // and so on. The two sides thus test late and early returns on the same lines.
            for (qsizetype i = 0; i < objects.size(); ++i)
                run.append({objects.at(i), objects.at((i * 5 + round) % objects.size())});
            // The same pair twice in a row, so both objects equal those of the line just before.
            run.append({objects.at(1), objects.at(2)});
            run.append({objects.at(1), objects.at(2)});
            // The trailing comma is in pullups, so the reader has already dealt with outputs when
            // it refuses. The next line must not be affected by what was half done.
            run.append({objects.at(3), "{\"A4\":5,}"}); // refused after its outputs
            run.append({objects.at(2), objects.at(1)});
        }
        AvrIoLine reader;
        QMap<std::uint64_t, QByteArray> outputTexts, pullupTexts;
        for (qsizetype i = 0; i < run.size(); ++i) {
            const QByteArray line = QByteArray(io)
                                        .replace("%C", QByteArray::number(i))
                                        .replace("%O", run.at(i).first)
                                        .replace("%P", run.at(i).second)
                                        .replace("%I", QByteArray::number(i + 1));
            const std::string_view text(line.constData(), size_t(line.size()));
            // A reader without a past gives the reference: whatever the shared reader has kept,
            // its verdict and values must be the same.
            AvrIoLine alone;
            const bool taken = alone.read(text);
            QCOMPARE(reader.read(text), taken);
            if (!taken)
                continue;
            QVERIFY(sameBits(reader.cycles, alone.cycles));
            QVERIFY(sameBits(reader.requestId, alone.requestId));
            QVERIFY(samePinValues(reader.outputs(), alone.outputs()));
            QVERIFY(samePinValues(reader.pullups(), alone.pullups()));
            QVERIFY(reader.outputsId != 0 && reader.pullupsId != 0);
            // A known id must come with the text it had before. If an id were used again for
            // another object, a caller that compares ids alone would miss the change of pins.
            QVERIFY(!outputTexts.contains(reader.outputsId) || outputTexts.value(reader.outputsId) == run.at(i).first);
            QVERIFY(!pullupTexts.contains(reader.pullupsId) || pullupTexts.value(reader.pullupsId) == run.at(i).second);
            outputTexts.insert(reader.outputsId, run.at(i).first);
            pullupTexts.insert(reader.pullupsId, run.at(i).second);
        }
        // an object seen just before is read from its kept text
        QVERIFY(outputTexts.size() < run.size());
    }

    // Runs of outputs objects, each line in its own buffer that is scribbled
    // over once read: whether an object is read anew, found kept, or found
    // as the one the reader gave last, its values are those of its line.
    void keptObjectsOutliveTheirLines_data()
    {
        QTest::addColumn<QList<QByteArray>>("objects");
        // a and b have the same length and differ in one digit, so mixing them up shows in the
        // value of A4 and nowhere else.
        const QByteArray a = "{\"A4\":0,\"A5\":5}", b = "{\"A4\":5,\"A5\":5}", c = "{\"D13\":5}";
        QTest::newRow("same again") << QList<QByteArray>{a, a, a};
        QTest::newRow("one between") << QList<QByteArray>{a, b, a, b, a};
        QTest::newRow("new one between") << QList<QByteArray>{a, a, c, a, c};
        // Refused lines stand between good ones. After each of them the reader must still give the
        // values of the line it reads next, not of an earlier one.
        QTest::newRow("refused between") << QList<QByteArray>{a, "{\"A4\":0,}", a, b, "{\"A4\"}", b};
        QList<QByteArray> many{a};
        for (int i = 0; i < 10; ++i)
            many.append("{\"D" + QByteArray::number(i) + "\":5}");
        // The first object returns after ten different ones, "D0" to "D9", so it may no longer be
        // among those kept.
        many.append(a);
        QTest::newRow("pushed out between") << many;
    }
    void keptObjectsOutliveTheirLines()
    {
        QFETCH(QList<QByteArray>, objects);
        AvrIoLine reader;
        std::string previous;
        for (const QByteArray &object : objects) {
            // Each line is a string with its own buffer, so a view left over from an earlier line
            // cannot happen to point at the right characters of this one.
            std::string line = ("{\"event\":\"io\",\"request\":{\"cycle\":7,\"cycles\":1,\"outputs\":" + object
                                + ",\"pullups\":{}},\"requestId\":3}\n")
                                   .toStdString();
            AvrIoLine alone;
            const bool taken = alone.read(line);
            QCOMPARE(reader.read(line), taken);
            // the line before is gone once this one is read
            std::fill(previous.begin(), previous.end(), '#');
            // Checked after the earlier buffer was overwritten. If the reader recognised the
            // object but still pointed into the old line, the names would now read as '#' and
            // differ from those of alone.
            if (taken)
                QVERIFY(samePinValues(reader.outputs(), alone.outputs()));
            // The swap hands this line's buffer to previous without copying it. It therefore stays
            // intact while the next line is read and is overwritten right after that. In the first
            // round previous is empty and nothing is overwritten.
            previous.swap(line);
        }
    }
};

QTEST_GUILESS_MAIN(TestAvrHelperLines)
#include "tst_AvrHelperLines.moc"
