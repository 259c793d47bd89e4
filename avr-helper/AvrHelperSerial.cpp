// The serial bridge: bytes from the studio queued into UART 0 as the
// firmware takes them, and the bytes it sends kept for the step event.
#include "AvrHelperState.h"
#include "AvrHelperText.h"

namespace studio::arduino::helper {

QByteArray serial;
bool serialOverflow = false;

namespace {

QByteArray serialQueue;
avr_irq_t *serialInput = nullptr;
bool serialOff = false;
bool serialPumping = false;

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

} // namespace

bool enqueueSerial(const QJsonObject &request, QString *text)
{
    const QByteArray bytes = decodeAvrSerialData(request);
    if (serialQueue.size() + bytes.size() > kMaxSerialBytes) {
        *text = tr("Переполнена очередь виртуального последовательного порта (64 КиБ).");
        return false;
    }
    serialQueue.append(bytes);
    if (serialInput && !serialPumping)
        pumpSerial();
    return true;
}

namespace {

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

} // namespace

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

} // namespace studio::arduino::helper
