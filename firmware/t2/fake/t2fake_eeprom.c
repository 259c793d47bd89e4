/* EEPROM emulation: 16-bit variables by virtual address, in a store a
 * forked child can share to see a second power-up. */
#include "t2fake_internal.h"
#include "eeprom.h"
#include <string.h>
#include <sys/mman.h>

/* Values and their written flags live in one store reached through ee, so process-local and shared
   memory serve the same calls. t2fake_ee_share must run before the fork for parent and child to
   see each other's writes. The firmware's reads and writes pass ee_valid first. */
typedef struct
{
    uint16_t value[256];
    uint8_t written[256];
    unsigned inits;
} EeStore;
static EeStore ee_local, *ee = &ee_local;
void t2fake_ee_share(void)
{
    void *m = mmap(0, sizeof(EeStore), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (m != MAP_FAILED) {
        /* The shared store starts empty; earlier values are not carried over. */
        ee = (EeStore *)m;
        memset(ee, 0, sizeof *ee);
    }
}
void t2fake_ee_erase(void)
{
    memset(ee, 0, sizeof *ee);
}
int t2fake_ee_written(uint16_t a, uint16_t *v)
{
    if (a > 255 || !ee->written[a])
        return 0;
    if (v)
        *v = ee->value[a];
    return 1;
}
static int ee_valid(uint16_t a)
{
    /* A listed address must also fit the arrays: 300 is refused even when listed. */
    for (int i = 0; i < NB_OF_VAR; ++i)
        if (VirtAddVarTab[i] == a)
            return a < 256;
    return 0;
}
uint16_t EE_Init(void)
{
    ee->inits++;
    return 0;
}
uint16_t EE_ReadVariable(uint16_t a, uint16_t *d)
{
    if (!ee_valid(a) || !ee->written[a])
        return 1;
    *d = ee->value[a];
    return 0;
}
uint16_t EE_WriteVariable(uint16_t a, uint16_t d)
{
    if (!ee_valid(a))
        return 1;
    ee->value[a] = d;
    ee->written[a] = 1;
    return 0;
}
