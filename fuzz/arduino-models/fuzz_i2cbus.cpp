// Random SDA/SCL sample streams into the bit-level I2C decoder with an
// expander-like device behind it: no crash, and the decoder's state stays
// within its ranges after every sample.
#include "arduino/models/I2cBus.h"

#include <cstdint>
#include <cstdlib>

using namespace studio::arduino;

namespace {

int key(const CircuitModelState &state, const char *name)
{
    return int(state.values.value(QStringLiteral("i2c/") + QLatin1String(name), 0.0));
}

void within(const CircuitModelState &state, const char *name, int low, int high)
{
    const int v = key(state, name);
    if (v < low || v > high)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    CircuitModelState state;
    int latch = 255;
    int ports = data[0];
    I2cDeviceCallbacks device;
    device.write = [&latch](int byte) {
        if (byte < 0 || byte > 255)
            std::abort();
        latch = byte;
        return (byte & 1) == 0 || byte > 8;
    };
    device.read = [&ports, &latch]() { return (ports++ & latch) | 0x100; };
    const int address = 0x20 + (data[0] & 7);
    for (size_t i = 1; i < size; ++i) {
        // Two bits per sample, four samples per byte.
        for (int s = 0; s < 4; ++s) {
            const int pair = (data[i] >> (2 * s)) & 3;
            decodeI2cBus(state, (pair & 1) != 0, (pair & 2) != 0, address, device, QStringLiteral("i2c/"));
            within(state, "phase", 0, 4);
            within(state, "bits", 0, 8);
            within(state, "rx", 0, 255);
            within(state, "tx", 0, 255);
            within(state, "low", 0, 1);
            within(state, "ackStage", 0, 2);
        }
    }
    eraseStateKeysWithPrefix(state, QStringLiteral("i2c/"));
    if (!state.values.isEmpty())
        std::abort();
    return 0;
}
