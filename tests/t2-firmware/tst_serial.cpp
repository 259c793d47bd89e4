// Serial packets, CRC-16, text helpers, number texts and the value list.
#include <QtTest>
#include <cstring>
extern "C" {
#include "t2fw.h"
#include "t2fake.h"
}

namespace {
// CRC-16/ARC the long way: MSB-first shift register over bit-reversed input.
uint16_t refCrc(const QByteArray &d)
{
    // Reverses the lowest n bits, so rev(0x01, 8) is 0x80. Reversing each input byte and the final
    // register turns this MSB-first form into the LSB-first CRC.
    auto rev = [](uint32_t v, int n) {
        uint32_t r = 0;
        for (int i = 0; i < n; ++i)
            if (v & (1u << i))
                r |= 1u << (n - 1 - i);
        return r;
    };
    uint16_t crc = 0;
    // The single byte 0x01 enters as 0x8000, becomes 0x8303 after eight shifts and is reversed to
    // 0xC0C1. Empty input skips the loop and gives 0.
    for (unsigned char c : d) {
        crc ^= uint16_t(rev(c, 8) << 8);
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x8005) : uint16_t(crc << 1);
    }
    return uint16_t(rev(crc, 16));
}
// Delivers the bytes to the firmware as if they had arrived on UART 2; UART2_Sletc must be set
// beforehand.
void feed(const QByteArray &b)
{
    t2fake_uart_feed(2, reinterpret_cast<const uint8_t *>(b.constData()), size_t(b.size()));
}
// Returns what has been sent on UART 2 since its length counter was last zeroed, so a case sets
// t2fake_uart_tx_len[2] to 0 before the call it examines.
QByteArray sent()
{
    return QByteArray(reinterpret_cast<const char *>(t2fake_uart_tx[2]), int(t2fake_uart_tx_len[2]));
}
} // namespace

// The cases feed bytes into the simulated UART 2 or collect what the firmware sends there.
// UART2_Sletc chooses the receiver: 0 for plain bytes and voice text, 1 for camera frames, 2 for
// AI frames. The frame cases also zero the receiver's position and state before feeding, since a
// partial frame from before would shift the bytes, and set the selector back to 0 at the end.
class TstSerial : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCOMPARE(SysCOM_Init(115200), uint8_t(1));
        // Opening the port again at the same rate reports 0, not 1.
        QCOMPARE(SysCOM_Init(115200), uint8_t(0));
    }
    void crc_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("digits") << QByteArray("123456789");
        QTest::newRow("binary") << QByteArray::fromHex("86abaa55ff00fb01");
        QByteArray big;
        // The factor 7 is odd, so the first 256 bytes run through every byte value once; 300 bytes
        // also exceed an 8-bit length.
        for (int i = 0; i < 300; ++i)
            big.append(char(i * 7));
        QTest::newRow("long") << big;
    }
    void crc()
    {
        QFETCH(QByteArray, data);
        QCOMPARE(CRC16_IBM(reinterpret_cast<const uint8_t *>(data.constData()), uint32_t(data.size())), refCrc(data));
    }
    // A fixed published check value, independent of refCrc, so a mistake shared by both routines
    // would still show.
    void crcCheckValue() { QCOMPARE(CRC16_IBM(reinterpret_cast<const uint8_t *>("123456789"), 9), uint16_t(0xBB3D)); }
    void aiRequest()
    {
        t2fake_uart_tx_len[2] = 0;
        SendNewAIData(0, 1, 0);
        QByteArray f = sent();
        // 8 head bytes, 3 more, 10 for the name with its closing zero and 2 for the CRC make 23.
        // Byte 4 holds the length after the head, 23 - 8 = 15 or 0x0f.
        QCOMPARE(f.size(), 23);
        QCOMPARE(f.left(11), QByteArray::fromHex("86abaa550f00000000fbff"));
        QCOMPARE(f.mid(11, 10), QByteArray("ql_camera", 10));
        uint16_t c = refCrc(f.left(21));
        // The CRC covers everything before it and goes out low byte first.
        QCOMPARE(uint8_t(f[21]), uint8_t(c & 0xFF));
        QCOMPARE(uint8_t(f[22]), uint8_t(c >> 8));
        t2fake_uart_tx_len[2] = 0;
        SendNewAIData(0, 6, 1);
        QCOMPARE(sent().size(), 31);
        // The same length rule for a longer name: 31 - 8 = 23.
        QCOMPARE(uint8_t(sent()[4]), uint8_t(23));
        t2fake_uart_tx_len[2] = 0;
        SendNewAIData(0, 14, 0);
        QCOMPARE(sent().size(), 0);
    }
    void switchDataBounds()
    {
        uint8_t before[20];
        memcpy(before, TXdata, 20);
        t2fake_uart_tx_len[2] = 0;
        // 16 and 0 lie outside the accepted positions: nothing may be sent and the buffer must
        // stay as it was. Position 14 below lands in byte 14 + 4 = 18.
        SetCOMSwitchData(16, 9);
        SetCOMSwitchData(0, 9);
        QCOMPARE(sent().size(), 0);
        QVERIFY(memcmp(before, TXdata, 20) == 0);
        SetCOMSwitchData(14, 7);
        QCOMPARE(TXdata[18], uint8_t(7));
        QCOMPARE(TXdata[18 + 0], AICamLedState);
    }
    void cameraFrame_data()
    {
        QTest::addColumn<QByteArray>("prefix");
        QTest::newRow("clean") << QByteArray();
        // Two stray bytes come first, so the receiver has to find the frame start by itself.
        QTest::newRow("garbage") << QByteArray::fromHex("1122");
    }
    void cameraFrame()
    {
        QFETCH(QByteArray, prefix);
        UART2_Sletc = 1;
        g_WifiCamPos = 0;
        g_WifiCamStat = 0;
        // The values start at byte 5, high byte first: three of four bytes, then one of two bytes,
        // 0xaabb. The AI frames below use low byte first.
        QByteArray f = QByteArray::fromHex("86ab000000010203040a0b0c0d11121314aabb00");
        feed(prefix + f);
        QCOMPARE(GetCOMPackData(0), 0x01020304u);
        QCOMPARE(GetCOMPackData(1), 0x0a0b0c0du);
        QCOMPARE(GetCOMPackData(2), 0x11121314u);
        QCOMPARE(GetCOMPackData(3), 0xaabbu);
        UART2_Sletc = 0;
    }
    void aiObjects()
    {
        UART2_Sletc = 2;
        g_newAIPos = 0;
        g_newAISta = 0;
        // header, length after the 8-byte head, flag, cmd, 12 objects claimed
        QByteArray f = QByteArray::fromHex("86ab0000");
        QByteArray body;
        body.append(char(1)).append(char(2)).append(char(12));
        for (int k = 0; k < 2; ++k) {
            // One object: a leading byte, four 16-bit values 10, 20, 50 and 40, two more bytes,
            // then the name. Fields are numbered from 1, so field 2 is 10 and field 4 is 50.
            body.append(QByteArray::fromHex("05") + QByteArray::fromHex("0a00140032002800")
                        + QByteArray::fromHex("0703"));
            body.append("cat\0", 4);
        }
        // 3 bytes of flag, command and count plus two objects of 15 bytes give 33, the true size,
        // even though the count claims 12.
        uint32_t len = uint32_t(body.size());
        f.append(char(len & 0xFF)).append(char(0)).append(char(0)).append(char(0));
        f += body;
        feed(f);
        // State 3 means a complete frame is waiting; decoding it sets the state back to 0.
        QCOMPARE(g_newAISta, uint8_t(3));
        GetNewAIPackDatas(); // 12 claimed, 2 present: stops at the frame end
        QCOMPARE(GetNewAIPackData(0, 2), 10u);
        QCOMPARE(GetNewAIPackData(1, 4), 50u);
        QCOMPARE(QByteArray(const_cast<const char *>(g_newAIname[1])), QByteArray("cat"));
        QCOMPARE(g_newAISta, uint8_t(0));
        UART2_Sletc = 0;
    }
    void aiSingleObject()
    {
        UART2_Sletc = 2;
        g_newAIPos = 0;
        g_newAISta = 0;
        // This header carries one object without a name. The length 0x0e covers the 14 bytes after
        // the 8-byte head.
        QByteArray f = QByteArray::fromHex("56ab0000"
                                           "0e000000"
                                           "0103"
                                           "01"
                                           "09"
                                           "f6ff"
                                           "2000"
                                           "1000"
                                           "0800"
                                           "05"
                                           "02");
        feed(f);
        QCOMPARE(GetNewAIPackData(0, 1), 9u);
        // The bytes f6 ff form 0xFFF6, which must be sign-extended to 32 bits for the cast to give
        // -10.
        QCOMPARE(int32_t(GetNewAIPackData(0, 2)), -10);
        QCOMPARE(GetNewAIPackData(0, 3), 32u);
        QCOMPARE(GetNewAIPackData(0, 7), 2u);
        QCOMPARE(g_newAIcmd, uint8_t(3));
        QCOMPARE(g_newAISta, uint8_t(0));
        SetNewAIPackData(1);
        QCOMPARE(GetNewAIPackData(0, 1), 0u);
        UART2_Sletc = 0;
    }
    void byteRing()
    {
        UART2_Sletc = 0;
        feed(QByteArray("12\r\n"));
        QCOMPARE(ReadCOMData64(), uint64_t(12));
        // With no bytes left, the number reader returns 999.
        QCOMPARE(ReadCOMData64(), uint64_t(999));
        QByteArray k(1024, 'x');
        feed(k);
        QCOMPARE(ReadCOMData(), uint8_t(0)); // 1024 bytes wrap the ring to empty
    }
    void voiceText()
    {
        UART2_Sletc = 0;
        length2 = 0;
        COM_cnt = 0;
        feed(QByteArray("turn left"));
        QCOMPARE(ReadComStrResult("LEFT"), int16_t(-1)); // the text is still arriving
        // The text counts as complete only after a pause on the line; 150 ms is enough.
        t2fake_advance_us(150000);
        QCOMPARE(ReadComStrResult("LEFT"), int16_t(44));
        QCOMPARE(NewInRxStr, uint8_t(1));
        QCOMPARE(ReadComStrResult("LEFT"), int16_t(-1)); // the captured text lived in that call
        // Leftover text would otherwise be seen by later cases.
        length2 = 0;
        COM_cnt = 0;
        NewInRxStr = 0;
    }
    void cameraStick()
    {
        // The four signed bytes are read from the top: 0x7F is 127, 0x80 is -128 and 0x01 is 1.
        // The second index picks the axis, the first the pair.
        g_WifiCamRockCtrl = 0x7F80017Fu;
        QCOMPARE(GetWifiCamRockCtrl(0, 0), int8_t(127));
        QCOMPARE(GetWifiCamRockCtrl(0, 1), int8_t(-128));
        QCOMPARE(GetWifiCamRockCtrl(1, 0), int8_t(1));
        g_WifiCamCtrl = 0x11223344u;
        QCOMPARE(GetAICamData(6, 3), uint8_t(0x33));
        UART2_Sletc = 0;
    }
    void strCmp_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("r");
        // The codes are 0 for a whole match, 44 for a word inside a longer text and -1 for no
        // match; letter case is ignored. An empty word counts as no match.
        QTest::newRow("contained") << "turn left"
                                   << "LEFT" << 44;
        QTest::newRow("equal") << "left"
                               << "LEFT" << 0;
        QTest::newRow("none") << "stop"
                              << "left" << -1;
        QTest::newRow("shorter") << "ab"
                                 << "abc" << -1;
        QTest::newRow("empty word") << "abc"
                                    << "" << -1;
    }
    void strCmp()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, r);
        // The Latin-1 copies are temporaries that last until the end of this statement, long
        // enough for the call.
        QCOMPARE(StrCmp(a.toLatin1().constData(), b.toLatin1().constData()), r);
    }
    void textHelpers()
    {
        // The two characters differ only in bit 0x20, the one that separates upper from lower case
        // letters.
        QCOMPARE(CharCmp('A', '!'), 1);
        // An index past the end stops at the last character.
        QCOMPARE(QByteArray(strpos("abc", 5)), QByteArray("c"));
        QCOMPARE(QByteArray(strcon("ab", "cd")), QByteArray("abcd"));
        QByteArray longer(80, 'z');
        // The joined text is cut to 49 characters, so the appended q is lost here.
        QCOMPARE(int(strlen(strcon(longer.constData(), "q"))), 49);
    }
    void itoa_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("radix");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("-255") << -255 << 10 << QByteArray("-255");
        QTest::newRow("FF") << 255 << 16 << QByteArray("FF");
        // Only radix 10 shows a minus sign; in hexadecimal the 32 bits are read as unsigned.
        QTest::newRow("-1 hex") << -1 << 16 << QByteArray("FFFFFFFF");
        QTest::newRow("0") << 0 << 10 << QByteArray("0");
        QTest::newRow("bin") << 5 << 2 << QByteArray("101");
    }
    void itoa()
    {
        QFETCH(int, num);
        QFETCH(int, radix);
        QFETCH(QByteArray, text);
        // Radix 2 needs the most room: 32 digits and the closing zero.
        char buf[40];
        QCOMPARE(QByteArray(my_itoa(num, buf, radix)), text);
    }
    void numberCache()
    {
        QCOMPARE(QByteArray(inttostr(0)), QByteArray("0"));
        // The fraction is cut off, not rounded.
        char *a = inttostr(12.9);
        QCOMPARE(QByteArray(a), QByteArray("12"));
        QCOMPARE(inttostr(12), a);
        // This compares addresses: the two texts must not share a buffer, so both stay usable
        // together.
        QVERIFY(inttostr(-3) != inttostr(3));
        QCOMPARE(QByteArray(inttostr(7)), QByteArray("7"));
        QCOMPARE(QByteArray(inttostr(7)), QByteArray("7"));
    }
    void list()
    {
        // Zero marks an empty cell, so a zeroed array is an empty list and 0 cannot be stored as a
        // value.
        uintptr_t p[128] = {};
        List_Append(p, 5);
        List_Append(p, 7);
        List_Append(p, 9);
        // Inserting shifts the rest up, giving 5, 3, 7, 9; deleting cell 0 then gives 3, 7, 9 and
        // clears the freed cell.
        QCOMPARE(List_Insert(p, 1, 3), 0);
        QCOMPARE(p[0], uintptr_t(5));
        QCOMPARE(p[1], uintptr_t(3));
        QCOMPARE(p[3], uintptr_t(9));
        QCOMPARE(List_Delete_One(p, 0), 0);
        QCOMPARE(p[0], uintptr_t(3));
        QCOMPARE(p[2], uintptr_t(9));
        QCOMPARE(p[3], uintptr_t(0));
        QCOMPARE(List_Change(p, 3, 4), 0);
        double *d = List_Find_Data(p, 0);
        QCOMPARE(*d, 3.0);
        // Looking a number up replaces the cell by the address of the result, so p[0] no longer
        // holds 3.
        QCOMPARE(p[0], reinterpret_cast<uintptr_t>(d));
        List_Find_Data(p, 1);
        // d was not assigned again: the second lookup reuses the same storage, so a result has to
        // be read before the next call.
        QCOMPARE(*d, 7.0);
        // For a position out of range or an empty cell the returned pointer leads to a message
        // text, not a double, so a caller must check before reading a number.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(List_Find_Data(p, 200))), QByteArray("超过数据范围"));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(List_Find_Data(p, 50))), QByteArray("里面没有数据"));
        static char text[128] = "hello world";
        // The cell holds the text's address; "world" lies elsewhere in memory, so the search has
        // to compare contents.
        List_Append(p, reinterpret_cast<uintptr_t>(text));
        QCOMPARE(List_Include_Data(p, reinterpret_cast<uintptr_t>("world")), 1);
        QCOMPARE(List_Find_Node(p), 4);
        uintptr_t full[128];
        for (int i = 0; i < 128; ++i)
            full[i] = uintptr_t(i + 1);
        // A full list refuses to append and returns 1. Insert still succeeds by pushing the last
        // value, 128, out, which leaves 127 in the last cell.
        QCOMPARE(List_Append(full, 5), 1);
        QCOMPARE(List_Insert(full, 0, 500), 0);
        QCOMPARE(full[0], uintptr_t(500));
        QCOMPARE(full[127], uintptr_t(127));
    }
};

QTEST_APPLESS_MAIN(TstSerial)
#include "tst_serial.moc"
