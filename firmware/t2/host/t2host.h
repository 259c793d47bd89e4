/* Seams of the host build: the library calls them, the simulated board
 * (fake/) defines them. */
#ifndef T2HOST_H
#define T2HOST_H
#include <stdint.h>

/* Lets simulated time pass inside busy loops. */
void t2fake_spin(uint32_t iterations);
void t2fake_idle(void);
#endif
