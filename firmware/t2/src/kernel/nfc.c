/* NFC card records: descrambling and display. */
uint8_t NFCRecBuf[14];
uint8_t Encryption_Num = 255;

/* The library's own scrambling table; cards written by the matching writer only. */
static const uint8_t nfc_table[64] = {0x3A, 0xC5, 0x17, 0x8E, 0x61, 0xF2, 0x0B, 0x94, 0x2D, 0xB6, 0x4F, 0xD8, 0x73,
                                      0x1C, 0xA5, 0x5E, 0xE7, 0x80, 0x39, 0xC2, 0x6B, 0x14, 0x9D, 0x46, 0xFF, 0x28,
                                      0xB1, 0x5A, 0x03, 0x8C, 0x35, 0xDE, 0x67, 0x10, 0xA9, 0x52, 0xEB, 0x74, 0x0D,
                                      0x96, 0x3F, 0xC8, 0x71, 0x1A, 0xA3, 0x4C, 0xF5, 0x9E, 0x27, 0xB0, 0x59, 0xE2,
                                      0x8B, 0x34, 0xDD, 0x66, 0x0F, 0x98, 0x41, 0xCA, 0x73, 0x2C, 0xB5, 0x5E};

static uint8_t rotl8(uint8_t v, unsigned r)
{
    r &= 7;
    return (uint8_t)((v << r) | (v >> ((8 - r) & 7)));
}

uint8_t SetEncryptorByte1(uint8_t offest, uint8_t data, uint8_t F)
{
    uint8_t k = nfc_table[offest & 63];
    return (uint8_t)(rotl8((uint8_t)(data ^ k), (unsigned)(F + offest)) + F);
}

uint8_t GetDecryptionByte1(uint8_t offest, uint8_t data, uint8_t F)
{
    uint8_t k = nfc_table[offest & 63];
    unsigned r = (unsigned)(F + offest) & 7;
    return (uint8_t)(rotl8((uint8_t)(data - F), (8 - r) & 7) ^ k);
}

static void nfc_text(uint16_t x, uint16_t y, const char *s)
{
    LCD_String((uint8_t)x, y, s, 0xFFE0, 0, 0);
}
static void nfc_num(uint16_t x, uint16_t y, int32_t v, uint16_t size)
{
    LCD_DisplayNum(x, y, v, 0xFFE0, 0, size);
}

/* GBK texts of the record labels. */
#define NFC_WRITE_TIME "\xD0\xB4\xC8\xEB\xCA\xB1\xBC\xE4\xB3\xC9\xB9\xA6"
#define NFC_WRITE_CITY "\xD0\xB4\xC8\xEB\xB3\xC7\xCA\xD0\xB3\xC9\xB9\xA6"
#define NFC_WRITE_EVENT "\xD0\xB4\xC8\xEB\xC8\xFC\xCF\xEE\xC4\xEA\xB7\xDD\xB3\xC9\xB9\xA6"
#define NFC_TIME_HI "\xCA\xB1\xBC\xE4\xB8\xDF\xD7\xD6\xBD\xDA="
#define NFC_TIME_LO "\xCA\xB1\xBC\xE4\xB5\xCD\xD7\xD6\xBD\xDA="
#define NFC_CITY_HI "\xB3\xC7\xCA\xD0\xB8\xDF\xD7\xD6\xBD\xDA="
#define NFC_CITY_LO "\xB3\xC7\xCA\xD0\xB5\xCD\xD7\xD6\xBD\xDA="
#define NFC_EVENT "\xC8\xFC\xCF\xEE="
#define NFC_YEAR "\xC4\xEA\xB7\xDD="

/* The record's twelve descrambled bytes, and its last six as text. */
static void nfc_descramble(uint8_t P[12], char T[7])
{
    uint8_t k = Encryption_Num;
    uint8_t F = nfc_table[(k + 11) & 63];
    for (int i = 0; i < 12; ++i)
        P[i] = GetDecryptionByte1((uint8_t)((k + i) & 63), NFCRecBuf[2 + i], F);
    memcpy(T, P + 6, 6);
    T[6] = 0;
}

/* Three little-endian words, shown high word first. */
static void nfc_show_uid(const uint8_t P[12])
{
    uint32_t u[3];
    for (int w = 0; w < 3; ++w)
        u[w] = (uint32_t)P[4 * w] | (uint32_t)P[4 * w + 1] << 8 | (uint32_t)P[4 * w + 2] << 16
               | (uint32_t)P[4 * w + 3] << 24;
    nfc_text(0, 60, "UID=");
    nfc_num(35, 60, (int32_t)u[2], 0x9048);
    nfc_num(100, 60, (int32_t)u[1], 0x9048);
    nfc_num(165, 60, (int32_t)u[0], 0x9048);
}

/* Each field pair takes two lines from y down. */
static void nfc_show_time(const uint8_t P[12], uint16_t y)
{
    nfc_text(0, y, NFC_TIME_HI);
    nfc_num(90, y, P[4], 194);
    nfc_text(0, (uint16_t)(y + 20), NFC_TIME_LO);
    nfc_num(90, (uint16_t)(y + 20), P[5], 194);
}
static void nfc_show_city(const uint8_t P[12], uint16_t y)
{
    nfc_text(0, y, NFC_CITY_HI);
    nfc_num(90, y, P[2], 194);
    nfc_text(0, (uint16_t)(y + 20), NFC_CITY_LO);
    nfc_num(90, (uint16_t)(y + 20), P[3], 194);
}
static void nfc_show_event(const uint8_t P[12], uint16_t y)
{
    nfc_text(0, y, NFC_EVENT);
    nfc_num(40, y, P[0], 194);
    nfc_text(0, (uint16_t)(y + 20), NFC_YEAR);
    nfc_num(40, (uint16_t)(y + 20), P[1], 194);
}

uint16_t NFCShow(void)
{
    uint8_t P[12];
    char T[7];
    nfc_descramble(P, T);
    uint16_t r = 1;
    switch (NFCRecBuf[0]) {
    case 0x81:
        nfc_text(0, 20, "Model=");
        nfc_text(50, 20, T);
        break;
    case 0x82:
        nfc_text(0, 40, "Version=");
        nfc_text(70, 40, T);
        break;
    case 0x83: nfc_show_uid(P); break;
    case 0x84:
        nfc_show_time(P, 80);
        nfc_show_city(P, 120);
        nfc_show_event(P, 160);
        break;
    case 0x87:
        nfc_text(0, 20, NFC_WRITE_TIME);
        nfc_show_time(P, 40);
        break;
    case 0x88:
        nfc_text(0, 80, NFC_WRITE_CITY);
        nfc_show_city(P, 100);
        break;
    case 0x89:
        nfc_text(0, 140, NFC_WRITE_EVENT);
        nfc_show_event(P, 160);
        break;
    case 0x91: break;
    case 0xF1:
    case 0xF2:
    case 0xF3: r = 2; break;
    case 0xFF: r = 3; break;
    default: return 0;
    }
    Encryption_Num = NFCRecBuf[1];
    return r;
}
