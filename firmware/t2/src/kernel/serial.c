/* USART2: byte stream, camera/remote frames, AI-camera frames and CRC-16. */
volatile uint8_t UART2_Sletc;
uint32_t UartBaud;
UART_HandleTypeDef uart2_handler;
volatile uint8_t COM_RX_BUF[1024];
volatile uint16_t length2, COM_cnt;
volatile uint8_t COM_RX_BYTE, NewInRxStr;
volatile uint32_t AISystemTimeO, AISystemTimeN;
volatile uint8_t g_WifiCambuf[20], g_WifiCamPos, g_WifiCamStat;
volatile uint32_t g_WifiCamCtrl, g_WifiCamRockCtrl, g_WifiCamCtrl2, g_VoiceCtrl;
volatile uint8_t newAI_rx_data[100], g_newAIPos, g_newAISta;
volatile uint32_t g_newAILen;
volatile uint8_t g_newAIflag, g_newAIcmd, g_newAInum;
volatile uint8_t g_newAIid[10], g_newAIsize[10], g_newAIcl[10];
volatile int16_t g_newAIx[10];
volatile uint16_t g_newAIy[10], g_newAIwid[10], g_newAIhigh[10];
volatile char g_newAIname[10][10];
uint8_t TXdata[20] = {0x56, 0xAB, 0x14, 0xE8, 0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xCF};
uint8_t TXdata2[20] = {0x86, 0xAB, 0x00, 0x14, 0xE8, 0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xCF};
uint8_t GetMachineCodeCMD[9] = {0x86, 0xAB, 0x00, 0x09, 0xFF, 0x04, 0x01, 0x0D, 0xCF};
uint8_t newAI_tx_data[50];
uint8_t AICamLedState;

uint16_t InvertUint16(uint16_t v)
{
    uint16_t r = 0;
    for (int i = 0; i < 16; ++i)
        if (v & (1u << i))
            r |= (uint16_t)(1u << (15 - i));
    return r;
}

uint16_t CRC16_IBM(const uint8_t *data, uint32_t datalen)
{
    uint16_t poly = InvertUint16(0x8005), crc = 0;
    while (datalen--) {
        crc ^= *data++;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? (uint16_t)((crc >> 1) ^ poly) : (uint16_t)(crc >> 1);
    }
    return crc;
}

uint8_t SysCOM_Init(uint32_t m_baud)
{
    GPIO_InitTypeDef g;
    if (m_baud == UartBaud)
        return 0;
    UartBaud = m_baud;
    SysUSARTISRFunInit(1);
    __HAL_RCC_USART2_CLK_ENABLE();
    __HAL_RCC_GPIOA_CLK_ENABLE();
    g.Pin = GPIO_PIN_2 | GPIO_PIN_3;
    g.Mode = GPIO_MODE_AF_PP;
    g.Pull = GPIO_NOPULL;
    g.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
    g.Alternate = GPIO_AF7_USART2;
    HAL_GPIO_Init(GPIOA, &g);
    uart2_handler.Instance = USART2;
    uart2_handler.Init.BaudRate = m_baud;
    uart2_handler.Init.WordLength = UART_WORDLENGTH_8B;
    uart2_handler.Init.StopBits = UART_STOPBITS_1;
    uart2_handler.Init.Parity = UART_PARITY_NONE;
    uart2_handler.Init.HwFlowCtl = UART_HWCONTROL_NONE;
    uart2_handler.Init.Mode = UART_MODE_TX_RX;
    uart2_handler.Init.OverSampling = UART_OVERSAMPLING_16;
    HAL_UART_Init(&uart2_handler);
    HAL_NVIC_SetPriority(USART2_IRQn, 0, 1);
    HAL_NVIC_EnableIRQ(USART2_IRQn);
    __HAL_UART_ENABLE_IT(&uart2_handler, UART_IT_RXNE);
    return 1;
}

static int is_head(uint8_t a, uint8_t b)
{
    return (a == 0x56 || a == 0x86) && b == 0xAB;
}
static uint32_t be32(volatile const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
static uint16_t le16(volatile const uint8_t *p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

static void ai_record(int slot, volatile const uint8_t *r)
{
    g_newAIid[slot] = r[0];
    g_newAIx[slot] = (int16_t)le16(r + 1);
    g_newAIy[slot] = le16(r + 3);
    g_newAIwid[slot] = le16(r + 5);
    g_newAIhigh[slot] = le16(r + 7);
    g_newAIsize[slot] = r[9];
    g_newAIcl[slot] = r[10];
}

/* The plain byte stream: a ring of 1024 bytes. */
static void uart2_stream_byte(uint8_t d)
{
    COM_RX_BYTE = d;
    COM_RX_BUF[length2] = d;
    length2 = (uint16_t)((length2 + 1) & 1023);
    AISystemTimeO = GetSystemTime();
}

/* Camera/remote frames: a two-byte head, then 20 bytes holding three
 * control words and the voice word. */
static void uart2_camera_byte(uint8_t d)
{
    uint8_t p = g_WifiCamPos;
    g_WifiCambuf[p] = d;
    AISystemTimeO = GetSystemTime();
    if (p >= 2) {
        if (!g_WifiCamStat && is_head(g_WifiCambuf[p - 2], g_WifiCambuf[p - 1])) {
            g_WifiCambuf[0] = g_WifiCambuf[p - 2];
            g_WifiCambuf[1] = g_WifiCambuf[p - 1];
            g_WifiCambuf[2] = d;
            g_WifiCamStat = 1;
            p = 2;
        } else if (g_WifiCamStat && p == 19) {
            g_WifiCamCtrl = be32(g_WifiCambuf + 5);
            g_WifiCamRockCtrl = be32(g_WifiCambuf + 9);
            g_WifiCamCtrl2 = be32(g_WifiCambuf + 13);
            g_VoiceCtrl = (uint32_t)(g_WifiCambuf[17] << 8 | g_WifiCambuf[18]);
            g_WifiCamStat = 0;
            p = 0;
        }
    }
    if (++p >= 20) {
        p = 0;
        g_WifiCamStat = 0;
    }
    g_WifiCamPos = p;
}

/* An AI-camera frame's length, flag, command and record count; returns
 * the position the frame goes on at. */
static uint8_t uart2_ai_header(uint8_t p)
{
    /* Bytes 4-7: little-endian count of the bytes after the 8-byte head. */
    uint32_t len = (uint32_t)newAI_rx_data[4] | (uint32_t)newAI_rx_data[5] << 8 | (uint32_t)newAI_rx_data[6] << 16
                   | (uint32_t)newAI_rx_data[7] << 24;
    g_newAILen = len > 92 ? 100 : len + 8;
    g_newAIflag = (uint8_t)(newAI_rx_data[8] + 7);
    g_newAIcmd = newAI_rx_data[9];
    g_newAInum = newAI_rx_data[10];
    if (g_newAInum != 0 && newAI_rx_data[8] != 153) {
        g_newAISta = g_newAInum == 1 ? 2 : 3;
        p = 10;
    } else if ((uint32_t)p + 1 >= g_newAILen) {
        g_newAISta = 0;
        p = 0;
    }
    return p;
}

/* AI-camera frames: head, header, and an 11-byte record when the frame holds one. */
static void uart2_ai_byte(uint8_t d)
{
    uint8_t p = g_newAIPos;
    newAI_rx_data[p] = d;
    AISystemTimeO = GetSystemTime();
    if (p >= 4) {
        if (g_newAISta == 0 && is_head(newAI_rx_data[p - 4], newAI_rx_data[p - 3])) {
            newAI_rx_data[0] = newAI_rx_data[p - 4];
            newAI_rx_data[1] = newAI_rx_data[p - 3];
            g_newAISta = 1;
            p = 4;
        } else if (g_newAISta == 1 && p >= 10) {
            p = uart2_ai_header(p);
        } else if (g_newAISta == 2 && p == 21) {
            ai_record(0, newAI_rx_data + 11);
            g_newAISta = 0;
            p = 0;
        }
    }
    if (++p >= 100) {
        p = 0;
        g_newAISta = 0;
    }
    g_newAIPos = p;
}

void UART2_RX_ISR(void)
{
    if (!__HAL_UART_GET_FLAG(&uart2_handler, UART_FLAG_RXNE))
        return;
    uint8_t d = (uint8_t)(uart2_handler.Instance->DR & 0xFF);
    if (UART2_Sletc == 0)
        uart2_stream_byte(d);
    else if (UART2_Sletc == 1)
        uart2_camera_byte(d);
    else if (UART2_Sletc == 2)
        uart2_ai_byte(d);
    __HAL_UART_CLEAR_FLAG(&uart2_handler, UART_FLAG_RXNE);
}

static void com_send(uint8_t *p, uint16_t n)
{
    HAL_UART_Transmit(&uart2_handler, p, n, 500);
}

void SetComData(uint8_t data)
{
    com_send(&data, 1);
}

uint8_t ReadCOMData(void)
{
    if (COM_cnt == length2)
        return 0;
    os_port_enter_critical();
    uint8_t d = COM_RX_BUF[COM_cnt];
    COM_cnt = (uint16_t)((COM_cnt + 1) & 1023);
    os_port_exit_critical();
    return d;
}

uint8_t GetCOMByteData(void)
{
    if (COM_cnt == length2)
        return 0;
    COM_cnt = (uint16_t)((COM_cnt + 1) & 1023);
    return COM_RX_BYTE;
}

void delay_com(void)
{
    T2_SPIN(1501);
}

uint64_t ReadCOMData64(void)
{
    uint64_t v = 0;
    if (COM_cnt == length2)
        return 999;
    while (COM_cnt != length2) {
        os_port_enter_critical();
        delay_com();
        uint8_t c = COM_RX_BUF[COM_cnt];
        COM_cnt = (uint16_t)((COM_cnt + 1) & 1023);
        os_port_exit_critical();
        if (c == '\r' || c == '\n' || c == 0xE7 || c == 0)
            continue;
        if (c >= '0' && c <= '9')
            v = v * 10 + (uint64_t)(c - '0');
        else
            v = (uint64_t)(int64_t)(int8_t)(c - 48);
    }
    return v;
}

int16_t ReadComStrResult(const char *str)
{
    char buf[100];
    buf[0] = 0;
    AISystemTimeN = GetSystemTime();
    if (AISystemTimeN - AISystemTimeO > 100) {
        uint16_t n = length2 > 99 ? 99 : length2;
        for (uint16_t i = 0; i < n; ++i)
            buf[i] = (char)COM_RX_BUF[i];
        if (n) {
            buf[n] = 0;
            NewInRxStr = 1;
            length2 = 0;
        }
    }
    if (!NewInRxStr)
        return -1;
    int r = StrCmp(buf, str);
    if (r == 0)
        NewInRxStr = 0;
    return (int16_t)r;
}

static volatile uint32_t *pack_word(uint8_t cmd)
{
    switch (cmd) {
    case 0: return &g_WifiCamCtrl;
    case 1: return &g_WifiCamRockCtrl;
    case 2: return &g_WifiCamCtrl2;
    case 3: return &g_VoiceCtrl;
    default: return 0;
    }
}
uint32_t GetCOMPackData(uint8_t cmd)
{
    volatile uint32_t *w = pack_word(cmd);
    return w ? *w : 0;
}
void SetCOMPackData(uint8_t cmd)
{
    volatile uint32_t *w = pack_word(cmd);
    if (w)
        *w = 0;
}
uint32_t WifiCamRX_ISR(void)
{
    return g_WifiCamCtrl;
}
uint32_t WifiCamRX_Rock(void)
{
    return g_WifiCamRockCtrl;
}

void SetCOMByteData(uint8_t cmd0, uint8_t cmd1)
{
    TXdata[5] = cmd0;
    TXdata[6] = cmd1;
    TXdata[18] = AICamLedState;
    com_send(TXdata, 20);
}

void SetCOMSwitchData(uint8_t num, uint8_t data)
{
    if (num < 1 || num > 15)
        return; /* byte num + 4 must stay inside the frame */
    if (num == 14)
        AICamLedState = data;
    TXdata[5] = 0;
    TXdata[6] = 0;
    TXdata[num + 4] = data;
    TXdata[18] = AICamLedState;
    com_send(TXdata, 20);
}

void SetCOMSOMEData(uint8_t num)
{
    com_send(TXdata, num > 20 ? 20 : num);
}

void SetCOMByteData2(uint8_t cmd0, uint8_t cmd1)
{
    TXdata2[6] = cmd0;
    TXdata2[7] = cmd1;
    com_send(TXdata2, 20);
}

void SetMachineCodeCMD(void)
{
    com_send(GetMachineCodeCMD, 9);
}

uint8_t SetNewAIPackName(uint8_t *tx_data, const char *ai_name, uint8_t name_len, uint8_t pos_len)
{
    for (uint8_t i = 0; i < name_len; ++i)
        tx_data[pos_len + i] = (uint8_t)ai_name[i];
    tx_data[pos_len + name_len] = 0;
    return (uint8_t)(pos_len + name_len);
}

void SendNewAIData(uint8_t cmd, uint8_t name, uint8_t mode)
{
    static const char *const models[13] = {
        "ql_camera",           "ql_face",       "ql_color",  "ql_cube",    "ql_scan", "ql_scan",          "ql_detector",
        "ql_classifier_learn", "ql_classifier", "ql_number", "ql_gesture", "ql_road", "ql_human_keypoint"};
    (void)cmd;
    if (name < 1 || name > 13)
        return;
    const char *model = models[name - 1];
    const char *second = name == 5 ? "qr" : (name == 6 ? "april_tag" : 0);
    uint8_t *t = newAI_tx_data;
    t[0] = 0x86;
    t[1] = 0xAB;
    t[2] = 0xAA;
    t[3] = 0x55;
    t[5] = t[6] = t[7] = t[8] = 0;
    t[9] = mode == 0 ? 0xFB : (mode == 1 ? 0xFA : 0x00);
    t[10] = 0xFF;
    uint8_t pos = SetNewAIPackName(t, model, (uint8_t)strlen(model), 11);
    if (second)
        pos = SetNewAIPackName(t, second, (uint8_t)strlen(second), (uint8_t)(pos + 1));
    uint8_t total = (uint8_t)(pos + 3);
    t[4] = (uint8_t)(total - 8);
    uint16_t crc = CRC16_IBM(t, (uint32_t)(total - 2));
    t[total - 2] = (uint8_t)(crc & 0xFF);
    t[total - 1] = (uint8_t)(crc >> 8);
    com_send(t, total);
}

void GetNewAIPackDatas(void)
{
    if (g_newAISta != 3 || g_newAIPos < g_newAILen)
        return;
    /* The count comes from the device: stop at the frame end and the buffer end. */
    uint32_t end = g_newAILen < sizeof newAI_rx_data ? g_newAILen : sizeof newAI_rx_data;
    uint32_t pos = 11;
    for (uint8_t k = 0; k < g_newAInum && k < 10; ++k) {
        if (pos + 11 > end)
            break;
        ai_record(k, newAI_rx_data + pos);
        pos += 11;
        uint8_t n = 0;
        while (pos < end && newAI_rx_data[pos] != 0) {
            if (n < 9)
                g_newAIname[k][n++] = (char)newAI_rx_data[pos];
            ++pos;
        }
        g_newAIname[k][n] = 0;
        ++pos;
    }
    g_newAISta = 0;
    g_newAIPos = 0;
}

uint32_t GetNewAIPackData(uint8_t num, uint8_t cmd)
{
    if (num >= 10)
        return 0;
    switch (cmd) {
    case 1: return g_newAIid[num];
    case 2: return (uint32_t)(int32_t)g_newAIx[num];
    case 3: return g_newAIy[num];
    case 4: return g_newAIwid[num];
    case 5: return g_newAIhigh[num];
    case 6: return g_newAIsize[num];
    case 7: return g_newAIcl[num];
    default: return 0;
    }
}

void SetNewAIPackData(uint8_t cmd)
{
    for (uint8_t i = 0; i < cmd && i < 10; ++i) {
        g_newAIid[i] = 0;
        g_newAIx[i] = 0;
        g_newAIy[i] = 0;
        g_newAIwid[i] = 0;
        g_newAIhigh[i] = 0;
        g_newAIsize[i] = 0;
        g_newAIcl[i] = 0;
    }
}
