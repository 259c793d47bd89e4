/* A DHT11 on a one-wire line: after the host's start pulse it sends the
 * five bytes it was given. */
#include "t2fake_internal.h"
#include <string.h>

static struct
{
    int on, port, pin;
    uint8_t data[5];
    uint64_t t_high;
    int low_seen;
} dht;
void t2fake_dht_attach(int port, int pin, const uint8_t data[5])
{
    dht.on = 1;
    dht.port = port;
    dht.pin = pin;
    dht.low_seen = 0;
    dht.t_high = 0;
    memcpy(dht.data, data, 5);
}
void t2fake_dht_detach(void)
{
    dht.on = 0;
}
void t2fake_dht_write(int port, int pin, int level)
{
    if (!dht.on || port != dht.port || pin != dht.pin)
        return;
    if (!level)
        dht.low_seen = 1;
    else if (dht.low_seen) {
        dht.low_seen = 0;
        dht.t_high = t2fake_now_us();
    }
}
int t2fake_dht_line(int port, int pin)
{
    return dht.on && port == dht.port && pin == dht.pin;
}
/* The sensor's answer after the start pulse: 80 us low, 80 us high, then
 * 40 bits of 50 us low and 26 us (0) or 70 us (1) high. */
int t2fake_dht_level(void)
{
    if (!dht.t_high)
        return 1;
    int64_t t = (int64_t)(t2fake_now_us() - dht.t_high) - 30;
    if (t < 0)
        return 1;
    if (t < 80)
        return 0;
    if (t < 160)
        return 1;
    t -= 160;
    for (int b = 0; b < 40; ++b) {
        int one = (dht.data[b / 8] >> (7 - b % 8)) & 1;
        if (t < 50)
            return 0;
        t -= 50;
        int h = one ? 70 : 26;
        if (t < h)
            return 1;
        t -= h;
    }
    if (t < 50)
        return 0;
    return 1;
}
