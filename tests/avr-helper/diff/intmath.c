/*
 * Prints results of 16-, 32- and 64-bit division, multiplication, narrowing and shifts, which an
 * 8-bit AVR has to put together from several steps or library routines.
 */
#include "diffout.h"

int main(void)
{
    int32_t a = -123456789L, b = 9876;
    OUT("div %ld mod %ld\n", (long)(a / b), (long)(a % b));
    uint32_t u = 4000000000u;
    OUT("udiv %lu umod %lu\n", (unsigned long)(u / 7u), (unsigned long)(u % 7u));
    /* C division truncates towards zero: -32000 / 7 is -4571 and the remainder is -3. */
    int16_t c = -32000, d = 7;
    OUT("div16 %d mod16 %d\n", c / d, c % d);
    uint64_t p = (uint64_t)0x12345678u * 0x9ABCDEFu;
    OUT("mul64 %08lx%08lx\n", (unsigned long)(p >> 32), (unsigned long)(uint32_t)p);
    uint64_t q = p / 1000003u;
    OUT("div64 %08lx%08lx\n", (unsigned long)(q >> 32), (unsigned long)(uint32_t)q);
    int64_t r = -(int64_t)p / 77;
    OUT("sdiv64 %08lx%08lx\n", (unsigned long)((uint64_t)r >> 32), (unsigned long)(uint32_t)r);
    uint32_t f = 1;
    for (uint8_t i = 1; i <= 12; ++i)
        f *= i;
    OUT("fact12 %lu\n", (unsigned long)f);
    uint8_t x8 = 200;
    /* 200 * 3 is 600, and 600 - 512 leaves 88; below, -150 wraps to 106. */
    x8 = (uint8_t)(x8 * 3);
    int8_t y8 = (int8_t)(-100 - 50);
    OUT("wrap %u %d\n", x8, y8);
    uint32_t g = 1071, h = 462;
    while (h) {
        uint32_t t = g % h;
        g = h;
        h = t;
    }
    OUT("gcd %lu\n", (unsigned long)g);
    OUT("shift %08lx %ld\n", (unsigned long)(0x80000001u >> 3), (long)(-1000000L >> 4));
    out_end();
    return 0;
}
