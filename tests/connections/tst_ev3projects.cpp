// EV3 brick projects: folder names, the owner file, bytecode and native
// uploads, the launcher image and its shell lines run by busybox on the
// stand-in brick, run, stop and the battery.

#include "connections/EV3Connection.h"

#include "FakeBrick.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <signal.h>

using namespace studio;
using fakebrick::Brick;
using fakebrick::rule;

namespace {

QByteArray floatHex(float value)
{
    QByteArray b(4, '\0');
    std::memcpy(b.data(), &value, 4);
    return b.toHex();
}

// Reads four bytes from `at`, lowest first; all of them must lie inside the array. The quint8 cast
// keeps bytes above 0x7F from being sign-extended into the higher ones, and the last cast gives
// back negative jumps: 89 ff ff ff reads as -119.
qint32 readI32(const QByteArray &b, int at)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v |= quint32(quint8(b[at + i])) << (8 * i);
    return qint32(v);
}

// Overwrites four existing bytes and leaves the length alone, so a header row can change one
// offset without also upsetting the size field.
void putU32(QByteArray &b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// A well-formed launcher for uploads where the content does not matter. Without a check line it
// has 28 bytes of header and object table, 2 of prefix, "true" and 3 closing bytes: 37 in all, the
// length behind the header rows.
QByteArray image()
{
    return EV3Connection::launcherImage(QStringLiteral("true"), QString());
}

// Parent folders come first because opening a QFile does not create them. The destructor of `f`
// flushes and closes, so the bytes are on disk on return. A failed QVERIFY marks the test as
// failed but leaves just this helper; the caller goes on.
void writeLocal(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A real 32-bit ARM/Linux program from the cross compiler.
QString armElf(const QTemporaryDir &dir)
{
    const QString source = dir.filePath(QStringLiteral("main.c"));
    writeLocal(source, "int main(void) { return 0; }\n");
    const QString out = dir.filePath(QStringLiteral("program"));
    QProcess gcc;
    gcc.start(QStringLiteral("arm-linux-gnueabi-gcc"), {QStringLiteral("-o"), out, source});
    // A compiler that is not installed, one that needs more than 60 seconds and one that reports
    // an error all give an empty string, which callers check before they use the path.
    if (!gcc.waitForFinished(60000) || gcc.exitCode() != 0)
        return {};
    return out;
}

// Reads the link to the executable instead of looking for the /proc folder: a process that was
// killed but not yet reaped still has the folder, while its exe link no longer resolves.
bool processRuns(qint64 pid)
{
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    return !exe.isEmpty();
}

} // namespace

// Slots that need a brick build their own Brick and EV3Connection, so the command and frame counts
// they compare start from nothing.
class TestEv3Projects : public QObject
{
    Q_OBJECT

private slots:
    void folderStems_data();
    void folderStems();
    void brickNames();
    void shellQuoting();
    void ownerFile();
    void rbfHeaderCheck_data();
    void rbfHeaderCheck();
    void launcherLayout();
    void launcherEmptyCheck();
    void uploadIntoNewFolder();
    void uploadAgainSameConnection();
    void uploadAfterReconnect();
    void foreignOwner();
    void allNamesTaken();
    void badImage();
    void elfChecks();
    void resourceKeys_data();
    void resourceKeys();
    void resourcesInOrder();
    void shellLineLength();
    void stopWithoutNative();
    void battery_data();
    void battery();
    void runProgramFrame();
    void nativeRunAndStopUnderBusybox();
    void foreignPidLeftAlone();
};

void TestEv3Projects::folderStems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stem");
    QTest::addColumn<QString>("folder");
    // A run of unusable characters becomes one underscore: the space and the № in front of "1"
    // leave a single one.
    QTest::newRow("digits") << "Мой робот №1"
                            << "Moy_robot_1"
                            << "KLVR_Moy_robot_1";
    QTest::newRow("sch") << "Щука"
                         << "Schuka"
                         << "KLVR_Schuka";
    QTest::newRow("yo") << "Ёлка-2 (final)"
                        << "Yolka-2_final"
                        << "KLVR_Yolka-2_final";
    // A name with nothing usable in it falls back to "Project", so the folder is not left as the
    // bare prefix.
    QTest::newRow("blanks") << "   "
                            << "Project"
                            << "KLVR_Project";
    QTest::newRow("robot") << "Робот"
                           << "Robot"
                           << "KLVR_Robot";
    // Hard and soft signs vanish (Съешь gives Sesh). The folder takes 18 characters of the stem
    // after the 5 of "KLVR_", 23 in all; here the 18th is an underscore, and it is not trimmed
    // after the cut.
    QTest::newRow("cut ends in _") << "Съешь ещё этих мягких французских булок"
                                   << "Sesh_eschyo_etikh_myagkikh_frantsuzskikh_bulok"
                                   << "KLVR_Sesh_eschyo_etikh_";
    QTest::newRow("30 latin") << "abcdefghijklmnopqrstuvwxyzABCD"
                              << "abcdefghijklmnopqrstuvwxyzABCD"
                              << "KLVR_abcdefghijklmnopqr";
    // Letters with no transliteration are dropped along with the space after them, so no
    // underscore leads the stem.
    QTest::newRow("other script") << "日本 robot"
                                  << "robot"
                                  << "KLVR_robot";
}

void TestEv3Projects::folderStems()
{
    QFETCH(QString, name);
    QFETCH(QString, stem);
    QFETCH(QString, folder);
    QCOMPARE(safeProjectName(name), stem);
    QCOMPARE(EV3Connection::projectFolderCandidate(name, 0), folder);
}

// The dot is replaced too, so a name typed with an extension does not bring it along, and the
// result stops at 40 characters. safeProjectName() has no such cut: the long row above keeps 46.
void TestEv3Projects::brickNames()
{
    QCOMPARE(safeBrickName(QStringLiteral("my prog.rbf")), QStringLiteral("my_prog_rbf"));
    QCOMPARE(safeBrickName(QString()), QStringLiteral("Project"));
    QCOMPARE(safeBrickName(QString(50, QLatin1Char('a'))).size(), 40);
    // Candidate 3 ends in an underscore and the first 6 hex digits of SHA-256 over name, slash and
    // index. These 7 characters come out of the stem, cut to 11 ("abcdefghijk"), so the folder
    // stays at 23 characters.
    QCOMPARE(EV3Connection::projectFolderCandidate(QStringLiteral("abcdefghijklmnopqrstuvwxyzABCD"), 3),
             QStringLiteral("KLVR_abcdefghijk_")
                 + QString::fromLatin1(
                     QCryptographicHash::hash("abcdefghijklmnopqrstuvwxyzABCD/3", QCryptographicHash::Sha256)
                         .toHex()
                         .left(6)));
}

void TestEv3Projects::shellQuoting()
{
    // Single quotes switch expansion off. A quote inside the text has to close the string, stand
    // escaped by itself and open the string again.
    QCOMPARE(shellQuote(QStringLiteral("a b")), QStringLiteral("'a b'"));
    QCOMPARE(shellQuote(QStringLiteral("it's")), QStringLiteral("'it'\\''s'"));
    // What busybox makes of it.
    QProcess sh;
    sh.start(QStringLiteral("busybox"),
             {QStringLiteral("sh"), QStringLiteral("-c"),
              QStringLiteral("printf %s ") + shellQuote(QStringLiteral("x'; $(id) `id` \"q\""))});
    // printf %s adds no newline, so the output can be compared byte for byte. Were a part left
    // unquoted, the shell would run id or swallow the quotes, and the text would differ.
    QVERIFY(sh.waitForFinished());
    QCOMPARE(sh.readAllStandardOutput(), QByteArray("x'; $(id) `id` \"q\""));
}

void TestEv3Projects::ownerFile()
{
    const QByteArray owner = EV3Connection::ownerFileBytes(QStringLiteral("Робот"));
    // The mark with its newline is 17 bytes, the line "1" is 2, and 64 hex digits with a newline
    // are 65. The expected text is written out rather than recomputed, because owner files already
    // on a brick must go on matching what this function returns.
    QCOMPARE(owner.size(), 84);
    QCOMPARE(owner,
             QByteArray("KLVR-EV3-PROJECT\n1\nd3bc3941c3dd77ad24855679a3dc0342d442aed7ac13b60005a0f6f04e7aa1e5\n"));
    // foreignOwner() expects this same name once candidate 0 is taken.
    QCOMPARE(EV3Connection::projectFolderCandidate(QStringLiteral("Робот"), 1), QStringLiteral("KLVR_Robot_68556f"));
}

void TestEv3Projects::rbfHeaderCheck_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    // The rows below bend this image in one place at a time. They touch the mark at 0, the file
    // length at 4, the 16-bit object count at 10 and, from 16 on, the object table, whose 12-byte
    // entries begin with a code offset.
    const QByteArray good = image();
    QTest::newRow("launcher") << good << true;
    QTest::newRow("short") << good.left(15) << false;
    QByteArray magic = good;
    magic[0] = 'l';
    QTest::newRow("magic") << magic << false;
    // The extra byte leaves the length stored at 4 one too small.
    QTest::newRow("size field") << good + 'x' << false;
    QByteArray none = good;
    none[10] = 0;
    QTest::newRow("no objects") << none << false;
    QByteArray many = good;
    many[10] = 3; // 16 + 36 = 52 is not below the length
    QTest::newRow("table past end") << many << false;
    // Offset 0 is let through as a special value, although 27, also short of the table's end, is
    // refused below.
    QByteArray zero = good;
    putU32(zero, 16, 0);
    QTest::newRow("offset 0") << zero << true;
    // With one object the table ends at 16 + 12 = 28, so 27 is still its last byte.
    QByteArray inside = good;
    putU32(inside, 16, 27);
    QTest::newRow("offset inside table") << inside << false;
    // Offsets count from 0: 37 is one past the image, and 36, tried next, is the last byte in it.
    QByteArray past = good;
    putU32(past, 16, quint32(good.size()));
    QTest::newRow("offset at end") << past << false;
    QByteArray last = good;
    putU32(last, 16, quint32(good.size() - 1));
    QTest::newRow("offset at last byte") << last << true;
}

void TestEv3Projects::rbfHeaderCheck()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QCOMPARE(isValidRbfImage(bytes), valid);
}

void TestEv3Projects::launcherLayout()
{
    const QString start = QStringLiteral("start");
    // A check line that is not empty makes the launcher add its waiting loop; 100 characters keep
    // the sums below easy to follow.
    const QString check(100, QLatin1Char('c'));
    const QByteArray img = EV3Connection::launcherImage(start, check);
    QCOMPARE(img.left(4), QByteArray("LEGO"));
    QCOMPARE(readI32(img, 4), img.size());
    QCOMPARE(img.mid(8, 20).toHex(),
             QByteArray("6800") + "0100" + "00000000" + "1c000000" + "0000" + "0000" + "08000000");
    // 28 for header and table, 2 in front of the start text, 5 for "start" and 2 behind it: the
    // first jump sits at 37.
    const int jneq = 28 + 2 + 5 + 2;
    QCOMPARE(img.mid(28, 2).toHex(), QByteArray("6084"));
    QCOMPARE(img.mid(jneq, 4).toHex(), QByteArray("72400083"));
    // A jump's distance counts from the end of its 8 bytes. The loop is 7 + 2 + 100 + 2 + 8 = 119
    // bytes long, and both jumps cross exactly this stretch, one forwards and one backwards.
    QCOMPARE(readI32(img, jneq + 4), 119);
    QCOMPARE(img.mid(jneq + 8, 7).toHex(), QByteArray("85826400448644"));
    // 37 + 8 + 7 + 2 + 100 + 2 = 156; with the jump's own 8 bytes and the closing byte the image
    // is 165 long.
    const int jeq = jneq + 8 + 7 + 2 + 100 + 2;
    QCOMPARE(img.mid(jeq, 4).toHex(), QByteArray("6e400083"));
    QCOMPARE(readI32(img, jeq + 4), -119);
    QCOMPARE(img.size(), jeq + 9);
    QCOMPARE(img.back(), '\x0A');
    // The forward jump lands on the end, the backward one on the timer wait.
    QCOMPARE(jneq + 8 + 119, img.size() - 1);
    QCOMPARE(jeq + 8 - 119, jneq + 8);
    QVERIFY(isValidRbfImage(img));
}

void TestEv3Projects::launcherEmptyCheck()
{
    // Without a check line there is nothing to wait for: no timer and no jumps, just the start
    // text between its prefix and three closing bytes. The object's field at 24 is 8, as it is
    // with the loop.
    const QByteArray img = EV3Connection::launcherImage(QStringLiteral("ls"), QString());
    QCOMPARE(img.mid(28).toHex(), QByteArray("6084") + QByteArray("ls").toHex() + "00400a");
    QCOMPARE(readI32(img, 24), 8);
}

void TestEv3Projects::uploadIntoNewFolder()
{
    for (const auto link : {Brick::Link::Pty, Brick::Link::Usb}) {
        Brick brick(link);
        EV3Connection connection;
        QVERIFY(brick.attach(connection));
        QVERIFY2(connection.uploadRbf(image(), QStringLiteral("Робот")), qPrintable(connection.lastError()));
        QCOMPARE(brick.file(QStringLiteral("prjs/KLVR_Robot/owner.id")),
                 EV3Connection::ownerFileBytes(QStringLiteral("Робот")));
        QCOMPARE(brick.file(QStringLiteral("prjs/KLVR_Robot/KLVR_Robot.rbf")), image());
        QCOMPARE(connection.lastProgramPath(), QStringLiteral("../prjs/KLVR_Robot/KLVR_Robot.rbf"));
        QCOMPARE(connection.projectFolderName(), QStringLiteral("KLVR_Robot"));
        QVERIFY(connection.nativeProgramFolder().isEmpty());
        // One create, then a begin (92) and a single continue (93) for each of the two files,
        // which are small enough for one chunk. The owner file goes first, so the folder is
        // claimed before a program lies in it.
        QCOMPARE(brick.commands(), QStringList({"9b", "92", "93", "92", "93"}));
        // The path has 18 characters, with the command byte 19, and a zero byte follows. The \x9b
        // escape ends at the dot because a dot is no hex digit.
        QCOMPARE(brick.frames()[0].value("payload").toString(),
                 QString::fromLatin1(QByteArray("\x9b../prjs/KLVR_Robot", 19).toHex() + "00"));
    }
}

void TestEv3Projects::uploadAgainSameConnection()
{
    Brick brick(Brick::Link::Pty);
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    QVERIFY(connection.uploadRbf(image(), QStringLiteral("Робот")));
    const int before = brick.commands().size();
    QVERIFY(connection.uploadRbf(image(), QStringLiteral("Робот")));
    // The connection still knows its folder: no create, no second owner file and no shell line,
    // just one read (94) before the program is replaced.
    QCOMPARE(brick.commands().mid(before), QStringList({"94", "92", "93"}));
}

void TestEv3Projects::uploadAfterReconnect()
{
    Brick brick(Brick::Link::Pty);
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    QVERIFY(connection.uploadRbf(image(), QStringLiteral("Робот")));
    // Closing clears the program path, and the next upload has to find and claim the folder anew.
    connection.close();
    QVERIFY(connection.lastProgramPath().isEmpty());
    QVERIFY(brick.attach(connection));
    const int before = brick.commands().size();
    QVERIFY2(connection.uploadRbf(image(), QStringLiteral("Робот")), qPrintable(connection.lastError()));
    // CREATE_DIR finds the folder, the probe and the owner claim it, one stop line runs.
    QCOMPARE(brick.commands().mid(before), QStringList({"9b", "99", "94", "60", "92", "93"}));
    QCOMPARE(connection.lastProgramPath(), QStringLiteral("../prjs/KLVR_Robot/KLVR_Robot.rbf"));
}

void TestEv3Projects::foreignOwner()
{
    Brick brick(Brick::Link::Pty);
    writeLocal(brick.prjs() + QStringLiteral("/KLVR_Robot/owner.id"),
               EV3Connection::ownerFileBytes(QStringLiteral("Другой")));
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    QSignalSpy log(&connection, &EV3Connection::log);
    QVERIFY(connection.uploadRbf(image(), QStringLiteral("Робот")));
    // Finding candidate 0 taken is reported but is no failure: the search goes on by itself to
    // candidate 1.
    QCOMPARE(log.at(0).at(0).toString(),
             QStringLiteral("Каталог «KLVR_Robot» занят другим проектом; подбираем отдельное имя KLVR."));
    QCOMPARE(connection.projectFolderName(), QStringLiteral("KLVR_Robot_68556f"));
    QCOMPARE(brick.file(QStringLiteral("prjs/KLVR_Robot_68556f/KLVR_Robot_68556f.rbf")), image());
    QCOMPARE(brick.file(QStringLiteral("prjs/KLVR_Robot/owner.id")),
             EV3Connection::ownerFileBytes(QStringLiteral("Другой")));
}

void TestEv3Projects::allNamesTaken()
{
    Brick brick(Brick::Link::Pty);
    // Candidates 0 to 31 are the whole search: with these 32 taken the upload gives up and leaves
    // no program path that could be run.
    for (int i = 0; i < 32; ++i) // folders without an owner file belong to someone else
        QDir().mkpath(brick.prjs() + QLatin1Char('/')
                      + EV3Connection::projectFolderCandidate(QStringLiteral("Робот"), i));
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    QVERIFY(!connection.uploadRbf(image(), QStringLiteral("Робот")));
    QCOMPARE(connection.lastError(), QStringLiteral("Не удалось выделить отдельный каталог KLVR для этого проекта. "
                                                    "Выбери другое имя проекта."));
    QVERIFY(connection.lastProgramPath().isEmpty());
}

void TestEv3Projects::badImage()
{
    // No brick is attached, so the message also proves the order: the image is checked before the
    // link. The four bytes hold the right mark but not a full header.
    EV3Connection connection;
    QVERIFY(!connection.uploadRbf("LEGO", QStringLiteral("x")));
    QCOMPARE(connection.lastError(), QStringLiteral("Некорректная программа EV3: повреждён заголовок RBF."));
}

void TestEv3Projects::elfChecks()
{
    QTemporaryDir dir;
    const QString arm = armElf(dir);
    QVERIFY2(!arm.isEmpty(), "arm-linux-gnueabi-gcc failed");
    QFile armFile(arm);
    QVERIFY(armFile.open(QIODevice::ReadOnly));
    // The first 20 bytes of an ELF file reach just to the end of the machine field at 18 and 19,
    // so the 19-byte copy below cuts that field in half. Byte 5 is the byte order, 1 for little
    // and 2 for big endian.
    const QByteArray head = armFile.read(20);
    QByteArray bigEndian = head;
    bigEndian[5] = 2;
    // The zeros make the file long enough that its length cannot be the reason for the refusal.
    writeLocal(dir.filePath(QStringLiteral("be")), bigEndian + QByteArray(100, '\0'));
    writeLocal(dir.filePath(QStringLiteral("short")), head.left(19));

    EV3Connection connection;
    const QString platform =
        QStringLiteral("Для EV3 нужен 32-битный ARM/Linux ELF-файл. Выбранный файл собран для другой платформы.");
    for (const QString &bad :
         {QStringLiteral("/bin/sh"), dir.filePath(QStringLiteral("be")), dir.filePath(QStringLiteral("short"))}) {
        QVERIFY(!connection.uploadNative(bad, QStringLiteral("x"), {}));
        QCOMPARE(connection.lastError(), platform);
    }
    QVERIFY(!connection.uploadNative(dir.filePath(QStringLiteral("missing")), QStringLiteral("x"), {}));
    QVERIFY(connection.lastError().startsWith(QStringLiteral("Не удалось открыть программу EV3: ")));
    // The real ARM program passes the check and fails only on the closed link.
    QVERIFY(!connection.uploadNative(arm, QStringLiteral("x"), {}));
    QVERIFY(connection.lastError().endsWith(QStringLiteral("EV3 не подключён.")));
}

void TestEv3Projects::resourceKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("sounds/beep.rsf") << "sounds/beep.rsf" << true;
    QTest::newRow("data.txt") << "data.txt" << true;
    // Refused are paths that could leave the project folder, second spellings of one path ("./",
    // "//"), a colon, and names that the upload or the launcher uses itself. KLVR_x.rbf is one of
    // these because resourceKeys() calls its project x.
    for (const char *bad : {"./data.txt", "sounds//beep.rsf", "/tmp/x", "x:y", "../x", "..", "output.log", "KLVR_x.rbf",
                            "program.elf", "owner.id", "a/../b"})
        QTest::newRow(bad) << QString::fromLatin1(bad) << false;
}

void TestEv3Projects::resourceKeys()
{
    QFETCH(QString, key);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    const QString arm = armElf(dir);
    QVERIFY(!arm.isEmpty());
    writeLocal(dir.filePath(QStringLiteral("res")), "resource");
    Brick brick(Brick::Link::Pty);
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    const bool ok = connection.uploadNative(arm, QStringLiteral("x"), {{key, dir.filePath(QStringLiteral("res"))}});
    QCOMPARE(ok, accepted);
    // A refusal may come before or after the folder is claimed, so one begin frame is allowed; a
    // second would mean that a resource or the program had been sent.
    if (!accepted) {
        QCOMPARE(connection.lastError(), QStringLiteral("Недопустимый путь ресурса: ") + key);
        QVERIFY(!brick.commands().contains(QStringLiteral("92")) || brick.commands().count("92") == 1); // owner only
    } else {
        QCOMPARE(brick.file(QStringLiteral("prjs/KLVR_x/") + key), QByteArray("resource"));
    }
}

void TestEv3Projects::resourcesInOrder()
{
    QTemporaryDir dir;
    const QString arm = armElf(dir);
    QVERIFY(!arm.isEmpty());
    writeLocal(dir.filePath(QStringLiteral("a")), "A");
    writeLocal(dir.filePath(QStringLiteral("b")), "B");
    Brick brick(Brick::Link::Pty);
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    QVERIFY2(connection.uploadNative(arm, QStringLiteral("x"),
                                     {{QStringLiteral("sounds/beep.rsf"), dir.filePath(QStringLiteral("a"))},
                                      {QStringLiteral("data.txt"), dir.filePath(QStringLiteral("b"))}}),
             qPrintable(connection.lastError()));
    QStringList order;
    for (const QJsonObject &f : brick.frames()) {
        // A begin payload is the command byte, 4 bytes of size, the path and a zero; a create
        // payload lacks the size. Continue frames carry no path and are passed over.
        const QByteArray p = QByteArray::fromHex(f.value("payload").toString().toLatin1());
        if (p.startsWith('\x92'))
            order << QString::fromUtf8(p.mid(5).chopped(1));
        else if (p.startsWith('\x9b'))
            order << QStringLiteral("mkdir ") + QString::fromUtf8(p.mid(1).chopped(1));
    }
    // data.txt comes first although it was given last, as the keys sort, and the subfolder is made
    // right before its file. The launcher goes last, after the program it starts and the
    // resources.
    QCOMPARE(order, QStringList({"mkdir ../prjs/KLVR_x", "../prjs/KLVR_x/owner.id", "../prjs/KLVR_x/data.txt",
                                 "mkdir ../prjs/KLVR_x/sounds", "../prjs/KLVR_x/sounds/beep.rsf",
                                 "../prjs/KLVR_x/program.elf", "../prjs/KLVR_x/KLVR_x.rbf"}));
    QCOMPARE(brick.file(QStringLiteral("prjs/KLVR_x/KLVR_x.rbf")),
             EV3Connection::nativeLauncherCommands(QStringLiteral("/home/root/lms2012/prjs/KLVR_x")));
    QCOMPARE(connection.nativeProgramFolder(), QStringLiteral("/home/root/lms2012/prjs/KLVR_x"));
    QCOMPARE(EV3Connection::brickProjectFolder(QStringLiteral("x")),
             EV3Connection::nativeLauncherCommands(QStringLiteral("/home/root/lms2012/prjs/KLVR_x")));
}

void TestEv3Projects::shellLineLength()
{
    // The stop line holds the folder twice: find the longest folder whose line fits.
    int n = 0;
    // Each letter lengthens the line by two bytes, so the longest fit is 900 or 899 bytes,
    // depending on the fixed text around the folder.
    while (EV3Connection::nativeStopLine(QString(n + 1, QLatin1Char('f'))).toUtf8().size() <= 900)
        ++n;
    const QString fits(n, QLatin1Char('f'));
    const int size = int(EV3Connection::nativeStopLine(fits).toUtf8().size());
    QVERIFY(size == 900 || size == 899);
    // A scripted status 0 answers the line, so success does not hang on a folder that is not
    // there.
    Brick brick(Brick::Link::Pty, {rule({{"cmd", "60"}, {"exit", 0}})});
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    QVERIFY(connection.stopNativeProcess(fits));
    // Two hex digits per byte, with 4 bytes of command around the text. The 4 bytes of globals
    // take the status that comes back.
    QCOMPARE(brick.frames()[0].value("payload").toString().size(), 2 * (size + 4));
    QCOMPARE(brick.frames()[0].value("globals").toInt(), 4);
    // One letter more makes 901 or 902 bytes. The refusal comes before anything is sent, as the
    // unchanged frame count shows.
    QVERIFY(!connection.stopNativeProcess(fits + QLatin1Char('f')));
    QCOMPARE(connection.lastError(), QStringLiteral("Системная команда слишком длинная."));
    QCOMPARE(brick.frames().size(), 1);
    // An empty folder means that there is no native program: success, again with nothing sent.
    QVERIFY(connection.stopNativeProcess(QString()));
    QCOMPARE(brick.frames().size(), 1);
}

void TestEv3Projects::stopWithoutNative()
{
    Brick brick(Brick::Link::Pty);
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    QSignalSpy log(&connection, &EV3Connection::log);
    QVERIFY(connection.stopProgram());
    QCOMPARE(log.last().at(0).toString(), QStringLiteral("Остановлены программа и моторы EV3."));
    // Nothing was uploaded, so there is no native folder and no shell line goes out; a single
    // frame stops both the program and the motors.
    QCOMPARE(brick.frames().size(), 1);
    QCOMPARE(brick.frames()[0].value("payload").toString(), QStringLiteral("0201a3000f01"));
}

void TestEv3Projects::battery_data()
{
    QTest::addColumn<float>("reading");
    QTest::addColumn<double>("volts");
    // -1 marks a reading that is refused. Both ends of the range are open: 0 and 20 fail, 19.5
    // still counts.
    QTest::newRow("7.5") << 7.5f << 7.5;
    QTest::newRow("0") << 0.0f << -1.0;
    QTest::newRow("20") << 20.0f << -1.0;
    QTest::newRow("negative") << -3.0f << -1.0;
    QTest::newRow("19.5") << 19.5f << 19.5;
}

void TestEv3Projects::battery()
{
    QFETCH(float, reading);
    QFETCH(double, volts);
    // Attaching sends no frame of its own, so frame 1 is the battery query and gets this answer.
    Brick brick(Brick::Link::Pty, {rule({{"frame", 1}, {"payload_hex", QString(floatHex(reading))}})});
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    QCOMPARE(connection.batteryVoltage(), volts);
    QCOMPARE(connection.lastError(), volts < 0 ? QStringLiteral("Некорректное напряжение батареи EV3.") : QString());
}

void TestEv3Projects::runProgramFrame()
{
    Brick brick(Brick::Link::Pty);
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    QSignalSpy detail(&connection, &EV3Connection::transferDetail);
    // The brick cannot load a missing image; the command still counts as sent.
    QVERIFY(connection.runProgram(QStringLiteral("../prjs/none.rbf")));
    QCOMPARE(detail.last().at(0).toString(), QStringLiteral("Команда запуска отправлена: ../prjs/none.rbf"));
    // Loading and starting travel in one frame, with the path as zero-ended text between the fixed
    // parts.
    QCOMPARE(brick.frames()[0].value("payload").toString(), QStringLiteral("c008820100") + "84"
                                                                + QString(QByteArray("../prjs/none.rbf").toHex()) + "00"
                                                                + "6064" + "0301606400");
    QCOMPARE(brick.frames()[0].value("globals").toInt(), 8);
    QVERIFY(!connection.runProgram(QString(401, QLatin1Char('p'))));
    QCOMPARE(connection.lastError(), QStringLiteral("Недопустимый путь программы."));
}

void TestEv3Projects::nativeRunAndStopUnderBusybox()
{
    QTemporaryDir dir;
    const QString arm = armElf(dir);
    QVERIFY(!arm.isEmpty());
    Brick brick(Brick::Link::Usb);
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    QVERIFY2(connection.uploadNative(arm, QStringLiteral("Робот"), {}), qPrintable(connection.lastError()));
    const QString folder = brick.prjs() + QStringLiteral("/KLVR_Robot");
    QFile elf(arm);
    QVERIFY(elf.open(QIODevice::ReadOnly));
    // Compared now, because the uploaded file is replaced right after.
    QCOMPARE(brick.file(QStringLiteral("prjs/KLVR_Robot/program.elf")), elf.readAll());
    // The stand-in brick's CPU is the host's: run a host program in its place.
    QFile::remove(folder + QStringLiteral("/program.elf"));
    // QFile::copy does not overwrite, hence the removal above; it carries the execute permission
    // over with the file.
    QVERIFY(QFile::copy(QStringLiteral(KV_SLEEPER), folder + QStringLiteral("/program.elf")));

    QVERIFY(connection.runProgram(connection.lastProgramPath()));
    // runProgram() returns once the command is sent, so the launcher's traces have to be waited
    // for.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder + QStringLiteral("/program.pid")), 10000);
    // Gives 0 while the file is missing, empty or holds no number. A shell creates the file before
    // it writes into it, which is why its existence alone is not enough.
    const auto readPid = [&] {
        QFile pidFile(folder + QStringLiteral("/program.pid"));
        return pidFile.open(QIODevice::ReadOnly) ? pidFile.readAll().trimmed().toLongLong() : 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(readPid() > 0, 10000);
    const qint64 pid = readPid();
    QVERIFY(pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(processRuns(pid), 10000);
    // The launcher writes the pid before it execs the program.
    QTRY_COMPARE_WITH_TIMEOUT(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)),
                              QFileInfo(folder + QStringLiteral("/program.elf")).canonicalFilePath(), 10000);
    QVERIFY(QFile::exists(folder + QStringLiteral("/output.log")));

    QSignalSpy log(&connection, &EV3Connection::log);
    QVERIFY2(connection.stopProgram(), qPrintable(connection.lastError()));
    QCOMPARE(log.last().at(0).toString(), QStringLiteral("Остановлены программа и моторы EV3."));
    // No waiting here: when stopProgram() returns, the process must already be gone.
    QVERIFY(!processRuns(pid));
    const QStringList commands = brick.commands();
    // The shell line that ends the process goes out before the command that stops bytecode and
    // motors.
    QCOMPARE(commands.mid(commands.size() - 2), QStringList({"60", "02"}));

    // Uploading again stops nothing that is not running and replaces the files.
    QVERIFY(connection.uploadNativeAndRun(arm, QStringLiteral("Робот"), {}));
    // The run command is the last one sent. The real ARM file is back in the folder now; whether
    // the host can run it does not matter to these checks.
    QCOMPARE(brick.commands().last(), QStringLiteral("c0"));
    QVERIFY(connection.stopProgram());
}

void TestEv3Projects::foreignPidLeftAlone()
{
    Brick brick(Brick::Link::Pty);
    const QString folder = brick.prjs() + QStringLiteral("/KLVR_x");
    // A pid of a process that does not run this folder's program: this test.
    writeLocal(folder + QStringLiteral("/program.pid"), QByteArray::number(QCoreApplication::applicationPid()));
    writeLocal(folder + QStringLiteral("/program.elf"), "not running");
    EV3Connection connection;
    QVERIFY(brick.attach(connection));
    // A stop line that went by the number alone would end this very test. It has to see that the
    // process does not run the folder's program.elf, leave it alone and still report success.
    QVERIFY2(connection.stopNativeProcess(QStringLiteral("/home/root/lms2012/prjs/KLVR_x")),
             qPrintable(connection.lastError()));
    // A shell line with a non-zero status.
    Brick failing(Brick::Link::Pty, {rule({{"cmd", "60"}, {"exit", 3}})});
    EV3Connection other;
    QVERIFY(failing.attach(other));
    // A status other than 0 is a failure, and the number goes into the message.
    QVERIFY(!other.stopNativeProcess(QStringLiteral("/home/root/lms2012/prjs/KLVR_x")));
    QCOMPARE(other.lastError(), QStringLiteral("Системная команда EV3 завершилась с кодом 3."));
}

// A core application is enough: the waits need an event loop, but nothing here needs a display.
QTEST_GUILESS_MAIN(TestEv3Projects)
#include "tst_ev3projects.moc"
