// Request lines of the AVR helper's JSON-lines protocol: parsing, the step
// checks, inputs, serial data and i2c replies, on arbitrary bytes.
#include "AvrProtocol.h"

#include <QByteArray>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

using namespace studio::arduino;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > size_t(kMaxRequestBytes))
        return 0;
    const QByteArray line(reinterpret_cast<const char *>(data), qsizetype(size));
    QJsonObject request;
    QString error;
    if (!parseAvrRequestLine(line, &request, &error))
        return 0;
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
