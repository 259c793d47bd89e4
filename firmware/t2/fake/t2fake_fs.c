/* An in-memory FAT volume: files a test adds, read-only. */
#include "t2fake_internal.h"
#include <string.h>

/* Keeps up to sixteen named byte blocks in a table and answers the FatFs calls from it.
   t2fake_fs_add fills the table, f_open looks an entry up by exact name and ties it to the FIL,
   and f_read and f_lseek then move through its bytes by the position in fptr. */
typedef struct
{
    char name[64];
    const uint8_t *data;
    size_t len;
} FakeFile;
static FakeFile files[16];
static int nfiles;
void t2fake_fs_add(const char *name, const uint8_t *data, size_t len)
{
    if (nfiles >= 16)
        return;
    strncpy(files[nfiles].name, name, sizeof files[nfiles].name - 1);
    /* Only the address is kept, so the caller's bytes must stay in place until the last read. */
    files[nfiles].data = data;
    files[nfiles].len = len;
    ++nfiles;
}
void t2fake_fs_clear(void)
{
    nfiles = 0;
}
FRESULT f_mount(FATFS *fs, const TCHAR *path, BYTE opt)
{
    (void)fs;
    (void)path;
    (void)opt;
    return FR_OK;
}
FRESULT f_open(FIL *fp, const TCHAR *path, BYTE mode)
{
    (void)mode;
    for (int i = 0; i < nfiles; ++i)
        if (strcmp(files[i].name, path) == 0) {
            memset(fp, 0, sizeof *fp);
            fp->obj = &files[i];
            fp->fsize = (DWORD)files[i].len;
            return FR_OK;
        }
    return FR_NO_FILE;
}
FRESULT f_read(FIL *fp, void *buff, UINT btr, UINT *br)
{
    FakeFile *f = (FakeFile *)fp->obj;
    if (!f)
        return FR_INVALID_OBJECT;
    /* Near the end the request is cut short: with len 10 and fptr 8, asking for 5 bytes yields 2,
       and the next call yields 0, still with FR_OK. */
    size_t left = fp->fptr < f->len ? f->len - fp->fptr : 0, n = btr < left ? btr : left;
    memcpy(buff, f->data + fp->fptr, n);
    fp->fptr += (DWORD)n;
    *br = (UINT)n;
    return FR_OK;
}
FRESULT f_lseek(FIL *fp, DWORD ofs)
{
    if (!fp->obj)
        return FR_INVALID_OBJECT;
    fp->fptr = ofs > fp->fsize ? fp->fsize : ofs;
    return FR_OK;
}
FRESULT f_close(FIL *fp)
{
    fp->obj = 0;
    return FR_OK;
}
