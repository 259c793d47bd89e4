// A busy arithmetic loop: a 32-bit LCG and a checksum, reported every 1000
// rounds. Used by the tests (checksum) and the benchmark (speed).
#include "report.h"
#include <stdint.h>

int main(void)
{
    uint32_t x = 12345u, sum = 0;
    for (uint16_t round = 0;; ++round) {
        x = x * 1103515245u + 12345u;
        sum += (x >> 16) ^ (sum << 1);
        if (round == 999) {
            report_u16((uint16_t)sum);
            report_u16((uint16_t)(sum >> 16));
            report_done();
        }
    }
}
