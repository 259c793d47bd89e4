/*
 * Checksums 300 generated bytes with a bitwise CRC-32, Adler-32 and Fletcher-16 and prints the
 * results as hex text for comparing builds.
 */
#include "diffout.h"

static uint32_t crc32(const uint8_t *p, uint16_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    while (n--) {
        c ^= *p++;
        for (uint8_t k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

static uint32_t adler32(const uint8_t *p, uint16_t n)
{
    uint32_t a = 1, b = 0;
    while (n--) {
        a = (a + *p++) % 65521u;
        b = (b + a) % 65521u;
    }
    return (b << 16) | a;
}

static uint16_t fletcher16(const uint8_t *p, uint16_t n)
{
    uint16_t s1 = 0, s2 = 0;
    while (n--) {
        /* s1 is at most 254 here, so adding a byte gives at most 509 and cannot overflow 16 bits. */
        s1 = (uint16_t)((s1 + *p++) % 255u);
        s2 = (uint16_t)((s2 + s1) % 255u);
    }
    return (uint16_t)((s2 << 8) | s1);
}

int main(void)
{
    static uint8_t buf[300];
    uint32_t x = 1;
    for (uint16_t i = 0; i < sizeof buf; ++i) {
        x = x * 1664525u + 1013904223u;
        buf[i] = (uint8_t)(x >> 24);
    }
    OUT("crc32 %08lx\n", (unsigned long)crc32(buf, sizeof buf));
    OUT("adler %08lx\n", (unsigned long)adler32(buf, sizeof buf));
    OUT("fletcher %04x\n", (unsigned)fletcher16(buf, sizeof buf));
    const char *text = "The quick brown fox jumps over the lazy dog";
    /* The CRC-32 of this well-known phrase is 414fa339, which checks the routine without a second
       build. */
    OUT("crc32 text %08lx\n", (unsigned long)crc32((const uint8_t *)text, (uint16_t)strlen(text)));
    out_end();
    return 0;
}
