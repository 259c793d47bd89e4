// The desktop host's line framing, fed the way a pipe delivers bytes.
#include "web/DesktopHostLines.h"

#include <QJsonDocument>
#include <QtTest>

using namespace studio;

namespace {

// {"type":"x","pad":"ppp…"} of exactly `length` bytes.
QByteArray paddedLine(qsizetype length)
{
    // The head is 19 bytes and the closing quote and brace are 2, so length must be at least 21; a
    // length of 30 gives 9 pad bytes.
    const QByteArray head = "{\"type\":\"x\",\"pad\":\"";
    return head + QByteArray(length - head.size() - 2, 'p') + "\"}";
}

} // namespace

// take receives bytes cut anywhere and returns one object for each line that a newline has
// completed, keeping the rest for the next call; waiting tells how many bytes are kept. frame goes
// the other way, from an object to one line. Each test starts with a fresh DesktopHostLines,
// because leftovers carry over between calls.
class DesktopHostLinesTest : public QObject
{
    Q_OBJECT

private slots:
    void twoLinesInOneRead()
    {
        DesktopHostLines lines;
        const QList<QJsonObject> got = lines.take("{\"type\":\"a\"}\n{\"type\":\"b\"}\n");
        QCOMPARE(got.size(), 2);
        QCOMPARE(got.at(0).value("type").toString(), QStringLiteral("a"));
        QCOMPARE(got.at(1).value("type").toString(), QStringLiteral("b"));
        QCOMPARE(lines.waiting(), 0);
    }

    void splitLine()
    {
        DesktopHostLines lines;
        QVERIFY(lines.take("{\"type\":").isEmpty());
        QVERIFY(lines.take("\"a\"").isEmpty());
        // 8 bytes from the first read and 3 from the second; nothing is parsed before the newline.
        QCOMPARE(lines.waiting(), 11);
        const QList<QJsonObject> got = lines.take("}\n{\"ty");
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.at(0).value("type").toString(), QStringLiteral("a"));
        // The newline closed the first line, so only the 4 bytes after it are left.
        QCOMPARE(lines.waiting(), 4);
    }

    // Lines of many sizes fed in reads of one size give what parsing each
    // line alone gives, whatever the reads cut.
    void anyReadSize_data()
    {
        QTest::addColumn<qsizetype>("readSize");
        QTest::newRow("1 byte") << qsizetype(1);
        QTest::newRow("7 bytes") << qsizetype(7);
        QTest::newRow("4 KiB - 1") << qsizetype(4095);
        QTest::newRow("64 KiB") << qsizetype(65536);
        QTest::newRow("whole stream") << qsizetype(0);
    }

    void anyReadSize()
    {
        QFETCH(qsizetype, readSize);
        // Short lines stand next to ones longer than a 64 KiB read, so one read can finish a line
        // and start others, and one line can span several reads.
        const QList<qsizetype> sizes = {30, 1024, 70000, 300000, 31, 140000, 40};
        QByteArray stream;
        QList<QJsonObject> expected;
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            QByteArray line = paddedLine(sizes.at(i));
            // The line ends with a quote and a brace, so size - 3 is the last pad byte. With seven
            // sizes the mark stays a digit, from 0 to 6.
            line[line.size() - 3] = char('0' + i); // the last pad byte tells the lines apart
            expected << QJsonDocument::fromJson(line).object();
            stream += line + '\n';
        }
        // A read size of 0 means everything at once; used as it is, it would leave the loop below
        // stuck at position 0.
        const qsizetype step = readSize ? readSize : stream.size();
        DesktopHostLines lines;
        QList<QJsonObject> got;
        for (qsizetype at = 0; at < stream.size(); at += step)
            got += lines.take(stream.mid(at, step));
        QCOMPARE(got, expected);
        QCOMPARE(lines.waiting(), 0);
    }

    void notObjects_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("array") << QByteArray("[1]");
        QTest::newRow("number") << QByteArray("5");
        QTest::newRow("broken") << QByteArray("{\"type\":");
        QTest::newRow("empty") << QByteArray();
    }

    void notObjects()
    {
        QFETCH(QByteArray, line);
        DesktopHostLines lines;
        const QList<QJsonObject> got = lines.take(line + "\n{\"type\":\"next\"}\n");
        // A line that is no object still takes its place in the result, as an empty object, and
        // the line after it is read normally.
        QCOMPARE(got.size(), 2);
        QCOMPARE(got.at(0), QJsonObject());
        QCOMPARE(got.at(1).value("type").toString(), QStringLiteral("next"));
    }

    void limits_data()
    {
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<bool>("parsed");
        QTest::newRow("64 MiB") << qsizetype(67108864) << true;
        QTest::newRow("64 MiB + 1") << qsizetype(67108865) << false;
    }

    void limits()
    {
        QFETCH(qsizetype, length);
        QFETCH(bool, parsed);
        DesktopHostLines lines;
        const QByteArray line = paddedLine(length);
        QCOMPARE(line.size(), length);
        QList<QJsonObject> got;
        // 64 MiB makes exactly 1024 reads; the longer row adds a last read of a single byte, the
        // one that goes over.
        for (qsizetype at = 0; at < line.size(); at += 65536)
            got += lines.take(line.mid(at, 65536));
        QVERIFY(got.isEmpty());
        // The overflow has to be visible before the newline arrives. The limit counts the line
        // without its newline, so exactly 67108864 bytes still fit.
        QCOMPARE(lines.overflowing(), !parsed);
        // The newline ends the long line either way: within the limit it gives the parsed object,
        // beyond it one empty object, and the overflow state is cleared for the next line.
        got = lines.take("\n");
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.at(0).value("type").toString(), parsed ? QStringLiteral("x") : QString());
        QVERIFY(!lines.overflowing());
    }

    void frame()
    {
        const QJsonObject message{{"type", "response"}, {"id", 3}, {"result", "a\nb"}};
        // The line break inside "result" has to be written as an escape, otherwise the receiver
        // would see two lines.
        const QByteArray line = DesktopHostLines::frame(message);
        QVERIFY(line.endsWith('\n'));
        QCOMPARE(line.count('\n'), 1);
        QCOMPARE(QJsonDocument::fromJson(line).object(), message);
        // {"pad":"…"} is 10 bytes around the text.
        QCOMPARE(DesktopHostLines::frame(QJsonObject{{"pad", QString(67108864 - 10, 'p')}}).size(), 67108865);
        // One character more makes the body 67108865 bytes, and the result is empty instead of a
        // shortened line. The case above fills the limit exactly, and its newline comes on top.
        QVERIFY(DesktopHostLines::frame(QJsonObject{{"pad", QString(67108864 - 9, 'p')}}).isEmpty());
    }
};

QTEST_GUILESS_MAIN(DesktopHostLinesTest)
#include "tst_DesktopHostLines.moc"
