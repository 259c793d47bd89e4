/* The controller's board firmware: its receive handlers count their calls,
 * the MP3 call keeps its last command. */
#include "t2fake_internal.h"
#include "board.h"

unsigned t2fake_mp3_cmd, t2fake_mp3_value, t2fake_board_isr_calls;

void JS_RXD_ISR(void)
{
    ++t2fake_board_isr_calls;
}
void MP3_RX_ISR(void)
{
    ++t2fake_board_isr_calls;
}
void SendIRISR(void)
{
    ++t2fake_board_isr_calls;
}
void ReadIRISR(void)
{
    ++t2fake_board_isr_calls;
}
void MP3_PlaySong(uint8_t cmd, uint16_t value)
{
    t2fake_mp3_cmd = cmd;
    t2fake_mp3_value = value;
}
