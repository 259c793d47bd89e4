// Tasks, Bluetooth, port sensors, touch, NFC records, sound, serial data
// calls and the SPI flash driver on the simulated board.
#include <QtTest>
#include <cstring>
extern "C" {
#include "t2fw.h"
#include "t2fake.h"
}

namespace {
void btFeed(const QByteArray &b)
{
    t2fake_uart_feed(3, reinterpret_cast<const uint8_t *>(b.constData()), size_t(b.size()));
}
QByteArray btSent()
{
    return QByteArray(reinterpret_cast<const char *>(t2fake_uart_tx[3]), int(t2fake_uart_tx_len[3]));
}
// A JDY-16 that lists two devices for a scan and acknowledges a bind.
bool scanned, banded;
void moduleAnswer()
{
    // Runs again and again while the driver waits, and the log still holds the old commands;
    // scanned and banded make sure each answer is fed once.
    QByteArray sent = btSent();
    if (sent.endsWith("AT+SCAN\r\n") && !scanned) {
        scanned = true;
        btFeed("+DEV:1=A1B2C3D4E5F6,-99,robot\r\n+DEV:2=00112233AABB,-45,robot\r\nSTOP\r\nOK\r\n");
    }
    if (sent.endsWith("\r\n") && sent.contains("AT+BAND") && !banded) {
        banded = true;
        btFeed("OK\r\n");
    }
}
uint16_t touchX = 2000, touchY = 2000, touchSpread;
bool touched = true;
int touchConversions;
// Plays the touch panel's converter. Channel 11 has two meanings, told apart by the mode of pin 0
// on port index 2: touchY while that pin is an output, otherwise a level that depends on touched.
uint16_t adc2(uint32_t ch)
{
    ++touchConversions;
    if (ch == 10)
        return touched ? 3000 : 100;
    if (ch == 11)
        return t2fake_pin_mode(2, 0) == GPIO_MODE_OUTPUT_PP ? touchY : (touched ? 1000 : 4000);
    // Nine successive conversions step from touchX to touchX + touchSpread: a spread of 2000 adds
    // 0, 250 and so on up to 2000.
    if (ch == 12)
        return uint16_t(touchX + (touchConversions % 9) * touchSpread / 8);
    return 0;
}
} // namespace

// Qt runs the slots in the order written, and they share one simulated board with its clock and
// global variables. initTestCase() sets the board up once, so a test has to undo what would
// disturb later ones, such as hooks and the current task.
class TstApi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        t2fake_nor_reset();
        BoardHardware_Init();
        QVERIFY(SystemTime_init_flag);
        QCOMPARE(GetSystemTime(), 0u);
    }
    void tasks()
    {
        QCOMPARE(OS_CreateTask(1), uint16_t(1));
        QCOMPARE(OS_CreateTask(1), uint16_t(0));
        QCOMPARE(OS_CreateTask(2), uint16_t(1));
        QCOMPARE(OS_TaskSuspend(1), uint16_t(2));
        QCOMPARE(OS_TaskResume(1), uint16_t(3));
        QCOMPARE(OS_TaskSuspend(1), uint16_t(2));
        QCOMPARE(OS_TaskResume(1), uint16_t(3));
        // The test names the current task itself; task number 0 then means that task, so the
        // delete lands on task 2.
        pxCurrentTCB = xTask2Handle;
        QCOMPARE(OS_TaskDelete(0), uint16_t(1));
        QCOMPARE(static_cast<T2FakeTask *>(xTask2Handle)->deleted, 1);
        QCOMPARE(OS_TaskResume(2), uint16_t(1));
        Create_ComTask();
        pxCurrentTCB = xComTaskHandle;
        // The communication task may not be suspended: the call gives 0 and the task's flag stays
        // clear.
        QCOMPARE(OS_TaskSuspend(0), uint16_t(0));
        QCOMPARE(static_cast<T2FakeTask *>(xComTaskHandle)->suspended, 0);
        pxCurrentTCB = nullptr;
        // Here 0 means created and 1 already there, the reverse of OS_CreateTask().
        QCOMPARE(Create_PicTask(), 0);
        QCOMPARE(Create_PicTask(), 1);
        QCOMPARE(static_cast<T2FakeTask *>(xPicTaskHandle)->stack, uint16_t(1728));
    }
    void waits()
    {
        uint32_t t = t2fake_tick;
        // 0.0015 s is 1.5 ticks of a millisecond and ends as 1: the fraction is dropped. A
        // negative time returns without waiting.
        SetWaitForTime(0.0015f);
        QCOMPARE(t2fake_tick - t, 1u);
        t = t2fake_tick;
        SetWaitForTime(-1);
        QCOMPARE(t2fake_tick, t);
    }
    void portLockTimeout()
    {
        // The address of a local variable serves as a second task that holds port 5. The light
        // reader waits at least 100 before it gives up with 4095; the DHT reader gives 999.
        int other = 0;
        pxCurrentTCB = &other;
        QCOMPARE(DxuPortMutexTake(5, 1), uint16_t(1));
        pxCurrentTCB = nullptr;
        uint32_t t = GetSystemTime();
        QCOMPARE(GetLightSensor(5), uint16_t(4095));
        QVERIFY(GetSystemTime() - t >= 100);
        QCOMPARE(GetDTHSensor(5, 0), uint16_t(999));
        // The lock is given back under the task that took it, so port 5 is free again for the
        // tests below.
        pxCurrentTCB = &other;
        DxuPortMutexGive(5, 1);
        pxCurrentTCB = nullptr;
    }
    void lightSensor()
    {
        t2fake_adc_value[4] = 1234; // port 3 is ADC1 channel 4
        WriteAdcThreshold(2, 1500, 0);
        uint32_t t = t2fake_tick;
        QCOMPARE(GetLightSensor(3), uint16_t(1234));
        // The first reading waits at least 11 ticks; the second, with the lamp already on, adds
        // none.
        QVERIFY(t2fake_tick - t >= 11);
        QCOMPARE(t2fake_pin_output(4, 4), 1); // lamp PE4 on
        QCOMPARE(t2fake_pin_output(4, 5), 1); // indicator lit below the threshold
        t = t2fake_tick;
        GetLightSensor(3);
        QCOMPARE(t2fake_tick, t);
        SetLightSensorILamp(3, 0);
        // 1 because 1234 lies below the threshold of 1500 set above, where index 2 is port 3
        // counted from 0.
        QCOMPARE(GetLightSensorData(3), uint16_t(1));
        QCOMPARE(t2fake_pin_output(4, 5), 0); // the indicator is the user's now
        t2fake_adc_value[8] = 700;            // port 5, also servo output 2
        comservoflag[1] = 1;
        t2fake_advance_us(1000); // the next DMA pass
        QCOMPARE(GetAdcResult(5), uint16_t(700));
        QCOMPARE(comservoflag[1], uint8_t(0));
    }
    void dataCells()
    {
        SetData(5, 5000);
        // Values are capped at 4095, and cell numbers 0 and 157 are answered with 888.
        QCOMPARE(GetData(5), uint16_t(4095));
        QCOMPARE(GetData(0), uint16_t(888));
        QCOMPARE(GetData(157), uint16_t(888));
        SetData(200, 1);
        QVERIFY(!t2fake_ee_written(200, nullptr));
    }
    void ledAndButtons()
    {
        Set3CLed(1, 0x7FFF);
        QCOMPARE(t2fake_pin_output(4, 8), 0);
        QCOMPARE(t2fake_pin_output(4, 9), 1);
        QCOMPARE(t2fake_pin_output(0, 7), 1);
        // A pressed button pulls its input low, so 0 reads as 1 and 1 as 0.
        t2fake_pin_input(2, 15, 0);
        QCOMPARE(GetLeftButton(), uint8_t(1));
        QCOMPARE(left_button_flag, uint8_t(1));
        t2fake_pin_input(2, 14, 1);
        QCOMPARE(GetRightButton(), uint8_t(0));
    }
    void dht11_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("goodSum");
        QTest::addColumn<int>("result");
        QTest::newRow("temperature") << 0 << true << 23;
        QTest::newRow("humidity") << 1 << true << 61;
        QTest::newRow("bad checksum") << 0 << false << 999;
    }
    void dht11()
    {
        QFETCH(int, mode);
        QFETCH(bool, goodSum);
        QFETCH(int, result);
        // Humidity is in byte 0 and temperature in byte 2; the last byte is the sum, 61 + 23 + 4 =
        // 88. The bad row sends 89 and must give 999, not 23.
        uint8_t d[5] = {61, 0, 23, 4, uint8_t(61 + 23 + 4 + (goodSum ? 0 : 1))};
        t2fake_dht_attach(4, 7, d); // port 2 line 2 is PE7
        QCOMPARE(int(GetDTHSensor(2, mode)), result);
        t2fake_dht_detach();
    }
    void dhtNoSensor()
    {
        t2fake_pin_input(4, 7, 1); // port 2 line 2 idles high: nobody answers
        // 888 tells a silent line from the 999 of a wrong checksum or a locked port.
        QCOMPARE(GetDTHSensor(2, 0), uint16_t(888));
    }
    void touch()
    {
        t2fake_adc2_hook = adc2;
        touchX = 500;
        QCOMPARE(GetTouchXYFilter(), uint8_t(1));
        QCOMPARE(g_TS.x, uint16_t(1));
        // The points fit (raw - 500) * 240 / 3140 with the fraction dropped and 0 raised to 1. Raw
        // 4000 gives 267, so x is not held to 240.
        touchX = 3640;
        GetTouchXYFilter();
        QCOMPARE(g_TS.x, uint16_t(240));
        touchX = 4000;
        GetTouchXYFilter();
        QCOMPARE(g_TS.x, uint16_t(267));
        touchX = 2000;
        touchSpread = 2000; // samples spread too far: rejected
        QCOMPARE(GetTouchXYFilter(), uint8_t(0));
        QCOMPARE(g_TS.state, uint8_t(0));
        touchSpread = 0;
        // The X reading takes a set of conversions and the Y reading right after it takes none.
        // After 30000 us each call converts anew, which makes three sets in all.
        touchConversions = 0;
        ReadTouchXFilter();
        int one = touchConversions;
        ReadTouchYFilter();
        QCOMPARE(touchConversions, one);
        t2fake_advance_us(30000);
        ReadTouchXFilter();
        t2fake_advance_us(30000);
        ReadTouchYFilter();
        QCOMPARE(touchConversions, 3 * one);
        touched = false;
        QCOMPARE(GetTouchScreen(), uint16_t(0));
        touched = true;
        t2fake_adc2_hook = nullptr;
    }
    void bluetoothFrames()
    {
        BlueTH_Init(115200);
        btFeed(QByteArray::fromHex("56ab14e8100102030400000000000000000000000000"));
        QCOMPARE(BluetoothPhoneControl(), 0x01020304u);
        btFeed(QByteArray::fromHex("56ab14e814") + QByteArray("forward") + QByteArray(7, '\0')
               + QByteArray::fromHex("00"));
        QCOMPARE(ReadComVoiceResult("forward"), int16_t(0));
        btFeed(QByteArray::fromHex("56ab14e814") + QByteArray("forward") + QByteArray(7, '\0')
               + QByteArray::fromHex("00"));
        // 0 means the word matched and 42 that it did not; a mere beginning such as "for" is no
        // match. The frame is fed again for this second question.
        QCOMPARE(ReadComVoiceResult("for"), int16_t(42));
        QByteArray rocker = QByteArray::fromHex("56ab05"
                                                "04000008"
                                                "7f80"
                                                "0102"
                                                "00000000cf");
        QCOMPARE(rocker.size(), 16);
        btFeed(rocker);
        QCOMPARE(GetBTModuleRemoteButton(), uint16_t(23));
        // The two rocker bytes are signed: 0x7f is 127 and 0x80 is -128. The pair (1, 2) is
        // refused with 999.
        QCOMPARE(GetBTModuleRemoteRocker(0, 0), int16_t(127));
        QCOMPARE(GetBTModuleRemoteRocker(0, 1), int16_t(-128));
        QCOMPARE(GetBTModuleRemoteRocker(1, 2), int16_t(999));
        // 167.2 ms pass without a new frame: the last state of the remote runs out, so a lost link
        // does not look like a button still held.
        t2fake_advance_us(152 * 1100);
        QCOMPARE(GetBTModuleRemoteCode(), 0u);
        QCOMPARE(GetBTModuleRemoteButton(), uint16_t(999));
        t2fake_uart_tx_len[3] = 0;
        BTMODULE_SetMode(3);
        QCOMPARE(btSent(), QByteArray("AT+HOSTEN1\r\n"));
    }
    void bluetoothBinding()
    {
        // the module answers the scan with two devices; the weak one is skipped
        BlueTH_Init(115200); // as the communication task does; once per power-up
        t2fake_uart_tx_len[3] = 0;
        t2fake_yield_hook = nullptr;
        // answers are fed while the driver waits
        SetSysISRHookFun(__T9_IRQN, nullptr);
        // The driver does not return while it waits, so the answers have to come from the idle
        // hook.
        t2fake_idle_hook = moduleAnswer;
        BTMODULE_MasterNameConnect("robot");
        t2fake_idle_hook = nullptr;
        // The device at -45 is the stronger of the two and wins over the one at -99. Cells 236 and
        // 218 then hold the first characters of its address and of the name.
        QCOMPARE(QByteArray(g_MAC), QByteArray("00112233AABB"));
        uint16_t v = 0;
        QVERIFY(t2fake_ee_written(236, &v));
        QCOMPARE(v, uint16_t('0'));
        QVERIFY(t2fake_ee_written(218, &v));
        QCOMPARE(v, uint16_t('r'));
        QCOMPARE(ReadBTMasterSlaveMode() & 1, 1);
    }
    void serialData()
    {
        // No data was fed, so the reads give 0; what differs is the speed they leave set, 9600
        // here and 115200 after the camera call.
        QCOMPARE(GetUartData(0), uint8_t(0));
        QCOMPARE(UartBaud, 9600u);
        QCOMPARE(GetUartData(9600), uint8_t(0));
        QCOMPARE(GetAICamData(6, 9), uint8_t(0));
        QCOMPARE(UartBaud, 115200u);
    }
    void sound()
    {
        SetNote(1);
        QCOMPARE(g_lastfreq, uint16_t(523));
        SetNote(-6);
        QCOMPARE(g_lastfreq, uint16_t(262));
        SetNote(0);
        QCOMPARE(g_lastfreq, uint16_t(0));
        MUSIC_typedef m;
        // Notes 1 to 21 span three octaves of seven, from 262 up to 1976. Length 8 lasts four
        // times as long as length 4: 4 * 374 = 1496.
        InMusic_DataProcess(&m, 1, 4);
        QCOMPARE(m.freq, uint16_t(262));
        QCOMPARE(m.time, uint16_t(374));
        InMusic_DataProcess(&m, 21, 8);
        QCOMPARE(m.freq, uint16_t(1976));
        QCOMPARE(m.time, uint16_t(1496));
        uint32_t t = t2fake_tick;
        SetInSound(30000, 100);
        QCOMPARE(t2fake_tick - t, 100u);
        t = t2fake_tick;
        SetInSound(440, 0);
        QCOMPARE(t2fake_tick, t);
        SetMp3Play(1, 3);
        QCOMPARE(t2fake_mp3_cmd, 5u);
        // Both numbers share one value, the first in the high byte: 1 * 256 + 3 = 0x0103.
        QCOMPARE(t2fake_mp3_value, 0x0103u);
        uint16_t before = AddMusicPos;
        Beep_Play_Music(6);
        QCOMPARE(AddMusicPos, before);
    }
    void nfc()
    {
        for (int off = 0; off < 64; off += 7)
            for (int f = 0; f < 256; f += 51)
                for (int v = 0; v < 256; ++v)
                    QCOMPARE(GetDecryptionByte1(uint8_t(off), SetEncryptorByte1(uint8_t(off), uint8_t(v), uint8_t(f)),
                                                uint8_t(f)),
                             uint8_t(v));
        QCOMPARE(Encryption_Num, uint8_t(255));
        // With 0x90 the 7 in the second byte is ignored and Encryption_Num stays 255; with 0x91 it
        // is taken over.
        NFCRecBuf[0] = 0x90;
        NFCRecBuf[1] = 7;
        QCOMPARE(NFCShow(), uint16_t(0));
        QCOMPARE(Encryption_Num, uint8_t(255));
        NFCRecBuf[0] = 0x91;
        QCOMPARE(NFCShow(), uint16_t(1));
        QCOMPARE(Encryption_Num, uint8_t(7));
        NFCRecBuf[0] = 0xF2;
        QCOMPARE(NFCShow(), uint16_t(2));
    }
    void spiFlash()
    {
        QCOMPARE(sFlashReadID(), 0xEF4018u);
        QVERIFY(!t2fake_ee_written(216, nullptr));
        uint8_t page[8192];
        for (int i = 0; i < 8192; ++i)
            page[i] = uint8_t(i * 3);
        QCOMPARE(SPI_Flash_Erase_Sector(100), uint8_t(1));
        QCOMPARE(SPI_Flash_Erase_Sector(101), uint8_t(1));
        QCOMPARE(sFlash_Write_MultiSector(100, page, 2), uint8_t(1));
        QVERIFY(memcmp(t2fake_nor + 100 * 4096, page, 8192) == 0);
        QCOMPARE(SPI_Flash_Erase_Sector(5), uint8_t(1));
        // Only whole pages of 256 bytes are written: 300 bytes make one page and byte 256 stays
        // 0xFF, while 200 bytes make none, though the call still gives 1.
        unsigned pages = t2fake_nor_pages;
        QCOMPARE(sFlash_WriteMultiBytes(5 * 4096, 300, page), uint8_t(1));
        QCOMPARE(t2fake_nor_pages - pages, 1u);
        QCOMPARE(t2fake_nor[5 * 4096 + 256], uint8_t(0xFF));
        QCOMPARE(sFlash_WriteMultiBytes(6 * 4096, 200, page), uint8_t(1));
        QCOMPARE(t2fake_nor_pages - pages, 1u);
        SPI_Flash_Erase_Sector(7);
        QCOMPARE(sFlash_Write_Sector(7, page), uint8_t(1));
        // Cell 216 is written by now. Once the EEPROM is erased, the same erase and write leave it
        // empty, so it is not written with every sector.
        uint16_t v = 0;
        QVERIFY(t2fake_ee_written(216, &v));
        t2fake_ee_erase();
        SPI_Flash_Erase_Sector(7);
        sFlash_Write_Sector(7, page);
        QVERIFY(!t2fake_ee_written(216, nullptr));
        uint8_t back[4096];
        QCOMPARE(sFlash_Read_Sector(7, back), uint8_t(1));
        QVERIFY(memcmp(back, page, 4096) == 0);
        // 16 sectors would be 65536 bytes, sixteen times the buffer; the call gives 1 yet must
        // copy nothing, which the 0x5A filling shows.
        memset(back, 0x5A, sizeof back);
        QCOMPARE(sFlashReadMultiSector(back, 7, 16), uint8_t(1));
        QCOMPARE(back[0], uint8_t(0x5A));
    }
    void i2cWithoutDevice()
    {
        t2fake_pin_input(4, 5, 1); // port 3 SDA pulled up, nobody acknowledges
        Soft_I2C_Typedef iic;
        Soft_I2C_BspInit(reinterpret_cast<uintptr_t>(GPIOE), 5, reinterpret_cast<uintptr_t>(GPIOE), 4, &iic);
        Soft_I2C_Start(&iic);
        QCOMPARE(Soft_I2C_Write(&iic, 0x04), uint8_t(0));
        Soft_I2C_Stop(&iic);
        QCOMPARE(GetUltrasound(3), uint16_t(999));
        QCOMPARE(GetColorSensor(3, 20), 999u);
        uint32_t t = t2fake_tick;
        SetColorSensor(3, 40, 1);
        QVERIFY(t2fake_tick - t < 5);
        // The failed calls must not leave port 3 locked.
        QCOMPARE(MutexTaskTCBList[3], uintptr_t(0));
        QCOMPARE(GetLaserDist(3, 0), uint16_t(8888));
        QCOMPARE(GetLaserDist(3, 0), uint16_t(8888));
        QCOMPARE(encodeTimeout(0), uint16_t(0));
        QCOMPARE(encodeTimeout(1), uint16_t(0));
        // 257 packs as 0x80 with a shift of 1, read back as 128 * 2 + 1 = 257.
        QCOMPARE(encodeTimeout(257), uint16_t(0x0180));
        QCOMPARE(setSignalRateLimit(&iic, 512.0f), 0);
    }
    void choiceBox()
    {
        // raw 854 maps to x = 27 (a box edge, no choice); the next touch picks box 2
        static int calls;
        // Being static, calls needs no capture, so the lambda can serve as a plain function
        // pointer. The first 108 conversions of channel 12 give 854 and later ones 2800, which the
        // scale in touch() turns into x = 175.
        calls = 0;
        t2fake_adc2_hook = [](uint32_t ch) -> uint16_t {
            if (ch == 10)
                return 3000;
            if (ch == 11)
                return t2fake_pin_mode(2, 0) == GPIO_MODE_OUTPUT_PP ? 1400 : 1000;
            ++calls;
            return calls <= 27 * 4 ? 854 : 2800;
        };
        QCOMPARE(GetChoiceBox(reinterpret_cast<const uint8_t *>("pick")), uint8_t(2));
        QVERIFY(calls > 27 * 4);
        t2fake_adc2_hook = nullptr;
    }
    void beeper()
    {
        Beep(1);
        QCOMPARE(g_lastfreq, uint16_t(2700));
        Beep(0);
        QCOMPARE(g_lastfreq, uint16_t(0));
    }
    void display()
    {
        t2fake_uart_tx_len[3] = 0;
        SetFontSize(0);
        SetLCDBack(0);
        // The backlight pin follows the argument, low for 0 and high for 1.
        QCOMPARE(t2fake_pin_output(4, 6), 0);
        SetLCDBack(1);
        QCOMPARE(g_LcdBackLignt, uint8_t(1));
        QCOMPARE(t2fake_pin_output(4, 6), 1);
    }
};

// Starts the tests without a Qt application object, as none of them needs an event loop.
QTEST_APPLESS_MAIN(TstApi)
#include "tst_api.moc"
