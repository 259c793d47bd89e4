// One I2C bus event as the circuit side reads it, a device's answer and
// the bus's reply, typed; the JSON forms are made only at the edges.
#pragma once

#include <QJsonObject>

#include <functional>

namespace studio::arduino {

// What the transfer and the device answers read of an event. As read from
// JSON: the condition one of the four words (case-sensitive) or Other;
// address and data whole numbers within 0..127 and 0..255, else -1; read
// true only for a JSON true.
struct I2cRequest
{
    enum class Condition { Other, Start, Write, Read, Stop };
    Condition condition = Condition::Other;
    int address = -1;
    int data = -1;
    bool read = false;
    // The transfer takes it: a known condition, an address within 0..127,
    // and no whole data outside 0..255 (data that is missing, not a number
    // or not whole reads as 0 there).
    bool accepted = false;
    // The event as JSON for answers that take JSON (tests' own handlers);
    // when not given, one is made from the fields above.
    const std::function<QJsonObject()> *json = nullptr;

    bool operator==(const I2cRequest &other) const
    {
        return condition == other.condition && address == other.address && data == other.data && read == other.read
               && accepted == other.accepted;
    }
};

// A device's answer. given false: not the answer's kind of device (the
// JSON form's empty object). data -1: none given.
struct I2cAnswer
{
    bool given = false;
    bool ack = false;
    int data = -1;
    // The event changed nothing a solve reads: no settle is owed for it.
    bool keepsPins = false;
};

// The bus's reply: {"ack": ack, "data": data}.
struct I2cReply
{
    bool ack = false;
    int data = 255;
    bool operator==(const I2cReply &) const = default;
};

I2cRequest i2cRequestFrom(const QJsonObject &request);
// The fields as JSON members: "condition" (none for Other), "address" and
// "data" (none for -1), "read".
QJsonObject i2cRequestJson(const I2cRequest &request);
// {} when not given; else "ack", "data" when given, "keepsPins" when set.
QJsonObject i2cAnswerJson(const I2cAnswer &answer);
// An answer as the transfer reads it: data kept only when whole in 0..255.
I2cAnswer i2cAnswerFrom(const QJsonObject &answer);
QJsonObject i2cReplyJson(const I2cReply &reply);

} // namespace studio::arduino
