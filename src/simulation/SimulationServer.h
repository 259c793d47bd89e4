#pragma once

// The local TCP endpoint of compiled robot programs: on 127.0.0.1 only, a
// "HELLO <token> <robot>" greeting, then one TAB-separated, percent-encoded
// command a line, answered "OK"/"ERR" in order.
//
// The token is random and renewed by abortAll (so each run has its own); it
// is compared in constant time and a connection stays bound to the robot of
// its greeting. Unauthenticated connections must greet within a deadline and
// only a few may wait at once. The deadline runs on the clock of the world's
// services.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <memory>
#include <unordered_set>
#include <vector>

class QSocketNotifier;

namespace studio {

class World;
class RobotCommands;

class SimulationServer : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxLineBytes = 131072;
    static constexpr int kGreetingTimeoutMs = 5000;
    static constexpr int kMaxUnauthenticated = 16;

    explicit SimulationServer(World *world, QObject *parent = nullptr);
    ~SimulationServer() override;

    bool start();
    quint16 port() const;
    QString token() const;
    // Resets every client connection and makes a fresh token for the next run.
    void abortAll();
    // A fresh token that opens a connection for this robot only; while a
    // robot has one, the shared token no longer passes for it.
    QString issueRobotToken(int robotId);
    // Forgets every robot token (the end of a run).
    void dropRobotTokens();
    // Whether the shared token opens a robot that has no token of its own
    // (the default, for single-program hosts). The studio turns it off, so
    // only a launched program's own token opens its robot.
    void acceptSharedToken(bool accepted) { sharedTokenAccepted = accepted; }
    // Whether the I/O thread answers a lone "time" itself from the world's
    // published time (the default). Off, every line reaches the command set,
    // as a command set that moves its world on each "time" needs.
    void answerTimeApart(bool apart);

    // The commands the server runs: the world's command set (so that a
    // program's lines and the workers' calls share one state).
    RobotCommands &commands();
    int clientCount() const { return int(clients.size()); }
    // Bytes received and not yet part of a whole line, over all clients.
    qsizetype bufferedBytes() const;
    // Whether a connected client has not greeted yet (its deadline runs).
    bool greetingPending() const;

signals:
    void log(const QString &text);

private:
    struct Client;
    struct Link;
    struct IoOrder;
    class Io;
    // Hands each accepted descriptor to the server, whose I/O thread reads
    // and writes it: the GUI thread gets the whole lines each read brought,
    // runs their commands and hands the replies back, so the system calls
    // of the sockets (a loopback send delivers into the peer) stay off it.
    class Listener : public QTcpServer
    {
    public:
        explicit Listener(SimulationServer &owner)
            : owner(owner)
        {}

    protected:
        void incomingConnection(qintptr descriptor) override;

    private:
        SimulationServer &owner;
    };

    void acceptClient(qintptr descriptor);
    // Runs what the I/O thread handed over, in order, until nothing is left.
    void serveReady();
    // Runs every whole line of a read, collecting the replies; false when
    // the client was refused or is gone.
    bool answerLines(Client &client, QByteArrayView lines);
    // Checks a greeting line; a refused one is answered and closed (false).
    bool greet(Client &client, QByteArrayView line);
    // Closes at once; unsent replies are discarded.
    void abortClient(Client &client);
    void dropClient(Client &client);
    // Hands an order to the I/O thread, after those of the lines being served.
    void order(IoOrder &&o);
    bool checkGreeting(QByteArrayView line, int *robotId) const;
    // The world's time and each client's robot, as the I/O thread answers
    // "time" with them.
    void publishWorld();
    void publishRobot(Client &client);

    World *world;
    Listener server;
    std::unique_ptr<Io> m_io;
    std::unique_ptr<QSocketNotifier> m_ready;
    bool m_serving = false;
    std::vector<IoOrder> m_orders; // of the lines being served, in order
    QString m_token;
    QHash<int, QString> robotTokens;
    bool sharedTokenAccepted = true;
    // Every connected client with its robot id (-1 before the greeting, -2
    // after a failed one), its link to the I/O thread and its reusable
    // buffers. Each is a child of the server, deleted later when dropped.
    std::unordered_set<Client *> clients;
    // The world's own command set; one of the server's only for a world
    // made without one.
    std::unique_ptr<RobotCommands> m_ownCommands;
    RobotCommands *m_commands = nullptr;
};

} // namespace studio
