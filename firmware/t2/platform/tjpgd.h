/* Baseline JPEG decoder kit interface: prepare from an input function into a
 * work pool, then decompress block by block into an output function. */
#ifndef T2_TJPGD_H
#define T2_TJPGD_H
#include <stdint.h>
#ifdef __cplusplus
extern "C" {
#endif
typedef enum { JDR_OK = 0, JDR_INTR, JDR_INP, JDR_MEM1, JDR_MEM2, JDR_PAR, JDR_FMT1, JDR_FMT2, JDR_FMT3 } JRESULT;
/* Block bounds in scaled picture pixels plus the placement handed to jd_decomp. */
typedef struct
{
    uint16_t left, right, top, bottom;
    int32_t xstart, ystart;
} JRECT;
typedef struct JDEC JDEC;
struct JDEC
{
    uint16_t width, height;  /* picture size in pixels */
    uint8_t ncomp, msx, msy; /* components and MCU size in blocks */
    uint8_t scale;
    void *device; /* handed to the input function */
    uint8_t *pool;
    unsigned int sz_pool;
    unsigned int (*infunc)(JDEC *, uint8_t *, unsigned int);
    uint8_t *inbuf;
    unsigned int inlen, inpos;
    uint32_t bitbuf;
    int bitcnt;
    int marker;
    uint8_t *qt[4];      /* quantisation tables, 64 entries each */
    uint8_t *huff[2][2]; /* [dc/ac][id]: 16 counts then values */
    uint8_t qtid[3], hdc[3], hac[3], hs[3], vs[3];
    int16_t dcpred[3];
    uint16_t rstint;
    int16_t *mcubuf;
    uint16_t *rgbbuf;
};
JRESULT jd_prepare(JDEC *jd, unsigned int (*infunc)(JDEC *, uint8_t *, unsigned int), void *pool, unsigned int sz_pool,
                   void *dev);
JRESULT jd_decomp(JDEC *jd, int (*outfunc)(JDEC *, void *, JRECT *), uint8_t scale, JRECT *rect);
#ifdef __cplusplus
}
#endif
#endif
