/* Library member tldlist: a caller-owned list of 128 number or text slots. */
#include "t2internal.h"

#define LIST_SLOTS 128
/* A slot holds 0 when empty, a number from 1 to 99999, or, above that, the address of a text. */
#define LIST_MAX_NUMBER 99999u
double d_temp;

static int is_text(uintptr_t v)
{
    return v > LIST_MAX_NUMBER;
}
/* Wipes the text itself, not just the slot, so a stored text must be writable for n bytes. */
static void clear_text(uintptr_t v, size_t n)
{
    if (is_text(v))
        memset((void *)v, 0, n);
}
/* Out-of-range positions become -1 or 128 before the cast, which then drops the fraction: 2.9
   gives 2, -0.5 gives -1. */
static int pos_of(double num)
{
    return num < 0 ? -1 : (num >= LIST_SLOTS ? LIST_SLOTS : (int)num);
}

/* Fills the first empty slot, which may be a gap in the middle. Returns 1 when the list is full. */
int List_Append(uintptr_t *p, uintptr_t data)
{
    for (int i = 0; i < LIST_SLOTS; ++i)
        if (!p[i]) {
            p[i] = data;
            return 0;
        }
    return 1;
}

int List_Insert(uintptr_t *p, double num, uintptr_t data)
{
    int n = pos_of(num);
    if (n < 0 || n > 127)
        return 1;
    uintptr_t carry = data;
    /* Each entry moves up one slot until an empty one absorbs the last: 5, 7, 0 with 9 inserted at
       0 becomes 9, 5, 7. */
    for (int i = n; i < LIST_SLOTS; ++i) {
        uintptr_t old = p[i];
        p[i] = carry;
        if (!old)
            return 0;
        carry = old;
    }
    return 0; /* the entry carried out of slot 127 is dropped */
}

int List_Replace(uintptr_t *p, double num, uintptr_t data)
{
    int n = pos_of(num);
    if (n < 0 || n >= LIST_SLOTS)
        return 1;
    clear_text(p[n], 128);
    p[n] = data;
    return 0;
}

int List_Change(uintptr_t *p, int desc, int src)
{
    if (desc < 0 || src < 0 || desc > 127 || src >= LIST_SLOTS)
        return 1;
    if (p[desc] || p[src]) {
        uintptr_t t = p[desc];
        p[desc] = p[src];
        p[src] = t;
    }
    return 0;
}

int List_Delete_One(uintptr_t *p, double num)
{
    int n = pos_of(num);
    if (n < 0 || n >= LIST_SLOTS)
        return 1;
    if (!p[n])
        return 0;
    clear_text(p[n], 128);
    int i = n;
    /* Closes the gap up to the next empty slot: deleting position 1 of 5, 7, 9, 0 leaves 5, 9, 0. */
    while (i + 1 < LIST_SLOTS && p[i + 1]) {
        p[i] = p[i + 1];
        ++i;
    }
    p[i] = 0;
    return 0;
}

int List_Delete_All(uintptr_t *p)
{
    for (int i = 0; i < LIST_SLOTS; ++i) {
        clear_text(p[i], 64);
        p[i] = 0;
    }
    return 0;
}

/* Every result has the type double *, but a text slot, an empty slot and a bad position return
   character data. A number is handed over through d_temp, which the next number lookup overwrites. */
double *List_Find_Data(uintptr_t *p, double num)
{
    static const char beyond[] = "\xE8\xB6\x85\xE8\xBF\x87\xE6\x95\xB0\xE6\x8D\xAE\xE8\x8C\x83\xE5\x9B\xB4";
    static const char empty[] = "\xE9\x87\x8C\xE9\x9D\xA2\xE6\xB2\xA1\xE6\x9C\x89\xE6\x95\xB0\xE6\x8D\xAE";
    int n = pos_of(num);
    if (n < 0 || n > 127)
        return (double *)(uintptr_t)beyond;
    if (!p[n])
        return (double *)(uintptr_t)empty;
    if (!is_text(p[n])) {
        d_temp = (double)p[n];
        p[n] = (uintptr_t)&d_temp;
        return &d_temp;
    }
    return (double *)p[n];
}

/* An equal slot value wins over an equal text, even one in an earlier slot. Searching for 0 finds
   the first empty slot. */
int List_Find_Num(uintptr_t *p, uintptr_t data)
{
    for (int i = 0; i < LIST_SLOTS; ++i)
        if (p[i] == data)
            return i;
    if (is_text(data))
        for (int i = 0; i < LIST_SLOTS; ++i)
            if (is_text(p[i]) && strcmp((const char *)p[i], (const char *)data) == 0)
                return i;
    return -1;
}

int List_Include_Data(uintptr_t *p, uintptr_t data)
{
    for (int i = 0; i < LIST_SLOTS; ++i) {
        if (p[i] == data)
            return 1;
        /* A part of a stored text is enough: "bc" is found in "abcd". */
        if (is_text(data) && is_text(p[i]) && strstr((const char *)p[i], (const char *)data))
            return 1;
    }
    return 0;
}

int List_Find_Node(uintptr_t *p)
{
    int n = 0;
    for (int i = 0; i < LIST_SLOTS; ++i)
        n += p[i] != 0;
    return n;
}

void List_Display(uintptr_t *p)
{
    (void)p;
}
