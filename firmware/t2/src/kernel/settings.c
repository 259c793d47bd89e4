/* Settings store over the EEPROM emulation. */
volatile uint16_t VirtAddVarTab[NB_OF_VAR];
uint8_t _EepAdr_InitFlag, g_EepState;
uint16_t _AdcThreshold[8];
uint8_t _ReadAllAdcThEEPFlag;
uint8_t TraceLineColor[8];

/* The flag makes repeat calls harmless. Each table slot holds its own index, so the virtual
   addresses run from 0 to NB_OF_VAR - 1. */
void EepAdr_Init(void)
{
    if (_EepAdr_InitFlag)
        return;
    for (uint16_t i = 0; i < NB_OF_VAR; ++i)
        VirtAddVarTab[i] = i;
    _EepAdr_InitFlag = 1;
}

/* Callers unlock the flash first, because EE_Init may write to it. */
static void eep_ready(void)
{
    if (g_EepState)
        return;
    EepAdr_Init();
    EE_Init();
    g_EepState = 1;
}

void WriteEEP(uint16_t address, uint16_t data)
{
    HAL_FLASH_Unlock();
    eep_ready();
    EE_WriteVariable(address, data);
    HAL_FLASH_Lock();
}

uint16_t ReadEEP(uint16_t address)
{
    uint16_t v = 0;
    if (!g_EepState) {
        HAL_FLASH_Unlock();
        eep_ready();
        HAL_FLASH_Lock();
    }
    /* A failed lookup reads as 0, so callers cannot tell it from a stored 0. */
    if (EE_ReadVariable(address, &v) != 0)
        return 0;
    return v;
}

uint16_t ReadMotorDir(uint8_t ch)
{
    return ReadEEP((uint16_t)(190 + ch));
}
uint16_t ReadLangu(void)
{
    return ReadEEP(190);
}

/* px 0 writes data[0] to data[7] at addresses 180 to 187. px 1 to 8 writes data[0] alone, so px 3
   goes to 182. Larger values are ignored. */
void WriteAdcThresholdEEP(uint8_t px, const uint16_t *data)
{
    if (px == 0) {
        for (int i = 0; i < 8; ++i)
            WriteEEP((uint16_t)(180 + i), data[i]);
    } else if (px <= 8) {
        WriteEEP((uint16_t)(179 + px), data[0]);
    }
}

/* px counts from 0 here but from 1 in the EEPROM call, hence px + 1. With mode 0 only the RAM copy
   changes. */
void WriteAdcThreshold(uint8_t px, uint16_t th, uint8_t mode)
{
    if (px > 7)
        return;
    ReadAllAdcThEEP(); /* load the cache first, or the first read would undo this */
    _AdcThreshold[px] = th;
    if (mode)
        WriteAdcThresholdEEP((uint8_t)(px + 1), &th);
}

void ReadAdcThresholdEEP(uint8_t px)
{
    if (px == 0) {
        for (int i = 0; i < 8; ++i)
            _AdcThreshold[i] = ReadEEP((uint16_t)(180 + i));
    } else if (px <= 8) {
        _AdcThreshold[px - 1] = ReadEEP((uint16_t)(179 + px));
    }
}

/* Returns 1 only on the call that fills the cache. */
uint8_t ReadAllAdcThEEP(void)
{
    if (_ReadAllAdcThEEPFlag)
        return 0;
    _ReadAllAdcThEEPFlag = 1;
    ReadAdcThresholdEEP(0);
    return 1;
}

uint16_t ReadAdcThreshold(uint8_t px)
{
    ReadAllAdcThEEP();
    return px < 8 ? _AdcThreshold[px] : 0;
}

void Set_TraceV2I2CLineColor(uint8_t which, uint8_t color)
{
    if (which >= 1 && which <= 8)
        TraceLineColor[which - 1] = color;
}
