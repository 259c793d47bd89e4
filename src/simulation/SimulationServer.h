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

    // The commands the server runs: the world's command set (so that a
    // program's lines and the workers' calls share one state).
    RobotCommands &commands();
    int clientCount() const { return int(clients.size()); }
    // Bytes received and not yet part of a whole line, over all clients.
    qsizetype bufferedBytes() const;

signals:
    void log(const QString &text);

private:
    struct Client;
    // Hands each accepted descriptor to the server, which reads and writes it
    // itself: one system call a read and one a reply, no copy through a
    // socket's buffers. Every client sits in one epoll set, and the event
    // loop watches only that set.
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
    // Serves every client the epoll set reports, then asks again (without
    // waiting) for those whose next line came meanwhile, a few rounds at most.
    void serveReady();
    // Which of EPOLLIN and EPOLLOUT the set watches for the client.
    void watch(Client &client, bool writable);
    void readClient(Client &client);
    // Reads and drops what a refused client still sends; its close drops it.
    void discardRefused(Client &client);
    // Appends what the system holds to the unfinished line; false when there
    // was nothing or the client is gone. Sets closed when the peer closed
    // behind the bytes read.
    bool receive(Client &client, bool *closed);
    // Runs every whole line after the kept bytes, collecting the replies, and
    // keeps the unfinished rest; false when the client was refused or is gone.
    bool answerLines(Client &client, qsizetype kept);
    // Checks a greeting line; a refused one is answered and closed (false).
    bool greet(Client &client, QByteArrayView line);
    void writeClient(Client &client);
    // Sends now what the system takes and keeps the rest for writeClient;
    // false when the connection failed (the client is then dropped).
    bool send(Client &client, const QByteArray &bytes);
    // Closes at once; unsent replies are discarded.
    void abortClient(Client &client);
    // The reply is sent, then the connection closes from this side.
    void closeGracefully(Client &client);
    void dropClient(Client &client);
    bool checkGreeting(QByteArrayView line, int *robotId) const;

    World *world;
    Listener server;
    int m_epoll = -1;
    std::unique_ptr<QSocketNotifier> m_ready;
    QString m_token;
    QHash<int, QString> robotTokens;
    bool sharedTokenAccepted = true;
    // Every connected client with its robot id (-1 before the greeting, -2
    // after a failed one), the bytes of its unfinished line and its reusable
    // buffers. Each is a child of the server, deleted later when dropped.
    std::unordered_set<Client *> clients;
    // The world's own command set; one of the server's only for a world
    // made without one.
    std::unique_ptr<RobotCommands> m_ownCommands;
    RobotCommands *m_commands = nullptr;
};

} // namespace studio
