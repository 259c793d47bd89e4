/* Text matching helpers. */
char strposCAT[50];
char strposCPY[2];

int CharCmp(char c1, char c2)
{
    if (c1 == c2)
        return 1;
    int a = (unsigned char)c1, b = (unsigned char)c2;
    if (((a >= 'a' && a <= 'z') || (a >= 'A' && a <= 'Z')) && (a - b == 32 || b - a == 32))
        return 1;
    return 0;
}

/* Returns 0 for equal strings, -1 for no match, and otherwise the share of str1 that str2 covers,
   in percent. "SPEED" against "pee" gives 100 * 3 / 5 = 60. */
int StrCmp(const char *str1, const char *str2)
{
    if (str1 == str2)
        return 0;
    size_t n1 = strlen(str1), n2 = strlen(str2);
    if (n1 < n2)
        return -1;
    if (n2 == 0)
        return -1;
    for (size_t i = 0; i + n2 <= n1; ++i) {
        size_t j = 0;
        while (j < n2 && CharCmp(str1[i + j], str2[j]))
            ++j;
        if (j == n2)
            return n1 == n2 ? 0 : (int)(100 * n2 / n1);
    }
    return -1;
}

/* Joined text, cut to fit the 50-byte result buffer. */
char *strcon(const char *str1, const char *str2)
{
    size_t n = 0;
    /* Clearing the whole buffer supplies the terminator. It also wipes an argument that points
       into strposCAT, so results cannot be chained. */
    memset(strposCAT, 0, sizeof strposCAT);
    while (*str1 && n < sizeof strposCAT - 1)
        strposCAT[n++] = *str1++;
    while (*str2 && n < sizeof strposCAT - 1)
        strposCAT[n++] = *str2++;
    return strposCAT;
}

/* num counts from 1 and is clamped to the string. The result sits in a shared buffer that the next
   call overwrites. */
char *strpos(const char *str1, int num)
{
    int n = (int)strlen(str1);
    strposCPY[0] = 0;
    strposCPY[1] = 0;
    if (n == 0)
        return strposCPY;
    if (num > n)
        num = n;
    if (num < 1)
        num = 1;
    strposCPY[0] = str1[num - 1];
    return strposCPY;
}

/* Case matters here, and an empty str2 matches. */
uint8_t strcom(const char *str1, const char *str2)
{
    return strstr(str1, str2) != 0;
}
