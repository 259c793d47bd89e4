// The EV3 link against the stand-in brick: frames, counters, reply
// reassembly over the serial stream, hidraw reports over USB, failures.

#include "connections/EV3Connection.h"

#include "FakeBrick.h"

#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <fcntl.h>
#include <termios.h>

using namespace studio;
using fakebrick::Brick;
using fakebrick::rule;

namespace {

// Copies the float in the machine's own byte order, which matches the brick's replies on a
// little-endian machine: 9.0f gives 00 00 10 41.
QByteArray floatBytes(float value)
{
    QByteArray b(4, '\0');
    std::memcpy(b.data(), &value, 4);
    return b;
}

} // namespace

// Each connection numbers its commands from 1, and many expected texts and frames name that
// number. A command added in the middle of a test therefore changes the counters expected after
// it.
class TestEv3Link : public QObject
{
    Q_OBJECT

private slots:
    void batteryFrame_data();
    void batteryFrame();
    void payloadLimit();
    void frameVariableLimits();
    void counterWraps();
    void staleReplySkipped();
    void twoRepliesInOneWrite();
    void splitReplyJoined();
    void corruptLength();
    void replyTypes_data();
    void replyTypes();
    void silenceTimesOut();
    void usbReportsInARow();
    void usbPeerClose();
    void closedLink();
    void usbDiscovery();
    void bluetoothPortList();
    void bluetoothOpen();
    void portRefusingTerminalSettings();
    void takeConnectionMovesLink();
    void takeConnectionNoOps();
    void timeoutClamp();
    void statusTexts_data();
    void statusTexts();
};

void TestEv3Link::batteryFrame_data()
{
    // The link travels as an int and is cast back in the test, so the enum needs no registration
    // as a Qt meta type.
    QTest::addColumn<int>("link");
    QTest::newRow("bluetooth") << int(Brick::Link::Pty);
    QTest::newRow("usb") << int(Brick::Link::Usb);
}

void TestEv3Link::batteryFrame()
{
    QFETCH(int, link);
    Brick brick(Brick::Link(link), {}, 7.5);
    EV3Connection connection;
    QSignalSpy changed(&connection, &EV3Connection::connectionChanged);
    QSignalSpy log(&connection, &EV3Connection::log);
    QVERIFY(brick.attach(connection));
    QCOMPARE(changed.count(), 1);
    QVERIFY(log.last().at(0).toString().startsWith(QStringLiteral("Подключено: EV3 · ")));
    QCOMPARE(connection.batteryVoltage(), 7.5);
    const auto frames = brick.frames();
    // Only the battery command arrived: attaching sends nothing of its own.
    QCOMPARE(frames.size(), 1);
    // Little-endian fields: length 0800, counter 0100, type 00, variables 0400, then the three
    // command bytes. The length leaves out its own two bytes: 2 + 1 + 2 + 3 = 8. The variables
    // field asks for 4 bytes of reply data.
    QCOMPARE(frames[0].value("frame").toString(), QStringLiteral("08000100000400810160"));
    if (Brick::Link(link) == Brick::Link::Usb) {
        // The default of -1 keeps a missing "report" entry from passing as report number 0.
        QCOMPARE(frames[0].value("report").toInt(-1), 0);
        QCOMPARE(connection.connectionLabel(), QStringLiteral("EV3 · USB"));
    } else {
        QVERIFY(!frames[0].contains("report"));
    }
}

void TestEv3Link::payloadLimit()
{
    Brick brick(Brick::Link::Pty);
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    // CLOSE_FILEHANDLE with filler: the brick answers "unknown handle".
    QByteArray payload(EV3Connection::MaxPayload, '\x01');
    payload[0] = char(0x98);
    const QByteArray reply = connection.command(payload, true, 0, 0);
    // The echoed command byte and status 1. A payload of exactly MaxPayload bytes is still sent,
    // so the limit is inclusive.
    QCOMPARE(reply.toHex(), QByteArray("9801"));
    QVERIFY(connection.lastError().isEmpty());

    QByteArray tooLong = payload + 'x';
    QVERIFY(connection.command(tooLong, true, 0, 0).isEmpty());
    QCOMPARE(connection.lastError(), QStringLiteral("SYSTEM 0x98, счётчик 2: недопустимый размер команды EV3."));
    QVERIFY(connection.batteryVoltage() > 0);
    const auto frames = brick.frames();
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames[0].value("payload").toString().size(), 2 * EV3Connection::MaxPayload);
    // The oversized command never reached the brick but used up number 2, so the battery request
    // after it carries 3.
    QCOMPARE(frames[1].value("counter").toInt(), 3);
}

void TestEv3Link::frameVariableLimits()
{
    EV3Connection connection; // refused before anything is sent
    // Reply bytes and local bytes share one 16-bit field, ten bits for the first and six for the
    // second. 1023 and 63 fill it exactly (1023 + 63 * 1024 = 65535); 1024 or 64 would spill over.
    QVERIFY(connection.command("\x81\x01\x60", false, 1024, 0).isEmpty());
    QVERIFY(connection.lastError().endsWith(QStringLiteral(": недопустимый размер команды EV3.")));
    QVERIFY(connection.command("\x81\x01\x60", false, 4, 64).isEmpty());
    QVERIFY(connection.lastError().endsWith(QStringLiteral(": недопустимый размер команды EV3.")));
    // The largest values pass the size check and fail only for want of a link, which shows that
    // the size is checked first. The two refused calls took counters 1 and 2, so this one is 3.
    QVERIFY(connection.command("\x81\x01\x60", false, 1023, 63).isEmpty());
    QCOMPARE(connection.lastError(), QStringLiteral("DIRECT 0x81, счётчик 3; отправка: EV3 не подключён."));
}

void TestEv3Link::counterWraps()
{
    Brick brick(Brick::Link::Pty);
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    // Refused frames still take a number, without a round trip.
    const QByteArray tooLong(EV3Connection::MaxPayload + 1, '\x98');
    // Uses up counters 1 to 65534, which leaves 65535 for the first command that is really sent.
    for (int i = 0; i < 65534; ++i)
        connection.command(tooLong, true, 0, 0);
    QVERIFY(connection.batteryVoltage() > 0);
    QVERIFY(connection.batteryVoltage() > 0);
    QVERIFY(connection.batteryVoltage() > 0);
    const auto frames = brick.frames();
    QCOMPARE(frames.size(), 3);
    QCOMPARE(frames[0].value("counter").toInt(), 65535);
    // The counter is 16 bits wide and goes from 65535 to 0. Zero is an ordinary number here and is
    // not skipped.
    QCOMPARE(frames[1].value("counter").toInt(), 0);
    QCOMPARE(frames[2].value("counter").toInt(), 1);
}

void TestEv3Link::staleReplySkipped()
{
    for (const auto link : {Brick::Link::Pty, Brick::Link::Usb}) {
        Brick brick(link, {rule({{"frame", 2}, {"stale", true}, {"payload_hex", QString(floatBytes(9.0f).toHex())}})});
        EV3Connection connection;
        QVERIFY(brick.attach(connection));
        QCOMPARE(connection.batteryVoltage(), 8.0);
        // The late copy carries counter 1 and 9 V; the exchange waits for counter 2.
        QCOMPARE(connection.command("\x81\x01\x60", false, 4, 0), floatBytes(9.0f));
        QVERIFY(connection.lastError().isEmpty());
        // A third command has to get its own 8 V, so nothing from the disturbed exchange may be
        // left to be read as its answer.
        QCOMPARE(connection.batteryVoltage(), 8.0);
    }
}

void TestEv3Link::twoRepliesInOneWrite()
{
    // The early reply holds 7.25 V while the brick otherwise reports 8 V. Taken as the answer to
    // command 2, it would fail the second comparison.
    Brick brick(Brick::Link::Pty,
                {rule({{"frame", 1}, {"ahead_hex", QString(floatBytes(7.25f).toHex())}, {"answer_next", true}})});
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    QCOMPARE(connection.batteryVoltage(), 8.0);
    // The second reply came in the same write, before command 2 was sent: it
    // is dropped with the rest of the unread bytes, and command 2 takes its own.
    QCOMPARE(connection.batteryVoltage(), 8.0);
    QVERIFY(connection.lastError().isEmpty());
    QCOMPARE(connection.batteryVoltage(), 8.0);
    // One frame for each call: dropping the early reply must not make the connection send a
    // command again.
    QCOMPARE(brick.frames().size(), 3);
}

void TestEv3Link::splitReplyJoined()
{
    // A serial port delivers a stream, so one read may end inside a reply. This one is 9 bytes
    // long (length 2, counter 2, type 1, data 4), and the reader has to go on collecting until the
    // length field is satisfied.
    Brick brick(Brick::Link::Pty, {rule({{"frame", 1}, {"split", true}})});
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    QCOMPARE(connection.batteryVoltage(), 8.0);
    QVERIFY(connection.lastError().isEmpty());
}

void TestEv3Link::corruptLength()
{
    Brick brick(Brick::Link::Pty, {rule({{"frame", 1}, {"bad_length", true}})});
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    // batteryVoltage() reports a failure as -1; the reason is in lastError().
    QCOMPARE(connection.batteryVoltage(), -1.0);
    QCOMPARE(connection.lastError(),
             QStringLiteral("DIRECT 0x81, счётчик 1; чтение ответа: Повреждён заголовок ответа EV3."));
    // A damaged header fails the command but keeps the link open, and the rest of the bad reply
    // must not spoil the next exchange.
    QVERIFY(connection.isConnected());
    QCOMPARE(connection.batteryVoltage(), 8.0);
}

void TestEv3Link::replyTypes_data()
{
    QTest::addColumn<bool>("system");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("error");
    // A system error reply (type 5) is not an error at this level: the reply goes back to the
    // caller, who reads the status byte in it.
    QTest::newRow("system error reply returned") << true << 0x05 << QString();
    QTest::newRow("direct reply to system")
        << true << 0x02 << QStringLiteral("SYSTEM 0x9B, счётчик 1: неожиданный тип ответа EV3: 2.");
    QTest::newRow("direct error") << false << 0x04
                                  << QStringLiteral("DIRECT 0x81, счётчик 1: EV3 отклонил прямую команду.");
    // Type 4 is turned down with the same text whichever kind of command was sent, while other
    // mismatched types are reported by their number.
    QTest::newRow("direct error to system")
        << true << 0x04 << QStringLiteral("SYSTEM 0x9B, счётчик 1: EV3 отклонил прямую команду.");
    QTest::newRow("system reply to direct")
        << false << 0x03 << QStringLiteral("DIRECT 0x81, счётчик 1: неожиданный тип ответа EV3: 3.");
}

void TestEv3Link::replyTypes()
{
    QFETCH(bool, system);
    QFETCH(int, type);
    QFETCH(QString, error);
    Brick brick(Brick::Link::Pty, {rule({{"frame", 1}, {"type", type}})});
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    // The explicit length of 9 (one command byte, seven characters, one zero) keeps the closing
    // zero, which a conversion from a plain C string would cut off.
    const QByteArray reply = system ? connection.command(QByteArray("\x9B"
                                                                    "../prjs\0",
                                                                    9),
                                                         true, 0, 0)
                                    : connection.command("\x81\x01\x60", false, 4, 0);
    QCOMPARE(connection.lastError(), error);
    // An empty reply and an error text go together: a rejected reply must not hand over its data.
    QCOMPARE(reply.isEmpty(), !error.isEmpty());
    if (error.isEmpty())
        QCOMPARE(reply.toHex(), QByteArray("9b07"));
}

void TestEv3Link::silenceTimesOut()
{
    Brick brick(Brick::Link::Pty, {rule({{"frame", 1}, {"silent", true}})});
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    // 100 ms is the shortest time setTimeout() accepts, and it appears in the error text, so the
    // two have to be changed together.
    connection.setTimeout(100);
    QSignalSpy log(&connection, &EV3Connection::log);
    QCOMPARE(connection.batteryVoltage(), -1.0);
    QCOMPARE(connection.lastError(), QStringLiteral("DIRECT 0x81, счётчик 1; чтение ответа: EV3 не ответил за 100 мс. "
                                                    "Проверь соединение и выбранный COM-порт."));
    QCOMPARE(log.last().at(0).toString(), connection.lastError());
    // Silence fails the command but does not close the link, unlike a disconnect by the other
    // side.
    QVERIFY(connection.isConnected());
}

void TestEv3Link::usbReportsInARow()
{
    Brick brick(Brick::Link::Usb);
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(connection.batteryVoltage(), 8.0);
    // A system reply read out of a 1024-byte report keeps only its own bytes.
    QByteArray list("\x99\x84\x03../prjs", 10);
    // The path must end with a zero. The literal is given with length 10 (three command bytes and
    // seven characters), and the zero is added here.
    list.append('\0');
    // Seven bytes: command, status 8, a four-byte size of 0 and a handle. The rest of the report
    // is padding, which has to be cut off by the length field and not handed to the caller.
    QCOMPARE(connection.command(list, true, 0, 0).toHex(), QByteArray("990800000000") + "00");
    const auto frames = brick.frames();
    QCOMPARE(frames.size(), 6);
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(frames[i].value("counter").toInt(), i + 1);
        QCOMPARE(frames[i].value("report").toInt(-1), 0);
    }
}

void TestEv3Link::usbPeerClose()
{
    Brick brick(Brick::Link::Usb, {rule({{"frame", 2}, {"close", true}})});
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    // Made after attaching, so it counts only the change caused by the disconnect.
    QSignalSpy changed(&connection, &EV3Connection::connectionChanged);
    QCOMPARE(connection.batteryVoltage(), 8.0);
    QCOMPARE(connection.batteryVoltage(), -1.0);
    QCOMPARE(connection.lastError(),
             QStringLiteral("DIRECT 0x81, счётчик 2; чтение ответа: Соединение USB с EV3 разорвано."));
    // Losing the peer ends the connection at once: the failing command itself closes the link,
    // emits one change with false and resets the transport to None.
    QVERIFY(!connection.isConnected());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), false);
    QCOMPARE(connection.transport(), EV3Connection::Transport::None);
}

void TestEv3Link::closedLink()
{
    EV3Connection connection;
    QVERIFY(!connection.isConnected());
    QCOMPARE(connection.batteryVoltage(), -1.0);
    // A command without a link still takes a counter, here 1.
    QCOMPARE(connection.lastError(), QStringLiteral("DIRECT 0x81, счётчик 1; отправка: EV3 не подключён."));
    QVERIFY(!connection.connectUsb(QStringLiteral("/nonexistent/hidraw9")));
    QVERIFY(connection.lastError().startsWith(QStringLiteral("Не удалось открыть USB EV3: ")));
    // The port name is trimmed first, so blanks alone count as no port chosen.
    QVERIFY(!connection.connectBluetooth(QStringLiteral("   ")));
    QCOMPARE(connection.lastError(), QStringLiteral("Выбери исходящий Bluetooth COM-порт сопряжённого EV3."));
    QVERIFY(!connection.stopProgram());
    // No command name or counter in this text: stopProgram() notices the closed link before it
    // builds a command.
    QCOMPARE(connection.lastError(), QStringLiteral("EV3 не подключён."));
}

void TestEv3Link::usbDiscovery()
{
    QTemporaryDir sys;
    QDir root(sys.path());
    // Builds the part of the sysfs tree that the search reads: <name>/device/uevent, with the
    // given text.
    auto device = [&](const QString &name, const QByteArray &uevent) {
        root.mkpath(name + QStringLiteral("/device"));
        QFile f(root.filePath(name + QStringLiteral("/device/uevent")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(uevent);
    };
    device(QStringLiteral("hidraw0"), "DRIVER=hid-generic\nHID_ID=0003:0000046D:0000C52B\n");
    device(QStringLiteral("hidraw1"), "DRIVER=hid-generic\nHID_ID=0003:00000694:00000005\nHID_NAME=LEGO Group EV3\n");
    // The key is matched without regard to case, so this entry has to be found.
    device(QStringLiteral("hidraw2"), "hid_id=0003:00000694:00000005\n"); // lower case
    root.mkpath(QStringLiteral("hidraw3"));                               // no uevent
    QTemporaryDir elsewhere;
    QDir(elsewhere.path()).mkpath(QStringLiteral("device"));
    QFile linked(elsewhere.filePath(QStringLiteral("device/uevent")));
    QVERIFY(linked.open(QIODevice::WriteOnly));
    linked.write("HID_ID=0003:00000694:00000005\n");
    linked.close();
    // Entries under /sys/class/hidraw are symbolic links, so the search has to follow them.
    QVERIFY(QFile::link(elsewhere.path(), root.filePath(QStringLiteral("hidraw4"))));
    // The right IDs under a name that doesn't start with "hidraw": it must be left out.
    device(QStringLiteral("other0"), "HID_ID=0003:00000694:00000005\n");

    QStringList found = EV3Connection::findUsbDevices(sys.path(), QStringLiteral("/dev"));
    // Sorted because the test does not depend on the order in which the folder is read.
    found.sort();
    QCOMPARE(found, QStringList({QStringLiteral("/dev/hidraw1"), QStringLiteral("/dev/hidraw2"),
                                 QStringLiteral("/dev/hidraw4")}));
}

void TestEv3Link::bluetoothPortList()
{
    QTemporaryDir dev;
    // Plain files are enough, as the ports are chosen by name. The last two names and the folder
    // made below must not appear in the list.
    for (const char *name : {"rfcomm0", "rfcomm12", "tty.EV3-SerialPort", "cu.EV3", "ttyS0", "tty.other"}) {
        QFile f(dev.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QDir(dev.path()).mkpath(QStringLiteral("rfcommdir"));
    QStringList ports = EV3Connection::bluetoothPorts(dev.path());
    ports.sort();
    const QString d = dev.path() + QLatin1Char('/');
    QCOMPARE(ports, QStringList({d + "cu.EV3", d + "rfcomm0", d + "rfcomm12", d + "tty.EV3-SerialPort"}));
}

void TestEv3Link::bluetoothOpen()
{
    Brick brick(Brick::Link::Pty);
    EV3Connection connection;
    QSignalSpy changed(&connection, &EV3Connection::connectionChanged);
    // Blanks and the tab around the name are removed before opening, and the label shows the
    // trimmed name.
    QVERIFY(connection.connectBluetooth(QStringLiteral("  ") + brick.port() + QStringLiteral(" \t")));
    QCOMPARE(connection.connectionLabel(), QStringLiteral("EV3 · Bluetooth · ") + brick.port());
    QCOMPARE(connection.transport(), EV3Connection::Transport::Bluetooth);
    // The real termios settings: raw, 115200 baud, receiver on.
    const int fd = ::open(brick.port().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    // The settings belong to the terminal and not to one descriptor, so a second open of the same
    // port sees what the connection has set.
    termios t;
    QCOMPARE(::tcgetattr(fd, &t), 0);
    ::close(fd);
    QCOMPARE(cfgetispeed(&t), speed_t(B115200));
    QCOMPARE(cfgetospeed(&t), speed_t(B115200));
    QVERIFY(t.c_cflag & CREAD);
    QVERIFY(t.c_cflag & CLOCAL);
    // With ICANON input would wait for a line end, and with ECHO the received bytes would go back
    // to the brick; both would break a binary protocol.
    QVERIFY(!(t.c_lflag & (ICANON | ECHO)));
    // The same port again: nothing reopened.
    QVERIFY(connection.connectBluetooth(brick.port()));
    // Still one change: connecting to the port already in use leaves the link as it is.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(connection.batteryVoltage(), 8.0);
    connection.close();
    QCOMPARE(changed.count(), 2);
    QVERIFY(connection.connectionLabel().isEmpty());
}

void TestEv3Link::portRefusingTerminalSettings()
{
    QTemporaryDir dir;
    // A plain file is no terminal, so the termios calls fail on it. Opening still has to succeed;
    // takeConnectionNoOps() relies on this to get a second open link without a second brick.
    const QString path = dir.filePath(QStringLiteral("rfcomm0"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    EV3Connection connection;
    QVERIFY(connection.connectBluetooth(path));
    QVERIFY(connection.isConnected());
    QVERIFY(connection.lastError().isEmpty());
}

void TestEv3Link::takeConnectionMovesLink()
{
    Brick brick(Brick::Link::Pty);
    EV3Connection worker;
    worker.setTimeout(2500);
    QVERIFY(brick.attach(worker));
    QCOMPARE(worker.batteryVoltage(), 8.0);
    QCOMPARE(worker.batteryVoltage(), 8.0);

    EV3Connection main;
    QSignalSpy mainChanged(&main, &EV3Connection::connectionChanged);
    QSignalSpy workerChanged(&worker, &EV3Connection::connectionChanged);
    QSignalSpy mainLog(&main, &EV3Connection::log);
    main.takeConnection(&worker);
    QVERIFY(main.isConnected());
    QVERIFY(!worker.isConnected());
    QCOMPARE(workerChanged.count(), 1);
    QCOMPARE(mainChanged.count(), 1);
    QCOMPARE(mainLog.last().at(0).toString(), QStringLiteral("Подключено: ") + main.connectionLabel());
    // The time-out is a setting of the object and does not move with the link: the receiver keeps
    // its default of 4000 ms and the giver its 2500.
    QCOMPARE(main.timeout(), 4000);
    QCOMPARE(worker.timeout(), 2500);
    QCOMPARE(main.batteryVoltage(), 8.0);
    // The counter does move. The worker used 1 and 2, so the next command is 3 and can't be
    // confused with a late reply to an earlier one.
    QCOMPARE(brick.frames().last().value("counter").toInt(), 3);
}

void TestEv3Link::takeConnectionNoOps()
{
    Brick brick(Brick::Link::Pty);
    EV3Connection open;
    QVERIFY(brick.attach(open));
    EV3Connection closed;
    EV3Connection closed2;
    QSignalSpy a(&open, &EV3Connection::connectionChanged);
    QSignalSpy b(&closed, &EV3Connection::connectionChanged);
    QSignalSpy c(&closed2, &EV3Connection::connectionChanged);
    closed.takeConnection(&closed2); // from a closed one
    open.takeConnection(&closed);    // into an open one
    QTemporaryDir dir;
    QFile port(dir.filePath(QStringLiteral("p")));
    QVERIFY(port.open(QIODevice::WriteOnly));
    port.close();
    QVERIFY(closed2.connectBluetooth(port.fileName()));
    // Drops the signal from connecting just above, so the count below shows only what
    // takeConnection() emits.
    c.clear();
    open.takeConnection(&closed2);
    QCOMPARE(a.count(), 0);
    QCOMPARE(b.count(), 0);
    QCOMPARE(c.count(), 0);
    // Refused with both sides open: each keeps its own link, and neither is closed or replaced.
    QVERIFY(open.isConnected() && closed2.isConnected() && !closed.isConnected());
}

void TestEv3Link::timeoutClamp()
{
    EV3Connection connection;
    QCOMPARE(connection.timeout(), 4000);
    connection.setTimeout(50);
    // Values outside 100 to 60000 ms move to the nearer limit and are not rejected: 50 becomes
    // 100, 100000 becomes 60000.
    QCOMPARE(connection.timeout(), 100);
    connection.setTimeout(100000);
    QCOMPARE(connection.timeout(), 60000);
}

void TestEv3Link::statusTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    // Status 0 means success and gives no text, so callers can't use the text alone to report a
    // result.
    QTest::newRow("0") << 0 << QString();
    QTest::newRow("6") << 6 << QStringLiteral("Недопустимый путь");
    QTest::newRow("9") << 9 << QStringLiteral("EV3 отклонил размер файла (SIZE_ERROR)");
    QTest::newRow("0C") << 12 << QStringLiteral("Недопустимое соединение");
    // 12 still has a text of its own; 13 and 255 fall through to the general one, which shows the
    // number in decimal.
    QTest::newRow("0D") << 13 << QStringLiteral("Код ошибки EV3: 13");
    QTest::newRow("FF") << 255 << QStringLiteral("Код ошибки EV3: 255");
}

void TestEv3Link::statusTexts()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QCOMPARE(ev3SystemStatusText(quint8(status)), text);
}

QTEST_GUILESS_MAIN(TestEv3Link)
#include "tst_ev3link.moc"
