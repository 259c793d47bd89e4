/* Values and texts on the screen by row. */
uint8_t g_LcdBackLignt = 1;

void SetLCDBack(uint8_t led)
{
    GPIO_Setting(GPIOE, 6, GPIO_MODE_OUTPUT_PP);
    /* The level is kept because backlight() sends it again before the drawing calls below. */
    g_LcdBackLignt = led;
    SetBackLed(led);
}
static void backlight(void)
{
    SetBackLed(g_LcdBackLignt);
}
void SetFontSize(uint8_t size)
{
    SetFlashFontSize(size);
}

/* x and y of a right-aligned number: kind 0 signed, 1 unsigned, 2 float. */
static void right_place(int row, int kind, uint16_t *x, uint16_t *y)
{
    /* The number's field is a + 1 pixels wide and ends at the right edge of a 240-pixel row. A
       signed value in width 8 has a = 63 and starts at x = 177. The variable last is the lowest
       row allowed for that font. */
    uint16_t w = GetFontLibWidth();
    int a, last;
    switch (w) {
    case 8:
        a = (kind == 0 ? 8 : (kind == 1 ? 10 : 11)) * w - 1;
        last = 20;
        break;
    case 16:
        a = (kind == 0 ? 8 : (kind == 1 ? 10 : 11)) * w - 1;
        last = 10;
        break;
    case 32:
        /* From width 32 up, floats use a fixed field starting at x = 65 and may go down to row 10,
           while integers scale with the font and have fewer rows. */
        a = kind == 2 ? 175 : 7 * w - 1;
        last = kind == 2 ? 10 : 5;
        break;
    case 64:
        a = kind == 2 ? 175 : 3 * w - 1;
        last = kind == 2 ? 10 : 2;
        break;
    default:
        a = kind == 2 ? 175 : w - 1;
        last = kind == 2 ? 10 : 1;
        break;
    }
    /* Rows count from 1. Numbers too large land on the last row and zero or negative ones on the
       first, so the product below cannot go negative. Row 3 with a 16-pixel font gives y = 32. */
    if (row > last)
        row = last;
    if (row < 1)
        row = 1;
    *x = (uint16_t)(240 - a);
    *y = (uint16_t)((row - 1) * GetFontLibHeight());
}

void SetDisplayVar(int y, int32_t data, uint16_t ch_color, uint16_t bg_color)
{
    uint16_t px, py;
    backlight();
    right_place(y, 0, &px, &py);
    LCD_DisplayNum(px, py, data, ch_color, bg_color, 0x8088);
}
void SetDisplayVarU32(int y, uint32_t data, uint16_t ch_color, uint16_t bg_color)
{
    uint16_t px, py;
    backlight();
    right_place(y, 1, &px, &py);
    LCD_DisplayNumU32(px, py, data, ch_color, bg_color, 0x800A);
}
void SetDisplayVarXY(int x, int y, int32_t data, uint16_t ch_color, uint16_t bg_color)
{
    backlight();
    LCD_DisplayNum((uint16_t)x, (uint16_t)y, data, ch_color, bg_color, 0x8088);
}
void SetDisplayVariable(int x, int y, int32_t data, uint16_t ch_color, uint16_t bg_color)
{
    SetDisplayVarXY(x, y, data, ch_color, bg_color);
}
void SetDisplayFloat(int y, double data, uint16_t ch_color, uint16_t bg_color)
{
    uint16_t px, py;
    backlight();
    right_place(y, 2, &px, &py);
    LCD_DisplayFloatNum(px, py, data, ch_color, bg_color, 0x0802);
}
void SetDisplayString(uint16_t y, const char *pic, uint16_t ch_color, uint16_t bg_color)
{
    backlight();
    /* Rows 0 and 1 both mean the top line. Unlike the numbers, text has no lower row limit here. */
    LCD_String(0, (uint16_t)((y ? y - 1 : 0) * GetFontLibHeight()), pic, ch_color, bg_color, 0);
}
void SetDisplayStr(uint16_t x, uint16_t y, const char *pic, uint16_t ch_color, uint16_t bg_color)
{
    backlight();
    /* The column is passed as 8 bits, so x wraps at 256: 260 draws at 4. */
    LCD_String((uint8_t)(x % 256), y, pic, ch_color, bg_color, 0);
}
void SetDisplayStringXY(int x, int y, const char *pic, uint16_t ch_color, uint16_t bg_color, uint8_t T)
{
    backlight();
    /* The last argument is 1 for T equal to 1 and 0 for other values, 2 included. */
    LCD_String((uint8_t)(x % 256), (uint16_t)y, pic, ch_color, bg_color, T == 1);
}

/* Blocks the calling task until a touch lands in one of the four boxes, then clears the screen and
   returns its number. */
uint8_t GetChoiceBox(const uint8_t *words)
{
    LCD_Pant(0);
    backlight();
    LCD_String(0, 16, (const char *)words, 0xFFE0, 0, 0);
    LCD_Display4Chioce();
    for (;;) {
        Delay1ms(5);
        uint16_t x = ReadTouchXFilter(), y = ReadTouchYFilter();
        uint8_t c = 0;
        /* The limits are exclusive: x 28 to 95 is left and 144 to 211 right, y 66 to 133 the upper
           pair and 177 to 244 the lower. A touch at x 150, y 200 gives 4. A touch in the gaps
           leaves c at 0 and the loop goes on. */
        int left = x > 27 && x<96, right = x> 143 && x < 212;
        if (y > 65 && y < 134)
            c = left ? 1 : (right ? 2 : 0);
        else if (y > 176 && y < 245)
            c = left ? 3 : (right ? 4 : 0);
        if (c) {
            LCD_Pant(0);
            return c;
        }
    }
}
