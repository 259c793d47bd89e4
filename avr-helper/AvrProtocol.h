// Parsing and checking of the helper's JSON-lines requests. Every number
// taken from a request is range-checked here before it becomes an integer.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>

namespace studio::arduino {

constexpr qsizetype kMaxRequestBytes = 1048576;
constexpr int kMaxStepCycles = 160000;
constexpr int kMaxInputs = 256;
constexpr qsizetype kMaxSerialBytes = 65536;

struct AvrStepRequest {
    uint32_t cycles = 16000;
    bool reactive = false;
    // Reactive exchanges answered by the helper itself with the step's inputs;
    // their requests go out in "io-log" events without waiting for a reply.
    bool ioLog = false;
    uint32_t ioQuantumCycles = 0;
    bool allowPartial = false;
    QJsonObject inputs;
};

struct AvrI2cReply {
    bool ack = false;
    bool handled = true;
    uint8_t data = 255;
};

// One request line (without its line feed) into a JSON object.
bool parseAvrRequestLine(const QByteArray &line, QJsonObject *request, QString *error);
bool parseAvrStepRequest(const QJsonObject &request, AvrStepRequest *step, QString *error);
// Checks an "inputs" object: member count and every value.
bool checkAvrInputs(const QJsonObject &inputs, QString *error);
QByteArray decodeAvrSerialData(const QJsonObject &request);
bool parseAvrI2cReply(const QJsonObject &reply, AvrI2cReply *out, QString *error);
// "requestId" absent, or present and equal to id.
bool avrReplyIdMatches(const QJsonObject &reply, uint64_t id);

} // namespace studio::arduino
