// The I2C bridge: every bus word of the TWI unit goes to the studio as an
// i2c event, and its reply (with a bus table, when offered) answers it.
#include "AvrHelperState.h"

#include "sim/avr_twi.h"
#include "AvrHelperText.h"

#include <cmath>
#include <string_view>
#include <utility>

namespace studio::arduino::helper {

avr_t *twiCpu = nullptr;
std::string twiSda, twiScl;
int twiRequestsThisStep = 0;

namespace {

avr_irq_t *twiInput = nullptr;
bool physicalTwi = false;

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
            bridgeError = text.isEmpty() ? tr("Связь с электрической моделью прервана.") : text;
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

enum TwiCondition { Start, Stop, Write, Read };

// The condition of a bus word's flags; false for a word that is none.
bool twiConditionOf(uint8_t flags, TwiCondition *condition)
{
    if (flags & TWI_COND_START)
        *condition = Start;
    else if (flags & TWI_COND_STOP)
        *condition = Stop;
    else if (flags & TWI_COND_WRITE)
        *condition = Write;
    else if (flags & TWI_COND_READ)
        *condition = Read;
    else
        return false;
    return true;
}

// The i2c event of a bus word to the studio; its request id.
uint64_t sendI2cEvent(TwiCondition condition, uint8_t flags, uint8_t address, uint8_t data,
                      const AvrClockPrescaler *prescaler)
{
    static constexpr std::string_view names[] = {"start", "stop", "write", "read"};
    const uint64_t id = ++bridgeRequestId;
    static QByteArray line;
    line.resize(0);
    appendAvrI2cEvent(line, names[condition], int(address >> 1), bool(address & 1), int(data),
                      bool(flags & TWI_COND_ACK), twiSda, twiScl, double(prescaler->sourceCycleAt(twiCpu->cycle)),
                      double(id));
    writeOut(line);
    return id;
}

// The bus table a reply carried (read as it stands into `quick`, or in
// `table`), certified after the last exchange; false once bridgeError is set.
bool takeReplyTable(const QJsonValue &table, std::vector<AvrBusDrive> &quick, bool quickTable)
{
    if (busTableOn && theBridge && quickTable) {
        std::swap(busTable.entries, quick);
        busTable.base = theBridge->last;
        busTable.valid = !busTable.entries.empty();
    } else if (busTableOn && theBridge && !table.isUndefined() && !takeBusTable(table, theBridge->last)) {
        return false;
    }
    return true;
}

void twiOutput(avr_irq_t *, uint32_t value, void *param)
{
    auto *prescaler = static_cast<AvrClockPrescaler *>(param);
    if (!bridgeError.isEmpty() || !twiInput)
        return;
    const uint8_t flags = uint8_t(value >> 8);
    const uint8_t address = uint8_t(value >> 16);
    const uint8_t data = uint8_t(value >> 24);
    TwiCondition condition;
    if (!twiConditionOf(flags, &condition))
        return;
    twiCpu->burst_budget = 0;
    twiCpu->burst_limit = 1;
    if (++twiRequestsThisStep > 4096) {
        bridgeError = tr("Слишком много I2C-операций за один шаг AVR.");
        return;
    }
    // every bus word ends the table certified at the one before
    busTable.valid = false;
    flushBusLog();
    const uint64_t id = sendI2cEvent(condition, flags, address, data, prescaler);
    AvrI2cReply r;
    QJsonValue table(QJsonValue::Undefined);
    // read into the entries' storage of the last table
    static std::vector<AvrBusDrive> quick;
    bool quickTable = false;
    if (!waitI2cReply(id, &r, &table, &quick, &quickTable) || !takeReplyTable(table, quick, quickTable))
        return;
    if (physicalTwi && !r.handled)
        return;
    if (condition == Start || condition == Write)
        avr_raise_irq(twiInput, avr_twi_irq_msg(TWI_COND_ACK, address, r.ack ? 1 : 0));
    else if (condition == Read)
        avr_raise_irq(twiInput, avr_twi_irq_msg(TWI_COND_READ, address, r.ack ? r.data : 255));
}

} // namespace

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

} // namespace studio::arduino::helper
