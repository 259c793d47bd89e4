/* Picture files (BMP, baseline JPEG) drawn by the background job. */
void (*volatile lcd_set_display_windows_hook)(uint16_t, uint16_t, uint16_t, uint16_t);
void (*volatile lcd_wr_data_hook)(uint16_t);
void (*volatile lcd_setcs_hook)(uint8_t);
/* StartDisplayPicture installs neither this hook nor the exit one, so both are optional and tested
   before each call. */
void (*volatile lcd_rtos_enter_hook)(void);
void (*volatile lcd_rtos_exit_hook)(void);
int (*volatile ui_display_jpeg_hook)(FIL *, const char *, unsigned int, unsigned int, uint8_t, void *, unsigned int);
int (*volatile ui_display_bmp_hook)(FIL *, const char *, unsigned int, unsigned int, uint8_t, void *, unsigned int);
void (*volatile task_display_pictures_hook)(void);
void (*volatile lcd_set_drawe_windows_hook)(uint16_t, uint16_t, uint16_t, uint16_t);
/* One request at a time: SetDisplayPictureBuffer fills these, SysLcdDisplayPicture reads them in
   the drawing job, and _p_Pic_state carries the result back. */
volatile int16_t _p_Pic_x, _p_Pic_y, _p_Pic_state;
/* Only the pointer is kept, so the caller's string must stay valid until the drawing has ended. */
const char *volatile _p_Pic_filename;
volatile int8_t _p_Pic_scale;
/* Non-zero while a request is pending or being drawn; Call_DisplayPicture clears it. */
volatile uint8_t _displaypictureflag;
FATFS fatfs;
FIL f_fatfile;

/* Bytes of work area, used as the JPEG decoder's pool or as the BMP row buffer. It limits BMP
   width: at 24 bits a row of 1033 pixels takes 3099 bytes, padded to 3100, and just fits. */
#define PIC_POOL 3100u

/* The number alone decides which signature the pointer is cast to, so number and function must
   match. A number outside 0 to 7 stores nothing and returns 0. */
int SetDisplayFunHook(int n, void *hook)
{
    switch (n) {
    case 0: lcd_set_display_windows_hook = (void (*)(uint16_t, uint16_t, uint16_t, uint16_t))(uintptr_t)hook; break;
    case 1: lcd_wr_data_hook = (void (*)(uint16_t))(uintptr_t)hook; break;
    case 2: lcd_setcs_hook = (void (*)(uint8_t))(uintptr_t)hook; break;
    case 3: lcd_rtos_enter_hook = (void (*)(void))(uintptr_t)hook; break;
    case 4: lcd_rtos_exit_hook = (void (*)(void))(uintptr_t)hook; break;
    case 5:
        ui_display_jpeg_hook =
            (int (*)(FIL *, const char *, unsigned int, unsigned int, uint8_t, void *, unsigned int))(uintptr_t)hook;
        break;
    case 6:
        ui_display_bmp_hook =
            (int (*)(FIL *, const char *, unsigned int, unsigned int, uint8_t, void *, unsigned int))(uintptr_t)hook;
        break;
    case 7: task_display_pictures_hook = (void (*)(void))(uintptr_t)hook; break;
    default: return 0;
    }
    return 1;
}

/* Fills a hook of its own, separate from slot 0 of SetDisplayFunHook, which is the one the picture
   code draws through. */
uintptr_t SetDisplayWindowsFunHook(void (*hook)(uint16_t, uint16_t, uint16_t, uint16_t))
{
    lcd_set_drawe_windows_hook = hook;
    return (uintptr_t)hook;
}

uint8_t ReadDisplayPictureFlag(void)
{
    return _displaypictureflag;
}
void SetDisplayPictureFlag(uint8_t flag)
{
    _displaypictureflag = flag;
}
void WaitDisplayPictureFinish(void)
{
    while (_displaypictureflag)
        T2_IDLE();
}
int16_t ReadDisplayPictureState(void)
{
    return _p_Pic_state;
}
void SetDisplayPictureState(int16_t state)
{
    _p_Pic_state = state;
}

void SetDisplayPictureBuffer(int x, int y, const char *filename, char scale)
{
    _p_Pic_x = (int16_t)x;
    _p_Pic_y = (int16_t)y;
    _p_Pic_filename = filename;
    _p_Pic_scale = (int8_t)scale;
    _p_Pic_state = 0;
}

/* Adapts Call_DisplayPicture to the hook type without a result; the result is still found in
   _p_Pic_state. */
static void job_call(void)
{
    (void)Call_DisplayPicture();
}

/* Does not raise _displaypictureflag itself. Call_DisplayPicture returns -1 without drawing while
   the flag is 0, so a caller has to set it first, as SetDisplayPicture does. */
void StartDisplayPicture(int x, int y, const char *filename, char scale)
{
    SetDisplayPictureBuffer(x, y, filename, scale);
    SetDisplayFunHook(0, (void *)(uintptr_t)Address_set);
    SetDisplayFunHook(1, (void *)(uintptr_t)LCD_Write_Data16Bit);
    SetDisplayFunHook(2, (void *)(uintptr_t)SetCS);
    SetDisplayFunHook(5, (void *)(uintptr_t)UI_Display_Jpeg);
    SetDisplayFunHook(6, (void *)(uintptr_t)UI_Display_Bmp);
    SetDisplayFunHook(7, (void *)(uintptr_t)job_call);
    /* The request and the hooks must be complete before this, since the job may use them as soon
       as it runs. */
    Create_PicTask();
    vPortYield();
}

int SetDisplayPicture(int x, int y, const char *filename, char scale)
{
    /* An earlier picture has to finish first, because a new request would overwrite its position
       and file name. */
    while (_displaypictureflag)
        T2_IDLE();
    /* While the scheduler is suspended no other task can see the flag raised with the request
       still half written. */
    vTaskSuspendAll();
    _displaypictureflag = 1;
    StartDisplayPicture(x, y, filename, scale);
    (void)xTaskResumeAll();
    while (_displaypictureflag)
        T2_IDLE();
    return _p_Pic_state;
}

int SysLcdDisplayPicture(void *pool, unsigned int sz_pool)
{
    /* Going through int keeps the sign: an x of -10 becomes a large unsigned value that the
       drawing functions cast back to -10, so a picture may start left of or above the screen. */
    return (int)UI_DisplayPicture(_p_Pic_filename, (unsigned int)(int)_p_Pic_x, (unsigned int)(int)_p_Pic_y,
                                  (uint8_t)_p_Pic_scale, pool, sz_pool);
}

int Call_DisplayPicture(void)
{
    /* Taken from the stack of the calling task, which needs room for 775 words (3100 bytes) on top
       of the decoder's own use. The uint32_t type gives the pool word alignment. */
    uint32_t pool[(PIC_POOL + 3) / 4];
    if (!_displaypictureflag)
        return -1;
    /* Suspended until flag and result are both stored. A task waiting in SetDisplayPicture
       therefore cannot run between the two and pick up the old state, although the flag is cleared
       first. */
    vTaskSuspendAll();
    int r = SysLcdDisplayPicture(pool, PIC_POOL);
    _displaypictureflag = 0;
    _p_Pic_state = (int16_t)r;
    (void)xTaskResumeAll();
    return r;
}

/* Picks the decoder by the first two bytes, not by the file name's extension. Returns 2 when
   mounting, reading or rewinding fails, 10 when the file does not open, 8 when the decoder's hook
   is empty, and otherwise what the decoder returned. */
uint32_t UI_DisplayPicture(const char *filename, unsigned int xstart, unsigned int ystart, uint8_t scale, void *pool,
                           unsigned int sz_pool)
{
    uint8_t sig[2];
    UINT br = 0;
    uint32_t r;
    /* The 1 asks FatFs to mount at once, so an absent or unreadable volume is reported here and
       not at f_open. */
    if (f_mount(&fatfs, "", 1) != FR_OK)
        return 2;
    if (f_open(&f_fatfile, filename, FA_READ) != FR_OK) {
        r = 10;
    } else if (f_read(&f_fatfile, sig, 2, &br) != FR_OK || br != 2 || f_lseek(&f_fatfile, 0) != FR_OK) {
        r = 2;
        f_close(&f_fatfile);
    } else {
        /* The file was rewound after the signature was read, because both decoders expect to start
           at byte 0. */
        if (sig[0] == 'B' && sig[1] == 'M')
            r = ui_display_bmp_hook
                    ? (uint32_t)ui_display_bmp_hook(&f_fatfile, filename, xstart, ystart, scale, pool, sz_pool)
                    : 8;
        else if (sig[0] == 0xFF && sig[1] == 0xD8)
            r = ui_display_jpeg_hook
                    ? (uint32_t)ui_display_jpeg_hook(&f_fatfile, filename, xstart, ystart, scale, pool, sz_pool)
                    : 8;
        else
            r = 0;
        f_close(&f_fatfile);
    }
    /* Reached on each path after a successful mount, so the next picture mounts the volume anew. */
    f_mount(0, "", 0);
    return r;
}

/* Input callback of the JPEG decoder. A null buff is the decoder's request to skip nd bytes, which
   f_readfilebuffer handles; offset 0 makes both cases go on from the current file position. */
unsigned int SysReadJpegInform(JDEC *jd, uint8_t *buff, unsigned int nd)
{
    return f_readfilebuffer((FIL *)jd->device, buff, nd, 0);
}

int SysDisplayJpeg(JDEC *jd, void *bitmap, JRECT *rect)
{
    (void)jd;
    SysLCD_Jpeg(rect->xstart, rect->ystart, rect->left, rect->right, rect->top, rect->bottom, (const uint16_t *)bitmap);
    /* A non-zero result tells the decoder to carry on with the next block. */
    return 1;
}

int UI_Display_Jpeg(FIL *f_Jpeg, const char *filename, unsigned int xstart, unsigned int ystart, uint8_t scale,
                    void *pool, unsigned int sz_pool)
{
    JDEC jd;
    JRECT rect;
    (void)filename;
    JRESULT r = jd_prepare(&jd, SysReadJpegInform, pool, sz_pool, f_Jpeg);
    if (r != JDR_OK)
        return r;
    memset(&rect, 0, sizeof rect);
    rect.xstart = (int32_t)xstart;
    rect.ystart = (int32_t)ystart;
    /* The scale is a power of two: 0 is full size, 1 a half, 2 a quarter and 3 an eighth. Larger
       values are cut to 3, as in bmp_place. */
    return jd_decomp(&jd, SysDisplayJpeg, scale > 3 ? 3 : scale, &rect);
}

void SysLCD_Jpeg(int xstart, int ystart, int left, int right, int top, int bottom, const uint16_t *RGB_Data_Pointer)
{
    int x1 = xstart + left, x2 = xstart + right, y1 = ystart + top, y2 = ystart + bottom;
    if (left > right || top > bottom || left > 239 || right < 0 || top >= 320 || bottom < 0 || x1 > 239 || y1 >= 320
        || x2 <= 0 || y2 <= 0)
        return;
    /* Row length of the block as decoded, taken before clipping, because the pixel data still
       holds the columns that are cut off. */
    int w = right - left + 1;
    int cx1 = x1 < 0 ? 0 : x1, cx2 = x2 > 239 ? 239 : x2, cy1 = y1 < 0 ? 0 : y1, cy2 = y2 > 319 ? 319 : y2;
    if (lcd_rtos_enter_hook)
        lcd_rtos_enter_hook();
    if (lcd_setcs_hook && lcd_set_display_windows_hook && lcd_wr_data_hook) {
        lcd_setcs_hook(0);
        lcd_set_display_windows_hook((uint16_t)cx1, (uint16_t)cy1, (uint16_t)cx2, (uint16_t)cy2);
        for (int y = cy1; y <= cy2; ++y) {
            /* Indexes count from the unclipped corner. With xstart = -4 and a block from 0 to 15,
               x1 is -4 and w is 16, so screen column 0 shows row[4]. */
            const uint16_t *row = RGB_Data_Pointer + (size_t)(y - y1) * (size_t)w;
            for (int x = cx1; x <= cx2; ++x)
                lcd_wr_data_hook(row[x - x1]);
        }
        lcd_setcs_hook(1);
    }
    if (lcd_rtos_exit_hook)
        lcd_rtos_exit_hook();
}

unsigned int f_readfilebuffer(FIL *device, uint8_t *buff, unsigned int nd, unsigned int offest)
{
    UINT br = 0;
    if (buff) {
        /* An offest of 0 means "from where the file stands", not "from the start". */
        if (offest && f_lseek(device, offest) != FR_OK)
            return 0;
        if (f_read(device, buff, nd, &br) != FR_OK)
            return 0;
        return br;
    }
    if (offest)
        return (unsigned int)f_lseek(device, nd);
    /* Without a buffer the bytes are skipped by moving the file pointer, and nd is reported as if
       they had been read. */
    return f_lseek(device, device->fptr + nd) == FR_OK ? nd : 0;
}

static uint32_t rd32(const uint8_t *p)
{
    /* Built byte by byte because BMP fields are little-endian and sit at offsets such as 10, 18
       and 22, which are not word aligned. */
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
static uint16_t rd16(const uint8_t *p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

/* A BMP's header fields, and the window on the screen its shown part
 * takes. */
typedef struct
{
    uint16_t bits;
    uint32_t comp, off, w, ah; /* pixel format, pixel data offset, width, height */
    int topdown;
    /* Source pixels per screen pixel in both directions, and bytes per source pixel. */
    uint32_t step, bpp;
    uint64_t row;           /* bytes of a file row */
    int64_t x1, y1, x2, y2; /* screen window */
    /* Counted in screen pixels after scaling; multiply by step to get source columns or rows. */
    uint32_t skip_x, skip_y, rows, cols;
} BmpView;

/* Reads and checks the header; -1 when the file can be shown, else the
 * error to return. */
static int bmp_read_header(FIL *f_Bmp, uint8_t *buf, unsigned int sz_work, BmpView *v)
{
    /* The fields used end at byte 33, yet a full 128 bytes are required, so a shorter file is
       refused with 2. */
    if (sz_work < 128 || f_readfilebuffer(f_Bmp, buf, 128, 0) < 128)
        return 2;
    if (buf[0] != 'B' || buf[1] != 'M')
        return 8;
    if (rd16(buf + 26) != 1)
        return 7;
    v->bits = rd16(buf + 28);
    v->comp = rd32(buf + 30);
    if (v->bits != 16 && v->bits != 24 && v->bits != 32)
        return 8;
    /* A non-zero compression field is accepted for 16 bits alone, where bmp_pixel uses it to
       choose the pixel layout. */
    if (v->bits != 16 && v->comp != 0)
        return 8;
    v->off = rd32(buf + 10);
    v->w = rd32(buf + 18);
    int32_t h = (int32_t)rd32(buf + 22);
    if (v->w == 0 || h == 0)
        return 6;
    v->topdown = h < 0;
    /* A negative height marks a file stored from the top row down: -240 means 240 rows, top first. */
    v->ah = v->topdown ? (uint32_t)(-(int64_t)h) : (uint32_t)h;
    return -1;
}

/* Scales and clips the picture to the screen; -1 when some of it shows,
 * else the result to return. */
static int bmp_place(BmpView *v, unsigned int xstart, unsigned int ystart, uint8_t scale, unsigned int sz_work)
{
    uint8_t s = scale > 3 ? 3 : scale;
    v->step = 1u << s;
    /* Scaling rounds down, so a width of 5 at scale 2 shows one column, and a width of 3 shows
       nothing and ends with 0. */
    uint32_t sw = v->w >> s, sh = v->ah >> s;
    if (!sw || !sh)
        return 0;
    int64_t x1 = (int)xstart, y1 = (int)ystart, x2 = x1 + sw - 1, y2 = y1 + sh - 1;
    if (x1 > 239 || y1 >= 320 || x2 <= 0 || y2 <= 0)
        return 0;
    if (x2 > 239)
        x2 = 239;
    if (y2 > 319)
        y2 = 319;
    /* Row size in 64 bits: a huge width must not wrap past the work area test. */
    v->bpp = v->bits / 8u;
    /* BMP rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes, stored as
       16. A whole padded row must fit the work area, since bmp_draw reads one row at a time. */
    v->row = ((uint64_t)v->w * v->bpp + 3) & ~(uint64_t)3;
    if (v->row > sz_work)
        return 3;
    /* Rows and columns cut off above or left of the screen are skipped. */
    v->skip_x = x1 < 0 ? (uint32_t)(-x1) : 0;
    v->skip_y = y1 < 0 ? (uint32_t)(-y1) : 0;
    /* The skips above need the negative start values, so the corner is moved onto the screen only
       now. */
    if (x1 < 0)
        x1 = 0;
    if (y1 < 0)
        y1 = 0;
    v->rows = (uint32_t)(y2 - y1 + 1);
    v->cols = (uint32_t)(x2 - x1 + 1);
    v->x1 = x1;
    v->y1 = y1;
    v->x2 = x2;
    v->y2 = y2;
    return -1;
}

static uint16_t bmp_pixel(const BmpView *v, const uint8_t *px)
{
    /* With comp 0 the pixel has 5 bits per colour. Red and green move up one bit to make room for
       a sixth green bit, left at 0: white, 0x7FFF, becomes 0xFFDF. Otherwise the two bytes are
       already in the display's 5-6-5 form. */
    if (v->bits == 16)
        return v->comp == 0 ? (uint16_t)((px[0] & 0x1F) | ((px[0] & 0xE0) << 1) | (px[1] << 9))
                            : (uint16_t)(px[0] | px[1] << 8);
    /* Bytes come as blue, green, red, and the low bits are dropped: 0x10, 0x80, 0xFF gives 0xFC02.
       The fourth byte of a 32-bit pixel is ignored. */
    return (uint16_t)((px[2] >> 3) << 11 | (px[1] >> 2) << 5 | (px[0] >> 3));
}

/* Sends the shown columns of one file row. */
static void bmp_draw_row(const BmpView *v, const uint8_t *buf)
{
    for (uint32_t c = 0; c < v->cols; ++c) {
        /* Picks one source pixel per screen pixel without averaging: with skip_x = 3 and step 4,
           the first column shown is source column 12. */
        uint64_t sx = ((uint64_t)v->skip_x + c) * v->step;
        if (sx >= v->w)
            break;
        lcd_wr_data_hook(bmp_pixel(v, buf + sx * v->bpp));
    }
}

/* Reads the file rows that show, every step-th one, and draws them: a
 * top-down file in one window, a bottom-up one a line at a time from y2
 * upwards. */
static int bmp_draw(FIL *f_Bmp, uint8_t *buf, const BmpView *v)
{
    uint64_t first_row;
    if (v->topdown) {
        lcd_set_display_windows_hook((uint16_t)v->x1, (uint16_t)v->y1, (uint16_t)v->x2, (uint16_t)v->y2);
        first_row = (uint64_t)v->skip_y * v->step;
    } else {
        /* bottom-up: start with the file row that lands on y2 */
        uint64_t shown_last = (uint64_t)(v->skip_y + v->rows) * v->step; /* source rows from the top covered */
        /* For a 400-row picture at full size from y = 0, 320 rows show, so reading starts at file
           row 80, which is row 319 from the top. */
        first_row = v->ah > shown_last ? v->ah - shown_last : 0;
    }
    int r = 0;
    if (f_lseek(f_Bmp, (DWORD)(v->off + first_row * v->row)) != FR_OK)
        r = 2;
    uint32_t drawn = 0, read = 0, limit = v->rows * v->step;
    int32_t yline = (int32_t)v->y2;
    while (!r && read < limit && first_row + read < v->ah) {
        UINT br = 0;
        /* Rows that are not drawn are read too, which keeps the file pointer on a row boundary. A
           short read ends the drawing with 2, leaving the lines already sent on the screen. */
        if (f_read(f_Bmp, buf, (UINT)v->row, &br) != FR_OK || br != v->row) {
            r = 2;
            break;
        }
        /* With step 4 this lets file rows 0, 4, 8 and so on, counted from first_row, through to
           the display. */
        if ((read++ % v->step) != 0)
            continue;
        if (!v->topdown) {
            /* The file runs upwards but a window fills downwards, so each line gets a window one
               row high. */
            lcd_set_display_windows_hook((uint16_t)v->x1, (uint16_t)yline, (uint16_t)v->x2, (uint16_t)yline);
            --yline;
        }
        bmp_draw_row(v, buf);
        if (++drawn >= v->rows)
            break;
    }
    return r;
}

int UI_Display_Bmp(FIL *f_Bmp, const char *filename, unsigned int xstart, unsigned int ystart, uint8_t scale,
                   void *work, unsigned int sz_work)
{
    uint8_t *buf = (uint8_t *)work;
    (void)filename;
    BmpView v;
    /* The work area first holds the header and later the pixel rows; what is needed from the
       header is copied to v before it is overwritten. Both preparation steps return -1 to go on,
       so 0 or more ends the call. */
    int r = bmp_read_header(f_Bmp, buf, sz_work, &v);
    if (r < 0)
        r = bmp_place(&v, xstart, ystart, scale, sz_work);
    if (r >= 0)
        return r;
    if (lcd_rtos_enter_hook)
        lcd_rtos_enter_hook();
    /* Tested once here because bmp_draw and its helpers call these hooks without a check. */
    if (!lcd_setcs_hook || !lcd_set_display_windows_hook || !lcd_wr_data_hook) {
        if (lcd_rtos_exit_hook)
            lcd_rtos_exit_hook();
        return 1;
    }
    lcd_setcs_hook(0);
    r = bmp_draw(f_Bmp, buf, &v);
    /* bmp_draw hands read errors back as a result, so the display is deselected after a failure as
       well. */
    lcd_setcs_hook(1);
    if (lcd_rtos_exit_hook)
        lcd_rtos_exit_hook();
    return r;
}
