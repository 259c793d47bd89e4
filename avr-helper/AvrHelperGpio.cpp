// The GPIO bridge: the pins' snapshot published as they change, each
// exchange answered by the studio, by the step's own inputs (ioLog steps) or
// from the bus table, and the pin and edge hooks that drive it.
#include "AvrHelperState.h"

#include "sim/avr_ioport.h"
#include "sim/avr_twi.h"
#include "AvrHelperText.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace studio::arduino::helper {

bool gpioDirty = false;
GpioBridge *theBridge = nullptr;
IoObjectsText ioObjects;

namespace {

// Inputs that passed checkAvrInputs.
void applyCheckedInputs(GpioBridge *bridge, const AvrInputs &inputs)
{
    bool supplyChanged = false;
    applyAvrInputs(bridge->core, *bridge->pins, bridge->power, inputs, &supplyChanged, &bridge->places);
    if (supplyChanged)
        gpioDirty = true;
}

} // namespace

bool applyInputs(GpioBridge *bridge, const AvrInputs &inputs)
{
    QString text;
    if (!checkAvrInputs(inputs, &text)) {
        bridgeError = text;
        return false;
    }
    applyCheckedInputs(bridge, inputs);
    return true;
}

namespace {

bool applyInputs(GpioBridge *bridge, const QJsonObject &inputs)
{
    QString text;
    if (!checkAvrInputs(inputs, &text)) {
        bridgeError = text;
        return false;
    }
    return applyInputs(bridge, AvrInputs::of(inputs));
}

constexpr uint64_t kExactCounts = uint64_t(1) << 53;

// A count as appendAvrJsonNumber writes its double.
void appendCount(std::string &out, uint64_t value)
{
    if (value >= kExactCounts) {
        appendAvrJsonNumber(out, double(value));
        return;
    }
    char text[20];
    out.append(text, size_t(std::to_chars(text, text + sizeof text, value).ptr - text));
}

// Text and a count below kExactCounts written at `at`; the end.
template <size_t N> char *putCount(char *at, const char (&text)[N], uint64_t value)
{
    std::memcpy(at, text, N - 1);
    return std::to_chars(at + N - 1, at + N - 1 + 20, value).ptr;
}

// Text and digits of at most 20 written at `at`; the end.
template <size_t N> char *putText(char *at, const char (&text)[N], std::string_view digits)
{
    std::memcpy(at, text, N - 1);
    std::memcpy(at + N - 1, digits.data(), digits.size());
    return at + N - 1 + digits.size();
}

// The io event, written as QJsonDocument writes it.
void emitIoEvent(const IoSnapshot &snapshot, uint64_t cycles, uint64_t cycle, uint64_t id)
{
    flushBusLog();
    // kept storage, appended to without a QByteArray's checks
    static std::string line;
    const QByteArray &objects = ioObjects.of(snapshot);
    line.clear();
    if (cycle < kExactCounts && cycles < kExactCounts && id < kExactCounts) {
        // each side of the pin objects in one piece; the cycle and the id
        // mostly grow by a little since the last event
        static AvrDecimalCount cycleText, idText;
        char text[112];
        char *at = putText(text, "{\"event\":\"io\",\"request\":{\"cycle\":", cycleText.digits(cycle));
        at = putCount(at, ",\"cycles\":", cycles);
        line.append(text, size_t(at - text));
        line.append(objects.constData(), size_t(objects.size()));
        at = putText(text, "},\"requestId\":", idText.digits(id));
        *at++ = '}';
        *at++ = '\n';
        line.append(text, size_t(at - text));
    } else {
        line.append("{\"event\":\"io\",\"request\":{\"cycle\":");
        appendCount(line, cycle);
        line.append(",\"cycles\":");
        appendCount(line, cycles);
        line.append(objects.constData(), size_t(objects.size()));
        line.append("},\"requestId\":");
        appendCount(line, id);
        line.append("}\n");
    }
    writeOut(line.data(), line.size());
}

bool exchangeIo(GpioBridge *bridge, const IoSnapshot &snapshot, uint64_t cycles, uint64_t cycle)
{
    const uint64_t id = ++bridgeRequestId;
    emitIoEvent(snapshot, cycles, cycle, id);
    static AvrIoReplyReader reader;
    // a snapshot met before mostly gets the reply it got then: that one is looked at first
    static std::array<int8_t, IoObjectsText::kKept> replyOf = [] {
        std::array<int8_t, IoObjectsText::kKept> none;
        none.fill(-1);
        return none;
    }();
    int8_t &expected = replyOf[size_t(ioObjects.lastPlace())];
    if (ioObjects.lastMade())
        expected = -1;
    for (;;) {
        QByteArray *line = nullptr;
        QString text;
        if (!readLine(&line, &text, kReplySpinMicroseconds)) {
            bridgeError = text.isEmpty() ? tr("Связь с электрической моделью прервана.") : text;
            return false;
        }
        double replyId = NAN;
        if (reader.read(std::string_view(line->constData(), size_t(line->size())), &replyId, expected)
            && (std::isnan(replyId) || replyId == double(id))) {
            expected = int8_t(reader.taken());
            // kept pairs were checked when they were read
            if (!reader.checked()) {
                if (!checkAvrInputs(reader.inputs(), &text)) {
                    bridgeError = text;
                    return false;
                }
                reader.setChecked();
            }
            applyCheckedInputs(bridge, reader.inputs());
            return true;
        }
        QJsonObject reply;
        if (!parseAvrRequestLine(*line, &reply, &text)) {
            bridgeError = text;
            return false;
        }
        bool done = false;
        if (!takeBridgeLine(reply, QStringLiteral("io-reply"), id, &done))
            return false;
        if (!done)
            continue;
        const QJsonValue given = reply.value(QLatin1String("inputs"));
        if (!given.isUndefined() && !given.isObject()) {
            bridgeError = tr("Некорректный ответ электрической модели AVR.");
            return false;
        }
        return applyInputs(bridge, given.toObject());
    }
}

constexpr qsizetype kIoLogChunk = 256;

// An exchange as exchangeIo makes it, answered with the step's own inputs.
bool logIo(GpioBridge *bridge, const IoSnapshot &snapshot, uint64_t cycles, uint64_t cycle)
{
    const QByteArray &objects = ioObjects.of(snapshot);
    bridge->log.add(double(cycle), double(cycles), -1, std::string_view(objects.constData(), size_t(objects.size())),
                    -1);
    if (bridge->log.size() >= kIoLogChunk)
        flushIoLog(bridge);
    // checked as the step began
    applyCheckedInputs(bridge, bridge->heldPairs);
    return true;
}

constexpr qsizetype kBusLogChunk = 256;

// An exchange as exchangeIo makes it, answered from the bus table; its
// request goes to the studio in the next bus-log event.
bool tableIo(GpioBridge *bridge, const IoSnapshot &snapshot, uint64_t cycles, uint64_t cycle,
             const BusTable::Entry &entry)
{
    const uint64_t id = ++bridgeRequestId;
    const QByteArray &objects = ioObjects.of(snapshot);
    busLog.add(double(cycle), double(cycles), double(&entry - busTable.entries.data()),
               std::string_view(objects.constData(), size_t(objects.size())), double(id));
    if (busLog.size() >= kBusLogChunk)
        flushBusLog();
    // checked as the table was taken
    applyCheckedInputs(bridge, entry.inputs);
    return true;
}

} // namespace

void GpioBridge::publish(uint64_t cycle, bool force)
{
    if (!reactive || busy || !bridgeError.isEmpty())
        return;
    gpioDirty = false;
    const IoSnapshot snap = avrIoSnapshot(core, *pins, power, &snapshotPlaces);
    if (!force && snap == last)
        return;
    if (++exchanges > 4096) {
        bridgeError = tr("Слишком много переключений GPIO за один шаг AVR. Уменьши частоту сигнала.");
        return;
    }
    busy = true;
    const uint64_t at = std::max(lastCycle, cycle);
    const BusTable::Entry *entry = logging ? nullptr : busEntryFor(snap);
    // any other exchange ends the table
    busTable.valid = busTable.valid && entry;
    if (entry     ? tableIo(this, snap, at - lastCycle, at, *entry)
        : logging ? logIo(this, snap, at - lastCycle, at)
                  : exchangeIo(this, snap, at - lastCycle, at)) {
        lastCycle = at;
        last = snap;
    }
    busy = false;
}

void GpioBridge::timedEdge(void *bridge, uint64_t cpuCycle, int)
{
    auto *b = static_cast<GpioBridge *>(bridge);
    b->publish(b->prescaler->sourceCycleAt(cpuCycle), false);
}

void GpioBridge::sampledEdge(void *bridge, uint64_t cpuCycle, int force)
{
    auto *b = static_cast<GpioBridge *>(bridge);
    b->publish(b->prescaler->sourceCycleAt(cpuCycle), force != 0);
}

namespace {

void gpioChanged(avr_irq_t *, uint32_t, void *)
{
    gpioDirty = true;
    if (twiCpu) {
        twiCpu->burst_budget = 0;
        twiCpu->burst_limit = 1;
    }
}

} // namespace

// Every board pin's line and its port's direction, output, pull-up and enable wires.
void watchPins(avr_t *core, const QList<AvrBoardPin> &pins)
{
    QSet<char> letters;
    QList<char> order;
    for (const AvrBoardPin &p : pins) {
        if (!p.port)
            continue;
        avr_irq_t *group = nullptr;
        if (avr_ioctl(core, AVR_IOCTL_IOPORT_GETIRQ(p.port), &group) >= 0 && group)
            avr_irq_register_notify(&group[p.bit], gpioChanged, nullptr);
        if (!letters.contains(p.port)) {
            letters.insert(p.port);
            order.append(p.port);
        }
    }
    for (char l : std::as_const(order)) {
        avr_irq_t *group = nullptr;
        if (avr_ioctl(core, AVR_IOCTL_IOPORT_GETIRQ(l), &group) >= 0 && group) {
            for (int n : {IOPORT_IRQ_DIRECTION_ALL, IOPORT_IRQ_REG_PORT, IOPORT_IRQ_PULLUP, IOPORT_IRQ_OUTPUT_ENABLE})
                avr_irq_register_notify(&group[n], gpioChanged, nullptr);
        }
    }
}

void hookEdges(avr_t *core, const BoardInfo &board, GpioBridge *bridge)
{
    avr_edge_hook_t timed{GpioBridge::timedEdge, bridge};
    avr_edge_hook_t sampled{GpioBridge::sampledEdge, bridge};
    avr_ioctl(core, AVR_IOCTL_DEF('s', 'p', 'e', 0), &timed);
    if (board.powerModel) {
        for (char t : {'0', '1', '2'})
            avr_ioctl(core, AVR_IOCTL_DEF('t', 'm', 'e', t), &timed);
        avr_ioctl(core, AVR_IOCTL_DEF('u', 's', 'e', 0), &sampled);
        avr_ioctl(core, AVR_IOCTL_DEF('t', 'w', 'e', 0), &sampled);
    }
}

} // namespace studio::arduino::helper
