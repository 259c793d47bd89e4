/* Library member lcddriver: the 240x320 LCD on an 8-bit 8080 bus, drawing
 * primitives, flash fonts and number formatting. */
#include "t2internal.h"
#include <math.h>

/* One bit per screen pixel, set where text or lines were drawn. Bytes run down strips 8 pixels
   wide, with the leftmost pixel in the top bit: x 10, y 5 is byte 1 * 320 + 5 = 325, mask 0x20. */
uint8_t FontdisXY[30 * 320];

/* The low half of BSRR sets pins and the high half clears them, so one store changes one pin and
   no read-modify-write can disturb its neighbours. */
#define LCD_BIT(port, pin, on) GPIO_BSRR_WRITE(port, (on) ? (1u << (pin)) : (1u << ((pin) + 16)))
void SetCS(uint8_t temp)
{
    LCD_BIT(GPIOA, 15, temp);
}
void SetReset(uint8_t temp)
{
    LCD_BIT(GPIOA, 14, temp);
}
void SetRS(uint8_t temp)
{
    LCD_BIT(GPIOC, 10, temp);
}
void SetWR(uint8_t temp)
{
    LCD_BIT(GPIOC, 11, temp);
}
void SetRD(uint8_t temp)
{
    LCD_BIT(GPIOC, 12, temp);
}
void SetBackLed(uint8_t temp)
{
    LCD_BIT(GPIOE, 6, temp);
}

/* Ones go to the set half and zeros to the reset half, so all eight data lines change in one store
   and pins 8 to 15 keep their state. 0xA5 becomes 0x005A00A5. */
static void bus_data(uint8_t v)
{
    GPIO_BSRR_WRITE(GPIOD, (uint32_t)v | ((uint32_t)(uint8_t)~v << 16));
}
/* The panel latches the byte on the rising edge of WR, so the data must be on the port before WR
   returns high. RS and CS are the caller's job. */
void LCD_Write_Bus8Bit(uint8_t V)
{
    SetWR(0);
    bus_data(V);
    SetWR(1);
}
void LCD_Write_Com8Bit(uint8_t V)
{
    SetRS(0);
    LCD_Write_Bus8Bit(V);
}
void LCD_Write_Data8Bit(uint8_t V)
{
    SetRS(1);
    LCD_Write_Bus8Bit(V);
}
/* Both bytes go out with RS low, the high byte first. */
void LCD_Write_Com16Bit(uint16_t V)
{
    SetRS(0);
    LCD_Write_Bus8Bit((uint8_t)(V >> 8));
    LCD_Write_Bus8Bit((uint8_t)V);
}
void LCD_Write_Data16Bit(uint16_t V)
{
    SetRS(1);
    LCD_Write_Bus8Bit((uint8_t)(V >> 8));
    LCD_Write_Bus8Bit((uint8_t)V);
}
/* Here the data is set up before WR falls. The rising edge still does the latching, once for each
   byte. */
void LCD_Write_Bus(uint8_t VH, uint8_t VL)
{
    bus_data(VH);
    SetWR(0);
    SetWR(1);
    bus_data(VL);
    SetWR(0);
    SetWR(1);
}
void LCD_Write_Com(uint8_t VH, uint8_t VL)
{
    SetRS(0);
    LCD_Write_Bus(VH, VL);
}
void LCD_Write_Data(uint8_t VH, uint8_t VL)
{
    SetRS(1);
    LCD_Write_Bus(VH, VL);
}
/* Chip select is not touched, so it has to be low already. */
void LCD_WR_REG(uint16_t Command, uint16_t Data)
{
    LCD_Write_Com16Bit(Command);
    LCD_Write_Data16Bit(Data);
}
void Delay(uint32_t nCount)
{
    T2_SPIN(nCount * 1000u);
}
void Delaynslcd(uint32_t nCount)
{
    T2_SPIN(nCount);
}

void LCD_PinInit(void)
{
    GPIO_InitTypeDef g;
    /* The structure is shared by all four ports. Only the pin mask changes between the calls
       below. */
    g.Mode = GPIO_MODE_OUTPUT_PP;
    g.Pull = GPIO_PULLUP;
    g.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
    g.Alternate = 0;
    /* Pins 0 to 7 of port D are the data bus that bus_data drives. */
    g.Pin = 0xFF;
    HAL_GPIO_Init(GPIOD, &g);
    g.Pin = GPIO_PIN_14 | GPIO_PIN_15;
    HAL_GPIO_Init(GPIOA, &g);
    g.Pin = GPIO_PIN_10 | GPIO_PIN_11 | GPIO_PIN_12;
    HAL_GPIO_Init(GPIOC, &g);
    g.Pin = GPIO_PIN_6;
    HAL_GPIO_Init(GPIOE, &g);
}

void LCD_Init(void)
{
    /* Each entry is a command, a parameter count, then that many parameters. A wrong count makes
       the loop take a parameter for a command from there on. */
    static const uint8_t seq[] = {0xB2, 5,    0x0C, 0x0C, 0x00, 0x33, 0x33, 0xB7, 1,    0x35, 0x36, 1,    0x00, 0x3A,
                                  1,    0x55, 0xBB, 1,    0x30, 0xC3, 1,    0x20, 0xC4, 1,    0x1E, 0xC6, 1,    0x04,
                                  0xD0, 2,    0xA4, 0xA2, 0xE0, 14,   0xF0, 0x00, 0x0A, 0x10, 0x12, 0x1B, 0x39, 0x44,
                                  0x47, 0x28, 0x12, 0x10, 0x16, 0x1B, 0xE1, 14,   0xF0, 0x00, 0x0A, 0x10, 0x11, 0x1A,
                                  0x3B, 0x34, 0x4E, 0x3A, 0x17, 0x16, 0x21, 0x22, 0x3A, 1,    0x55};
    SetReset(1);
    Delay(10);
    /* Reset is active low, and the delays around the pulse let the panel settle. */
    SetReset(0);
    Delay(50);
    SetReset(1);
    /* Chip select and both strobes go to their idle level before CS falls, so the first write
       starts from a known state. */
    SetCS(1);
    SetRD(1);
    SetWR(1);
    Delay(50);
    SetCS(0);
    for (size_t i = 0; i < sizeof seq;) {
        LCD_Write_Com8Bit(seq[i]);
        uint8_t n = seq[i + 1];
        for (uint8_t k = 0; k < n; ++k)
            LCD_Write_Data8Bit(seq[i + 2 + k]);
        /* Skips the command, its count and its parameters. The first entry has 5 parameters, so
           the next one starts at index 7. */
        i += 2u + n;
    }
    LCD_Write_Com8Bit(0x11);
    Delay(120);
    LCD_Write_Com8Bit(0x29);
    LCD_Write_Com8Bit(0x2C);
    SetCS(1);
}

/* Sets the window that the following pixel data fills, row by row from the top left. Both corners
   are inclusive. Chip select must be low on entry and stay low until the pixels have been sent. */
void Address_set(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2)
{
    LCD_Write_Com8Bit(0x2A);
    LCD_Write_Data16Bit(x1);
    LCD_Write_Data16Bit(x2);
    LCD_Write_Com8Bit(0x2B);
    LCD_Write_Data16Bit(y1);
    LCD_Write_Data16Bit(y2);
    /* This command must come last, because data sent after it is taken as pixels. */
    LCD_Write_Com8Bit(0x2C);
}

/* Needs x1 <= x2 and y1 <= y2. The callers hold chip select and check the order of the corners. */
static void fill(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t color)
{
    Address_set(x1, y1, x2, y2);
    /* Corners are inclusive, hence the + 1. The count needs 32 bits, as a full screen is 240 * 320
       = 76800 pixels. */
    uint32_t n = (uint32_t)(x2 - x1 + 1) * (uint32_t)(y2 - y1 + 1);
    while (n--)
        LCD_Write_Data16Bit(color);
}

void LCD_Pant(uint16_t color)
{
    SetCS(0);
    fill(0, 0, 239, 319, color);
    SetCS(1);
}
/* Does not clip. It frames chip select itself, so calling it inside another transfer would end
   that transfer. */
void LCD_DrawPoint(int16_t x, int16_t y, uint16_t color)
{
    SetCS(0);
    Address_set((uint16_t)x, (uint16_t)y, (uint16_t)x, (uint16_t)y);
    LCD_Write_Data16Bit(color);
    SetCS(1);
}
/* Unlike LCD_DrawPoint this clips to the screen and leaves chip select alone, so a caller can hold
   CS low across many points. */
void LCD_drawpointgrma(int16_t x, int16_t y, uint16_t color)
{
    if (x < 0 || x >= 240 || y < 0 || y >= 320)
        return;
    Address_set((uint16_t)x, (uint16_t)y, (uint16_t)x, (uint16_t)y);
    LCD_Write_Data16Bit(color);
}

/* The font map covers the screen only; pixels outside it are not marked. */
static void font_mark(int x, int y)
{
    if (x >= 0 && x < 240 && y >= 0 && y < 320)
        FontdisXY[(x / 8) * 320 + y] |= (uint8_t)(0x80 >> (x % 8));
}
/* A val of 0 does nothing. It does not clear a mark that is already set. */
void SetOneFontXYpixel(uint8_t x, uint16_t y, uint8_t val)
{
    if (x < 240 && y < 320 && val)
        FontdisXY[(x / 8) * 320 + y] |= (uint8_t)(0x80 >> (x % 8));
}
uint8_t RedOneFontXYpixel(uint8_t x, uint16_t y)
{
    if (x >= 240 || y >= 320)
        return 0;
    /* The shift mirrors the 0x80 >> (x % 8) used for marking, so x 10 reads bit 5. */
    return (FontdisXY[(x / 8) * 320 + y] >> (7 - x % 8)) & 1;
}
void LCD_DrawPointFont(int16_t x, int16_t y, uint16_t color)
{
    LCD_DrawPoint(x, y, color);
    font_mark(x, y);
}

/* Corners are inclusive. Reversed corners are dropped, because the pixel count in fill would come
   out wrong for them. The right and bottom edges are not clipped. */
void LCD_DrawRectangle(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t color)
{
    if (x1 > x2 || y1 > y2)
        return;
    SetCS(0);
    fill(x1, y1, x2, y2, color);
    SetCS(1);
}
void LCD_DrawRectangleFont(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t color)
{
    if (x1 > x2 || y1 > y2)
        return;
    LCD_DrawRectangle(x1, y1, x2, y2, color);
    /* The loops stop at the screen edge, since font_mark would drop everything beyond it. */
    for (uint32_t x = x1; x <= x2 && x < 240; ++x)
        for (uint32_t y = y1; y <= y2 && y < 320; ++y)
            font_mark((int)x, (int)y);
}
void UI_LoadWindows(uint16_t x, uint16_t y, uint16_t xlong, uint16_t ylong, uint16_t color)
{
    /* A zero size would put the far corner before the near one, and at x or y 0 it would wrap to
       65535. */
    if (!xlong || !ylong)
        return;
    LCD_DrawRectangle(x, y, (uint16_t)(x + xlong - 1), (uint16_t)(y + ylong - 1), color);
}

/* Averages the raw fields without scaling them. Red and blue reach 31 and green 63, so the result
   runs from 0 to 41, with white giving 125 / 3 = 41. */
uint16_t GetRGB565Gray(uint16_t color)
{
    return (uint16_t)(((color >> 11) + ((color >> 5) & 0x3F) + (color & 0x1F)) / 3);
}

/* Streams a one-bit image into a window, least significant bit leftmost. The caller holds chip
   select and passes nonzero sizes. */
static void bin_rows(uint16_t x, uint16_t y, uint16_t w, uint16_t h, const uint8_t *img, uint16_t fc, uint16_t bc)
{
    /* Rows have no padding bits, so w must be a multiple of 8 for them to line up. A width of 32
       takes 4 bytes a row. */
    uint32_t bpr = w / 8u;
    Address_set(x, y, (uint16_t)(x + w - 1), (uint16_t)(y + h - 1));
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t c = 0; c < w; ++c) {
            uint8_t b = img[r * bpr + c / 8];
            LCD_Write_Data16Bit((b >> (c % 8)) & 1 ? fc : bc);
        }
}

/* Reads 64 rows of 8 bytes, so pBuf must hold 512 bytes. */
void LCD_DrawPicture(uint8_t x, uint16_t y, const uint8_t *pBuf, uint16_t F_Color, uint16_t B_Color)
{
    SetCS(0);
    bin_rows(x, y, 64, 64, pBuf, F_Color, B_Color);
    SetCS(1);
}
void LCD_DispChar(uint8_t x, uint16_t y, const uint8_t *ch, uint16_t F_Color, uint16_t B_Color)
{
    /* Another task drawing in the middle of the transfer would move the window or raise CS, so the
       whole glyph is sent inside the critical section. The glyph takes 128 bytes. */
    os_task_enter_critical();
    SetCS(0);
    bin_rows(x, y, 32, 32, ch, F_Color, B_Color);
    SetCS(1);
    os_task_exit_critical();
}
void LCD_BinImage(uint16_t x, uint16_t y, uint16_t Icon_Width, uint16_t Icon_Height, const uint8_t *image,
                  uint16_t fColor, uint16_t bColor, uint8_t transparent)
{
    (void)transparent;
    /* A zero size would make the far corner wrap in bin_rows. */
    if (!Icon_Width || !Icon_Height)
        return;
    SetCS(0);
    bin_rows(x, y, Icon_Width, Icon_Height, image, fColor, bColor);
    SetCS(1);
}
/* QR bitmaps: Icon_Width bytes a row, the first Icon_Width bits of each row
 * fill the window, most significant bit leftmost. */
void LCD_QRCodeImage(uint16_t x, uint16_t y, uint16_t Icon_Width, uint16_t Icon_Height, const uint8_t *image,
                     uint16_t fColor, uint16_t bColor, uint8_t transparent)
{
    (void)transparent;
    if (!Icon_Width || !Icon_Height)
        return;
    SetCS(0);
    Address_set(x, y, (uint16_t)(x + Icon_Width - 1), (uint16_t)(y + Icon_Height - 1));
    /* The stride is Icon_Width bytes although only the leading ones carry pixels. A 100 pixel wide
       code reads bytes 0 to 12 of each 100 byte row. */
    for (uint32_t r = 0; r < Icon_Height; ++r)
        for (uint32_t c = 0; c < Icon_Width; ++c)
            LCD_Write_Data16Bit((image[r * Icon_Width + c / 8] >> (7 - c % 8)) & 1 ? fColor : bColor);
    SetCS(1);
}

/* Draws a 16-bit image, optionally mirrored or turned by Dir and recoloured by state. The window
   is always filled in screen order, and only the source index k changes with Dir. */
void LCD_Picture(uint16_t x, uint16_t y, uint16_t Icon_Width, uint16_t Icon_Height, const uint8_t *image, uint8_t Dir,
                 uint8_t state)
{
    uint32_t nr = Icon_Height, nc = Icon_Width;
    /* The quarter turns swap the sides of the window. From here nr and nc are screen rows and
       columns, so in cases 4 and 5 the stored image is nr pixels wide. */
    if (Dir == 4 || Dir == 5) {
        nr = Icon_Width;
        nc = Icon_Height;
    }
    if (!nr || !nc)
        return;
    SetCS(0);
    Address_set(x, y, (uint16_t)(x + nc - 1), (uint16_t)(y + nr - 1));
    for (uint32_t i = 0; i < nr; ++i)
        for (uint32_t j = 0; j < nc; ++j) {
            uint32_t k; /* 32 bits: a full screen has 76800 pixels */
            switch (Dir) {
            /* Mirrored left to right. */
            case 1: k = i * nc + (nc - 1 - j); break;
            /* Mirrored top to bottom. */
            case 2: k = (nr - 1 - i) * nc + j; break;
            /* Turned by 180 degrees. */
            case 3: k = (nr - 1 - i) * nc + (nc - 1 - j); break;
            /* A quarter turn counter-clockwise. For an image 2 wide and 3 high the first pixel
               drawn is k = 0 * 2 + 1 = 1, the stored top right corner. */
            case 4: k = j * nr + (nr - 1 - i); break;
            /* A quarter turn clockwise. The same 2 by 3 image starts with k = 2 * 2 + 0 = 4, the
               stored bottom left corner. */
            case 5: k = (nc - 1 - j) * nr + i; break;
            default: k = i * nc + j; break;
            }
            /* Images store the low byte first, while the bus sends the high byte first. */
            uint16_t p = (uint16_t)(image[2 * k] | image[2 * k + 1] << 8);
            if (state == 1) {
                if ((p >> 8) != 0xB5 && (p & 0xFF) != 0x96)
                    p = 0x7BCF;
            } else if (state == 2) {
                /* Dark pixels are lifted to one grey. That grey itself averages (15 + 30 + 15) / 3
                   = 20, so it just fails this test and stays as it is. */
                if (GetRGB565Gray(p) < 20)
                    p = 0x7BCF;
            } else if (state == 3) {
                if (p == 0x2924)
                    p = 0x18C2;
            }
            LCD_Write_Data16Bit(p);
        }
    SetCS(1);
}

/* Takes corners in either order and clips at the left and top, because negative values would wrap
   in the unsigned call below. (-3, 5) and (4, 2) become (0, 2) to (4, 5). */
static void rect_any(int32_t ax, int32_t ay, int32_t bx, int32_t by, uint16_t color)
{
    if (ax > bx) {
        int32_t t = ax;
        ax = bx;
        bx = t;
    }
    if (ay > by) {
        int32_t t = ay;
        ay = by;
        by = t;
    }
    /* Nothing is left to draw when the whole rectangle lies left of or above the screen. */
    if (bx < 0 || by < 0)
        return;
    if (ax < 0)
        ax = 0;
    if (ay < 0)
        ay = 0;
    LCD_DrawRectangle((uint16_t)ax, (uint16_t)ay, (uint16_t)bx, (uint16_t)by, color);
}

/* Mirrors one computed point into eight. With fill 0 each point spans a rectangle to the centre,
   which builds a solid disc. Otherwise fill is the side of a square dot whose top left pixel is
   the point. */
void LCD_DrawCircleQuadPointFill(int32_t xc, int32_t yc, int32_t x, int32_t y, uint16_t color, uint8_t fill,
                                 uint8_t quad_t)
{
    /* quarter masks: 1 upper right, 2 upper left, 4 lower left, 8 lower right */
    static const uint8_t masks[9] = {15, 1, 2, 4, 8, 6, 9, 3, 12};
    /* Selector 0 is the full circle, 1 to 4 are single quarters, then come the left, right, upper
       and lower halves. Bit 7 is ignored, and a selector above 8 draws nothing. */
    uint8_t q = quad_t & 0x7F, m = q < 9 ? masks[q] : 0;
    /* Points are stored in pairs, two for each quarter, in the order of the mask bits. That is why
       the loop tests bit k / 2, so keep both arrays in step with the masks. */
    const int32_t px[8] = {xc + x, xc + y, xc - x, xc - y, xc - x, xc - y, xc + x, xc + y};
    const int32_t py[8] = {yc - y, yc - x, yc - y, yc - x, yc + y, yc + x, yc + y, yc + x};
    for (int k = 0; k < 8; ++k) {
        if (!(m & (1u << (k / 2))))
            continue;
        if (fill == 0)
            rect_any(xc, yc, px[k], py[k], color);
        else
            rect_any(px[k], py[k], px[k] + fill - 1, py[k] + fill - 1, color);
    }
}

/* Integer circle stepping over one eighth of the arc, with the other seven mirrored by the call
   below. Radius 3 starts with d = -3 and visits (0, 3), (1, 3) and (2, 2). Radius 0 gives a single
   point. */
void LCD_DrawCircle(uint16_t x, uint16_t y, uint8_t radius, uint16_t color, uint8_t fill, uint8_t quad_t)
{
    int32_t a = 0, b = radius, d = 3 - 2 * (int32_t)radius;
    while (a <= b) {
        LCD_DrawCircleQuadPointFill(x, y, a, b, color, fill, quad_t);
        /* d tells which of the two next pixels is nearer the true circle. Both updates use a and b
           as they were drawn, so they must run before either is stepped. */
        if (d < 0)
            d += 4 * a + 6;
        else {
            d += 4 * (a - b) + 10;
            --b;
        }
        ++a;
    }
}

/* Fill 0 gives a solid shape, and any other value an outline of that thickness. The outline grows
   outward from the rectangle. The result is always 1. */
uint8_t LCD_DrawRoundRectangle(uint16_t x, uint16_t y, uint16_t Width, uint16_t Height, uint8_t radius, uint16_t color,
                               uint8_t fill)
{
    int32_t r = radius & 0x7F, W = Width, H = Height;
    /* Corners that do not fit shrink to half the shorter side. With 20 by 50 and radius 15, 30
       exceeds 20, so r becomes 10. */
    if (W < 2 * r || H < 2 * r)
        r = (W < H ? W : H) / 2;
    /* Dots extend right and down from their point, so the left and top arc centres move back by h.
       The arcs then meet the straight edges, which also reach h pixels outward. */
    int32_t h = fill >= 1 ? fill - 1 : 0;
    int32_t rx = x + W - r, lx = x + r - h, ty = y + r - h, by = y + H - r;
    LCD_DrawCircle((uint16_t)rx, (uint16_t)ty, (uint8_t)r, color, fill, 1);
    LCD_DrawCircle((uint16_t)lx, (uint16_t)ty, (uint8_t)r, color, fill, 2);
    LCD_DrawCircle((uint16_t)lx, (uint16_t)by, (uint8_t)r, color, fill, 3);
    LCD_DrawCircle((uint16_t)rx, (uint16_t)by, (uint8_t)r, color, fill, 4);
    if (fill >= 1) {
        rect_any(x + r, y - h, x + W - r, y, color);
        rect_any(x - h, y + r, x, y + H - r, color);
        rect_any(x + W, y + r, x + W + h, y + H - r, color);
        rect_any(x + r, y + H, x + W - r, y + H + h, color);
    } else {
        /* The middle block and four side strips cover all but the corners, which the solid quarter
           circles above have filled. Neighbouring parts share their border pixels. */
        rect_any(x + r, y + r, x + W - r, y + H - r, color);
        rect_any(x + r, y, x + W - r, y + r, color);
        rect_any(x, y + r, x + r, y + H - r, color);
        rect_any(x + W - r, y + r, x + W, y + H - r, color);
        rect_any(x + r, y + H - r, x + W - r, y + H, color);
    }
    return 1;
}

void Swap_Int(int *a, int *b)
{
    int t = *a;
    *a = *b;
    *b = t;
}

/* Integer line stepping along the longer axis, stamping a square of size pixels at each step.
   Sizes 0 and 1 both give one pixel. The squares are also marked in the font map. */
void LCD_DrawLine(int x1, int y1, int x2, int y2, uint16_t color, uint8_t size)
{
    int s = size ? size - 1 : 0;
    int dx = x2 > x1 ? x2 - x1 : x1 - x2, dy = y2 > y1 ? y2 - y1 : y1 - y2;
    int swap = dx < dy;
    /* A steep line has its axes exchanged, so u always follows the longer one. The coordinates are
       swapped back just before drawing. */
    if (swap) {
        Swap_Int(&x1, &y1);
        Swap_Int(&x2, &y2);
        Swap_Int(&dx, &dy);
    }
    int su = x2 > x1 ? 1 : -1, sv = y2 > y1 ? 1 : -1;
    int d = 2 * dy - dx, u = x1, v = y1;
    /* The loop ends before x2, so the end position is not stamped and a line of zero length draws
       nothing. */
    while (u != x2) {
        if (d < 0)
            d += 2 * dy;
        else {
            v += sv;
            d += 2 * (dy - dx);
        }
        int px = swap ? v : u, py = swap ? u : v;
        /* Negative coordinates would wrap to large unsigned ones, so those steps are skipped. */
        if (px >= 0 && py >= 0)
            LCD_DrawRectangleFont((uint16_t)px, (uint16_t)py, (uint16_t)(px + s), (uint16_t)(py + s), color);
        u += su;
    }
}

/* Angles run counter-clockwise from the right, with 90 pointing up the screen. The four axis
   directions are computed in integers, which keeps those lines exactly straight. */
void LCD_Line(int16_t x1, int16_t y1, int16_t angle, int16_t lenght, uint16_t color, uint8_t size)
{
    int a = angle % 360, ex, ey;
    if (a == 0) {
        ex = x1 + lenght;
        ey = y1;
    } else if (a == 90) {
        ex = x1;
        ey = y1 - lenght;
    } else if (a == 180) {
        ex = x1 - lenght;
        ey = y1;
    } else if (a == 270) {
        ex = x1;
        ey = y1 + lenght;
    } else {
        /* Screen y grows downward, so the angle is negated by taking 360 - a. Angle 30 and length
           101 from (100, 200) end at (187, 149) after truncation. */
        float r = (float)(360 - a) * 3.14159265f / 180.0f;
        ex = (int)(x1 + lenght * cosf(r));
        ey = (int)(y1 + lenght * sinf(r));
    }
    /* Each coordinate is clamped by itself, so a slanted line that leaves the screen changes its
       slope. The limits are 240 and 320 because LCD_DrawLine stops one step short of the end. */
    if (ex < 0)
        ex = 0;
    if (ex > 240)
        ex = 240;
    if (ey < 0)
        ey = 0;
    if (ey > 320)
        ey = 320;
    LCD_DrawLine(x1, y1, ex, ey, color, size);
}

/* 32x32 letters A-D for the choice box, least significant bit leftmost. */
/* 32x32 letters A-D for the choice box, least significant bit leftmost. */
const uint8_t Char_A[128] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFC, 0x3F, 0x00, 0x00, 0xFC, 0x3F, 0x00, 0x00, 0xFC, 0x3F,
    0x00, 0x00, 0xFC, 0x3F, 0x00, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03,
    0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0,
    0xFF, 0xFF, 0x03, 0xC0, 0xFF, 0xFF, 0x03, 0xC0, 0xFF, 0xFF, 0x03, 0xC0, 0xFF, 0xFF, 0x03, 0xC0, 0x03, 0xC0, 0x03,
    0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0,
    0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03,
    0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};
const uint8_t Char_B[128] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0xFF, 0x3F, 0x00, 0xC0, 0xFF, 0x3F, 0x00, 0xC0, 0xFF, 0x3F,
    0x00, 0xC0, 0xFF, 0x3F, 0x00, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03,
    0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0,
    0xFF, 0x3F, 0x00, 0xC0, 0xFF, 0x3F, 0x00, 0xC0, 0xFF, 0x3F, 0x00, 0xC0, 0xFF, 0x3F, 0x00, 0xC0, 0x03, 0xC0, 0x03,
    0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0,
    0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0xFF, 0x3F, 0x00, 0xC0, 0xFF, 0x3F, 0x00, 0xC0, 0xFF,
    0x3F, 0x00, 0xC0, 0xFF, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};
const uint8_t Char_C[128] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFC, 0xFF, 0x03, 0x00, 0xFC, 0xFF, 0x03, 0x00, 0xFC, 0xFF,
    0x03, 0x00, 0xFC, 0xFF, 0x03, 0xC0, 0x03, 0x00, 0x00, 0xC0, 0x03, 0x00, 0x00, 0xC0, 0x03, 0x00, 0x00, 0xC0, 0x03,
    0x00, 0x00, 0xC0, 0x03, 0x00, 0x00, 0xC0, 0x03, 0x00, 0x00, 0xC0, 0x03, 0x00, 0x00, 0xC0, 0x03, 0x00, 0x00, 0xC0,
    0x03, 0x00, 0x00, 0xC0, 0x03, 0x00, 0x00, 0xC0, 0x03, 0x00, 0x00, 0xC0, 0x03, 0x00, 0x00, 0xC0, 0x03, 0x00, 0x00,
    0xC0, 0x03, 0x00, 0x00, 0xC0, 0x03, 0x00, 0x00, 0xC0, 0x03, 0x00, 0x00, 0xC0, 0x03, 0x00, 0x00, 0xC0, 0x03, 0x00,
    0x00, 0xC0, 0x03, 0x00, 0x00, 0xC0, 0x03, 0x00, 0x00, 0x00, 0xFC, 0xFF, 0x03, 0x00, 0xFC, 0xFF, 0x03, 0x00, 0xFC,
    0xFF, 0x03, 0x00, 0xFC, 0xFF, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};
const uint8_t Char_D[128] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0xFF, 0x3F, 0x00, 0xC0, 0xFF, 0x3F, 0x00, 0xC0, 0xFF, 0x3F,
    0x00, 0xC0, 0xFF, 0x3F, 0x00, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03,
    0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0,
    0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03,
    0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0,
    0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0xFF, 0x3F, 0x00, 0xC0, 0xFF, 0x3F, 0x00, 0xC0, 0xFF,
    0x3F, 0x00, 0xC0, 0xFF, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

/* Four boxes of 70 by 70 pixels, each with a centred 32 by 32 letter: (70 - 32) / 2 = 19, so the
   box at 27, 65 has its letter at 46, 84. The letter background repeats the box colour, so its
   cell does not show. Move a box and its letter together. */
void LCD_Display4Chioce(void)
{
    LCD_DrawRectangle(27, 65, 96, 134, 0xFFE0);
    LCD_DrawRectangle(143, 65, 212, 134, 0xFFE0);
    LCD_DrawRectangle(27, 176, 96, 245, 0xFFE0);
    LCD_DrawRectangle(143, 176, 212, 245, 0xFFE0);
    LCD_DispChar(46, 84, Char_A, 0x0000, 0xFFE0);
    LCD_DispChar(162, 84, Char_B, 0x0000, 0xFFE0);
    LCD_DispChar(46, 195, Char_C, 0x0000, 0xFFE0);
    LCD_DispChar(162, 195, Char_D, 0x0000, 0xFFE0);
}

#include "lcdtext.c"
