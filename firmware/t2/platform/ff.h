/* FAT file system interface (pre-R0.13 code-page hook style) used by the T2 library. */
#ifndef T2_FF_H
#define T2_FF_H
#include <stdint.h>
#ifdef __cplusplus
extern "C" {
#endif
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef uint16_t WCHAR;
typedef char TCHAR;
typedef enum {
    FR_OK = 0,
    FR_DISK_ERR,
    FR_INT_ERR,
    FR_NOT_READY,
    FR_NO_FILE,
    FR_NO_PATH,
    FR_INVALID_NAME,
    FR_DENIED,
    FR_EXIST,
    FR_INVALID_OBJECT,
    FR_WRITE_PROTECTED,
    FR_INVALID_DRIVE,
    FR_NOT_ENABLED,
    FR_NO_FILESYSTEM
} FRESULT;
typedef struct
{
    BYTE fs_type;
    BYTE drv;
    WORD id;
    DWORD reserved[8];
} FATFS;
typedef struct
{
    FATFS *fs;
    WORD id;
    BYTE flag;
    BYTE err;
    DWORD fptr;
    DWORD fsize;
    void *obj;
} FIL;
#define FA_READ 0x01
#define FA_OPEN_EXISTING 0x00
FRESULT f_mount(FATFS *fs, const TCHAR *path, BYTE opt);
FRESULT f_open(FIL *fp, const TCHAR *path, BYTE mode);
FRESULT f_read(FIL *fp, void *buff, UINT btr, UINT *br);
FRESULT f_lseek(FIL *fp, DWORD ofs);
FRESULT f_close(FIL *fp);
/* Code-page hooks that the file system calls for long names. */
WCHAR ff_convert(WCHAR chr, UINT dir);
WCHAR ff_wtoupper(WCHAR chr);
#ifdef __cplusplus
}
#endif
#endif
