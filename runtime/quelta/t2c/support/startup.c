/* Start of a controller image: the vector table at the flash base (initial
 * stack pointer, reset address), then the C run time's data setup. */
#include <stdint.h>

extern uint32_t _estack, _sidata, _sdata, _edata, _sbss, _ebss;
extern void (*__init_array_start[])(void);
extern void (*__init_array_end[])(void);
int os_main(void);
void Reset_Handler(void);

__attribute__((section(".isr_vector"), used))
const uintptr_t kelvaris_vectors[2] = {(uintptr_t)&_estack, (uintptr_t)Reset_Handler};

void Reset_Handler(void)
{
  const uint32_t *from = &_sidata;
  for (uint32_t *to = &_sdata; to < &_edata;) *to++ = *from++;
  for (uint32_t *to = &_sbss; to < &_ebss;) *to++ = 0;
  for (void (**init)(void) = __init_array_start; init < __init_array_end; ++init) (*init)();
  os_main();
  for (;;) {
  }
}
