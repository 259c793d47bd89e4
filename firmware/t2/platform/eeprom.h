/* EEPROM emulation on the internal flash: 16-bit variables by virtual address. */
#ifndef T2_EEPROM_H
#define T2_EEPROM_H
#include <stdint.h>
#ifdef __cplusplus
extern "C" {
#endif
#define NB_OF_VAR 255
/* Valid virtual addresses, provided by the user of the emulation. */
extern volatile uint16_t VirtAddVarTab[NB_OF_VAR];
uint16_t EE_Init(void);
/* 0 found, 1 never written, other values a flash error. */
uint16_t EE_ReadVariable(uint16_t VirtAddress, uint16_t *Data);
uint16_t EE_WriteVariable(uint16_t VirtAddress, uint16_t Data);
#ifdef __cplusplus
}
#endif
#endif
