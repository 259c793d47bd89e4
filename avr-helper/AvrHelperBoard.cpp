// Board set-up: the command line, the core of the board with its clock
// fuses, and the ready event that answers the studio's offers.
#include "AvrHelperState.h"

#include "sim/avr_flash.h"
#include "AvrHelperText.h"

#include <cstdio>

namespace studio::arduino::helper {

namespace {

constexpr const char *kBusTableOption = "--bus-table";

void logger(avr_t *avr, int level, const char *format, va_list ap)
{
    if (avr && level > avr->log)
        return;
    vfprintf(stderr, format, ap);
}

void boardInit(avr_t *avr, void *data)
{
    avr->frequency_hz = uint32_t(reinterpret_cast<uintptr_t>(data));
}

void nullSleep(avr_t *, avr_cycle_count_t) {}

const BoardInfo boards[] = {
    {"uno", "atmega328p", 20000000, true},
    {"nano", "atmega328p", 20000000, true},
    {"nano-old", "atmega328p", 20000000, true},
    {"mega", "atmega2560", 16000000, false},
};

bool option(const QStringList &args, const QString &name, QString *value)
{
    const qsizetype i = args.indexOf(name);
    if (i < 0 || i + 1 >= args.size())
        return false;
    *value = args.at(i + 1);
    return true;
}

} // namespace

// Reads --elf, --board and --frequency; reports the first fault.
bool readOptions(const QStringList &args, HelperOptions *options)
{
    if (!option(args, QStringLiteral("--elf"), &options->elf)
        || !option(args, QStringLiteral("--board"), &options->boardName)) {
        error(tr("Нужны --elf и --board."));
        return false;
    }
    for (const BoardInfo &b : boards)
        if (options->boardName == QLatin1String(b.name))
            options->board = &b;
    if (!options->board) {
        error(tr("Неизвестная плата."));
        return false;
    }
    const qsizetype fi = args.indexOf(QStringLiteral("--frequency"));
    if (fi >= 0) {
        const QString text = fi + 1 < args.size() ? args.at(fi + 1) : QString();
        bool ok = false;
        const qulonglong v = text.toULongLong(&ok, 10);
        if (!ok || v < 1 || v > 20000000 || v > options->board->maxFrequency) {
            error(tr("Тактовая частота AVR должна быть от 1 до %1 Гц.").arg(options->board->maxFrequency));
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
        error(tr("Не удалось создать модель AVR."));
        return nullptr;
    }
    core->board_init = boardInit;
    core->board_data = reinterpret_cast<void *>(uintptr_t(uint32_t(options.frequency)));
    if (avr_init(core) != 0) {
        delete core;
        error(tr("Не удалось создать модель AVR."));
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

} // namespace studio::arduino::helper
