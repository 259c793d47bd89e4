/* Start of a VEX IQ program image: the header words (stack top, entry), then
 * the C run time's data setup and the program's main. */
#include <stdint.h>

extern uint32_t _estack, _sidata, _sdata, _edata, _sbss, _ebss;
extern void (*__init_array_start[])(void);
extern void (*__init_array_end[])(void);
int main(void);
void vex_program_entry(void);

__attribute__((section(".vex_header"), used))
const uintptr_t vex_program_header[2] = {(uintptr_t)&_estack, (uintptr_t)vex_program_entry};

void vex_program_entry(void)
{
  const uint32_t *from = &_sidata;
  for (uint32_t *to = &_sdata; to < &_edata;) *to++ = *from++;
  for (uint32_t *to = &_sbss; to < &_ebss;) *to++ = 0;
  for (void (**init)(void) = __init_array_start; init < __init_array_end; ++init) (*init)();
  main();
  for (;;) {
  }
}

/* newlib's exit path on a brain without an operating system */
void _exit(int code) { (void)code; for (;;) {} }
