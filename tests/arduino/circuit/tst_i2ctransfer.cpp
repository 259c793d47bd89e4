// I2C bus events carried across the circuit: which devices are reached, how
// their answers combine, and the settle after an acknowledgement. The
// devices here are recording stand-ins behind the solver's two device calls.
#include "arduino/circuit/CircuitSolver.h"
#include "CircuitFixture.h"
#include "arduino/components/ComponentDefinition.h"

#include <QJsonArray>
#include <QtTest>

using namespace studio::arduino;
using namespace circuittest;

namespace {

// Sends bus events through CircuitSolver::transferI2c() on small circuits and checks which devices
// were asked and what reply came back. bus() builds the usual circuit, and stepped() installs the
// recording handlers and commits one step, without which a transfer is refused. The handler
// appends a Call to the shared list and looks its answer up by device id, so a test sets the
// answers before the transfer and reads the calls after it. Tests that need another handler
// install it after stepped(), which would otherwise replace it, or run their own solve.
struct Call
{
    QString device;
    double dt;
    double time;
    double sda; // potential of the device's SDA pin
    QJsonObject request;
};

// A resistor that says its legs are SDA ("a") and SCL ("b").
CircuitComponent device(const QString &id, QJsonObject extra = {})
{
    CircuitComponent c = part(id, "resistor");
    // These two parameters are what makes a part a bus device: with one removed, or naming a pin
    // the part lacks, the transfer no longer reaches it.
    c.parameters.insert("_i2cSda", "a");
    c.parameters.insert("_i2cScl", "b");
    for (auto it = extra.begin(); it != extra.end(); ++it)
        c.parameters.insert(it.key(), it.value());
    return c;
}

void join(CircuitDocument &d, const QString &id, const PinRef &a, const PinRef &b)
{
    d.wires.append(wire(id, a, b));
}

// A board (Uno unless given) with one device on its bus pins.
CircuitDocument bus(const char *boardType = "arduino-uno", const char *sda = "A4", const char *scl = "A5")
{
    CircuitDocument d = document(false);
    // Wrapped in QByteArray so that the text is compared; == on two const char pointers would
    // compare addresses.
    if (QByteArray(boardType) == "arduino-mega")
        d.board = QStringLiteral("mega");
    if (QByteArray(boardType) == "arduino-nano")
        d.board = QStringLiteral("nano");
    // The order matters to the tests: components[1] is the device and wires[0] is the SDA wire,
    // and both are changed by index.
    d.components.append(part("board", boardType));
    d.components.append(device("dev"));
    join(d, "sda", {"board", sda}, {"dev", "a"});
    join(d, "scl", {"board", scl}, {"dev", "b"});
    return d;
}

// The default address 0x20 is the 32 that the requests written out in full use.
QJsonObject start(int address = 0x20)
{
    return {{"condition", "start"}, {"address", address}, {"read", false}};
}

// The reply when no device acknowledges. 255 is what a released bus reads, as its lines are pulled
// high and every bit is 1.
const QJsonObject kRefusal{{"ack", false}, {"data", 255}};

} // namespace

// Lets routing_data() hand whole circuits to routing() as a test column.
Q_DECLARE_METATYPE(CircuitDocument)

class I2cTransferTest : public QObject
{
    Q_OBJECT

    QList<Call> calls;
    QMap<QString, QJsonObject> answers; // device id -> its answer; absent: not my device

    // Also empties the call list, so counts start from zero whenever a solver is prepared through
    // here.
    void record(CircuitSolver &solver)
    {
        calls.clear();
        solver.setI2cDeviceHandlers({[this](const CircuitModelContext &c, const QJsonObject &request) {
                                         calls.append({c.component->id, c.dt, c.time, c.potential("a"), request});
                                         // An id without an entry yields an empty object, which is
                                         // read as "no answer given" and not as a refusal.
                                         return answers.value(c.component->id);
                                     },
                                     [](const CircuitModelContext &, const QJsonObject &) {
                                         // This second handler leaves no record, so the call list
                                         // holds just what went through the first one.
                                         return QJsonObject{{"ack", false}};
                                     }});
    }

    // A solver with one committed step of the document.
    void stepped(CircuitSolver &solver, const CircuitDocument &d)
    {
        record(solver);
        // Commits 1 ms with no pins driven. Later transfers read the voltages and the time this
        // step leaves behind.
        const CircuitSolution s = solver.solve(d, {}, 0.001, {});
        QVERIFY2(s.ok, qPrintable(s.message));
    }

private slots:
    // Qt Test runs this before every data row, so answers changed by one test do not leak into the
    // next. The default answer has no data, which is why plain transfers reply with 255.
    void init() { answers = {{"dev", QJsonObject{{"ack", true}}}}; }

    void malformedRequests_data()
    {
        QTest::addColumn<QJsonObject>("request");
        QTest::newRow("wrong case") << QJsonObject{{"condition", "START"}, {"address", 32}};
        QTest::newRow("no condition") << QJsonObject{{"address", 32}};
        // Addresses have 7 bits, so 127 is the last one accepted and 128 the first one refused.
        QTest::newRow("address 128") << start(128);
        QTest::newRow("address -1") << start(-1);
        QTest::newRow("address missing") << QJsonObject{{"condition", "start"}};
        QTest::newRow("address 32.5") << QJsonObject{{"condition", "start"}, {"address", 32.5}};
        QTest::newRow("address as text") << QJsonObject{{"condition", "start"}, {"address", "32"}};
        // Far outside int, so the range has to be judged on the double: converting such a value to
        // int first is undefined behaviour.
        QTest::newRow("address 1e300") << QJsonObject{{"condition", "start"}, {"address", 1e300}};
        // A whole number that does not fit a byte refuses the event, even though the address is
        // good.
        QTest::newRow("data 256") << QJsonObject{{"condition", "write"}, {"address", 32}, {"data", 256}};
        QTest::newRow("data -1") << QJsonObject{{"condition", "write"}, {"address", 32}, {"data", -1}};
        QTest::newRow("data -1e300") << QJsonObject{{"condition", "write"}, {"address", 32}, {"data", -1e300}};
    }

    void malformedRequests()
    {
        QFETCH(QJsonObject, request);
        CircuitSolver solver;
        // The circuit is stepped and correctly wired, so the refusal can come from the request
        // alone.
        stepped(solver, bus());
        QCOMPARE(solver.transferI2c(bus(), "board", request), kRefusal);
        QVERIFY(calls.isEmpty());
    }

    void wellFormedEdges_data()
    {
        QTest::addColumn<QJsonObject>("request");
        QTest::newRow("address 0") << start(0);
        QTest::newRow("address 127") << start(127);
        QTest::newRow("data missing reads 0") << QJsonObject{{"condition", "write"}, {"address", 32}};
        // Data that is not a whole number counts as not given and the event goes ahead, while 256
        // or -1 refuses it. The address has no such leniency: 32.5 there is refused.
        QTest::newRow("data 12.5 reads 0") << QJsonObject{{"condition", "write"}, {"address", 32}, {"data", 12.5}};
        QTest::newRow("data 255") << QJsonObject{{"condition", "write"}, {"address", 32}, {"data", 255}};
        QTest::newRow("stop") << QJsonObject{{"condition", "stop"}, {"address", 32}};
    }

    void wellFormedEdges()
    {
        QFETCH(QJsonObject, request);
        CircuitSolver solver;
        stepped(solver, bus());
        // The device acknowledges without data, so the reply carries 255 whatever byte the request
        // held.
        QCOMPARE(solver.transferI2c(bus(), "board", request), (QJsonObject{{"ack", true}, {"data", 255}}));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].request, request); // handed on unchanged
    }

    // The typed event holds what the transfer and the devices read of the JSON one.
    void typedReading_data()
    {
        using C = I2cRequest::Condition;
        QTest::addColumn<QJsonObject>("request");
        QTest::addColumn<int>("condition");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("data");
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("accepted");
        // The condition travels as an int because the column is one; typedReading() casts the
        // parsed value the same way.
        const auto row = [](const char *name, QJsonObject r, C c, int a, int d, bool read, bool ok) {
            QTest::newRow(name) << r << int(c) << a << d << read << ok;
        };
        row("start for a read", {{"condition", "start"}, {"address", 39}, {"read", true}}, C::Start, 39, -1, true,
            true);
        // Only the JSON boolean true marks a read; the text "true" leaves the flag false without
        // refusing the event.
        row("read as text is no read", {{"condition", "start"}, {"address", 39}, {"read", "true"}}, C::Start, 39, -1,
            false, true);
        row("write", {{"condition", "write"}, {"address", 32}, {"data", 7}}, C::Write, 32, 7, false, true);
        // Data 0 is a real byte and stays apart from -1, which stands for none.
        row("read", {{"condition", "read"}, {"address", 0}, {"data", 0}}, C::Read, 0, 0, false, true);
        row("stop", {{"condition", "stop"}, {"address", 127}, {"data", 255}}, C::Stop, 127, 255, false, true);
        // Fields are read independently: an unknown condition still keeps its address 32, and in
        // the next row a bad address becomes -1 while the condition stays Start.
        row("wrong case", {{"condition", "Stop"}, {"address", 32}}, C::Other, 32, -1, false, false);
        row("address 128", {{"condition", "start"}, {"address", 128}}, C::Start, -1, -1, false, false);
        row("address 32.5", {{"condition", "start"}, {"address", 32.5}}, C::Start, -1, -1, false, false);
        row("address as text", {{"condition", "start"}, {"address", "32"}}, C::Start, -1, -1, false, false);
        row("data 256", {{"condition", "write"}, {"address", 32}, {"data", 256}}, C::Write, 32, -1, false, false);
        row("data -1", {{"condition", "write"}, {"address", 32}, {"data", -1}}, C::Write, 32, -1, false, false);
        row("data 12.5 taken, none given", {{"condition", "write"}, {"address", 32}, {"data", 12.5}}, C::Write, 32, -1,
            false, true);
        row("data as text taken, none given", {{"condition", "write"}, {"address", 32}, {"data", "7"}}, C::Write, 32,
            -1, false, true);
    }

    void typedReading()
    {
        QFETCH(QJsonObject, request);
        QFETCH(int, condition);
        QFETCH(int, address);
        QFETCH(int, data);
        QFETCH(bool, read);
        QFETCH(bool, accepted);
        const I2cRequest typed = i2cRequestFrom(request);
        QCOMPARE(int(typed.condition), condition);
        QCOMPARE(typed.address, address);
        QCOMPARE(typed.data, data);
        QCOMPARE(typed.read, read);
        QCOMPARE(typed.accepted, accepted);
        // The typed transfer answers as the JSON one and hands the JSON on.
        CircuitSolver solver;
        // The same event is now sent in both forms through one solver: first as JSON, then typed,
        // with equal replies expected.
        stepped(solver, bus());
        const QJsonObject reply = solver.transferI2c(bus(), "board", request);
        QCOMPARE(calls.size(), accepted ? 1 : 0);
        // Emptied so that the second count covers the typed transfer by itself.
        calls.clear();
        const std::function<QJsonObject()> json = [&] { return request; };
        I2cRequest given = typed;
        // The request holds just a pointer to this function, which in turn refers to the local
        // request, so both must outlive the transfer.
        given.json = &json;
        QCOMPARE(i2cReplyJson(solver.transferI2c(bus(), "board", given)), reply);
        QCOMPARE(calls.size(), accepted ? 1 : 0);
        if (accepted)
            QCOMPARE(calls[0].request, request);
    }

    // Without the JSON form, handlers that take JSON get the fields as JSON.
    void typedEventWithoutItsJson()
    {
        CircuitSolver solver;
        stepped(solver, bus());
        // The answer also sets keepsPins, but the reply compared below consists of the
        // acknowledgement and the byte 0x5A.
        answers = {{"dev", QJsonObject{{"ack", true}, {"data", 0x5A}, {"keepsPins", true}}}};
        I2cRequest r;
        r.condition = I2cRequest::Condition::Read;
        r.address = 32;
        // Set by hand, since this request did not come from i2cRequestFrom(), which would decide
        // it.
        r.accepted = true;
        QCOMPARE(solver.transferI2c(bus(), "board", r), (I2cReply{true, 0x5A}));
        QCOMPARE(calls.size(), 1);
        // The data was left at its default, meaning none, so the JSON made from the fields has no
        // "data" key at all.
        QCOMPARE(calls[0].request, (QJsonObject{{"condition", "read"}, {"address", 32}, {"read", false}}));
        r.accepted = false;
        QCOMPARE(solver.transferI2c(bus(), "board", r), I2cReply{});
        // Still one call: a request not marked as accepted is turned away before a device is
        // asked.
        QCOMPARE(calls.size(), 1);
    }

    // An answer as the transfer reads it, and back.
    void answerReading_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<bool>("given");
        QTest::addColumn<bool>("ack");
        QTest::addColumn<int>("data");
        QTest::addColumn<bool>("keepsPins");
        QTest::addColumn<QJsonObject>("written");
        // An empty object means the part did not answer, so given is false; the next row, with an
        // explicit ack of false, did answer and has given set.
        QTest::newRow("none") << QJsonObject{} << false << false << -1 << false << QJsonObject{};
        QTest::newRow("refused") << QJsonObject{{"ack", false}} << true << false << -1 << false
                                 << QJsonObject{{"ack", false}};
        QTest::newRow("read") << QJsonObject{{"ack", true}, {"data", 0}} << true << true << 0 << false
                              << QJsonObject{{"ack", true}, {"data", 0}};
        QTest::newRow("keeps pins") << QJsonObject{{"ack", true}, {"keepsPins", true}} << true << true << -1 << true
                                    << QJsonObject{{"ack", true}, {"keepsPins", true}};
        // Unlike in a request, an unusable byte in an answer spoils nothing else: the data becomes
        // -1 and the acknowledgement stands.
        QTest::newRow("data 256 is none")
            << QJsonObject{{"ack", true}, {"data", 256}} << true << true << -1 << false << QJsonObject{{"ack", true}};
        QTest::newRow("data 3.5 is none")
            << QJsonObject{{"ack", true}, {"data", 3.5}} << true << true << -1 << false << QJsonObject{{"ack", true}};
        // Text is not a boolean, so the ack reads as false, yet the byte beside it is kept.
        QTest::newRow("ack as text is none") << QJsonObject{{"ack", "true"}, {"data", 255}} << true << false << 255
                                             << false << QJsonObject{{"ack", false}, {"data", 255}};
    }

    void answerReading()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(bool, given);
        QFETCH(bool, ack);
        QFETCH(int, data);
        QFETCH(bool, keepsPins);
        QFETCH(QJsonObject, written);
        const I2cAnswer a = i2cAnswerFrom(answer);
        QCOMPARE(a.given, given);
        QCOMPARE(a.ack, ack);
        QCOMPARE(a.data, data);
        QCOMPARE(a.keepsPins, keepsPins);
        // Writing back leaves out what is at its default: no "data" for -1, no "keepsPins" for
        // false, and nothing at all for an answer that was not given.
        QCOMPARE(i2cAnswerJson(a), written);
    }

    void refusedBoards_data()
    {
        QTest::addColumn<QString>("boardId");
        QTest::addColumn<bool>("burnt");
        QTest::newRow("no such component") << "nobody" << false;
        // This id exists in the document but belongs to the resistor, so finding a component is
        // not enough; it has to be a board.
        QTest::newRow("not a board") << "dev" << false;
        QTest::newRow("burnt board") << "board" << true;
    }

    void refusedBoards()
    {
        QFETCH(QString, boardId);
        QFETCH(bool, burnt);
        CircuitSolver solver;
        // No solve follows the burn mark, so the transfer has to look at the board's state itself.
        stepped(solver, bus());
        if (burnt)
            solver.componentStates["board"].values.insert(kDamageFailedKey, 1);
        QCOMPARE(solver.transferI2c(bus(), boardId, start()), kRefusal);
        QVERIFY(calls.isEmpty());
    }

    // What refused a board, or let it through, is looked at again once the
    // board fails, the run restarts or the document gains the board.
    void boardRefusalFollowsTheBoard()
    {
        CircuitSolver solver;
        stepped(solver, bus());
        QCOMPARE(solver.transferI2c(bus(), "board", start()), (QJsonObject{{"ack", true}, {"data", 255}}));
        // Written after a successful transfer, so an earlier finding that the board is fit must
        // not be reused.
        solver.componentStates["board"].values.insert(kDamageFailedKey, 1);
        QCOMPARE(solver.transferI2c(bus(), "board", start()), kRefusal);
        QCOMPARE(calls.size(), 1);
        // Drops the failure along with the committed step, which is why a solve must come before
        // the next transfer.
        solver.reset();
        // Solved directly instead of through stepped(), which would empty the call list; the count
        // runs on from 1 to 2.
        const CircuitSolution s = solver.solve(bus(), {}, 0.001, {});
        QVERIFY2(s.ok, qPrintable(s.message));
        QCOMPARE(solver.transferI2c(bus(), "board", start()), (QJsonObject{{"ack", true}, {"data", 255}}));
        QCOMPARE(calls.size(), 2);
        // An id no part has, then a document with that board.
        QCOMPARE(solver.transferI2c(bus(), "second", start()), kRefusal);
        // The id "second" has just been refused, so that outcome must give way once a document
        // contains the board.
        CircuitDocument two = bus();
        two.components.append(part("second", "arduino-uno"));
        join(two, "sda2", {"second", "A4"}, {"dev", "a"});
        join(two, "scl2", {"second", "A5"}, {"dev", "b"});
        const CircuitSolution t = solver.solve(two, {}, 0.001, {});
        QVERIFY2(t.ok, qPrintable(t.message));
        QCOMPARE(solver.transferI2c(two, "second", start()), (QJsonObject{{"ack", true}, {"data", 255}}));
        QCOMPARE(calls.size(), 3);
    }

    void nothingBeforeTheFirstStep()
    {
        CircuitSolver solver;
        // The handlers are in place but no step was taken, so the refusal is down to the missing
        // step.
        record(solver);
        QCOMPARE(solver.transferI2c(bus(), "board", start()), kRefusal);
        QVERIFY(calls.isEmpty());
        stepped(solver, bus());
        // Takes the solver back to the state before its first step, although the handlers and the
        // document are unchanged.
        solver.reset();
        QCOMPARE(solver.transferI2c(bus(), "board", start()), kRefusal);
        QVERIFY(calls.isEmpty());
    }

    void routing_data()
    {
        QTest::addColumn<CircuitDocument>("doc");
        QTest::addColumn<bool>("reached");
        QTest::newRow("Uno A4/A5") << bus() << true;
        QTest::newRow("Nano A4/A5") << bus("arduino-nano") << true;
        // The Mega has its bus on D20 (SDA) and D21 (SCL). Its A4 and A5 are plain analog pins, so
        // the next row must reach nothing.
        QTest::newRow("Mega D20/D21") << bus("arduino-mega", "D20", "D21") << true;
        QTest::newRow("Mega A4/A5") << bus("arduino-mega") << false;
        // Both lines are connected here, but each to the wrong role; the SDA and SCL pins are
        // matched separately.
        QTest::newRow("SDA and SCL swapped") << bus("arduino-uno", "A5", "A4") << false;
        {
            // The device is the last component bus() adds, so this strips its SCL name while
            // leaving the wire in place.
            CircuitDocument d = bus();
            d.components.last().parameters.remove("_i2cScl");
            QTest::newRow("no SCL named") << d << false;
        }
        {
            CircuitDocument d = document(false);
            d.components.append(part("board", "arduino-uno"));
            d.components.append(part("bb", "breadboard-mini"));
            d.components.append(device("dev"));
            // A1 and E1 lie on the same breadboard strip, so the SDA path runs wire, strip, wire,
            // while SCL goes straight to the device.
            join(d, "w1", {"board", "A4"}, {"bb", "A1"});
            join(d, "w2", {"bb", "E1"}, {"dev", "a"});
            join(d, "w3", {"board", "A5"}, {"dev", "b"});
            QTest::newRow("through a breadboard strip") << d << true;
        }
    }

    void routing()
    {
        QFETCH(CircuitDocument, doc);
        QFETCH(bool, reached);
        CircuitSolver solver;
        stepped(solver, doc);
        const QJsonObject reply = solver.transferI2c(doc, "board", start());
        QCOMPARE(reply.value("ack").toBool(), reached);
        QCOMPARE(calls.size(), reached ? 1 : 0);
        if (reached) {
            QCOMPARE(calls[0].device, QStringLiteral("dev"));
            // An event takes no circuit time: the device sees a step of 0 at the solver's present
            // time, even though the circuit was last stepped by 1 ms.
            QCOMPARE(calls[0].dt, 0.0);
            QCOMPARE(calls[0].time, solver.time);
        }
    }

    void joinedBusLinesRefuseEverything()
    {
        CircuitDocument d = bus();
        // Both device pins still connect to the right board pins, but SDA and SCL are now one net,
        // on which no event can be told apart.
        join(d, "short", {"board", "A4"}, {"board", "A5"});
        CircuitSolver solver;
        stepped(solver, d);
        QCOMPARE(solver.transferI2c(d, "board", start()), kRefusal);
        QVERIFY(calls.isEmpty());
    }

    void damageCutsTheBus()
    {
        // The SDA path crosses a wire, a breadboard and the device, so each can be failed in turn.
        // There is no solve between the transfers: the damage must take effect from the state maps
        // alone.
        CircuitDocument d = document(false);
        d.components.append(part("board", "arduino-uno"));
        d.components.append(part("bb", "breadboard-mini"));
        d.components.append(device("dev"));
        join(d, "w1", {"board", "A4"}, {"bb", "A1"});
        join(d, "w2", {"bb", "E1"}, {"dev", "a"});
        join(d, "w3", {"board", "A5"}, {"dev", "b"});
        CircuitSolver solver;
        stepped(solver, d);
        QVERIFY(solver.transferI2c(d, "board", start()).value("ack").toBool());

        // The cached bus sees each change of damage at once.
        solver.wireStates["w1"].values.insert(kDamageFailedKey, 1);
        QCOMPARE(solver.transferI2c(d, "board", start()), kRefusal);
        // Removing the state mends the wire. Each fault is lifted before the next one is set, so
        // every refusal has a single cause.
        solver.wireStates.remove("w1");
        QVERIFY(solver.transferI2c(d, "board", start()).value("ack").toBool());
        solver.componentStates["bb"].values.insert(kDamageFailedKey, 1);
        QCOMPARE(solver.transferI2c(d, "board", start()), kRefusal);
        solver.componentStates.remove("bb");
        solver.componentStates["dev"].values.insert(kDamageFailedKey, 1);
        // Earlier transfers did reach the device, so the list is emptied to show that a failed
        // device is not even asked, as opposed to being asked and ignored.
        calls.clear();
        QCOMPARE(solver.transferI2c(d, "board", start()), kRefusal);
        QVERIFY(calls.isEmpty());
    }

    void rewiringIsSeen()
    {
        CircuitSolver solver;
        CircuitDocument d = bus();
        stepped(solver, d);
        QVERIFY(solver.transferI2c(d, "board", start()).value("ack").toBool());
        // Moves the SDA wire to a pin that is not on the bus. The solver has not solved the
        // changed document, so the transfer must go by the one it is given.
        d.wires[0].from.pin = QStringLiteral("A3");
        QCOMPARE(solver.transferI2c(d, "board", start()), kRefusal);
    }

    // The parts asked follow every change of the document between events.
    void devicesFollowTheDocument_data()
    {
        // 0 adds a device to the same board, 1 renames the SDA pin, 2 removes the device, 3 adds a
        // device on a board of its own.
        QTest::addColumn<int>("change");
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("a second device joins") << 0 << QStringList{"dev", "dev2"};
        QTest::newRow("its SDA names another pin") << 1 << QStringList{};
        QTest::newRow("the device is removed") << 2 << QStringList{};
        // The first device stays wired to the first board, so an event from the second one must
        // reach dev2 and leave it alone.
        QTest::newRow("a device of its own on a second board") << 3 << QStringList{"dev2"};
    }

    void devicesFollowTheDocument()
    {
        QFETCH(int, change);
        QFETCH(QStringList, asked);
        CircuitSolver solver;
        CircuitDocument d = bus();
        stepped(solver, d);
        // This first transfer gives the solver a chance to remember its devices; the change comes
        // afterwards.
        QVERIFY(solver.transferI2c(d, "board", start()).value("ack").toBool());
        QString board = QStringLiteral("board");
        if (change == 0 || change == 3) {
            d.components.append(device("dev2"));
            if (change == 3) {
                board = QStringLiteral("board2");
                d.components.append(part("board2", "arduino-uno"));
            }
            join(d, "sda2", {board, "A4"}, {"dev2", "a"});
            join(d, "scl2", {board, "A5"}, {"dev2", "b"});
            answers.insert("dev2", QJsonObject{{"ack", true}});
        }
        if (change == 1)
            d.components[1].parameters.insert("_i2cSda", "x");
        // Both wires end at the removed device, so they go with it.
        if (change == 2) {
            d.components.removeAt(1);
            d.wires.clear();
        }
        // Not stepped(), so that the same solver and handlers carry on and anything remembered has
        // to be brought up to date.
        const CircuitSolution s = solver.solve(d, {}, 0.001, {});
        QVERIFY2(s.ok, qPrintable(s.message));
        calls.clear();
        const QJsonObject reply = solver.transferI2c(d, board, start());
        QStringList got;
        for (const Call &c : calls)
            got.append(c.device);
        // The lists are compared in order, so devices must be asked in the order they stand in the
        // document.
        QCOMPARE(got, asked);
        QCOMPARE(reply.value("ack").toBool(), !asked.isEmpty());
    }

    void answersCombine_data()
    {
        QTest::addColumn<QJsonObject>("first");
        QTest::addColumn<QJsonObject>("second");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<int>("settles");
        const QJsonObject none{{"ack", false}};
        // Devices can only pull a bus line low, so a bit is 1 just when all of them leave it high:
        // 0xF0 and 0x3C give 0x30. Two acknowledgements still cause a single settle.
        QTest::newRow("AND of two readers")
            << QJsonObject{{"ack", true}, {"data", 0xF0}} << QJsonObject{{"ack", true}, {"data", 0x3C}}
            << QJsonObject{{"ack", true}, {"data", 0x30}} << 1;
        QTest::newRow("one reader") << none << QJsonObject{{"ack", true}, {"data", 7}}
                                    << QJsonObject{{"ack", true}, {"data", 7}} << 1;
        QTest::newRow("no data keeps 255")
            << QJsonObject{{"ack", true}} << none << QJsonObject{{"ack", true}, {"data", 255}} << 1;
        // Without an acknowledgement the byte 0 is not merged into the reply, and no settle is
        // solved.
        QTest::newRow("a silent device's data is ignored")
            << QJsonObject{{"ack", false}, {"data", 0}} << none << kRefusal << 0;
        QTest::newRow("ack that is not a boolean") << QJsonObject{{"ack", 1}, {"data", 0}} << none << kRefusal << 0;
        QTest::newRow("data out of range reads 255")
            << QJsonObject{{"ack", true}, {"data", 300}} << none << QJsonObject{{"ack", true}, {"data", 255}} << 1;
        // 12.5 is dropped as no data, so the reply is 255 AND 0x0F = 0x0F.
        QTest::newRow("data not whole reads 255")
            << QJsonObject{{"ack", true}, {"data", 12.5}} << QJsonObject{{"ack", true}, {"data", 0x0F}}
            << QJsonObject{{"ack", true}, {"data", 0x0F}} << 1;
    }

    void answersCombine()
    {
        QFETCH(QJsonObject, first);
        QFETCH(QJsonObject, second);
        QFETCH(QJsonObject, reply);
        QFETCH(int, settles);
        CircuitDocument d = bus();
        d.components.append(device("dev2"));
        join(d, "sda2", {"board", "A4"}, {"dev2", "a"});
        join(d, "scl2", {"board", "A5"}, {"dev2", "b"});
        answers = {{"dev", first}, {"dev2", second}};
        CircuitSolver solver;
        stepped(solver, d);
        // The settle after an acknowledgement is a solve of its own, so the difference in this
        // counter shows how many the event caused.
        const int before = solver.solveCount();
        const double time = solver.time;
        const QJsonObject read{{"condition", "read"}, {"address", 0x20}};
        QCOMPARE(solver.transferI2c(d, "board", read), reply);
        // Both devices are asked even when the first one has acknowledged, since its answer does
        // not end the event.
        QCOMPARE(calls.size(), 2);
        QCOMPARE(solver.solveCount() - before, settles);
        // The settle works out new voltages without moving the circuit's clock.
        QCOMPARE(solver.time, time);
        QVERIFY(!solver.settling);
    }

    void contextReadsTheLastCommittedVoltages()
    {
        CircuitDocument d = bus();
        CircuitSolver solver;
        record(solver);
        // Drives A4 with 3 V, so the device's SDA pin has a voltage worth reading.
        const CircuitSolution s = solver.solve(d, {{"board:A4", 3.0}}, 0.001, {});
        QVERIFY2(s.ok, qPrintable(s.message));
        solver.transferI2c(d, "board", start());
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].sda, solver.lastVoltages.value("dev:a"));
        // Rules out a match between two zeros, which a read of a missing pin would also give.
        QVERIFY(calls[0].sda > 1);
    }

    // A device reads by pin handle what it reads by name; a bus event stamps nothing.
    void handlesReadWhatNamesRead()
    {
        CircuitDocument d = bus();
        CircuitSolver solver;
        // Two different voltages, so that mixing up the handles of "a" and "b" would show.
        const CircuitSolution s = solver.solve(d, {{"board:A4", 3.0}, {"board:A5", 1.5}}, 0.001, {});
        QVERIFY2(s.ok, qPrintable(s.message));
        QList<double> byName, byHandle;
        // Starts out with an index on purpose: the invalid handle expected at the end must then
        // come from the lookup in the handler.
        PinHandle missing{7};
        solver.setI2cDeviceHandlers({[&](const CircuitModelContext &c, const QJsonObject &) {
                                         for (const char *pin : {"a", "b"}) {
                                             byName.append(c.potential(pin));
                                             // The -1 cannot equal the reading by name, so a
                                             // handle wrongly reported as invalid fails the
                                             // comparison.
                                             const PinHandle h = c.pinHandle(pin);
                                             byHandle.append(h.valid() ? c.potentialAt(h) : -1);
                                         }
                                         // The part's pins are called "a" and "b"; "SDA" is a
                                         // role, so the lookup yields an invalid handle, and
                                         // reading it gives 0.
                                         missing = c.pinHandle("SDA");
                                         byName.append(c.potentialAt(missing));
                                         // An index beyond the part's pins has to read 0 as well,
                                         // which makes the third entries of both lists equal.
                                         byHandle.append(c.potentialAt(PinHandle{99}));
                                         c.stampConductanceAt(c.pinHandle("a"), c.pinHandle("b"), 1);
                                         c.stampCurrentAt(c.pinHandle("a"), c.pinHandle("b"), 1);
                                         return QJsonObject{{"ack", true}};
                                     },
                                     {}});
        QVERIFY(solver.transferI2c(d, "board", start()).value("ack").toBool());
        QCOMPARE(byName.size(), 3);
        QCOMPARE(byHandle, byName);
        QVERIFY(byName[0] > 1);
        QCOMPARE(byName[2], 0.0);
        QVERIFY(!missing.valid());
    }

    // Every pin of a many-pin device reads by handle what it reads by name,
    // whatever the committed voltages hold of its pins and between them.
    void handlesReadEveryPinAsNames_data()
    {
        QTest::addColumn<QList<int>>("missing");  // pins left out of the voltages
        QTest::addColumn<QStringList>("between"); // other keys among the device's
        QTest::newRow("every pin solved") << QList<int>{} << QStringList{};
        QTest::newRow("the first and a middle pin missing") << QList<int>{0, 7} << QStringList{};
        QTest::newRow("the last pins missing") << QList<int>{14, 15} << QStringList{};
        // These keys sort in among the device's own in the map, so a reader walking it in order
        // must compare whole keys and not count positions.
        QTest::newRow("keys among the pins") << QList<int>{3} << QStringList{"dev:A1x", "dev:P3 ", "dev:"};
        QTest::newRow("no pin solved") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}
                                       << QStringList{"dev:Q"};
    }

    void handlesReadEveryPinAsNames()
    {
        QFETCH(QList<int>, missing);
        QFETCH(QStringList, between);
        const ComponentDefinition *def = componentDefinition(QStringLiteral("ic-pcf8574"));
        QVERIFY(def);
        // The rows name pins by index up to 15, and the checks below count on 16 readings.
        QCOMPARE(def->pins.size(), 16);
        CircuitDocument d = document(false);
        d.components.append(part("board", "arduino-uno"));
        d.components.append(part("dev", "ic-pcf8574"));
        join(d, "sda", {"board", "A4"}, {"dev", def->defaults.value("_i2cSda").toString()});
        join(d, "scl", {"board", "A5"}, {"dev", def->defaults.value("_i2cScl").toString()});
        CircuitSolver solver;
        // The board's own pins always have a voltage, so the map is not empty even in the row
        // where no device pin has one.
        QMap<QString, double> volts{{"board:A4", 5.0}, {"board:A5", 5.0}};
        for (int i = 0; i < def->pins.size(); ++i) {
            // Each pin gets its own value, from 0.25 for pin 0 to 4.0 for pin 15, all exact in
            // binary, so a reading tells which pin it came from.
            if (!missing.contains(i))
                volts.insert("dev:" + def->pins.at(i).name, 0.25 * (i + 1));
        }
        // No pin holds -7 or 7, so picking up one of these keys by mistake is noticed.
        for (const QString &key : between)
            volts.insert(key, -7.0);
        // Written directly in place of a solve, which is enough for a transfer and leaves control
        // over which pins are missing.
        solver.lastVoltages = volts;
        QList<double> byName, byHandle;
        solver.setI2cDeviceHandlers({[&](const CircuitModelContext &c, const QJsonObject &) {
                                         // Last pin first, so the reads run against the key order.
                                         for (qsizetype i = c.definition->pins.size() - 1; i >= 0; --i) {
                                             const QString &pin = c.definition->pins.at(i).name;
                                             byName.append(c.potential(pin));
                                             byHandle.append(c.potentialAt(c.pinHandle(pin)));
                                         }
                                         // Refusing avoids the settle, whose solve would put its
                                         // own voltages in place of the ones set by hand.
                                         return QJsonObject{{"ack", false}};
                                     },
                                     {}});
        // The second round runs after all voltages have changed sign, so a value kept from the
        // first event would have the wrong sign.
        for (const double sign : {1.0, -1.0}) {
            byName.clear();
            byHandle.clear();
            QCOMPARE(solver.transferI2c(d, "board", start()), kRefusal);
            QCOMPARE(byName.size(), 16);
            QCOMPARE(byHandle, byName);
            // The handler went from the last pin to the first, so pin i is entry 15 - i: pin 0, at
            // 0.25, comes last. A pin left out of the map reads 0.
            for (int i = 0; i < 16; ++i)
                QCOMPARE(byName.at(15 - i), missing.contains(i) ? 0.0 : sign * 0.25 * (i + 1));
            // The next event reads the voltages as they are then.
            for (auto it = solver.lastVoltages.begin(); it != solver.lastVoltages.end(); ++it)
                it.value() = -it.value();
        }
    }

    // Potentials read by handle at one event are never served stale at the
    // next: the voltages changed in place (held by the solver alone, or
    // shared with a copy), made anew by a solve, or handed back as before.
    void handlesReadTheVoltagesOfEachEvent_data()
    {
        QTest::addColumn<bool>("heldElsewhere"); // a copy of the voltages outlives the event
        // QMap shares its storage between copies until one is written. A write to a map held alone
        // keeps the storage, a write to a shared one moves to new storage, and putting a copy back
        // brings the old storage back; none of these may lead to an old reading.
        QTest::addColumn<int>("change"); // 0 written in place, 1 a solve, 2 the same map back, 3 back after another
        QTest::newRow("alone, written in place") << false << 0;
        QTest::newRow("shared, written in place") << true << 0;
        QTest::newRow("alone, a solve") << false << 1;
        QTest::newRow("shared, a solve") << true << 1;
        QTest::newRow("shared, the same map back") << true << 2;
        QTest::newRow("shared, back after another") << true << 3;
    }

    void handlesReadTheVoltagesOfEachEvent()
    {
        QFETCH(bool, heldElsewhere);
        QFETCH(int, change);
        CircuitDocument d = bus();
        CircuitSolver solver;
        QList<double> read;
        solver.setI2cDeviceHandlers({[&](const CircuitModelContext &c, const QJsonObject &) {
                                         // Twice, as handlers do (supply check, then the bits).
                                         read.append(c.potentialAt(c.pinHandle("a")));
                                         read.append(c.potentialAt(c.pinHandle("a")));
                                         // No acknowledgement, so no settle alters the voltages
                                         // between the event and the checks.
                                         return QJsonObject{{"ack", false}};
                                     },
                                     {}});
        const CircuitSolution s = solver.solve(d, {{"board:A4", 3.0}}, 0.001, {});
        QVERIFY2(s.ok, qPrintable(s.message));
        // Shares storage with the solver's map. In the rows where nothing else should hold it, the
        // solver's map is detached next, and this copy is cleared after the first event.
        QMap<QString, double> first = solver.lastVoltages;
        if (!heldElsewhere)
            solver.lastVoltages.detach();
        const double before = solver.lastVoltages.value("dev:a");
        QVERIFY(before > 1);
        solver.transferI2c(d, "board", start());
        QCOMPARE(read, (QList<double>{before, before}));
        if (!heldElsewhere)
            first.clear();
        double after = before;
        if (change == 0) {
            // A shared map splits off from its copy here, while one held alone is changed where it
            // lies, with nothing but the value to show for it.
            solver.lastVoltages["dev:a"] = -1.25;
            after = -1.25;
        } else if (change == 1) {
            // Driving with 1 V after 3 V has to lower the reading, so the old and the new value
            // cannot be confused.
            const CircuitSolution again = solver.solve(d, {{"board:A4", 1.0}}, 0.001, {});
            QVERIFY2(again.ok, qPrintable(again.message));
            after = solver.lastVoltages.value("dev:a");
            QVERIFY(after < before);
            if (!heldElsewhere)
                solver.lastVoltages.detach();
        } else {
            if (change == 3) {
                // Keeps the present map shared, so the write below goes to separate storage and
                // leaves the first voltages intact.
                const QMap<QString, double> other = solver.lastVoltages;
                solver.lastVoltages["dev:a"] = 4.5;
                read.clear();
                solver.transferI2c(d, "board", start());
                // An event in between reads 4.5, so a reading remembered from it would show once
                // the first map is back.
                QCOMPARE(read, (QList<double>{4.5, 4.5}));
            }
            // Lets go of the current map before the first one returns, so the solver ends up on
            // the very storage the first event read.
            solver.lastVoltages = {};
            solver.lastVoltages = first;
        }
        read.clear();
        solver.transferI2c(d, "board", start());
        QCOMPARE(read, (QList<double>{after, after}));
    }

    void aFailedSettleTakesTheAckBack()
    {
        CircuitSolver solver;
        stepped(solver, bus());
        CircuitDocument broken = bus();
        // A negative resistance makes the solve fail while the wiring stays good. The step above
        // used the sound circuit, so the failure falls in the settle.
        broken.components[1].parameters.insert("resistance", -1);
        QCOMPARE(solver.transferI2c(broken, "board", start()), (QJsonObject{{"ack", false}, {"data", 255}}));
        // The reply looks like any refusal, but the device was asked and did acknowledge; the
        // failed settle withdrew it.
        QCOMPARE(calls.size(), 1);
    }

    void stateWrittenByADevicePersists()
    {
        CircuitSolver solver;
        stepped(solver, bus());
        // Replaces the recording handlers, so it has to come after stepped(), which installs them.
        solver.setI2cDeviceHandlers({[](const CircuitModelContext &c, const QJsonObject &) {
                                         c.state->values["test/count"] += 1;
                                         return QJsonObject{{"ack", true}};
                                     },
                                     {}});
        solver.transferI2c(bus(), "board", start());
        solver.transferI2c(bus(), "board", start());
        // A missing value starts at 0 and each event adds 1. Both events are acknowledged, so the
        // count also has to outlast the settle between them.
        QCOMPARE(solver.componentStates.value("dev").values.value("test/count"), 2.0);
    }

    void reachable()
    {
        PinAdjacency adjacency;
        // The repeated neighbour and the way back from b to a form a loop, so the search must not
        // visit a pin twice. c is found through b, while d and e are on a separate net.
        adjacency["a:1"] = QStringList{"b:1", "b:1"};
        adjacency["b:1"] = QStringList{"a:1", "c:1"};
        adjacency["c:1"] = QStringList{"b:1"};
        adjacency["d:1"] = QStringList{"e:1"};
        QCOMPARE(reachablePinKeys(adjacency, {"a", "1"}), (QSet<QString>{"a:1", "b:1", "c:1"}));
        // A pin without an entry still reaches itself, so the result holds at least the starting
        // pin.
        QCOMPARE(reachablePinKeys(adjacency, {"z", "9"}), (QSet<QString>{"z:9"}));
    }
};

QTEST_GUILESS_MAIN(I2cTransferTest)
#include "tst_i2ctransfer.moc"
