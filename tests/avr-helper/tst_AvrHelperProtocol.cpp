// The real kelvaris-avr-helper binary as a child process, spoken to in JSON
// lines: command-line errors, request checks, the io and i2c bridges.
#include "arduino/toolchain/AvrSharedChannel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace {

// The folder and the slash are joined to one literal while compiling, so KV_AVR_FIRMWARE_DIR has
// to be defined as a string literal. With a plain word or an unquoted path this line does not
// compile.
QString firmware(const QString &name)
{
    return QStringLiteral(KV_AVR_FIRMWARE_DIR "/") + name;
}

// The list is complete in itself and ends with the value of --board, so a test can append further
// options such as --frequency or --shm behind it without splitting an option from its value.
QStringList unoArgs(const QString &image = QStringLiteral("blink_atmega328p.hex"))
{
    return {QStringLiteral("--elf"), firmware(image), QStringLiteral("--board"), QStringLiteral("uno")};
}

// Broken JSON, an array or empty bytes all come back as an empty object, whose "event" reads as an
// empty string. The loops below rely on that: a timeout is neither "io" nor "i2c", so it falls
// into their last branch and ends them.
QJsonObject parse(const QByteArray &line)
{
    return QJsonDocument::fromJson(line).object();
}

// Compact output holds no line breaks, so the added newline is the single end of the request.
// QJsonObject keeps its keys sorted, therefore equal objects give equal bytes; busRun uses this to
// store i2c requests for comparison.
QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

struct Run
{
    // -1 means that no result was stored yet, and runScript stores -2 when the child crashed. Both
    // differ from the 0 and 1 that the tests expect, so neither can pass for a regular exit.
    int exitCode = -1;
    QList<QJsonObject> events;
    QByteArray rawOut;
};

// Feeds the whole script, closes standard input and collects every line.
Run runScript(const QStringList &args, const QByteArray &script)
{
    // The script is only buffered by write(), and closeWriteChannel() takes effect after the
    // buffered bytes have gone out. The wait then moves input and output together, so a script
    // larger than the pipe does not block against a child that is itself writing.
    QProcess p;
    p.start(QStringLiteral(KV_AVR_HELPER), args);
    p.waitForStarted();
    p.write(script);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    Run r;
    // exitCode() has a meaning only after a normal exit, so a crash is turned into -2 here.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.rawOut = p.readAllStandardOutput();
    // The output ends with a newline, so split() yields an empty last piece, which is skipped.
    // Lines that fail to parse still count as events, as empty objects; a test that cares about
    // the exact text looks at rawOut.
    for (const QByteArray &l : r.rawOut.split('\n'))
        if (!l.isEmpty())
            r.events.append(parse(l));
    return r;
}

// A live conversation with the helper.
class Conversation
{
public:
    explicit Conversation(const QStringList &args)
    {
        process.start(QStringLiteral(KV_AVR_HELPER), args);
        process.waitForStarted();
    }
    // A failed QCOMPARE or QVERIFY returns from the test function at once, often while the helper
    // is still waiting for a request. Killing and reaping it here keeps such a child from
    // outliving its test.
    ~Conversation()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    // Waits until a whole line is buffered, since one read may deliver half a line or several.
    // Lines already buffered are returned without waiting, even after the child has ended, so
    // next() may follow finish(). When the child is gone or silent for 20 seconds the result is an
    // empty object.
    QJsonObject next()
    {
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(20000))
                return {};
        }
        return parse(process.readLine().trimmed());
    }
    void send(const QJsonObject &o) { process.write(json(o)); }
    // Closing standard input is how a conversation ends: between requests the helper takes it as a
    // regular end and exits with 0, while a reply is awaited it reports an error and exits with 1.
    // Output not yet read stays available to next().
    int finish()
    {
        process.closeWriteChannel();
        process.waitForFinished(20000);
        return process.exitCode();
    }
    // Public so that a test can write raw bytes, for instance replies that are wrong on purpose,
    // without going through send().
    QProcess process;
};

// A missing or non-text "message" gives an empty string, so comparing with a non-empty text also
// proves that the event carried a message.
QString messageOf(const QJsonObject &e)
{
    return e.value(QLatin1String("message")).toString();
}

// What a peer that answers every exchange with the step's inputs sees, and
// what the helper reports when it answers them itself.
struct Exchanges
{
    // Holds the bare request objects in order, without the event around them, so that a run with
    // single io events and a run with batched io-log events can be compared directly.
    QJsonArray requests;
    QList<QJsonObject> ends; // step or error events
    int logEvents = 0;
};

// Plays the same steps in one of two modes. Without ioLog each io event is answered with the
// inputs its step started with; with ioLog nothing is answered and the logged requests are
// collected. An event that does not belong to the mode, or an empty one after a timeout, lands in
// `ends` and closes the step.
Exchanges runSteps(const QString &image, const QJsonArray &steps, bool ioLog)
{
    Exchanges x;
    Conversation c(unoArgs(image));
    // Takes the ready event off the output, otherwise it would be filed as the end of the first
    // step.
    c.next();
    for (const QJsonValue &v : steps) {
        QJsonObject step = v.toObject();
        step.insert(QStringLiteral("op"), QStringLiteral("step"));
        step.insert(QStringLiteral("reactive"), true);
        if (ioLog)
            step.insert(QStringLiteral("ioLog"), true);
        c.send(step);
        for (;;) {
            const QJsonObject e = c.next();
            const QString kind = e.value(QLatin1String("event")).toString();
            if (kind == QLatin1String("io") && !ioLog) {
                x.requests.append(e.value(QLatin1String("request")));
                // The reply repeats the step's own inputs, so the pins keep their levels during
                // the step. That is the same situation as in the logged run, which gets no
                // replies, and it is what makes the two lists comparable.
                c.send({{QStringLiteral("op"), QStringLiteral("io-reply")},
                        {QStringLiteral("requestId"), e.value(QLatin1String("requestId"))},
                        {QStringLiteral("inputs"), step.value(QLatin1String("inputs"))}});
            } else if (kind == QLatin1String("io-log") && ioLog) {
                ++x.logEvents;
                // One log event carries a batch of requests. They are flattened here, so where the
                // helper cuts its batches has no influence on the comparison.
                for (const QJsonValue &r : e.value(QLatin1String("requests")).toArray())
                    x.requests.append(r);
            } else {
                x.ends.append(e);
                break;
            }
        }
        // After an error no further step is sent, so the error is the last entry of `ends` and the
        // list may be shorter than the list of steps.
        if (x.ends.last().value(QLatin1String("event")).toString() != QLatin1String("step"))
            break;
    }
    return x;
}

// A conversation as the studio holds it: the shared-memory exchange offered
// (or not), extra arguments after the board's.
class Peer
{
public:
    // prepare() has to run before start(), because the child gets its arguments and its inherited
    // resources at that moment. It works on the local copy of the list, and that copy is what the
    // child is started with. The extra arguments come last, so a test can end the command line
    // with an option that lacks its value.
    Peer(const QStringList &args, bool offer, const QStringList &extra = {})
    {
        QStringList arguments = args;
        channel.prepare(process, arguments, offer);
        process.start(QStringLiteral(KV_AVR_HELPER), arguments + extra);
        process.waitForStarted();
    }
    ~Peer()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    // The ready line, the offer answered by it.
    QByteArray ready()
    {
        // Must be called once before line() and send(), because accept() decides from this answer
        // how the later traffic travels. The ready line is returned but not added to `received`:
        // it differs between a shared and a plain run and would spoil the comparison of the two.
        QByteArray line;
        if (!channel.readLine(process, &line, 20000))
            return {};
        channel.accept(parse(line));
        return line;
    }
    // Returns the raw bytes with their order of keys intact and records them for a later byte
    // comparison. On a timeout or a closed channel the result is empty and nothing is recorded.
    QByteArray line()
    {
        QByteArray l;
        if (!channel.readLine(process, &l, 20000))
            return {};
        received += l;
        return l;
    }
    // The bytes are recorded as handed over, before the channel picks a way for them, so `sent` is
    // independent of whether the exchange is shared.
    void send(const QByteArray &bytes)
    {
        sent += bytes;
        channel.write(process, bytes);
    }
    // Standard input is closed on the process itself, not on the channel, since its end counts as
    // the end of input for the shared exchange too. A crash gives -2, which no test expects.
    int finish()
    {
        process.closeWriteChannel();
        process.waitForFinished(20000);
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }
    QProcess process;
    studio::arduino::AvrSharedChannel channel;
    QByteArray sent, received;
};

// The peer's part: every io event answered with fixed inputs, every i2c
// event acknowledged with 0x5A, until each step's own event.
void converse(Peer &peer, const QList<QByteArray> &steps, int *io, int *i2c)
{
    // The counters are increased and not reset, so the caller passes them in as zero and gets the
    // sum over all steps. A step is sent only after the event that ended the one before it.
    for (const QByteArray &step : steps) {
        peer.send(step);
        for (;;) {
            const QByteArray l = peer.line();
            const QJsonObject e = parse(l);
            const QString kind = e.value(QLatin1String("event")).toString();
            // Read for every event, including those without an id, where it is simply 0 and stays
            // unused.
            const QByteArray id = QByteArray::number(e.value(QLatin1String("requestId")).toInteger());
            if (kind == QLatin1String("io")) {
                ++*io;
                // The reply is written out by hand with its keys in a fixed order, because these
                // very bytes go into `sent` and are compared between the two ways of transport.
                peer.send("{\"inputs\":{\"A0\":2.5,\"D2\":5},\"op\":\"io-reply\",\"requestId\":" + id + "}\n");
            } else if (kind == QLatin1String("i2c")) {
                ++*i2c;
                // 90 is 0x5A in decimal. The byte is sent with every transfer, starts, writes and
                // stops included, where the reply needs no data of its own.
                peer.send("{\"ack\":true,\"data\":90,\"op\":\"i2c-reply\",\"requestId\":" + id + "}\n");
            } else {
                break;
            }
        }
    }
}

// A reactive run of the TWI firmware in which every io event is answered
// with the same inputs and, where `table` is given, every i2c reply carries
// it. The exchanges in request order (io events and bus-log requests alike,
// each with its id), the i2c events and the step's end.
struct BusRun
{
    // Requests with their id placed inside the object, whichever way they were reported, so the
    // lists of two runs can be compared as they are.
    QList<QJsonObject> exchanges;
    QList<QByteArray> i2c;
    QJsonObject end;
    // Counts the exchanges that arrived through a bus log, that is, those the helper answered from
    // the table. Zero means the table was not used.
    int tabled = 0;
    QByteArray ready;
};

// `offer` here means the --bus-table option; shared memory is not offered in either case. The
// offer and the table are separate parameters so that a table can also be sent to a helper that
// was not told to expect one.
BusRun busRun(bool offer, const QByteArray &table)
{
    BusRun run;
    Peer peer(unoArgs(QStringLiteral("twi_atmega328p.hex")), false,
              offer ? QStringList{QStringLiteral("--bus-table")} : QStringList());
    run.ready = peer.ready();
    // Both bus lines, A4 and A5, rest at 5 V. fullBusTable() repeats exactly these inputs, so an
    // answer from the table and an answer over the pipe are the same; a change in one place has to
    // be made in the other as well.
    const QByteArray inputs = "{\"A4\":5,\"A5\":5,\"D2\":5}";
    peer.send("{\"cycles\":160000,\"inputs\":" + inputs + ",\"op\":\"step\",\"reactive\":true}\n");
    for (;;) {
        const QJsonObject e = parse(peer.line());
        const QString kind = e.value(QLatin1String("event")).toString();
        const QByteArray id = QByteArray::number(e.value(QLatin1String("requestId")).toInteger());
        if (kind == QLatin1String("io")) {
            QJsonObject request = e.value(QLatin1String("request")).toObject();
            // In an io event the id stands beside the request, in a bus log it is part of each
            // request. Copying it inside gives both the same shape.
            request.insert(QStringLiteral("requestId"), e.value(QLatin1String("requestId")));
            run.exchanges.append(request);
            peer.send("{\"inputs\":" + inputs + ",\"op\":\"io-reply\",\"requestId\":" + id + "}\n");
        } else if (kind == QLatin1String("bus-log")) {
            for (const QJsonValue &r : e.value(QLatin1String("requests")).toArray()) {
                QJsonObject request = r.toObject();
                // "entry" belongs to the logged form alone. An exchange that was asked has no such
                // field, so it is removed before the lists are compared.
                request.remove(QStringLiteral("entry"));
                run.exchanges.append(request);
                ++run.tabled;
            }
        } else if (kind == QLatin1String("i2c")) {
            // Stored as bytes and without the id of the event. The ids of the other exchanges are
            // compared through `exchanges`.
            run.i2c.append(json(e.value(QLatin1String("request")).toObject()));
            // The table goes out with each i2c reply, not just the first. Exchanges before the
            // first i2c event are therefore asked one by one even when the table is offered.
            QByteArray reply = "{\"ack\":true,\"data\":90,\"op\":\"i2c-reply\",\"requestId\":" + id;
            if (!table.isEmpty())
                reply += ",\"table\":" + table;
            peer.send(reply + "}\n");
        } else {
            // Takes the step event as well as an error or the empty object of a timeout. The
            // callers compare it with the end of another run, so an early end in one of them shows
            // up there.
            run.end = e;
            break;
        }
    }
    peer.finish();
    return run;
}

// Every drive of the two bus pins, each answered with the run's inputs.
QByteArray fullBusTable()
{
    // Builds four entries, low/low, low/pulled, pulled/low and pulled/pulled for SDA and SCL. A
    // size above 1 means that an entry already follows the opening bracket, so a comma is due; the
    // first entry gets none.
    QByteArray table = "[";
    for (const char *sda : {"low", "pulled"}) {
        for (const char *scl : {"low", "pulled"}) {
            if (table.size() > 1)
                table += ',';
            table +=
                QByteArray("{\"inputs\":{\"A4\":5,\"A5\":5,\"D2\":5},\"scl\":\"") + scl + "\",\"sda\":\"" + sda + "\"}";
        }
    }
    return table + ']';
}

} // namespace

// Qt Test finds the tests through the private slots and runs them in the order of declaration. A
// slot whose name ends in _data fills the table for the slot of the same name without it, which
// then runs once for each row. A test that is not declared here is not run.
class TestAvrHelperProtocol : public QObject
{
    Q_OBJECT

private slots:
    void commandLine_data();
    void commandLine();
    void ready_data();
    void ready();
    void requests_data();
    void requests();
    void stepBudget_data();
    void stepBudget();
    void serialQueueLimit();
    void serialEcho_data();
    void serialEcho();
    void oversizedRequest();
    void ioBridge();
    void ioBridgeFailures_data();
    void ioBridgeFailures();
    void deferredSteps();
    void ioLogMatchesAnsweredExchanges_data();
    void ioLogMatchesAnsweredExchanges();
    void i2cExchange();
    void i2cReplyChecks_data();
    void i2cReplyChecks();
    void stdoutCarriesProtocolOnly();
    void powerOnReset();
    void sharedExchangeOffer_data();
    void sharedExchangeOffer();
    void sharedExchangeCarriesTheSameBytes_data();
    void sharedExchangeCarriesTheSameBytes();
    void sharedExchangeInputEnd_data();
    void sharedExchangeInputEnd();
    void busTableOffer_data();
    void busTableOffer();
    void busTableAnswersAsTheStudioWould();
    void busTableBadTables_data();
    void busTableBadTables();
};

void TestAvrHelperProtocol::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QString hex = firmware(QStringLiteral("blink_atmega328p.hex"));
    QTest::newRow("no arguments") << QStringList() << QStringLiteral("Нужны --elf и --board.");
    // An option without its value at the end of the line is treated like a missing option, hence
    // the same message as with no arguments at all.
    QTest::newRow("board last") << QStringList{QStringLiteral("--elf"), hex, QStringLiteral("--board")}
                                << QStringLiteral("Нужны --elf и --board.");
    QTest::newRow("capital Uno") << QStringList{QStringLiteral("--elf"), hex, QStringLiteral("--board"),
                                                QStringLiteral("Uno")}
                                 << QStringLiteral("Неизвестная плата.");
    // The upper limit depends on the board: the mega stops at 16 MHz, while the message for the
    // uno names 20 MHz. So 20000000 is refused here although it lies within the uno's range.
    const QString mega = firmware(QStringLiteral("blink_atmega2560.hex"));
    QTest::newRow("mega 20 MHz") << QStringList{QStringLiteral("--elf"),       mega,
                                                QStringLiteral("--board"),     QStringLiteral("mega"),
                                                QStringLiteral("--frequency"), QStringLiteral("20000000")}
                                 << QStringLiteral("Тактовая частота AVR должна быть от 1 до 16000000 Гц.");
    QTest::newRow("frequency 0") << (unoArgs() << QStringLiteral("--frequency") << QStringLiteral("0"))
                                 << QStringLiteral("Тактовая частота AVR должна быть от 1 до 20000000 Гц.");
    // Text, zero and a missing value all give the range message, so a value that cannot be read is
    // not silently replaced by the default frequency.
    QTest::newRow("frequency text") << (unoArgs() << QStringLiteral("--frequency") << QStringLiteral("fast"))
                                    << QStringLiteral("Тактовая частота AVR должна быть от 1 до 20000000 Гц.");
    QTest::newRow("frequency last") << (unoArgs() << QStringLiteral("--frequency"))
                                    << QStringLiteral("Тактовая частота AVR должна быть от 1 до 20000000 Гц.");
    // The expected message starts with the bare file name. The folder of the firmware must not
    // appear in it, as the whole text is compared.
    QTest::newRow("missing firmware") << unoArgs(QStringLiteral("absent.hex"))
                                      << QStringLiteral("absent.hex — Не удалось открыть HEX-образ.");
}

void TestAvrHelperProtocol::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    // The script is empty, so the helper sees the end of input at once. The single event checked
    // below shows that the arguments are judged before any ready line is written.
    const Run r = runScript(args, {});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.events.size(), 1);
    QCOMPARE(r.events[0].value(QLatin1String("event")).toString(), QStringLiteral("error"));
    QCOMPARE(messageOf(r.events[0]), message);
}

void TestAvrHelperProtocol::ready_data()
{
    QTest::addColumn<QString>("board");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("cpu");
    QTest::newRow("uno") << QStringLiteral("uno") << QStringLiteral("blink_atmega328p.hex")
                         << QStringLiteral("atmega328p");
    // Both nano variants run the same image on the same CPU as the uno; these rows check that
    // their names are accepted and mapped to the atmega328p.
    QTest::newRow("nano") << QStringLiteral("nano") << QStringLiteral("blink_atmega328p.hex")
                          << QStringLiteral("atmega328p");
    QTest::newRow("nano-old") << QStringLiteral("nano-old") << QStringLiteral("blink_atmega328p.hex")
                              << QStringLiteral("atmega328p");
    QTest::newRow("mega") << QStringLiteral("mega") << QStringLiteral("blink_atmega2560.hex")
                          << QStringLiteral("atmega2560");
}

void TestAvrHelperProtocol::ready()
{
    QFETCH(QString, board);
    QFETCH(QString, image);
    QFETCH(QString, cpu);
    // The board stands before the image here, the reverse of unoArgs(), so the order of the
    // options must not matter. 8 MHz differs from the default of 16 MHz, which shows that the
    // value is really taken over into both frequency fields.
    const Run r = runScript({QStringLiteral("--board"), board, QStringLiteral("--elf"), firmware(image),
                             QStringLiteral("--frequency"), QStringLiteral("8000000")},
                            {});
    QCOMPARE(r.exitCode, 0); // end of input right after ready
    QCOMPARE(r.events.size(), 1);
    const QJsonObject e = r.events[0];
    QCOMPARE(e.value(QLatin1String("event")).toString(), QStringLiteral("ready"));
    QCOMPARE(e.value(QLatin1String("cpu")).toString(), cpu);
    QCOMPARE(e.value(QLatin1String("frequency")).toDouble(), 8000000.0);
    QCOMPARE(e.value(QLatin1String("configuredFrequency")).toDouble(), 8000000.0);
}

void TestAvrHelperProtocol::requests_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // empty: the last event is a step
    // Input that is not a JSON object ends the helper with code 1. An empty line counts as such
    // input too and is not skipped.
    QTest::newRow("malformed json") << QByteArray("{\"op\":\n") << 1 << QStringLiteral("Некорректный JSON-запрос AVR.");
    QTest::newRow("empty line") << QByteArray("\n") << 1 << QStringLiteral("Некорректный JSON-запрос AVR.");
    QTest::newRow("array") << QByteArray("[1,2]\n") << 1 << QStringLiteral("Некорректный JSON-запрос AVR.");
    // An unknown command is reported but ends with code 0. The step behind it gets no event, since
    // the error is expected to be the last line of the output.
    QTest::newRow("unknown op") << QByteArray("{\"op\":\"reset\"}\n{\"op\":\"step\"}\n") << 0
                                << QStringLiteral("Неизвестная команда AVR.");
    QTest::newRow("missing op") << QByteArray("{}\n") << 0 << QStringLiteral("Неизвестная команда AVR.");
    QTest::newRow("cycles 0") << QByteArray("{\"op\":\"step\",\"cycles\":0}\n") << 1
                              << QStringLiteral("Некорректное число тактов AVR.");
    QTest::newRow("cycles negative") << QByteArray("{\"op\":\"step\",\"cycles\":-5}\n") << 1
                                     << QStringLiteral("Некорректное число тактов AVR.");
    // A huge number of cycles is no error; it ends in a normal step. Zero and negative numbers are
    // refused instead, as the two rows above show.
    QTest::newRow("cycles huge") << QByteArray("{\"op\":\"step\",\"cycles\":1e300}\n") << 0 << QString();
    QTest::newRow("inputs not object") << QByteArray("{\"op\":\"step\",\"inputs\":[1]}\n") << 1
                                       << QStringLiteral("Некорректные внешние входы AVR.");
    QTest::newRow("quantum half") << QByteArray("{\"op\":\"step\",\"ioQuantumCycles\":0.5}\n") << 1
                                  << QStringLiteral("Некорректный интервал опроса входов AVR.");
    QTest::newRow("quantum negative") << QByteArray("{\"op\":\"step\",\"ioQuantumCycles\":-1}\n") << 1
                                      << QStringLiteral("Некорректный интервал опроса входов AVR.");
    // 160001 is one above the largest interval and is refused, 160000 two rows on is accepted. The
    // limit equals the largest number of cycles that one step runs.
    QTest::newRow("quantum too big") << QByteArray("{\"op\":\"step\",\"ioQuantumCycles\":160001}\n") << 1
                                     << QStringLiteral("Некорректный интервал опроса входов AVR.");
    QTest::newRow("quantum max") << QByteArray("{\"op\":\"step\",\"ioQuantumCycles\":160000}\n") << 0 << QString();
    // Builds X0 to X256, which makes 257 names. None of them is a pin of the board, yet the
    // complaint is about their number, so the count is checked whether or not the names are known.
    QByteArray many = "{\"op\":\"step\",\"inputs\":{";
    for (int i = 0; i < 257; ++i)
        many += (i ? "," : "") + QByteArray("\"X") + QByteArray::number(i) + "\":1";
    many += "}}\n";
    QTest::newRow("257 inputs") << many << 1 << QStringLiteral("Слишком много внешних входов AVR.");
    // The limit itself is still valid: 100000 passes, and half a volt more in the next row is
    // refused.
    QTest::newRow("input 100000") << QByteArray("{\"op\":\"step\",\"inputs\":{\"D2\":100000}}\n") << 0 << QString();
    QTest::newRow("input 100000.5") << QByteArray("{\"op\":\"step\",\"inputs\":{\"D2\":100000.5}}\n") << 1
                                    << QStringLiteral("Некорректное напряжение внешнего входа AVR.");
    QTest::newRow("input string") << QByteArray("{\"op\":\"step\",\"inputs\":{\"D2\":\"5\"}}\n") << 1
                                  << QStringLiteral("Некорректное напряжение внешнего входа AVR.");
    QTest::newRow("serial then step") << QByteArray("{\"op\":\"serial\",\"data\":\"aGk=\"}\n{\"op\":\"step\"}\n") << 0
                                      << QString();
}

void TestAvrHelperProtocol::requests()
{
    QFETCH(QByteArray, script);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const Run r = runScript(unoArgs(), script);
    QCOMPARE(r.exitCode, exitCode);
    // One line must be the ready event and at least one the outcome. Checking the number first
    // also protects last() and the comparison below from taking the ready event for the result.
    QVERIFY(r.events.size() >= 2);
    QCOMPARE(r.events.first().value(QLatin1String("event")).toString(), QStringLiteral("ready"));
    const QJsonObject last = r.events.last();
    if (message.isEmpty()) {
        QCOMPARE(last.value(QLatin1String("event")).toString(), QStringLiteral("step"));
    } else {
        QCOMPARE(last.value(QLatin1String("event")).toString(), QStringLiteral("error"));
        QCOMPARE(messageOf(last), message);
    }
}

// The value is placed into the request as raw JSON, so a row can hold a number, a quoted string or
// null. The upper bounds leave a few cycles of room because a step ends on an instruction
// boundary: a budget of 160000 may come out as up to 160004.
void TestAvrHelperProtocol::stepBudget_data()
{
    QTest::addColumn<QByteArray>("cycles");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::newRow("clamped") << QByteArray("200000") << 160000 << 160004;
    QTest::newRow("fraction") << QByteArray("2.7") << 2 << 5;
    // A string is not converted to a number. It is treated like null and gives the default of
    // 16000 cycles, not 123.
    QTest::newRow("string") << QByteArray("\"123\"") << 16000 << 16004;
    QTest::newRow("default") << QByteArray("null") << 16000 << 16004;
}

void TestAvrHelperProtocol::stepBudget()
{
    QFETCH(QByteArray, cycles);
    QFETCH(int, low);
    QFETCH(int, high);
    const Run r = runScript(unoArgs(), "{\"op\":\"step\",\"cycles\":" + cycles + "}\n");
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.events.size(), 2);
    const QJsonObject step = r.events[1];
    const int total = step.value(QLatin1String("totalCycles")).toInt();
    QVERIFY2(total >= low && total <= high, qPrintable(QString::number(total)));
    // Without exchanges in between, the cycles since the last exchange and the cycles of the whole
    // step are the same number.
    QCOMPARE(step.value(QLatin1String("cycles")).toInt(), total);
    QCOMPARE(step.value(QLatin1String("yielded")).toBool(), false);
}

void TestAvrHelperProtocol::serialQueueLimit()
{
    // The firmware enables the receiver but never reads: two bytes reach the
    // receive buffer and 63 fill the USART's input FIFO, which then signals
    // XOFF; the queue keeps the rest of 64 KiB, so 66 more bytes are refused.
    const QByteArray full = QByteArray(65536, 'x').toBase64();
    // The arithmetic: of 65536 bytes, 2 + 63 = 65 have left the queue, so 65471 are still waiting
    // and 65 places are free. 66 bytes are one too many, whereas 65 would fit.
    const QByteArray more = QByteArray(66, 'y').toBase64();
    // The first step gives the firmware time to switch its receiver on before data arrives. The
    // second one moves bytes out of the queue into the USART; without it the queue would still be
    // full and the test could not tell how many places became free.
    const QByteArray script = "{\"op\":\"step\",\"cycles\":1000}\n{\"op\":\"serial\",\"data\":\"" + full
                              + "\"}\n{\"op\":\"step\",\"cycles\":100000}\n{\"op\":\"serial\",\"data\":\"" + more
                              + "\"}\n";
    const Run r = runScript(unoArgs(QStringLiteral("hold_atmega328p.hex")), script);
    QCOMPARE(r.exitCode, 1);
    // Ready, two steps and the error make four events. The accepted serial request has no event of
    // its own, which is why the error is found at index 3.
    QCOMPARE(r.events.size(), 4);
    QCOMPARE(r.events[2].value(QLatin1String("event")).toString(), QStringLiteral("step"));
    QCOMPARE(messageOf(r.events[3]),
             QStringLiteral("Переполнена очередь виртуального последовательного порта (64 КиБ)."));
}

void TestAvrHelperProtocol::serialEcho_data()
{
    QTest::addColumn<QString>("board");
    QTest::addColumn<QString>("image");
    QTest::newRow("uno") << QStringLiteral("uno") << QStringLiteral("echo_atmega328p.hex");
    QTest::newRow("mega") << QStringLiteral("mega") << QStringLiteral("echo_atmega2560.hex");
}

void TestAvrHelperProtocol::serialEcho()
{
    // Bytes sent to the serial input come back on the serial output; a
    // "serial" request during an io wait reaches the UART within that step.
    QFETCH(QString, board);
    QFETCH(QString, image);
    Conversation c({QStringLiteral("--elf"), firmware(image), QStringLiteral("--board"), board});
    c.next();
    // A short step first, so that the firmware has run its start-up code before the bytes are
    // sent.
    c.send({{QStringLiteral("op"), QStringLiteral("step")}, {QStringLiteral("cycles"), 1000}});
    c.next();
    c.send({{QStringLiteral("op"), QStringLiteral("serial")}, {QStringLiteral("data"), QStringLiteral("aGVsbG8=")}});
    // 160000 cycles are 10 ms at 16 MHz, and within this one step the five bytes must have gone in
    // and come back.
    c.send({{QStringLiteral("op"), QStringLiteral("step")}, {QStringLiteral("cycles"), 160000}});
    QJsonObject e = c.next();
    QCOMPARE(QByteArray::fromBase64(e.value(QLatin1String("serial")).toString().toLatin1()), QByteArray("hello"));
    // The second step checks that serial output is handed over once: what the previous step
    // reported must not appear again.
    c.send({{QStringLiteral("op"), QStringLiteral("step")}, {QStringLiteral("cycles"), 160000}});
    e = c.next();
    QVERIFY(e.value(QLatin1String("serial")).toString().isEmpty());
    QCOMPARE(c.finish(), 0);
}

void TestAvrHelperProtocol::oversizedRequest()
{
    // The filler alone is 1048600 bytes, slightly more than 1 MiB (1048576). It sits in a key of
    // an otherwise valid step request, so the size is the reason for the refusal and not the
    // content.
    const QByteArray script = "{\"op\":\"step\",\"pad\":\"" + QByteArray(1048600, 'a') + "\"}\n";
    const Run r = runScript(unoArgs(), script);
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(messageOf(r.events.last()), QStringLiteral("Слишком большой запрос AVR."));
}

void TestAvrHelperProtocol::ioBridge()
{
    Conversation c(unoArgs());
    QCOMPARE(c.next().value(QLatin1String("event")).toString(), QStringLiteral("ready"));
    c.send({{QStringLiteral("op"), QStringLiteral("step")},
            {QStringLiteral("cycles"), 40000},
            {QStringLiteral("reactive"), true}});
    // blink: D13 becomes an output and toggles every 16,000 cycles
    uint64_t lastCycle = 0;
    // Doubles as the expected id, because request ids start at 1 and rise by one with each
    // exchange.
    int exchanges = 0;
    QJsonObject e;
    for (;;) {
        e = c.next();
        const QString kind = e.value(QLatin1String("event")).toString();
        if (kind != QLatin1String("io"))
            break;
        ++exchanges;
        QCOMPARE(e.value(QLatin1String("requestId")).toInt(), exchanges);
        const QJsonObject req = e.value(QLatin1String("request")).toObject();
        const uint64_t cycle = uint64_t(req.value(QLatin1String("cycle")).toDouble());
        // "cycle" is the position within the step, "cycles" the distance from the previous
        // exchange. With exchanges at 100 and 16100, for example, the second one would report
        // 16000.
        QCOMPARE(uint64_t(req.value(QLatin1String("cycles")).toDouble()), cycle - lastCycle);
        lastCycle = cycle;
        QVERIFY(req.value(QLatin1String("outputs")).toObject().contains(QLatin1String("D13")));
        // the first reply carries its id, the others none: both are accepted
        if (exchanges == 1)
            c.send({{QStringLiteral("op"), QStringLiteral("io-reply")}, {QStringLiteral("requestId"), 1}});
        else
            c.send({{QStringLiteral("op"), QStringLiteral("io-reply")}});
    }
    QCOMPARE(e.value(QLatin1String("event")).toString(), QStringLiteral("step"));
    // 40000 cycles hold at least two changes at one toggle per 16000 cycles. Without this check a
    // helper that asks nothing would pass the loop above unnoticed.
    QVERIFY(exchanges >= 2);
    // The step event follows the same rule as the exchanges: its "cycles" covers just the rest
    // after the last exchange, while "totalCycles" covers the step from its start.
    QCOMPARE(uint64_t(e.value(QLatin1String("cycles")).toDouble()),
             uint64_t(e.value(QLatin1String("totalCycles")).toDouble()) - lastCycle);
    // a step that is not reactive exchanges nothing
    c.send({{QStringLiteral("op"), QStringLiteral("step")}, {QStringLiteral("cycles"), 40000}});
    QCOMPARE(c.next().value(QLatin1String("event")).toString(), QStringLiteral("step"));
    QCOMPARE(c.finish(), 0);
}

void TestAvrHelperProtocol::ioBridgeFailures_data()
{
    QTest::addColumn<QByteArray>("reply"); // empty: close the input instead
    QTest::addColumn<QString>("message");
    // The first request of a conversation has the id 1, so 7 cannot match. A reply without an id
    // would be accepted, as ioBridge() shows.
    QTest::newRow("wrong id") << QByteArray("{\"op\":\"io-reply\",\"requestId\":7}\n")
                              << QStringLiteral("Неожиданный ответ электрической модели AVR.");
    QTest::newRow("other op") << QByteArray("{\"op\":\"i2c-reply\",\"ack\":true}\n")
                              << QStringLiteral("Неожиданный ответ электрической модели AVR.");
    QTest::newRow("inputs not object") << QByteArray("{\"op\":\"io-reply\",\"inputs\":5}\n")
                                       << QStringLiteral("Некорректный ответ электрической модели AVR.");
    QTest::newRow("bad voltage") << QByteArray("{\"op\":\"io-reply\",\"inputs\":{\"D2\":null}}\n")
                                 << QStringLiteral("Некорректное напряжение внешнего входа AVR.");
    QTest::newRow("reply never comes") << QByteArray() << QStringLiteral("Связь с электрической моделью прервана.");
}

void TestAvrHelperProtocol::ioBridgeFailures()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, message);
    Conversation c(unoArgs());
    c.next();
    c.send({{QStringLiteral("op"), QStringLiteral("step")},
            {QStringLiteral("cycles"), 40000},
            {QStringLiteral("reactive"), true}});
    QCOMPARE(c.next().value(QLatin1String("event")).toString(), QStringLiteral("io"));
    if (!reply.isEmpty())
        c.process.write(reply);
    // The order matters: closing the input sends the pending reply first and then the end of
    // input. For the empty row the end of input is all the helper gets. The error is read
    // afterwards from the output that was buffered while waiting for the exit.
    const int code = c.finish();
    const QJsonObject e = c.next();
    QCOMPARE(messageOf(e), message);
    QCOMPARE(code, 1);
}

void TestAvrHelperProtocol::deferredSteps()
{
    // Steps sent while an io reply is due run after the current step; a serial
    // request is applied at once; the seventeenth deferred step is too many.
    {
        Conversation c(unoArgs());
        c.next();
        c.send({{QStringLiteral("op"), QStringLiteral("step")},
                {QStringLiteral("cycles"), 20000},
                {QStringLiteral("reactive"), true}});
        QCOMPARE(c.next().value(QLatin1String("event")).toString(), QStringLiteral("io"));
        // The helper is waiting for an io reply at this point, so the short step has to be put
        // aside. Its result must come after that of the step in progress.
        c.send({{QStringLiteral("op"), QStringLiteral("step")}, {QStringLiteral("cycles"), 100}});
        c.send({{QStringLiteral("op"), QStringLiteral("serial")}, {QStringLiteral("data"), QStringLiteral("AQI=")}});
        c.send({{QStringLiteral("op"), QStringLiteral("io-reply")}});
        QJsonObject e = c.next();
        while (e.value(QLatin1String("event")).toString() == QLatin1String("io")) {
            c.send({{QStringLiteral("op"), QStringLiteral("io-reply")}});
            e = c.next();
        }
        QCOMPARE(e.value(QLatin1String("event")).toString(), QStringLiteral("step"));
        QVERIFY(e.value(QLatin1String("totalCycles")).toInt() >= 20000);
        e = c.next();
        QCOMPARE(e.value(QLatin1String("event")).toString(), QStringLiteral("step"));
        // The deferred step asked for 100 cycles. A value below 200 shows that it ran with its own
        // budget and that totalCycles starts again with each step; a running total would be above
        // 20000.
        QVERIFY(e.value(QLatin1String("totalCycles")).toInt() < 200);
        QCOMPARE(c.finish(), 0);
    }
    {
        Conversation c(unoArgs());
        c.next();
        c.send({{QStringLiteral("op"), QStringLiteral("step")},
                {QStringLiteral("cycles"), 20000},
                {QStringLiteral("reactive"), true}});
        QCOMPARE(c.next().value(QLatin1String("event")).toString(), QStringLiteral("io"));
        // Sixteen of these steps fill the queue and the seventeenth overflows it. No io reply is
        // sent, so no deferred step can run and make room, and the error is the next event.
        for (int i = 0; i < 17; ++i)
            c.send({{QStringLiteral("op"), QStringLiteral("step")}});
        QCOMPARE(messageOf(c.next()),
                 QStringLiteral("Переполнена очередь команд AVR во время обмена с электрической моделью."));
        QCOMPARE(c.finish(), 1);
    }
}

void TestAvrHelperProtocol::ioLogMatchesAnsweredExchanges_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QJsonArray>("steps");
    // The two minimum columns keep the test from passing on empty lists, which would be equal as
    // well.
    QTest::addColumn<int>("minExchanges");
    QTest::addColumn<int>("minLogEvents");
    QTest::addColumn<QString>("error");
    // A quantum of 0 leaves the key out of the request, so the helper uses its own default and
    // does not receive an explicit 0.
    const auto step = [](int cycles, const QJsonObject &inputs, int quantum = 0) {
        QJsonObject o{{QStringLiteral("cycles"), cycles}, {QStringLiteral("inputs"), inputs}};
        if (quantum)
            o.insert(QStringLiteral("ioQuantumCycles"), quantum);
        return o;
    };
    // With one toggle every 16000 cycles, a step of 160000 gives about ten exchanges, so two steps
    // are well above the minimum of 10.
    QTest::newRow("blink") << QStringLiteral("blink_atmega328p.hex") << QJsonArray{step(160000, {}), step(160000, {})}
                           << 10 << 1 << QString();
    QTest::newRow("pwm on five pins") << QStringLiteral("pwm_atmega328p.hex")
                                      << QJsonArray{step(160000, {}), step(160000, {})} << 40 << 1 << QString();
    // The level of D8 changes from step to step, so the firmware has something to react to. Within
    // one step the inputs stay constant, as the comparison of the two modes requires.
    QTest::newRow("pin changes from the inputs")
        << QStringLiteral("pcint_atmega328p.hex")
        << QJsonArray{step(20000, {{QStringLiteral("D8"), 5.0}}), step(20000, {{QStringLiteral("D8"), 0.0}}),
                      step(20000, {{QStringLiteral("D8"), 5.0}}), step(20000, {{QStringLiteral("D8"), 0.0}})}
        << 3 << 1 << QString();
    // An exchange every 400 cycles gives 160000 / 400 = 400 of them, more than one log event
    // takes, so the batches have to join without a gap.
    QTest::newRow("quantum past one log event")
        << QStringLiteral("blink_atmega328p.hex") << QJsonArray{step(160000, {}, 400)} << 400 << 2 << QString();
    // 160000 / 30 would be more than 5300 exchanges, above the 4096 that are expected before the
    // error. Requests made before the stop must still be reported, in the log as well as one by
    // one.
    QTest::newRow("too many exchanges")
        << QStringLiteral("blink_atmega328p.hex") << QJsonArray{step(160000, {}, 30)} << 4096 << 16
        << QStringLiteral("Слишком много переключений GPIO за один шаг AVR. Уменьши частоту сигнала.");
}

void TestAvrHelperProtocol::ioLogMatchesAnsweredExchanges()
{
    QFETCH(QString, image);
    QFETCH(QJsonArray, steps);
    QFETCH(int, minExchanges);
    QFETCH(int, minLogEvents);
    QFETCH(QString, error);
    // Each mode gets a fresh helper, so both runs start from the same state of the CPU and nothing
    // carries over from the first to the second.
    const Exchanges answered = runSteps(image, steps, false);
    const Exchanges logged = runSteps(image, steps, true);
    QVERIFY2(answered.requests.size() >= minExchanges, qPrintable(QString::number(answered.requests.size())));
    QVERIFY(logged.logEvents >= minLogEvents);
    QCOMPARE(logged.requests, answered.requests);
    QCOMPARE(logged.ends, answered.ends);
    // On success there is one end for each step. On failure runSteps() stops early, so the number
    // may differ and the last entry must be the error.
    if (error.isEmpty())
        QCOMPARE(logged.ends.size(), steps.size());
    else
        QCOMPARE(messageOf(logged.ends.last()), error);
}

void TestAvrHelperProtocol::i2cExchange()
{
    Conversation c(unoArgs(QStringLiteral("twi_atmega328p.hex")));
    c.next();
    // The step is not reactive. I2C transfers are asked for all the same, since the firmware
    // cannot go on without an answer from the bus.
    c.send({{QStringLiteral("op"), QStringLiteral("step")}, {QStringLiteral("cycles"), 160000}});
    QStringList seen;
    QJsonObject e;
    int lastId = 0;
    int reads = 0;
    for (;;) {
        e = c.next();
        if (e.value(QLatin1String("event")).toString() != QLatin1String("i2c"))
            break;
        const int id = e.value(QLatin1String("requestId")).toInt();
        QCOMPARE(id, lastId + 1);
        lastId = id;
        const QJsonObject r = e.value(QLatin1String("request")).toObject();
        QCOMPARE(r.value(QLatin1String("sda")).toString(), QStringLiteral("A4"));
        QCOMPARE(r.value(QLatin1String("scl")).toString(), QStringLiteral("A5"));
        const QString cond = r.value(QLatin1String("condition")).toString();
        // Each event becomes a short text with its numbers in hexadecimal: a start for writing to
        // address 0x3c reads "start:3c/w", a written 0x10 reads "write:3c=10". The whole dialogue
        // can then be compared as one list.
        QString item = cond + QLatin1Char(':') + QString::number(r.value(QLatin1String("address")).toInt(), 16);
        if (cond == QLatin1String("write"))
            item += QLatin1Char('=') + QString::number(r.value(QLatin1String("data")).toInt(), 16);
        if (cond == QLatin1String("read"))
            item += r.value(QLatin1String("masterAck")).toBool() ? QStringLiteral("+ack") : QStringLiteral("+nack");
        if (cond == QLatin1String("start"))
            item += r.value(QLatin1String("read")).toBool() ? QStringLiteral("/r") : QStringLiteral("/w");
        seen << item;
        QJsonObject reply{{QStringLiteral("op"), QStringLiteral("i2c-reply")},
                          {QStringLiteral("requestId"), id},
                          {QStringLiteral("ack"), true}};
        // The counter rises only for read events, because && stops before it for the others. The
        // first read gets 0x5A; the second gets a reply without "data".
        if (cond == QLatin1String("read") && reads++ == 0)
            reply.insert(QStringLiteral("data"), 0x5A); // the second read takes the default 255
        c.send(reply);
    }
    QCOMPARE(seen,
             QStringList({QStringLiteral("start:3c/w"), QStringLiteral("write:3c=10"), QStringLiteral("write:3c=20"),
                          QStringLiteral("stop:3c"), QStringLiteral("start:3c/r"), QStringLiteral("read:3c+ack"),
                          QStringLiteral("read:3c+nack"), QStringLiteral("stop:3c")}));
    QCOMPARE(e.value(QLatin1String("event")).toString(), QStringLiteral("step"));
    // 0x5A on PORTD: D1, D3, D4 and D6 high
    const QJsonObject outputs = e.value(QLatin1String("outputs")).toObject();
    // The string starts with D0, the lowest bit. A pin missing from the outputs counts as 0 V and
    // therefore as '0'.
    QString bits;
    for (int i = 0; i < 8; ++i)
        bits += outputs.value(QStringLiteral("D%1").arg(i)).toDouble() > 2.5 ? QLatin1Char('1') : QLatin1Char('0');
    QCOMPARE(bits, QStringLiteral("01011010"));
    QCOMPARE(c.finish(), 0);
}

void TestAvrHelperProtocol::i2cReplyChecks_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("message");
    // "ack" must be a JSON boolean; the number 1 is not taken as true. The same holds for
    // "handled" in the next row.
    QTest::newRow("ack number") << QByteArray("{\"op\":\"i2c-reply\",\"ack\":1}\n")
                                << QStringLiteral("Некорректный ответ модели I2C.");
    QTest::newRow("handled text") << QByteArray("{\"op\":\"i2c-reply\",\"ack\":true,\"handled\":\"yes\"}\n")
                                  << QStringLiteral("Некорректный ответ модели I2C.");
    QTest::newRow("data fraction") << QByteArray("{\"op\":\"i2c-reply\",\"ack\":true,\"data\":12.5}\n")
                                   << QStringLiteral("Некорректный байт ответа I2C.");
    QTest::newRow("data negative") << QByteArray("{\"op\":\"i2c-reply\",\"ack\":true,\"data\":-1}\n")
                                   << QStringLiteral("Некорректный байт ответа I2C.");
    QTest::newRow("data string") << QByteArray("{\"op\":\"i2c-reply\",\"ack\":true,\"data\":\"1\"}\n")
                                 << QStringLiteral("Некорректный байт ответа I2C.");
    // 256 is the first value that no longer fits a byte. With the rows above, fractions, negative
    // numbers and strings are refused too, and none of them is rounded or cut to a byte.
    QTest::newRow("data too big") << QByteArray("{\"op\":\"i2c-reply\",\"ack\":true,\"data\":256}\n")
                                  << QStringLiteral("Некорректный байт ответа I2C.");
}

void TestAvrHelperProtocol::i2cReplyChecks()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, message);
    // The mega has its bus on other pins, so this test also checks the pin names: SDA is D20 here
    // and A4 on the uno.
    Conversation c({QStringLiteral("--elf"), firmware(QStringLiteral("twi_atmega2560.hex")), QStringLiteral("--board"),
                    QStringLiteral("mega")});
    QCOMPARE(c.next().value(QLatin1String("cpu")).toString(), QStringLiteral("atmega2560"));
    c.send({{QStringLiteral("op"), QStringLiteral("step")}, {QStringLiteral("cycles"), 160000}});
    const QJsonObject e = c.next();
    QCOMPARE(e.value(QLatin1String("event")).toString(), QStringLiteral("i2c"));
    QCOMPARE(e.value(QLatin1String("request")).toObject().value(QLatin1String("sda")).toString(),
             QStringLiteral("D20"));
    c.process.write(reply);
    const int code = c.finish();
    QCOMPARE(messageOf(c.next()), message);
    QCOMPARE(code, 1);
}

void TestAvrHelperProtocol::stdoutCarriesProtocolOnly()
{
    // An invalid opcode and a write that wraps past the end of RAM log through
    // the core's sink: every standard output line stays a JSON object.
    QTemporaryDir dir;
    const QByteArray code = QByteArray::fromHex("0100AFEFBFEF0C92FBCF"); // .word 1; ldi X,0xFFFF; st X,r0; rjmp
    // Start of an Intel HEX data record: the number of bytes, a four-digit address and the type,
    // the last two all zeros. Ten bytes of code give ":0A000000".
    QByteArray record = ":" + QByteArray::number(code.size(), 16).rightJustified(2, '0').toUpper() + "000000";
    // The checksum covers the count, address, type and data. Address and type are zero and can be
    // left out, so the sum starts with the count. Here the bytes add up to 0xBF modulo 256, and
    // the record ends with the negative of that, 0x41, which brings the total to zero.
    uint8_t sum = uint8_t(code.size());
    for (char b : code)
        sum = uint8_t(sum + uint8_t(b));
    record += code.toHex().toUpper() + QByteArray::number(uint8_t(-sum), 16).rightJustified(2, '0').toUpper();
    QFile hex(dir.filePath(QStringLiteral("noisy.hex")));
    QVERIFY(hex.open(QIODevice::WriteOnly));
    // The record with type 01 marks the end of the file. The file is closed before the helper
    // starts, so that the buffered text is on disk when it is read.
    hex.write(record + "\n:00000001FF\n");
    hex.close();
    const Run r = runScript({QStringLiteral("--elf"), hex.fileName(), QStringLiteral("--board"), QStringLiteral("uno")},
                            "{\"op\":\"step\",\"cycles\":1000}\n{\"op\":\"step\",\"cycles\":1000}\n");
    QCOMPARE(r.events.size(), 3);
    // The raw lines are examined because parse() would turn a stray log line into an empty object
    // and hide it.
    for (const QByteArray &l : r.rawOut.split('\n')) {
        if (l.isEmpty())
            continue;
        QJsonParseError pe{};
        const QJsonDocument d = QJsonDocument::fromJson(l, &pe);
        QVERIFY2(pe.error == QJsonParseError::NoError && d.isObject(), l.constData());
    }
}

void TestAvrHelperProtocol::powerOnReset()
{
    // VCC 0 at the first step: held in power-on reset, pins report nothing and
    // the step still runs its cycles; VCC 5 releases the CPU after start-up.
    Conversation c(unoArgs());
    c.next();
    c.send({{QStringLiteral("op"), QStringLiteral("step")},
            {QStringLiteral("cycles"), 40000},
            {QStringLiteral("inputs"), QJsonObject{{QStringLiteral("VCC"), 0}}}});
    QJsonObject e = c.next();
    QCOMPARE(e.value(QLatin1String("event")).toString(), QStringLiteral("step"));
    QVERIFY(e.value(QLatin1String("totalCycles")).toInt() >= 40000);
    QVERIFY(e.value(QLatin1String("outputs")).toObject().isEmpty());
    // the Uno fuses select a crystal with 65 ms start-up: about 1.06 M cycles
    int steps = 0;
    bool running = false;
    // The limit of ten steps bounds the loop when the CPU is never released; the check after it
    // then fails with a clear reason.
    while (!running && steps < 10) {
        c.send({{QStringLiteral("op"), QStringLiteral("step")},
                {QStringLiteral("cycles"), 160000},
                {QStringLiteral("inputs"), QJsonObject{{QStringLiteral("VCC"), 5}}}});
        e = c.next();
        // In reset no pin is reported, so the first appearance of D13 is the sign that the
        // firmware has run far enough to make it an output.
        running = e.value(QLatin1String("outputs")).toObject().contains(QLatin1String("D13"));
        ++steps;
    }
    QVERIFY(running);
    // About 1.06 million cycles divided by 160000 give 6.6, so the pin must appear during the
    // seventh step. An earlier one would mean that the start-up delay is cut short.
    QCOMPARE(steps, 7);
    QCOMPARE(c.finish(), 0);
}

void TestAvrHelperProtocol::sharedExchangeOffer_data()
{
    QTest::addColumn<bool>("offer");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<bool>("shared");
    // In every row but "the studio's" the helper must carry on over the pipes. A useless --shm
    // value is no command-line error and must not stop it.
    QTest::newRow("none") << false << QStringList() << false;
    QTest::newRow("the studio's") << true << QStringList() << true;
    QTest::newRow("not numbers") << false << QStringList{QStringLiteral("--shm"), QStringLiteral("a,b,c")} << false;
    QTest::newRow("two numbers") << false << QStringList{QStringLiteral("--shm"), QStringLiteral("0,1")} << false;
    QTest::newRow("closed descriptors") << false << QStringList{QStringLiteral("--shm"), QStringLiteral("900,901,902")}
                                        << false;
    // standard input, output and error are no memory of the studio's
    QTest::newRow("the pipes") << false << QStringList{QStringLiteral("--shm"), QStringLiteral("0,1,2")} << false;
    // Works because Peer puts the extra arguments last, so nothing follows that could be taken for
    // the value.
    QTest::newRow("no value") << false << QStringList{QStringLiteral("--shm")} << false;
}

void TestAvrHelperProtocol::sharedExchangeOffer()
{
    QFETCH(bool, offer);
    QFETCH(QStringList, extra);
    QFETCH(bool, shared);
    Peer peer(unoArgs(), offer, extra);
    const QByteArray ready = peer.ready();
    // without a taken offer the ready line is the one it always was
    const QByteArray plain = "{\"configuredFrequency\":16000000,\"cpu\":\"atmega328p\",\"event\":\"ready\","
                             "\"frequency\":16000000}\n";
    // Compared byte for byte, not as parsed JSON, so an extra field or another order of keys in
    // the ready line is noticed too.
    QCOMPARE(ready, shared ? QByteArray("{\"configuredFrequency\":16000000,\"cpu\":\"atmega328p\",\"event\":\"ready\","
                                        "\"exchange\":\"shm\",\"frequency\":16000000}\n")
                           : plain);
    QCOMPARE(peer.channel.isShared(), shared);
    // A plain step proves that the chosen way really works in both directions, in the rows that
    // fell back to the pipes as well.
    peer.send("{\"cycles\":1000,\"op\":\"step\"}\n");
    const QJsonObject step = parse(peer.line());
    QCOMPARE(step.value(QLatin1String("event")).toString(), QStringLiteral("step"));
    QVERIFY(step.value(QLatin1String("totalCycles")).toInt() >= 1000);
    QCOMPARE(peer.finish(), 0);
    // once shared, the pipe carries nothing after the ready line
    if (shared)
        QCOMPARE(peer.process.readAllStandardOutput(), QByteArray());
}

void TestAvrHelperProtocol::sharedExchangeCarriesTheSameBytes_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QList<QByteArray>>("steps");
    QTest::addColumn<bool>("i2c");
    // 64000 cycles at one exchange per 320 cycles give about 200 exchanges for each step, enough
    // to pass the minimum of 100 with a single step.
    const QByteArray reactive = "{\"allowPartial\":true,\"cycles\":64000,\"inputs\":{\"D2\":5},"
                                "\"ioQuantumCycles\":320,\"op\":\"step\",\"reactive\":true}\n";
    QTest::newRow("io every quantum") << QStringLiteral("blink_atmega328p.hex") << QList<QByteArray>{reactive, reactive}
                                      << false;
    QTest::newRow("adc readings") << QStringLiteral("adc_port_atmega328p.hex") << QList<QByteArray>{reactive} << false;
    QTest::newRow("i2c transfers") << QStringLiteral("twi_atmega328p.hex")
                                   << QList<QByteArray>{"{\"cycles\":160000,\"op\":\"step\"}\n"} << true;
}

void TestAvrHelperProtocol::sharedExchangeCarriesTheSameBytes()
{
    QFETCH(QString, image);
    QFETCH(QList<QByteArray>, steps);
    QFETCH(bool, i2c);
    QByteArray sent[2], received[2];
    int io[2] = {0, 0}, transfers[2] = {0, 0};
    // The flag serves as the index too: 0 is the run over the pipes, 1 the shared one. Both use a
    // new helper, the same image and the same steps.
    for (const bool offer : {false, true}) {
        Peer peer(unoArgs(image), offer);
        peer.ready();
        QCOMPARE(peer.channel.isShared(), offer);
        converse(peer, steps, &io[offer], &transfers[offer]);
        QCOMPARE(peer.finish(), 0);
        sent[offer] = peer.sent;
        received[offer] = peer.received;
    }
    // Makes sure that the plain run had something to compare. Eight is the number of events in the
    // dialogue that i2cExchange() lists for this image.
    QVERIFY(i2c ? transfers[0] >= 8 : io[0] >= 100);
    QCOMPARE(io[1], io[0]);
    QCOMPARE(transfers[1], transfers[0]);
    // Comparing both directions shows that the shared memory changes how the bytes travel and not
    // the bytes themselves, nor the order of requests and replies.
    QCOMPARE(received[1], received[0]);
    QCOMPARE(sent[1], sent[0]);
}

void TestAvrHelperProtocol::sharedExchangeInputEnd_data()
{
    QTest::addColumn<bool>("midExchange");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("between requests") << false << 0;
    QTest::newRow("while a reply is awaited") << true << 1;
}

void TestAvrHelperProtocol::sharedExchangeInputEnd()
{
    // The end of standard input is the end of input over the exchange too,
    // after what the studio wrote before it.
    QFETCH(bool, midExchange);
    QFETCH(int, exitCode);
    Peer peer(unoArgs(), true);
    peer.ready();
    QVERIFY(peer.channel.isShared());
    peer.send(midExchange ? "{\"cycles\":40000,\"op\":\"step\",\"reactive\":true}\n"
                          : "{\"cycles\":40000,\"op\":\"step\"}\n");
    // Closed directly and not through finish(), which would wait for the child to exit before its
    // events are read. The request was written before the close, so it must still be carried out
    // in full.
    peer.process.closeWriteChannel();
    const QJsonObject first = parse(peer.line());
    if (midExchange) {
        QCOMPARE(first.value(QLatin1String("event")).toString(), QStringLiteral("io"));
        // No reply is sent to the io event, so the next line can come only from the helper
        // noticing the end of input while it waits.
        const QJsonObject error = parse(peer.line());
        QCOMPARE(messageOf(error), QStringLiteral("Связь с электрической моделью прервана."));
    } else {
        QCOMPARE(first.value(QLatin1String("event")).toString(), QStringLiteral("step"));
    }
    QVERIFY(peer.process.waitForFinished(20000));
    QCOMPARE(peer.process.exitCode(), exitCode);
}

void TestAvrHelperProtocol::busTableOffer_data()
{
    QTest::addColumn<bool>("offer");
    QTest::newRow("not offered") << false;
    QTest::newRow("offered") << true;
}

// Offered, the ready event takes the table; not offered, the ready line and
// a table in an i2c reply change nothing: today's bytes.
void TestAvrHelperProtocol::busTableOffer()
{
    QFETCH(bool, offer);
    // The reference run has neither offer nor table. The second run sends the table in both rows,
    // so the row "not offered" shows that an unannounced table is ignored.
    const BusRun plain = busRun(false, QByteArray());
    const BusRun run = busRun(offer, fullBusTable());
    QCOMPARE(run.ready, offer ? QByteArray("{\"busTable\":true,\"configuredFrequency\":16000000,\"cpu\":\"atmega328p\","
                                           "\"event\":\"ready\",\"frequency\":16000000}\n")
                              : plain.ready);
    QVERIFY(plain.exchanges.size() >= 100);
    // A bus log appears exactly when the option was given; without it every exchange must still be
    // asked.
    QCOMPARE(run.tabled > 0, offer);
}

// With a table that gives every drive the inputs the studio would send, the
// helper runs as with every exchange asked: the same requests with the same
// ids and cycles, the same bus words and the same step end.
void TestAvrHelperProtocol::busTableAnswersAsTheStudioWould()
{
    const BusRun asked = busRun(false, QByteArray());
    const BusRun tabled = busRun(true, fullBusTable());
    // Without this check the comparisons below would also hold for a helper that never uses the
    // table. More than half of the exchanges must have been answered from it; those before the
    // first i2c reply cannot be.
    QVERIFY(tabled.tabled > asked.exchanges.size() / 2);
    QCOMPARE(tabled.exchanges, asked.exchanges);
    QCOMPARE(tabled.i2c, asked.i2c);
    QCOMPARE(tabled.end, asked.end);
}

void TestAvrHelperProtocol::busTableBadTables_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::newRow("not an array") << QByteArray("{}");
    // The drives used in a valid table are "low" and "pulled"; any entry with another word makes
    // the whole table invalid.
    QTest::newRow("unknown drive") << QByteArray("[{\"inputs\":{},\"scl\":\"low\",\"sda\":\"floating\"}]");
    QTest::newRow("no inputs") << QByteArray("[{\"scl\":\"low\",\"sda\":\"low\"}]");
    QTest::newRow("bad voltage") << QByteArray("[{\"inputs\":{\"A4\":\"5\"},\"scl\":\"low\",\"sda\":\"low\"}]");
    // Seventeen entries, each complete and well formed by itself, so the refusal concerns the
    // table as a whole and not a single entry.
    QByteArray many = "[";
    for (int i = 0; i < 17; ++i)
        many += QByteArray(i ? "," : "") + "{\"inputs\":{},\"scl\":\"low\",\"sda\":\"low\"}";
    QTest::newRow("17 entries") << many + ']';
}

void TestAvrHelperProtocol::busTableBadTables()
{
    QFETCH(QByteArray, table);
    // The option is needed here. Without it a table in a reply has no effect, and the step would
    // end normally in place of the expected error.
    Peer peer(unoArgs(QStringLiteral("twi_atmega328p.hex")), false, {QStringLiteral("--bus-table")});
    peer.ready();
    peer.send("{\"cycles\":160000,\"op\":\"step\",\"reactive\":true}\n");
    for (;;) {
        const QJsonObject e = parse(peer.line());
        const QString kind = e.value(QLatin1String("event")).toString();
        const QByteArray id = QByteArray::number(e.value(QLatin1String("requestId")).toInteger());
        if (kind == QLatin1String("io")) {
            // Exchanges before the first i2c event are answered with no inputs, just to bring the
            // firmware to its first transfer, where the table is sent.
            peer.send("{\"inputs\":{},\"op\":\"io-reply\",\"requestId\":" + id + "}\n");
        } else if (kind == QLatin1String("i2c")) {
            peer.send("{\"ack\":true,\"op\":\"i2c-reply\",\"requestId\":" + id + ",\"table\":" + table + "}\n");
        } else {
            // A step event or a timeout lands here as well and fails on the kind. The macro then
            // leaves the function, and the destructor of Peer stops the helper.
            QCOMPARE(kind, QStringLiteral("error"));
            QCOMPARE(messageOf(e), QStringLiteral("Некорректная таблица шины I2C."));
            break;
        }
    }
    QCOMPARE(peer.finish(), 1);
}

// Creates a main() with a core application and no graphics, so the test runs on a machine without
// a display. The generated .moc file has to be included below because the class with Q_OBJECT is
// defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestAvrHelperProtocol)
#include "tst_AvrHelperProtocol.moc"
