#include "simulation/SimulationServer.h"

#include "simulation/LineProtocol.h"
#include "simulation/RobotCommands.h"

#include "core/Clock.h"
#include "world/World.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QUuid>

namespace studio {

namespace {

constexpr int kUnauthenticated = -1;
constexpr int kRefused = -2;

QString freshToken()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

bool equalConstantTime(const QByteArray &a, const QByteArray &b)
{
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

bool parseDecimal(const QByteArray &text, int *value)
{
    if (text.isEmpty() || text.size() > 11)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (!((c >= '0' && c <= '9') || (i == 0 && c == '-' && text.size() > 1)))
            return false;
    }
    bool ok = false;
    *value = text.toInt(&ok, 10);
    return ok;
}

} // namespace

SimulationServer::SimulationServer(World *world, QObject *parent)
    : QObject(parent)
    , world(world)
    , m_token(freshToken())
{
    m_commands = dynamic_cast<RobotCommands *>(world->commandSet());
    if (!m_commands) {
        m_ownCommands = std::make_unique<RobotCommands>(*world);
        m_commands = m_ownCommands.get();
    }
    Q_ASSERT_X(world->services().clock, "SimulationServer", "no clock in the world's services");
    connect(&server, &QTcpServer::newConnection, this, &SimulationServer::acceptClients);
}

SimulationServer::~SimulationServer()
{
    // The sockets are children of the server; stop their signals reaching us.
    for (QTcpSocket *s : clients.keys())
        s->disconnect(this);
}

bool SimulationServer::start()
{
    if (server.isListening())
        return true;
    return server.listen(QHostAddress::LocalHost, 0);
}

quint16 SimulationServer::port() const { return server.isListening() ? server.serverPort() : 0; }

QString SimulationServer::token() const { return m_token; }

RobotCommands &SimulationServer::commands() { return *m_commands; }

qsizetype SimulationServer::bufferedBytes() const
{
    qsizetype total = 0;
    for (const QByteArray &bytes : pending)
        total += bytes.size();
    return total;
}

void SimulationServer::abortAll()
{
    const QList<QTcpSocket *> sockets = clients.keys();
    for (QTcpSocket *s : sockets) {
        if (!clients.contains(s))
            continue;
        s->abort();
        if (clients.contains(s))   // no disconnected() from a socket that was already closing
            dropClient(s);
    }
    m_token = freshToken();
}

QString SimulationServer::issueRobotToken(int robotId)
{
    const QString token = freshToken();
    robotTokens.insert(robotId, token);
    return token;
}

void SimulationServer::dropRobotTokens()
{
    robotTokens.clear();
}

void SimulationServer::acceptClients()
{
    while (server.hasPendingConnections()) {
        QTcpSocket *socket = server.nextPendingConnection();
        if (!socket)
            break;
        int waiting = 0;
        for (int id : std::as_const(clients))
            waiting += id == kUnauthenticated;
        if (waiting >= kMaxUnauthenticated) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);   // one small reply per request
        clients.insert(socket, kUnauthenticated);
        pending.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readClient(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { dropClient(socket); });
        world->services().clock->singleShot(kGreetingTimeoutMs, socket, [this, socket] {
            // Not greeted in time, or refused and still not closed: reset.
            if (clients.value(socket, 0) < 0)
                socket->abort();
        });
    }
}

bool SimulationServer::checkGreeting(const QByteArray &line, int *robotId) const
{
    const QList<QByteArray> fields = line.split('\t');
    if (fields.size() != 3 || fields.at(0) != "HELLO")
        return false;
    int id = 0;
    if (!parseDecimal(fields.at(2), &id))
        return false;
    const auto own = robotTokens.constFind(id);
    if (own == robotTokens.cend() && !sharedTokenAccepted)
        return false;
    const QString &expected = own != robotTokens.cend() ? own.value() : m_token;
    if (!equalConstantTime(fields.at(1), expected.toUtf8()))
        return false;
    if (world->robot(id).isEmpty())
        return false;
    *robotId = id;
    return true;
}

void SimulationServer::readClient(QTcpSocket *socket)
{
    const auto state = clients.constFind(socket);
    if (state == clients.constEnd())
        return;
    if (state.value() == kRefused) {
        socket->readAll();   // a refused client is never heard again
        return;
    }
    // The client's buffer is swapped out and back (no copy), and lines are
    // read in place.
    QByteArray buffer;
    buffer.swap(pending[socket]);
    if (buffer.isEmpty())
        buffer = socket->readAll();
    else
        buffer.append(socket->readAll());
    if (buffer.size() > kMaxLineBytes) {
        socket->abort();
        if (clients.contains(socket))
            dropClient(socket);
        return;
    }

    QPointer<QTcpSocket> guard(socket);
    QByteArray replies;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype lf = buffer.indexOf('\n', pos);
        if (lf < 0)
            break;
        QByteArray line = QByteArray::fromRawData(buffer.constData() + pos, lf - pos);
        pos = lf + 1;
        int &robotId = clients[socket];
        if (robotId < 0) {
            if (line.endsWith('\r'))
                line.chop(1);
            int id = -1;
            if (!checkGreeting(line, &id)) {
                robotId = kRefused;
                replies.append("ERR\tAuthentication%20failed\n");
                socket->write(replies);
                socket->disconnectFromHost();
                return;   // the rest of the buffer is dropped with it
            }
            robotId = id;
            replies.append("OK\n");
            continue;
        }
        const int id = robotId;
        const lineprotocol::CommandLine command = lineprotocol::parseCommand(std::move(line));
        QString error;
        const QVariant result = m_commands->callCommand(id, command.name, command.arguments, &error);
        // A command's signal may have ended the run: the socket is then gone
        // from the tables (and deleted later), and nothing more is answered.
        if (!guard || !clients.contains(socket))
            return;
        lineprotocol::appendReply(replies, result, error);
    }
    buffer.remove(0, pos);
    pending[socket].swap(buffer);
    if (!replies.isEmpty()) {
        socket->write(replies);
        socket->flush();   // send now rather than on the next turn of the event loop
    }
}

void SimulationServer::dropClient(QTcpSocket *socket)
{
    if (!clients.remove(socket))
        return;
    pending.remove(socket);
    socket->deleteLater();
}

} // namespace studio
