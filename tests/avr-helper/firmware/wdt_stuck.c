// Reports MCUSR at each start, then arms the watchdog at 16 ms in system
// reset mode and hangs; after the watchdog reset it reports again, clears
// WDRF, disables the watchdog and reports the end.
#include "report.h"
#include <avr/wdt.h>

int main(void)
{
    unsigned char flags = MCUSR;
    report_byte(flags);
    if (flags & (1 << WDRF)) {
        MCUSR = 0;
        wdt_disable();
        report_byte(WDTCSR);
        report_done();
        for (;;)
            ;
    }
    wdt_enable(WDTO_15MS);
    for (;;)
        ; // stuck
}
