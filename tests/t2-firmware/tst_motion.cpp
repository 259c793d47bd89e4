// Motors on the simulated drive: position moves, speed regulation,
// straight driving, servos and the beeper players.
#include <QtTest>
extern "C" {
#include "t2fw.h"
#include "t2fake.h"
}

// Each case calls the firmware against simulated timers and encoders, then reads globals and
// registers. No setup or cleanup slot resets that state, and QtTest runs the slots in the order
// written, so a case may depend on an earlier one: waitForAngleBackward starts from the target
// that angleMove left. Moving or skipping a case can therefore change later results.
class TstMotion : public QObject
{
    Q_OBJECT
private slots:
    void driveCache()
    {
        // 150 does not fit int8_t and arrives as -106, yet full forward drive of 100 is expected,
        // not reverse.
        SetMotorX(1, 2, int8_t(150));
        QCOMPARE(t2fake_motor_drive(1), 100);
        // The marker shows whether the repeated command touches the register; a write would
        // replace the 55.
        TIM4->CCR3 = 55;
        SetMotorX(1, 2, 100); // cached: nothing written
        QCOMPARE(TIM4->CCR3, 55u);
        SetMotorX(1, 1, 0);
        QCOMPARE(t2fake_motor_drive(1), 0);
        ClearMotorCnt(0x43);
    }
    void angleMove()
    {
        t2fake_motor_gain = 10.0;
        Motor_Init();
        MotorCodingInit();
        SetMotorCodeZero(1);
        t2fake_motor_pos[0] = 0;
        SetMotorServoMode(1);
        SetCodeServoAngle(1, 60, 100);
        QCOMPARE(GetTMCP(1), 100);
        int seen = -1;
        // At most 100000 steps of 100 us, 10 simulated seconds, so a motor that does not arrive
        // fails the check below instead of hanging. AdjSpeed is sampled at count 91, nine short of
        // the target; seen stays -1 if that count is not observed.
        for (int i = 0; i < 100000 && MotorCodeCnt1 < 92; ++i) {
            t2fake_advance_us(100);
            if (MotorCodeCnt1 == 91)
                seen = AdjSpeed;
        }
        QCOMPARE(seen, 31);
        t2fake_advance_us(2000000);
        QVERIFY(qAbs(MotorCodeCnt1 - 100) <= 6);
        QCOMPARE(t2fake_motor_drive(1), 0);
    }
    void waitForAngleBackward()
    {
        int32_t before = T_MC1; // within 10 counts of the target: no re-base
        // The angle is added to the old target, not to the current count: from a target of 100 the
        // new one is 10. The call blocks until the move is over, so no time is advanced before the
        // count is checked.
        Set_Wait_For_Angle(1, -50, -90);
        QCOMPARE(GetTMCP(1), before - 90);
        int32_t start = before;
        QVERIFY2(qAbs(MotorCodeCnt1 - (start - 90)) <= 6,
                 qPrintable(QString("%1 %2 %3").arg(start).arg(MotorCodeCnt1).arg(GetTMCP(1))));
    }
    void pidFirstStep()
    {
        SetMotorCodeZero(3);
        // A held motor cannot answer the drive, so the error does not shrink and the drive values
        // below are predictable.
        t2fake_motor_blocked[2] = 1;
        Set_Motor_Const_Speed(3, 60);
        QCOMPARE(Motor_Speed[2], 30);
        t2fake_advance_us(52000);
        QCOMPARE(t2fake_motor_drive(3), 75);
        t2fake_advance_us(2000000);
        QCOMPARE(t2fake_motor_drive(3), 100); // clamped while blocked
        t2fake_motor_blocked[2] = 0;
    }
    void pidRegulates()
    {
        t2fake_motor_gain = 8.0;
        // The previous case left motor 3 regulating at 60. Zero ends regulation, as the last
        // checks here show, so the next call starts it afresh.
        Set_Motor_Const_Speed(3, 0);
        Set_Motor_Const_Speed(3, 60);
        t2fake_advance_us(4000000);
        QVERIFY2(qAbs(Get_pid_motor_speed(3) - 60) <= 4, qPrintable(QString::number(Get_pid_motor_speed(3))));
        Set_Motor_Const_Speed(3, 0);
        QCOMPARE(g_MotorMode3, uint8_t(NormalMode));
        QCOMPARE(t2fake_motor_drive(3), 0);
    }
    void type780()
    {
        // The type sets the scale between the requested speed and the stored target: 780 turns 50
        // into 40, and a measured 40 reads back as 50.
        Set_Motor_Pid_Sarameter(4, 780, 1.5, 1.0, 0.001);
        Set_Motor_Pid_Speed(4, 50);
        QCOMPARE(Motor_Speed[3], 40);
        Motor_VEncoder[3] = 40;
        QCOMPARE(Get_pid_motor_speed(4), 50);
        Set_Motor_Pid_Sarameter(4, 360, 1.5, 1.0, 0.001);
        QCOMPARE(SetMotorCodePidHold(1, 1), uint16_t(0));
    }
    void straightStall()
    {
        t2fake_motor_blocked[0] = t2fake_motor_blocked[1] = 1;
        // The target pulse count is unsigned, so a distance of -1000 is stored as 1000.
        SetMotorStraightAngle(1, 2, 50, -1000);
        QCOMPARE(g_PidTargetPulse, 1000u);
        QVERIFY(task_display_pictures_hook == CarPidCtrl_Hook);
        uint32_t t0 = t2fake_tick;
        // The hook is called directly here and returns when the drive has ended. With both wheels
        // blocked it has to give up by itself.
        CarPidCtrl_Hook();
        QCOMPARE(ReadPidCtrlFlag(0), uint16_t(0));
        // the first window moves the checkpoint from 0 to the standing error
        QVERIFY(t2fake_tick - t0 >= 200 && t2fake_tick - t0 < 450);
        QCOMPARE(t2fake_motor_drive(1), 0);
        t2fake_motor_blocked[0] = t2fake_motor_blocked[1] = 0;
        SetMotorStraightAngle(0, 2, 50, 1000);
        // A turn of 120 is expected to be held to 90. This drive is set up but not run, so
        // MotorPidCtrlStop ends it before the next case.
        SetMotorStraightTurn(1, 2, 50, 120);
        QCOMPARE(int(cPid.Ktx), 90);
        MotorPidCtrlStop(0);
    }
    void straightRun()
    {
        SetMotorStraightAngle(1, 2, 60, 800);
        CarPidCtrl_Hook();
        QVERIFY2(qAbs(MotorCodeCnt1 - 800) < 40, qPrintable(QString("%1 %2 %3 %4")
                                                                .arg(MotorCodeCnt1)
                                                                .arg(MotorCodeCnt2)
                                                                .arg(g_MotorMode1)
                                                                .arg(t2fake_motor_drive(1))));
        QVERIFY(qAbs(MotorCodeCnt1 - MotorCodeCnt2) < 40);
    }
    void servoRamp()
    {
        SetServo(1, 100); // pulse 150, first move jumps
        t2fake_advance_us(2000);
        QCOMPARE(TIM5->CCR1, 150u);
        // 250 is a pulse width here, not an angle. The ramp goes from 150 to 250 in 1000 ms, so it
        // is near 205 after 550 ms and rests at 250 after 1250 ms. Repeating the same command
        // returns 0.
        QCOMPARE(ComServoAngle(1, 250, 1000), uint8_t(1));
        QCOMPARE(ComServoAngle(1, 250, 1000), uint8_t(0));
        t2fake_advance_us(550000);
        QVERIFY(TIM5->CCR1 > 190 && TIM5->CCR1 < 210);
        t2fake_advance_us(700000);
        QCOMPARE(TIM5->CCR1, 250u);
        QCOMPARE(ComServoAngleAdjust(1, 320, 2), uint16_t(250));
        QCOMPARE(ComServoAngleAdjust(1, 185, 2), uint16_t(150));
    }
    void toneQueueTiming()
    {
        SetMusicPWMFreq(1000);
        // One 1000 Hz period takes 84000 timer counts; the timer counts from 0 to ARR, hence
        // 83999. The compare value is half the period.
        QCOMPARE(TIM2->ARR, 83999u);
        QCOMPARE(TIM2->CCR2, 42000u);
        QList<QPair<uint64_t, uint16_t>> changes;
        uint64_t t0 = t2fake_now_us();
        SetAddMusicPlay(440, 200);
        SetAddMusicPlay(523, 200);
        SetAddMusicPlay(659, 200);
        uint16_t last = g_lastfreq;
        changes.append({0, last});
        for (int i = 0; i < 8000 && MusicEndState; ++i) {
            t2fake_advance_us(100);
            if (g_lastfreq != last) {
                last = g_lastfreq;
                changes.append({t2fake_now_us() - t0, last});
            }
        }
        // The entries are 440 at the start, 523 at 200 ms, 659 at 400 ms and silence at 600 ms.
        // The first note must already sound when the loop begins, or there would be a fifth
        // change.
        QCOMPARE(changes.size(), 4);
        QCOMPARE(changes[1].second, uint16_t(523));
        QCOMPARE(changes[3].second, uint16_t(0));
        QVERIFY(qAbs(qint64(changes[1].first) - 200000) < 2000);
        QVERIFY(qAbs(qint64(changes[3].first) - 600000) < 3000);
    }
    void songRepeat()
    {
        Music_DataClear();
        Music_AddData(300, 50);
        Music_AddData(400, 50);
        Music_AddData(500, 50);
        Music_Repeat(1);
        InMusic_Play();
        QList<uint16_t> notes;
        uint16_t last = 0;
        for (int i = 0; i < 20000 && MusicEndState; ++i) {
            t2fake_advance_us(100);
            // Only changes of frequency are seen, so one note sounded twice running is listed
            // once; silence is left out.
            if (g_lastfreq != last) {
                last = g_lastfreq;
                if (last)
                    notes.append(last);
            }
        }
        QCOMPARE(notes, (QList<uint16_t>{300, 400, 500, 300, 400, 500})); // repeat sounds note 0 twice in a row
        QCOMPARE(MusicEndState, uint8_t(0));
    }
    void reversal()
    {
        // reversal setting 2 for motor 3: the backward pattern, counting up
        t2fake_motor_gain = 10.0;
        Motor_Init();
        MotorCodingInit();
        ChangeMotorDirection(3, 1);
        ReadEEPMotorDir();
        QCOMPARE(g_MotorDir3, uint8_t(2));
        SetMotorNormalMode(3);
        int32_t c0 = MotorCodeCnt3;
        Set_Motor_Speed(3, 50);
        // The drive is negative although the requested speed is positive; the count must still
        // rise, so callers see forward motion.
        QCOMPARE(t2fake_motor_drive(3), -50);
        t2fake_advance_us(100000);
        QVERIFY(MotorCodeCnt3 > c0);
        Set_Motor_Speed(3, 0);
        ChangeMotorDirection(3, 0);
        ReadEEPMotorDir();
    }
    void powerScaling()
    {
        g_MotorPowerFlag = 1;
        g_M2SpeedPer = 50;
        SetMotor(2, -40);
        QCOMPARE(t2fake_motor_drive(2), -20);
        g_MotorPowerFlag = 0;
        SetMotor(2, -40);
        QCOMPARE(t2fake_motor_drive(2), -40);
        SetMotor(2, 0);
        QCOMPARE(t2fake_motor_drive(2), 0);
    }
    void servoOff()
    {
        SetServo(2, 90);
        t2fake_advance_us(2000);
        QCOMPARE(TIM3->CCR3, 140u);
        SetServo(2, 220);
        // An angle of 220 switches the servo off: no pulse is left, where 90 gave 90 + 50 = 140.
        QCOMPARE(TIM3->CCR3, 0u);
        QCOMPARE(ServoanglecntS[1], 0u);
    }
    void blockingPlayerRepeats()
    {
        Music_DataClear();
        Music_AddData(440, 20);
        Music_AddData(0, 20);
        Music_Repeat(2);
        uint32_t t = t2fake_tick;
        InMusicPlayX();
        // One pass lasts 20 + 20 ticks, the rest included, and two repeats make three passes: 120.
        // The repeat count is used up by playing, so it is set again before the second run.
        QCOMPARE(t2fake_tick - t, 120u);
        Music_Repeat(2);
        t = t2fake_tick;
        InMusicPlayX();
        QCOMPARE(t2fake_tick - t, 120u);
        QCOMPARE(MusicRepeat, uint16_t(0));
    }
    void jingle()
    {
        while (MusicEndState)
            t2fake_advance_us(1000);
        CurMusicPos = 0; // the song player above left its own positions
        AddMusicPos = 0;
        uint16_t start = AddMusicPos;
        Beep_Play_Music(5);
        // Adding 201 before the modulo keeps the distance right if the position in the 201-slot
        // ring wraps past its end.
        QCOMPARE(uint16_t((AddMusicPos + 201 - start) % 201), uint16_t(5));
        QCOMPARE(g_lastfreq, uint16_t(441));
        t2fake_advance_us(126000);
        QCOMPARE(g_lastfreq, uint16_t(393));
    }
    void songSlots()
    {
        Music_DataClear();
        for (int i = 0; i < 202; ++i)
            Music_AddData(uint16_t(1000 + i), 10);
        // Notes 0 to 198 keep their own slots. Once slot 199 is reached, later notes overwrite it,
        // so it ends with the last one, 1000 + 201.
        QCOMPARE(MusicData[198].freq, uint16_t(1198));
        QCOMPARE(MusicData[199].freq, uint16_t(1201));
    }
};

QTEST_APPLESS_MAIN(TstMotion)
#include "tst_motion.moc"
