// Eight clients of one command server, their writes interleaved, each get
// the replies one client alone gets for the same bytes: split lines, CR LF,
// several lines in one write, unknown commands and bad arguments, an
// over-long line.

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
        QTest::addColumn<int>("replies");   // lines each client gets before the end or the close
        QTest::addColumn<bool>("closes");
        QTest::newRow("one line each write") << QByteArrayList{"motor_busy\tA\n", "watch\tn\t5\n", "button_generate\t2\n"}
                                             << 3 << false;
        QTest::newRow("a line split over three writes")
            << QByteArrayList{"motor_", "busy\t", "B\n", "watch\tk\t%D0%BF\n"} << 2 << false;
        QTest::newRow("CR LF and a second CR") << QByteArrayList{"motor_busy\tA\r\n", "time\r\r\n", "time\r\n"} << 3 << false;
        QTest::newRow("three lines in one write")
            << QByteArrayList{"watch\tn\t5\nmotor_busy\tB\nnope\n"} << 3 << false;
        QTest::newRow("unknown commands and bad arguments")
            << QByteArrayList{"nope\n", "moto%72_busy\tA\n", "motor_busy\tZ\n", "quelta.led\tnot json\n", "\n"} << 5
            << false;
        QTest::newRow("a reply, then an over-long line")
            << QByteArrayList{"motor_busy\tA\n", QByteArray(131073, 'x')} << 1 << true;
    }

    void eightClientsGetOneClientsReplies()
    {
        QFETCH(QByteArrayList, writes);
        QFETCH(int, replies);
        QFETCH(bool, closes);

        // One client alone.
        std::vector<Client> alone(1);
        QVERIFY(greet(alone[0], 0));
        for (const QByteArray &bytes : writes)
            send(alone, bytes);
        QVERIFY(receive(alone, replies, closes));
        const QByteArray expected = alone[0].received;
        QCOMPARE(expected.count('\n'), replies);
        alone.clear();
        QVERIFY(waitFor([&] { return server->clientCount() == 0; }));

        // Eight at once, each write going to every client before the next.
        std::vector<Client> clients(kClients);
        for (int id = 0; id < kClients; ++id)
            QVERIFY(greet(clients[size_t(id)], id));
        for (const QByteArray &bytes : writes)
            send(clients, bytes);
        QVERIFY(receive(clients, replies, closes));
        for (int id = 0; id < kClients; ++id)
            QCOMPARE(clients[size_t(id)].received, expected);
    }

private:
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
