/*
 * Fills two equal arrays from a generator, sorts one with qsort and the other by insertion, and
 * prints whether they agree and every 17th value.
 */
#include "diffout.h"
#include <stdlib.h>

static int cmp16(const void *a, const void *b)
{
    int16_t x = *(const int16_t *)a, y = *(const int16_t *)b;
    // Comparing instead of subtracting avoids overflow of the AVR's 16-bit int.
    return (x > y) - (x < y);
}

int main(void)
{
    static int16_t v[120], w[120];
    uint16_t s = 7;
    for (uint8_t i = 0; i < 120; ++i) {
        s = (uint16_t)(s * 25173u + 13849u);
        v[i] = w[i] = (int16_t)s;
    }
    qsort(v, 120, sizeof v[0], cmp16);
    for (uint8_t i = 1; i < 120; ++i) { // insertion sort of the copy
        int16_t k = w[i];
        // Signed, so that j can reach -1 and end the loop.
        int8_t j = (int8_t)(i - 1);
        while (j >= 0 && w[j] > k) {
            w[j + 1] = w[j];
            --j;
        }
        w[j + 1] = k;
    }
    uint8_t same = 1;
    for (uint8_t i = 0; i < 120; ++i)
        same &= v[i] == w[i];
    OUT("same %u\n", same);
    for (uint8_t i = 0; i < 120; i += 17)
        OUT("v[%u]=%d\n", i, v[i]);
    out_end();
    return 0;
}
