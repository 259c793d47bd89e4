// Writes one flash page from a routine in the boot section and reads it back
// with LPM. The routine lives at the boot section (linked at 0x7E00, the 512-byte boot section of the Uno fuses).
#include "report.h"
#include <avr/boot.h>
#include <avr/pgmspace.h>

#define PAGE 0x3000u

__attribute__((section(".bootloader"), noinline)) void write_page(void)
{
    boot_page_erase(PAGE);
    boot_spm_busy_wait();
    for (uint16_t i = 0; i < SPM_PAGESIZE; i += 2)
        boot_page_fill(PAGE + i, (uint16_t)(0xA500u + i));
    boot_page_write(PAGE);
    boot_spm_busy_wait();
    boot_rww_enable();
}

int main(void)
{
    write_page();
    uint16_t sum = 0;
    for (uint16_t i = 0; i < SPM_PAGESIZE; ++i)
        sum += pgm_read_byte(PAGE + i);
    report_u16(sum);
    report_byte(pgm_read_byte(PAGE + 2));
    report_byte(pgm_read_byte(PAGE + 3));
    report_done();
    for (;;) {}
}
