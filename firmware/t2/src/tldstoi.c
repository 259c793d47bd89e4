/* Library member tldstoi: numbers to text with a per-number text cache. */
#include "t2internal.h"

int p_int[64];
char p_str[64][10];

char *my_itoa(int num, char *str, int radix)
{
    static const char digits[] = "0123456789ABCDEF";
    char *p = str, *start;
    uint32_t u;
    if (radix < 2 || radix > 16)
        radix = 10;
    if (radix == 10 && num < 0) {
        *p++ = '-';
        u = (uint32_t)0 - (uint32_t)num;
    } else {
        u = (uint32_t)num;
    }
    start = p;
    do {
        *p++ = digits[u % (uint32_t)radix];
        u /= (uint32_t)radix;
    } while (u);
    *p = 0;
    for (char *a = start, *b = p - 1; a < b; ++a, --b) {
        char t = *a;
        *a = *b;
        *b = t;
    }
    return str;
}

char *inttostr(double num)
{
    static char zero_text[2] = "0";
    static char wide_text[12];
    int i = (int)num;
    if (i == 0)
        return zero_text; /* 0 marks a free slot and is never cached */
    if (i < -99999999 || i > 999999999)
        return my_itoa(i, wide_text, 10);
    for (int k = 0; k < 64; ++k) {
        if (p_int[k] == i)
            return p_str[k];
        if (p_int[k] == 0) {
            p_int[k] = i;
            return my_itoa(i, p_str[k], 10);
        }
    }
    /* every slot taken: the first slot is reused for the new number */
    p_int[0] = i;
    return my_itoa(i, p_str[0], 10);
}
