/* Build seams shared by the library members. */
#ifndef T2INTERNAL_H
#define T2INTERNAL_H
#include "t2fw.h"
#include <string.h>

#ifdef T2_HOST
#include "t2host.h"
#define T2_SPIN(n) t2fake_spin((uint32_t)(n))
#define T2_IDLE() t2fake_idle()
#else
static inline void t2_spin(uint32_t n)
{
    /* The volatile counter keeps the compiler from dropping the empty loop. The argument counts
       passes, not a unit of time. */
    for (volatile uint32_t i = 0; i < n; ++i) {}
}
#define T2_SPIN(n) t2_spin((uint32_t)(n))
#define T2_IDLE()                                                                                                      \
    do {                                                                                                               \
    } while (0)
#endif

/* Turns a pin number into the HAL's bit mask: pin 3 gives 0x0008. */
#define T2_PIN(n) ((uint16_t)(1u << (n)))
#endif
