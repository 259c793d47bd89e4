// Kernel hooks, port ownership, time and the settings store.
#include <QtTest>
#include <sys/wait.h>
#include <unistd.h>
extern "C" {
#include "t2fw.h"
#include "t2fake.h"
#include "board.h"
}

namespace {
int hits;
void hook()
{
    ++hits;
}
} // namespace

class TstKernel : public QObject
{
    Q_OBJECT
private slots:
    void hookNumbers()
    {
        QCOMPARE(SetSysISRHookFun(3, hook), uint8_t(0));
        QCOMPARE(SetSysISRHookFun(11, hook), uint8_t(0));
        // 1 means the hook was installed and 0 that the number was refused.
        QCOMPARE(SetSysISRHookFun(12, hook), uint8_t(1));
        hits = 0;
        TIM12_ISR();
        QCOMPARE(hits, 1);
        // A null hook unhooks the timer; the interrupt must then run without calling anything, so
        // hits stays at 1.
        SetSysISRHookFun(12, nullptr);
        TIM12_ISR();
        QCOMPARE(hits, 1);
    }
    void usart1Shared()
    {
        // Both set the same hook, so the later call wins.
        SysJSISRFunInit();
        SysMP3ISRFunInit();
        QVERIFY(sys_usart1_isr_hook == MP3_RX_ISR);
    }
    void portOwnership()
    {
        // Only the addresses matter: they stand for two tasks. Taking gives 1 for a free port, 0
        // when the caller already holds it and 2 when another task does.
        int a = 0, b = 0;
        pxCurrentTCB = &a;
        QCOMPARE(DxuPortMutexTake(3, 1), uint16_t(1));
        QCOMPARE(DxuPortMutexTake(3, 1), uint16_t(0));
        pxCurrentTCB = &b;
        QCOMPARE(DxuPortMutexTake(3, 1), uint16_t(2));
        // Giving back mirrors this: 2 for a port held by another task, 1 when released, 0 when it
        // was already free.
        QCOMPARE(DxuPortMutexGive(3, 1), uint16_t(2));
        pxCurrentTCB = &a;
        QCOMPARE(DxuPortMutexGive(3, 1), uint16_t(1));
        QCOMPARE(DxuPortMutexGive(3, 1), uint16_t(0));
        // a is a local, so its address must not outlive the test.
        pxCurrentTCB = nullptr;
    }
    void programTime()
    {
        // Time already spent must vanish when the program clock is zeroed.
        t2fake_advance_us(5000);
        SetSystemTime();
        QCOMPARE(GetSystemTime(), 0u);
        t2fake_advance_us(3000);
        QCOMPARE(GetSystemTime(), 3u);
        uint32_t before = t2fake_tick;
        // Fractions are cut, not rounded: 0.5 waits 0 ticks and 7.9 waits 7.
        Delay1ms(0.5f);
        QCOMPARE(t2fake_tick, before);
        Delay1ms(7.9f);
        QCOMPARE(t2fake_tick, before + 7);
    }
    void pinReservation()
    {
        os_hardware_enter_critical(GPIOC, 5);
        QCOMPARE(PinHardwStatus[3], 1u << 5);
        // Pin 40 does not exist and must set no bit, or the word would not return to 0 below.
        os_hardware_enter_critical(GPIOC, 40);
        os_hardware_exit_critical(GPIOC, 5);
        QCOMPARE(PinHardwStatus[3], 0u);
    }
    void settingsSurvivePowerCycle()
    {
        // Has to precede the fork, so that the child's writes reach this process while its RAM
        // copy dies with it.
        t2fake_ee_share();
        // First power-up in a child: a persisted and a RAM-only threshold.
        pid_t pid = fork();
        if (pid == 0) {
            QCOMPARE(ReadEEP(200), uint16_t(0));
            WriteAdcThreshold(2, 1800, 1);
            WriteAdcThreshold(3, 900, 0);
            _exit(ReadAdcThreshold(3) == 900 ? 0 : 1);
        }
        int st = 0;
        waitpid(pid, &st, 0);
        QCOMPARE(WEXITSTATUS(st), 0);
        // Second power-up: this process has not touched the store yet.
        QCOMPARE(ReadAllAdcThEEP(), uint8_t(1));
        QCOMPARE(ReadAllAdcThEEP(), uint8_t(0));
        QCOMPARE(ReadAdcThreshold(2), uint16_t(1800));
        QCOMPARE(ReadAdcThreshold(3), uint16_t(0));
        uint16_t v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        // Number 3 fills cell 182 from v[0] and leaves 183 alone; number 0 reaches 187 with v[7].
        WriteAdcThresholdEEP(3, v);
        uint16_t got = 0;
        QVERIFY(t2fake_ee_written(182, &got));
        QCOMPARE(got, uint16_t(1));
        QVERIFY(!t2fake_ee_written(183, nullptr));
        WriteAdcThresholdEEP(0, v);
        QVERIFY(t2fake_ee_written(187, &got));
        QCOMPARE(got, uint16_t(8));
    }
};

QTEST_APPLESS_MAIN(TstKernel)
#include "tst_kernel.moc"
