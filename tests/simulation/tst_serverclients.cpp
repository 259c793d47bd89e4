// Eight clients of one command server, their writes interleaved, each get
// the replies one client alone gets for the same bytes: split lines, CR LF,
// several lines in one write, unknown commands and bad arguments, an
// over-long line, bad greetings.

#include "TestServices.h"
#include "simulation/SimulationServer.h"

#include "SimulationFixture.h"

#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

using namespace studio;
using namespace fixture;

namespace {

constexpr int kClients = 8;

struct Client
{
    std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
    QByteArray received;
};

} // namespace

class ServerClientsTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QJsonArray robots;
        for (int id = 0; id < kClients; ++id)
            robots.append(robot(id));
        world = std::make_unique<World>(testServices());
        QVERIFY(world->loadScene(scene(robots)));
        server = std::make_unique<SimulationServer>(world.get());
        QVERIFY(server->start());
    }

    void cleanup()
    {
        server.reset();
        world.reset();
    }

    void eightClientsGetOneClientsReplies_data()
    {
        QTest::addColumn<QByteArrayList>("writes");
        QTest::addColumn<int>("replies"); // lines each client gets before the end or the close
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QByteArray>("greeting"); // "" for the client's own; "@" stands for the token
        QTest::newRow("one line each write")
            << QByteArrayList{"motor_busy\tA\n", "watch\tn\t5\n", "button_generate\t2\n"} << 3 << false << QByteArray();
        QTest::newRow("a line split over three writes")
            << QByteArrayList{"motor_", "busy\t", "B\n", "watch\tk\t%D0%BF\n"} << 2 << false << QByteArray();
        QTest::newRow("CR LF and a second CR")
            << QByteArrayList{"motor_busy\tA\r\n", "time\r\r\n", "time\r\n"} << 3 << false << QByteArray();
        QTest::newRow("three lines in one write")
            << QByteArrayList{"watch\tn\t5\nmotor_busy\tB\nnope\n"} << 3 << false << QByteArray();
        QTest::newRow("unknown commands and bad arguments")
            << QByteArrayList{"nope\n", "moto%72_busy\tA\n", "motor_busy\tZ\n", "quelta.led\tnot json\n", "\n"} << 5
            << false << QByteArray();
        QTest::newRow("CR and LF in two writes")
            << QByteArrayList{"motor_busy\tA\r", "\n", "time\r", "\r\n"} << 2 << false << QByteArray();
        // 700 lines in one write: more than one read of the server, lines
        // across the boundary of its reads.
        QTest::newRow("many lines in one write")
            << QByteArrayList{repeated("motor_busy\tA\n", 700)} << 700 << false << QByteArray();
        QTest::newRow("bad escapes, words for numbers, bytes that are no UTF-8")
            << QByteArrayList{"motor_busy\t%4\n",     "motor_busy\t%zzA\n",   "motor_speed\tA\tfast\n",
                              "sensor_values\ttwo\n", "watch\tk\t\xff\xfe\n", "motor_busy\t\xd0\n"}
            << 6 << false << QByteArray();
        // Its reply is longer than the system takes at once.
        QTest::newRow("the longest line")
            << QByteArrayList{QByteArray(131071, 'x') + "\n"} << 1 << false << QByteArray();
        QTest::newRow("a reply, then an over-long line")
            << QByteArrayList{"motor_busy\tA\n", QByteArray(131073, 'x')} << 1 << true << QByteArray();
        QTest::newRow("an over-long line over three writes")
            << QByteArrayList{"time\n", QByteArray(65536, 'x'), QByteArray(65536, 'y'), "z\n"} << 1 << true
            << QByteArray();
        // A greeting that fails answers once and closes; nothing after it is heard.
        QTest::newRow("a wrong token") << QByteArrayList{"motor_busy\tA\n"} << 1 << true
                                       << QByteArray("HELLO\t0123456789abcdef0123456789abcdef\t%1\n");
        QTest::newRow("the token in upper case") << QByteArrayList{} << 1 << true << QByteArray("HELLO\t^\t%1\r\n");
        QTest::newRow("the token with hyphens") << QByteArrayList{} << 1 << true << QByteArray("HELLO\t=\t%1\n");
        QTest::newRow("the token short of its last digit")
            << QByteArrayList{} << 1 << true << QByteArray("HELLO\t<\t%1\n");
        QTest::newRow("the token percent-encoded") << QByteArrayList{} << 1 << true << QByteArray("HELLO\t~\t%1\n");
        QTest::newRow("a robot no scene has") << QByteArrayList{} << 1 << true << QByteArray("HELLO\t@\t9%1\n");
        QTest::newRow("hello in lower case") << QByteArrayList{} << 1 << true << QByteArray("hello\t@\t%1\n");
        QTest::newRow("a fourth field") << QByteArrayList{} << 1 << true << QByteArray("HELLO\t@\t%1\tx\n");
        QTest::newRow("a robot number with a sign") << QByteArrayList{} << 1 << true << QByteArray("HELLO\t@\t+%1\n");
        QTest::newRow("a command first, the greeting after")
            << QByteArrayList{} << 1 << true << QByteArray("motor_busy\tA\nHELLO\t@\t%1\n");
        QTest::newRow("a greeting split, then a command in the same write")
            << QByteArrayList{"\t0\nmotor_busy\tA\n"} << 2 << false << QByteArray("HELLO\t@");
    }

    void eightClientsGetOneClientsReplies()
    {
        QFETCH(QByteArrayList, writes);
        QFETCH(int, replies);
        QFETCH(bool, closes);
        QFETCH(QByteArray, greeting);

        // One client alone.
        std::vector<Client> alone(1);
        QVERIFY(open(alone, greeting));
        for (const QByteArray &bytes : writes)
            send(alone, bytes);
        QVERIFY(receive(alone, replies, closes));
        const QByteArray expected = alone[0].received;
        QCOMPARE(expected.count('\n'), replies);
        alone.clear();
        QVERIFY(waitFor([&] { return server->clientCount() == 0; }));

        // Eight at once, each write going to every client before the next.
        std::vector<Client> clients(kClients);
        QVERIFY(open(clients, greeting));
        for (const QByteArray &bytes : writes)
            send(clients, bytes);
        QVERIFY(receive(clients, replies, closes));
        for (int id = 0; id < kClients; ++id)
            QCOMPARE(clients[size_t(id)].received, expected);
    }

private:
    static QByteArray repeated(const QByteArray &line, int times)
    {
        QByteArray bytes;
        for (int i = 0; i < times; ++i)
            bytes += line;
        return bytes;
    }

    // The client's own greeting, or the given one with "@" for the token, "^"
    // for the token in upper case, "=" for it with the hyphens of a UUID, "<"
    // for it without its last digit, "~" for it percent-encoded and %1 for
    // the client's robot.
    bool open(std::vector<Client> &clients, const QByteArray &greeting)
    {
        for (size_t id = 0; id < clients.size(); ++id) {
            if (greeting.isEmpty()) {
                if (!greet(clients[id], int(id)))
                    return false;
                continue;
            }
            QByteArray bytes = greeting;
            const QByteArray token = server->token().toUtf8();
            const QByteArray hyphens = token.left(8) + '-' + token.mid(8, 4) + '-' + token.mid(12, 4) + '-'
                                       + token.mid(16, 4) + '-' + token.mid(20);
            bytes.replace("@", token).replace("^", token.toUpper()).replace("=", hyphens);
            bytes.replace("<", token.chopped(1)).replace("~", token.toPercentEncoding("", token));
            bytes.replace("%1", QByteArray::number(qulonglong(id)));
            clients[id].socket->connectToHost(QHostAddress::LocalHost, server->port());
            if (!clients[id].socket->waitForConnected(60000))
                return false;
            clients[id].socket->write(bytes);
        }
        return true;
    }

    bool greet(Client &client, int robotId)
    {
        client.socket->connectToHost(QHostAddress::LocalHost, server->port());
        client.socket->write("HELLO\t" + server->token().toUtf8() + "\t" + QByteArray::number(robotId) + "\n");
        return readLine(*client.socket) == "OK";
    }

    // Every client's write has reached the server before the next one is sent,
    // so that a split line arrives in its parts.
    void send(std::vector<Client> &clients, const QByteArray &bytes)
    {
        for (Client &c : clients) {
            c.socket->write(bytes);
            c.socket->flush();
        }
        waitFor([&] {
            for (Client &c : clients)
                if (c.socket->bytesToWrite() > 0)
                    return false;
            return true;
        });
        // Drain what came back meanwhile.
        for (Client &c : clients)
            c.received += c.socket->readAll();
    }

    bool receive(std::vector<Client> &clients, int lines, bool closes)
    {
        return waitFor([&] {
            for (Client &c : clients) {
                c.received += c.socket->readAll();
                if (c.received.count('\n') < lines)
                    return false;
                if (closes && c.socket->state() != QAbstractSocket::UnconnectedState)
                    return false;
            }
            return true;
        });
    }

    std::unique_ptr<World> world;
    std::unique_ptr<SimulationServer> server;
};

QTEST_MAIN(ServerClientsTest)
#include "tst_serverclients.moc"
