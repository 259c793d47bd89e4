/*
 * Converts I2C requests, device answers and bus replies between typed structs and JSON objects.
 * Reading never fails: a field that is missing, of the wrong type or out of range becomes a
 * default, and a request's accepted flag tells whether the whole is usable. Both directions share
 * the key strings below, so a renamed key stays consistent between reading and writing.
 */
#include "arduino/circuit/I2cEvent.h"

#include <QJsonValue>
#include <QString>

#include <cmath>

namespace studio::arduino {

namespace {

const QString kCondition = QStringLiteral("condition");
const QString kAddress = QStringLiteral("address");
const QString kData = QStringLiteral("data");
const QString kRead = QStringLiteral("read");
const QString kAck = QStringLiteral("ack");
const QString kKeepsPins = QStringLiteral("keepsPins");

// A whole number as a double, or the fallback when the value is missing,
// not a number or not whole.
double wholeNumber(const QJsonValue &value, double fallback)
{
    if (!value.isDouble())
        return fallback;
    const double d = value.toDouble();
    // Infinity equals its own floor, so the finite test is what rejects it.
    return std::isfinite(d) && d == std::floor(d) ? d : fallback;
}

int inRange(double d, int high)
{
    // The range is checked before the cast because converting a double that int cannot hold is
    // undefined behaviour.
    return d >= 0 && d <= high ? int(d) : -1;
}

} // namespace

I2cRequest i2cRequestFrom(const QJsonObject &request)
{
    I2cRequest r;
    const QString condition = request.value(kCondition).toString();
    r.condition = condition == QLatin1String("start")   ? I2cRequest::Condition::Start
                  : condition == QLatin1String("write") ? I2cRequest::Condition::Write
                  : condition == QLatin1String("read")  ? I2cRequest::Condition::Read
                  : condition == QLatin1String("stop")  ? I2cRequest::Condition::Stop
                                                        : I2cRequest::Condition::Other;
    r.address = inRange(wholeNumber(request.value(kAddress), -1), 127);
    // looked up once: missing or not whole reads 0 for the check, -1 kept
    const double whole = wholeNumber(request.value(kData), -1.5);
    // No whole number equals -1.5, so it marks unusable data apart from a real -1. Missing data
    // gives data 0 and r.data -1, and can be accepted; 300 also gives r.data -1, but data stays
    // 300 and the request is refused.
    const double data = whole == -1.5 ? 0 : whole;
    r.data = inRange(whole, 255);
    r.read = request.value(kRead).toBool(false);
    r.accepted = r.condition != I2cRequest::Condition::Other && r.address >= 0 && data >= 0 && data <= 255;
    return r;
}

QJsonObject i2cRequestJson(const I2cRequest &request)
{
    QJsonObject out;
    // Indexed by the Condition enum, so the words must follow its order; the null stands for Other
    // and leaves the key out.
    static const char *const kWords[] = {nullptr, "start", "write", "read", "stop"};
    if (const char *word = kWords[int(request.condition)])
        out.insert(kCondition, QLatin1String(word));
    if (request.address >= 0)
        out.insert(kAddress, request.address);
    if (request.data >= 0)
        out.insert(kData, request.data);
    out.insert(kRead, request.read);
    return out;
}

QJsonObject i2cAnswerJson(const I2cAnswer &answer)
{
    if (!answer.given)
        return {};
    // The usual answers are shared, not built for every event.
    static const QJsonObject plain[2][2] = {{{{kAck, false}}, {{kAck, false}, {kKeepsPins, true}}},
                                            {{{kAck, true}}, {{kAck, true}, {kKeepsPins, true}}}};
    // Indexed by ack, then keepsPins. The copy is implicitly shared: inserting data below detaches
    // it and leaves the static object unchanged.
    QJsonObject out = plain[answer.ack ? 1 : 0][answer.keepsPins ? 1 : 0];
    if (answer.data >= 0)
        out.insert(kData, answer.data);
    return out;
}

I2cAnswer i2cAnswerFrom(const QJsonObject &answer)
{
    I2cAnswer a;
    // An object with only unknown keys still counts as given, with ack false and no data.
    a.given = !answer.isEmpty();
    a.ack = answer.value(kAck).toBool(false);
    a.data = inRange(wholeNumber(answer.value(kData), -1), 255);
    a.keepsPins = answer.value(kKeepsPins).toBool(false);
    return a;
}

QJsonObject i2cReplyJson(const I2cReply &reply)
{
    // The two usual replies are shared, not built anew for every event.
    static const QJsonObject idle[2] = {{{kAck, false}, {kData, 255}}, {{kAck, true}, {kData, 255}}};
    return reply.data == 255 ? idle[reply.ack ? 1 : 0] : QJsonObject{{kAck, reply.ack}, {kData, reply.data}};
}

} // namespace studio::arduino
