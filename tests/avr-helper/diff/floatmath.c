/*
 * Runs float arithmetic and math functions and prints the results mostly as whole thousandths, so
 * that last-bit differences between libraries rarely show and printf needs no %f.
 */
#include "diffout.h"
#include <math.h>

static long scaled(float v)
{
    /* The square root of 2 comes out as 1414. */
    return lroundf(v * 1000.0f);
}

int main(void)
{
    float a = 2.0f;
    OUT("sqrt %ld\n", scaled(sqrtf(a)));
    OUT("sin %ld cos %ld\n", scaled(sinf(0.5f)), scaled(cosf(0.5f)));
    OUT("exp %ld log %ld\n", scaled(expf(1.5f)), scaled(logf(10.0f)));
    OUT("div %ld\n", scaled(22.0f / 7.0f));
    float s = 0.0f;
    for (int i = 1; i <= 100; ++i)
        s += 1.0f / (float)i;
    OUT("harmonic %ld\n", scaled(s));
    OUT("atan2 %ld pow %ld\n", scaled(atan2f(1.0f, 2.0f)), scaled(powf(1.1f, 10.0f)));
    OUT("floor %ld ceil %ld\n", (long)floorf(-2.5f), (long)ceilf(-2.5f));
    OUT("conv %ld %u\n", (long)(float)-123456.7f, (unsigned)(float)65000.9f);
    out_end();
    return 0;
}
