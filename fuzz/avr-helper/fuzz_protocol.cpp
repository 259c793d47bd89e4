// Request lines of the AVR helper's JSON-lines protocol: parsing, the step
// checks, inputs, serial data and i2c replies, on arbitrary bytes; an io
// reply, step request or i2c reply a quick reader takes must read the same
// through QJsonDocument, and the second of two lines the same through the
// reader that keeps pairs.
#include "AvrProtocol.h"

#include <QByteArray>
#include <QJsonObject>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace studio::arduino;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > size_t(kMaxRequestBytes))
        return 0;
    const QByteArray line(reinterpret_cast<const char *>(data), qsizetype(size));
    QJsonObject request;
    QString error;
    AvrInputs quick;
    double quickId = 0.0;
    const std::string_view text(line.constData(), size_t(line.size()));
    const bool taken = parseAvrIoReplyLine(text, &quick, &quickId);
    AvrStepRequest quickStep;
    const bool stepTaken = parseAvrStepLine(text, &quickStep);
    AvrI2cReply quickReply;
    double quickReplyId = 0.0;
    const bool replyTaken = parseAvrI2cReplyLine(text, &quickReply, &quickReplyId);
    // two lines through the reader that keeps pairs: the second must read as on its own
    if (const qsizetype feed = line.indexOf('\n'); feed >= 0) {
        const std::string_view all(line.constData(), size_t(line.size()));
        const std::string_view first = all.substr(0, size_t(feed)), second = all.substr(size_t(feed) + 1);
        AvrIoReplyReader reader;
        double id = 0.0, freshId = 0.0;
        reader.read(first, &id);
        AvrInputs fresh;
        const bool freshTaken = parseAvrIoReplyLine(second, &fresh, &freshId);
        if (reader.read(second, &id) != freshTaken)
            __builtin_trap();
        if (freshTaken) {
            if (std::memcmp(&id, &freshId, sizeof id) != 0 || reader.inputs().size() != fresh.size())
                __builtin_trap();
            for (qsizetype i = 0; i < fresh.size(); ++i) {
                const double a = reader.inputs().value(i), b = fresh.value(i);
                if (reader.inputs().name(i) != fresh.name(i) || std::memcmp(&a, &b, sizeof a) != 0)
                    __builtin_trap();
            }
        }
    }
    if (!parseAvrRequestLine(line, &request, &error)) {
        if (taken || stepTaken || replyTaken)
            __builtin_trap();
        return 0;
    }
    if (taken) {
        const QJsonValue id = request.value(QLatin1String("requestId"));
        const AvrInputs general = AvrInputs::of(request.value(QLatin1String("inputs")).toObject());
        if (request.value(QLatin1String("op")).toString() != QLatin1String("io-reply") ||
            std::isnan(quickId) != id.isUndefined() || (!id.isUndefined() && id.toDouble() != quickId) ||
            general.size() != quick.size())
            __builtin_trap();
        for (qsizetype i = 0; i < quick.size(); ++i) {
            const double a = quick.value(i), b = general.value(i);
            if (quick.name(i) != general.name(i) || std::memcmp(&a, &b, sizeof a) != 0)
                __builtin_trap();
        }
    }
    AvrStepRequest step;
    if (parseAvrStepRequest(request, &step, &error)) {
        if (step.cycles < 1 || step.cycles > uint32_t(kMaxStepCycles) || step.ioQuantumCycles > uint32_t(kMaxStepCycles))
            __builtin_trap();
        const bool checked = checkAvrInputs(step.inputs, &error);
        if (stepTaken) {
            // the quick reading checks the pairs later, as the general one its object
            QString pairsError;
            if (checkAvrInputs(quickStep.pairs, &pairsError) != checked)
                __builtin_trap();
            const AvrInputs general = AvrInputs::of(step.inputs);
            if (request.value(QLatin1String("op")).toString() != QLatin1String("step") ||
                quickStep.cycles != step.cycles || quickStep.ioQuantumCycles != step.ioQuantumCycles ||
                quickStep.reactive != step.reactive || quickStep.ioLog != step.ioLog ||
                quickStep.allowPartial != step.allowPartial || quickStep.pairs.size() != general.size())
                __builtin_trap();
            for (qsizetype i = 0; i < general.size(); ++i) {
                const double a = quickStep.pairs.value(i), b = general.value(i);
                if (quickStep.pairs.name(i) != general.name(i) || std::memcmp(&a, &b, sizeof a) != 0)
                    __builtin_trap();
            }
        }
    } else if (stepTaken) {
        __builtin_trap();
    }
    const QByteArray serial = decodeAvrSerialData(request);
    (void)serial;
    AvrI2cReply reply;
    const bool replied = parseAvrI2cReply(request, &reply, &error);
    if (replyTaken) {
        const QJsonValue id = request.value(QLatin1String("requestId"));
        if (!replied || request.value(QLatin1String("op")).toString() != QLatin1String("i2c-reply") ||
            reply.ack != quickReply.ack || reply.handled != quickReply.handled || reply.data != quickReply.data ||
            std::isnan(quickReplyId) != id.isUndefined() || (!id.isUndefined() && id.toDouble() != quickReplyId))
            __builtin_trap();
    }
    avrReplyIdMatches(request, 1);
    return 0;
}
