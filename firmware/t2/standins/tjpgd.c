/* A small baseline JPEG decoder with the prepare/decompress interface the
 * picture display uses: Huffman, 8-bit quantisation tables, 1 or 3
 * components with 1x1, 2x1 or 2x2 luma sampling, restart intervals, and
 * output scaled by 1/1 to 1/8 as RGB565 blocks.  All memory is taken from
 * the caller's work pool. */
#include "tjpgd.h"
#include <string.h>

/* Size of the input buffer, which is the first block jd_prepare takes from the pool. */
#define INBUF 512u

/* Hands out the pool from front to back, with no way to give a block back. Sizes are rounded up to
   a multiple of 4, so 33 takes 36 and later blocks stay aligned if the pool itself is. Returns 0
   and leaves the pool as it was when too little remains. */
static void *pool_take(JDEC *jd, unsigned n)
{
    n = (n + 3u) & ~3u;
    if (n > jd->sz_pool)
        return 0;
    void *p = jd->pool;
    jd->pool += n;
    jd->sz_pool -= n;
    return p;
}

/* The next input byte, or -1 when infunc delivers nothing more. The buffer is refilled once it has
   been read to its end. */
static int in_byte(JDEC *jd)
{
    if (jd->inpos >= jd->inlen) {
        jd->inlen = jd->infunc(jd, jd->inbuf, INBUF);
        jd->inpos = 0;
        if (!jd->inlen)
            return -1;
    }
    return jd->inbuf[jd->inpos++];
}

static int in_word(JDEC *jd)
{
    /* The two initialisers run in order, so a is the high byte. If either read fails the result is
       -1, which no valid word can equal. */
    int a = in_byte(jd), b = in_byte(jd);
    return a < 0 || b < 0 ? -1 : a << 8 | b;
}

/* Baseline frame header: picture size, components and their sampling. */
static JRESULT read_frame(JDEC *jd, int len)
{
    if (len < 6 || in_byte(jd) != 8)
        return JDR_FMT3;
    jd->height = (uint16_t)in_word(jd);
    jd->width = (uint16_t)in_word(jd);
    jd->ncomp = (uint8_t)in_byte(jd);
    /* This also catches a truncated header: -1 cast to uint8_t is 255, which is neither 1 nor 3. */
    if (jd->ncomp != 1 && jd->ncomp != 3)
        return JDR_FMT3;
    if (!jd->width || !jd->height)
        return JDR_FMT1;
    /* Component ids are skipped, so the order in the header decides the role: luma, then Cb, then
       Cr. */
    for (int c = 0; c < jd->ncomp; ++c) {
        (void)in_byte(jd);
        int s = in_byte(jd);
        /* The high four bits are the horizontal factor and the low four the vertical one: 0x21
           means 2 by 1. */
        jd->hs[c] = (uint8_t)(s >> 4);
        jd->vs[c] = (uint8_t)(s & 15);
        jd->qtid[c] = (uint8_t)(in_byte(jd) & 3);
    }
    /* With a single component the MCU is one block, whatever sampling the header states. */
    if (jd->ncomp == 1)
        jd->hs[0] = jd->vs[0] = 1;
    jd->msx = jd->hs[0];
    jd->msy = jd->vs[0];
    if (jd->msx < 1 || jd->msx > 2 || jd->msy < 1 || jd->msy > 2 || (jd->msy == 2 && jd->msx == 1))
        return JDR_FMT3;
    /* Chroma must be 1x1, because the MCU buffer has room for one block each of Cb and Cr. */
    for (int c = 1; c < jd->ncomp; ++c)
        if (jd->hs[c] != 1 || jd->vs[c] != 1)
            return JDR_FMT3;
    return JDR_OK;
}

/* One segment may define several tables. Each is kept as 16 counts, one per code length, followed
   by its symbols, which is the layout huff() reads. */
static JRESULT read_huffman_tables(JDEC *jd, int len)
{
    while (len > 0) {
        int tc = in_byte(jd), total = 0;
        uint8_t counts[16];
        if (tc < 0)
            return JDR_INP;
        for (int i = 0; i < 16; ++i) {
            int v = in_byte(jd);
            if (v < 0)
                return JDR_INP;
            counts[i] = (uint8_t)v;
            total += v;
        }
        /* The high four bits choose DC (0) or AC (1) and the low four the table number. Anything
           above 1 would index outside huff[2][2]. */
        if (total > 256 || (tc >> 4) > 1 || (tc & 15) > 1)
            return JDR_FMT1;
        uint8_t *t = (uint8_t *)pool_take(jd, 16u + (unsigned)total);
        if (!t)
            return JDR_MEM1;
        memcpy(t, counts, 16);
        for (int i = 0; i < total; ++i) {
            int v = in_byte(jd);
            if (v < 0)
                return JDR_INP;
            t[16 + i] = (uint8_t)v;
        }
        /* Stored once complete. A later table with the same number replaces the pointer, and the
           old block stays taken from the pool. */
        jd->huff[tc >> 4][tc & 15] = t;
        /* A table with 12 symbols uses 1 + 16 + 12 = 29 bytes of the segment. */
        len -= 17 + total;
    }
    return JDR_OK;
}

static JRESULT read_quant_tables(JDEC *jd, int len)
{
    while (len > 0) {
        int pq = in_byte(jd);
        if (pq < 0)
            return JDR_INP;
        /* A nonzero high half means 16-bit entries, which are refused. */
        if (pq >> 4)
            return JDR_FMT3;
        uint8_t *q = (uint8_t *)pool_take(jd, 64);
        if (!q)
            return JDR_MEM1;
        /* The values stay in zigzag order, as decode_block looks them up by scan position. */
        for (int i = 0; i < 64; ++i) {
            int v = in_byte(jd);
            if (v < 0)
                return JDR_INP;
            q[i] = (uint8_t)v;
        }
        jd->qt[pq & 3] = q;
        len -= 65;
    }
    return JDR_OK;
}

/* Start of scan: the tables are complete; takes the block buffers. */
static JRESULT start_scan(JDEC *jd)
{
    int n = in_byte(jd);
    /* The width is still 0 if no frame header came first, so such a scan is refused. */
    if (n != jd->ncomp || !jd->width)
        return JDR_FMT1;
    for (int c = 0; c < n; ++c) {
        (void)in_byte(jd);
        int t = in_byte(jd);
        jd->hdc[c] = (uint8_t)((t >> 4) & 1);
        jd->hac[c] = (uint8_t)(t & 1);
    }
    /* Three bytes with the spectral range and bit position, which baseline decoding has no use
       for. */
    in_byte(jd);
    in_byte(jd);
    in_byte(jd);
    /* Checking every table here lets decode_block use the pointers without testing them again. */
    for (int c = 0; c < n; ++c)
        if (!jd->qt[jd->qtid[c]] || !jd->huff[0][jd->hdc[c]] || !jd->huff[1][jd->hac[c]])
            return JDR_FMT1;
    /* With 2x2 sampling there are 4 luma and 2 chroma blocks, so mcubuf takes 6 * 64 * 2 = 768
       bytes and rgbbuf 4 * 64 * 2 = 512. */
    unsigned blocks = (unsigned)(jd->msx * jd->msy + (jd->ncomp == 3 ? 2 : 0));
    jd->mcubuf = (int16_t *)pool_take(jd, blocks * 64u * 2u);
    jd->rgbbuf = (uint16_t *)pool_take(jd, (unsigned)(jd->msx * jd->msy) * 64u * 2u);
    if (!jd->mcubuf || !jd->rgbbuf)
        return JDR_MEM1;
    return JDR_OK;
}

static JRESULT skip_segment(JDEC *jd, int len)
{
    while (len-- > 0)
        if (in_byte(jd) < 0)
            return JDR_INP;
    return JDR_OK;
}

/* A segment's marker after any fill bytes, and the length of its body. */
static JRESULT read_segment_head(JDEC *jd, int *marker, int *len)
{
    int m = in_byte(jd);
    if (m < 0)
        return JDR_INP;
    if (m != 0xFF)
        return JDR_FMT1;
    /* Any number of 0xFF fill bytes may precede the marker code. */
    do
        m = in_byte(jd);
    while (m == 0xFF);
    if (m < 0)
        return JDR_INP;
    *len = in_word(jd);
    /* The stored length counts its own two bytes, so 16 leaves a body of 14. The test also catches
       the -1 of a failed read. */
    if (*len < 2)
        return JDR_FMT1;
    *len -= 2;
    *marker = m;
    return JDR_OK;
}

/* Every segment before the scan; other coding processes are refused. */
static JRESULT read_segment(JDEC *jd, int m, int len)
{
    switch (m) {
    case 0xC0: return read_frame(jd, len);
    case 0xC1:
    case 0xC2:
    case 0xC3:
    case 0xC5:
    case 0xC6:
    case 0xC7:
    case 0xC9:
    case 0xCA:
    case 0xCB:
    case 0xCD:
    case 0xCE:
    case 0xCF: return JDR_FMT3;
    /* The Huffman marker lies among the frame markers, so it is handled apart from the refused
       ones above. */
    case 0xC4: return read_huffman_tables(jd, len);
    case 0xDB: return read_quant_tables(jd, len);
    /* The interval is counted in MCUs; 0 means no restarts. */
    case 0xDD: jd->rstint = (uint16_t)in_word(jd); return JDR_OK;
    /* Application data, comments and other unused segments are read past. */
    default: return skip_segment(jd, len);
    }
}

/* Reads everything up to the scan header and leaves the input at the first byte of coded data,
   where jd_decomp goes on. The pool must therefore stay untouched between the two calls. */
JRESULT jd_prepare(JDEC *jd, unsigned int (*infunc)(JDEC *, uint8_t *, unsigned int), void *pool, unsigned int sz_pool,
                   void *dev)
{
    /* Clears the table pointers and the frame size, whose zeros later mark what has not been read
       yet. */
    memset(jd, 0, sizeof *jd);
    jd->pool = (uint8_t *)pool;
    jd->sz_pool = sz_pool;
    jd->device = dev;
    jd->infunc = infunc;
    if (!infunc || !pool)
        return JDR_PAR;
    if (!(jd->inbuf = (uint8_t *)pool_take(jd, INBUF)))
        return JDR_MEM1;
    if (in_byte(jd) != 0xFF || in_byte(jd) != 0xD8)
        return JDR_FMT1;
    for (;;) {
        int m = 0, len = 0;
        JRESULT r = read_segment_head(jd, &m, &len);
        if (r != JDR_OK)
            return r;
        /* The scan marker ends the loop with success; a picture that ends earlier leaves through a
           read error. */
        if (m == 0xDA)
            return start_scan(jd);
        r = read_segment(jd, m, len);
        if (r != JDR_OK)
            return r;
    }
}

/* Delivers the coded data bit by bit, highest bit first. Returns -1 when the input ends. */
static int get_bit(JDEC *jd)
{
    if (!jd->bitcnt) {
        /* After a marker, further bits read as 0 until restart() clears it, so decoding can't run
           into the next segment. */
        if (jd->marker)
            return 0;
        int b = in_byte(jd);
        if (b < 0)
            return -1;
        /* A data byte of 0xFF is followed by a stuffed 0, which is dropped. Any other follower is
           a marker and is kept for restart(). */
        if (b == 0xFF) {
            int n = in_byte(jd);
            if (n != 0) {
                jd->marker = n;
                return 0;
            }
        }
        jd->bitbuf = (uint32_t)b;
        jd->bitcnt = 8;
    }
    --jd->bitcnt;
    return (int)((jd->bitbuf >> jd->bitcnt) & 1);
}

/* Reads n bits as an unsigned number; n = 0 takes no input and gives 0. */
static int get_bits(JDEC *jd, int n)
{
    int v = 0;
    while (n--) {
        int b = get_bit(jd);
        if (b < 0)
            return -1;
        v = v << 1 | b;
    }
    return v;
}

/* Canonical decoding: first is the smallest code of the current length and k the number of symbols
   with shorter codes. With no 1-bit code, one 2-bit code and two 3-bit codes, the bits 011 reach
   code 3 with first 2 and k 1, which gives the third symbol. Returns -1 at the end of input and -2
   if no code matches. */
static int huff(JDEC *jd, const uint8_t *t)
{
    int code = 0, first = 0, k = 0;
    for (int l = 0; l < 16; ++l) {
        int b = get_bit(jd);
        if (b < 0)
            return -1;
        code |= b;
        int cnt = t[l];
        if (code - first < cnt)
            return t[16 + k + code - first];
        k += cnt;
        first = (first + cnt) << 1;
        code <<= 1;
    }
    return -2;
}

/* The lower half of an n-bit range stands for negative values: with n = 3, 2 becomes -5 while 5
   stays 5. Size 0 means value 0. */
static int extend(int v, int n)
{
    return n && v < (1 << (n - 1)) ? v - (1 << n) + 1 : v;
}

/* Maps the scan position to row * 8 + column: position 2 gives 8, the first column of the second
   row. */
static const uint8_t zigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                   12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                   35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                   58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

/* cos((2x+1) u pi / 16) scaled by 4096, with the 1/sqrt(2) factor at u = 0 */
static const int16_t idct_c[8][8] = {
    {2896, 4017, 3784, 3406, 2896, 2276, 1567, 799},     {2896, 3406, 1567, -799, -2896, -4017, -3784, -2276},
    {2896, 2276, -1567, -4017, -2896, 799, 3784, 3406},  {2896, 799, -3784, -2276, 2896, 3406, -1567, -4017},
    {2896, -799, -3784, 2276, 2896, -3406, -1567, 4017}, {2896, -2276, -1567, 4017, -2896, -799, 3784, -3406},
    {2896, -3406, 1567, 799, -2896, 4017, -3784, 2276},  {2896, -4017, 3784, -3406, 2896, -2276, 1567, -799}};

/* Transforms the rows into tmp, then the columns back into blk. A block with just blk[0] = 80
   gives 56 after the first pass and 9 after the second, so every sample becomes 137. */
static void idct(int16_t *blk)
{
    int32_t tmp[64];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            int32_t s = 0;
            for (int u = 0; u < 8; ++u)
                s += (int32_t)idct_c[x][u] * blk[y * 8 + u];
            tmp[y * 8 + x] = s >> 12;
        }
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y) {
            int32_t s = 0;
            for (int v = 0; v < 8; ++v)
                s += (int32_t)idct_c[y][v] * tmp[v * 8 + x];
            int32_t p = (s >> 14) + 128; /* two 1/2 factors and the 4096 scale */
            /* Clamping keeps the samples in 0 to 255, the range the averaging and rgb565() work
               with. */
            blk[y * 8 + x] = (int16_t)(p < 0 ? 0 : (p > 255 ? 255 : p));
        }
}

static int decode_block(JDEC *jd, int c, int16_t *blk)
{
    const uint8_t *q = jd->qt[jd->qtid[c]];
    /* Coefficients skipped by zero runs or an early end of block are not written, so they must
       start at 0. */
    memset(blk, 0, 64 * sizeof(int16_t));
    int s = huff(jd, jd->huff[0][jd->hdc[c]]);
    /* Rejects both huff() errors and sizes above 11, the largest DC size in baseline data. */
    if (s < 0 || s > 11)
        return 0;
    int d = extend(get_bits(jd, s), s);
    /* The DC value is coded as the difference from the same component's previous block: prediction
       50 and difference -5 give 45. */
    jd->dcpred[c] = (int16_t)(jd->dcpred[c] + d);
    blk[0] = (int16_t)(jd->dcpred[c] * q[0]);
    for (int k = 1; k < 64;) {
        int rs = huff(jd, jd->huff[1][jd->hac[c]]);
        if (rs < 0)
            return 0;
        /* The high half is the number of zeros to skip and the low half the size of the next
           value: 0x23 skips two and reads 3 bits. */
        int r = rs >> 4, n = rs & 15;
        if (!n) {
            /* Size 0 with run 15 stands for 16 zeros; other runs end the block. */
            if (r != 15)
                break;
            k += 16;
            continue;
        }
        k += r;
        /* A run past the last coefficient would index outside zigzag and the block. */
        if (k > 63)
            return 0;
        blk[zigzag[k]] = (int16_t)(extend(get_bits(jd, n), n) * q[k]);
        ++k;
    }
    idct(blk);
    return 1;
}

static uint16_t rgb565(int y, int cb, int cr)
{
    /* Factors scaled by 65536: 91881 is 1.402. For y 128, cb 128 and cr 228, red is 268 before
       clamping, green 57 and blue 128, which packs to 0xF9D0. */
    int r = y + ((91881 * (cr - 128)) >> 16), g = y - ((22554 * (cb - 128) + 46802 * (cr - 128)) >> 16),
        b = y + ((116130 * (cb - 128)) >> 16);
    r = r < 0 ? 0 : (r > 255 ? 255 : r);
    g = g < 0 ? 0 : (g > 255 ? 255 : g);
    b = b < 0 ? 0 : (b > 255 ? 255 : b);
    return (uint16_t)((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

/* An MCU's size in pixels and in output pixels, its luma block count and
 * the scale step. */
typedef struct
{
    /* mw and mh are the MCU's full size and ow and oh its scaled size: 16 with step 4 gives 4. */
    int mw, mh, nl, step, ow, oh;
} McuShape;

/* Restart: drop the bit buffer and find the RSTn marker. */
static JRESULT restart(JDEC *jd)
{
    /* Bits left before the marker are padding. */
    jd->bitcnt = 0;
    /* If get_bit has already run into a marker, its bytes are consumed and there is nothing to
       search for. */
    if (!jd->marker) {
        int b;
        while ((b = in_byte(jd)) >= 0) {
            if (b != 0xFF)
                continue;
            int n = in_byte(jd);
            if (n >= 0xD0 && n <= 0xD7)
                break;
        }
        if (b < 0)
            return JDR_INP;
    }
    jd->marker = 0;
    /* DC differences start again from 0 after a restart; keeping the old predictions would shift
       the brightness and colour of what follows. */
    memset(jd->dcpred, 0, sizeof jd->dcpred);
    return JDR_OK;
}

/* The MCU's luma blocks, then Cb and Cr. */
static int decode_mcu(JDEC *jd, int nl)
{
    for (int k = 0; k < nl; ++k)
        if (!decode_block(jd, 0, jd->mcubuf + 64 * k))
            return 0;
    if (jd->ncomp == 3) {
        if (!decode_block(jd, 1, jd->mcubuf + 64 * nl) || !decode_block(jd, 2, jd->mcubuf + 64 * (nl + 1)))
            return 0;
    }
    return 1;
}

/* Averages each step x step square of the MCU into one RGB565 pixel. */
static void mcu_to_rgb(JDEC *jd, const McuShape *g)
{
    int mw = g->mw, mh = g->mh, nl = g->nl, step = g->step, ow = g->ow, oh = g->oh;
    for (int oy = 0; oy < oh; ++oy)
        for (int ox = 0; ox < ow; ++ox) {
            int sy = 0, scb = 0, scr = 0, n = 0;
            for (int dy = 0; dy < step && oy * step + dy < mh; ++dy)
                for (int dx = 0; dx < step && ox * step + dx < mw; ++dx) {
                    int x = ox * step + dx, y = oy * step + dy;
                    /* Luma blocks lie row by row. In a 2x2 MCU, x = 9 and y = 3 fall in block 1 at
                       offset 3 * 8 + 1 = 25. */
                    int blk = (y / 8) * jd->msx + x / 8;
                    sy += jd->mcubuf[64 * blk + (y % 8) * 8 + x % 8];
                    if (jd->ncomp == 3) {
                        /* Chroma has one 8x8 block for the whole MCU, so positions are scaled
                           down: x = 9 of 16 uses column 4. */
                        int cx = x * 8 / mw, cy = y * 8 / mh;
                        scb += jd->mcubuf[64 * nl + cy * 8 + cx];
                        scr += jd->mcubuf[64 * (nl + 1) + cy * 8 + cx];
                    }
                    ++n;
                }
            jd->rgbbuf[oy * ow + ox] = jd->ncomp == 3 ? rgb565(sy / n, scb / n, scr / n) : rgb565(sy / n, 128, 128);
        }
}

/* Hands the MCU at (bx, by) to the output function; 0 if it asks to stop. */
static int output_mcu(JDEC *jd, const McuShape *g, int bx, int by, int (*outfunc)(JDEC *, void *, JRECT *),
                      const JRECT *rect)
{
    int ow = g->ow, oh = g->oh, step = g->step;
    /* bounds in scaled picture pixels, cut at the picture's edge */
    int left = bx * ow, top = by * oh;
    /* Rounded up, so a part step at the edge still gets a pixel: width 100 at step 8 gives 13. */
    int pw = (jd->width + step - 1) / step, ph = (jd->height + step - 1) / step;
    int right = left + ow - 1, bottom = top + oh - 1;
    if (right >= pw)
        right = pw - 1;
    if (bottom >= ph)
        bottom = ph - 1;
    if (right < ow - 1 + left) { /* repack a cut block row by row */
        int cw = right - left + 1;
        /* Row 0 is already in place. With ow 16 and cw 4, row 1 moves from index 16 to 4. Going
           upwards reads each row before it can be overwritten, and memmove copes with overlap.
           Rows cut at the bottom need no move. */
        for (int r = 1; r <= bottom - top; ++r)
            memmove(jd->rgbbuf + r * cw, jd->rgbbuf + r * ow, (size_t)cw * 2);
    }
    /* The bounds are written into a copy, so the caller's rect stays unchanged. */
    JRECT out = *rect;
    out.left = (uint16_t)left;
    out.right = (uint16_t)right;
    out.top = (uint16_t)top;
    out.bottom = (uint16_t)bottom;
    return outfunc(jd, jd->rgbbuf, &out);
}

/* Continues where a successful jd_prepare stopped, so it can run once per prepare. scale 0 to 3
   divides the picture size by 1, 2, 4 or 8. */
JRESULT jd_decomp(JDEC *jd, int (*outfunc)(JDEC *, void *, JRECT *), uint8_t scale, JRECT *rect)
{
    if (scale > 3 || !outfunc || !rect)
        return JDR_PAR;
    McuShape g;
    g.mw = 8 * jd->msx;
    g.mh = 8 * jd->msy;
    g.nl = jd->msx * jd->msy;
    g.step = 1 << scale;
    g.ow = g.mw / g.step;
    g.oh = g.mh / g.step;
    if (g.ow < 1)
        g.ow = 1;
    if (g.oh < 1)
        g.oh = 1;
    /* Part MCUs at the right and bottom edges are coded in full, so the counts round up: width 100
       with 16-pixel MCUs needs 7. */
    int mx = (jd->width + g.mw - 1) / g.mw, my = (jd->height + g.mh - 1) / g.mh;
    unsigned mcus = 0;
    jd->scale = scale;
    for (int by = 0; by < my; ++by)
        for (int bx = 0; bx < mx; ++bx) {
            /* With an interval of 4 the restart comes before the fifth and ninth MCU, but not
               before the first. */
            if (jd->rstint && mcus && mcus % jd->rstint == 0 && restart(jd) != JDR_OK)
                return JDR_INP;
            ++mcus;
            /* MCUs decoded before a failure have already been handed to outfunc, so a failed
               picture may be partly drawn. */
            if (!decode_mcu(jd, g.nl))
                return JDR_FMT1;
            mcu_to_rgb(jd, &g);
            if (!output_mcu(jd, &g, bx, by, outfunc, rect))
                return JDR_INTR;
        }
    return JDR_OK;
}
