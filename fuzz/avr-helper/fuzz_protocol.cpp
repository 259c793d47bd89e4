// Request lines of the AVR helper's JSON-lines protocol: parsing, the step
// checks, inputs, serial data and i2c replies, on arbitrary bytes; an io
// reply the quick reader takes must read the same through QJsonDocument.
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
    const bool taken = parseAvrIoReplyLine(std::string_view(line.constData(), size_t(line.size())), &quick, &quickId);
    if (!parseAvrRequestLine(line, &request, &error)) {
        if (taken)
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
        checkAvrInputs(step.inputs, &error);
    }
    const QByteArray serial = decodeAvrSerialData(request);
    (void)serial;
    AvrI2cReply reply;
    parseAvrI2cReply(request, &reply, &error);
    avrReplyIdMatches(request, 1);
    return 0;
}
