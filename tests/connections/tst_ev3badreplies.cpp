// Bad replies from the stand-in brick, over USB and Bluetooth: the command
// they answer fails with its text, and the link keeps working: the next two
// commands get their own replies.

#include "connections/EV3Connection.h"

#include "FakeBrick.h"

#include <QTest>

#include <cstring>

using namespace studio;
using fakebrick::Brick;
using fakebrick::rule;

namespace {

QByteArray floatBytes(float value)
{
    QByteArray b(4, '\0');
    std::memcpy(b.data(), &value, 4);
    return b;
}

const QString battery = QStringLiteral("DIRECT 0x81, счётчик 1");
const QString listing = QStringLiteral("SYSTEM 0x99, счётчик 1");
const QString silence =
    QStringLiteral("; чтение ответа: EV3 не ответил за 300 мс. Проверь соединение и выбранный COM-порт.");
const QString damaged = QStringLiteral("; чтение ответа: Повреждён заголовок ответа EV3.");

} // namespace

class TestEv3BadReplies : public QObject
{
    Q_OBJECT

private slots:
    void commandFailsAndTheLinkRecovers_data();
    void commandFailsAndTheLinkRecovers();
};

void TestEv3BadReplies::commandFailsAndTheLinkRecovers_data()
{
    QTest::addColumn<int>("link");
    QTest::addColumn<QJsonObject>("misbehaviour");
    QTest::addColumn<bool>("systemCommand");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("replySize");

    const int usb = int(Brick::Link::Usb);
    const int bluetooth = int(Brick::Link::Pty);
    const QJsonObject huge = rule({{"length_field", 0x7FFF}, {"send_bytes", 10}});
    QTest::newRow("length 0x7FFF, 10 bytes sent, bluetooth") << bluetooth << huge << false << battery + silence << 0;
    QTest::newRow("length 0x7FFF, 10 bytes sent, usb") << usb << huge << false << battery + damaged << 0;

    const QJsonObject shortLength = rule({{"length_delta", -2}});
    const QString shortText = battery + QStringLiteral(": длина ответа EV3 не совпадает с запросом: 2 байт вместо 4.");
    QTest::newRow("length 2 short, 2 stray bytes, bluetooth") << bluetooth << shortLength << false << shortText << 0;
    QTest::newRow("length 2 short, 2 stray bytes, usb") << usb << shortLength << false << shortText << 0;

    QTest::newRow("half a reply, then silence, bluetooth")
        << bluetooth << rule({{"half", true}}) << false << battery + silence << 0;

    // The reply comes after the time-out, while the next command waits: its counter drops it.
    const QJsonObject late = rule({{"delay_ms", 700}});
    QTest::newRow("none, then a late one, bluetooth") << bluetooth << late << false << battery + silence << 0;
    QTest::newRow("none, then a late one, usb") << usb << late << false << battery + silence << 0;

    // 1505 bytes in all: more than one 1024-byte USB report.
    QByteArray body("\x99\x00", 2);
    body.append(QByteArray(1498, '\xAB'));
    const QJsonObject big = rule({{"payload_hex", QString::fromLatin1(body.toHex())}});
    QTest::newRow("1505 bytes, bluetooth") << bluetooth << big << true << QString() << 1500;
    QTest::newRow("1505 bytes, usb") << usb << big << true << listing + damaged << 0;
}

void TestEv3BadReplies::commandFailsAndTheLinkRecovers()
{
    QFETCH(int, link);
    QFETCH(QJsonObject, misbehaviour);
    QFETCH(bool, systemCommand);
    QFETCH(QString, error);
    QFETCH(int, replySize);

    QJsonObject first = misbehaviour;
    first.insert("frame", 1);
    Brick brick(Brick::Link(link), {first}, 7.5);
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    // 300 ms where the silence is what the row shows; where a reply comes, the
    // wait is for it, however slow a loaded machine makes the stand-in.
    connection.setTimeout(error.endsWith(silence) ? 300 : 30000);
    QByteArray list("\x99\x00\x04../prjs", 10);
    list.append('\0');
    const QByteArray reply =
        systemCommand ? connection.command(list, true, 0, 0) : connection.command("\x81\x01\x60", false, 4, 0);
    QCOMPARE(connection.lastError(), error);
    QCOMPARE(reply.size(), replySize);
    QVERIFY(connection.isConnected());

    connection.setTimeout(30000);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(connection.command("\x81\x01\x60", false, 4, 0), floatBytes(7.5f));
        QVERIFY2(connection.lastError().isEmpty(), qPrintable(connection.lastError()));
    }
    const auto frames = brick.frames();
    QCOMPARE(frames.size(), 3);
    QCOMPARE(frames.last().value("counter").toInt(), 3);
}

QTEST_GUILESS_MAIN(TestEv3BadReplies)
#include "tst_ev3badreplies.moc"
