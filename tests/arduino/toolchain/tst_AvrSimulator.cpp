// The AVR helper client against a scripted stand-in helper (faults the real
// helper cannot make) and against the real kelvaris-avr-helper.
#include "arduino/toolchain/AvrSimulator.h"
#include "arduino/toolchain/TimeScale.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QDir>
#include <QThread>
#include <QTimer>
#include <QDeadlineTimer>

#include <bit>
#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <atomic>
#include <thread>

using studio::arduino::AvrSimulator;

namespace {

// The scripted helper takes the real one's place through KELVARIS_AVR_HELPER and plays the
// scenario file named by FAKE_AVR_SCENARIO. Both variables are set by Fake's constructor, so a
// test has to build its Fake before it calls start.
const QString fakeHelper = QStringLiteral(KV_TEST_DATA_DIR "/fake_avr_helper.py");
// The ready event used where a test is not about starting. Its frequency equals the default of
// startReady, so taking it over from the event changes nothing for the client.
const QString readyLine = QStringLiteral(R"({"event":"ready","frequency":16000000})");

// Compact text with the keys in QJsonObject's sorted order, whatever order the initializer lists
// them in. The byte-for-byte comparisons below rest on that: an object built as op, cycles, inputs
// is still written as cycles, inputs, op.
QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// One scenario of the stand-in helper in a temporary folder.
struct Fake
{
    // The folder and its files go when the Fake is destroyed. The tests therefore declare the Fake
    // before the simulator: locals die in reverse order, so the client and its child end while the
    // scenario, the firmware file and the log still exist.
    QTemporaryDir dir;
    QString elf;
    QString log;

    // `start` is what the helper plays on its own after launch; `replyList` holds one array for
    // each line it gets from the client, in order. A string item is a line to write, an object
    // item an action such as raw, sleep, flood, stderr or exit. With {readyLine} and
    // {{stepEvent(100)}} the helper says ready, waits for the step request, then reports 100
    // cycles. An empty array answers a line with nothing.
    explicit Fake(const QJsonArray &start, const QList<QJsonArray> &replyList = {})
    {
        QJsonArray replies;
        for (const QJsonArray &r : replyList)
            replies.append(r);
        elf = dir.filePath(QStringLiteral("fw.elf"));
        QFile f(elf);
        f.open(QIODevice::WriteOnly);
        // The four ELF magic bytes are the whole image. The literal is split because a hex escape
        // takes every hex digit after it: written in one piece, \x7f would swallow the E as a
        // third digit.
        f.write("\x7f"
                "ELF");
        f.close();
        log = dir.filePath(QStringLiteral("log.txt"));
        QFile s(dir.filePath(QStringLiteral("scenario.json")));
        s.open(QIODevice::WriteOnly);
        s.write(QJsonDocument(QJsonObject{{QStringLiteral("log"), log},
                                          {QStringLiteral("start"), start},
                                          {QStringLiteral("replies"), replies}})
                    .toJson());
        s.close();
        // The environment belongs to the whole process and a child gets it when it is started. The
        // last Fake built before start is thus the one whose scenario is played, and two Fakes
        // cannot serve two simulators started later on.
        qputenv("FAKE_AVR_SCENARIO", s.fileName().toLocal8Bit());
        qputenv("KELVARIS_AVR_HELPER", fakeHelper.toLocal8Bit());
    }

    // Lines the client wrote (the first log line is the argv).
    QList<QJsonObject> received() const
    {
        QList<QJsonObject> out;
        QFile f(log);
        // A log that was not created yet counts as no lines received, so a test may ask right
        // after stopping a helper that had hardly begun.
        if (!f.open(QIODevice::ReadOnly))
            return out;
        const QList<QByteArray> lines = f.readAll().split('\n');
        // Index 0 is the command line, so the commands start at 1. The piece after the last line
        // end is empty and is passed over.
        for (int i = 1; i < lines.size(); ++i)
            if (!lines[i].isEmpty())
                out << QJsonDocument::fromJson(lines[i]).object();
        return out;
    }
    // The same lines as written, without their line ends.
    QList<QByteArray> rawReceived() const
    {
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // split gives at least one piece even for an empty file, so removeFirst has something to
        // remove. That piece is the command line; removeAll then drops the empty one after the
        // last line end. The texts are kept unparsed so that a test can compare key order and
        // number format too.
        QList<QByteArray> out = f.readAll().split('\n');
        out.removeFirst();
        out.removeAll(QByteArray());
        return out;
    }
    // Reads only the first log line, an object whose "argv" member lists the arguments. If the log
    // cannot be read the chain of empty JSON values ends in an empty list, which the callers'
    // comparisons then report.
    QStringList argv() const
    {
        QFile f(log);
        f.open(QIODevice::ReadOnly);
        QStringList out;
        for (const QJsonValue v :
             QJsonDocument::fromJson(f.readLine()).object().value(QStringLiteral("argv")).toArray())
            out << v.toString();
        return out;
    }
};

// Packs event texts into the array form Fake expects. A text may hold line ends of its own:
// framing() passes one string with three lines in it, and they reach the client in one go.
QJsonArray lines(std::initializer_list<QString> texts)
{
    QJsonArray a;
    for (const QString &t : texts)
        a.append(t);
    return a;
}

// A step's end as the helper reports it. A negative `total` leaves "totalCycles" out and `yielded`
// is written only when true, so a test can tell an absent member from a wrong one. The levels D13
// = 5 and D2 = 1 are fixed; stepRequestLine checks that they arrive as outputs and pull-ups.
// `serial` is base64 text, for instance UHJpdmV0 for "Privet".
QString stepEvent(double cycles, double total = -1, bool yielded = false, const QString &serial = QString())
{
    QJsonObject e{{QStringLiteral("event"), QStringLiteral("step")},
                  {QStringLiteral("cycles"), cycles},
                  {QStringLiteral("outputs"), QJsonObject{{QStringLiteral("D13"), 5}}},
                  {QStringLiteral("pullups"), QJsonObject{{QStringLiteral("D2"), 1}}},
                  {QStringLiteral("serial"), serial}};
    if (total >= 0)
        e.insert(QStringLiteral("totalCycles"), total);
    if (yielded)
        e.insert(QStringLiteral("yielded"), true);
    return QString::fromUtf8(json(e));
}

// The id is a QJsonValue rather than an integer so that rows can pass 0, 1.5 or 2^53. An undefined
// value leaves the "requestId" key out altogether.
QString ioEvent(const QJsonValue &id, const QJsonObject &request)
{
    QJsonObject e{{QStringLiteral("event"), QStringLiteral("io")}, {QStringLiteral("request"), request}};
    if (!id.isUndefined())
        e.insert(QStringLiteral("requestId"), id);
    return QString::fromUtf8(json(e));
}

// `cycles` is what ran since the exchange before, not a running total: requests of 300 and 200 and
// a step end of 500 make up a step of 1000. There is no "cycle" member here, so such an event is
// read by the client's general JSON reader; tests that want the reader for the helper's own form
// insert one.
QJsonObject ioRequest(double cycles, const QJsonObject &outputs = {})
{
    return {{QStringLiteral("outputs"), outputs},
            {QStringLiteral("pullups"), QJsonObject()},
            {QStringLiteral("cycles"), cycles}};
}

// Holds only the members given by the test, without the "cycle", "scl", "sda" and "masterAck" that
// helperI2cEvent writes, so the two builders cover two different layouts of the same event.
QString i2cEvent(const QJsonValue &id, const QJsonObject &request)
{
    return QString::fromUtf8(json({{QStringLiteral("event"), QStringLiteral("i2c")},
                                   {QStringLiteral("requestId"), id},
                                   {QStringLiteral("request"), request}}));
}

// An i2c event in the one form the helper writes.
QString helperI2cEvent(const char *condition, int address, int data, const char *read = "false", qint64 id = 1)
{
    // Members stand in sorted order without spaces, as a compact JSON document has them. `read` is
    // passed as text so that a row can put the number 0 where a boolean belongs, and the id is a
    // 64-bit integer so that 2^53 is written with all its digits.
    return QStringLiteral(
               "{\"event\":\"i2c\",\"request\":{\"address\":%1,\"condition\":\"%2\",\"cycle\":4096,"
               "\"data\":%3,\"masterAck\":false,\"read\":%4,\"scl\":\"A5\",\"sda\":\"A4\"},\"requestId\":%5}")
        .arg(address)
        .arg(QLatin1String(condition))
        .arg(data)
        .arg(QLatin1String(read))
        .arg(id);
}

// A valid request by default, from which a row spoils one member. A negative `data` leaves that
// member out, which is how the "i2c no data" row is made; address 0x27 lies within I2C's seven
// bits.
QJsonObject i2cRequest(const QString &condition = QStringLiteral("write"), double data = 0x10)
{
    QJsonObject r{
        {QStringLiteral("condition"), condition}, {QStringLiteral("address"), 0x27}, {QStringLiteral("read"), false}};
    if (data >= 0)
        r.insert(QStringLiteral("data"), data);
    return r;
}

// The helper child of this process, found by its parent in /proc.
pid_t helperChild()
{
    // Walks the numeric entries of /proc, since the simulator gives the tests no process id.
    // Entries that are no number are not processes, and a process may end between the listing and
    // the open, so a stat file that does not open is passed over.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // A stat line reads "812 (name) S 700 ...". The name may itself hold spaces or brackets,
        // so the split starts after the last closing one: two characters on, field 0 is the state
        // S and field 1 the parent 700. Splitting the whole line by spaces would shift the fields
        // for such a name.
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        // The kernel cuts a process name to 15 characters, so the text compared is the opening
        // bracket and those 15, without a closing one. The full program name would not be found
        // here.
        if (fields.size() > 1 && fields[1].toInt() == getpid() && text.contains("(kelvaris-avr-he"))
            return pid;
    }
    // The caller has to check for a positive id before it signals: kill() with -1 addresses every
    // process the user may signal.
    return -1;
}

// Waits until a killed child is gone (a zombie not yet reaped).
void killedDead(pid_t pid)
{
    // kill() returns before the process is gone, so the state is polled every 100 microseconds,
    // for at least five seconds in all (50,000 rounds). It returns silently when that runs out.
    for (int i = 0; i < 50000; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return;
        const QByteArray text = stat.readAll();
        // Z is the state letter after the name. If the process vanishes between open and read the
        // text is empty, the letter does not match, and the next round finds no file and returns.
        if (text.mid(text.lastIndexOf(')') + 2, 1) == "Z")
            return;
        QThread::usleep(100);
    }
}

// The spy is connected before start so that the signal cannot come unseen. False means that no
// ready event was accepted within a minute; a refused start shows as false too, so tests about
// refusals watch `failed` instead.
bool startReady(AvrSimulator &sim, const Fake &fake, quint64 frequency = 16000000)
{
    QSignalSpy ready(&sim, &AvrSimulator::ready);
    sim.start(fake.elf, QStringLiteral("uno"), frequency);
    return ready.wait(60000);
}

QString waitFailure(AvrSimulator &sim, QSignalSpy &failed)
{
    // QSignalSpy::wait waits for a further emission, so a failure already recorded must be looked
    // for first, or the wait would run its full minute. The text in angle brackets makes a run
    // without failure show up in the caller's comparison, where first() on an empty list would end
    // the test program.
    if (failed.isEmpty() && !failed.wait(60000))
        return QStringLiteral("<no failure>");
    return failed.first().first().toString();
}

// The real helper: on a loaded machine a step's many exchanges outlast the
// studio's 10 s reply limit, so it is made two minutes here.
void useRealHelper()
{
    qputenv("KELVARIS_AVR_HELPER", KV_AVR_HELPER);
    // The scale is one value for the process and stays at 12 until init() puts it back before the
    // next test row. The 180 s waits in the tests below are longer than the 120 s limit this
    // gives, so a helper that stalls is reported by the client's own message first.
    studio::arduino::setWaitScale(12);
}

// The real helper, and the path of a test firmware image: empty when it
// was not built (avr-gcc missing).
QString realHelperFirmware(const QString &image)
{
    // The environment is set before the image is looked for, so a caller that gets a path can
    // start at once. A caller that gets an empty string must skip.
    useRealHelper();
    const QString elf = QStringLiteral(KV_AVR_FIRMWARE_DIR "/") + image;
    return QFileInfo::exists(elf) ? elf : QString();
}

} // namespace

// The tests share one pattern: describe the helper's side in a Fake, connect spies, start, ask for
// steps, then compare the signals and the lines in the helper's log with what is expected. Events
// are delivered by the event loop, so nothing is read from the helper until a spy waits or a QTRY
// macro turns the loop. Slots whose names begin with realHelper run the real helper on a compiled
// firmware image and skip when the image was not built. Failure messages are compared as the user
// reads them, in Russian.
class TestAvrSimulator : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each row of each test. The wait scale and the helper path outlive
    // a test, so a row that shortened the waits to a hundredth or chose the real helper would
    // otherwise pass that on to the next one.
    void init()
    {
        studio::arduino::setWaitScale(1.0);
        qunsetenv("KELVARIS_AVR_HELPER");
    }

    // QFile creates the file without the execute permission, so the variable names a file that
    // exists but cannot be run. The same file is given as the firmware, which exists, leaving the
    // helper as the only ground for refusal. The failure is counted straight after start: it is
    // emitted inside the call, with no turn of the event loop.
    void locateRefusesNonExecutable()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("helper")));
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n");
        f.close();
        qputenv("KELVARIS_AVR_HELPER", f.fileName().toLocal8Bit());
        QVERIFY(AvrSimulator::locateHelper().isEmpty());
        QVERIFY(!AvrSimulator::isHelperAvailable());
        AvrSimulator sim;
        QSignalSpy failed(&sim, &AvrSimulator::failed);
        sim.start(f.fileName(), QStringLiteral("uno"), 16000000);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(
            failed.first().first().toString(),
            QStringLiteral("Не установлен AVR-движок kelvaris-avr-helper. Электрические схемы без платы доступны."));
    }

    // Board names are matched exactly, so "Uno" is refused where "uno" is taken. A folder exists
    // as a path but is no firmware file; existence alone must not be enough.
    void startRefusals_data()
    {
        QTest::addColumn<QString>("board");
        QTest::addColumn<bool>("folder");
        QTest::newRow("capital board") << QStringLiteral("Uno") << false;
        QTest::newRow("unknown board") << QStringLiteral("leonardo") << false;
        QTest::newRow("folder as firmware") << QStringLiteral("uno") << true;
    }
    void startRefusals()
    {
        QFETCH(QString, board);
        QFETCH(bool, folder);
        Fake fake({});
        AvrSimulator sim;
        QSignalSpy failed(&sim, &AvrSimulator::failed);
        // The scripted helper is in place and could be run, so the refusal comes from the
        // arguments. No process is left to wait for, hence the check below that no reply is
        // awaited.
        sim.start(folder ? fake.dir.path() : fake.elf, board, 16000000);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(),
                 QStringLiteral("Нужны существующая AVR-прошивка ELF и профиль Uno, Nano или Mega."));
        QVERIFY(!sim.isAwaitingReply());
    }

    void commandLineAndReady_data()
    {
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("readyText");
        QTest::newRow("offered") << true << QStringLiteral(R"({"event":"ready"})");
        QTest::newRow("not offered") << false << QStringLiteral(R"({"event":"ready"})");
        // a helper that claims an exchange it was not offered stays on the pipes
        QTest::newRow("claimed unoffered") << false << QStringLiteral(R"({"event":"ready","exchange":"shm"})");
    }
    // Starts with a board and a frequency that differ from the other tests' values, so that a
    // default slipping into the command line would be seen. The ready lines carry no frequency.
    // Whether or not the exchange was offered, none of these helpers takes it, and the first step
    // request must come through the pipe.
    void commandLineAndReady()
    {
        QFETCH(bool, offered);
        QFETCH(QString, readyText);
        Fake fake(lines({readyText}), {QJsonArray{stepEvent(100)}});
        AvrSimulator sim;
        sim.setSharedExchangeOffered(offered);
        // With the bus table offered the command line would hold one more argument, and the count
        // of eight and the comparison with the six plain ones would not hold.
        sim.setBusTableOffered(false);
        QSignalSpy ready(&sim, &AvrSimulator::ready);
        sim.start(fake.elf, QStringLiteral("nano-old"), 8000000);
        // The client counts as waiting from start on, before any step: the ready event is the
        // first reply it is owed.
        QVERIFY(sim.isAwaitingReply());
        QVERIFY(ready.wait(60000));
        QVERIFY(sim.isRunning());
        QCOMPARE(sim.frequency(), quint64(8000000)); // absent frequency keeps the start value
        QStringList argv = fake.argv();
        const QStringList plain{QStringLiteral("--elf"),       fake.elf,
                                QStringLiteral("--board"),     QStringLiteral("nano-old"),
                                QStringLiteral("--frequency"), QStringLiteral("8000000")};
        if (offered) {
            // the offer: the memory and the two bells as descriptor numbers
            QCOMPARE(argv.size(), 8);
            QCOMPARE(argv.at(6), QStringLiteral("--shm"));
            QVERIFY2(QRegularExpression(QStringLiteral("^\\d+,\\d+,\\d+$")).match(argv.at(7)).hasMatch(),
                     qPrintable(argv.at(7)));
            // Once the offer is checked it is cut off, and the same six arguments are compared in
            // both cases. The descriptor numbers differ from run to run, so only their form of
            // three decimal numbers can be tested.
            argv.resize(6);
        }
        QCOMPARE(argv, plain);
        // a helper that does not take the offer gets today's lines on its pipe
        QVERIFY(!sim.isExchangeShared());
        // No io handler and no quantum were set, which gives "reactive" false and
        // "ioQuantumCycles" 0 in the line.
        QSignalSpy stepped(&sim, &AvrSimulator::stepped);
        sim.step(100, {}, false);
        QVERIFY(stepped.wait(60000));
        QCOMPARE(
            fake.rawReceived(),
            QList<QByteArray>{
                R"({"allowPartial":false,"cycles":100,"inputs":{},"ioQuantumCycles":0,"op":"step","reactive":false})"});
    }

    // The bus table: offered on the command line, on only when the ready
    // event takes it; a helper that claims it unoffered gets no table.
    void busTableOffer_data()
    {
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("readyText");
        QTest::addColumn<bool>("on");
        QTest::newRow("offered, taken") << true << QStringLiteral(R"({"event":"ready","busTable":true})") << true;
        QTest::newRow("offered, not taken") << true << QStringLiteral(R"({"event":"ready"})") << false;
        QTest::newRow("claimed unoffered") << false << QStringLiteral(R"({"event":"ready","busTable":true})") << false;
        QTest::newRow("not offered") << false << QStringLiteral(R"({"event":"ready"})") << false;
    }
    // Runs one i2c exchange and then a step's end. The handler returns a table in every row, even
    // when nothing was agreed; the client has to leave it out of the reply then, because a helper
    // that did not take the offer would get a member it does not know.
    void busTableOffer()
    {
        QFETCH(bool, offered);
        QFETCH(QString, readyText);
        QFETCH(bool, on);
        const QString word = i2cEvent(3, i2cRequest());
        Fake fake(lines({readyText}), {QJsonArray{word}, QJsonArray{stepEvent(100)}});
        AvrSimulator sim;
        sim.setSharedExchangeOffered(false);
        sim.setBusTableOffered(offered);
        // The handler gives "ack" and "table" but no "data"; the reply carries 255 for it. The
        // table entry holds line states and the input levels that go with them.
        sim.setI2cHandler([](const QJsonObject &) {
            const QJsonObject entry{{QStringLiteral("sda"), QStringLiteral("low")},
                                    {QStringLiteral("scl"), QStringLiteral("pulled")},
                                    {QStringLiteral("inputs"), QJsonObject{{QStringLiteral("A4"), 0.5}}}};
            return QJsonObject{{QStringLiteral("ack"), true}, {QStringLiteral("table"), QJsonArray{entry}}};
        });
        QVERIFY(startReady(sim, fake));
        QCOMPARE(sim.isBusTableOn(), on);
        QCOMPARE(fake.argv().contains(QStringLiteral("--bus-table")), offered);
        QSignalSpy stepped(&sim, &AvrSimulator::stepped);
        sim.step(100, {}, false);
        QVERIFY(stepped.wait(60000));
        const QList<QByteArray> raw = fake.rawReceived();
        // Two lines are expected: the step request and the i2c reply. The reply's common part ends
        // without its closing brace, so that either the brace alone or the table can follow.
        // "table" sorts after "requestId", which is why it can simply be appended.
        QCOMPARE(raw.size(), 2);
        // without the agreement the reply is today's, byte for byte
        const QByteArray plain = R"({"ack":true,"data":255,"op":"i2c-reply","requestId":3)";
        QCOMPARE(raw.at(1),
                 on ? plain + R"(,"table":[{"inputs":{"A4":0.5},"scl":"pulled","sda":"low"}]})" : plain + "}");
    }

    // The exchanges the helper answered from the table run through the io
    // handler in order, cycles counted; an answer the circuit gives
    // otherwise stops the run with the message.
    void busLogChecked_data()
    {
        QTest::addColumn<double>("circuitA4");
        QTest::addColumn<QString>("message");
        QTest::newRow("same answer") << 0.5 << QString();
        QTest::newRow("another answer") << 0.75
                                        << QStringLiteral(
                                               "Таблица шины I2C разошлась с электрической моделью (обмен 5). "
                                               "Модель остановлена.");
    }
    // The helper first gets a table with its i2c reply, then reports in a bus-log event one
    // exchange it answered from entry 0 with A4 = 0.5. The client asks the circuit the same
    // question afterwards: 0.5 passes, 0.75 ends the run with the exchange's number, 5, in the
    // message.
    void busLogChecked()
    {
        QFETCH(double, circuitA4);
        QFETCH(QString, message);
        // The logged exchange has 40 cycles and the step's end 60, with a total of 100. The step
        // is accepted only if the client adds the logged cycles as it does those of a live
        // exchange.
        const QJsonObject logged{{QStringLiteral("outputs"), QJsonObject{{QStringLiteral("A4"), 0}}},
                                 {QStringLiteral("pullups"), QJsonObject{{QStringLiteral("A5"), 5}}},
                                 {QStringLiteral("cycles"), 40},
                                 {QStringLiteral("cycle"), 60},
                                 {QStringLiteral("entry"), 0},
                                 {QStringLiteral("requestId"), 5}};
        const QString log = QString::fromUtf8(json(
            {{QStringLiteral("event"), QStringLiteral("bus-log")}, {QStringLiteral("requests"), QJsonArray{logged}}}));
        Fake fake(lines({QStringLiteral(R"({"event":"ready","busTable":true})")}),
                  {QJsonArray{i2cEvent(4, i2cRequest())}, QJsonArray{log, stepEvent(60, 100)}});
        AvrSimulator sim;
        sim.setSharedExchangeOffered(false);
        sim.setBusTableOffered(true);
        sim.setI2cHandler([](const QJsonObject &) {
            const QJsonObject entry{{QStringLiteral("sda"), QStringLiteral("low")},
                                    {QStringLiteral("scl"), QStringLiteral("pulled")},
                                    {QStringLiteral("inputs"), QJsonObject{{QStringLiteral("A4"), 0.5}}}};
            return QJsonObject{{QStringLiteral("ack"), true}, {QStringLiteral("table"), QJsonArray{entry}}};
        });
        // Records how often the circuit was asked. Both rows expect one call with 40 cycles: the
        // logged exchange is checked once, and a wrong answer is found by that call and not before
        // it.
        QList<double> asked;
        sim.setIoRequestHandler([&](const AvrSimulator::IoRequest &request) {
            asked.append(request.cycles);
            return QJsonObject{{QStringLiteral("A4"), circuitA4}};
        });
        QVERIFY(startReady(sim, fake));
        QVERIFY(sim.isBusTableOn());
        QSignalSpy failed(&sim, &AvrSimulator::failed);
        QSignalSpy stepped(&sim, &AvrSimulator::stepped);
        sim.step(100, {}, false);
        if (message.isEmpty()) {
            QVERIFY(stepped.wait(60000));
            QVERIFY(failed.isEmpty());
            QCOMPARE(sim.lastStepCycles(), quint64(100));
        } else {
            QCOMPARE(waitFailure(sim, failed), message);
            QVERIFY(!sim.isRunning());
        }
        QCOMPARE(asked, QList<double>{40});
        // nothing is written for a logged exchange
        QCOMPARE(fake.rawReceived().size(), 2);
    }

    void readyFrequency_data()
    {
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<bool>("ok");
        QTest::newRow("half") << QStringLiteral("0.5") << false;
        QTest::newRow("too fast") << QStringLiteral("25000000") << false;
        QTest::newRow("fraction dropped") << QStringLiteral("1000.7") << true;
    }
    // The frequency in the ready event replaces the one given to start. A fraction is dropped, so
    // 1000.7 becomes 1000; 0.5 and 25,000,000 are refused and end the run, although start was
    // called with a valid 16 MHz.
    void readyFrequency()
    {
        QFETCH(QString, frequency);
        QFETCH(bool, ok);
        Fake fake(lines({QStringLiteral(R"({"event":"ready","frequency":%1})").arg(frequency)}));
        AvrSimulator sim;
        QSignalSpy failed(&sim, &AvrSimulator::failed);
        QSignalSpy ready(&sim, &AvrSimulator::ready);
        sim.start(fake.elf, QStringLiteral("uno"), 16000000);
        if (ok) {
            QVERIFY(ready.wait(60000));
            QCOMPARE(sim.frequency(), quint64(1000));
        } else {
            QCOMPARE(waitFailure(sim, failed), QStringLiteral("Некорректная частота AVR-движка."));
            QVERIFY(!sim.isRunning());
        }
    }

    // The number of cycles sent lies between 1 and 160,000: 0 is raised to 1, 500,000 is cut to
    // 160,000 and 1234 goes out as it is.
    void stepRequestLine_data()
    {
        QTest::addColumn<quint64>("cycles");
        QTest::addColumn<quint64>("sent");
        QTest::newRow("zero asks one") << quint64(0) << quint64(1);
        QTest::newRow("capped") << quint64(500000) << quint64(160000);
        QTest::newRow("as asked") << quint64(1234) << quint64(1234);
    }
    void stepRequestLine()
    {
        QFETCH(quint64, cycles);
        QFETCH(quint64, sent);
        Fake fake(lines({readyLine}), {QJsonArray{stepEvent(double(sent))}});
        AvrSimulator sim;
        QVERIFY(startReady(sim, fake));
        // The quantum has the same upper limit as the step: 1,000,000 goes out as 160,000, which
        // the expected request below states.
        sim.setIoQuantumCycles(1000000);
        QSignalSpy stepped(&sim, &AvrSimulator::stepped);
        // JSON has no form for NaN or infinity. Those pins are left out of "inputs" while A0
        // beside them is still sent; the step itself is not refused.
        sim.step(cycles,
                 {{QStringLiteral("A0"), 2.5}, {QStringLiteral("A1"), std::nan("")}, {QStringLiteral("A2"), INFINITY}},
                 false);
        QVERIFY(sim.isAwaitingReply());
        // A step asked for while one is running is dropped, not queued: the log must hold one
        // request, and `stepped` reports the first one's cycles.
        sim.step(10, {}, false); // nothing while stepping
        QVERIFY(stepped.wait(60000));
        const QList<QJsonObject> got = fake.received();
        QCOMPARE(got.size(), 1);
        // The extra brackets around the object are needed because the preprocessor does not see
        // braces as grouping; the commas inside would be taken as separators of macro arguments.
        QCOMPARE(got[0], (QJsonObject{{QStringLiteral("op"), QStringLiteral("step")},
                                      {QStringLiteral("cycles"), double(sent)},
                                      {QStringLiteral("inputs"), QJsonObject{{QStringLiteral("A0"), 2.5}}},
                                      {QStringLiteral("reactive"), false},
                                      {QStringLiteral("ioQuantumCycles"), 160000},
                                      {QStringLiteral("allowPartial"), false}}));
        QCOMPARE(stepped.first().at(1).value<quint64>(), sent);
        using PinMap = QMap<QString, double>;
        // The alias serves the same end: a comma between template arguments, written out here,
        // would split the macro's argument.
        QCOMPARE(stepped.first().at(0).value<PinMap>().value(QStringLiteral("D13")), 5.0);
        QCOMPARE(sim.pullups().value(QStringLiteral("D2")), 1.0);
    }

    // Until the ready event comes, steps and serial text are dropped rather than kept for later.
    // The helper here gets an empty scenario, so the client is still starting when stop is called,
    // and the log must show no command.
    void nothingSentWhileStarting()
    {
        Fake fake({}); // never ready
        AvrSimulator sim;
        sim.start(fake.elf, QStringLiteral("uno"), 16000000);
        sim.step(100, {}, false);
        sim.sendSerial("a");
        QVERIFY(sim.isAwaitingReply());
        sim.stop();
        QVERIFY(fake.received().isEmpty());
    }

    // Serial text may be sent while a step runs. The first reply list is empty, so the step's end
    // comes only after a second line: a client that held the serial text back until the step was
    // over would wait here until its time ran out. The text travels as base64, "hi" and a line end
    // being aGkK.
    void serialWhileStepping()
    {
        // The helper answers the step only after it has seen the serial line.
        Fake fake(lines({readyLine}), {QJsonArray{}, QJsonArray{stepEvent(100)}});
        AvrSimulator sim;
        QVERIFY(startReady(sim, fake));
        QSignalSpy stepped(&sim, &AvrSimulator::stepped);
        sim.step(100, {}, false);
        sim.sendSerial("hi\n");
        QVERIFY(stepped.wait(60000));
        const QList<QJsonObject> got = fake.received();
        QCOMPARE(got.size(), 2);
        const QJsonObject serialLine{{QStringLiteral("op"), QStringLiteral("serial")},
                                     {QStringLiteral("data"), QStringLiteral("aGkK")}};
        QCOMPARE(got[1], serialLine);
    }

    void framing()
    {
        // Two events in one read, "{}" and a line that is no JSON ignored, and
        // a step event split over two writes.
        const QString step = stepEvent(100, -1, false, QStringLiteral("UHJpdmV0"));
        // The "raw" action writes its text without a line end, so the first 20 characters of the
        // event arrive alone and the rest 50 ms later. The client has to keep the first part until
        // the line end comes. The ready line carries two more lines in the same write, and neither
        // of them may end the run.
        Fake fake(lines({readyLine + QStringLiteral("\n{}\nnot json")}),
                  {QJsonArray{QJsonObject{{QStringLiteral("raw"), step.left(20)}},
                              QJsonObject{{QStringLiteral("sleep"), 50}}, step.mid(20)}});
        AvrSimulator sim;
        QVERIFY(startReady(sim, fake));
        QSignalSpy stepped(&sim, &AvrSimulator::stepped);
        QSignalSpy serial(&sim, &AvrSimulator::serialData);
        // Both signals come from one event. The serial text must be reported before the step's
        // end, so that a receiver of `stepped` already has everything the board printed in that
        // step.
        QList<QByteArray> order;
        connect(&sim, &AvrSimulator::serialData, this, [&] { order << "serial"; });
        connect(&sim, &AvrSimulator::stepped, this, [&] { order << "stepped"; });
        sim.step(100, {}, false);
        QVERIFY(stepped.wait(60000));
        QCOMPARE(serial.size(), 1);
        QCOMPARE(serial.first().first().toByteArray(), QByteArray("Privet"));
        QCOMPARE(order, QList<QByteArray>({"serial", "stepped"}));
    }

    // One byte more than 2^20 without a line end. Unfinished input is held in memory until its
    // line end comes, so the client has to give up at some length; the count checks that it
    // reports the failure once, although more output may follow.
    void floodWithoutLineEnd()
    {
        Fake fake(QJsonArray{QJsonObject{{QStringLiteral("flood"), 1048577}}});
        AvrSimulator sim;
        QSignalSpy failed(&sim, &AvrSimulator::failed);
        sim.start(fake.elf, QStringLiteral("uno"), 16000000);
        QCOMPARE(waitFailure(sim, failed), QStringLiteral("Некорректный ответ AVR-движка."));
        QCOMPARE(failed.size(), 1);
    }

    // Each row spoils one member of an otherwise valid request; an empty message marks a request
    // that must be answered. Ids are whole numbers from 1 to 2^53 - 1: above that a double can no
    // longer tell neighbouring integers apart, so a reply could not be matched to its request.
    void bridgeRequests_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("message");
        const QString gpio = QStringLiteral("Некорректный запрос GPIO-интерфейса AVR.");
        const QString i2c = QStringLiteral("Некорректный запрос аппаратного I2C-интерфейса AVR.");
        QTest::newRow("io id 0") << ioEvent(0, ioRequest(10)) << gpio;
        QTest::newRow("io id 1.5") << ioEvent(1.5, ioRequest(10)) << gpio;
        QTest::newRow("io id absent") << ioEvent(QJsonValue::Undefined, ioRequest(10)) << gpio;
        QTest::newRow("io id 2^53") << ioEvent(9007199254740992.0, ioRequest(10)) << gpio;
        QTest::newRow("io id 2^53-1") << ioEvent(9007199254740991.0, ioRequest(10)) << QString();
        // A map of pins may hold at most 256 names, each of 1 to 32 characters, with values up to
        // 100,000 in size. The rows 257, empty, 33 characters and 100000.5 lie just outside, and
        // 100000 lies on the limit and passes.
        QJsonObject many;
        for (int i = 0; i < 257; ++i)
            many.insert(QStringLiteral("P%1").arg(i), 0);
        QTest::newRow("257 outputs") << ioEvent(1, ioRequest(10, many)) << gpio;
        QTest::newRow("empty key") << ioEvent(1, ioRequest(10, {{QString(), 1}})) << gpio;
        QTest::newRow("33-char key") << ioEvent(1, ioRequest(10, {{QString(33, QLatin1Char('k')), 1}})) << gpio;
        QTest::newRow("100000.5") << ioEvent(1, ioRequest(10, {{QStringLiteral("D1"), 100000.5}})) << gpio;
        QTest::newRow("100000") << ioEvent(1, ioRequest(10, {{QStringLiteral("D1"), 100000}})) << QString();
        QTest::newRow("io cycles fraction") << ioEvent(1, ioRequest(1.5)) << gpio;
        QTest::newRow("io cycles absent")
            << ioEvent(1, {{QStringLiteral("outputs"), QJsonObject()}, {QStringLiteral("pullups"), QJsonObject()}})
            << gpio;
        QTest::newRow("io pullups missing")
            << ioEvent(1, {{QStringLiteral("outputs"), QJsonObject()}, {QStringLiteral("cycles"), 1}}) << gpio;
        QTest::newRow("i2c START") << i2cEvent(1, i2cRequest(QStringLiteral("START"))) << i2c;
        QTest::newRow("i2c no data") << i2cEvent(1, i2cRequest(QStringLiteral("stop"), -1)) << i2c;
        QTest::newRow("i2c data 256") << i2cEvent(1, i2cRequest(QStringLiteral("write"), 256)) << i2c;
        // "read" has to be a JSON boolean; the number 0 is refused and not taken as false.
        QJsonObject noRead = i2cRequest();
        noRead.insert(QStringLiteral("read"), 0);
        QTest::newRow("i2c read number") << i2cEvent(1, noRead) << i2c;
        // An I2C address has seven bits, so 127 is the last one and 128 the first to be refused.
        QJsonObject farAddress = i2cRequest();
        farAddress.insert(QStringLiteral("address"), 128);
        QTest::newRow("i2c address 128") << i2cEvent(1, farAddress) << i2c;
        QTest::newRow("i2c fine") << i2cEvent(7, i2cRequest()) << QString();
        // The same limits once more for events laid out as the helper writes them. The layout must
        // not decide what is accepted, whichever way the client reads the line.
        QTest::newRow("helper's i2c START") << helperI2cEvent("START", 0x27, 0) << i2c;
        QTest::newRow("helper's i2c data 256") << helperI2cEvent("write", 0x27, 256) << i2c;
        QTest::newRow("helper's i2c address 128") << helperI2cEvent("write", 128, 0) << i2c;
        QTest::newRow("helper's i2c read number") << helperI2cEvent("write", 0x27, 0, "0") << i2c;
        QTest::newRow("helper's i2c id 0") << helperI2cEvent("write", 0x27, 0, "false", 0) << i2c;
        QTest::newRow("helper's i2c id 2^53") << helperI2cEvent("write", 0x27, 0, "false", 9007199254740992) << i2c;
        QTest::newRow("helper's i2c fine") << helperI2cEvent("read", 0x27, 0, "true", 7) << QString();
    }
    // In an accepted row the helper sends its step end only after the client's second line, so
    // `stepped` also proves that a reply was written. In a refused row the run has to end with one
    // failure and the helper stopped.
    void bridgeRequests()
    {
        QFETCH(QString, event);
        QFETCH(QString, message);
        Fake fake(lines({readyLine}), {QJsonArray{event}, QJsonArray{stepEvent(100)}});
        AvrSimulator sim;
        QVERIFY(startReady(sim, fake));
        QSignalSpy failed(&sim, &AvrSimulator::failed);
        QSignalSpy stepped(&sim, &AvrSimulator::stepped);
        sim.step(100, {}, false);
        if (message.isEmpty()) {
            QVERIFY(stepped.wait(60000));
            QVERIFY(failed.isEmpty());
            const QList<QJsonObject> got = fake.received();
            QCOMPARE(got.size(), 2);
            const QJsonObject reply = got[1];
            QVERIFY(reply.value(QStringLiteral("op")) == QStringLiteral("io-reply")
                    || reply.value(QStringLiteral("op")) == QStringLiteral("i2c-reply"));
            if (reply.value(QStringLiteral("op")) == QStringLiteral("io-reply")) {
                QCOMPARE(reply.value(QStringLiteral("inputs")).toObject(), QJsonObject()); // no handler: empty inputs
            } else {
                QCOMPARE(reply.value(QStringLiteral("requestId")).toDouble(), 7.0);
                // The default passed to toBool is true, the opposite of what is expected, so a
                // reply without "ack" fails the comparison instead of passing as false.
                QCOMPARE(reply.value(QStringLiteral("ack")).toBool(true), false); // no handler: nack, 255
                QCOMPARE(reply.value(QStringLiteral("data")).toInt(), 255);
            }
        } else {
            QCOMPARE(waitFailure(sim, failed), message);
            QCOMPARE(failed.size(), 1);
            QVERIFY(!sim.isRunning());
        }
    }

    void handlerResults_data()
    {
        QTest::addColumn<bool>("i2c");
        QTest::addColumn<QJsonObject>("result");
        QTest::addColumn<QString>("message");
        const QString bad = QStringLiteral("Модель I2C вернула некорректный ответ.");
        QTest::newRow("i2c data 256") << true
                                      << QJsonObject{{QStringLiteral("ack"), true}, {QStringLiteral("data"), 256}}
                                      << bad;
        QTest::newRow("i2c ack number") << true << QJsonObject{{QStringLiteral("ack"), 1}} << bad;
        QTest::newRow("i2c data text") << true << QJsonObject{{QStringLiteral("data"), QStringLiteral("1")}} << bad;
        QTest::newRow("i2c ok") << true << QJsonObject{{QStringLiteral("ack"), true}, {QStringLiteral("data"), 0x5a}}
                                << QString();
        QTest::newRow("io bad inputs") << false
                                       << QJsonObject{{QStringLiteral("inputs"),
                                                       QJsonObject{{QStringLiteral("D2"), INFINITY}}}}
                                       << QStringLiteral("Электрическая модель вернула некорректные входы AVR.");
        QTest::newRow("io inputs not object") << false << QJsonObject{{QStringLiteral("inputs"), 3}}
                                              << QStringLiteral("Электрическая модель вернула некорректные входы AVR.");
        QTest::newRow("io ok") << false
                               << QJsonObject{{QStringLiteral("inputs"), QJsonObject{{QStringLiteral("D2"), 5}}}}
                               << QString();
    }
    // Runs one exchange with request id 3 through the handler named by the row. For io the
    // exchange accounts for 40 cycles and the step's end for 60; an i2c exchange adds none, so its
    // step end has to report all 100. Either way the whole step comes to 100.
    void handlerResults()
    {
        QFETCH(bool, i2c);
        QFETCH(QJsonObject, result);
        QFETCH(QString, message);
        Fake fake(lines({readyLine}), {QJsonArray{i2c ? i2cEvent(3, i2cRequest()) : ioEvent(3, ioRequest(40))},
                                       QJsonArray{stepEvent(i2c ? 100 : 60)}});
        AvrSimulator sim;
        QJsonObject seen;
        // One lambda serves both kinds, as both handlers take and return a JSON object. It keeps
        // the request so that the test can show the handler got the event's "request" member
        // unchanged.
        const auto handler = [&](const QJsonObject &request) {
            seen = request;
            return result;
        };
        if (i2c)
            sim.setI2cHandler(handler);
        else
            sim.setIoHandler(handler);
        QVERIFY(startReady(sim, fake));
        QSignalSpy failed(&sim, &AvrSimulator::failed);
        QSignalSpy stepped(&sim, &AvrSimulator::stepped);
        sim.step(100, {}, false);
        if (!message.isEmpty()) {
            QCOMPARE(waitFailure(sim, failed), message);
            return;
        }
        QVERIFY(stepped.wait(60000));
        QCOMPARE(seen, i2c ? i2cRequest() : ioRequest(40));
        const QList<QJsonObject> got = fake.received();
        // "reactive" in the step request is true when an io handler is set. An i2c handler alone
        // leaves it false.
        QCOMPARE(got[0].value(QStringLiteral("reactive")).toBool(), !i2c);
        // The reply is the handler's own object with "op" and "requestId" added, so the expected
        // line can be built from the result without naming its members.
        QJsonObject expected = result;
        expected.insert(QStringLiteral("op"), i2c ? QStringLiteral("i2c-reply") : QStringLiteral("io-reply"));
        expected.insert(QStringLiteral("requestId"), 3);
        QCOMPARE(got[1], expected);
        QCOMPARE(sim.lastStepCycles(), quint64(100));
    }

    void handlerExceptions_data()
    {
        QTest::addColumn<bool>("standard");
        QTest::addColumn<QString>("message");
        QTest::newRow("standard") << true << QStringLiteral("Ошибка электрической модели AVR: x");
        QTest::newRow("other") << false << QStringLiteral("Ошибка электрической модели AVR.");
    }
    // The handler is called while the client works through the helper's output, below the event
    // loop, so an exception must be turned into a failure there. The text of a std::exception is
    // added to the message; for anything else thrown, here an int, the message stands alone.
    void handlerExceptions()
    {
        QFETCH(bool, standard);
        QFETCH(QString, message);
        Fake fake(lines({readyLine}), {QJsonArray{ioEvent(1, ioRequest(10))}});
        AvrSimulator sim;
        sim.setIoHandler([standard](const QJsonObject &) -> QJsonObject {
            if (standard)
                throw std::runtime_error("x");
            throw 42;
        });
        QVERIFY(startReady(sim, fake));
        QSignalSpy failed(&sim, &AvrSimulator::failed);
        sim.step(100, {}, false);
        QCOMPARE(waitFailure(sim, failed), message);
    }

    void handlerThatStops()
    {
        Fake fake(lines({readyLine}), {QJsonArray{i2cEvent(1, i2cRequest())}});
        AvrSimulator sim;
        QSignalSpy failed(&sim, &AvrSimulator::failed);
        bool called = false;
        // stop() is called from inside the client's own handling of the request. When the handler
        // returns, its answer belongs to a run that is over: it must neither be written nor be
        // judged, and the stop is not reported as a failure.
        sim.setI2cHandler([&](const QJsonObject &) {
            called = true;
            sim.stop();
            return QJsonObject{{QStringLiteral("ack"), true}};
        });
        QVERIFY(startReady(sim, fake));
        sim.step(100, {}, false);
        QTRY_VERIFY_WITH_TIMEOUT(called, 60000);
        QVERIFY(failed.isEmpty());
        QVERIFY(!sim.isRunning());
        QCOMPARE(fake.received().size(), 1); // the step request only, no reply
    }

    void handlerThatDestroys()
    {
        Fake fake(lines({readyLine}), {QJsonArray{ioEvent(1, ioRequest(10))}});
        // QPointer becomes null when the object is deleted, which is how the test sees that the
        // handler ran. The handler deletes the simulator that is calling it, so the client has to
        // notice on return that it no longer exists before it touches a member.
        QPointer<AvrSimulator> sim = new AvrSimulator;
        sim->setIoHandler([&](const QJsonObject &) {
            delete sim.data();
            // After the delete nothing captured is used: the function object may have gone with
            // the simulator that held it.
            return QJsonObject();
        });
        QVERIFY(startReady(*sim, fake));
        sim->step(100, {}, false);
        QTRY_VERIFY_WITH_TIMEOUT(sim.isNull(), 60000);
        QCOMPARE(fake.received().size(), 1);
    }

    // A step may make 4096 i2c requests. The helper sends 4097 at once without waiting for the
    // replies; the handler must have answered exactly 4096 when the next one ends the run.
    void i2cRequestLimit()
    {
        QJsonArray burst;
        for (int i = 1; i <= 4097; ++i)
            burst.append(i2cEvent(i, i2cRequest()));
        Fake fake(lines({readyLine}), {burst});
        AvrSimulator sim;
        int answered = 0;
        sim.setI2cHandler([&](const QJsonObject &) {
            ++answered;
            return QJsonObject{{QStringLiteral("ack"), true}};
        });
        QVERIFY(startReady(sim, fake));
        QSignalSpy failed(&sim, &AvrSimulator::failed);
        sim.step(100, {}, false);
        QCOMPARE(waitFailure(sim, failed), QStringLiteral("Некорректный запрос аппаратного I2C-интерфейса AVR."));
        QCOMPARE(answered, 4096);
    }

    void countersRestartPerStep()
    {
        // Replies go per received line: after the first step request 4096 i2c
        // requests and the step event; after the 4096 replies, nothing; after
        // the second step request another 4096 and a step event.
        QJsonArray burst;
        // The list has to match the lines one by one: entry 0 answers the first step request,
        // entries 1 to 4096 take the client's replies in silence, and entry 4097 answers the
        // second step request. Were one filler entry left out, the second burst would start on the
        // last reply, before the second step was asked for.
        for (int i = 1; i <= 4096; ++i)
            burst.append(i2cEvent(i, i2cRequest()));
        burst.append(stepEvent(100));
        QList<QJsonArray> perLine{burst};
        for (int i = 0; i < 4096; ++i)
            perLine.append(QJsonArray());
        perLine.append(burst);
        Fake fake(lines({readyLine}), perLine);
        // No i2c handler is set, so each request gets the default refusal. The two steps make 8192
        // requests together, twice the limit, and pass only if the count starts again with each
        // step. The ids start at 1 again as well.
        AvrSimulator sim;
        QVERIFY(startReady(sim, fake));
        QSignalSpy stepped(&sim, &AvrSimulator::stepped);
        QSignalSpy failed(&sim, &AvrSimulator::failed);
        sim.step(100, {}, false);
        QVERIFY(stepped.wait(60000));
        sim.step(100, {}, false);
        QTRY_COMPARE_WITH_TIMEOUT(stepped.size(), 2, 60000);
        QVERIFY(failed.isEmpty());
    }

    // The values lie where a hand-written number formatter can part from Qt's: whole numbers in
    // integer and exponent range, both sides of 2^53, small fractions, the smallest and the
    // largest double. Row names print 17 digits, enough to tell any two doubles apart. The later
    // rows do the same for names with quotes, backslashes, line ends and letters beyond ASCII.
    void pinMapsAsJsonDocumentsWriteThem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("value");
        for (const double v : {0.0,
                               -0.0,
                               1.0,
                               -5.0,
                               3.3,
                               1.9999999952,
                               100000.0,
                               99999.5,
                               1e-5,
                               2.5e-7,
                               -4.25,
                               1e15,
                               1e16,
                               9007199254740991.0,
                               9007199254740992.0,
                               1e21,
                               -1e21,
                               0.1 + 0.2,
                               1e-4,
                               1.2345e-4,
                               -9.5e-5,
                               123456.789,
                               4503599627370495.5,
                               6.1728394506172832e16,
                               1.2345678901234568e18,
                               5e-324,
                               1.7976931348623157e308})
            QTest::addRow("%s %.17g", "D13", v) << QStringLiteral("D13") << v;
        QTest::newRow("sign in the name") << QStringLiteral("L+1") << 5.0;
        QTest::newRow("quote in the name") << QStringLiteral("a\"b") << 1.0;
        QTest::newRow("backslash in the name") << QStringLiteral("a\\b") << 1.0;
        QTest::newRow("line end in the name") << QStringLiteral("a\nb") << 1.0;
        QTest::newRow("cyrillic name") << QStringLiteral("вход") << 2.0;
        QTest::newRow("not a number") << QStringLiteral("A1") << std::nan("");
        QTest::newRow("infinite") << QStringLiteral("A1") << double(INFINITY);
    }
    void pinMapsAsJsonDocumentsWriteThem()
    {
        QFETCH(QString, name);
        QFETCH(double, value);
        // Two entries, so that the separator and the order count too.
        const QMap<QString, double> map{{name, value}, {QStringLiteral("A0"), 2.5}};
        // The form for maps leaves values that are not finite out, so the expected object is
        // filtered first. The form for JSON objects, checked below, keeps the entry and must write
        // it as a JSON document does. Both are judged against QJsonDocument, the reference for
        // every byte.
        QJsonObject finite;
        for (auto it = map.begin(); it != map.end(); ++it)
            if (std::isfinite(it.value()))
                finite.insert(it.key(), it.value());
        QCOMPARE(studio::arduino::pinMapJson(map), json(finite));
        QJsonObject object{{name, value}, {QStringLiteral("A0"), 2.5}};
        QCOMPARE(studio::arduino::pinMapJson(object), json(object));
        QCOMPARE(studio::arduino::pinMapJson(QJsonObject()), json(QJsonObject()));
    }

    void ioRepliesFollowTheHandler_data()
    {
        // The handler's answers in turn, one per io request of one step.
        QTest::addColumn<QList<QJsonObject>>("answers");
        // The rows look at replies that follow one another, where text made for an earlier answer
        // might be used again: the same object, an equal one built separately, a value or a pin
        // that changes and comes back, and an empty answer between two others.
        const QJsonObject a{
            {QStringLiteral("A0"), 1.9999999952}, {QStringLiteral("D2"), 5}, {QStringLiteral("GND"), 0}};
        QJsonObject b = a;
        b.insert(QStringLiteral("D2"), 0);
        QJsonObject c = a;
        c.insert(QStringLiteral("D3"), 3.3);
        QJsonObject whole{{QStringLiteral("A0"), 5}};
        QTest::newRow("one object each time") << QList<QJsonObject>{a, a, a};
        QTest::newRow("equal objects made anew") << QList<QJsonObject>{
            a,
            QJsonObject{{QStringLiteral("A0"), 1.9999999952}, {QStringLiteral("D2"), 5}, {QStringLiteral("GND"), 0}}};
        QTest::newRow("a value changes and returns") << QList<QJsonObject>{a, b, a};
        QTest::newRow("a pin comes and goes") << QList<QJsonObject>{a, c, a};
        QTest::newRow("empty in between") << QList<QJsonObject>{a, QJsonObject(), a};
        QTest::newRow("whole and fractional five")
            << QList<QJsonObject>{whole, QJsonObject{{QStringLiteral("A0"), 5.0}}};
        // 0.0 and -0.0 compare equal, so a comparison by value would take the second answer for a
        // repeat of the first. What each one is written as is left to the JSON document.
        QTest::newRow("zero and minus zero")
            << QList<QJsonObject>{QJsonObject{{QStringLiteral("A0"), 0.0}}, QJsonObject{{QStringLiteral("A0"), -0.0}}};
    }
    void ioRepliesFollowTheHandler()
    {
        QFETCH(QList<QJsonObject>, answers);
        // Through the object handler and through the request handler, which
        // answers with the inputs alone.
        for (const bool byRequest : {false, true}) {
            // The first line the helper gets is the step request, each later one a reply, so entry
            // i sends the next request once the reply before it has come. The last reply is
            // answered with the step's end.
            QList<QJsonArray> perLine;
            for (int i = 1; i <= answers.size(); ++i)
                perLine.append(QJsonArray{ioEvent(i, ioRequest(10))});
            perLine.append(QJsonArray{stepEvent(10)});
            Fake fake(lines({readyLine}), perLine);
            AvrSimulator sim;
            int asked = 0;
            if (byRequest)
                sim.setIoRequestHandler([&](const AvrSimulator::IoRequest &) { return answers.at(asked++); });
            else
                sim.setIoHandler([&](const QJsonObject &) {
                    return QJsonObject{{QStringLiteral("inputs"), answers.at(asked++)}};
                });
            QVERIFY(startReady(sim, fake));
            QSignalSpy stepped(&sim, &AvrSimulator::stepped);
            // Each request accounts for 10 cycles and the step's end for 10 more. With three
            // answers that is 3 * 10 + 10 = 40, just what is asked for, so the client's cycle
            // account closes.
            sim.step(10 * answers.size() + 10, {}, false);
            QVERIFY(stepped.wait(60000));
            const QList<QByteArray> got = fake.rawReceived();
            QCOMPARE(got.size(), answers.size() + 1);
            for (int i = 0; i < answers.size(); ++i) {
                // Byte for byte what a JSON document of the reply gives.
                const QJsonObject reply{{QStringLiteral("inputs"), answers.at(i)},
                                        {QStringLiteral("op"), QStringLiteral("io-reply")},
                                        {QStringLiteral("requestId"), i + 1}};
                QCOMPARE(got.at(i + 1), json(reply));
            }
        }
    }

    // The first answer has D2 at 5, the second the same pin at 1e9, beyond the limit. The check of
    // the first must not stand for the second because the pins are alike. Two calls of the handler
    // show that it was the second answer that ended the run.
    void badInputsAfterGoodOnes()
    {
        // An answer that cannot go to the helper is refused also after a
        // good one with the same pins.
        for (const bool byRequest : {false, true}) {
            Fake fake(lines({readyLine}), {QJsonArray{ioEvent(1, ioRequest(10))}, QJsonArray{ioEvent(2, ioRequest(10))},
                                           QJsonArray{stepEvent(10)}});
            AvrSimulator sim;
            int asked = 0;
            const auto inputs = [&] { return QJsonObject{{QStringLiteral("D2"), asked++ == 0 ? 5.0 : 1e9}}; };
            if (byRequest)
                sim.setIoRequestHandler([&](const AvrSimulator::IoRequest &) { return inputs(); });
            else
                sim.setIoHandler([&](const QJsonObject &) {
                    return QJsonObject{{QStringLiteral("inputs"), inputs()}};
                });
            QVERIFY(startReady(sim, fake));
            QSignalSpy failed(&sim, &AvrSimulator::failed);
            sim.step(100, {}, false);
            QCOMPARE(waitFailure(sim, failed), QStringLiteral("Электрическая модель вернула некорректные входы AVR."));
            QCOMPARE(asked, 2);
        }
    }

    void ioRepliesFollowTheMaps_data()
    {
        // The inputs handler's maps in turn; an empty reply text stands for
        // a map the helper must not get.
        using Inputs = QMap<QString, double>;
        using Maps = QList<Inputs>;
        QTest::addColumn<Maps>("answers");
        QTest::addColumn<bool>("inPlace");
        const Inputs a{{QStringLiteral("A0"), 1.9999999952}, {QStringLiteral("D2"), 5}, {QStringLiteral("GND"), 0}};
        Inputs b = a;
        b.insert(QStringLiteral("D2"), 0);
        Inputs c = a;
        c.insert(QStringLiteral("D3"), 3.3);
        // Six levels of A0, from 0 to 2.5, then the first and the fourth again. If earlier number
        // texts are kept per pin, some of them have been pushed out by then, and the reply has to
        // be right whether a text is still kept or not.
        Inputs levels[6];
        for (int i = 0; i < 6; ++i)
            levels[i] = Inputs{{QStringLiteral("A0"), 0.5 * i}, {QStringLiteral("D2"), 5}};
        const QList<Inputs> kept{levels[0], levels[1], levels[2], levels[3],
                                 levels[4], levels[5], levels[0], levels[3]};
        // twenty maps, each value more than a pin keeps texts of, met again in another order
        Inputs states[20];
        for (int i = 0; i < 20; ++i)
            states[i] = Inputs{{QStringLiteral("A4"), 0.25 * i}, {QStringLiteral("A5"), 5.0 - 0.125 * i}};
        QList<Inputs> turns;
        // The first twenty turns meet each map once; the rest come back to some of them near and
        // far, such as 0 and then 19. A reply found by what was sent before must belong to this
        // very map and not to its neighbour in time.
        for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 19, 3, 16, 3, 0, 17, 2})
            turns.append(states[i]);
        for (const bool inPlace : {false, true}) {
            const char *how = inPlace ? " (one map changed in place)" : " (maps made anew)";
            // Each row runs twice, so its name gets the way the maps are handed over as a suffix.
            // Without it the two runs would carry the same name in the test's output.
            auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow((QByteArray(name) + how).constData());
            };
            row("the same map") << QList<Inputs>{a, a, a} << inPlace;
            row("a value changes and returns") << QList<Inputs>{a, b, a, b} << inPlace;
            row("a pin comes and goes") << QList<Inputs>{a, c, a} << inPlace;
            row("empty in between") << QList<Inputs>{a, Inputs(), a} << inPlace;
            row("more levels than a pin keeps") << kept << inPlace;
            row("twenty maps, again in another order") << turns << inPlace;
            // The values are equal under ==, yet they are different numbers to the formatter. The
            // row goes there and back so that both directions of the change are seen.
            row("zero and minus zero") << QList<Inputs>{Inputs{{QStringLiteral("A0"), 0.0}},
                                                        Inputs{{QStringLiteral("A0"), -0.0}},
                                                        Inputs{{QStringLiteral("A0"), 0.0}}}
                                       << inPlace;
            // D2 goes from "5" to "4.75" and back, which shifts everything written after it. A
            // reply patched in place would have to move D3's text and the rest of the line along;
            // the last map changes a pin in front of both.
            row("a later number changes its length and back") << QList<Inputs>{
                Inputs{{QStringLiteral("A0"), 1}, {QStringLiteral("D2"), 5}, {QStringLiteral("D3"), 0}},
                Inputs{{QStringLiteral("A0"), 1}, {QStringLiteral("D2"), 4.75}, {QStringLiteral("D3"), 0}},
                Inputs{{QStringLiteral("A0"), 1}, {QStringLiteral("D2"), 5}, {QStringLiteral("D3"), 0.5}},
                Inputs{{QStringLiteral("A0"), 2},
                       {QStringLiteral("D2"), 5},
                       {QStringLiteral("D3"), 0}}} << inPlace;
            // The number of pins stays at two and only a name changes, so a check by count alone
            // would take the maps for the same set of pins.
            row("as many pins under other names")
                << QList<Inputs>{Inputs{{QStringLiteral("A0"), 1}, {QStringLiteral("D2"), 5}},
                                 Inputs{{QStringLiteral("A1"), 1}, {QStringLiteral("D2"), 0}},
                                 Inputs{{QStringLiteral("A0"), 2}, {QStringLiteral("D2"), 5}}}
                << inPlace;
            row("names JSON escapes") << QList<Inputs>{
                Inputs{{QStringLiteral("A\"0"), 1}, {QStringLiteral("D\u00e42"), 2.5}},
                a} << inPlace;
            row("fractions and large whole numbers")
                << QList<Inputs>{Inputs{{QStringLiteral("A0"), 0.1},
                                        {QStringLiteral("A1"), 99999.0},
                                        {QStringLiteral("A2"), -3.25}},
                                 Inputs{{QStringLiteral("A0"), 1e-300}, {QStringLiteral("A1"), -100000}}}
                << inPlace;
        }
    }
    void ioRepliesFollowTheMaps()
    {
        using Maps = QList<QMap<QString, double>>;
        // QFETCH is a macro, so the type goes through an alias: the comma in the map's template
        // arguments would split it.
        QFETCH(Maps, answers);
        QFETCH(bool, inPlace);
        QList<QJsonArray> perLine;
        for (int i = 1; i <= answers.size(); ++i)
            perLine.append(QJsonArray{ioEvent(i, ioRequest(10))});
        perLine.append(QJsonArray{stepEvent(10)});
        Fake fake(lines({readyLine}), perLine);
        AvrSimulator sim;
        int asked = 0;
        // Lives across the handler's calls. In the in-place rows one map object is changed and
        // returned each time; in the others each answer is a map of its own taken from the list.
        QMap<QString, double> held;
        sim.setIoInputsHandler([&](const AvrSimulator::IoRequest &) {
            const QMap<QString, double> &next = answers.at(asked++);
            if (!inPlace)
                return next;
            // as the workspace does: values that move written into the map it keeps
            for (auto it = held.begin(); it != held.end();)
                it = next.contains(it.key()) ? std::next(it) : held.erase(it);
            for (auto it = next.begin(); it != next.end(); ++it) {
                // Entries whose bits did not change are left alone. The bytes are compared instead
                // of the values, so that 0.0 turning into -0.0 counts as a change and is written;
                // with == the map would keep the old sign.
                const auto at = held.constFind(it.key());
                if (at == held.cend() || std::memcmp(&at.value(), &it.value(), sizeof(double)) != 0)
                    held.insert(it.key(), it.value());
            }
            return held;
        });
        QVERIFY(startReady(sim, fake));
        QSignalSpy stepped(&sim, &AvrSimulator::stepped);
        sim.step(10 * answers.size() + 10, {}, false);
        QVERIFY(stepped.wait(60000));
        const QList<QByteArray> got = fake.rawReceived();
        QCOMPARE(got.size(), answers.size() + 1);
        for (int i = 0; i < answers.size(); ++i) {
            // Byte for byte what a JSON document of the reply gives.
            QJsonObject inputs;
            for (auto it = answers.at(i).begin(); it != answers.at(i).end(); ++it)
                inputs.insert(it.key(), it.value());
            const QJsonObject reply{{QStringLiteral("inputs"), inputs},
                                    {QStringLiteral("op"), QStringLiteral("io-reply")},
                                    {QStringLiteral("requestId"), i + 1}};
            QCOMPARE(got.at(i + 1), json(reply));
        }
    }

    // An io request read from its line names its objects' texts: the same
    // text, the same id; another text, another. One the general reader
    // took (no "cycle") names none.
    void ioRequestsNameTheirTexts()
    {
        // The list repeats `low` at positions 0, 2 and 5 and `high` at 1 and 4, with `both`
        // between them, so an id has to come back after other texts were seen, not only when two
        // requests in a row are alike.
        const QJsonObject low{{QStringLiteral("A4"), 0}}, high{{QStringLiteral("A4"), 5}},
            both{{QStringLiteral("A4"), 0}, {QStringLiteral("A5"), 5}};
        const QList<QJsonObject> outputs{low, high, low, both, high, low};
        QList<QJsonArray> perLine;
        for (int i = 0; i < outputs.size(); ++i) {
            QJsonObject request = ioRequest(10, outputs.at(i));
            // The "cycle" member gives the request the helper's own form, which is what lets the
            // strict reader take it. It grows by 10 with each request, so the lines differ
            // although the pin texts repeat.
            request.insert(QStringLiteral("cycle"), 10 * (i + 1));
            perLine.append(QJsonArray{ioEvent(i + 1, request)});
        }
        // Same pins as `low`, but without "cycle". The ids must be 0 here, the value for "not
        // named": giving it the id of `low` would not be wrong about the pins, but the general
        // reader does not see their text.
        perLine.append(QJsonArray{ioEvent(int(outputs.size()) + 1, ioRequest(10, low))});
        perLine.append(QJsonArray{stepEvent(10)});
        Fake fake(lines({readyLine}), perLine);
        AvrSimulator sim;
        QList<std::pair<std::uint64_t, std::uint64_t>> ids;
        sim.setIoInputsHandler([&](const AvrSimulator::IoRequest &request) {
            ids.append({request.outputsId, request.pullupsId});
            return QMap<QString, double>{{QStringLiteral("A4"), 1.0}};
        });
        QVERIFY(startReady(sim, fake));
        QSignalSpy stepped(&sim, &AvrSimulator::stepped);
        sim.step(10 * (outputs.size() + 1) + 10, {}, false);
        QVERIFY(stepped.wait(60000));
        QCOMPARE(ids.size(), outputs.size() + 1);
        for (qsizetype i = 0; i < outputs.size(); ++i) {
            QVERIFY(ids.at(i).first != 0 && ids.at(i).second != 0);
            QCOMPARE(ids.at(i).second, ids.at(0).second); // the same empty pull-ups
            // Checks each pair in both directions: equal outputs must have equal ids, and
            // different outputs different ones. A handler may then use the id as a key for what it
            // worked out before.
            for (qsizetype j = 0; j < i; ++j)
                QCOMPARE(ids.at(i).first == ids.at(j).first, outputs.at(i) == outputs.at(j));
        }
        QCOMPARE(ids.last(), (std::pair<std::uint64_t, std::uint64_t>(0, 0)));
    }

    void badPinsAfterGoodOnes_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<double>("value");
        QTest::newRow("output above the limit") << QStringLiteral("outputs") << QStringLiteral("D2") << 100000.5;
        QTest::newRow("33-char output") << QStringLiteral("outputs") << QString(33, QLatin1Char('k')) << 1.0;
        QTest::newRow("pull-up above the limit") << QStringLiteral("pullups") << QStringLiteral("D2") << -100001.0;
        QTest::newRow("33-char pull-up") << QStringLiteral("pullups") << QString(33, QLatin1Char('p')) << 0.0;
    }
    // Two requests with equal pin texts are accepted, then a third carries one bad pin. The reader
    // may know the earlier text already, but the third has another text and must be checked in
    // full.
    void badPinsAfterGoodOnes()
    {
        // Pins read from the helper's line are refused after good ones came
        // twice in the same text.
        QFETCH(QString, member);
        QFETCH(QString, pin);
        QFETCH(double, value);
        QList<QJsonArray> perLine;
        for (int i = 0; i < 3; ++i) {
            QJsonObject request = ioRequest(10, {{QStringLiteral("D2"), 5}});
            request.insert(QStringLiteral("cycle"), 10 * (i + 1));
            if (i == 2) {
                // Only the named member gets the bad pin. Where the pin is D2 in "outputs", the
                // insert replaces the good 5 by 100000.5; in the other rows it adds an entry.
                QJsonObject pins = request.value(member).toObject();
                pins.insert(pin, value);
                request.insert(member, pins);
            }
            perLine.append(QJsonArray{ioEvent(i + 1, request)});
        }
        perLine.append(QJsonArray{stepEvent(40)});
        Fake fake(lines({readyLine}), perLine);
        AvrSimulator sim;
        QList<std::pair<std::uint64_t, std::uint64_t>> ids;
        sim.setIoInputsHandler([&](const AvrSimulator::IoRequest &request) {
            ids.append({request.outputsId, request.pullupsId});
            return QMap<QString, double>{{QStringLiteral("A4"), 1.0}};
        });
        QVERIFY(startReady(sim, fake));
        QSignalSpy failed(&sim, &AvrSimulator::failed);
        sim.step(40, {}, false);
        QCOMPARE(waitFailure(sim, failed), QStringLiteral("Некорректный запрос GPIO-интерфейса AVR."));
        QVERIFY(!sim.isRunning());
        // the good ones were read by the helper's-line reader, as one text
        QCOMPARE(ids.size(), 2);
        QVERIFY(ids.at(0).first != 0);
        QCOMPARE(ids.at(1), ids.at(0));
    }

    void badMapsAfterGoodOnes_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<double>("value");
        QTest::newRow("too high") << QStringLiteral("D2") << 1e9;
        QTest::newRow("just above the limit") << QStringLiteral("D2") << 100000.5;
        QTest::newRow("not a number") << QStringLiteral("D2") << double(NAN);
        QTest::newRow("infinite") << QStringLiteral("A0") << double(-INFINITY);
        QTest::newRow("empty name") << QString() << 1.0;
        QTest::newRow("33-char name") << QString(33, QLatin1Char('k')) << 1.0;
    }
    // The handler returns one map that it keeps and spoils it on its second call. The first reply
    // was good, so the client must look at the new content and not rely on having accepted this
    // map before. NaN, infinity, an empty name and one of 33 characters are refused like a value
    // beyond 100,000.
    void badMapsAfterGoodOnes()
    {
        // A map that cannot go to the helper is refused also when the same
        // map, changed in place, gave a good reply before.
        QFETCH(QString, pin);
        QFETCH(double, value);
        Fake fake(lines({readyLine}), {QJsonArray{ioEvent(1, ioRequest(10))}, QJsonArray{ioEvent(2, ioRequest(10))},
                                       QJsonArray{stepEvent(10)}});
        AvrSimulator sim;
        int asked = 0;
        QMap<QString, double> held{{QStringLiteral("A0"), 2.5}, {QStringLiteral("D2"), 5.0}};
        sim.setIoInputsHandler([&](const AvrSimulator::IoRequest &) {
            if (asked++ == 1)
                held.insert(pin, value);
            return held;
        });
        QVERIFY(startReady(sim, fake));
        QSignalSpy failed(&sim, &AvrSimulator::failed);
        sim.step(100, {}, false);
        QCOMPARE(waitFailure(sim, failed), QStringLiteral("Электрическая модель вернула некорректные входы AVR."));
        QCOMPARE(asked, 2);
        QCOMPARE(fake.rawReceived().size(), 2); // the step and the first reply
    }

    // One name above the limit of 256, all with valid names and values, so only the count can be
    // the ground. It is the same limit that bridgeRequests checks for the helper's side.
    void tooManyPinsInAMap()
    {
        Fake fake(lines({readyLine}), {QJsonArray{ioEvent(1, ioRequest(10))}});
        AvrSimulator sim;
        QMap<QString, double> many;
        for (int i = 0; i < 257; ++i)
            many.insert(QStringLiteral("P%1").arg(i), 0);
        sim.setIoInputsHandler([&](const AvrSimulator::IoRequest &) { return many; });
        QVERIFY(startReady(sim, fake));
        QSignalSpy failed(&sim, &AvrSimulator::failed);
        sim.step(100, {}, false);
        QCOMPARE(waitFailure(sim, failed), QStringLiteral("Электрическая модель вернула некорректные входы AVR."));
    }

    // Inputs given to step replace those of the step before and are not merged with them: after A0
    // and D2, the row "a pin added" sends D9 alone. Each row repeats or changes the map between
    // steps, so text kept from one step must not leak into the next.
    void stepLinesFollowTheInputs_data()
    {
        using Inputs = QMap<QString, double>;
        QTest::addColumn<QList<Inputs>>("steps");
        const Inputs a{{QStringLiteral("A0"), 2.5}, {QStringLiteral("D2"), 5}};
        Inputs b = a;
        b.insert(QStringLiteral("A0"), 2.25);
        Inputs withNan = a;
        withNan.insert(QStringLiteral("A1"), std::nan(""));
        QTest::newRow("the same inputs") << QList<Inputs>{a, a, a};
        QTest::newRow("a value changes and returns") << QList<Inputs>{a, b, a};
        // The map in the middle holds D9 only; the expected line for it has no A0 and no D2.
        QTest::newRow("a pin added") << QList<Inputs>{a, Inputs{{QStringLiteral("D9"), 0}}, a};
        QTest::newRow("not a number left out each time") << QList<Inputs>{withNan, withNan, a};
        QTest::newRow("none") << QList<Inputs>{Inputs(), a, Inputs()};
    }
    void stepLinesFollowTheInputs()
    {
        using Inputs = QMap<QString, double>;
        QFETCH(QList<Inputs>, steps);
        QList<QJsonArray> perLine;
        for (int i = 0; i < steps.size(); ++i)
            perLine.append(QJsonArray{stepEvent(1000 + i)});
        Fake fake(lines({readyLine}), perLine);
        AvrSimulator sim;
        // The handler is there to make the request say "reactive": true. No io event is sent in
        // this test, so it is not called.
        sim.setIoHandler([](const QJsonObject &) { return QJsonObject(); });
        QVERIFY(startReady(sim, fake));
        sim.setIoQuantumCycles(320);
        QSignalSpy stepped(&sim, &AvrSimulator::stepped);
        for (int i = 0; i < steps.size(); ++i) {
            // Cycles and "allowPartial" change with each step while the inputs may stay the same,
            // so a line that is used again has to get its other members anew. The wait after each
            // step is needed, because a step asked for during another is dropped.
            sim.step(1000 + i, steps.at(i), i % 2 == 0);
            QTRY_COMPARE_WITH_TIMEOUT(stepped.size(), i + 1, 60000);
        }
        const QList<QByteArray> got = fake.rawReceived();
        QCOMPARE(got.size(), steps.size());
        for (int i = 0; i < steps.size(); ++i) {
            QJsonObject volts;
            for (auto it = steps.at(i).begin(); it != steps.at(i).end(); ++it)
                if (std::isfinite(it.value()))
                    volts.insert(it.key(), it.value());
            const QJsonObject request{{QStringLiteral("op"), QStringLiteral("step")},
                                      {QStringLiteral("cycles"), 1000 + i},
                                      {QStringLiteral("inputs"), volts},
                                      {QStringLiteral("reactive"), true},
                                      {QStringLiteral("ioQuantumCycles"), 320},
                                      {QStringLiteral("allowPartial"), i % 2 == 0}};
            QCOMPARE(got.at(i), json(request));
        }
    }

    // A step's cycles are those of its io exchanges plus those in its last event. With 300 + 200 +
    // 500 the sum is 1000 and agrees with "totalCycles"; a total of 999 does not and ends the run.
    // Fewer cycles than asked for are accepted only when the step allowed it, the event says
    // "yielded" and a total is given. `whole` is read only where no message is expected.
    void cycleAccounting_data()
    {
        QTest::addColumn<quint64>("requested");
        QTest::addColumn<bool>("partial");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("message");
        QTest::addColumn<quint64>("whole");
        const QString incomplete = QStringLiteral("AVR-движок вернул незавершённый шаг без корректного учёта времени.");
        QTest::newRow("bridged 300+200+500")
            << quint64(1000) << false
            << QStringList{ioEvent(1, ioRequest(300)), ioEvent(2, ioRequest(200)), stepEvent(500, 1000)} << QString()
            << quint64(1000);
        QTest::newRow("total 999") << quint64(
            1000) << false << QStringList{ioEvent(1, ioRequest(300)), ioEvent(2, ioRequest(200)), stepEvent(500, 999)}
                                   << QStringLiteral("Не совпадает учёт времени AVR и электрической модели.")
                                   << quint64(0);
        QTest::newRow("short, not yielded")
            << quint64(1000) << false << QStringList{stepEvent(999)} << incomplete << quint64(0);
        QTest::newRow("yield without partial")
            << quint64(1000) << false << QStringList{stepEvent(400, 400, true)} << incomplete << quint64(0);
        QTest::newRow("yield without total")
            << quint64(1000) << true << QStringList{stepEvent(400, -1, true)} << incomplete << quint64(0);
        // A step that ran all the cycles asked for cannot have stopped early, so "yielded" with
        // 1000 of 1000 is refused as a contradiction.
        QTest::newRow("yield with all cycles")
            << quint64(1000) << true << QStringList{stepEvent(1000, 1000, true)} << incomplete << quint64(0);
        QTest::newRow("yield accepted") << quint64(1000) << true << QStringList{stepEvent(400, 400, true)} << QString()
                                        << quint64(400);
        QTest::newRow("zero cycles") << quint64(1000) << false << QStringList{stepEvent(0)} << incomplete << quint64(0);
        QTest::newRow("cycles fraction") << quint64(1000) << false << QStringList{stepEvent(1000.5)}
                                         << QStringLiteral("Некорректное число выполненных тактов AVR.") << quint64(0);
        // More cycles than asked for are accepted without any mark: an instruction that begins
        // before the limit may end after it. The client reports what ran, 1200, and not what it
        // asked for.
        QTest::newRow("over-long step") << quint64(1000) << false << QStringList{stepEvent(1200)} << QString()
                                        << quint64(1200);
    }
    void cycleAccounting()
    {
        QFETCH(quint64, requested);
        QFETCH(bool, partial);
        QFETCH(QStringList, events);
        QFETCH(QString, message);
        QFETCH(quint64, whole);
        QJsonArray first;
        for (const QString &e : events)
            first.append(e);
        // All events of the row are sent after the first line, without waiting for replies to the
        // io requests between them. The client has to work through them in the order they came.
        Fake fake(lines({readyLine}), {first});
        AvrSimulator sim;
        QVERIFY(startReady(sim, fake));
        QSignalSpy failed(&sim, &AvrSimulator::failed);
        QSignalSpy stepped(&sim, &AvrSimulator::stepped);
        sim.step(requested, {}, partial);
        if (message.isEmpty()) {
            QVERIFY(stepped.wait(60000));
            QCOMPARE(sim.lastStepCycles(), whole);
            QVERIFY(!sim.isAwaitingReply());
        } else {
            QCOMPARE(waitFailure(sim, failed), message);
        }
    }

    // The step event has a "serial" member with empty text. Receivers of serialData then get no
    // signal at all, so they need not deal with empty data.
    void stepWithEmptySerialEmitsNone()
    {
        Fake fake(lines({readyLine}), {QJsonArray{stepEvent(100)}});
        AvrSimulator sim;
        QVERIFY(startReady(sim, fake));
        QSignalSpy serial(&sim, &AvrSimulator::serialData);
        QSignalSpy stepped(&sim, &AvrSimulator::stepped);
        sim.step(100, {}, false);
        QVERIFY(stepped.wait(60000));
        QVERIFY(serial.isEmpty());
    }

    // The helper's own message is passed on word for word, without a text of the client's around
    // it. It comes right after the ready event, when no step is running.
    void errorEvent()
    {
        Fake fake(lines({readyLine, QStringLiteral(R"({"event":"error","message":"Плохо"})")}));
        AvrSimulator sim;
        QSignalSpy failed(&sim, &AvrSimulator::failed);
        sim.start(fake.elf, QStringLiteral("uno"), 16000000);
        QCOMPARE(waitFailure(sim, failed), QStringLiteral("Плохо"));
    }

    void processEnd_data()
    {
        QTest::addColumn<QString>("stderrText");
        QTest::addColumn<QString>("message");
        QTest::newRow("exit 3 with x") << QStringLiteral("x") << QStringLiteral("AVR-движок завершился (3). x");
        // 4000 times a and then 16,000 times b: if the last 16,000 bytes are kept, no a is left in
        // the message. Keeping the first ones would lose the lines printed just before the end,
        // which tell why the helper stopped.
        QString big = QString(4000, QLatin1Char('a')) + QString(16000, QLatin1Char('b'));
        QTest::newRow("20000 bytes keep the last 16000")
            << big << QStringLiteral("AVR-движок завершился (3). ") + big.right(16000);
    }
    void processEnd()
    {
        QFETCH(QString, stderrText);
        QFETCH(QString, message);
        // The pause between the error output and the exit keeps the two apart in time, so the text
        // can be read before the end is noticed. No ready event is sent: the helper ends while the
        // client is still starting.
        Fake fake(QJsonArray{QJsonObject{{QStringLiteral("stderr"), stderrText}},
                             QJsonObject{{QStringLiteral("sleep"), 100}}, QJsonObject{{QStringLiteral("exit"), 3}}});
        AvrSimulator sim;
        QSignalSpy failed(&sim, &AvrSimulator::failed);
        sim.start(fake.elf, QStringLiteral("uno"), 16000000);
        QCOMPARE(waitFailure(sim, failed), message);
        QCOMPARE(failed.size(), 1);
        QVERIFY(!sim.isAwaitingReply());
    }

    // Ending the process is what was asked for, so it must not be reported as the helper's
    // failure. The event loop is turned once after stop, since a late notice of the process's end
    // would be delivered there.
    void stopReportsNothing()
    {
        Fake fake(lines({readyLine}));
        AvrSimulator sim;
        QVERIFY(startReady(sim, fake));
        QSignalSpy failed(&sim, &AvrSimulator::failed);
        sim.stop();
        QVERIFY(!sim.isRunning());
        QCoreApplication::processEvents();
        QVERIFY(failed.isEmpty());
    }

    void stopDropsUnreadOutput()
    {
        // The helper's io event is still in the pipe when the run stops: the
        // stop reads it while the helper ends, and must not judge it.
        Fake fake(lines({readyLine}), {{ioEvent(1, ioRequest(1)), QJsonObject{{QStringLiteral("sleep"), 5000}}}});
        AvrSimulator sim;
        QVERIFY(startReady(sim, fake));
        QSignalSpy failed(&sim, &AvrSimulator::failed);
        sim.step(100, {}, false);
        // A blocking sleep instead of a spy's wait: the event loop must not turn, or the io event
        // would be read and answered before stop is called. The helper then sleeps for five
        // seconds and so is still running when it is stopped.
        QThread::msleep(200); // the helper writes; the client reads nothing meanwhile
        sim.stop();
        QVERIFY(!sim.isRunning());
        QCoreApplication::processEvents();
        QVERIFY(failed.isEmpty());
    }

    // The scale is set before start, since the wait for the ready event is the one meant to run
    // out here. With waits cut to a hundredth the test ends quickly; init() puts the scale back
    // for the next one.
    void silentHelperTimesOut()
    {
        studio::arduino::setWaitScale(0.01);
        Fake fake({});
        AvrSimulator sim;
        QSignalSpy failed(&sim, &AvrSimulator::failed);
        sim.start(fake.elf, QStringLiteral("uno"), 16000000);
        QCOMPARE(waitFailure(sim, failed), QStringLiteral("AVR-движок не ответил вовремя."));
    }

    void bridgeLongerThanReplyTimer()
    {
        // io requests keep coming for longer than the (scaled) 10 s of one step
        QJsonArray slow;
        // Forty requests at 10 ms each take 400 ms, while the 10 s limit for a step is scaled to
        // 100 ms. Their cycles add up to 40 of the 100 asked for, so nothing else can end the step
        // first. If each request started the limit anew, the run would live on to the last of
        // them.
        for (int i = 1; i <= 40; ++i) {
            slow.append(ioEvent(i, ioRequest(1)));
            slow.append(QJsonObject{{QStringLiteral("sleep"), 10}});
        }
        Fake fake(lines({readyLine}), {slow});
        AvrSimulator sim;
        QVERIFY(startReady(sim, fake));
        // Set only once the helper is ready, so that launching the script still has the full time.
        studio::arduino::setWaitScale(0.01);
        QSignalSpy failed(&sim, &AvrSimulator::failed);
        sim.step(100, {}, false);
        QCOMPARE(waitFailure(sim, failed), QStringLiteral("AVR-движок не ответил вовремя."));
    }

    // The real helper.
    // The request handler is given what the object handler is given, and
    // the same reply goes back, for lines in the helper's own form (read
    // strictly) and in any other (read as JSON).
    void requestHandlerSeesTheObject_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("message");
        const QString gpio = QStringLiteral("Некорректный запрос GPIO-интерфейса AVR.");
        // Both markers are filled by one call of arg with two texts, so a percent sign in the
        // first would not be taken for a marker when the second is put in.
        const QString form = QStringLiteral(
            "{\"event\":\"io\",\"request\":{\"cycle\":40,\"cycles\":40,\"outputs\":%1,\"pullups\":%2},\"requestId\":3}");
        const QString pins = QStringLiteral("{\"A0\":1.9999999952,\"D13\":5,\"D9\":-0.5}");
        QTest::newRow("helper's form") << form.arg(pins, QStringLiteral("{\"D2\":5}")) << QString();
        QTest::newRow("no pins") << form.arg(QStringLiteral("{}"), QStringLiteral("{}")) << QString();
        QTest::newRow("minus zero") << form.arg(QStringLiteral("{\"D9\":-0}"), QStringLiteral("{\"D2\":-0.0}"))
                                    << QString();
        // The helper's form has its names in sorted order, and "D13" sorts before "D9" because the
        // characters are compared and not the numbers. This row and those after it, with a doubled
        // or escaped name, an exponent or spaces, are valid JSON in another form: they must be
        // accepted with the same pins as the object handler sees.
        QTest::newRow("names unordered") << form.arg(QStringLiteral("{\"D9\":1,\"D13\":2}"), QStringLiteral("{}"))
                                         << QString();
        QTest::newRow("a name twice") << form.arg(QStringLiteral("{\"D9\":1,\"D9\":2}"), QStringLiteral("{}"))
                                      << QString();
        // The escape stands for the digit 9, so the handler must be given the name D9 and not the
        // six characters of the escape.
        QTest::newRow("an escaped name") << form.arg(QStringLiteral("{\"D\\u0039\":1}"), QStringLiteral("{}"))
                                         << QString();
        QTest::newRow("an exponent") << form.arg(QStringLiteral("{\"D9\":5e0}"), QStringLiteral("{}")) << QString();
        QTest::newRow("spaces") << QStringLiteral(
            "{ \"event\": \"io\", \"request\": {\"cycles\": 40, \"outputs\": {\"D9\": 5},"
            " \"pullups\": {}}, \"requestId\": 3}")
                                << QString();
        QTest::newRow("without cycle") << ioEvent(3, ioRequest(40, {{QStringLiteral("D9"), 5}})) << QString();
        QTest::newRow("33-char name") << form.arg(QStringLiteral("{\"%1\":1}").arg(QString(33, QLatin1Char('k'))),
                                                  QStringLiteral("{}"))
                                      << gpio;
        QTest::newRow("100000.5") << form.arg(QStringLiteral("{\"D1\":100000.5}"), QStringLiteral("{}")) << gpio;
        QTest::newRow("-100000") << form.arg(QStringLiteral("{}"), QStringLiteral("{\"D1\":-100000}")) << QString();
        QTest::newRow("cycles fraction") << QStringLiteral(
            "{\"event\":\"io\",\"request\":{\"cycle\":1,\"cycles\":1.5,\"outputs\":{},\"pullups\":{}},\"requestId\":3}")
                                         << gpio;
        QTest::newRow("id 0") << QStringLiteral(
            "{\"event\":\"io\",\"request\":{\"cycle\":1,\"cycles\":1,\"outputs\":{},\"pullups\":{}},\"requestId\":0}")
                              << gpio;
        QStringList many;
        // The numbers are padded to three digits so that P000 to P256 are in sorted order as they
        // stand. The row then fails for its count and not for its form; with the last name
        // removed, 256 of them pass.
        for (int i = 0; i < 257; ++i)
            many << QStringLiteral("\"P%1\":0").arg(i, 3, 10, QLatin1Char('0'));
        QTest::newRow("257 outputs") << form.arg(QLatin1Char('{') + many.join(QLatin1Char(',')) + QLatin1Char('}'),
                                                 QStringLiteral("{}"))
                                     << gpio;
        many.removeLast();
        QTest::newRow("256 outputs") << form.arg(QLatin1Char('{') + many.join(QLatin1Char(',')) + QLatin1Char('}'),
                                                 QStringLiteral("{}"))
                                     << QString();
    }
    void requestHandlerSeesTheObject()
    {
        QFETCH(QString, event);
        QFETCH(QString, message);
        const QJsonObject answer{
            {QStringLiteral("inputs"), QJsonObject{{QStringLiteral("A0"), 2.5}, {QStringLiteral("D2"), 0}}}};
        // Index 0 holds the run with the object handler, index 1 the one with the request handler.
        // Both get the same event and give the same inputs, so the lines the helper received can
        // be compared directly.
        QList<QByteArray> replies[2];
        QJsonObject objectSeen;
        QMap<QString, double> pinsSeen[2];
        double cyclesSeen = -1;
        for (int form = 0; form < 2; ++form) {
            Fake fake(lines({readyLine}), {QJsonArray{event}, QJsonArray{stepEvent(60)}});
            AvrSimulator sim;
            if (form == 0) {
                sim.setIoHandler([&](const QJsonObject &request) {
                    objectSeen = request;
                    return answer;
                });
            } else {
                sim.setIoRequestHandler([&](const AvrSimulator::IoRequest &request) {
                    cyclesSeen = request.cycles;
                    // The lists come as pointers to sequences of name and value. They are copied
                    // into maps here, inside the handler, so that the test does not hold on to
                    // them after the call.
                    const studio::arduino::AvrPinValues *lists[2] = {request.outputs, request.pullups};
                    for (int k = 0; k < 2; ++k)
                        for (const auto &[name, v] : *lists[k]) {
                            const QString key = QString::fromUtf8(name.data(), qsizetype(name.size()));
                            // A map would hide a name that the list holds twice. The marker key
                            // makes the comparison of the keys below fail in that case, since the
                            // JSON object has no such key.
                            if (pinsSeen[k].contains(key))
                                pinsSeen[k].insert(QStringLiteral("<twice>"), 0);
                            pinsSeen[k].insert(key, v);
                        }
                    return answer.value(QStringLiteral("inputs")).toObject();
                });
            }
            QVERIFY(startReady(sim, fake));
            QSignalSpy failed(&sim, &AvrSimulator::failed);
            QSignalSpy stepped(&sim, &AvrSimulator::stepped);
            sim.step(100, {}, false);
            if (!message.isEmpty()) {
                QCOMPARE(waitFailure(sim, failed), message);
                continue;
            }
            QVERIFY(stepped.wait(60000));
            QCOMPARE(sim.lastStepCycles(), quint64(100));
            replies[form] = fake.rawReceived();
        }
        if (!message.isEmpty())
            return;
        QCOMPARE(replies[1], replies[0]);
        // Compared by bits, as == would let 0.0 pass for -0.0. The "minus zero" row depends on
        // this for its pins.
        QVERIFY(std::bit_cast<quint64>(cyclesSeen)
                == std::bit_cast<quint64>(objectSeen.value(QStringLiteral("cycles")).toDouble()));
        const QString members[2] = {QStringLiteral("outputs"), QStringLiteral("pullups")};
        for (int k = 0; k < 2; ++k) {
            const QJsonObject object = objectSeen.value(members[k]).toObject();
            QCOMPARE(pinsSeen[k].keys(), object.keys());
            for (auto it = object.begin(); it != object.end(); ++it)
                QVERIFY2(std::bit_cast<quint64>(pinsSeen[k].value(it.key()))
                             == std::bit_cast<quint64>(it.value().toDouble()),
                         qPrintable(it.key()));
        }
    }

    void realHelperBlinkIo()
    {
        useRealHelper();
        const QString elf = QStringLiteral(KV_AVR_FIRMWARE_DIR "/blink_atmega328p.elf");
        if (!QFileInfo::exists(elf))
            QSKIP("no AVR test firmware (avr-gcc missing)");
        AvrSimulator sim;
        QList<quint64> ioCycles;
        QList<double> d13;
        // The handler only records cycles and D13's level and gives a constant input. At a quantum
        // of 320 cycles it is called every 20 microseconds of the board's time.
        sim.setIoHandler([&](const QJsonObject &request) {
            ioCycles << quint64(request.value(QStringLiteral("cycles")).toDouble());
            d13 << request.value(QStringLiteral("outputs")).toObject().value(QStringLiteral("D13")).toDouble();
            return QJsonObject{{QStringLiteral("inputs"), QJsonObject{{QStringLiteral("D2"), 5.0}}}};
        });
        sim.setIoQuantumCycles(320);
        QSignalSpy ready(&sim, &AvrSimulator::ready);
        QSignalSpy failed(&sim, &AvrSimulator::failed);
        sim.start(elf, QStringLiteral("uno"), 16000000);
        QVERIFY(ready.wait(180000));
        QCOMPARE(sim.frequency(), quint64(16000000));
        QSignalSpy stepped(&sim, &AvrSimulator::stepped);
        sim.step(64000, {}, true); // 4 ms
        QVERIFY2(stepped.wait(180000), qPrintable(failed.isEmpty() ? QString() : failed.first().first().toString()));
        QVERIFY(failed.isEmpty());
        // 64,000 cycles at 320 per exchange make 200 requests; two fewer are allowed for, as the
        // last stretch is reported by the step's end and not by a request.
        QVERIFY(ioCycles.size() >= 64000 / 320 - 2);
        quint64 sum = 0;
        for (quint64 c : ioCycles)
            sum += c;
        // The cycles given with `stepped` are only those after the last exchange. The whole step
        // is their sum with the exchanges' cycles, and lastStepCycles has to give that sum.
        QCOMPARE(sim.lastStepCycles(), sum + stepped.first().at(1).value<quint64>());
        // D13 toggles every millisecond: both levels are seen
        QVERIFY(d13.contains(0.0));
        // The output arrives as a voltage, so the high level is tested against a threshold and not
        // for an exact 5.
        QVERIFY(std::any_of(d13.begin(), d13.end(), [](double v) { return v > 4.0; }));
    }

    // The same run over the shared exchange and over the pipes: every
    // request the handlers got, every reply and step the same.
    void realHelperSameRunBothWays_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("io");
        QTest::newRow("io exchanges") << QStringLiteral("blink_atmega328p.elf") << true;
        QTest::newRow("adc inputs") << QStringLiteral("adc_port_atmega328p.elf") << true;
        QTest::newRow("i2c transfers") << QStringLiteral("twi_atmega328p.elf") << false;
    }
    void realHelperSameRunBothWays()
    {
        QFETCH(QString, image);
        QFETCH(bool, io);
        const QString elf = realHelperFirmware(image);
        if (elf.isEmpty())
            QSKIP("no AVR test firmware (avr-gcc missing)");
        // Indexed by the bool of the loop: 0 is the run over the pipes, 1 the one over shared
        // memory. Each holds the requests and steps in the order they came.
        QList<QByteArray> seen[2];
        for (const bool offered : {false, true}) {
            QList<QByteArray> &log = seen[offered];
            AvrSimulator sim;
            sim.setSharedExchangeOffered(offered);
            // The answers depend on the number of the call: A0 goes from 1.0 to 4.0 in steps of
            // 0.5 and starts over, the i2c data counts through 16 values. A request lost or
            // doubled on one of the ways would change the answers after it, and the logs would
            // part from there on.
            int n = 0;
            if (io) {
                sim.setIoHandler([&](const QJsonObject &request) {
                    log << "io " + json(request);
                    const double a0 = 1.0 + (n++ % 7) * 0.5;
                    return QJsonObject{{QStringLiteral("inputs"),
                                        QJsonObject{{QStringLiteral("A0"), a0}, {QStringLiteral("D2"), 5.0}}}};
                });
                sim.setIoQuantumCycles(320);
            }
            sim.setI2cHandler([&](const QJsonObject &request) {
                log << "i2c " + json(request);
                return QJsonObject{{QStringLiteral("ack"), true}, {QStringLiteral("data"), 0x40 + (n++ % 16)}};
            });
            QSignalSpy ready(&sim, &AvrSimulator::ready);
            QSignalSpy failed(&sim, &AvrSimulator::failed);
            sim.start(elf, QStringLiteral("uno"), 16000000);
            QVERIFY(ready.wait(180000));
            // Makes sure that the offer was really taken. Otherwise both runs could use the pipes
            // and agree without testing anything.
            QCOMPARE(sim.isExchangeShared(), offered);
            connect(&sim, &AvrSimulator::stepped, &sim, [&](const QMap<QString, double> &outputs, quint64 cycles) {
                QJsonObject pins;
                for (auto it = outputs.begin(); it != outputs.end(); ++it)
                    pins.insert(it.key(), it.value());
                log << "step " + QByteArray::number(cycles) + ' ' + QByteArray::number(sim.lastStepCycles()) + ' '
                           + json(pins);
            });
            QSignalSpy stepped(&sim, &AvrSimulator::stepped);
            // Three steps of 48,000 cycles are 9 ms of the board's time and, at a quantum of 320,
            // some 150 io requests each. The lower bounds after the loop keep two empty logs from
            // passing as equal.
            for (int i = 0; i < 3; ++i) {
                sim.step(48000, {{QStringLiteral("A0"), 2.0}}, true);
                QVERIFY2(stepped.wait(180000),
                         qPrintable(failed.isEmpty() ? QString() : failed.first().first().toString()));
            }
            QVERIFY(failed.isEmpty());
        }
        QVERIFY(seen[0].size() > (io ? 100 : 8));
        QCOMPARE(seen[1], seen[0]);
    }

    // Requests answered apart, on another thread while this one waits, are
    // the requests and replies of a run read here alone; the step's end
    // stays for the read. A handler that throws there ends the run with
    // its message once the owner takes over again.
    void realHelperServedApart_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("io");
        QTest::addColumn<bool>("throwing");
        QTest::newRow("io exchanges") << QStringLiteral("blink_atmega328p.elf") << true << false;
        QTest::newRow("i2c transfers") << QStringLiteral("twi_atmega328p.elf") << false << false;
        QTest::newRow("a handler throws apart") << QStringLiteral("blink_atmega328p.elf") << true << true;
    }
    void realHelperServedApart()
    {
        QFETCH(QString, image);
        QFETCH(bool, io);
        QFETCH(bool, throwing);
        const QString elf = realHelperFirmware(image);
        if (elf.isEmpty())
            QSKIP("no AVR test firmware (avr-gcc missing)");
        QList<QByteArray> seen[2];
        for (const bool apart : {false, true}) {
            QList<QByteArray> &log = seen[apart];
            AvrSimulator sim;
            // Counted by whichever thread runs the handlers and read by this one while it waits,
            // so they have to be atomic. The log needs no lock: while the other thread serves,
            // this one only looks at the counters, and the join comes before it goes on.
            std::atomic<int> calls{0}, elsewhere{0};
            const auto called = [&] {
                ++calls;
                if (QThread::currentThread() != sim.thread())
                    ++elsewhere;
                // Throws only on the other thread. The exception must be caught over there, as one
                // that leaves a std::thread's function ends the program, and be reported by the
                // owner later.
                if (throwing && apart && QThread::currentThread() != sim.thread())
                    throw std::runtime_error("apart");
            };
            if (io) {
                sim.setIoRequestHandler([&](const AvrSimulator::IoRequest &request) {
                    called();
                    QByteArray line = "io " + QByteArray::number(request.cycles);
                    for (const auto &[name, v] : *request.outputs)
                        line += ' ' + QByteArray(name.data(), qsizetype(name.size())) + '=' + QByteArray::number(v);
                    log << line;
                    return QJsonObject{{QStringLiteral("D2"), 1.0 + (calls % 7) * 0.5}};
                });
                sim.setIoQuantumCycles(320);
            }
            sim.setI2cHandler([&](const QJsonObject &request) {
                called();
                log << "i2c " + json(request);
                return QJsonObject{{QStringLiteral("ack"), true}, {QStringLiteral("data"), 0x40 + (calls % 16)}};
            });
            QSignalSpy ready(&sim, &AvrSimulator::ready);
            QSignalSpy failed(&sim, &AvrSimulator::failed);
            sim.start(elf, QStringLiteral("uno"), 16000000);
            QVERIFY(ready.wait(180000));
            QVERIFY(sim.isExchangeShared());
            connect(&sim, &AvrSimulator::stepped, &sim, [&](const QMap<QString, double> &, quint64 cycles) {
                log << "step " + QByteArray::number(cycles) + ' ' + QByteArray::number(sim.lastStepCycles());
            });
            QSignalSpy stepped(&sim, &AvrSimulator::stepped);
            for (int i = 0; i < 3 && failed.isEmpty(); ++i) {
                sim.step(48000, {}, true);
                if (apart) {
                    // the first few requests of the step answered over there
                    std::atomic<bool> stop{false}, returned{false};
                    const int before = calls;
                    // The thread serves one step and is joined before the next is asked for. The
                    // flags live outside it and are captured by reference, so the join also has to
                    // come before they go out of scope.
                    std::thread other([&] {
                        sim.serveApart(stop);
                        returned = true;
                    });
                    // until five requests or the step's end came there
                    const QDeadlineTimer guard(60000);
                    // serveApart may return by itself when the step's end comes, which it leaves
                    // for the owner. Without the look at `returned` this loop would then wait for
                    // requests that cannot come, until the guard's minute was over.
                    while (calls < before + 5 && !returned && !guard.hasExpired())
                        QThread::usleep(50);
                    stop = true;
                    other.join();
                    // Called only after the join, so that the two threads do not use the simulator
                    // at the same time. From here on the owner's event loop reads again: the rest
                    // of the step's requests and its end come through the wait below.
                    sim.finishApart();
                    // `stepped` will not come for a step whose handler threw. The failure is
                    // checked right after the loop without another turn of the event loop, so
                    // finishApart itself has to have reported it.
                    if (throwing)
                        break;
                }
                QVERIFY2(stepped.wait(180000),
                         qPrintable(failed.isEmpty() ? QString() : failed.first().first().toString()));
            }
            if (throwing && apart) {
                QCOMPARE(failed.size(), 1);
                QCOMPARE(failed.first().first().toString(),
                         QStringLiteral("Ошибка электрической модели AVR: ") + QStringLiteral("apart"));
                QVERIFY(!sim.isRunning());
                QVERIFY(elsewhere > 0);
                continue;
            }
            QVERIFY(failed.isEmpty());
            // The count of calls made off the owner's thread shows that the other thread did take
            // part. In the plain run both this count and the simulator's own must be zero.
            QCOMPARE(elsewhere > 0, apart);
            QCOMPARE(sim.apartExchanges() > 0, apart);
            QCOMPARE(sim.apartSteps(), 0); // `stepped` has a receiver here
        }
        if (throwing)
            return;
        QVERIFY(seen[0].size() > 8);
        QCOMPARE(seen[1], seen[0]);
    }

    // With a step handler and nothing connected to `stepped`, the steps'
    // ends are taken apart too: the handler asks for the next step there,
    // and the requests, replies and steps are those of a run read here
    // alone. After finishApart the owner reads on from where it was left.
    void realHelperStepsApart_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("io");
        QTest::newRow("io exchanges") << QStringLiteral("blink_atmega328p.elf") << true;
        QTest::newRow("i2c transfers") << QStringLiteral("twi_atmega328p.elf") << false;
    }
    void realHelperStepsApart()
    {
        QFETCH(QString, image);
        QFETCH(bool, io);
        const QString elf = realHelperFirmware(image);
        if (elf.isEmpty())
            QSKIP("no AVR test firmware (avr-gcc missing)");
        constexpr int steps = 8;
        QList<QByteArray> seen[2];
        for (const bool apart : {false, true}) {
            // Written by the step and request handlers on whichever thread they run. Only one
            // thread serves at a time, and the join lies between the two, so the order of entries
            // is the order of the run.
            QList<QByteArray> &log = seen[apart];
            AvrSimulator sim;
            std::atomic<int> calls{0}, done{0}, stepsElsewhere{0};
            if (io) {
                sim.setIoRequestHandler([&](const AvrSimulator::IoRequest &request) {
                    ++calls;
                    QByteArray line = "io " + QByteArray::number(request.cycles);
                    for (const auto &[name, v] : *request.outputs)
                        line += ' ' + QByteArray(name.data(), qsizetype(name.size())) + '=' + QByteArray::number(v);
                    log << line;
                    return QJsonObject{{QStringLiteral("D2"), 1.0 + (calls % 7) * 0.5}};
                });
                sim.setIoQuantumCycles(320);
            }
            sim.setI2cHandler([&](const QJsonObject &request) {
                ++calls;
                log << "i2c " + json(request);
                return QJsonObject{{QStringLiteral("ack"), true}, {QStringLiteral("data"), 0x40 + (calls % 16)}};
            });
            // The step handler takes the place of a receiver of `stepped`. It asks for the next
            // step from within the report of the last, so the run goes on without the owner's
            // event loop for as long as the other thread serves.
            sim.setStepHandler([&](const QMap<QString, double> &outputs, quint64 cycles) {
                QJsonObject pins;
                for (auto it = outputs.begin(); it != outputs.end(); ++it)
                    pins.insert(it.key(), it.value());
                log << "step " + QByteArray::number(cycles) + ' ' + QByteArray::number(sim.lastStepCycles()) + ' '
                           + json(pins);
                if (QThread::currentThread() != sim.thread())
                    ++stepsElsewhere;
                // The first step is asked for below and seven more here, which makes eight. A0
                // rises by 0.25 with each step, so a step done twice or left out would show in the
                // requests and outputs that follow.
                if (++done < steps)
                    sim.step(24000, {{QStringLiteral("A0"), 1.0 + done * 0.25}}, true);
            });
            // No spy on `stepped` here, unlike in the other tests: a spy is a receiver, and with
            // one connected the steps' ends stay with the owner.
            QSignalSpy ready(&sim, &AvrSimulator::ready);
            QSignalSpy failed(&sim, &AvrSimulator::failed);
            sim.start(elf, QStringLiteral("uno"), 16000000);
            QVERIFY(ready.wait(180000));
            QVERIFY(sim.isExchangeShared());
            sim.step(24000, {{QStringLiteral("A0"), 1.0}}, true);
            if (apart) {
                std::atomic<bool> stop{false}, returned{false};
                std::thread other([&] {
                    sim.serveApart(stop);
                    returned = true;
                });
                // until half the steps ended over there
                const QDeadlineTimer guard(120000);
                // Waits for four of the eight steps and leaves the rest to the owner, so that both
                // the work apart and the return from it are covered. The other thread may get
                // further before it sees the stop, which is why the check below asks for at least
                // half.
                while (done < steps / 2 && !returned && !guard.hasExpired())
                    QThread::usleep(50);
                stop = true;
                other.join();
                sim.finishApart();
            }
            // The steps still to come are read by this thread's event loop, which the macro turns.
            // When all eight ended apart it is true at once.
            QTRY_VERIFY_WITH_TIMEOUT(done == steps || !failed.isEmpty(), 180000);
            QVERIFY2(failed.isEmpty(), qPrintable(failed.isEmpty() ? QString() : failed.first().first().toString()));
            QVERIFY(sim.isRunning());
            QCOMPARE(stepsElsewhere >= steps / 2, apart);
            // The simulator's own count must agree with what the handler saw, step by step, and be
            // zero in the run without a second thread.
            QCOMPARE(sim.apartSteps(), qint64(stepsElsewhere));
        }
        QVERIFY(seen[0].size() > steps);
        QCOMPARE(seen[1], seen[0]);
    }

    // A run whose next step is asked for from each step's report, as the
    // circuit page asks for it, answers thousands of io requests without a
    // pause: the event loop still turns meanwhile (a zero timer fires
    // between the requests of the run), whichever way the lines go.
    void realHelperLetsTheLoopTurn_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::newRow("shared exchange") << true;
        QTest::newRow("pipes") << false;
    }
    void realHelperLetsTheLoopTurn()
    {
        QFETCH(bool, shared);
        useRealHelper();
        const QString elf = QStringLiteral(KV_AVR_FIRMWARE_DIR "/blink_atmega328p.elf");
        if (!QFileInfo::exists(elf))
            QSKIP("no AVR test firmware (avr-gcc missing)");
        AvrSimulator sim;
        sim.setSharedExchangeOffered(shared);
        int turns = 0;
        // One entry for each request: the number of timer turns seen so far. A run that held the
        // event loop from the first request to the last would give the same number throughout.
        QList<int> turnsAtRequest;
        sim.setIoRequestHandler([&](const AvrSimulator::IoRequest &) {
            turnsAtRequest << turns;
            return QJsonObject{{QStringLiteral("D2"), 5.0}};
        });
        sim.setIoQuantumCycles(320);
        QSignalSpy ready(&sim, &AvrSimulator::ready);
        QSignalSpy failed(&sim, &AvrSimulator::failed);
        sim.start(elf, QStringLiteral("uno"), 16000000);
        QVERIFY(ready.wait(180000));
        QCOMPARE(sim.isExchangeShared(), shared);
        constexpr int steps = 40; // 0.4 s of the board's time, 20,000 io requests
        int done = 0;
        // The next step is asked for while the last one's end is still being reported, so the run
        // itself leaves no gap in which the loop would turn of its own accord.
        connect(&sim, &AvrSimulator::stepped, &sim, [&] {
            if (++done < steps)
                sim.step(160000, {}, true);
        });
        QTimer turn;
        // A timer with interval 0 fires on each turn of the event loop, so its count measures the
        // turns themselves and not the time that passed.
        turn.setInterval(0);
        connect(&turn, &QTimer::timeout, &sim, [&] { ++turns; });
        turn.start();
        sim.step(160000, {}, true);
        QTRY_VERIFY_WITH_TIMEOUT(done == steps || !failed.isEmpty(), 180000);
        QVERIFY2(failed.isEmpty(), qPrintable(failed.isEmpty() ? QString() : failed.first().first().toString()));
        // 40 steps of 160,000 cycles at 320 per request are 20,000 requests; one per step may be
        // taken up by the step's end, which leaves at least 19,960.
        QVERIFY(turnsAtRequest.size() >= steps * 160000 / 320 - steps);
        QVERIFY2(turnsAtRequest.last() > turnsAtRequest.first(),
                 qPrintable(QStringLiteral("%1 turns").arg(turnsAtRequest.last() - turnsAtRequest.first())));
    }

    // A helper killed while its io request is answered ends the run with the
    // same message whichever way the lines went.
    void realHelperKilledMidExchange()
    {
        useRealHelper();
        const QString elf = QStringLiteral(KV_AVR_FIRMWARE_DIR "/blink_atmega328p.elf");
        if (!QFileInfo::exists(elf))
            QSKIP("no AVR test firmware (avr-gcc missing)");
        QString messages[2];
        for (const bool offered : {false, true}) {
            AvrSimulator sim;
            sim.setSharedExchangeOffered(offered);
            int requests = 0;
            sim.setIoHandler([&](const QJsonObject &) {
                // The third request rather than the first, so that the exchange is well under way.
                // The handler waits until the process is dead before it answers; otherwise the
                // helper might still take the reply and send a fourth request, and the count of
                // three below would not hold.
                if (++requests == 3) {
                    const pid_t pid = helperChild();
                    if (pid > 0) {
                        ::kill(pid, SIGKILL);
                        killedDead(pid);
                    }
                }
                return QJsonObject{{QStringLiteral("inputs"), QJsonObject{}}};
            });
            sim.setIoQuantumCycles(320);
            QSignalSpy ready(&sim, &AvrSimulator::ready);
            QSignalSpy failed(&sim, &AvrSimulator::failed);
            QSignalSpy stepped(&sim, &AvrSimulator::stepped);
            // The kill is not expected to give a step's end: one failure, no `stepped`, and no
            // request after the third.
            sim.start(elf, QStringLiteral("uno"), 16000000);
            QVERIFY(ready.wait(180000));
            QCOMPARE(sim.isExchangeShared(), offered);
            sim.step(64000, {}, true);
            QVERIFY(failed.wait(180000));
            QCOMPARE(failed.size(), 1);
            QVERIFY(stepped.isEmpty());
            QCOMPARE(requests, 3);
            QVERIFY(!sim.isRunning());
            messages[offered] = failed.first().first().toString();
        }
        // Only the beginning is compared, as the number in brackets comes from how the process
        // ended. The run over shared memory must then give the very same text as the one over the
        // pipes.
        QVERIFY2(messages[0].startsWith(QStringLiteral("AVR-движок завершился (")), qPrintable(messages[0]));
        QCOMPARE(messages[1], messages[0]);
    }

    // The helper's own error event, its last line before it ends, comes
    // before its end whichever way it went.
    void realHelperErrorBothWays()
    {
        useRealHelper();
        const QString elf = QStringLiteral(KV_AVR_FIRMWARE_DIR "/blink_atmega328p.elf");
        if (!QFileInfo::exists(elf))
            QSKIP("no AVR test firmware (avr-gcc missing)");
        for (const bool offered : {false, true}) {
            AvrSimulator sim;
            sim.setSharedExchangeOffered(offered);
            sim.setIoHandler([](const QJsonObject &) {
                return QJsonObject{{QStringLiteral("inputs"), QJsonObject{}}};
            });
            // 160,000 cycles at 30 per exchange are about 5333 exchanges. The helper itself
            // refuses that many and ends after writing its error event.
            sim.setIoQuantumCycles(30); // more exchanges than a step may make
            QSignalSpy ready(&sim, &AvrSimulator::ready);
            QSignalSpy failed(&sim, &AvrSimulator::failed);
            sim.start(elf, QStringLiteral("uno"), 16000000);
            QVERIFY(ready.wait(180000));
            QCOMPARE(sim.isExchangeShared(), offered);
            sim.step(160000, {}, false);
            QVERIFY(failed.wait(180000));
            // Two things happen at once here, the error line and the end of the process. Only the
            // first may be reported; if the end were noticed before the last line was read, the
            // user would get the exit message instead of the reason.
            QCOMPARE(failed.size(), 1);
            QCOMPARE(failed.first().first().toString(),
                     QStringLiteral("Слишком много переключений GPIO за один шаг AVR. Уменьши частоту сигнала."));
        }
    }

    void realHelperI2c()
    {
        useRealHelper();
        const QString elf = QStringLiteral(KV_AVR_FIRMWARE_DIR "/twi_atmega328p.elf");
        if (!QFileInfo::exists(elf))
            QSKIP("no AVR test firmware (avr-gcc missing)");
        AvrSimulator sim;
        QStringList seen;
        sim.setI2cHandler([&](const QJsonObject &request) {
            // Each transfer is kept as its condition and the address in hexadecimal, such as
            // start:3c, which is enough to check the order without the timing.
            seen << request.value(QStringLiteral("condition")).toString() + QLatin1Char(':')
                        + QString::number(request.value(QStringLiteral("address")).toInt(), 16);
            return QJsonObject{{QStringLiteral("ack"), true}, {QStringLiteral("data"), 0x5a}};
        });
        QSignalSpy ready(&sim, &AvrSimulator::ready);
        sim.start(elf, QStringLiteral("uno"), 16000000);
        QVERIFY(ready.wait(180000));
        QSignalSpy stepped(&sim, &AvrSimulator::stepped);
        QSignalSpy failed(&sim, &AvrSimulator::failed);
        // 160,000 cycles are 10 ms at 16 MHz and the most that one request may ask for. The
        // firmware's transfers have to fit into this single step, as the last entry is expected to
        // be the closing stop.
        sim.step(160000, {}, false);
        QVERIFY2(stepped.wait(180000), qPrintable(failed.isEmpty() ? QString() : failed.first().first().toString()));
        // A bus transfer opens with a start and closes with a stop, both for the addressed device,
        // with the writes between them. The reads are answered with 0x5a, but this test does not
        // follow the data.
        QCOMPARE(seen.first(), QStringLiteral("start:3c"));
        QVERIFY(seen.contains(QStringLiteral("write:3c")));
        QCOMPARE(seen.last(), QStringLiteral("stop:3c"));
    }
};

QTEST_GUILESS_MAIN(TestAvrSimulator)
#include "tst_AvrSimulator.moc"
