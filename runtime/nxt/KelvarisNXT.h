// Kelvaris NXT header for NBC builds of the brick: the names the studio's
// NXC offers (and its 2D runtime provides) that NBC's own headers lack.
#ifndef KELVARIS_NXT_H
#define KELVARIS_NXT_H

#ifndef LDR_EOF
#define LDR_EOF LDR_ENDOFFILE
#endif
#ifndef DRAW_OPT_CLEAR_EXCEPT_STATUS
// Clears the screen below the status line (the top 8 rows stay).
#define DRAW_OPT_CLEAR_EXCEPT_STATUS 0x0002
#endif

// A text log on the brick's file system, one line per entry.
byte __kv_log_handle;
bool __kv_log_open = false;

unsigned int LogOpen(string name)
{
    unsigned int size = 8192;
    unsigned int result = CreateFile(name, size, __kv_log_handle);
    if (result == LDR_FILEEXISTS) {
        result = OpenFileAppend(name, size, __kv_log_handle);
    }
    __kv_log_open = result == LDR_SUCCESS;
    return result;
}

unsigned int LogText(string text)
{
    unsigned int count;
    if (!__kv_log_open)
        return LDR_ILLEGALHANDLE;
    return WriteLnString(__kv_log_handle, text, count);
}

unsigned int LogNumber(float value)
{
    return LogText(NumToStr(value));
}

unsigned int LogValueAtTime(long time, float value)
{
    string line = StrCat(NumToStr(time), ";", NumToStr(value));
    return LogText(line);
}

unsigned int LogClose()
{
    if (!__kv_log_open)
        return LDR_ILLEGALHANDLE;
    __kv_log_open = false;
    return CloseFile(__kv_log_handle);
}

// The studio's link to a simulated robot; a real brick is always connected.
bool ConnectRobot()
{
    return true;
}

void DisconnectRobot()
{
}

// The nearest whole number, halves away from zero.
long RoundNumber(float value)
{
    if (value < 0)
        return -(value * -1 + 0.5);
    return value + 0.5;
}

#endif
