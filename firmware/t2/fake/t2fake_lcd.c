/* The LCD controller behind the 8080 bus: a decoder of the bytes latched on
 * the GPIO lines, drawing into a frame buffer. */
#include "t2fake_internal.h"

/* Rebuilds the picture from raw GPIO levels. t2fake_lcd_bus_changed finds the write strobe and
   passes each latched byte to lcd_byte, which logs it and takes it as a command, a window
   parameter or half a pixel. The decoder state carries over from byte to byte, and clearing the
   picture leaves the window and the current command as they were. */
uint16_t t2fake_fb[320][240];
uint8_t t2fake_lcd_log[4096];
size_t t2fake_lcd_log_len;
unsigned t2fake_lcd_windows;

static struct
{
    uint8_t cmd;
    int n;
    uint16_t x1, x2, y1, y2, cx, cy;
    uint8_t hi;
    uint8_t par[4];
} lcd;

void t2fake_lcd_clear(uint16_t color)
{
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 240; ++x)
            t2fake_fb[y][x] = color;
    t2fake_lcd_log_len = 0;
    t2fake_lcd_windows = 0;
}

static void lcd_byte(int rs, uint8_t b)
{
    if (t2fake_lcd_log_len < sizeof t2fake_lcd_log)
        t2fake_lcd_log[t2fake_lcd_log_len++] = b;
    if (!rs) {
        lcd.cmd = b;
        lcd.n = 0;
        /* A memory write always begins at the window's first corner, so repeating the command
           redraws from there. */
        if (b == 0x2C) {
            lcd.cx = lcd.x1;
            lcd.cy = lcd.y1;
        }
        return;
    }
    if (lcd.cmd == 0x2A || lcd.cmd == 0x2B) {
        if (lcd.n < 4)
            lcd.par[lcd.n] = b;
        /* Four bytes make two coordinates, high byte first: 00 10 00 EF gives 16 and 239. The
           count runs on past 4, so extra bytes change nothing. */
        if (++lcd.n == 4) {
            uint16_t a = (uint16_t)(lcd.par[0] << 8 | lcd.par[1]), c = (uint16_t)(lcd.par[2] << 8 | lcd.par[3]);
            if (lcd.cmd == 0x2A) {
                lcd.x1 = a;
                lcd.x2 = c;
            } else {
                lcd.y1 = a;
                lcd.y2 = c;
                ++t2fake_lcd_windows;
            }
        }
    } else if (lcd.cmd == 0x2C) {
        /* Even counts carry the high half of a pixel, odd ones the low half that completes it. */
        if ((lcd.n++ & 1) == 0) {
            lcd.hi = b;
            return;
        }
        uint16_t px = (uint16_t)(lcd.hi << 8 | b);
        if (lcd.cx < 240 && lcd.cy < 320)
            t2fake_fb[lcd.cy][lcd.cx] = px;
        /* x2 is still part of the row, so a window from 0 to 239 wraps after 240 pixels. */
        if (lcd.cx >= lcd.x2) {
            lcd.cx = lcd.x1;
            ++lcd.cy;
        } else
            ++lcd.cx;
    }
}

void t2fake_lcd_bus_changed(int port, uint32_t old, uint32_t now)
{
    /* WR rising edge (PC11) with CS (PA15) low latches PD0-7 */
    if (port == 2 && !(old & (1u << 11)) && (now & (1u << 11)) && !(t2fake_gpio[0].ODR & (1u << 15)))
        lcd_byte((now >> 10) & 1, (uint8_t)(t2fake_gpio[3].ODR & 0xFF));
}
