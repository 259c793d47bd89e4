// The command server over loopback: greetings, framing, coding, limits, the
// end of a run from inside a command, and a Python client as a second peer.

#include "TestServices.h"
#include "simulation/LineProtocol.h"
#include "simulation/RobotCommands.h"
#include "simulation/SimulationServer.h"

#include "PacedField.h"
#include "SimulationFixture.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace studio;
using namespace fixture;

class ServerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void greetsAndAnswers();
    void framing();
    void badGreetings_data();
    void badGreetings();
    void argumentDecoding_data();
    void argumentDecoding();
    void replyEncoding();
    void lineLimit_data();
    void lineLimit();
    void abortAllFromCommandSignal();
    void abortAllRenewsToken();
    void greetingDeadlineAndCap();
    void timeFollowsTheWorld();
    void timeApartOrThroughTheCommands_data();
    void timeApartOrThroughTheCommands();
    void pythonPeer();

private:
    std::unique_ptr<QTcpSocket> greeted(int robotId = 0);

    std::unique_ptr<World> world;
    std::unique_ptr<SimulationServer> server;
};

void ServerTest::init()
{
    world = std::make_unique<World>(testServices());
    QVERIFY(world->loadScene(scene({robot(0), robot(1)})));
    server = std::make_unique<SimulationServer>(world.get());
    QVERIFY(server->start());
    QVERIFY(server->start());
    QVERIFY(server->port() != 0);
}

void ServerTest::cleanup()
{
    server.reset();
    world.reset();
}

std::unique_ptr<QTcpSocket> ServerTest::greeted(int robotId)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, server->port());
    socket->write("HELLO\t" + server->token().toUtf8() + "\t" + QByteArray::number(robotId) + "\r\n");
    if (readLine(*socket) != "OK")
        return nullptr;
    return socket;
}

void ServerTest::greetsAndAnswers()
{
    QCOMPARE(server->token().size(), 32);
    QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(server->token()).hasMatch());
    auto s = greeted(0);
    QVERIFY(s);
    s->write("motor_busy\tA\n");
    QCOMPARE(readLine(*s), QByteArray("OK\t0"));
    s->write("button_generate\t2\n");
    QCOMPARE(readLine(*s), QByteArray("OK\t1"));
    QCOMPARE(world->findRobot(0)->buttons, 2);
    QCOMPARE(world->findRobot(1)->buttons, 0); // the connection acts for robot 0 only
    s->disconnectFromHost();
    QVERIFY(waitFor([&] { return server->clientCount() == 0; }));
}

void ServerTest::framing()
{
    auto s = greeted(1);
    QVERIFY(s);
    // One line over three reads: each part has reached the server's buffer
    // before the next is sent.
    qsizetype sent = 0;
    for (const QByteArray &part : {QByteArray("motor_"), QByteArray("busy\t")}) {
        s->write(part);
        s->flush();
        sent += part.size();
        QVERIFY(waitFor([&] { return server->bufferedBytes() == sent; }));
    }
    s->write("A\n");
    QCOMPARE(readLine(*s), QByteArray("OK\t0"));
    QCOMPARE(server->bufferedBytes(), 0);
    // Three lines in one read, answered in order.
    s->write("watch\tn\t5\nmotor_busy\tB\nnope\n");
    QCOMPARE(readLine(*s), QByteArray("OK\t1"));
    QCOMPARE(readLine(*s), QByteArray("OK\t0"));
    QCOMPARE(readLine(*s), "ERR\t" + lineprotocol::percentEncode("Команда не поддерживается моделью: nope"));
    QCOMPARE(world->findRobot(1)->variables.value("n").toDouble(), 5.0);
    // Only one CR is dropped.
    s->write("time\r\r\n");
    QCOMPARE(readLine(*s), "ERR\t" + lineprotocol::percentEncode("Команда не поддерживается моделью: time\r"));
    s->write("time\r\n");
    QCOMPARE(readLine(*s), QByteArray("OK\t0"));
}

void ServerTest::badGreetings_data()
{
    QTest::addColumn<QString>("greeting");
    QTest::newRow("lower case") << "hello\t%1\t0";
    QTest::newRow("hyphens") << "HELLO\t%2\t0";
    QTest::newRow("braces") << "HELLO\t{%1}\t0";
    QTest::newRow("four fields") << "HELLO\t%1\t0\t0";
    QTest::newRow("unknown robot") << "HELLO\t%1\t9";
    QTest::newRow("robot not a number") << "HELLO\t%1\t0x";
    QTest::newRow("command first") << "motor_busy\tA";
    QTest::newRow("empty line") << "";
}

void ServerTest::badGreetings()
{
    QFETCH(QString, greeting);
    const QString token = server->token();
    const QString hyphens =
        token.left(8) + '-' + token.mid(8, 4) + '-' + token.mid(12, 4) + '-' + token.mid(16, 4) + '-' + token.mid(20);
    QSignalSpy advanced(world.get(), &World::advanced);
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, server->port());
    // A valid greeting and a command behind the bad one must never run.
    greeting.replace("%1", token).replace("%2", hyphens);
    s.write(greeting.toUtf8() + "\nHELLO\t" + token.toUtf8() + "\t0\nbutton_generate\t2\n");
    QCOMPARE(readLine(s), QByteArray("ERR\tAuthentication%20failed"));
    QVERIFY(closed(s));
    QCOMPARE(s.bytesAvailable(), 0);
    QCOMPARE(world->findRobot(0)->buttons, 0);
    QCOMPARE(advanced.count(), 0);
    QVERIFY(waitFor([&] { return server->clientCount() == 0; }));
}

void ServerTest::argumentDecoding_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("space and tab") << QByteArray("a%20b%09c") << "a b\tc";
    QTest::newRow("bad digits stay") << QByteArray("%zz") << "%zz";
    QTest::newRow("plus stays") << QByteArray("1+2") << "1+2";
    QTest::newRow("lone percent") << QByteArray("50%") << "50%";
    QTest::newRow("short escape") << QByteArray("%4") << "%4";
    QTest::newRow("lower-case hex") << QByteArray("%d0%bf") << "п";
    QTest::newRow("empty") << QByteArray("") << "";
}

void ServerTest::argumentDecoding()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, decoded);
    auto s = greeted(0);
    QVERIFY(s);
    s->write("watch\tkey\t" + field + "\n");
    QCOMPARE(readLine(*s), QByteArray("OK\t1"));
    const QJsonValue stored = world->findRobot(0)->variables.value("key");
    QCOMPARE(stored.isString() ? stored.toString() : QString::number(stored.toDouble()), decoded);
    // The name is never decoded.
    s->write("moto%72_busy\tA\n");
    QCOMPARE(readLine(*s), "ERR\t" + lineprotocol::percentEncode("Команда не поддерживается моделью: moto%72_busy"));
}

void ServerTest::replyEncoding()
{
    server->commands().setVexRoute([](int, const QString &name, const QJsonArray &args, QString *) -> QJsonValue {
        if (name == "vex_list")
            return QJsonArray{1, "a b", QJsonObject{{"k", true}}};
        if (name == "vex_map")
            return QJsonObject{{"x", 2}};
        return args.isEmpty() ? QJsonValue() : args.at(0);
    });
    auto s = greeted(0);
    auto t = greeted(1);
    QVERIFY(s && t);
    s->write("motor_reverse_set\tA\t1\nmotor_reverse_get\tA\n");
    QCOMPARE(readLine(*s), QByteArray("OK\t1"));
    QCOMPARE(readLine(*s), QByteArray("OK\t1"));
    // Six Cyrillic letters become twelve %XX triples; an empty queue reads as "OK\t".
    s->write("mail_connect\t1\nmail_send\tq\ttext\t%D0%BF%D1%80%D0%B8%D0%B2%D0%B5%D1%82\n");
    QCOMPARE(readLine(*s), QByteArray("OK\t1"));
    QCOMPARE(readLine(*s), QByteArray("OK\t1"));
    t->write("mail_read\tq\nmail_read\tq\n");
    QCOMPARE(readLine(*t), QByteArray("OK\t%D0%BF%D1%80%D0%B8%D0%B2%D0%B5%D1%82"));
    QCOMPARE(readLine(*t), QByteArray("OK\t"));
    // Lists and maps travel as compact JSON; numbers in their shortest form.
    s->write("vex_list\nvex_map\nvex_echo\t0.1\nvex_echo\nbattery_voltage\n");
    QCOMPARE(readLine(*s), "OK\t" + lineprotocol::percentEncode(R"([1,"a b",{"k":true}])"));
    QCOMPARE(readLine(*s), "OK\t" + lineprotocol::percentEncode(R"({"x":2})"));
    QCOMPARE(readLine(*s), QByteArray("OK\t0.1"));
    QCOMPARE(readLine(*s), QByteArray("OK\t"));
    QCOMPARE(readLine(*s), QByteArray("OK\t7.5"));
}

void ServerTest::lineLimit_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("lineFeed");
    QTest::addColumn<bool>("kept");
    QTest::newRow("131072 with LF") << 131071 << true << true;
    QTest::newRow("131072 without LF") << 131072 << false << true;
    QTest::newRow("131073 without LF") << 131073 << false << false;
    QTest::newRow("131073 with LF") << 131072 << true << false;
}

void ServerTest::lineLimit()
{
    QFETCH(int, bytes);
    QFETCH(bool, lineFeed);
    QFETCH(bool, kept);
    auto s = greeted(0);
    QVERIFY(s);
    s->write(QByteArray(bytes, 'x') + (lineFeed ? "\n" : ""));
    s->flush();
    if (!kept) {
        QVERIFY(closed(*s));
        QCOMPARE(s->bytesAvailable(), 0);
        return;
    }
    if (lineFeed) {
        QVERIFY(readLine(*s).startsWith("ERR\t"));
    } else {
        // Held whole as the start of a line: nothing in it was answered.
        QVERIFY(waitFor([&] { return server->bufferedBytes() == bytes; }));
        QCOMPARE(s->bytesAvailable(), 0);
    }
    QCOMPARE(s->state(), QAbstractSocket::ConnectedState);
}

// "time" alone in a read, answered without the GUI thread's turn, reads the
// world's time of the last step; in order after other lines, and an error
// once the robot has left the scene.
void ServerTest::timeFollowsTheWorld()
{
    auto s = greeted(0);
    QVERIFY(s);
    s->write("time\n");
    QCOMPARE(readLine(*s), QByteArray("OK\t0"));
    world->advance(0.25);
    s->write("time\r\n");
    QCOMPARE(readLine(*s), QByteArray("OK\t250"));
    s->write("button_generate\t2\ntime\n");
    QCOMPARE(readLine(*s), QByteArray("OK\t1"));
    QCOMPARE(readLine(*s), QByteArray("OK\t250"));
    // As the command set answers it, however the steps summed up.
    world->advance(0.125);
    QByteArray expected;
    QString error;
    lineprotocol::appendReply(expected, server->commands().callCommand(0, "time", {}, &error), error);
    QVERIFY(error.isEmpty());
    QVERIFY(expected.startsWith("OK\t375"));
    s->write("time\n");
    QCOMPARE(readLine(*s) + '\n', expected);
    QVERIFY(world->loadScene(scene({robot(1)})));
    s->write("time\n");
    QCOMPARE(readLine(*s), "ERR\t" + lineprotocol::percentEncode("Робот с таким номером не найден."));
}

// A lone "time" is answered apart from the command set unless the server is
// told otherwise: then every ask reaches it, and a paced world moves a step
// at each.
void ServerTest::timeApartOrThroughTheCommands_data()
{
    QTest::addColumn<QList<bool>>("settings");
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::newRow("apart by default") << QList<bool>{} << QList<QByteArray>{"OK\t0", "OK\t0", "OK\t0"};
    QTest::newRow("through the commands") << QList<bool>{false} << QList<QByteArray>{"OK\t2", "OK\t4", "OK\t6"};
    QTest::newRow("apart again") << QList<bool>{false, true} << QList<QByteArray>{"OK\t0", "OK\t0", "OK\t0"};
}

void ServerTest::timeApartOrThroughTheCommands()
{
    QFETCH(QList<bool>, settings);
    QFETCH(QList<QByteArray>, replies);
    World paced(pacedServices(testServices(), 0.002));
    QVERIFY(paced.loadScene(scene({robot(0)})));
    SimulationServer pacedServer(&paced);
    for (bool apart : settings)
        pacedServer.answerTimeApart(apart);
    QVERIFY(pacedServer.start());
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(QHostAddress::LocalHost, pacedServer.port());
    s->write("HELLO\t" + pacedServer.token().toUtf8() + "\t0\n");
    QCOMPARE(readLine(*s), QByteArray("OK"));
    for (const QByteArray &reply : replies) {
        s->write("time\n");
        QCOMPARE(readLine(*s), reply);
    }
    QCOMPARE(paced.simulationTime * 1000, replies.last().mid(3).toDouble());
}

void ServerTest::abortAllFromCommandSignal()
{
    auto s = greeted(0);
    auto t = greeted(1);
    QVERIFY(s && t);
    connect(world.get(), &World::soundRequested, server.get(), [this] { server->abortAll(); });
    // The tone ends the run while its line is handled; the next line never runs.
    s->write("tone\t440\t100\nbutton_generate\t2\n");
    QVERIFY(closed(*s));
    QVERIFY(closed(*t));
    QCOMPARE(s->bytesAvailable(), 0);
    QCOMPARE(server->clientCount(), 0);
    QCOMPARE(world->findRobot(0)->buttons, 0);
    QTest::qWait(20); // the deferred deletions run here (ASan watches them)
}

void ServerTest::abortAllRenewsToken()
{
    const QString before = server->token();
    server->abortAll();
    QVERIFY(server->token() != before);
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, server->port());
    s.write("HELLO\t" + before.toUtf8() + "\t0\n");
    QCOMPARE(readLine(s), QByteArray("ERR\tAuthentication%20failed"));
    QVERIFY(greeted(0));
}

void ServerTest::greetingDeadlineAndCap()
{
    ManualClock &clock = testClock(world->services());
    std::vector<std::unique_ptr<QTcpSocket>> waiting;
    for (int i = 0; i < SimulationServer::kMaxUnauthenticated + 1; ++i) {
        waiting.push_back(std::make_unique<QTcpSocket>());
        waiting.back()->connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(
            waitFor([&] { return server->clientCount() == std::min(i + 1, SimulationServer::kMaxUnauthenticated); }));
    }
    // The one over the cap is closed at once; the silent ones at their deadline.
    QVERIFY(closed(*waiting.back()));
    waiting.pop_back();
    // A greeting while the cap is full is not answered: its connection is
    // closed at once.
    QTcpSocket early;
    early.connectToHost(QHostAddress::LocalHost, server->port());
    early.write("HELLO\t" + server->token().toUtf8() + "\t0\r\n");
    QVERIFY(closed(early));
    QVERIFY(!early.readAll().contains("OK"));
    // The deadline counts from each acceptance on the services' clock.
    clock.advance(SimulationServer::kGreetingTimeoutMs - 1);
    QCOMPARE(server->clientCount(), SimulationServer::kMaxUnauthenticated);
    for (auto &w : waiting)
        QCOMPARE(w->state(), QAbstractSocket::ConnectedState);
    clock.advance(1);
    QVERIFY(waitFor([&] { return server->clientCount() == 0; }));
    for (auto &w : waiting)
        QVERIFY(closed(*w));
    auto s = greeted(0);
    QVERIFY(s);
    clock.advance(2 * SimulationServer::kGreetingTimeoutMs); // past its deadline: a greeted client stays
    s->write("motor_busy\tA\n");
    QCOMPARE(readLine(*s), QByteArray("OK\t0"));
    QCOMPARE(server->clientCount(), 1);
}

void ServerTest::pythonPeer()
{
    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start("python3", {QStringLiteral(KV_SOURCE_DIR "/tests/simulation/peer_client.py"), "127.0.0.1",
                             QString::number(server->port()), server->token(), "0"});
    QVERIFY(python.waitForStarted());
    QVERIFY(waitFor([&] { return python.state() == QProcess::NotRunning; }, 30000));
    const QByteArray output = python.readAll();
    QVERIFY2(python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0, output.constData());
}

QTEST_MAIN(ServerTest)
#include "tst_server.moc"
