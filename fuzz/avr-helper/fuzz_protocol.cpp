// Request lines of the AVR helper's JSON-lines protocol: parsing, the step
// checks, inputs, serial data and i2c replies, on arbitrary bytes; an io
// reply, step request or i2c reply a quick reader takes must read the same
// through QJsonDocument, and the second of two lines the same through the
// reader that keeps pairs. An i2c reply's bus table read by the quick
// reader must be the one the JSON value gives.
#include "AvrProtocol.h"

#include <QByteArray>
#include <QJsonObject>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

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
    // Borrows the bytes of line, which must stay alive and unchanged while the quick readers use
    // the view.
    const std::string_view text(line.constData(), size_t(line.size()));
    // The quick readers run first and are judged once the general parser has spoken. Agreement is
    // required one way only: a quick reader may refuse a line the general one accepts, but must
    // not take one it rejects.
    const bool taken = parseAvrIoReplyLine(text, &quick, &quickId);
    AvrStepRequest quickStep;
    const bool stepTaken = parseAvrStepLine(text, &quickStep);
    AvrI2cReply quickReply;
    double quickReplyId = 0.0;
    const bool replyTaken = parseAvrI2cReplyLine(text, &quickReply, &quickReplyId);
    // with a table offered, into storage left by an earlier reading
    static std::vector<AvrBusDrive> quickTable(3);
    AvrI2cReply tableReply;
    double tableReplyId = 0.0;
    // Starts as true so that a reader that takes a line without setting it is caught when the line
    // has no table.
    bool hasTable = true;
    const bool tableTaken = parseAvrI2cReplyLine(text, &tableReply, &tableReplyId, &quickTable, &hasTable);
    // A line taken without table storage must also be taken with it, and must be reported as
    // having no table.
    if (replyTaken && (!tableTaken || hasTable))
        __builtin_trap();
    // two lines through the reader that keeps pairs: the second must read as on its own
    if (const qsizetype feed = line.indexOf('\n'); feed >= 0) {
        const std::string_view all(line.constData(), size_t(line.size()));
        // Splits at the first newline only, so second may contain more of them. It is empty if the
        // newline is the last byte, where substr() is still valid.
        const std::string_view first = all.substr(0, size_t(feed)), second = all.substr(size_t(feed) + 1);
        AvrIoReplyReader reader;
        double id = 0.0, freshId = 0.0;
        // The result is ignored on purpose: whether or not the first line was taken, what it
        // leaves in the reader must not affect the second.
        reader.read(first, &id);
        AvrInputs fresh;
        const bool freshTaken = parseAvrIoReplyLine(second, &fresh, &freshId);
        if (reader.read(second, &id) != freshTaken)
            __builtin_trap();
        if (freshTaken) {
            // The doubles are compared as bytes because the id can be NaN, which is unequal to
            // itself under ==. This also tells 0.0 from -0.0.
            if (std::memcmp(&id, &freshId, sizeof id) != 0 || reader.inputs().size() != fresh.size())
                __builtin_trap();
            for (qsizetype i = 0; i < fresh.size(); ++i) {
                const double a = reader.inputs().value(i), b = fresh.value(i);
                if (reader.inputs().name(i) != fresh.name(i) || std::memcmp(&a, &b, sizeof a) != 0)
                    __builtin_trap();
            }
        }
    }
    // On a line the general parser rejects, any quick reader that took it is wrong.
    if (!parseAvrRequestLine(line, &request, &error)) {
        if (taken || stepTaken || replyTaken || tableTaken)
            __builtin_trap();
        return 0;
    }
    if (taken) {
        const QJsonValue id = request.value(QLatin1String("requestId"));
        const AvrInputs general = AvrInputs::of(request.value(QLatin1String("inputs")).toObject());
        // NaN in quickId stands for a request without "requestId", so exactly one of two cases
        // must hold: NaN with no id, or an id of equal value.
        if (request.value(QLatin1String("op")).toString() != QLatin1String("io-reply")
            || std::isnan(quickId) != id.isUndefined() || (!id.isUndefined() && id.toDouble() != quickId)
            || general.size() != quick.size())
            __builtin_trap();
        // Compared index by index, so both readings must list the pairs in the same order, not
        // just hold the same ones.
        for (qsizetype i = 0; i < quick.size(); ++i) {
            const double a = quick.value(i), b = general.value(i);
            if (quick.name(i) != general.name(i) || std::memcmp(&a, &b, sizeof a) != 0)
                __builtin_trap();
        }
    }
    AvrStepRequest step;
    if (parseAvrStepRequest(request, &step, &error)) {
        // At least one cycle is required, while ioQuantumCycles has only an upper limit here and
        // may be 0.
        if (step.cycles < 1 || step.cycles > uint32_t(kMaxStepCycles)
            || step.ioQuantumCycles > uint32_t(kMaxStepCycles))
            __builtin_trap();
        // The verdict is kept rather than asserted, as a step may parse and still hold inputs that
        // fail this check.
        const bool checked = checkAvrInputs(step.inputs, &error);
        if (stepTaken) {
            // the quick reading checks the pairs later, as the general one its object
            QString pairsError;
            // Only the verdicts must match; the two error texts are not compared.
            if (checkAvrInputs(quickStep.pairs, &pairsError) != checked)
                __builtin_trap();
            const AvrInputs general = AvrInputs::of(step.inputs);
            if (request.value(QLatin1String("op")).toString() != QLatin1String("step")
                || quickStep.cycles != step.cycles || quickStep.ioQuantumCycles != step.ioQuantumCycles
                || quickStep.reactive != step.reactive || quickStep.ioLog != step.ioLog
                || quickStep.allowPartial != step.allowPartial || quickStep.pairs.size() != general.size())
                __builtin_trap();
            for (qsizetype i = 0; i < general.size(); ++i) {
                const double a = quickStep.pairs.value(i), b = general.value(i);
                if (quickStep.pairs.name(i) != general.name(i) || std::memcmp(&a, &b, sizeof a) != 0)
                    __builtin_trap();
            }
        }
    } else if (stepTaken) {
        // The general reader refused the step, so a quick reader that took it has accepted too
        // much.
        __builtin_trap();
    }
    // Run for any parsed request, whatever its op; the decoded bytes are not examined.
    const QByteArray serial = decodeAvrSerialData(request);
    (void)serial;
    AvrI2cReply reply;
    // Also tried whatever the op is, which is why the checks below test for "i2c-reply" separately
    // instead of relying on replied.
    const bool replied = parseAvrI2cReply(request, &reply, &error);
    if (replyTaken) {
        const QJsonValue id = request.value(QLatin1String("requestId"));
        if (!replied || request.value(QLatin1String("op")).toString() != QLatin1String("i2c-reply")
            || reply.ack != quickReply.ack || reply.handled != quickReply.handled || reply.data != quickReply.data
            || std::isnan(quickReplyId) != id.isUndefined() || (!id.isUndefined() && id.toDouble() != quickReplyId))
            __builtin_trap();
    }
    // Same comparison as for the plain reply, plus one more: hasTable must say whether the request
    // contains the key "table".
    if (tableTaken) {
        const QJsonValue id = request.value(QLatin1String("requestId"));
        if (!replied || request.value(QLatin1String("op")).toString() != QLatin1String("i2c-reply")
            || reply.ack != tableReply.ack || reply.handled != tableReply.handled || reply.data != tableReply.data
            || std::isnan(tableReplyId) != id.isUndefined() || (!id.isUndefined() && id.toDouble() != tableReplyId)
            || request.contains(QLatin1String("table")) != hasTable)
            __builtin_trap();
        std::vector<AvrBusDrive> general;
        // Without a table quickTable is not looked at, since it may still hold entries from an
        // earlier input. With one, its size must match exactly: a table of two entries read into
        // the initial three must leave two.
        if (hasTable) {
            if (!parseAvrBusTable(request.value(QLatin1String("table")), &general)
                || general.size() != quickTable.size())
                __builtin_trap();
            for (size_t e = 0; e < general.size(); ++e) {
                const AvrBusDrive &q = quickTable[e], &g = general[e];
                if (q.sda != g.sda || q.scl != g.scl || q.inputs.size() != g.inputs.size())
                    __builtin_trap();
                for (qsizetype i = 0; i < g.inputs.size(); ++i) {
                    const double a = q.inputs.value(i), b = g.inputs.value(i);
                    if (q.inputs.name(i) != g.inputs.name(i) || std::memcmp(&a, &b, sizeof a) != 0)
                        __builtin_trap();
                }
            }
        }
    } else if (replied && request.value(QLatin1String("op")).toString() == QLatin1String("i2c-reply")) {
        // the general table reader on any other reply
        std::vector<AvrBusDrive> general;
        (void)parseAvrBusTable(request.value(QLatin1String("table")), &general);
    }
    // Called for every request that gets this far, with the answer unused.
    avrReplyIdMatches(request, 1);
    return 0;
}
