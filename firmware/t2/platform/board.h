/* Receive handlers and the MP3 call of the controller's board firmware. */
#ifndef T2_BOARD_H
#define T2_BOARD_H
#include <stdint.h>
#ifdef __cplusplus
extern "C" {
#endif
void JS_RXD_ISR(void);
void MP3_RX_ISR(void);
void SendIRISR(void);
void ReadIRISR(void);
void MP3_PlaySong(uint8_t cmd, uint16_t value);
#ifdef __cplusplus
}
#endif
#endif
