#include "AvrHelper.h"

#include "AvrBoardPins.h"
#include "AvrClockPrescaler.h"
#include "AvrFirmwareImage.h"
#include "AvrPowerController.h"
#include "AvrProtocol.h"
#include "arduino/toolchain/AvrSharedExchange.h"
#include "sim/avr_core.h"
#include "sim/avr_flash.h"
#include "sim/avr_ioport.h"
#include "sim/avr_twi.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <string>
#include <string_view>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <poll.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

namespace studio::arduino {

namespace {

// ---------------------------------------------------------------- process-wide state
QByteArray serial;
bool serialOverflow = false;
QByteArray serialQueue;
avr_irq_t *serialInput = nullptr;
bool serialOff = false;
bool serialPumping = false;
bool gpioDirty = false;
QString bridgeError;
uint64_t bridgeRequestId = 0;
QList<QJsonObject> deferredCommands;
avr_irq_t *twiInput = nullptr;
avr_t *twiCpu = nullptr;
bool physicalTwi = false;
std::string twiSda, twiScl;
int twiRequestsThisStep = 0;

struct GpioBridge
{
    avr_t *core = nullptr;
    const QList<AvrBoardPin> *pins = nullptr;
    AvrClockPrescaler *prescaler = nullptr;
    AvrPowerController *power = nullptr;
    IoSnapshot last;
    AvrInputPlaces places;
    AvrSnapshotPlaces snapshotPlaces;
    uint64_t lastCycle = 0;
    int exchanges = 0;
    bool reactive = false;
    bool busy = false;
    // ioLog steps: the step's inputs answer every exchange; requests wait in `log`
    bool logging = false;
    AvrInputs heldPairs;
    AvrRequestLog log{"io-log"};

    void publish(uint64_t cycle, bool force);
    static void timedEdge(void *bridge, uint64_t cpuCycle, int force);
    static void sampledEdge(void *bridge, uint64_t cpuCycle, int force);
};

GpioBridge *theBridge = nullptr;

// The bus table, when the studio offered it on the command line: at a bus
// word the studio may certify the inputs for each drive of SDA and SCL; io
// exchanges that differ from the last one only there are then answered from
// it, and their requests go to the studio in bus-log events, before any
// other line, for the studio to run in order.
constexpr const char *kBusTableOption = "--bus-table";
bool busTableOn = false;
int busSdaPin = -1, busSclPin = -1; // places in the board pin list
struct BusTable
{
    bool valid = false;
    IoSnapshot base; // the exchange the table was certified after
    using Entry = AvrBusDrive;
    std::vector<Entry> entries;
};
BusTable busTable;
AvrRequestLog busLog{"bus-log"};

void flushBusLog();

// The studio's shared-memory exchange, once the ready event took its offer:
// from then on it carries every line both ways and the pipes carry none.
AvrSharedExchange shared;
bool sharedOn = false;
// Standard input has ended while the exchange carries the requests: the
// studio is gone or wants the helper to end once it has read the rest.
bool inputEnded = false;

// Microseconds a wait for the peer's reply polls before it sleeps: a reply
// that comes within them costs no wake-up (on a virtual machine the wake-up
// of a sleeping reader is the larger part of a round trip).
constexpr int kReplySpinMicroseconds = 200;
constexpr int kNextStepSpinMicroseconds = 50;
// A studio asleep over a long step is forewarned this long before its end,
// by the speed of the last plain step, so that it is awake for the reply.
constexpr double kForewarnMicroseconds = 40;
double cyclesPerMicrosecond = 0; // 0: not yet measured

// Standard input while the exchange carries the requests: its end is the end
// of input; bytes on it belong to no request and are dropped.
void watchInput()
{
    char scratch[4096];
    ssize_t got;
    do
        got = ::read(STDIN_FILENO, scratch, sizeof scratch);
    while (got < 0 && errno == EINTR);
    if (got <= 0)
        inputEnded = true;
}

// ---------------------------------------------------------------- output

// One or more whole lines to the studio, flushed.
void writeOut(const char *data, size_t size)
{
    if (!sharedOn) {
        fwrite(data, 1, size, stdout);
        fflush(stdout);
        return;
    }
    for (;;) {
        const size_t n = shared.write(data, size);
        data += n;
        size -= n;
        // with the input ended nobody may read any more, as with a closed pipe
        if (!size || inputEnded)
            return;
        if (shared.waitFor([] { return shared.writable(); }, int64_t(kReplySpinMicroseconds) * 1000, -1, STDIN_FILENO)
            == AvrSharedExchange::OtherFd)
            watchInput();
    }
}

void writeOut(const QByteArray &bytes)
{
    writeOut(bytes.constData(), size_t(bytes.size()));
}

void emitJson(const QJsonObject &object)
{
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    line.append('\n');
    writeOut(line);
}

constexpr qsizetype kBusLogChunk = 256;

void flushBusLog()
{
    if (!busLog.isEmpty())
        writeOut(busLog.line());
}

void error(const QString &text)
{
    emitJson(QJsonObject{{QStringLiteral("event"), QStringLiteral("error")}, {QStringLiteral("message"), text}});
}

void logger(avr_t *avr, int level, const char *format, va_list ap)
{
    if (avr && level > avr->log)
        return;
    vfprintf(stderr, format, ap);
}

// ---------------------------------------------------------------- input

// Standard input, read in blocks.
struct InputBuffer
{
    char data[65536];
    size_t begin = 0;
    size_t end = 0;
};
InputBuffer input;

// Polls standard input for up to `microseconds`; true when it can be read.
bool spinForInput(int microseconds)
{
    pollfd in{STDIN_FILENO, POLLIN, 0};
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (::poll(&in, 1, 0) != 0)
            return true;
        sched_yield(); // a loaded machine runs others meanwhile, the peer too
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if ((now.tv_sec - start.tv_sec) * 1000000 + (now.tv_nsec - start.tv_nsec) / 1000 >= microseconds)
            return false;
    }
}

// Bytes of requests into `to`, at most `size`; 0 at the end of input.
// `spin`: microseconds to poll first.
ssize_t readInput(char *to, size_t size, int spin)
{
    if (!sharedOn) {
        if (spin > 0)
            spinForInput(spin);
        ssize_t got;
        do
            got = ::read(STDIN_FILENO, to, size);
        while (got < 0 && errno == EINTR);
        return got;
    }
    for (;;) {
        // what the studio wrote before its input ended is still read
        const size_t n = shared.read(to, size);
        if (n)
            return ssize_t(n);
        if (inputEnded)
            return 0;
        if (shared.waitFor([] { return shared.readable(); }, int64_t(spin) * 1000, -1, STDIN_FILENO)
            == AvrSharedExchange::OtherFd)
            watchInput();
    }
}

// Reads one line without its line feed; false with an empty text at the end
// of input. The line stays valid until the next call. `spin`: microseconds
// to poll first, where the peer is about to answer.
bool readLine(QByteArray **out, QString *text, int spin = 0)
{
    static QByteArray line, inBlock;
    line.resize(0);
    bool any = false;
    for (;;) {
        if (input.begin == input.end) {
            const ssize_t got = readInput(input.data, sizeof input.data, spin);
            if (got <= 0)
                break;
            input.begin = 0;
            input.end = size_t(got);
        }
        any = true;
        const char *from = input.data + input.begin;
        const size_t available = input.end - input.begin;
        const char *feed = static_cast<const char *>(memchr(from, '\n', available));
        const size_t part = feed ? size_t(feed - from) : available;
        if (line.size() + qsizetype(part) > kMaxRequestBytes) {
            *text = QStringLiteral("Слишком большой запрос AVR.");
            return false;
        }
        if (feed && line.isEmpty()) {
            // whole in the block: not copied, the block stays as it is until the next call
            inBlock = QByteArray::fromRawData(from, qsizetype(part));
            input.begin += part + 1;
            *out = &inBlock;
            return true;
        }
        line.append(from, qsizetype(part));
        input.begin += part + (feed ? 1 : 0);
        if (feed)
            break;
    }
    if (!any) {
        text->clear();
        return false;
    }
    *out = &line;
    return true;
}

QString opOf(const QJsonObject &request)
{
    const QJsonValue v = request.value(QLatin1String("op"));
    return v.isString() ? v.toString() : QString();
}

void pumpSerial()
{
    if (serialPumping || !serialInput)
        return;
    serialPumping = true;
    while (!serialOff && !serialQueue.isEmpty()) {
        const uint8_t b = uint8_t(serialQueue.at(0));
        serialQueue.remove(0, 1);
        avr_raise_irq(serialInput, b);
    }
    serialPumping = false;
}

bool enqueueSerial(const QJsonObject &request, QString *text)
{
    const QByteArray bytes = decodeAvrSerialData(request);
    if (serialQueue.size() + bytes.size() > kMaxSerialBytes) {
        *text = QStringLiteral("Переполнена очередь виртуального последовательного порта (64 КиБ).");
        return false;
    }
    serialQueue.append(bytes);
    if (serialInput && !serialPumping)
        pumpSerial();
    return true;
}

void uartOutput(avr_irq_t *, uint32_t value, void *)
{
    if (serial.size() <= kMaxSerialBytes - 1)
        serial.append(char(value & 0xFF));
    else
        serialOverflow = true;
}

void uartXon(avr_irq_t *, uint32_t, void *)
{
    serialOff = false;
    if (serialInput && !serialPumping)
        pumpSerial();
}

void uartXoff(avr_irq_t *, uint32_t, void *)
{
    serialOff = true;
}

// A parsed line while a reply is awaited: serial data and steps wait for
// later; true with `done` set for the reply itself.
bool takeBridgeLine(const QJsonObject &request, const QString &expected, uint64_t id, bool *done)
{
    QString text;
    const QString op = opOf(request);
    if (op == QLatin1String("serial")) {
        if (!enqueueSerial(request, &text)) {
            bridgeError = text;
            return false;
        }
        return true;
    }
    if (op == QLatin1String("step")) {
        qsizetype total = QJsonDocument(request).toJson(QJsonDocument::Compact).size();
        for (const QJsonObject &d : std::as_const(deferredCommands))
            total += QJsonDocument(d).toJson(QJsonDocument::Compact).size();
        if (total > kMaxRequestBytes || deferredCommands.size() >= 16) {
            bridgeError = QStringLiteral("Переполнена очередь команд AVR во время обмена с электрической моделью.");
            return false;
        }
        deferredCommands.append(request);
        return true;
    }
    if (op == expected && avrReplyIdMatches(request, id)) {
        *done = true;
        return true;
    }
    bridgeError = QStringLiteral("Неожиданный ответ электрической модели AVR.");
    return false;
}

// The reply to i2c event `id`: a compact reply line read as it stands (with
// its bus table, when the table was offered, into `quick`, `quickTable`
// set), any other line the general way (its table into `table`; serial
// data and steps wait for later).
bool waitI2cReply(uint64_t id, AvrI2cReply *r, QJsonValue *table, std::vector<AvrBusDrive> *quick, bool *quickTable)
{
    for (;;) {
        QByteArray *line = nullptr;
        QString text;
        if (!readLine(&line, &text, kReplySpinMicroseconds)) {
            bridgeError = text.isEmpty() ? QStringLiteral("Связь с электрической моделью прервана.") : text;
            return false;
        }
        double replyId = NAN;
        if (parseAvrI2cReplyLine(std::string_view(line->constData(), size_t(line->size())), r, &replyId,
                                 busTableOn ? quick : nullptr, quickTable)
            && (std::isnan(replyId) || replyId == double(id)))
            return true;
        QJsonObject reply;
        if (!parseAvrRequestLine(*line, &reply, &text)) {
            bridgeError = text;
            return false;
        }
        bool done = false;
        if (!takeBridgeLine(reply, QStringLiteral("i2c-reply"), id, &done))
            return false;
        if (!done)
            continue;
        if (!parseAvrI2cReply(reply, r, &text)) {
            bridgeError = text;
            return false;
        }
        *table = reply.value(QLatin1String("table"));
        return true;
    }
}

static_assert(IoSnapshot::Open == 0 && IoSnapshot::Low == 1 && IoSnapshot::High == 2 && IoSnapshot::Pulled == 3,
              "bus table drives are snapshot states");

// The table an i2c reply carries, certified after the last exchange; false
// with bridgeError set when it is malformed.
bool takeBusTable(const QJsonValue &table, const IoSnapshot &base)
{
    busTable.valid = false;
    busTable.entries.clear();
    if (table.isUndefined())
        return true;
    if (!parseAvrBusTable(table, &busTable.entries)) {
        busTable.entries.clear();
        bridgeError = QStringLiteral("Некорректная таблица шины I2C.");
        return false;
    }
    busTable.base = base;
    busTable.valid = !busTable.entries.empty();
    return true;
}

// The entry that answers an exchange of this snapshot, or null: every pin
// but SDA and SCL as in the table's base, at the same levels.
const BusTable::Entry *busEntryFor(const IoSnapshot &snap)
{
    if (!busTable.valid || snap.low != busTable.base.low || snap.high != busTable.base.high)
        return nullptr;
    for (int i = 0; i < IoSnapshot::maxPins; ++i) {
        if (i != busSdaPin && i != busSclPin && snap.states[size_t(i)] != busTable.base.states[size_t(i)])
            return nullptr;
    }
    for (const BusTable::Entry &e : busTable.entries) {
        if (e.sda == snap.states[size_t(busSdaPin)] && e.scl == snap.states[size_t(busSclPin)])
            return &e;
    }
    return nullptr;
}

// Inputs that passed checkAvrInputs.
void applyCheckedInputs(GpioBridge *bridge, const AvrInputs &inputs)
{
    bool supplyChanged = false;
    applyAvrInputs(bridge->core, *bridge->pins, bridge->power, inputs, &supplyChanged, &bridge->places);
    if (supplyChanged)
        gpioDirty = true;
}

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

bool applyInputs(GpioBridge *bridge, const QJsonObject &inputs)
{
    QString text;
    if (!checkAvrInputs(inputs, &text)) {
        bridgeError = text;
        return false;
    }
    return applyInputs(bridge, AvrInputs::of(inputs));
}

// The pin objects of the snapshots the io and step events carry.
IoObjectsText ioObjects;

// A count as appendAvrJsonNumber writes its double.
void appendCount(std::string &out, uint64_t value)
{
    if (value >= (uint64_t(1) << 53)) {
        appendAvrJsonNumber(out, double(value));
        return;
    }
    char text[20];
    char *const end = text + sizeof text;
    char *at = end;
    do {
        *--at = char('0' + value % 10);
        value /= 10;
    } while (value);
    out.append(at, size_t(end - at));
}

// The io event, written as QJsonDocument writes it.
void emitIoEvent(const IoSnapshot &snapshot, uint64_t cycles, uint64_t cycle, uint64_t id)
{
    flushBusLog();
    // kept storage, appended to without a QByteArray's checks
    static std::string line;
    line.clear();
    line.append("{\"event\":\"io\",\"request\":{\"cycle\":");
    appendCount(line, cycle);
    line.append(",\"cycles\":");
    appendCount(line, cycles);
    const QByteArray &objects = ioObjects.of(snapshot);
    line.append(objects.constData(), size_t(objects.size()));
    line.append("},\"requestId\":");
    appendCount(line, id);
    line.append("}\n");
    writeOut(line.data(), line.size());
}

bool exchangeIo(GpioBridge *bridge, const IoSnapshot &snapshot, uint64_t cycles, uint64_t cycle)
{
    const uint64_t id = ++bridgeRequestId;
    emitIoEvent(snapshot, cycles, cycle, id);
    static AvrIoReplyReader reader;
    for (;;) {
        QByteArray *line = nullptr;
        QString text;
        if (!readLine(&line, &text, kReplySpinMicroseconds)) {
            bridgeError = text.isEmpty() ? QStringLiteral("Связь с электрической моделью прервана.") : text;
            return false;
        }
        double replyId = NAN;
        if (reader.read(std::string_view(line->constData(), size_t(line->size())), &replyId)
            && (std::isnan(replyId) || replyId == double(id))) {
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
            bridgeError = QStringLiteral("Некорректный ответ электрической модели AVR.");
            return false;
        }
        return applyInputs(bridge, given.toObject());
    }
}

constexpr qsizetype kIoLogChunk = 256;

void flushIoLog(GpioBridge *bridge)
{
    if (!bridge->log.isEmpty())
        writeOut(bridge->log.line());
}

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

void GpioBridge::publish(uint64_t cycle, bool force)
{
    if (!reactive || busy || !bridgeError.isEmpty())
        return;
    gpioDirty = false;
    const IoSnapshot snap = avrIoSnapshot(core, *pins, power, &snapshotPlaces);
    if (!force && snap == last)
        return;
    if (++exchanges > 4096) {
        bridgeError = QStringLiteral("Слишком много переключений GPIO за один шаг AVR. Уменьши частоту сигнала.");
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

void gpioChanged(avr_irq_t *, uint32_t, void *)
{
    gpioDirty = true;
    if (twiCpu) {
        twiCpu->burst_budget = 0;
        twiCpu->burst_limit = 1;
    }
}

void twiOutput(avr_irq_t *, uint32_t value, void *param)
{
    auto *prescaler = static_cast<AvrClockPrescaler *>(param);
    if (!bridgeError.isEmpty() || !twiInput)
        return;
    const uint8_t flags = uint8_t(value >> 8);
    const uint8_t address = uint8_t(value >> 16);
    const uint8_t data = uint8_t(value >> 24);
    enum { Start, Stop, Write, Read } condition;
    static constexpr std::string_view names[] = {"start", "stop", "write", "read"};
    if (flags & TWI_COND_START)
        condition = Start;
    else if (flags & TWI_COND_STOP)
        condition = Stop;
    else if (flags & TWI_COND_WRITE)
        condition = Write;
    else if (flags & TWI_COND_READ)
        condition = Read;
    else
        return;
    twiCpu->burst_budget = 0;
    twiCpu->burst_limit = 1;
    if (++twiRequestsThisStep > 4096) {
        bridgeError = QStringLiteral("Слишком много I2C-операций за один шаг AVR.");
        return;
    }
    // every bus word ends the table certified at the one before
    busTable.valid = false;
    flushBusLog();
    const uint64_t id = ++bridgeRequestId;
    static QByteArray line;
    line.resize(0);
    appendAvrI2cEvent(line, names[condition], int(address >> 1), bool(address & 1), int(data),
                      bool(flags & TWI_COND_ACK), twiSda, twiScl, double(prescaler->sourceCycleAt(twiCpu->cycle)),
                      double(id));
    writeOut(line);
    AvrI2cReply r;
    QJsonValue table(QJsonValue::Undefined);
    // read into the entries' storage of the last table
    static std::vector<AvrBusDrive> quick;
    bool quickTable = false;
    if (!waitI2cReply(id, &r, &table, &quick, &quickTable))
        return;
    if (busTableOn && theBridge && quickTable) {
        std::swap(busTable.entries, quick);
        busTable.base = theBridge->last;
        busTable.valid = !busTable.entries.empty();
    } else if (busTableOn && theBridge && !table.isUndefined() && !takeBusTable(table, theBridge->last)) {
        return;
    }
    if (physicalTwi && !r.handled)
        return;
    if (condition == Start || condition == Write)
        avr_raise_irq(twiInput, avr_twi_irq_msg(TWI_COND_ACK, address, r.ack ? 1 : 0));
    else if (condition == Read)
        avr_raise_irq(twiInput, avr_twi_irq_msg(TWI_COND_READ, address, r.ack ? r.data : 255));
}

void boardInit(avr_t *avr, void *data)
{
    avr->frequency_hz = uint32_t(reinterpret_cast<uintptr_t>(data));
}

void nullSleep(avr_t *, avr_cycle_count_t) {}

struct BoardInfo
{
    const char *name;
    const char *core;
    uint32_t maxFrequency;
    bool powerModel;
};

const BoardInfo boards[] = {
    {"uno", "atmega328p", 20000000, true},
    {"nano", "atmega328p", 20000000, true},
    {"nano-old", "atmega328p", 20000000, true},
    {"mega", "atmega2560", 16000000, false},
};

// What the command line asks for.
struct HelperOptions
{
    QString elf, boardName;
    const BoardInfo *board = nullptr;
    uint64_t frequency = 16000000;
};

bool option(const QStringList &args, const QString &name, QString *value)
{
    const qsizetype i = args.indexOf(name);
    if (i < 0 || i + 1 >= args.size())
        return false;
    *value = args.at(i + 1);
    return true;
}

// Reads --elf, --board and --frequency; reports the first fault.
bool readOptions(const QStringList &args, HelperOptions *options)
{
    if (!option(args, QStringLiteral("--elf"), &options->elf)
        || !option(args, QStringLiteral("--board"), &options->boardName)) {
        error(QStringLiteral("Нужны --elf и --board."));
        return false;
    }
    for (const BoardInfo &b : boards)
        if (options->boardName == QLatin1String(b.name))
            options->board = &b;
    if (!options->board) {
        error(QStringLiteral("Неизвестная плата."));
        return false;
    }
    const qsizetype fi = args.indexOf(QStringLiteral("--frequency"));
    if (fi >= 0) {
        const QString text = fi + 1 < args.size() ? args.at(fi + 1) : QString();
        bool ok = false;
        const qulonglong v = text.toULongLong(&ok, 10);
        if (!ok || v < 1 || v > 20000000 || v > options->board->maxFrequency) {
            error(QStringLiteral("Тактовая частота AVR должна быть от 1 до %1 Гц.").arg(options->board->maxFrequency));
            return false;
        }
        options->frequency = v;
    }
    return true;
}

// The initialised core of the board, or null once the fault is reported.
avr_t *createCore(const HelperOptions &options)
{
    avr_global_logger_set(logger);
    avr_t *core = avr_make_mcu_by_name(options.board->core);
    if (!core) {
        error(QStringLiteral("Не удалось создать модель AVR."));
        return nullptr;
    }
    core->board_init = boardInit;
    core->board_data = reinterpret_cast<void *>(uintptr_t(uint32_t(options.frequency)));
    if (avr_init(core) != 0) {
        delete core;
        error(QStringLiteral("Не удалось создать модель AVR."));
        return nullptr;
    }
    core->vcc_mv = core->avcc_mv = core->aref_mv = 5000;
    core->sleep_hook = nullSleep;
    return core;
}

int finishCore(avr_t *core, int code, const QString &text)
{
    avr_terminate(core);
    delete core;
    if (!text.isEmpty())
        error(text);
    return code;
}

// The clock the fuses select, after the boot fuses and the ADC's temperature input are set.
uint64_t applyClockFuses(avr_t *core, const BoardInfo &board, const AvrFirmwareConfiguration &config,
                         uint64_t frequency)
{
    uint64_t effective = frequency;
    if (board.powerModel) {
        const int cksel = core->fuses[0] & 0x0F;
        if (cksel == 2)
            effective = 8000000;
        else if (cksel == 3)
            effective = 128000;
        else if (cksel == 4 || cksel == 5)
            effective = 32768;
        avr_flash_apply_boot_fuses(core, config.highFuseGiven);
        avr_raise_irq(avr_io_getirq(core, AVR_IOCTL_DEF('a', 'd', 'c', '0'), 16), 314);
    }
    return effective;
}

void connectUart(avr_t *core)
{
    // no UART may sleep on the wall clock or echo to the log
    for (char n : {'0', '1', '2', '3'}) {
        uint32_t uartFlags = 0;
        avr_ioctl(core, AVR_IOCTL_DEF('u', 'a', 's', n), &uartFlags);
    }
    const uint32_t uart0 = AVR_IOCTL_DEF('u', 'a', 'r', '0');
    avr_irq_register_notify(avr_io_getirq(core, uart0, 1), uartOutput, nullptr);
    serialInput = avr_io_getirq(core, uart0, 0);
    avr_irq_register_notify(avr_io_getirq(core, uart0, 2), uartXon, nullptr);
    avr_irq_register_notify(avr_io_getirq(core, uart0, 3), uartXoff, nullptr);
}

// False when the core has no TWI interface.
bool connectTwi(avr_t *core, const HelperOptions &options, AvrClockPrescaler *prescaler)
{
    twiInput = avr_io_getirq(core, AVR_IOCTL_TWI_GETIRQ(0), TWI_IRQ_INPUT);
    avr_irq_t *twiOut = avr_io_getirq(core, AVR_IOCTL_TWI_GETIRQ(0), TWI_IRQ_OUTPUT);
    if (!twiInput || !twiOut)
        return false;
    twiCpu = core;
    physicalTwi = options.board->powerModel;
    const bool mega = options.boardName == QLatin1String("mega");
    twiSda = mega ? "D20" : "A4";
    twiScl = mega ? "D21" : "A5";
    avr_irq_register_notify(twiOut, twiOutput, prescaler);
    return true;
}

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

// The ready event, with the answers to the studio's offers of the shared
// exchange and of the bus table.
void announceReady(const QStringList &args, const HelperOptions &options, const QList<AvrBoardPin> &pins,
                   uint64_t effective)
{
    // The studio's offer of the shared-memory exchange, taken when its memory
    // is the studio's; the answer is a member of the ready event.
    QString offer;
    const bool shareable =
        option(args, QLatin1String(AvrSharedExchange::kOption), &offer) && shared.attach(offer.toLatin1().constData());
    QJsonObject ready{{QStringLiteral("event"), QStringLiteral("ready")},
                      {QStringLiteral("cpu"), QLatin1String(options.board->core)},
                      {QStringLiteral("frequency"), double(effective)},
                      {QStringLiteral("configuredFrequency"), double(options.frequency)}};
    if (shareable)
        ready.insert(QLatin1String(AvrSharedExchange::kReadyMember), QLatin1String(AvrSharedExchange::kReadyValue));
    // The bus table, taken whenever it is offered.
    for (int i = 0; i < pins.size(); ++i) {
        if (pins.at(i).name == QLatin1String(twiSda.c_str()))
            busSdaPin = i;
        if (pins.at(i).name == QLatin1String(twiScl.c_str()))
            busSclPin = i;
    }
    busTableOn = args.contains(QLatin1String(kBusTableOption)) && busSdaPin >= 0 && busSclPin >= 0
                 && busSdaPin < IoSnapshot::maxPins && busSclPin < IoSnapshot::maxPins;
    if (busTableOn)
        ready.insert(QStringLiteral("busTable"), true);
    emitJson(ready);
    sharedOn = shareable;
}

// How the helper ends: the exit code and the error to report, if any.
struct HelperExit
{
    int code = 0;
    QString text;
};

enum class NextRequest { Step, Handled, End };

// The next step request in `step`; serial requests are queued on the way.
NextRequest nextRequest(const GpioBridge &bridge, AvrStepRequest *step, HelperExit *ending)
{
    QJsonObject request;
    bool read = false; // a compact step line read as it stands
    if (!deferredCommands.isEmpty()) {
        request = deferredCommands.takeFirst();
    } else {
        QString text;
        QByteArray *line = nullptr;
        // After a reactive step the page, busy with its exchanges, may
        // ask for the next one at once.
        if (!readLine(&line, &text, bridge.reactive ? kNextStepSpinMicroseconds : 0)) {
            *ending = text.isEmpty() ? HelperExit{0, QString()} : HelperExit{1, text};
            return NextRequest::End;
        }
        read = parseAvrStepLine(std::string_view(line->constData(), size_t(line->size())), step);
        if (!read && !parseAvrRequestLine(*line, &request, &text)) {
            *ending = {1, text};
            return NextRequest::End;
        }
    }
    if (read)
        return NextRequest::Step;
    QString text;
    const QString op = opOf(request);
    if (op == QLatin1String("serial")) {
        if (!enqueueSerial(request, &text)) {
            *ending = {1, text};
            return NextRequest::End;
        }
        return NextRequest::Handled;
    }
    if (op != QLatin1String("step")) {
        error(QStringLiteral("Неизвестная команда AVR."));
        *ending = {0, QString()};
        return NextRequest::End;
    }
    if (!parseAvrStepRequest(request, step, &text)) {
        *ending = {1, text};
        return NextRequest::End;
    }
    return NextRequest::Step;
}

// What the helper runs on, for the steps of the request loop.
struct HelperBoard
{
    avr_t *core;
    AvrClockPrescaler &prescaler;
    AvrPowerController *power;
    GpioBridge &bridge;
    const QList<AvrBoardPin> &pins;
};

// One step's progress through its cycles.
struct StepRun
{
    const AvrStepRequest &step;
    uint64_t start;
    uint64_t cycles;
    uint64_t target;
    uint64_t quantum;
    uint64_t now;
    bool yielded;
    uint64_t forewarnAt = UINT64_MAX;

    void forewarn()
    {
        if (now >= forewarnAt) {
            forewarnAt = UINT64_MAX;
            shared.forewarn();
        }
    }
};

// Source cycles the CPU may run before the step's end or its next quantum.
inline uint64_t cyclesRemaining(const StepRun &run, const GpioBridge &bridge)
{
    uint64_t remaining = run.target - run.now;
    if (bridge.reactive && run.quantum)
        remaining = std::min(remaining, run.quantum - std::min(run.now - bridge.lastCycle, run.quantum));
    return remaining;
}

inline bool exchangeLimitReached(const GpioBridge &bridge)
{
    return bridge.exchanges >= 2048 || twiRequestsThisStep >= 2048;
}

// Takes the step's inputs into the bridge before its first cycle.
bool beginStep(GpioBridge &bridge, const AvrStepRequest &step, uint64_t start, QString *text)
{
    twiRequestsThisStep = 0;
    bridge.lastCycle = start;
    bridge.reactive = step.reactive;
    bridge.logging = step.reactive && step.ioLog;
    if (step.paired) {
        bridge.heldPairs = step.pairs;
    } else {
        if (!checkAvrInputs(step.inputs, text))
            return false;
        bridge.heldPairs = AvrInputs::of(step.inputs);
    }
    bridge.exchanges = 0;
    gpioDirty = false;
    if (!applyInputs(&bridge, bridge.heldPairs)) {
        *text = bridgeError;
        return false;
    }
    return true;
}

// Narrows `remaining` to the power controller's next deadline; while the
// supply holds the CPU the clock runs on without it (false).
bool clampToPower(AvrPowerController *power, AvrClockPrescaler &prescaler, uint64_t now, uint64_t &remaining)
{
    auto clampTo = [&](bool armed, uint64_t deadline) {
        if (armed && deadline > now)
            remaining = std::min(remaining, deadline - now);
    };
    clampTo(power->bodArmed, power->bodDeadline);
    clampTo(power->resetArmed, power->resetDeadline);
    clampTo(power->startupArmed, power->startupDeadline);
    if (!power->held)
        return true;
    remaining = std::max<uint64_t>(remaining, 1);
    clampTo(power->bodArmed, power->bodDeadline);
    clampTo(power->resetArmed, power->resetDeadline);
    clampTo(power->startupArmed, power->startupDeadline);
    prescaler.baseCycles += remaining;
    return false;
}

// Runs CPU slices until an event needs the loop around; false when the CPU stopped or crashed.
bool runSlices(const HelperBoard &board, StepRun &run, uint64_t remaining)
{
    avr_t *core = board.core;
    AvrClockPrescaler &prescaler = board.prescaler;
    AvrPowerController *power = board.power;
    const GpioBridge &bridge = board.bridge;
    for (;;) {
        // CPU cycles of the divided clock, rounded up
        const int shift = prescaler.shift;
        uint64_t slice = (remaining + (uint64_t(1) << shift) - 1) >> shift;
        slice = std::clamp<uint64_t>(slice, 1, 256);
        core->burst_limit = slice;
        if (core->burst_budget > slice)
            core->burst_budget = slice;
        const int state = avr_run(core);
        const bool clockChange = prescaler.changePending();
        if (clockChange)
            prescaler.applyPending();
        if (state == cpu_Stopped || state == cpu_Done || state == cpu_Crashed)
            return false;
        // The next slice at once while the loop around has nothing to
        // do: no clock, pin or bridge event, the power controller
        // settled (its polls only note the sleep state), the quantum
        // not due and the step not done.
        if (clockChange || gpioDirty || !bridgeError.isEmpty() || (power && !power->settled))
            return true;
        run.now = prescaler.sourceCycles();
        run.forewarn();
        if (run.now - run.start >= run.cycles
            || (bridge.reactive && run.quantum && run.now - bridge.lastCycle >= run.quantum)
            || (run.step.allowPartial && exchangeLimitReached(bridge)))
            return true;
        if (power)
            power->poll();
        remaining = cyclesRemaining(run, bridge);
    }
}

// Runs the step's cycles, publishing the pins as they change.
bool runCycles(const HelperBoard &board, StepRun &run, QString *text)
{
    AvrPowerController *power = board.power;
    GpioBridge &bridge = board.bridge;
    for (;;) {
        if (run.now - run.start >= run.cycles) {
            run.yielded = false;
            return true;
        }
        if (power && power->poll()) {
            gpioDirty = true;
            bridge.publish(run.now, false);
        } else if (gpioDirty) {
            bridge.publish(run.now, false);
        }
        uint64_t remaining = cyclesRemaining(run, bridge);
        const bool ranCpu = !power || clampToPower(power, board.prescaler, run.now, remaining);
        if (ranCpu && !runSlices(board, run, remaining)) {
            *text = QStringLiteral("Выполнение AVR остановлено или произошёл сбой прошивки.");
            return false;
        }
        run.now = board.prescaler.sourceCycles();
        run.forewarn();
        if (!bridgeError.isEmpty()) {
            *text = bridgeError;
            return false;
        }
        if (power && power->poll())
            gpioDirty = true;
        const bool due = bridge.reactive && run.quantum && run.now - bridge.lastCycle >= run.quantum;
        // the quantum's exchange goes to the studio
        if (due)
            busTable.valid = false;
        if (gpioDirty || due)
            bridge.publish(run.now, due);
        if (!bridgeError.isEmpty()) {
            *text = bridgeError;
            return false;
        }
        if (run.step.allowPartial && run.now - run.start < run.cycles && exchangeLimitReached(bridge))
            return true;
    }
}

// The step event: the pins at the step's end and the serial output it made.
void emitStepEvent(const HelperBoard &board, const StepRun &run)
{
    flushIoLog(&board.bridge);
    busTable.valid = false;
    flushBusLog();
    const IoSnapshot snap = avrIoSnapshot(board.core, board.pins, board.power);
    board.bridge.last = snap;
    static QByteArray line, base64;
    line.resize(0);
    base64 = serial.toBase64();
    const QByteArray &objects = ioObjects.of(snap);
    appendAvrStepEvent(
        line, double(run.now - board.bridge.lastCycle), std::string_view(objects.constData(), size_t(objects.size())),
        std::string_view(base64.constData(), size_t(base64.size())), double(run.now - run.start), run.yielded);
    writeOut(line);
    serial.clear();
}

// Runs one step request and answers it; false with the fault that ends the helper.
bool runStep(const HelperBoard &board, const AvrStepRequest &step, QString *text)
{
    const uint64_t start = board.prescaler.sourceCycles();
    if (!beginStep(board.bridge, step, start, text))
        return false;
    StepRun run{step, start, step.cycles, start + step.cycles, step.ioQuantumCycles, start, step.allowPartial};
    const int64_t startNs = sharedOn ? AvrSharedExchange::nowNs() : 0;
    if (sharedOn && cyclesPerMicrosecond > 0) {
        const double lead = cyclesPerMicrosecond * kForewarnMicroseconds;
        if (double(run.cycles) > lead)
            run.forewarnAt = run.target - uint64_t(lead);
    }
    if (!runCycles(board, run, text))
        return false;
    // the speed of a long step that waited for no reply
    if (sharedOn && board.bridge.exchanges == 0 && twiRequestsThisStep == 0 && run.now - start >= 10000) {
        const int64_t ns = AvrSharedExchange::nowNs() - startNs;
        if (ns > 0)
            cyclesPerMicrosecond = double(run.now - start) * 1000.0 / double(ns);
    }
    if (serialOverflow) {
        *text = QStringLiteral("Переполнен вывод виртуального последовательного порта (64 КиБ за шаг).");
        return false;
    }
    emitStepEvent(board, run);
    return true;
}

// Answers requests until the input ends or a fault stops the helper.
HelperExit serveRequests(const HelperBoard &board)
{
    AvrStepRequest step;
    for (;;) {
        HelperExit ending;
        switch (nextRequest(board.bridge, &step, &ending)) {
        case NextRequest::End: return ending;
        case NextRequest::Handled: continue;
        case NextRequest::Step: break;
        }
        QString text;
        if (!runStep(board, step, &text))
            return {1, text};
    }
}

} // namespace

int runAvrHelper(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    HelperOptions options;
    if (!readOptions(args, &options))
        return 1;
    avr_t *core = createCore(options);
    if (!core)
        return 1;

    AvrFirmwareConfiguration config;
    QString loadError;
    if (!loadAvrFirmwareImage(options.elf, core, options.boardName, &config, &loadError))
        return finishCore(core, 1, loadError);
    const uint64_t effective = applyClockFuses(core, *options.board, config, options.frequency);

    AvrClockPrescaler prescaler(core, effective, (core->fuses[0] & 0x80) ? 0 : 3);
    AvrPowerController *power = nullptr;
    if (options.board->powerModel)
        power = new AvrPowerController(core, &prescaler, effective, config.lowFuseRecord || config.highFuseGiven);

    connectUart(core);
    if (!connectTwi(core, options, &prescaler)) {
        const int result = finishCore(core, 1, QStringLiteral("Аппаратный интерфейс I2C выбранного AVR недоступен."));
        delete power;
        return result;
    }
    const QList<AvrBoardPin> pins = buildAvrBoardPins(options.boardName, core);
    watchPins(core, pins);

    GpioBridge bridge;
    bridge.core = core;
    bridge.pins = &pins;
    bridge.prescaler = &prescaler;
    bridge.power = power;
    bridge.last = avrIoSnapshot(core, pins, power);
    theBridge = &bridge;
    hookEdges(core, *options.board, &bridge);
    announceReady(args, options, pins, effective);

    const HelperExit ending = serveRequests({core, prescaler, power, bridge, pins});
    flushIoLog(&bridge);
    flushBusLog();
    // the power controller is a module of the core: detach it before freeing it
    const int result = finishCore(core, ending.code, ending.text);
    delete power;
    bridge.power = nullptr;
    return result;
}

} // namespace studio::arduino
