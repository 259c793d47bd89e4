/* Serial, Bluetooth and camera data for user programs. */
static uint32_t baud_of(uint32_t b)
{
    static const uint32_t t[11] = {9600, 14400, 19200, 38400, 57600, 76800, 115200, 128000, 256000, 512000, 921600};
    /* Values 0 to 10 are codes into the table and larger ones are taken as the rate itself: 6
       gives 115200 and 9600 stays 9600. */
    return b <= 10 ? t[b] : b;
}

void SetUartData(uint8_t data, uint32_t baud)
{
    SysCOM_Init(baud_of(baud));
    SetComData(data);
}
uint8_t GetUartData(uint32_t baud)
{
    /* Set before SysCOM_Init, to 0 here and to 1 in the camera readers. */
    UART2_Sletc = 0;
    SysCOM_Init(baud_of(baud));
    return ReadCOMData();
}
uint32_t GetWifiCamCtrl(void)
{
    UART2_Sletc = 1;
    SysCOM_Init(115200);
    return WifiCamRX_ISR();
}

int8_t GetWifiCamRockCtrl(uint8_t direction, uint8_t axis)
{
    UART2_Sletc = 1;
    SysCOM_Init(115200);
    uint32_t w = WifiCamRX_Rock();
    if (direction > 1 || axis > 1)
        return 0;
    /* The four bytes are taken from the top down: direction 0 axis 0 shifts by 24, direction 1
       axis 0 by 8. The cast makes the byte signed, so 0xFF is -1. */
    int shift = 24 - 8 * (direction * 2 + axis);
    return (int8_t)(w >> shift);
}

uint8_t GetAICamData(uint32_t baud, uint8_t cmd)
{
    UART2_Sletc = 1;
    SysCOM_Init(baud_of(baud));
    if (cmd < 1 || cmd > 8)
        return 0;
    /* Commands 1 to 4 pick a byte of pack 0 and 5 to 8 one of pack 1, highest byte first. Command
       6 shifts pack 1 by 16. */
    uint32_t w = GetCOMPackData(cmd <= 4 ? 0 : 1);
    return (uint8_t)(w >> (24 - 8 * ((cmd - 1) % 4)));
}

uint32_t GetBluetoothControl(void)
{
    return BluetoothPhoneControl();
}
void SetBluetoothData(uint8_t data)
{
    BluetoothSendData(data);
}
uint8_t GetBluetoothData(void)
{
    return BluetoothReceiveData();
}

/* A frame counts when bytes 0 to 2 and byte 15 hold their fixed marks. The callers then take the
   payload from the same shared buffer. */
static int remote_valid(void)
{
    BlueTH_Init(115200);
    RockerDelayTimInit();
    return BTroker2DxuData[0] == 0x56 && BTroker2DxuData[1] == 0xAB && BTroker2DxuData[2] == 0x05
           && BTroker2DxuData[15] == 0xCF;
}
static uint32_t remote_word(void)
{
    return (uint32_t)BTroker2DxuData[3] << 24 | (uint32_t)BTroker2DxuData[4] << 16 | (uint32_t)BTroker2DxuData[5] << 8
           | BTroker2DxuData[6];
}

uint16_t GetBTModuleRemoteButton(void)
{
    if (!remote_valid())
        return 999;
    uint32_t w = remote_word();
    /* The lowest set bit wins, and bit 26 moves the result up by 20: bits 3 and 26 give 23.
       Buttons are thus 0 to 39, clear of the 999 for none. */
    for (int i = 0; i < 20; ++i)
        if (w & (1u << i))
            return (uint16_t)(i + ((w >> 26) & 1 ? 20 : 0));
    return 999;
}

uint32_t GetBTModuleRemoteCode(void)
{
    /* A result of 0 can mean an invalid frame or a valid one with no bit set. */
    return remote_valid() ? remote_word() : 0;
}

int16_t GetBTModuleRemoteRocker(uint8_t direction, uint8_t axis)
{
    if (!remote_valid() || axis > 1)
        return 999;
    /* Bytes 7 and 8 serve direction 0, bytes 9 and 10 other directions. A signed byte cannot reach
       999, so that value marks failure. */
    return (int8_t)BTroker2DxuData[(direction == 0 ? 7 : 9) + axis];
}

int8_t GetComVoice(const int8_t *pic)
{
    return ReadComVoiceResult((const char *)pic) != -1 ? 1 : 0;
}
