// The command server's line split into reused buffers reads every line as a
// fresh split does, whatever lines came before; its UTF-8 reading equals
// QString::fromUtf8.

#include "simulation/LineProtocol.h"

#include <QTest>

using namespace studio;

// Compares the buffer-reusing calls of the line protocol with a reference: QString::fromUtf8, a
// split without scratch, or a reply written out in the table. Qt Test runs a slot once for each
// row its "_data" partner adds. What matters is state left from before, so the buffers start
// filled or take several lines in turn.
class LineProtocolTest : public QObject
{
    Q_OBJECT

private slots:
    void utf8AsFromUtf8_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("ASCII") << QByteArray("motor_busy");
        QTest::newRow("Cyrillic") << QByteArray("\xd0\xbf\xd1\x80\xd0\xb8");
        QTest::newRow("a leading BOM") << QByteArray("\xef\xbb\xbfx");
        QTest::newRow("a cut sequence at the end") << QByteArray("ab\xd0");
        // The letter after a hex escape must not be a hex digit, or it would become part of the
        // escape; z ends it here.
        QTest::newRow("a lone continuation byte") << QByteArray("a\x80z");
        QTest::newRow("an overlong NUL") << QByteArray("\xc0\x80");
        QTest::newRow("a four-byte character") << QByteArray("\xf0\x9f\x98\x80!");
        // The length is given because the constructor would otherwise stop at the NUL and keep
        // just "a".
        QTest::newRow("a NUL inside") << QByteArray("a\0b", 3);
    }

    void utf8AsFromUtf8()
    {
        QFETCH(QByteArray, bytes);
        // 35 characters, longer than any row, so a tail left behind by the assignment would show.
        QString text = QStringLiteral("a longer text that was there before");
        lineprotocol::assignUtf8(text, bytes);
        QCOMPARE(text, QString::fromUtf8(bytes));
    }

    // Each row's lines go through one scratch in turn; every split equals a
    // fresh one.
    void reusedSplitEqualsFresh_data()
    {
        QTest::addColumn<QByteArrayList>("lines");
        QTest::newRow("more arguments, then fewer")
            << QByteArrayList{"watch\tname\tvalue", "motor_busy\tA", "time", "watch\ta%20b%09c\t"};
        QTest::newRow("fewer, then more") << QByteArrayList{"time", "\t\t", "a\tb\tc\td"};
        QTest::newRow("CR endings and empty lines") << QByteArrayList{"time\r", "", "\r", "x\r\r", "y\t%0D\r"};
        QTest::newRow("decoded and plain arguments") << QByteArrayList{"w\t%D0%BF%", "w\tplain", "w\t%zz%4", "w\t+%2B"};
    }

    void reusedSplitEqualsFresh()
    {
        QFETCH(QByteArrayList, lines);
        // Kept outside the loop so that the buffers of one line are still there for the next: in
        // the first row the arguments go from 2 to 1 to 0, and leftovers would show.
        lineprotocol::CommandScratch scratch;
        for (const QByteArray &line : lines) {
            lineprotocol::parseCommand(QByteArrayView(line), scratch);
            const lineprotocol::CommandLine fresh = lineprotocol::parseCommand(line);
            QCOMPARE(scratch.command.name, fresh.name);
            QCOMPARE(scratch.command.arguments, fresh.arguments);
        }
    }

    // A kept copy of a text is not changed by the next line.
    void keptCopiesStay()
    {
        lineprotocol::CommandScratch scratch;
        lineprotocol::parseCommand(QByteArrayView("watch\tfirst"), scratch);
        // Qt copies share their storage until one side writes. The next parse must not write into
        // the shared text in place, or this copy would turn into "other".
        const QString name = scratch.command.name;
        const QStringList arguments = scratch.command.arguments;
        lineprotocol::parseCommand(QByteArrayView("other\tsecond"), scratch);
        QCOMPARE(name, QStringLiteral("watch"));
        QCOMPARE(arguments, QStringList{QStringLiteral("first")});
        QCOMPARE(scratch.command.arguments, QStringList{QStringLiteral("second")});
    }

    void replies_data()
    {
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("true") << QVariant(true) << QByteArray("OK\t1\n");
        QTest::newRow("false") << QVariant(false) << QByteArray("OK\t0\n");
        QTest::newRow("int") << QVariant(-42) << QByteArray("OK\t-42\n");
        // Its magnitude, 2147483648, does not fit an int, so negating before writing the digits
        // would overflow.
        QTest::newRow("smallest int") << QVariant(std::numeric_limits<int>::min()) << QByteArray("OK\t-2147483648\n");
        QTest::newRow("unsigned") << QVariant(4000000000u) << QByteArray("OK\t4000000000\n");
        // Minus (2^53 + 1), which a double cannot hold: a detour through double would end in 992.
        QTest::newRow("64-bit") << QVariant(qlonglong(-9007199254740993)) << QByteArray("OK\t-9007199254740993\n");
        QTest::newRow("unsigned 64-bit") << QVariant(qulonglong(18446744073709551615ull))
                                         << QByteArray("OK\t18446744073709551615\n");
        QTest::newRow("double") << QVariant(0.1) << QByteArray("OK\t0.1\n");
        QTest::newRow("text with a space") << QVariant(QStringLiteral("a b~")) << QByteArray("OK\ta%20b~\n");
        QTest::newRow("Cyrillic text") << QVariant(QStringLiteral("пр")) << QByteArray("OK\t%D0%BF%D1%80\n");
        // Static because fromRawData does not copy, so the array must outlive the rows. With
        // length 3 the text is "a:b"; reading past it would add "%20c".
        static const QChar raw[] = {u'a', u':', u'b', u' ', u'c'}; // no terminating zero
        QTest::newRow("a text over raw data") << QVariant(QString::fromRawData(raw, 3)) << QByteArray("OK\ta%3Ab\n");
        QTest::newRow("invalid") << QVariant() << QByteArray("OK\t\n");
    }

    // The buffer starts filled because the reply has to be appended. For whole numbers the table's
    // own text is also checked against QVariant::toString; bool is left out, as it would give
    // "true" where the reply has 1.
    void replies()
    {
        QFETCH(QVariant, result);
        QFETCH(QByteArray, reply);
        QByteArray out = "before\n";
        lineprotocol::appendReply(out, result, QString());
        QCOMPARE(out, "before\n" + reply);
        // Whole numbers read as the toolkit writes them.
        if (result.typeId() != QMetaType::Bool && result.canConvert<qlonglong>() && result.typeId() != QMetaType::Double
            && result.typeId() != QMetaType::QString && result.isValid())
            QCOMPARE(reply, "OK\t" + result.toString().toUtf8() + "\n");
    }
};

QTEST_MAIN(LineProtocolTest)
#include "tst_lineprotocol.moc"
