/* Flash fonts, scaled glyphs, strings and formatted numbers. */
uint8_t g_AsciiFontType, g_ChineseFontType;
/* Cell size of the selected font. Chinese glyphs are square, so they advance by height instead of
   width. */
uint16_t width = 8, height = 16;
/* Each buffer holds one 4096-byte flash sector. */
uint8_t ENChar_Buf[4096], Char_Buf[4096];
/* Sector now held in Char_Buf. The initial 0 matches no font sector, so the first lookup reads the
   flash. */
uint16_t Last_CNSector;

#define FONT_CN_SECTOR 3584u
#define FONT_EN_SECTOR 3637u

/* Each type doubles the 8 by 16 cell once more, so type 3 is 64 by 128. An unknown type gets the
   base size but is still stored, and LCD_DisplayString stops at the first character when it is
   above 4. */
void SetFlashFontSize(uint16_t type)
{
    g_AsciiFontType = g_ChineseFontType = (uint8_t)type;
    switch (type) {
    case 1:
        width = 16;
        height = 32;
        break;
    case 2:
        width = 32;
        height = 64;
        break;
    case 3:
        width = 64;
        height = 128;
        break;
    case 4:
        width = 128;
        height = 256;
        break;
    default:
        width = 8;
        height = 16;
        break;
    }
}
uint16_t GetFontLibWidth(void)
{
    return width;
}
uint16_t GetFontLibHeight(void)
{
    return height;
}

/* Returns the 16 row bytes of a glyph inside the shared buffer. 'A' is (0x41 - 0x20) * 16 = offset
   528. Control codes are shown as a space. */
static const uint8_t *en_glyph(uint8_t ch)
{
    /* Either byte matching is taken as a sign that the font is loaded, which skips the flash read. */
    if (!(ENChar_Buf[0x21] == 0x48 || ENChar_Buf[0x22] == 0x6C))
        sFlash_Read_Sector(FONT_EN_SECTOR, ENChar_Buf);
    if (ch < 0x20)
        ch = 0x20;
    return ENChar_Buf + (uint32_t)(ch - 0x20) * 16u;
}

/* The pointer is good only until the next lookup, which may load another sector. Callers therefore
   stay in their critical section while they use it. */
static const uint8_t *cn_glyph(const uint8_t *ch)
{
    uint32_t idx = 0;
    /* GB2312 order, 94 characters to a row, starting at 0xB0A1. Codes below that range fall back
       to glyph 0. */
    if (ch[0] >= 0xB0 && ch[1] >= 0xA1)
        idx = (uint32_t)(ch[0] - 0xB0) * 94u + (uint32_t)(ch[1] - 0xA1);
    /* A glyph takes 32 bytes, so 128 fit in a sector and none crosses a boundary. 0xB2A5 gives
       index 2 * 94 + 4 = 192 and address 6144, which is sector 3585 at offset 2048. */
    uint32_t addr = idx * 32u, sector = FONT_CN_SECTOR + addr / 4096u;
    if (sector != Last_CNSector) {
        sFlash_Read_Sector(sector, Char_Buf);
        Last_CNSector = (uint16_t)sector;
    }
    return Char_Buf + addr % 4096u;
}

/* Glyph bits run from the least significant at the left. Set pixels are also marked in the font
   map, while background pixels are only painted. A transparent value other than 1 paints the
   background. */
void LCD_en(uint8_t x, uint16_t y, uint8_t ch, uint16_t ch_color, uint16_t bg_color, uint8_t transparent)
{
    os_task_enter_critical();
    const uint8_t *g = en_glyph(ch);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 8; ++c) {
            if ((g[r] >> c) & 1)
                LCD_DrawPointFont((int16_t)(x + c), (int16_t)(y + r), ch_color);
            else if (transparent != 1)
                LCD_DrawPoint((int16_t)(x + c), (int16_t)(y + r), bg_color);
        }
    os_task_exit_critical();
}

/* Paints one font pixel as a square of 2 * h + 1 pixels around its centre. That is one more than
   the step between centres, so neighbours overlap by a pixel and the later one wins. */
static void scaled_pixel(int32_t cx, int32_t cy, int32_t h, int on, uint16_t fc, uint16_t bc, uint8_t transparent)
{
    int32_t ax = cx - h, ay = cy - h, bx = cx + h, by = cy + h;
    if (bx < 0 || by < 0)
        return;
    if (ax < 0)
        ax = 0;
    if (ay < 0)
        ay = 0;
    if (on)
        LCD_DrawRectangleFont((uint16_t)ax, (uint16_t)ay, (uint16_t)bx, (uint16_t)by, fc);
    else if (transparent != 1)
        LCD_DrawRectangle((uint16_t)ax, (uint16_t)ay, (uint16_t)bx, (uint16_t)by, bc);
}

void LCD_xXx_en(uint16_t x, uint16_t y, uint8_t ch, uint8_t size, uint16_t ch_color, uint16_t bg_color,
                uint8_t transparent)
{
    if (size < 1 || size > 4)
        return;
    /* s is the scale, 2 to 16, and h half of it. The origin snaps down to a multiple of s, so at
       size 2 an x of 13 becomes 12. */
    int32_t s = 1 << size, h = 1 << (size - 1), gx = x / s, gy = y / s;
    os_task_enter_critical();
    const uint8_t *g = en_glyph(ch);
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 8; ++j)
            scaled_pixel(s * (gx + j), s * (gy + i), h, (g[i] >> j) & 1, ch_color, bg_color, transparent);
    os_task_exit_critical();
}

uint8_t LCD_16X16_CN(uint16_t x, uint16_t y, const uint8_t *ch, uint16_t ch_color, uint16_t bg_color,
                     uint8_t transparent)
{
    os_task_enter_critical();
    const uint8_t *g = cn_glyph(ch);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
            /* Two bytes a row, the left half first. */
            int on = (g[2 * r + c / 8] >> (c % 8)) & 1;
            if (on)
                LCD_DrawPointFont((int16_t)(x + c), (int16_t)(y + r), ch_color);
            else if (transparent != 1)
                LCD_DrawPoint((int16_t)(x + c), (int16_t)(y + r), bg_color);
        }
    os_task_exit_critical();
    return 1;
}

uint8_t LCD_xXx_CN(uint16_t x, uint16_t y, const uint8_t *ch, uint8_t size, uint16_t ch_color, uint16_t bg_color,
                   uint8_t transparent)
{
    /* The result is 1 even when the size is rejected and nothing is drawn. */
    if (size < 1 || size > 4)
        return 1;
    int32_t s = 1 << size, h = 1 << (size - 1), gx = x / s, gy = y / s;
    os_task_enter_critical();
    const uint8_t *g = cn_glyph(ch);
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            scaled_pixel(s * (gx + j), s * (gy + i), h, (g[2 * i + j / 8] >> (j % 8)) & 1, ch_color, bg_color,
                         transparent);
    os_task_exit_critical();
    return 1;
}

/* The lowest start row that still fits a glyph of each type on the screen, 320 minus its height. */
static const uint16_t ylimit[5] = {304, 288, 256, 192, 64};

/* Draws mixed ASCII and two-byte Chinese text. Lines do not wrap: drawing ends once the next
   column passes the stop value for the font. */
void LCD_DisplayString(uint16_t x, uint16_t y, const char *ch, uint16_t ch_color, uint16_t bg_color,
                       uint8_t transparent)
{
    /* The stop is tested after each glyph. With type 2 from column 0, seven characters bring cx to
       224, which passes 223, and an eighth would not fit in 240. */
    static const uint16_t en_stop[5] = {239, 239, 223, 191, 239};
    static const uint16_t cn_stop[5] = {239, 223, 191, 127, 239};
    const uint8_t *s = (const uint8_t *)ch;
    uint32_t cx = x;
    while (*s) {
        uint8_t c = *s;
        if (c == 0x0A) {
            /* A carriage return has put cx at 0 and that is kept, so "\r\n" continues at the
               screen edge while "\n" alone returns to x. */
            if (cx != 0)
                cx = x;
            y = (uint16_t)(y + 16);
            ++s;
        } else if (c == 0x0D) {
            cx = 0;
            ++s;
        } else if (c < 0x80) {
            uint8_t t = g_AsciiFontType;
            if (t > 4)
                return;
            uint16_t yy = y > ylimit[t] ? ylimit[t] : y;
            if (t == 0)
                LCD_en((uint8_t)cx, yy, c, ch_color, bg_color, transparent);
            else
                LCD_xXx_en((uint16_t)cx, yy, c, t, ch_color, bg_color, transparent);
            cx += width;
            ++s;
            if (cx > en_stop[t])
                return;
        } else {
            /* A lone lead byte at the end stops the loop, as stepping by two would jump over the
               terminator. */
            if (!s[1])
                return;
            uint8_t t = g_ChineseFontType;
            if (t > 4)
                return;
            uint16_t yy = y > ylimit[t] ? ylimit[t] : y;
            if (t == 0)
                LCD_16X16_CN((uint16_t)cx, yy, s, ch_color, bg_color, transparent);
            else
                LCD_xXx_CN((uint16_t)cx, yy, s, t, ch_color, bg_color, transparent);
            cx += height;
            s += 2;
            if (cx > cn_stop[t])
                return;
        }
    }
}

void LCD_String(uint8_t x, uint16_t y, const char *ch, uint16_t ch_color, uint16_t bg_color, uint8_t transparent)
{
    LCD_DisplayString(x, y, ch, ch_color, bg_color, transparent);
}

/* Cut to 8 characters; a shorter string has its terminator already. */
void LCD_ProgName(uint8_t x, uint16_t y, char *ch, uint16_t ch_color, uint16_t bg_color, uint8_t transparent)
{
    /* The cut is made in the caller's buffer, so ch must be writable and cannot be a string
       literal. */
    if (strlen(ch) > 8)
        ch[8] = 0;
    LCD_String(x, y, ch, ch_color, bg_color, transparent);
}

/* Characters of a number field, position 0 the units digit; returns the top position. */
typedef struct
{
    /* Holds up to 15 digits plus two places for a prefix or sign. */
    char c[20];
    int n, neg, hex, prefix;
} NumField;

/* The low four bits of fmt give the digit count, bit 6 selects hex, and bit 7 adds 0x in hex.
   Digits beyond the count are dropped. For -42 in 5 places, positions 4 to 0 hold two blanks, '-',
   '4' and '2'. */
static void num_field(NumField *f, uint32_t mag, int neg, uint16_t fmt, int keep_zero)
{
    int n = fmt & 0x0F;
    f->n = n;
    f->hex = (fmt >> 6) & 1;
    f->prefix = f->hex && ((fmt >> 7) & 1);
    f->neg = neg;
    uint32_t base = f->hex ? 16 : 10;
    for (int i = 0; i < n; ++i) {
        uint32_t d = mag % base;
        mag /= base;
        f->c[i] = (char)(d < 10 ? '0' + d : 'A' + d - 10);
    }
    f->c[n] = ' ';
    f->c[n + 1] = ' ';
    if (f->prefix) {
        f->c[n] = 'x';
        f->c[n + 1] = '0';
    }
    /* The top nonzero digit has to be found before the zeros are blanked, since a blank would
       count as nonzero. */
    int first = -1;
    for (int k = n - 1; k >= 0; --k)
        if (f->c[k] != '0') {
            first = k;
            break;
        }
    int all_zero = first < 0;
    /* Stops at position 1, so the value 0 still shows one digit. */
    for (int i = n - 1; i >= 1; --i) {
        if (f->c[i] != '0')
            break;
        if (!keep_zero)
            f->c[i] = ' ';
    }
    if (neg && first >= 0)
        f->c[first + 1] = '-';
    /* Lets LCD_DisplayFloatNum show a minus for values such as -0.5, whose integer part is 0 and
       has lost the sign. */
    if (((fmt >> 13) & 1) && all_zero && n >= 2)
        f->c[1] = '-';
}

/* Walks from the top position down, so the most significant character lands leftmost. */
static void draw_field(uint16_t x, uint16_t y, const NumField *f, int top, uint16_t fc, uint16_t bc)
{
    uint8_t t = g_AsciiFontType;
    if (t > 4)
        return;
    for (int p = top; p >= 0; --p) {
        if (t == 0)
            LCD_en((uint8_t)x, y, (uint8_t)f->c[p], fc, bc, 0);
        else
            LCD_xXx_en(x, y, (uint8_t)f->c[p], t, fc, bc, 0);
        x = (uint16_t)(x + width);
    }
}

void LCD_DisplayNum(uint16_t x, uint16_t y, int32_t num, uint16_t ch_color, uint16_t bg_color, uint16_t size)
{
    NumField f;
    int hex = (size >> 6) & 1, b7 = (size >> 7) & 1;
    int neg = !hex && b7 && num < 0;
    /* Negating in unsigned arithmetic also handles the lowest int32_t value. Hex shows the bit
       pattern unchanged. */
    uint32_t mag = hex ? (uint32_t)num : (num < 0 ? (uint32_t)0 - (uint32_t)num : (uint32_t)num);
    num_field(&f, mag, neg, size, ((size >> 14) & 1) || (hex && b7));
    int n = f.n, top;
    if (hex)
        top = f.prefix ? n + 1 : n - 1;
    else if (!b7)
        top = n - 1;
    else {
        /* Leading positions dropped for each font type. With 5 digits and type 3, top is 5 - 6 =
           -1 and nothing is drawn. */
        static const int cut[5] = {1, 1, 2, 6, 8};
        top = g_AsciiFontType <= 4 ? n - cut[g_AsciiFontType] : -1;
    }
    if (top < 0)
        return;
    draw_field(x, y, &f, top, ch_color, bg_color);
}

void LCD_DisplayNumU32(uint16_t x, uint16_t y, uint32_t num, uint16_t ch_color, uint16_t bg_color, uint16_t size)
{
    NumField f;
    int hex = (size >> 6) & 1;
    num_field(&f, num, 0, size, ((size >> 14) & 1) || (hex && ((size >> 7) & 1)));
    int n = f.n, top;
    if (hex)
        top = f.prefix ? n + 1 : n - 1;
    else {
        static const int cut[5] = {1, 1, 4, 8, 10};
        top = g_AsciiFontType <= 4 ? n - cut[g_AsciiFontType] : -1;
    }
    if (top < 0)
        return;
    draw_field(x, y, &f, top, ch_color, bg_color);
}

/* Bits 8 to 11 of size give the integer digits and the low four bits the fraction digits. Size
   0x0302 shows -12.345 as -12.34, because further digits are cut and not rounded. The integer part
   must fit int32_t. */
void LCD_DisplayFloatNum(uint16_t x, uint16_t y, double num, uint16_t ch_color, uint16_t bg_color, uint16_t size)
{
    int p = (size >> 8) & 0x0F, q = size & 0x0F;
    int32_t i = (int32_t)num;
    double f = num - i;
    /* A small push away from zero keeps a fraction such as 0.3, stored slightly low, from losing
       its last digit when truncated. With up to 9 fraction digits fi fits int32_t. */
    f += num < 0 ? -5e-9 : 5e-9;
    for (int k = 0; k < q; ++k)
        f *= 10;
    int32_t fi = (int32_t)f;
    uint8_t t = g_AsciiFontType;
    uint16_t w = width;
    /* Larger fonts would drop leading positions in LCD_DisplayNum, so the number is drawn at type
       1 at most. The globals are put back at the end. */
    if (g_AsciiFontType > 1)
        g_AsciiFontType = 1;
    if (width > 16)
        width = 16;
    LCD_DisplayNum(x, y, i, ch_color, bg_color, (uint16_t)(p | (num < 0) << 13 | 0x8000 | 0x80));
    uint16_t dx = (uint16_t)(x + p * width);
    if (g_AsciiFontType == 0)
        LCD_en((uint8_t)dx, y, '.', ch_color, bg_color, 0);
    else
        LCD_xXx_en(dx, y, '.', g_AsciiFontType, ch_color, bg_color, 0);
    /* Bit 14 keeps the leading zeros, so .05 does not turn into .5. With bit 7 clear, a negative
       fraction prints without a second minus. */
    LCD_DisplayNum((uint16_t)(x + (p + 1) * width), y, fi, ch_color, bg_color, (uint16_t)(q | 0xC000));
    g_AsciiFontType = t;
    width = w;
}

/* Always uses the 8 by 16 font. Bit 5 puts the minus in front of the zero-padded digits: -42 with
   size 0xA5 gives -00042. */
void LCD_Num(uint16_t x, uint16_t y, int32_t num, uint16_t ch_color, uint16_t bg_color, uint16_t size)
{
    NumField f;
    int hex = (size >> 6) & 1, b7 = (size >> 7) & 1, b5 = (size >> 5) & 1;
    int neg = !hex && b7 && num < 0;
    uint32_t mag = hex ? (uint32_t)num : (num < 0 ? (uint32_t)0 - (uint32_t)num : (uint32_t)num);
    int keep = ((size >> 14) & 1) || (hex && b7) || (neg && b5);
    num_field(&f, mag, neg && !b5, size, keep);
    int n = f.n;
    if (neg && b5)
        f.c[n] = '-';
    int top = hex ? (f.prefix ? n + 1 : n - 1) : (b7 ? n : n - 1);
    if (top < 0)
        return;
    int len = top + 1, blanks = 0;
    while (blanks < len && f.c[top - blanks] == ' ')
        ++blanks;
    if (blanks == len)
        blanks = 0;
    /* Alignment rotates the field, moving leading blanks to the end. 42 in 5 places has 3 blanks.
       Mode 1 moves 2 of them and leaves one in front, modes 2 and 3 move all three, and mode 0
       keeps the number at the right. */
    int align = (size >> 8) & 3, start = 0;
    if (align >= 2)
        start = blanks;
    else if (align == 1)
        start = blanks / 2 + ((blanks & 1) && !b7 ? 1 : 0);
    uint8_t tr = (uint8_t)((size >> 15) & 1);
    for (int k = 0; k < len; ++k) {
        int p = top - (start + k) % len;
        LCD_en((uint8_t)(x + 8 * k), y, (uint8_t)f.c[p], ch_color, bg_color, tr);
    }
}

/* Writes top + 1 characters and no terminator, so the caller provides the room and ends the
   string. In hex, bit 14 blanks leading zeros instead of keeping them: 0x1F gives 001F with size
   0x44. */
void LCD_DisplayHexStr(uint32_t num, char *charstr, uint16_t size)
{
    NumField f;
    int hex = (size >> 6) & 1, b7 = (size >> 7) & 1, b14 = (size >> 14) & 1;
    num_field(&f, num, 0, size, hex ? !b14 : b14);
    int n = f.n, top = hex ? (f.prefix ? n + 1 : n - 1) : (b7 ? n : n - 1);
    for (int p = top, k = 0; p >= 0; --p, ++k)
        charstr[k] = f.c[p];
}

/* Five digits hold any uint16_t, with leading zeros kept: 42 gives 00042. */
void LCD_5bit(uint16_t x, uint16_t y, uint16_t num, uint16_t ch_color, uint16_t bg_color, uint8_t transparent)
{
    char d[5];
    for (int i = 4; i >= 0; --i) {
        d[i] = (char)('0' + num % 10);
        num /= 10;
    }
    for (int i = 0; i < 5; ++i)
        LCD_en((uint8_t)(x + 8 * i), y, (uint8_t)d[i], ch_color, bg_color, transparent);
}

/* Reads num as a signed byte. The sign keeps the first cell and is not moved next to the digits,
   so 0xF6 shows as "- 10". */
void LCD_3g(uint8_t x, uint8_t y, uint8_t num, uint16_t ch_color, uint16_t bg_color, uint8_t transparent)
{
    int v = (int8_t)num;
    char d[4];
    d[0] = v < 0 ? '-' : ' ';
    unsigned m = (unsigned)(v < 0 ? -v : v);
    d[1] = (char)('0' + m / 100);
    d[2] = (char)('0' + m / 10 % 10);
    d[3] = (char)('0' + m % 10);
    if (d[1] == '0') {
        d[1] = ' ';
        if (d[2] == '0')
            d[2] = ' ';
    }
    for (int i = 0; i < 4; ++i)
        LCD_en((uint8_t)(x + 8 * i), y, (uint8_t)d[i], ch_color, bg_color, transparent);
}

/* Shows num as a signed value in nine cells. Only the lowest eight digits appear. */
void LCD_8g(uint16_t x, uint16_t y, uint32_t num, uint16_t ch_color, uint16_t bg_color, uint8_t transparent)
{
    int32_t v = (int32_t)num;
    uint32_t m = v < 0 ? (uint32_t)0 - (uint32_t)v : (uint32_t)v;
    char d[9];
    for (int i = 8; i >= 1; --i) {
        d[i] = (char)('0' + m % 10);
        m /= 10;
    }
    d[0] = ' ';
    int first = 1;
    /* Stops before the last digit so that 0 stays visible. first then marks the leading digit, and
       the minus goes just left of it: for -42 first is 7 and the sign lands in d[6]. */
    while (first < 8 && d[first] == '0')
        d[first++] = ' ';
    if (v < 0)
        d[first - 1] = '-';
    for (int i = 0; i < 9; ++i)
        LCD_en((uint8_t)(x + 8 * i), y, (uint8_t)d[i], ch_color, bg_color, transparent);
}
