// EV3 file transfer against the stand-in brick's file system: downloads in
// 900-byte blocks, folders, listings and reads, with the brick's refusals.

#include "connections/EV3Connection.h"

#include "FakeBrick.h"

#include <QSignalSpy>
#include <QTest>

using namespace studio;
using fakebrick::Brick;
using fakebrick::rule;

namespace {

// Byte i is (i * 7 + 3) mod 256: 3, 10, 17 and so on. The sequence repeats after 256 bytes, and
// 900 is no multiple of that (900 mod 256 = 132), so neighbouring blocks differ, and a block sent
// twice or out of order shows when the contents are compared.
QByteArray pattern(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + 3) & 0xFF);
    return b;
}

// Keeps the first argument of each recorded signal, in the order of emission, so one comparison
// checks both the values and how many reports there were.
QList<qint64> progress(const QSignalSpy &spy)
{
    QList<qint64> sent;
    for (const auto &args : spy)
        sent << args.at(0).toLongLong();
    return sent;
}

} // namespace

// Each test builds its own Brick, since the expected command lists count from the first command
// after attach. The rules bend single replies: "cmd" picks the command byte in hex, "nth" the
// occurrence of that command, and "status" or "payload_hex" what comes back. A command added early
// in a test shifts the indexes used further down, such as frames[3] or mid(4).
class TestEv3Files : public QObject
{
    Q_OBJECT

private slots:
    void blocksOf900();
    void lastBlockWithStatusZeroCloses();
    void emptyFile();
    void emptyFileWithHandle();
    void sizeError();
    void earlyEndOfFile();
    void pathLimits();
    void noHandle();
    void createDirectory_data();
    void createDirectory();
    void listing();
    void shortReplies_data();
    void shortReplies();
    void readBack();
    void readLimit();
    void emptyBlock();
    void uploadLocalFile();
    void closeHandleQuiet();
};

void TestEv3Files::blocksOf900()
{
    // The brick is made inside the loop, so the second link starts with an empty command log and
    // without the file the first one wrote.
    for (const auto link : {Brick::Link::Pty, Brick::Link::Usb}) {
        Brick brick(link);
        EV3Connection connection;
        QVERIFY(brick.attach(connection));
        QSignalSpy progressSpy(&connection, &EV3Connection::uploadProgress);
        QSignalSpy detail(&connection, &EV3Connection::transferDetail);
        const QByteArray data = pattern(2000);
        QVERIFY2(connection.writeFile(data, QStringLiteral("../prjs/data.bin")), qPrintable(connection.lastError()));
        QCOMPARE(brick.file(QStringLiteral("prjs/data.bin")), data);
        // 2000 bytes go as 900 + 900 + 200. The list starts with 0, before a block is confirmed,
        // and then holds running totals rather than block sizes.
        QCOMPARE(progress(progressSpy), QList<qint64>({0, 900, 1800, 2000}));
        QCOMPARE(detail.first().at(0).toString(), QStringLiteral("Передача на EV3: ../prjs/data.bin (2000 байт)"));
        QCOMPARE(detail.last().at(0).toString(), QStringLiteral("Загружено: ../prjs/data.bin (2000 байт)"));
        const auto frames = brick.frames();
        QCOMPARE(brick.commands(), QStringList({"92", "93", "93", "93"})); // END_OF_FILE: no close
        // The start command carries the file size as four little-endian bytes after 0x92: 2000 is
        // 0x07D0, hence d0070000.
        QCOMPARE(frames[0].value("payload").toString().left(10), QStringLiteral("92d0070000"));
        // Payloads are logged as hex, two characters a byte. The 2 added to the data size is the
        // command byte 0x93 and the file handle.
        QCOMPARE(frames[1].value("payload").toString().size(), 2 * (2 + 900));
        QCOMPARE(frames[3].value("payload").toString().size(), 2 * (2 + 200));
    }
}

void TestEv3Files::lastBlockWithStatusZeroCloses()
{
    // 1000 bytes make two blocks, 900 and 100. The rule answers the second with status 0 in place
    // of end of file, so the brick has not said that it closed the file, and the upload has to end
    // with its own close command, 0x98.
    Brick brick(Brick::Link::Pty, {rule({{"cmd", "93"}, {"nth", 2}, {"status", 0}})});
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    QVERIFY(connection.writeFile(pattern(1000), QStringLiteral("../prjs/a")));
    QCOMPARE(brick.commands(), QStringList({"92", "93", "93", "98"}));
}

void TestEv3Files::emptyFile()
{
    // Status 8 is end of file. Coming already on the start command, it means that the empty file
    // is complete, so neither a block nor a close may follow.
    Brick brick(Brick::Link::Pty, {rule({{"cmd", "92"}, {"status", 8}})});
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    QSignalSpy detail(&connection, &EV3Connection::transferDetail);
    QVERIFY(connection.writeFile({}, QStringLiteral("../prjs/empty")));
    QCOMPARE(detail.last().at(0).toString(), QStringLiteral("Загружено: ../prjs/empty (0 байт)"));
    QCOMPARE(brick.commands(), QStringList({"92"}));
}

void TestEv3Files::emptyFileWithHandle()
{
    Brick brick(Brick::Link::Pty);
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    QSignalSpy detail(&connection, &EV3Connection::transferDetail);
    QVERIFY(connection.writeFile({}, QStringLiteral("../prjs/empty")));
    QCOMPARE(detail.last().at(0).toString(), QStringLiteral("Загружено: ../prjs/empty (0 байт)"));
    QCOMPARE(brick.commands(), QStringList({"92", "93"}));
    QCOMPARE(brick.frames()[1].value("payload").toString(), QStringLiteral("9300"));
}

void TestEv3Files::sizeError()
{
    Brick brick(Brick::Link::Pty, {rule({{"cmd", "92"}, {"status", 9}})});
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    // The text turns the size into the free memory needed: 1048576 bytes are 1024 KiB, and with
    // the 300 KiB reserve that makes 1324 KiB.
    QVERIFY(!connection.writeFile(QByteArray(1048576, 'x'), QStringLiteral("../prjs/big")));
    QCOMPARE(connection.lastError(),
             QStringLiteral("Команда 0x92; BEGIN_DOWNLOAD, файл «../prjs/big», размер 1048576 байт, подтверждено 0 "
                            "байт; статус 0x09: EV3 отклонил размер файла (SIZE_ERROR). Штатная прошивка LEGO "
                            "проверяет свободную внутреннюю память до открытия файла: для этого файла требуется не "
                            "менее 1324 КиБ, включая резерв 300 КиБ."));
}

void TestEv3Files::earlyEndOfFile()
{
    // End of file on the first of three blocks is a failure, though the same status on the last
    // block means success. The 900 bytes just sent don't count as confirmed, so the text says 0,
    // and the transfer stops there with no more blocks and no close.
    Brick brick(Brick::Link::Pty, {rule({{"cmd", "93"}, {"nth", 1}, {"status", 8}})});
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    QVERIFY(!connection.writeFile(pattern(2000), QStringLiteral("../prjs/a")));
    QCOMPARE(connection.lastError(),
             QStringLiteral("CONTINUE_DOWNLOAD, файл «../prjs/a», размер 2000 байт, подтверждено 0 байт: EV3 сообщил "
                            "конец файла до передачи всех данных."));
    QCOMPARE(brick.commands(), QStringList({"92", "93"}));
}

void TestEv3Files::pathLimits()
{
    Brick brick(Brick::Link::Pty);
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    // The limit counts UTF-8 bytes, not characters. These 200 letters take two bytes each and just
    // fit; one more "x" makes 401 bytes and is refused.
    const QString cyrillic(200, QChar(0x0436));    // 400 UTF-8 bytes
    QVERIFY(!connection.writeFile("x", cyrillic)); // sent, and refused by the brick
    QVERIFY(connection.lastError().startsWith(QStringLiteral("Команда 0x92; BEGIN_DOWNLOAD")));
    QCOMPARE(brick.commands().size(), 1);
    // Too long, empty, and with a zero character inside: each is turned down before anything is
    // sent. A zero would end the name early, since paths go to the brick zero-terminated.
    for (const QString &bad : {cyrillic + QLatin1Char('x'), QString(), QStringLiteral("../prjs/a") + QChar(0)}) {
        QVERIFY(!connection.writeFile("x", bad));
        QCOMPARE(connection.lastError(), QStringLiteral("Недопустимый путь файла EV3."));
    }
    QVERIFY(connection.listFiles(cyrillic + QLatin1Char('x')).isEmpty());
    QCOMPARE(connection.lastError(), QStringLiteral("Недопустимый каталог EV3."));
    QVERIFY(connection.readFile(QStringLiteral("../prjs/a"), -1).isEmpty());
    QCOMPARE(connection.lastError(), QStringLiteral("Недопустимые параметры чтения файла EV3."));
    // Still the single command from the 400-byte path: the refused writes, the listing and the
    // read with a negative limit put nothing on the link.
    QCOMPARE(brick.commands().size(), 1);
}

void TestEv3Files::noHandle()
{
    // The reply is the command byte, status 0 and handle 0xFF. Despite the good status the upload
    // must fail, because 0xFF does not count as a usable handle.
    Brick brick(Brick::Link::Pty, {rule({{"cmd", "92"}, {"payload_hex", "9200ff"}})});
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    QVERIFY(!connection.writeFile("abc", QStringLiteral("../prjs/a")));
    QCOMPARE(connection.lastError(),
             QStringLiteral("BEGIN_DOWNLOAD, файл «../prjs/a», размер 3 байт, подтверждено 0 байт: EV3 не вернул "
                            "допустимый дескриптор файла."));
}

// "ok" says whether the folder can be used afterwards, "created" whether this call made it. After
// some refusals createDirectory sends a listing (0x99) of the same path to see whether the folder
// is there already, and the "commands" column shows which refusals lead to that.
void TestEv3Files::createDirectory_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonArray>("rules");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("created");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("error");
    QTest::newRow("new") << "../prjs/KLVR_Robot" << QJsonArray() << true << true << QStringList{"9b"} << QString();
    QTest::newRow("exists") << "../prjs" << QJsonArray() << true << false << QStringList{"9b", "99"} << QString();
    // Status 5 alone doesn't tell whether the folder exists. The listing succeeds, so the call
    // does too, and the text of the refused create must not stay in lastError().
    QTest::newRow("no permission, exists") << "../prjs" << QJsonArray{rule({{"cmd", "9b"}, {"status", 5}})} << true
                                           << false << QStringList{"9b", "99"} << QString();
    // When the listing fails as well, the error reported is that of the create command, status 7,
    // and not the status 1 of the listing.
    QTest::newRow("file exists, probe fails")
        << "../prjs/KLVR_x" << QJsonArray{rule({{"cmd", "9b"}, {"status", 7}}), rule({{"cmd", "99"}, {"status", 1}})}
        << false << false << QStringList{"9b", "99"}
        << QStringLiteral(
               "Команда 0x9B; CREATE_DIR, каталог «../prjs/KLVR_x»; статус 0x07: Имя файла уже используется");
    // An illegal path (status 6) is final: no listing follows.
    QTest::newRow("illegal path")
        << "../prjs/KLVR_Robot" << QJsonArray{rule({{"cmd", "9b"}, {"status", 6}})} << false << false
        << QStringList{"9b"}
        << QStringLiteral("Команда 0x9B; CREATE_DIR, каталог «../prjs/KLVR_Robot»; статус 0x06: Недопустимый путь");
    QTest::newRow("no parent") << "../prjs/a/b" << QJsonArray() << false << false << QStringList{"9b"}
                               << QStringLiteral("Команда 0x9B; CREATE_DIR, каталог «../prjs/a/b»; статус 0x06: "
                                                 "Недопустимый путь");
}

void TestEv3Files::createDirectory()
{
    QFETCH(QString, path);
    QFETCH(QJsonArray, rules);
    QFETCH(bool, ok);
    QFETCH(bool, created);
    QFETCH(QStringList, commands);
    QFETCH(QString, error);
    Brick brick(Brick::Link::Pty, rules);
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    // Starts as the opposite of the expected value, so a call that leaves the flag untouched fails
    // the comparison below.
    bool made = !created;
    QCOMPARE(connection.createDirectory(path, &made), ok);
    QCOMPARE(made, created);
    QCOMPARE(connection.lastError(), error);
    QCOMPARE(brick.commands(), commands);
}

void TestEv3Files::listing()
{
    Brick brick(Brick::Link::Pty);
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    QVERIFY(connection.createDirectory(QStringLiteral("../prjs/Папка")));
    QVERIFY(connection.writeFile("hello", QStringLiteral("../prjs/Папка/файл.txt")));
    QVERIFY(connection.createDirectory(QStringLiteral("../prjs/Папка/sub")));
    // Folders end with a slash; a file line holds its size as eight hex digits before the name,
    // 00000005 for "hello". The Cyrillic names must survive the way to the brick and back.
    QCOMPARE(
        connection.listFiles(QStringLiteral("../prjs/Папка")),
        QStringList({QStringLiteral("sub/"), QStringLiteral("00000000000000000000000000000000 00000005 файл.txt")}));
    QVERIFY(connection.lastError().isEmpty());
}

// A full listing reply has 7 bytes before its data: command, status, a four-byte size and a
// handle. The rows cut it at different places.
void TestEv3Files::shortReplies_data()
{
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("error");
    const QString cut = QStringLiteral(": Неполный системный ответ EV3.");
    QTest::newRow("list 3 bytes") << "99"
                                  << "990000" << QStringLiteral("Команда 0x99") + cut;
    // Status 0 and size 5 (05000000, little-endian), but the handle is missing, so the reply is
    // incomplete.
    QTest::newRow("list 6 bytes") << "99"
                                  << "990005000000" << QStringLiteral("Команда 0x99") + cut;
    // Also 6 bytes, yet accepted: with status 8 the listing is over and no handle is needed to go
    // on.
    QTest::newRow("list eof 6 bytes") << "99"
                                      << "990800000000" << QString();
    QTest::newRow("list 1 byte") << "99"
                                 << "99" << QStringLiteral("Команда 0x99") + cut;
    QTest::newRow("read 4 bytes") << "94"
                                  << "94000500" << QStringLiteral("Команда 0x94") + cut;
    // Long enough, but its first byte is 0x95 where 0x94 was asked for. The echoed command byte
    // has to match.
    QTest::newRow("read other command") << "94"
                                        << "950800000000ff"
                                        << QStringLiteral("Команда 0x94: ответ EV3 относится к другой команде.");
}

void TestEv3Files::shortReplies()
{
    QFETCH(QString, cmd);
    QFETCH(QString, reply);
    QFETCH(QString, error);
    Brick brick(Brick::Link::Pty, {rule({{"cmd", cmd}, {"payload_hex", reply}})});
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    // Both calls return something empty in all rows, even the one that succeeds, so only
    // lastError() tells the outcomes apart.
    if (cmd == QLatin1String("99"))
        QVERIFY(connection.listFiles(QStringLiteral("../prjs")).isEmpty());
    else
        QVERIFY(connection.readFile(QStringLiteral("../prjs/x"), 100).isEmpty());
    QCOMPARE(connection.lastError(), error);
}

void TestEv3Files::readBack()
{
    for (const auto link : {Brick::Link::Pty, Brick::Link::Usb}) {
        Brick brick(link);
        EV3Connection connection;
        QVERIFY(brick.attach(connection));
        const QByteArray data = pattern(2000);
        QVERIFY(connection.writeFile(data, QStringLiteral("../prjs/out.log")));
        QCOMPARE(connection.readFile(QStringLiteral("/home/root/lms2012/prjs/out.log"), 1048576), data);
        QVERIFY(connection.lastError().isEmpty());
        // The first four commands are the upload. The read then takes one start and two
        // continuations, and needs no close because it runs to the end of the file.
        QCOMPARE(brick.commands().mid(4), QStringList({"94", "95", "95"}));
        // An empty file is an empty array with no error.
        QVERIFY(connection.writeFile({}, QStringLiteral("../prjs/none")));
        QVERIFY(connection.readFile(QStringLiteral("../prjs/none"), 10).isEmpty());
        QVERIFY(connection.lastError().isEmpty());
    }
}

void TestEv3Files::readLimit()
{
    Brick brick(Brick::Link::Pty);
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    // The two files sit on both sides of the limit of 100, which is inclusive: 100 bytes are
    // returned, 101 are refused.
    QVERIFY(connection.writeFile(pattern(100), QStringLiteral("../prjs/a")));
    QVERIFY(connection.writeFile(pattern(101), QStringLiteral("../prjs/b")));
    QCOMPARE(connection.readFile(QStringLiteral("../prjs/a"), 100), pattern(100));
    QVERIFY(connection.readFile(QStringLiteral("../prjs/b"), 100).isEmpty());
    QCOMPARE(connection.lastError(), QStringLiteral("Файл EV3 превышает установленный предел чтения."));
    // The oversized file is given up after its first reply, without fetching more. It was not read
    // to its end, so its handle has to be closed with 0x98.
    QCOMPARE(brick.commands().mid(4), QStringList({"94", "94", "98"}));
}

void TestEv3Files::emptyBlock()
{
    // Command, status 0 and handle, but no data. Taken as progress, such a reply would make the
    // read ask again without end. The part already received is dropped, and the caller gets an
    // empty array with an error.
    Brick brick(Brick::Link::Pty, {rule({{"cmd", "95"}, {"payload_hex", "950000"}})});
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    QVERIFY(connection.writeFile(pattern(1000), QStringLiteral("../prjs/a")));
    QVERIFY(connection.readFile(QStringLiteral("../prjs/a"), 5000).isEmpty());
    QCOMPARE(connection.lastError(), QStringLiteral("EV3 вернул пустой блок файла до конца данных."));
}

void TestEv3Files::uploadLocalFile()
{
    Brick brick(Brick::Link::Pty);
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    QTemporaryDir dir;
    QFile local(dir.filePath(QStringLiteral("beep.rsf")));
    QVERIFY(local.open(QIODevice::WriteOnly));
    local.write(pattern(1500));
    // Closing flushes QFile's buffer; otherwise uploadFile(), which opens the file by name, could
    // find less than 1500 bytes.
    local.close();
    QVERIFY(connection.uploadFile(local.fileName(), QStringLiteral("../prjs/beep.rsf")));
    QCOMPARE(brick.file(QStringLiteral("prjs/beep.rsf")), pattern(1500));
    QVERIFY(!connection.uploadFile(dir.filePath(QStringLiteral("missing")), QStringLiteral("../prjs/m")));
    QVERIFY(connection.lastError().startsWith(QStringLiteral("Не удалось открыть файл: ")));
}

void TestEv3Files::closeHandleQuiet()
{
    Brick brick(Brick::Link::Pty, {rule({{"cmd", "98"}, {"nth", 2}, {"status", 5}})});
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    QSignalSpy log(&connection, &EV3Connection::log);
    connection.closeHandle(7); // unknown handle: status 1, nothing logged
    QCOMPARE(log.count(), 0);
    connection.closeHandle(7);
    QCOMPARE(log.count(), 1);
    QCOMPARE(log.last().at(0).toString(),
             QStringLiteral("Не подтверждено закрытие дескриптора 7 после передачи файла."));
    // A close that fails is only logged. lastError() stays empty, so it can't hide the result of
    // the transfer before it.
    QVERIFY(connection.lastError().isEmpty());
    // 0xFF stands for no handle, so nothing is sent and the command list stays at two.
    connection.closeHandle(0xFF);
    QCOMPARE(brick.commands(), QStringList({"98", "98"}));
}

QTEST_GUILESS_MAIN(TestEv3Files)
#include "tst_ev3files.moc"
