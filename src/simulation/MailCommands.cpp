// Mailboxes between robots: a partner link, named FIFO queues in each
// robot's inbox, and the NXT's numbered boxes with firmware status codes.

#include "simulation/RobotCommands.h"
#include "core/RobotKinds.h"

#include "core/Localization.h"
#include "devices/QueltaPresets.h"
#include "world/World.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace studio {

using Localization::tr;

namespace {

// A record without an id gives -1, the same value that bluetoothPeer holds when there is no
// partner.
int robotIdOf(const RobotRuntime &r)
{
    return r.robot.value(QStringLiteral("id")).toInt(-1);
}

bool isNxt(const RobotRuntime &r)
{
    return robotController(r.robot) == Controller::Nxt;
}

// The limit depends on the robot that owns the inbox: on an NXT, names such as "nxt/7" hold 5
// messages; other names, and the same name on another controller, hold 256.
int queueLimit(const RobotRuntime &owner, const QString &queue)
{
    static const QRegularExpression nxtBox(QStringLiteral("^nxt/[0-9]{1,2}$"));
    return isNxt(owner) && nxtBox.match(queue).hasMatch() ? 5 : 256;
}

QJsonObject message(const QString &type, const QString &value)
{
    return QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("value"), value}};
}

// Links two robots in both directions, so that either one can then send. "*" succeeds at once and
// leaves the links as they are.
QVariant mailConnect(CommandCall &c)
{
    const QString who = c.text(0);
    if (who == QLatin1String("*"))
        return true;
    RobotRuntime *candidate = nullptr;
    bool ok = false;
    const int id = who.toInt(&ok, 10);
    if (ok)
        candidate = c.world.mutableRobot(id);
    // The text is tried as an id first, so a robot named "3" is found by name only when no robot
    // has id 3. With duplicate names the last one in the list is taken.
    if (!candidate)
        for (RobotRuntime &r : c.world.robots)
            if (r.robot.value(QStringLiteral("name")).toString() == who)
                candidate = &r;
    if (!candidate || candidate == &c.runtime)
        return c.fail(tr("Другой робот с таким именем или номером не найден."));
    c.runtime.bluetoothPeer = robotIdOf(*candidate);
    candidate->bluetoothPeer = c.robotId;
    return true;
}

QVariant mailAvailable(CommandCall &c)
{
    return qint64(c.runtime.mailboxes.value(c.text(0)).size());
}

// Puts the message into the partner's inbox, not the sender's; the partner takes it out with
// mailRead. The type is checked here because mailRead compares against the stored text.
QVariant mailSend(CommandCall &c)
{
    RobotRuntime *partner = c.runtime.bluetoothPeer >= 0 ? c.world.mutableRobot(c.runtime.bluetoothPeer) : nullptr;
    if (!partner)
        return c.fail(tr("Сначала подключись к другому роботу."));
    const QString queue = c.text(0);
    const QString type = c.text(1);
    if (queue.isEmpty() || queue.size() > 64
        || (type != QLatin1String("number") && type != QLatin1String("text") && type != QLatin1String("bool")))
        return c.fail(tr("Некорректное имя или тип почтового ящика."));
    if (isQueltaRobot(partner->robot) && queue == robotPlatformKey(RobotPlatform::Quelta)
        && type == QLatin1String("number")) {
        bool ok = false;
        const double v = c.text(2).toDouble(&ok);
        // Text that is no finite number leaves the partner's last received value as it was, but
        // the message is still queued below.
        if (ok && std::isfinite(v))
            partner->bluetoothReceived = v;
    }
    QJsonArray &box = partner->mailboxes[queue];
    // The oldest message makes room before the new one is added, so a full queue of 256 goes to
    // 255 and back to 256.
    if (box.size() >= queueLimit(*partner, queue))
        box.removeFirst();
    box.append(message(type, c.text(2)));
    return true;
}

// Takes the oldest message of the caller's own inbox. An empty or unknown queue gives an empty
// string and no error; an empty type argument skips the type check.
QVariant mailRead(CommandCall &c)
{
    const auto it = c.runtime.mailboxes.find(c.text(0));
    if (it == c.runtime.mailboxes.end() || it->isEmpty())
        return QString();
    const QJsonObject first = it->first().toObject();
    if (!c.text(1).isEmpty() && c.text(1) != first.value(QStringLiteral("type")).toString())
        return c.fail(tr("Тип сообщения не совпадает с типом почтового ящика."));
    // Removed only after the type check, so a mismatch leaves the message for a later read with
    // the right type.
    it->removeFirst();
    return first.value(QStringLiteral("value")).toString();
}

// Unlinks each robot whose name or id matches. An empty argument, or one that matches nobody,
// changes nothing and still answers true.
QVariant nxtDisconnect(CommandCall &c)
{
    if (!isNxt(c.runtime))
        return false;
    const QString who = c.text(0);
    if (!who.isEmpty()) {
        for (RobotRuntime &r : c.world.robots) {
            if (r.robot.value(QStringLiteral("name")).toString() != who && QString::number(robotIdOf(r)) != who)
                continue;
            // Each side is cleared only if it points at the other, so a link to a third robot
            // survives.
            if (c.runtime.bluetoothPeer == robotIdOf(r))
                c.runtime.bluetoothPeer = -1;
            if (r.bluetoothPeer == c.robotId)
                r.bluetoothPeer = -1;
        }
    }
    return true;
}

// The caller's queue of an NXT box, or an empty name for a bad box.
QString nxtBox(const CommandCall &c)
{
    if (!isNxt(c.runtime))
        return {};
    bool ok = false;
    const int box = c.text(0).toInt(&ok, 10);
    if (!ok || box < 0 || box > 19)
        return {};
    return QStringLiteral("nxt/") + QString::number(box);
}

// Writes to the caller's own box and answers with a status text: "0" for success, "-17" for a bad
// box, "-18" for a bad payload.
QVariant nxtMailWrite(CommandCall &c)
{
    const QString queue = nxtBox(c);
    if (queue.isEmpty())
        return QStringLiteral("-17");
    const QString text = c.text(1);
    // The payload is hex digits in pairs, at most 116 characters or 58 bytes; an empty one passes.
    bool valid = text.size() <= 116 && text.size() % 2 == 0;
    // The range test comes first because std::isxdigit is defined only for unsigned char values
    // and EOF.
    for (QChar ch : text)
        valid = valid && ch.unicode() < 128 && std::isxdigit(ch.unicode());
    if (!valid)
        return QStringLiteral("-18");
    QJsonArray &box = c.runtime.mailboxes[queue];
    if (box.size() > 4)
        box.removeFirst();
    box.append(message(QStringLiteral("text"), text));
    return QStringLiteral("0");
}

// Answers "status|value", with "64|" for an empty box. The message stays in the box unless the
// second argument is "1".
QVariant nxtMailRead(CommandCall &c)
{
    const QString queue = nxtBox(c);
    if (queue.isEmpty())
        return QStringLiteral("-17|");
    const auto it = c.runtime.mailboxes.find(queue);
    if (it == c.runtime.mailboxes.end() || it->isEmpty())
        return QStringLiteral("64|");
    const QString value = it->first().toObject().value(QStringLiteral("value")).toString();
    if (c.text(1) == QLatin1String("1"))
        it->removeFirst();
    return QStringLiteral("0|") + value;
}

} // namespace

void addMailCommands(CommandTable &t)
{
    t.insert(QStringLiteral("mail_connect"), mailConnect);
    t.insert(QStringLiteral("mail_available"), mailAvailable);
    t.insert(QStringLiteral("mail_send"), mailSend);
    t.insert(QStringLiteral("mail_read"), mailRead);
    t.insert(QStringLiteral("nxt_disconnect"), nxtDisconnect);
    t.insert(QStringLiteral("nxt_mail_write"), nxtMailWrite);
    t.insert(QStringLiteral("nxt_mail_read"), nxtMailRead);
}

} // namespace studio
