/*
 * Prints one line for each group of printf conversions: widths, bases, strings, long values and
 * signs.
 */
#include "diffout.h"

int main(void)
{
    OUT("[%5d|%-5d|%05d]\n", 42, -42, 42);
    OUT("[%x|%X|%#x|%o]\n", 48879u, 48879u, 255u, 8u);
    OUT("[%s|%10s|%-6s|%.3s]\n", "avr", "right", "left", "truncate");
    OUT("[%c%c%c|%%|%u]\n", 'a', 'b', 'c', 65535u);
    OUT("[%ld|%lu|%lx]\n", -2147483647L, 4294967295UL, 3735928559UL);
    OUT("[%+d|% d|%+ld]\n", 5, 5, -7L);
    char small[8];
    /* Stores "overflo" and the terminator but returns 11, the full length. */
    int n = snprintf(small, sizeof small, "%s", "overflowing");
    OUT("[%s|%d]\n", small, n);
    out_end();
    return 0;
}
