// The helper's output read line by line, each event checked, and the
// answers to its io and I2C requests.
#include "AvrSimulator.h"

#include "core/Localization.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QPointer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <string_view>

namespace studio::arduino {

namespace {

constexpr qsizetype maxPendingOutput = 1048576;
constexpr qint32 maxRequestsPerStep = 4096;
constexpr double maxRequestId = 9007199254740991.0;
// How long serveApart spins for the helper's next line before it looks at
// its stop again.
constexpr qint64 apartPollNs = 50000;
// How long one read goes on answering before it lets the event loop turn
// (its timers and paints) once the helper has nothing more at the moment.
constexpr qint64 readSliceNs = 2000000;

bool isI2cCondition(std::string_view condition)
{
    return condition == "start" || condition == "write" || condition == "read" || condition == "stop";
}

bool isWhole(double v, double lo, double hi)
{
    return std::isfinite(v) && std::floor(v) == v && v >= lo && v <= hi;
}

bool isWellFormed(const AvrI2cLine &line)
{
    return isI2cCondition(line.condition) && isWhole(line.address, 0, 127) && isWhole(line.data, 0, 255);
}

bool isValidPinMap(const QJsonValue &value)
{
    if (!value.isObject())
        return false;
    const QJsonObject map = value.toObject();
    if (map.size() > 256)
        return false;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it.key().isEmpty() || it.key().size() > 32 || !it.value().isDouble())
            return false;
        const double v = it.value().toDouble();
        if (!std::isfinite(v) || std::fabs(v) > 100000)
            return false;
    }
    return true;
}

// The length of a UTF-8 name as a QString: its size while it is ASCII.
qsizetype utf16Length(std::string_view name)
{
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return QString::fromUtf8(name.data(), qsizetype(name.size())).size();
    }
    return qsizetype(name.size());
}

// As isValidPinMap of the object the pairs read as (names ascending, so
// none twice).
bool isValidPinValues(const AvrPinValues &pins)
{
    if (pins.size() > 256)
        return false;
    for (const auto &[name, v] : pins) {
        if (name.empty() || utf16Length(name) > 32 || !std::isfinite(v) || std::fabs(v) > 100000)
            return false;
    }
    return true;
}

QMap<QString, double> numberMap(const AvrPinValues &pins)
{
    QMap<QString, double> out;
    for (const auto &[name, v] : pins)
        out.insert(out.cend(), QString::fromUtf8(name.data(), qsizetype(name.size())), v);
    return out;
}

QMap<QString, double> numberMap(const QJsonValue &value)
{
    QMap<QString, double> out;
    const QJsonObject map = value.toObject();
    for (auto it = map.begin(); it != map.end(); ++it)
        out.insert(it.key(), it.value().toDouble(0));
    return out;
}

} // namespace

const QJsonObject &AvrI2cRequests::of(const AvrI2cLine &line)
{
    Kept *k = nullptr;
    for (Kept &candidate : kept) {
        if (candidate.condition == line.condition && candidate.masterAck == line.masterAck
            && candidate.read == line.isRead && candidate.scl == line.scl && candidate.sda == line.sda) {
            k = &candidate;
            break;
        }
    }
    if (!k) {
        if (kept.size() < kKept) {
            k = &kept.emplace_back();
        } else {
            k = &*std::min_element(kept.begin(), kept.end(),
                                   [](const Kept &a, const Kept &b) { return a.used < b.used; });
        }
        k->condition.assign(line.condition);
        k->scl.assign(line.scl);
        k->sda.assign(line.sda);
        k->masterAck = line.masterAck;
        k->read = line.isRead;
        // the reader takes plain ASCII texts and whole numbers of up to 15 digits only
        const auto text = [](std::string_view t) { return QString::fromLatin1(t.data(), qsizetype(t.size())); };
        k->request = QJsonObject{
            {QLatin1String("address"), qint64(line.address)}, {QLatin1String("condition"), text(line.condition)},
            {QLatin1String("cycle"), qint64(line.cycle)},     {QLatin1String("data"), qint64(line.data)},
            {QLatin1String("masterAck"), line.masterAck},     {QLatin1String("read"), line.isRead},
            {QLatin1String("scl"), text(line.scl)},           {QLatin1String("sda"), text(line.sda)}};
        const auto place = [k](const char *name) {
            return qsizetype(k->request.constFind(QLatin1String(name)) - k->request.constBegin());
        };
        k->address = place("address");
        k->cycle = place("cycle");
        k->data = place("data");
    } else {
        // numbers only: no text is written again
        const QJsonObject::iterator begin = k->request.begin();
        *(begin + k->address) = qint64(line.address);
        *(begin + k->cycle) = qint64(line.cycle);
        *(begin + k->data) = qint64(line.data);
    }
    k->used = ++uses;
    return k->request;
}

[[gnu::always_inline]] inline bool AvrSimulator::handleLine(std::string_view text)
{
    if ((ioRequestHandler || ioInputsHandler) && ioLine.read(text))
        return handleIo(ioLine.requestId, ioLine.cycles, ioLine.outputs(), ioLine.pullups(), nullptr, -1,
                        ioLine.outputsId, ioLine.pullupsId);
    if (busTableOn && (ioRequestHandler || ioInputsHandler) && busLogLine.readsWhole(text))
        return handleBusLogLine();
    if (i2cLine.read(text))
        return handleI2c(i2cRequests.of(i2cLine), i2cLine.requestId, isWellFormed(i2cLine));
    if (stepLine.read(text))
        return finishStep(stepLine.cycles, true, stepLine.totalCycles, stepLine.yielded, numberMap(stepLine.outputs),
                          numberMap(stepLine.pullups),
                          QByteArray(stepLine.serial.data(), qsizetype(stepLine.serial.size())));
    return handleEvent(QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), qsizetype(text.size()))).object());
}

// Awake from here on, the helper rings no more: what rang is taken once (a
// ring that comes late only wakes a read that finds nothing).
[[gnu::always_inline]] inline void AvrSimulator::wakeShared()
{
    if (sharedOn) {
        shared.setAsleep(false);
        shared.drainBell();
    }
}

// The lines before `from` are handled: they go, the buffer keeping its room.
[[gnu::always_inline]] inline void AvrSimulator::dropHandledLines(qsizetype from)
{
    if (from >= stdoutBuffer.size())
        stdoutBuffer.resize(0);
    else
        stdoutBuffer.remove(0, from);
}

void AvrSimulator::readOutput()
{
    // A reply written from a handler may take in output at once and signal
    // it here again: the outer call reads it after the lines it has. What a
    // helper being stopped still wrote is dropped.
    if (readingOutput || stopping) {
        if (sharedOn && !stopping)
            shared.drainBell(); // the outer call reads what rang
        return;
    }
    QPointer<AvrSimulator> self(this);
    readingOutput = true;
    wakeShared();
    const qint64 readSince = AvrSharedExchange::nowNs();
    while (true) {
        // lines read apart and left for this read count as come
        if (!takeOutput() && stdoutBuffer.indexOf('\n') < 0) {
            if (AvrSharedExchange::nowNs() - readSince >= readSliceNs)
                break; // the loop polls the exchange meanwhile (sleepShared)
            const bool more = pollForOutput();
            if (!self)
                return;
            if (!more)
                break;
            continue;
        }
        if (stdoutBuffer.size() > maxPendingOutput) {
            readingOutput = false;
            fail(Localization::tr("Некорректный ответ AVR-движка."));
            return;
        }
        qsizetype from = 0;
        while (true) {
            const qsizetype end = stdoutBuffer.indexOf('\n', from);
            if (end < 0)
                break;
            const std::string_view text(stdoutBuffer.constData() + from, size_t(end - from));
            from = end + 1;
            const bool goOn = handleLine(text);
            if (!self)
                return;
            if (!goOn) {
                // A failure or stop has emptied the buffer already; otherwise keep the rest.
                if (!stdoutBuffer.isEmpty())
                    stdoutBuffer.remove(0, std::min(from, stdoutBuffer.size()));
                readingOutput = false;
                sleepShared();
                return;
            }
        }
        dropHandledLines(from);
    }
    readingOutput = false;
    sleepShared();
}

int AvrSimulator::serveApart(const std::atomic<bool> &stop)
{
    const auto stopped = [&stop] { return stop.load(std::memory_order_acquire); };
    if (!sharedOn || busTableOn || stopping || readingOutput || !replyPending || !isRunning())
        return 0;
    // nobody else hears a step's report while the paint lasts
    const bool steps = stepHandler && !isSignalConnected(QMetaMethod::fromSignal(&AvrSimulator::stepped));
    apart = true;
    readingOutput = true;
    int served = 0;
    bool goOn = true;
    while (goOn && !stopped()) {
        const qsizetype end = stdoutBuffer.indexOf('\n');
        if (end < 0) {
            if (!takeOutput())
                shared.waitFor([&] { return shared.readable() || stopped(); }, apartPollNs, 0);
            continue;
        }
        const std::string_view text(stdoutBuffer.constData(), size_t(end));
        bool request = true;
        if ((ioRequestHandler || ioInputsHandler) && ioLine.read(text))
            goOn = handleIo(ioLine.requestId, ioLine.cycles, ioLine.outputs(), ioLine.pullups(), nullptr, -1,
                            ioLine.outputsId, ioLine.pullupsId);
        else if (i2cLine.read(text))
            goOn = handleI2c(i2cRequests.of(i2cLine), i2cLine.requestId, isWellFormed(i2cLine));
        else if (steps && stepLine.read(text) && stepLine.serial.empty()) {
            request = false;
            ++apartStepsTaken;
            goOn = finishStep(stepLine.cycles, true, stepLine.totalCycles, stepLine.yielded,
                              numberMap(stepLine.outputs), numberMap(stepLine.pullups), QByteArray());
        } else
            break; // serial text and every other event are the owner's
        if (!stdoutBuffer.isEmpty())
            dropHandledLines(end + 1);
        served += goOn && request;
    }
    apartServed += served;
    readingOutput = false;
    apart = false;
    return served;
}

bool AvrSimulator::takeOutput()
{
    // Read into the buffer's own room, which it keeps from one line to the next.
    const qsizetype before = stdoutBuffer.size();
    if (!sharedOn) {
        // Only what has come: readAll would make room for a whole chunk first.
        const qint64 available = process.bytesAvailable();
        if (available <= 0)
            return false;
        stdoutBuffer.resize(before + qsizetype(available));
        const qint64 n = process.read(stdoutBuffer.data() + before, available);
        stdoutBuffer.resize(before + qsizetype(std::max<qint64>(n, 0)));
        return stdoutBuffer.size() > before;
    }
    flushShared();
    if (process.bytesAvailable() > 0)
        process.readAllStandardOutput(); // the pipe carries nothing once the exchange is shared
    // What has come, in pieces of at most a chunk: the buffer grows by what
    // it takes only.
    constexpr size_t chunk = 16384;
    while (stdoutBuffer.size() - before <= maxPendingOutput) {
        const size_t n = std::min(shared.available(), chunk);
        if (!n)
            break;
        const qsizetype at = stdoutBuffer.size();
        stdoutBuffer.resize(at + qsizetype(n));
        shared.read(stdoutBuffer.data() + at, n);
    }
    return stdoutBuffer.size() > before;
}

bool AvrSimulator::handleEvent(const QJsonObject &event)
{
    const QString kind = event.value(QStringLiteral("event")).toString();
    if (kind == QLatin1String("ready"))
        return handleReady(event);
    if (kind == QLatin1String("io"))
        return handleBridge(event, false);
    if (kind == QLatin1String("i2c"))
        return handleBridge(event, true);
    if (kind == QLatin1String("step"))
        return handleStep(event);
    if (kind == QLatin1String("bus-log"))
        return handleBusLog(event);
    if (kind == QLatin1String("error")) {
        fail(event.value(QStringLiteral("message")).toString());
        return false;
    }
    return true;
}

bool AvrSimulator::handleReady(const QJsonObject &event)
{
    const double f = event.value(QStringLiteral("frequency")).toDouble(double(frequencyHz));
    if (!std::isfinite(f) || f < 1 || f > 20000000) {
        fail(Localization::tr("Некорректная частота AVR-движка."));
        return false;
    }
    frequencyHz = quint64(f);
    // From here on the exchange carries every line when the helper took it
    // (at its first ready: a second one changes nothing).
    if (!helperReady)
        busTableOn = offerBusTable && event.value(QLatin1String("busTable")).toBool(false);
    if (!helperReady)
        sharedOn = shared.isOpen()
                   && event.value(QLatin1String(AvrSharedExchange::kReadyMember)).toString()
                          == QLatin1String(AvrSharedExchange::kReadyValue);
    if (sharedOn && !sharedBell) {
        sharedBell = new QSocketNotifier(shared.bell(), QSocketNotifier::Read, this);
        connect(sharedBell, &QSocketNotifier::activated, this, &AvrSimulator::readOutput);
    } else if (!sharedOn) {
        shared.close();
    }
    replyTimer.stop();
    replyPending = false;
    helperReady = true;
    QPointer<AvrSimulator> self(this);
    emit ready();
    return self && !stopping;
}

bool AvrSimulator::handleIoObject(const QJsonObject &request, double id, int tableEntry)
{
    {
        // The pins as pairs over their names' bytes, for the request handler.
        QByteArrayList names;
        AvrPinValues pins[2];
        if (ioRequestHandler || ioInputsHandler) {
            const QString members[2] = {QStringLiteral("outputs"), QStringLiteral("pullups")};
            for (int k = 0; k < 2; ++k) {
                const QJsonObject map = request.value(members[k]).toObject();
                for (auto it = map.begin(); it != map.end(); ++it)
                    names.append(it.key().toUtf8());
            }
            qsizetype n = 0;
            for (int k = 0; k < 2; ++k) {
                const QJsonObject map = request.value(members[k]).toObject();
                for (auto it = map.begin(); it != map.end(); ++it, ++n)
                    pins[k].emplace_back(std::string_view(names.at(n).constData(), size_t(names.at(n).size())),
                                         it.value().toDouble(0));
            }
        }
        return handleIo(id, request.value(QStringLiteral("cycles")).toDouble(-1), pins[0], pins[1], &request,
                        tableEntry);
    }
}

bool AvrSimulator::handleBusLog(const QJsonObject &event)
{
    // Only a helper that took the offer sends these; another's is ignored.
    if (!busTableOn)
        return true;
    const QJsonValue requests = event.value(QStringLiteral("requests"));
    if (!requests.isArray()) {
        fail(Localization::tr("Некорректный запрос GPIO-интерфейса AVR."));
        return false;
    }
    for (const QJsonValue &item : requests.toArray()) {
        const QJsonObject request = item.toObject();
        const double entry = request.value(QStringLiteral("entry")).toDouble(-1);
        if (!isWhole(entry, 0, double(busTableInputs.size()) - 1)) {
            fail(Localization::tr("Некорректный запрос GPIO-интерфейса AVR."));
            return false;
        }
        if (!handleIoObject(request, request.value(QStringLiteral("requestId")).toDouble(-1), int(entry)))
            return false;
    }
    return true;
}

// A bus-log line the strict reader took: each request as handleBusLog runs it.
bool AvrSimulator::handleBusLogLine()
{
    while (busLogLine.next()) {
        if (!isWhole(busLogLine.entry, 0, double(busTableInputs.size()) - 1)) {
            fail(Localization::tr("Некорректный запрос GPIO-интерфейса AVR."));
            return false;
        }
        if (!handleIo(busLogLine.requestId, busLogLine.cycles, busLogLine.outputs(), busLogLine.pullups(), nullptr,
                      int(busLogLine.entry), busLogLine.outputsId, busLogLine.pullupsId))
            return false;
    }
    return true;
}

bool AvrSimulator::handleBridge(const QJsonObject &event, bool i2c)
{
    const QJsonObject request = event.value(QStringLiteral("request")).toObject();
    const QJsonValue idValue = event.value(QStringLiteral("requestId"));
    const double id = idValue.toDouble(-1);
    if (!i2c)
        return handleIoObject(request, id, -1);
    const QJsonValue condition = request.value(QStringLiteral("condition"));
    const bool wellFormed = condition.isString() && isI2cCondition(condition.toString().toStdString())
                            && isWhole(request.value(QStringLiteral("address")).toDouble(-1), 0, 127)
                            && request.value(QStringLiteral("read")).isBool()
                            && isWhole(request.value(QStringLiteral("data")).toDouble(-1), 0, 255);
    return handleI2c(request, id, wellFormed);
}

bool AvrSimulator::handleI2c(const QJsonObject &request, double id, bool wellFormed)
{
    const bool accepted = isRunning() && replyPending && ++i2cRequestCount <= maxRequestsPerStep
                          && isWhole(id, 1, maxRequestId) && wellFormed;
    if (!accepted) {
        fail(Localization::tr("Некорректный запрос аппаратного I2C-интерфейса AVR."));
        return false;
    }
    // without a handler: no acknowledge, 255
    QJsonObject result;
    replyTableSet = false;
    if (i2cHandler && !callHandler([&] { result = i2cHandler(request); }))
        return false;
    if (!i2cHandler)
        result = {{QStringLiteral("ack"), false}, {QStringLiteral("data"), 255}};

    // The reply as QJsonDocument writes it (keys in order, whole numbers
    // without a fraction), put together without building a document.
    QByteArray reply;
    reply.reserve(96);
    const auto ackAt = result.constFind(QLatin1String("ack"));
    const auto dataAt = result.constFind(QLatin1String("data"));
    const bool hasAck = ackAt != result.constEnd(), hasData = dataAt != result.constEnd();
    const QJsonValue ack = hasAck ? ackAt.value() : QJsonValue(QJsonValue::Undefined);
    const QJsonValue data = hasData ? dataAt.value() : QJsonValue(QJsonValue::Undefined);
    if ((hasAck && !ack.isBool()) || (hasData && !data.isDouble()) || !isWhole(data.toDouble(255), 0, 255)) {
        fail(Localization::tr("Модель I2C вернула некорректный ответ."));
        return false;
    }
    reply.append("{\"ack\":").append(ack.toBool(false) ? "true" : "false");
    reply.append(",\"data\":").append(QByteArray::number(int(data.toDouble(255))));
    // isWhole above: 1 <= id <= 2^53 - 1, so the conversion is exact.
    reply.append(",\"op\":\"i2c-reply\",\"requestId\":").append(QByteArray::number(qint64(id)));
    // A table certified for this word, sent only to a helper that took the
    // offer; its inputs are kept for the check of the exchanges it answers.
    busTableInputs.clear();
    const QJsonValue table = busTableOn && !replyTableSet ? result.value(QLatin1String("table")) : QJsonValue();
    if (busTableOn && replyTableSet && !replyTableInputs.empty()) {
        if (replyTableInputs.size() > 16) {
            fail(Localization::tr("Модель I2C вернула некорректный ответ."));
            return false;
        }
        busTableInputs = std::move(replyTableInputs);
        reply.append(",\"table\":").append(replyTableJson);
    } else if (busTableOn && table.isArray() && !table.toArray().isEmpty()) {
        const QJsonArray entries = table.toArray();
        for (const QJsonValue &entry : entries) {
            const QJsonValue inputs = entry.toObject().value(QStringLiteral("inputs"));
            if (!isValidPinMap(inputs) || entries.size() > 16) {
                fail(Localization::tr("Модель I2C вернула некорректный ответ."));
                return false;
            }
            busTableInputs.push_back(pinMapJson(inputs.toObject()));
        }
        reply.append(",\"table\":").append(QJsonDocument(entries).toJson(QJsonDocument::Compact));
    }
    replyTableSet = false;
    replyTableInputs.clear();
    reply.append("}\n");
    if (!writeReply(reply)) {
        fail(Localization::tr("Не удалось передать ответ электрической модели в AVR-движок."));
        return false;
    }
    bridgeAnswered = true;
    return true;
}

template <typename Call> bool AvrSimulator::callHandler(const Call &call)
{
    QPointer<AvrSimulator> self(this);
    try {
        call();
    } catch (const std::exception &e) {
        if (self)
            fail(Localization::tr("Ошибка электрической модели AVR: ") + QString::fromUtf8(e.what()));
        return false;
    } catch (...) {
        if (self)
            fail(Localization::tr("Ошибка электрической модели AVR."));
        return false;
    }
    return self && isRunning() && replyPending;
}

bool AvrSimulator::handleIo(double id, double cycles, const AvrPinValues &outputs, const AvrPinValues &pullups,
                            const QJsonObject *request, int tableEntry, std::uint64_t outputsId,
                            std::uint64_t pullupsId)
{
    if (!ioAccepted(id, cycles, outputs, pullups, request, outputsId, pullupsId)) {
        fail(Localization::tr("Некорректный запрос GPIO-интерфейса AVR."));
        return false;
    }
    bridgedCycles += quint64(cycles);
    const QByteArray *inputsJson = ioInputsJson({cycles, &outputs, &pullups, outputsId, pullupsId}, request);
    if (!inputsJson)
        return false;
    if (tableEntry >= 0)
        return matchesBusTable(id, tableEntry, *inputsJson);
    if (!writeIoReply(id, *inputsJson)) {
        fail(Localization::tr("Не удалось передать ответ электрической модели в AVR-движок."));
        return false;
    }
    bridgeAnswered = true;
    return true;
}

// Whether an io request may be answered: in a step, within the step's
// count, with a valid id, pins and cycles.
bool AvrSimulator::ioAccepted(double id, double cycles, const AvrPinValues &outputs, const AvrPinValues &pullups,
                              const QJsonObject *request, std::uint64_t outputsId, std::uint64_t pullupsId)
{
    bool accepted =
        isRunning() && replyPending && ++ioRequestCount <= maxRequestsPerStep && isWhole(id, 1, maxRequestId);
    if (accepted && request) {
        accepted = isValidPinMap(request->value(QStringLiteral("outputs")))
                   && isValidPinMap(request->value(QStringLiteral("pullups"))) && isWhole(cycles, 0, 1000000);
    } else if (accepted) {
        // a text checked before (equal ids, equal texts) is not checked again
        accepted = validOutputs.checked(outputsId, [&] { return isValidPinValues(outputs); })
                   && validPullups.checked(pullupsId, [&] { return isValidPinValues(pullups); })
                   && isWhole(cycles, 0, 1000000);
    }
    return accepted;
}

// The text of the inputs to send back, from whichever handler is installed;
// null when the handler failed or gave inputs the helper cannot take (the
// run has failed then).
const QByteArray *AvrSimulator::ioInputsJson(const IoRequest &read, const QJsonObject *request)
{
    QJsonObject pins;
    bool known = false;
    if (ioInputsHandler) {
        QMap<QString, double> volts;
        if (!callHandler([&] { volts = ioInputsHandler(read); }))
            return nullptr;
        if (!repliedMapMade || !volts.isSharedWith(repliedMap)) {
            for (const KeptInputs &kept : keptInputs)
                if (!kept.json.isEmpty() && volts.isSharedWith(kept.map))
                    return &kept.json;
            repliedMapMade = false;
            if (!writeInputsText(volts)) {
                fail(Localization::tr("Электрическая модель вернула некорректные входы AVR."));
                return nullptr;
            }
            repliedMap = std::move(volts);
            repliedMapMade = true;
            KeptInputs &kept = keptInputs[nextKeptInputs++ % keptInputs.size()];
            kept.map = repliedMap;
            kept.json = repliedMapJson;
        }
        return &repliedMapJson;
    } else if (ioRequestHandler) {
        if (!callHandler([&] { pins = ioRequestHandler(read); }))
            return nullptr;
        known = !repliedInputsJson.isEmpty() && pins == repliedInputs;
        if (!known && !isValidPinMap(QJsonValue(pins))) {
            fail(Localization::tr("Электрическая модель вернула некорректные входы AVR."));
            return nullptr;
        }
    } else {
        // Only the general reader's events come here without a request
        // handler; an answer without "inputs" sends none.
        QJsonObject result{{QStringLiteral("inputs"), QJsonObject()}};
        if (ioHandler && !callHandler([&] { result = ioHandler(request ? *request : QJsonObject()); }))
            return nullptr;
        const QJsonValue inputs = result.value(QStringLiteral("inputs"));
        pins = inputs.toObject();
        known = inputs.isObject() && !repliedInputsJson.isEmpty() && pins == repliedInputs;
        if (!known && result.contains(QStringLiteral("inputs")) && !isValidPinMap(inputs)) {
            fail(Localization::tr("Электрическая модель вернула некорректные входы AVR."));
            return nullptr;
        }
    }
    if (!known) {
        repliedInputs = pins;
        repliedInputsJson = pinMapJson(pins);
    }
    return &repliedInputsJson;
}

// An exchange the helper answered from the bus table: the circuit must agree.
bool AvrSimulator::matchesBusTable(double id, int tableEntry, const QByteArray &inputsJson)
{
    if (busTableInputs[size_t(tableEntry)] != inputsJson) {
        fail(Localization::tr("Таблица шины I2C разошлась с электрической моделью (обмен %1). Модель остановлена.")
                 .arg(qint64(id)));
        return false;
    }
    ++tabledExchanges;
    return true;
}

// The io reply, put together in the shared ring or in a kept buffer,
// written to the helper.
bool AvrSimulator::writeIoReply(double id, const QByteArray &inputsJson)
{
    // ioAccepted: 1 <= id <= 2^53 - 1, so the conversion is exact.
    char digits[24];
    const auto idEnd = std::to_chars(digits, digits + sizeof digits, qint64(id)).ptr;
    static constexpr std::string_view head = "{\"inputs\":";
    static constexpr std::string_view middle = ",\"op\":\"io-reply\",\"requestId\":";
    const qsizetype idLength = idEnd - digits;
    const qsizetype length = qsizetype(head.size()) + inputsJson.size() + qsizetype(middle.size()) + idLength + 2;
    const auto fill = [&](char *p) {
        std::memcpy(p, head.data(), head.size());
        p += head.size();
        std::memcpy(p, inputsJson.constData(), size_t(inputsJson.size()));
        p += inputsJson.size();
        std::memcpy(p, middle.data(), middle.size());
        p += middle.size();
        std::memcpy(p, digits, size_t(idLength));
        p += idLength;
        p[0] = '}';
        p[1] = '\n';
    };
    // Over the shared exchange straight into its ring, when nothing waits
    // before it and it fits before the ring's end.
    if (sharedOn && sharedPending.isEmpty()) {
        if (char *at = shared.claim(size_t(length))) {
            fill(at);
            shared.publish(size_t(length));
            return true;
        }
    }
    QByteArray &reply = ioReply;
    reply.resize(length);
    fill(reply.data());
    return writeReply(reply);
}

bool AvrSimulator::handleStep(const QJsonObject &event)
{
    const QJsonValue total = event.value(QStringLiteral("totalCycles"));
    return finishStep(event.value(QStringLiteral("cycles")).toDouble(-1), event.contains(QStringLiteral("totalCycles")),
                      total.toDouble(std::nan("")), event.value(QStringLiteral("yielded")).toBool(false),
                      numberMap(event.value(QStringLiteral("outputs"))),
                      numberMap(event.value(QStringLiteral("pullups"))),
                      event.value(QStringLiteral("serial")).toString().toLatin1());
}

bool AvrSimulator::finishStep(double c, bool hasTotal, double total, bool yieldedStep, QMap<QString, double> outputs,
                              QMap<QString, double> pullups, const QByteArray &serialBase64)
{
    if (!isWhole(c, 0, 1000000)) {
        fail(Localization::tr("Некорректное число выполненных тактов AVR."));
        return false;
    }
    stepCycles = bridgedCycles + quint64(c);
    // A total that is there but not a number reads as NaN and fails here.
    if (hasTotal && total != double(stepCycles)) {
        fail(Localization::tr("Не совпадает учёт времени AVR и электрической модели."));
        return false;
    }
    yielded = yieldedStep;
    const bool accepted = stepCycles > 0
                          && ((!yielded && stepCycles >= requestedCycles)
                              || (yielded && allowPartial && hasTotal && stepCycles < requestedCycles));
    if (!accepted) {
        fail(Localization::tr("AVR-движок вернул незавершённый шаг без корректного учёта времени."));
        return false;
    }
    if (apart)
        replyTimerApart = true;
    else
        replyTimer.stop();
    replyPending = false;
    lastPullups = std::move(pullups);
    const QByteArray serial = QByteArray::fromBase64(serialBase64);
    QPointer<AvrSimulator> self(this);
    if (!serial.isEmpty()) {
        emit serialData(serial);
        if (!self)
            return false;
    }
    if (stepHandler) {
        stepHandler(outputs, quint64(c));
        if (!self)
            return false;
    }
    if (!apart)
        emit stepped(outputs, quint64(c));
    return self && !stopping;
}

} // namespace studio::arduino
