/* Library member btmodule: the JDY-16 Bluetooth module on USART3. */
#include "t2internal.h"

/* Receives bytes by interrupt and uses them in two ways at once: as raw text in BTRevbuf, which
   the AT command routines search for replies, and as binary frames gathered in BTcmdbuf, whose
   payloads are copied to globals for polling readers. Both uses share BTpos, so clearing the text
   also moves the point where the frame search resumes. A timer interrupt ages out the joystick and
   string payloads when no fresh ones arrive. BlueTH_Init must run before anything is sent. Port E
   pin 14 switches the module's mode and pin 15 reports the link. */
UART_HandleTypeDef uart3_handler;
uint8_t Bluetooth_init;
volatile uint8_t BTRevbuf[4196];
/* Index of the next byte to store. The receive interrupt advances it, while the command routines
   reset it to start with an empty buffer. */
volatile uint16_t BTpos;
volatile uint8_t BTcmdbuf[30];
/* State 0 looks for a frame header and state 1 collects the frame; bt_pos is the next free index
   in BTcmdbuf. */
volatile uint8_t g_BTCmdStat, bt_pos;
volatile uint32_t PhoneControl;
volatile uint8_t Dxu2DxuBTData[12];
volatile char InRx_Srting[14];
volatile uint8_t BTroker2DxuData[16];
/* Ages counted in TIM9 updates. Accepting a fresh payload sets the matching counter back to 0. */
volatile uint32_t BTRokerflag, Voiceflag;
TIM_HandleTypeDef RockerTIM;
uint8_t RockerTimInitFlag;
volatile uint16_t NewInRxSrting;
char g_devname[18], g_MAC[13], BTName[20];
uint8_t BTName_flag, BTMode = 2;
/* Frame template: two header bytes, the total length 0x14 (20), 0xE8, then type 0x12. Only byte 5
   is changed before sending, and the receiver's 0x12 case copies from index 5, so the byte arrives
   in Dxu2DxuBTData[0]. */
uint8_t BTData[20] = {0x56, 0xAB, 0x14, 0xE8, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xCF};

#define BT_BUF 4196u

/* Only the first call has any effect; a later call returns 1 without applying its baud value. */
uint8_t BlueTH_Init(uint32_t baud)
{
    GPIO_InitTypeDef g;
    if (Bluetooth_init)
        return 1;
    Bluetooth_init = 1;
    __HAL_RCC_USART3_CLK_ENABLE();
    __HAL_RCC_GPIOB_CLK_ENABLE();
    __HAL_RCC_GPIOE_CLK_ENABLE();
    SysUSARTISRFunInit(0);
    g.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
    g.Alternate = 0;
    g.Pin = GPIO_PIN_15;
    g.Mode = GPIO_MODE_INPUT;
    g.Pull = GPIO_NOPULL;
    HAL_GPIO_Init(GPIOE, &g);
    g.Pin = GPIO_PIN_14;
    g.Mode = GPIO_MODE_OUTPUT_PP;
    g.Pull = GPIO_PULLUP;
    HAL_GPIO_Init(GPIOE, &g);
    g.Pin = GPIO_PIN_10 | GPIO_PIN_11;
    g.Mode = GPIO_MODE_AF_PP;
    g.Pull = GPIO_PULLUP;
    g.Alternate = GPIO_AF7_USART3;
    HAL_GPIO_Init(GPIOB, &g);
    uart3_handler.Instance = USART3;
    uart3_handler.Init.BaudRate = baud;
    uart3_handler.Init.WordLength = UART_WORDLENGTH_8B;
    uart3_handler.Init.StopBits = UART_STOPBITS_1;
    uart3_handler.Init.Parity = UART_PARITY_NONE;
    uart3_handler.Init.HwFlowCtl = UART_HWCONTROL_NONE;
    uart3_handler.Init.Mode = UART_MODE_TX_RX;
    uart3_handler.Init.OverSampling = UART_OVERSAMPLING_16;
    HAL_UART_Init(&uart3_handler);
    HAL_NVIC_SetPriority(USART3_IRQn, 0, 1);
    HAL_NVIC_EnableIRQ(USART3_IRQn);
    /* Byte reception is switched on after the UART and its vector are set up, because the handler
       reads through uart3_handler. */
    __HAL_UART_ENABLE_IT(&uart3_handler, UART_IT_RXNE);
    /* Pin 14 was made an output above; this turns it into a floating input, the resting state for
       data mode. */
    BTMODULE_SetATmode(0);
    return 1;
}

/* Changes only the output level, so it acts on the pin only while that is configured as an output.
   BTMODULE_SetATmode changes the pin's direction as well. */
void BlueTH_SetATmode(uint8_t stat)
{
    HAL_GPIO_WritePin(GPIOE, GPIO_PIN_14, stat ? GPIO_PIN_RESET : GPIO_PIN_SET);
}

void BTMODULE_SetATmode(uint8_t stat)
{
    GPIO_InitTypeDef g;
    g.Pin = GPIO_PIN_14;
    g.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
    g.Alternate = 0;
    if (stat) {
        g.Mode = GPIO_MODE_OUTPUT_PP;
        g.Pull = GPIO_PULLDOWN;
        HAL_GPIO_Init(GPIOE, &g);
        HAL_GPIO_WritePin(GPIOE, GPIO_PIN_14, GPIO_PIN_RESET);
    } else {
        g.Mode = GPIO_MODE_INPUT;
        g.Pull = GPIO_NOPULL;
        HAL_GPIO_Init(GPIOE, &g);
    }
}

uint8_t BlueTH_IsConnect(void)
{
    return (uint8_t)HAL_GPIO_ReadPin(GPIOE, GPIO_PIN_15);
}
uint8_t BTMODULE_IsConnect(void)
{
    return BlueTH_IsConnect();
}
/* Busy loop that keeps the processor occupied. The product is 32 bits wide, so n above 409044
   wraps round to a shorter wait. */
void Btdelayms(uint32_t n)
{
    T2_SPIN(n * 10500u);
}

/* Blocks for up to 500 ms while the frame goes out. Without a link the byte is stored in the
   template but not sent. */
void BluetoothSendData(uint8_t data)
{
    BTData[5] = data;
    HAL_GPIO_WritePin(GPIOE, GPIO_PIN_14, GPIO_PIN_SET);
    if (BlueTH_IsConnect())
        HAL_UART_Transmit(&uart3_handler, BTData, 20, 500);
}

/* Returns the latest byte without consuming it, so repeated calls give the same value until
   another 0x12 frame arrives. */
uint8_t BluetoothReceiveData(void)
{
    return Dxu2DxuBTData[0];
}
uint32_t BluetoothPhoneControl(void)
{
    return PhoneControl;
}

/* Compares the last received string with str and returns StrCmp's result, or -1 if nothing is
   marked as new. A string counts as new once a zero byte is found in positions 1 to 13. A mismatch
   leaves the mark in place, so the caller can test further candidates against the same text. */
int16_t ReadComVoiceResult(const char *str)
{
    char text[15];
    RockerDelayTimInit();
    for (int i = 1; i <= 13; ++i)
        if (InRx_Srting[i] == 0) {
            NewInRxSrting = 1;
            break;
        }
    if (!NewInRxSrting)
        return -1;
    for (int i = 0; i < 14; ++i)
        text[i] = InRx_Srting[i];
    /* The 14 copied bytes may contain no zero, hence the fifteenth place for a terminator. */
    text[14] = 0;
    int r = StrCmp(text, str);
    if (r != -1)
        NewInRxSrting = 0;
    return (int16_t)r;
}

void RockerDelayTimInit(void)
{
    if (RockerTimInitFlag)
        return;
    RockerTimInitFlag = 1;
    __HAL_RCC_TIM9_CLK_ENABLE();
    RockerISRFunInit();
    RockerTIM.Instance = TIM9;
    /* One update takes 8400 * 21 timer clocks; with a 168 MHz timer clock that is 1.05 ms. */
    RockerTIM.Init.Prescaler = 8399;
    RockerTIM.Init.Period = 20;
    RockerTIM.Init.CounterMode = TIM_COUNTERMODE_UP;
    RockerTIM.Init.ClockDivision = TIM_CLOCKDIVISION_DIV1;
    HAL_TIM_Base_Init(&RockerTIM);
    HAL_NVIC_SetPriority(TIM1_BRK_TIM9_IRQn, 1, 0);
    HAL_NVIC_EnableIRQ(TIM1_BRK_TIM9_IRQn);
    HAL_TIM_Base_Start_IT(&RockerTIM);
}

void RockerDelay_ISR(void)
{
    if (!__HAL_TIM_GET_FLAG(&RockerTIM, TIM_FLAG_UPDATE))
        return;
    ++BTRokerflag;
    ++Voiceflag;
    /* The count is raised first and compared with >, so the joystick data is wiped on the 151st
       update without a fresh frame, and the string below on the 101st. */
    if (BTRokerflag > 150) {
        BTRokerflag = 0;
        for (int i = 0; i < 16; ++i)
            BTroker2DxuData[i] = 0;
    }
    if (Voiceflag > 100) {
        Voiceflag = 0;
        for (int i = 0; i < 14; ++i)
            InRx_Srting[i] = 0;
    }
    __HAL_TIM_CLEAR_FLAG(&RockerTIM, TIM_FLAG_UPDATE);
}

static int bt_head(uint8_t a, uint8_t b)
{
    return (a == 0x56 || a == 0x86) && b == 0xAB;
}

/* Handles one byte per call. The position is worked on in the local p and written back once at the
   end, so each branch only has to choose which index counts as the last one used. */
void BlueTH_RX_ISR(void)
{
    if (!__HAL_UART_GET_FLAG(&uart3_handler, UART_FLAG_RXNE))
        return;
    __HAL_UART_CLEAR_FLAG(&uart3_handler, UART_FLAG_RXNE);
    uint8_t d = (uint8_t)(uart3_handler.Instance->DR & 0xFF);
    uint16_t p = BTpos;
    BTRevbuf[p] = d;
    if (p >= 2) {
        /* A header is recognised one byte late, when the length byte arrives. The three bytes are
           moved to the start of BTRevbuf and p becomes 2, so the rest of the frame follows from
           index 3. */
        if (g_BTCmdStat == 0 && bt_head(BTRevbuf[p - 2], BTRevbuf[p - 1])) {
            BTcmdbuf[0] = BTRevbuf[p - 2];
            BTcmdbuf[1] = BTRevbuf[p - 1];
            BTcmdbuf[2] = d;
            BTRevbuf[0] = BTcmdbuf[0];
            BTRevbuf[1] = BTcmdbuf[1];
            BTRevbuf[2] = d;
            p = 2;
            bt_pos = 3;
            g_BTCmdStat = 1;
        } else if (g_BTCmdStat == 1) {
            if (bt_pos >= sizeof BTcmdbuf) {
                g_BTCmdStat = 0; /* longer than the command buffer: dropped */
            } else {
                BTcmdbuf[bt_pos++] = d;
                /* Joystick frames are 16 bytes with a 5 in the third place and 0xCF at the end.
                   The test looks at the last 16 bytes: with bt_pos at 16 the 5 is at index 2 and
                   copying starts at index 0. It comes before the length test because the third
                   byte here is 5, not the frame's size. */
                if (bt_pos >= 16 && BTcmdbuf[bt_pos - 14] == 5 && d == 0xCF) {
                    for (int i = 0; i < 16; ++i)
                        BTroker2DxuData[i] = BTcmdbuf[bt_pos - 16 + i];
                    BTRokerflag = 0;
                    g_BTCmdStat = 0;
                    p = 0;
                } else if (bt_pos >= BTcmdbuf[2] && BTcmdbuf[3] == 0xE8) {
                    switch (BTcmdbuf[4]) {
                    case 0x10:
                        /* Most significant byte first: 01 02 03 04 becomes 0x01020304. */
                        PhoneControl = (uint32_t)BTcmdbuf[5] << 24 | (uint32_t)BTcmdbuf[6] << 16
                                       | (uint32_t)BTcmdbuf[7] << 8 | BTcmdbuf[8];
                        break;
                    case 0x12:
                        for (int i = 0; i < 12; ++i)
                            Dxu2DxuBTData[i] = BTcmdbuf[5 + i];
                        break;
                    case 0x14:
                        for (int i = 0; i < 14; ++i)
                            InRx_Srting[i] = (char)BTcmdbuf[5 + i];
                        Voiceflag = 0;
                        break;
                    default: break;
                    }
                    g_BTCmdStat = 0;
                    /* The increment at the end makes this 1, so the next byte is stored at index
                       1. */
                    p = 0;
                }
            }
        }
    }
    /* Wraps to 0 after index 4195, the last one in the buffer. */
    BTpos = (uint16_t)((uint32_t)p + 1u >= BT_BUF ? 0 : p + 1);
}

/* Appends CR and LF and sends without a terminating zero. Text over 38 characters is cut so that
   both still fit in the 40-byte buffer; limit is the timeout in milliseconds. */
static void bt_send(const char *s, uint32_t limit)
{
    uint8_t buf[40];
    size_t n = strlen(s);
    if (n > sizeof buf - 2)
        n = sizeof buf - 2;
    memcpy(buf, s, n);
    buf[n++] = '\r';
    buf[n++] = '\n';
    HAL_UART_Transmit(&uart3_handler, buf, (uint16_t)n, limit);
}

/* Text search over the received bytes up to the write position. */
static int bt_find(const char *s)
{
    /* The end position is read once, so bytes that arrive during the search wait for the next
       call. Returns the index of the first match, or -1. */
    size_t n = strlen(s);
    uint16_t end = BTpos;
    for (uint32_t i = 0; i + n <= end; ++i) {
        size_t j = 0;
        while (j < n && BTRevbuf[i + j] == (uint8_t)s[j])
            ++j;
        if (j == n)
            return (int)i;
    }
    return -1;
}

/* Zeroes only the part filled since the last reset, then starts again at index 0. */
static void bt_clear(void)
{
    uint16_t end = BTpos;
    for (uint32_t i = 0; i < end && i < BT_BUF; ++i)
        BTRevbuf[i] = 0;
    BTpos = 0;
}

static void bt_wait_ms(uint32_t ms)
{
    Delay1ms((float)ms);
}

void BTMODULE_RST(void)
{
    bt_send("AT+RST", 500);
}
void BTMODULE_Disconnect(void)
{
    bt_send("AT+DISC", 500);
}
void BTMODULE_Scan(void)
{
    bt_send("AT+SCAN", 500);
}
void BTMODULE_ClearBand(void)
{
    bt_send("AT+CLRBAND", 500);
}
void BTMODULE_SetMode(uint8_t mode)
{
    bt_send(mode ? "AT+HOSTEN1" : "AT+HOSTEN0", 500);
}
void BTMODULE_Band(void)
{
    /* Seven characters, the twelve of g_MAC and a terminator need 20 of the 24 bytes. g_MAC must
       already hold the address that bt_parse_listing found. */
    char c[24] = "AT+BAND";
    strcat(c, g_MAC);
    bt_send(c, 500);
}
void BTMODULE_Connect(void)
{
    char c[24] = "AT+CONN";
    strcat(c, g_MAC);
    bt_send(c, 500);
}

/* Repeats the command every 100 ms until a reply shows up and blocks until then. The setting goes
   to EEPROM only after that. */
void BTMODULE_Broadcast(uint8_t stat)
{
    do {
        bt_send(stat ? "AT+ADVEN1" : "AT+ADVEN0", 100);
        bt_wait_ms(100);
    } while (bt_find("+ADVEN") < 0);
    SetBTSwitchMode(stat);
}

void BTMODULE_Rename(const char *name)
{
    char c[32] = "AT+NAME";
    /* Room for 24 characters: 7 of prefix plus 24 plus the terminator fill all 32 bytes. A longer
       name is cut. */
    strncat(c, name, sizeof c - 8);
    if (BlueTH_IsConnect())
        BTMODULE_SetATmode(1);
    if (BTName_flag)
        bt_clear();
    do {
        bt_send(c, 100);
        bt_wait_ms(100);
    } while (bt_find("+NAME") < 0);
    BTName_flag = 1;
}

void BTMODULE_GetName(void)
{
    if (BlueTH_IsConnect())
        BlueTH_SetATmode(1);
    for (unsigned i = 0; i < sizeof BTcmdbuf; ++i)
        BTcmdbuf[i] = 0;
    if (BTName_flag)
        bt_clear();
    BTpos = 0;
    bt_send("AT+NAME", 500);
    bt_wait_ms(50);
    /* Looks for "E=" to find where the name begins. If the buffer starts with CR, LF and +NAME=,
       the E is at index 6 and copying starts at 8. Without a match BTName keeps its old contents. */
    for (int i = 5; i < 29; ++i) {
        if (BTRevbuf[i] == 'E' && BTRevbuf[i + 1] == '=') {
            int n = 0;
            /* Copies at most 19 characters, leaving one place for the terminator. A carriage
               return ends the copy but is itself kept. */
            for (int j = i + 2; j < (int)BT_BUF && n < 19; ++j) {
                BTName[n++] = (char)BTRevbuf[j];
                if (BTRevbuf[j] == '\r')
                    break;
            }
            BTName[n] = 0;
            break;
        }
    }
    BlueTH_SetATmode(0);
    BTName_flag = 1;
}

void SetBTMasterSlaveMode(uint8_t data)
{
    /* Word 179 holds two settings, so only bit 0 is replaced: a stored 3 with data 0 becomes 2.
       SetBTSwitchMode does the same for bit 1. */
    WriteEEP(179, (uint16_t)((ReadEEP(179) & ~1u) | (data & 1u)));
}
void SetBTSwitchMode(uint8_t data)
{
    WriteEEP(179, (uint16_t)((ReadEEP(179) & ~2u) | ((data & 1u) << 1)));
}
/* Returns the whole low byte, which also carries the bit written by SetBTSwitchMode. */
uint8_t ReadBTMasterSlaveMode(void)
{
    return (uint8_t)(ReadEEP(179) & 0xFF);
}

void BTMODULE_SelectMode(uint8_t state)
{
    char want[10] = "+HOSTEN=0";
    /* Index 8 is the digit after the equals sign, so the reply must confirm the requested mode and
       not merely answer. */
    want[8] = state ? '1' : '0';
    BTMode = 0;
    /* An open link is dropped first, with the command repeated once a second until pin 15 reads
       low. */
    while (BlueTH_IsConnect()) {
        BTMODULE_SetATmode(1);
        BTMODULE_Disconnect();
        bt_wait_ms(1000);
    }
    do {
        BTMODULE_SetMode(state);
        bt_wait_ms(100);
    } while (bt_find(want) < 0);
    SetBTMasterSlaveMode(state);
}

static int hexchar(uint8_t c)
{
    return c >= '0' && c <= 'F';
}

/* Looks for name in the scan listing; fills g_MAC and g_devname on a match. */
static int bt_parse_listing(const char *name)
{
    /* Walks entries that begin with '+' and uses the "-dd," signal field as an anchor. With '-' at
       index 20, the address occupies 7 to 18 and the name starts at 24. */
    uint16_t end = BTpos;
    uint32_t i = 0;
    while (i < end) {
        if (BTRevbuf[i] != '+') {
            ++i;
            continue;
        }
        uint32_t e = i + 1;
        for (; e < end; ++e) {
            if (BTRevbuf[e] != '-')
                continue;
            if (e + 3 >= end)
                break;
            uint8_t a = BTRevbuf[e + 1], b = BTRevbuf[e + 2];
            if (a < '0' || a > '9' || b < '0' || b > '9' || BTRevbuf[e + 3] != ',')
                continue;
            int sig = (a - '0') * 10 + (b - '0');
            /* The e < 13 check keeps e - 13 from wrapping below zero, since the indexes are
               unsigned. */
            if (sig > 98 || e < 13)
                break;
            uint32_t mac = e - 13;
            int ok = 1;
            for (int k = 0; k < 12; ++k)
                if (!hexchar(BTRevbuf[mac + k]))
                    ok = 0;
            if (!ok) {
                strcpy(g_MAC, "000000000000");
                break;
            }
            for (int k = 0; k < 12; ++k)
                g_MAC[k] = (char)BTRevbuf[mac + k];
            g_MAC[12] = 0;
            int n = 0;
            /* Takes at most 17 characters, leaving the last place of g_devname for the terminator. */
            for (uint32_t j = e + 4; j < end && BTRevbuf[j] != '\r' && n < 17; ++j)
                g_devname[n++] = (char)BTRevbuf[j];
            g_devname[n] = 0;
            if (strcmp(g_devname, name) == 0)
                return 1;
            break;
        }
        /* skip to the end of this entry */
        i = e + 1;
        while (i < end && BTRevbuf[i] != '+' && BTRevbuf[i] != '\r')
            ++i;
    }
    return 0;
}

/* Scans over and over until a device called name is listed, then binds to it and stores it. It
   returns only after success, so the calling task is held up for as long as the device is absent. */
void BTMODULE_MasterNameConnect(const char *name)
{
    BTMode = 1;
    bt_wait_ms(100);
    for (;;) {
        while (BlueTH_IsConnect()) {
            BTMODULE_SetATmode(1);
            BTMODULE_Disconnect();
            bt_wait_ms(500);
        }
        BTMODULE_ClearBand();
        bt_wait_ms(2000);
        /* Removes old replies so that the listing parsed later comes from this scan alone. */
        bt_clear();
        BTMODULE_Scan();
        int restart = 0, complete = 0;
        /* Waits up to 30 * 100 ms for the scan to finish. If it neither finishes nor asks for a
           restart, whatever has arrived is still parsed. */
        for (int poll = 0; poll < 30 && !complete && !restart; ++poll) {
            bt_wait_ms(100);
            uint16_t p = BTpos;
            /* The end marker is STOP followed by seven more bytes, so its S lies 11 places before
               the write position. */
            if (p >= 11 && BTRevbuf[p - 11] == 'S' && BTRevbuf[p - 10] == 'T' && BTRevbuf[p - 9] == 'O'
                && BTRevbuf[p - 8] == 'P')
                complete = 1;
            else if (p == 0 && poll > 20)
                restart = 1;
            else if (bt_find("ERR=1002") >= 0) {
                /* On this error, host mode is requested up to 30 times, and then the whole scan
                   starts again whether or not it was confirmed. */
                for (int k = 0; k < 30; ++k) {
                    BTMODULE_SetMode(1);
                    bt_wait_ms(500);
                    if (bt_find("+HOSTEN=1") >= 0)
                        break;
                }
                restart = 1;
            }
        }
        if (restart)
            continue;
        BTMODULE_RST();
        bt_wait_ms(1000);
        if (!bt_parse_listing(name)) {
            strcpy(g_devname, "NoDevice");
            strcpy(g_MAC, "000000000000");
            bt_wait_ms(1000);
            continue;
        }
        break;
    }
    bt_clear();
    /* Any received byte counts as the answer, which is why the buffer was cleared just before. */
    do {
        BTMODULE_Band();
        bt_wait_ms(1000);
    } while (BTpos == 0);
    BTpos = 0;
    /* One character per EEPROM entry: the name fills 218 to 235 and the address 236 to 247, the
       latter without its terminator. */
    for (int k = 0; k < 18; ++k)
        WriteEEP((uint16_t)(218 + k), (uint8_t)g_devname[k]);
    for (int k = 0; k < 12; ++k)
        WriteEEP((uint16_t)(236 + k), (uint8_t)g_MAC[k]);
    SetBTMasterSlaveMode(1);
    bt_wait_ms(1000);
}
