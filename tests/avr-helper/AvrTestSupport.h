// Shared fixtures of the AVR helper tests: cores, firmware, symbols and the
// GPIOR0/GPIOR1 result ports of the test firmware.
#pragma once

#include "AvrFirmwareImage.h"
#include "sim/avr_chips.h"
#include "sim/avr_core.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>

#include <memory>

namespace avrtest {

using namespace studio::arduino;

// Data-space addresses, each the I/O address plus 0x20: I/O 0x1E gives 0x3E and I/O 0x2A gives
// 0x4A.
constexpr uint16_t GPIOR0 = 0x3E, GPIOR1 = 0x4A;

struct CoreDeleter
{
    // A core whose data was never allocated is only deleted; otherwise avr_terminate has to come
    // first, as it still works on the core.
    void operator()(avr_t *core) const
    {
        if (core) {
            if (core->data)
                avr_terminate(core);
            delete core;
        }
    }
};
using CorePtr = std::unique_ptr<avr_t, CoreDeleter>;

inline void quietLogger(avr_t *, int, const char *, va_list) {}

inline CorePtr makeCore(const char *name)
{
    avr_global_logger_set(quietLogger);
    // An unknown name gives a null core, which skips avr_init and goes back to the caller as null.
    CorePtr core(avr_make_mcu_by_name(name));
    if (core)
        avr_init(core.get());
    return core;
}

inline QString firmwarePath(const QString &name)
{
    return QStringLiteral(KV_AVR_FIRMWARE_DIR "/") + name;
}

inline CorePtr loadFirmware(const char *mcu, const QString &name, const QString &board = QStringLiteral("uno"))
{
    CorePtr core = makeCore(mcu);
    AvrFirmwareConfiguration config;
    QString error;
    // A failed load only prints a warning; the core is returned all the same.
    if (!loadAvrFirmwareImage(firmwarePath(name + QStringLiteral(".hex")), core.get(), board, &config, &error))
        qWarning("firmware %s: %s", qPrintable(name), qPrintable(error));
    core->frequency_hz = 16000000;
    core->sleep_hook = [](avr_t *, avr_cycle_count_t) {};
    return core;
}

inline QHash<QString, uint32_t> symbols(const QString &name)
{
    QHash<QString, uint32_t> result;
    QFile f(firmwarePath(name + QStringLiteral(".sym")));
    if (!f.open(QIODevice::ReadOnly))
        return result;
    while (!f.atEnd()) {
        // A line such as "00800100 B ticks" maps ticks to 0x800100. Lines without exactly three
        // fields are passed over, and a missing file gives an empty table.
        const QList<QByteArray> parts = f.readLine().trimmed().split(' ');
        if (parts.size() == 3)
            result.insert(QString::fromLatin1(parts[2]), parts[0].toUInt(nullptr, 16));
    }
    return result;
}

// Collects the bytes that firmware writes to GPIOR0 and notes GPIOR1.
struct ResultPort
{
    QByteArray bytes;
    bool done = false;
    explicit ResultPort(avr_t *core)
    {
        // The core keeps this as the callback parameter, so the port must stay at its address for
        // as long as the core runs.
        avr_irq_register_notify(avr_iomem_getirq(core, GPIOR0, nullptr, 8), onByte, this);
        avr_irq_register_notify(avr_iomem_getirq(core, GPIOR1, nullptr, 8), onDone, this);
        // the whole-byte endpoint is not filtered, so equal bytes still arrive
    }
    static void onByte(avr_irq_t *, uint32_t v, void *p) { static_cast<ResultPort *>(p)->bytes.append(char(v)); }
    static void onDone(avr_irq_t *, uint32_t v, void *p)
    {
        // A zero written to GPIOR1 does not end the run.
        if (v)
            static_cast<ResultPort *>(p)->done = true;
    }
};

// Runs until the firmware reports done or the cycle limit passes.
inline bool runUntilDone(avr_t *core, ResultPort &port, uint64_t maxCycles)
{
    // The limit counts from the present cycle, so a second call gets a full budget again.
    const uint64_t end = core->cycle + maxCycles;
    while (!port.done && core->cycle < end) {
        // The flag and the limit are looked at only between avr_run calls, so the core may stop
        // somewhat past end.
        core->burst_limit = 256;
        const int state = avr_run(core);
        if (state == cpu_Done || state == cpu_Crashed)
            break;
    }
    return port.done;
}

} // namespace avrtest
