/* T2 controller firmware library: the flat API of global functions and
 * variables that user programs and the library's own members share. */
#ifndef T2FW_H
#define T2FW_H
#include <stdint.h>
#include "stm32f4xx_hal.h"
#include "FreeRTOS.h"
#include "task.h"
#include "ff.h"
#include "tjpgd.h"
#ifdef __cplusplus
extern "C" {
#endif

/* Declares the whole interface between user programs, the library and the simulated board, as C
   names that C++ code can link to. Much of the data passes through global variables instead of
   arguments, and those shared with interrupt routines or other tasks are typically volatile. The
   board's timer, serial and motor models enter the library through the interrupt routines, and
   hooks of the type below let behaviour be plugged in. Such a hook gets no argument, so it finds
   its device and data in the globals. */
typedef void (*SysHookFun)(void);

/* ---- kernel: start-up, hooks, critical sections ---- */
enum {
    /* Small numbers of the library's own, not the interrupt numbers of the chip's NVIC. They have
       gaps at 3, 4 and 11 and end at 12, so a table indexed by them needs 13 places. */
    __U3_IRQN = 0,
    __U2_IRQN = 1,
    __E9_5_IRQN = 2,
    __T7_IRQN = 5,
    __T9_IRQN = 6,
    __T1_UP_IRQN = 7,
    __E15_10_IRQN = 8,
    __U1_IRQN = 9,
    __T10_IRQN = 10,
    __T12_IRQN = 12
};
/* The pointers themselves are volatile, so each mention reads memory again. Code that tests a hook
   and then calls it reads twice; copying it to a local first makes sure the pointer tested is the
   one called. */
extern SysHookFun volatile sys_usart3_isr_hook, sys_usart2_isr_hook, sys_exti9_5_isr_hook, sys_timer7_isr_hook,
    sys_timer9_isr_hook, sys_timer1_up_isr_hook, sys_exti15_10_isr_hook, sys_usart1_isr_hook, sys_timer10_isr_hook,
    sys_timer12_isr_hook;
/* The ten numbers above match the ten hooks before these by name; these four have no number there. */
extern SysHookFun volatile sys_motor1pid_isr_hook, sys_motor2pid_isr_hook, sys_motor3pid_isr_hook,
    sys_motor4pid_isr_hook;
extern SysHookFun volatile task_suspend_other_hook;
/* uintptr_t can hold an address both on the 32-bit controller and on a 64-bit host, where a
   uint32_t would lose the upper half. */
extern volatile uintptr_t MutexTaskTCBList[9];
extern volatile uint32_t PinHardwStatus[6];
extern volatile uint8_t left_button_flag;
extern volatile uint32_t SystemTimeInit;
extern uint8_t SystemTime_init_flag;

/* The simulated board runs this once per fed byte, with the byte in DR and RXNE set. The flag is
   cleared for the handler after it returns. */
void USART3_ISR(void);
void USART2_ISR(void);
void EXTI9_5_ISR(void);
/* Entered with the update flag set in SR. For the timers that have a routine here, the simulated
   board leaves the flag to the handler. */
void TIM7_ISR(void);
void TIM9_ISR(void);
/* Shares its interrupt vector with timer 10 on this chip family. The simulated board accordingly
   calls it right after TIM10_ISR when timer 10 falls due, and not for timer 1. */
void TIM1_UP_ISR(void);
void EXTI15_10_ISR(void);
void USART1_ISR(void);
void TIM10_ISR(void);
void TIM12_ISR(void);
uint8_t SetSysISRHookFun(uint8_t n, SysHookFun hook);
void SysMotorCodeISRFunInit(void);
void SysUSARTISRFunInit(uint8_t n);
void SysPIDISRFunInit(void);
void SysJSISRFunInit(void);
void SysMP3ISRFunInit(void);
void RockerISRFunInit(void);
void SysMusicISRFunInit(void);
void SysComServoISRFunInit(void);
void SysSendIRCodeISRFunInit(void);
void SysReadIRCodeISRFunInit(void);
void os_interrupt_enter(void);
void os_interrupt_leave(void);
void os_setinterruptmask(void);
void os_clearinterruptmask(void);
/* The enter and exit calls neither return nor accept an earlier state, so anything needed for
   nesting has to be remembered inside the library. Each enter needs its matching exit on all paths
   out of the caller. */
void os_port_enter_critical(void);
void os_port_exit_critical(void);
void os_suspend_enter_critical(void);
void os_resume_exit_critical(void);
void os_task_enter_critical(void);
void os_task_exit_critical(void);
uintptr_t SetTaskSuspendOtherFunHook(SysHookFun hook);
uint16_t DxuPortMutexTake(uint8_t which, uint8_t mode);
uint16_t DxuPortMutexGive(uint8_t which, uint8_t mode);
/* An eight-bit pin has room for a pin number, not for a HAL pin mask: GPIO_PIN_12 is 0x1000 and
   would arrive as 0. */
void os_hardware_enter_critical(GPIO_TypeDef *port, uint8_t pin);
void os_hardware_exit_critical(GPIO_TypeDef *port, uint8_t pin);
/* Here too pin is eight bits wide and so cannot carry the masks of pins 8 to 15. */
void GPIO_Setting(GPIO_TypeDef *port, uint8_t pin, uint32_t mode);
void GPIO_Setting2(GPIO_TypeDef *port, uint8_t pin, uint32_t mode);
void SetSystemTime(void);
/* A difference of two 32-bit readings stays right across a wrap as long as it is taken in
   uint32_t: 5 - 0xFFFFFFFB is 10. */
uint32_t GetSystemTime(void);
/* A float counts whole numbers exactly only up to 16777216; beyond that, neighbouring values
   merge. */
void Delay1ms(float ms);
/* The largest argument, 4294967295, is a little under 72 minutes if counted in microseconds. */
void Sysdelayus(uint32_t n);
void Sysdelayms(uint32_t n);
uint8_t SystemTime_init(void);
void BoardHardware_Init(void);
void T2DXU_Init(void);
int os_main(void);

/* ---- motors ---- */
enum { NormalMode = 1, ServoMode = 2, PIDMode = 3, PIDModeDaul = 4, PIDServoMode = 5 };
/* The modes named above start at 1, so a variable still at its zero start value matches none of
   them. */
extern volatile uint8_t g_MotorMode1, g_MotorMode2, g_MotorMode3, g_MotorMode4;
extern volatile uint8_t g_MotorDir1, g_MotorDir2, g_MotorDir3, g_MotorDir4;
/* Arrays of four run from index 0 to 3, while the single variables are numbered from 1 to 4;
   mixing the two reaches past the end. */
extern volatile uint8_t MotorCodeDir[4];
/* Volatile does not make a change atomic. An increment is a load, an add and a store, and an
   interrupt between them that changes the same counter loses its count, so a reset or adjustment
   outside the interrupt needs protection. */
extern volatile int32_t MotorCodeCnt1, MotorCodeCnt2, MotorCodeCnt3, MotorCodeCnt4;
extern volatile int32_t g_TargetPulse1, g_TargetPulse2, g_TargetPulse3, g_TargetPulse4;
extern volatile int32_t T_MC1, T_MC2, T_MC3, T_MC4;
extern volatile uint8_t MotorServoCodeinit[4];
extern volatile uint8_t LastSpeed[4], LastDir[4];
extern uint16_t g_MotorSpeedMax;
extern volatile uint8_t AdjSpeed;
extern uint8_t g_MotorPowerFlag, g_M1SpeedPer, g_M2SpeedPer, g_M3SpeedPer, g_M4SpeedPer;
extern uint8_t move_left_port, move_right_port;
uint8_t Motor_Init(void);
uint8_t MotorCodingInit(void);
void ReadEEPMotorDir(void);
void MotorCoding_Istr(void);
void SetMotorX(uint8_t MotorX, int8_t Dir, int8_t Speed);
/* Dir and Speed are unsigned here, unlike in SetMotorX: a speed of -50 would arrive as 206, so the
   sign has to be turned into a direction first. */
void SetMotorX_Speed(uint8_t MotorX, uint8_t Dir, uint8_t Speed);
void Set_Motor_Speed(int which, int speed);
void MotorFree(uint8_t MotorX);
void Set_Motor_X(uint8_t which, int speed);
void Move_Power(int speedl, int speedr);
void Move_Speed(int speedl, int speedr);
void Move_Stop(void);
void ChangeMotorDirection(uint8_t which, uint8_t dir);
void Change_Motor_Dir(uint8_t which, uint8_t dir);
int32_t GetMotorCnt1(void);
int32_t GetMotorCnt2(void);
int32_t GetMotorCnt3(void);
int32_t GetMotorCnt4(void);
int32_t ReadMotorCnt(uint8_t which);
int32_t Get_Motor_Code(uint8_t which);
void SetMotorCnt1Zero(void);
void SetMotorCnt2Zero(void);
void SetMotorCnt3Zero(void);
void SetMotorCnt4Zero(void);
void SetMotorCodeZero(uint8_t motorx);
void Set_Motor_Code(uint8_t which);
void ClearMotorCnt(uint8_t which);
void SetMotorCodeMode(uint8_t which, uint8_t mode);
int32_t GetTMCP(uint8_t tmp);
void SetMotorServoMode(uint8_t MotorX);
/* Angle is unsigned in this group, so -90 would arrive as 4294967206. */
void SetCodeServoAngle(uint8_t MotorX, uint8_t speed, uint32_t Angle);
void SetCodeServoAngle48(uint8_t MotorX, uint8_t speed, uint32_t Angle);
void SetCodeServoAngle128(uint8_t MotorX, uint8_t speed, uint32_t Angle);
void SetCodeServoAngle2048(uint8_t MotorX, uint8_t speed, uint32_t Angle);
void Set_For_Angle(uint8_t which, int speed, int Angle);
void Set_Wait_For_Angle(uint8_t which, int speed, int Angle);

/* ---- speed regulation ---- */
extern int Velocity_Motor[4];
/* The controller's floating-point unit handles single precision only, so double arithmetic on
   these gains runs in software and costs time in an interrupt. */
extern double Velocity_KP[4], Velocity_KI[4], Velocity_KD[4];
extern volatile int32_t Motor_Speed[4], Motor_VEncoder[4], Motor_lastC[4], Motor_Last_Speed[4];
/* C does not promise that an eight-byte double is read in one access. A reader that an interrupt
   can overtake may get halves of two values unless it shuts the interrupt out. */
extern volatile double Bias[4], Last_bias[4], Previous_bias[4], Pwm[4];
extern volatile uint8_t Motor_State[4];
extern volatile uint32_t PID_Time_Cnt;
/* A HAL handle needs its Instance before the first HAL_TIM call, because the registers are reached
   through it. The simulated board also works out the timer number from that pointer. */
extern TIM_HandleTypeDef PidTim12;
extern uint8_t Flag_PIDTime;
extern uint8_t g_PidMotorServoMode;
extern volatile uint8_t g_PidMotorCurState12, g_PidMotorCurState34;
extern volatile int16_t g_PidSpeed12, g_PidSpeed12R, g_PidSpeed34, g_PidSpeed34R;
extern volatile uint8_t g_PidDir12, g_PidDir12R, g_PidDir34, g_PidDir34R;
extern volatile int16_t g_HoldPidSpeedLast12, g_HoldPidSpeedLast12R, g_HoldPidSpeedLast34, g_HoldPidSpeedLast34R;
extern volatile uint8_t g_HoldPidDirLast12, g_HoldPidDirLast12R, g_HoldPidDirLast34, g_HoldPidDirLast34R;
extern volatile uint8_t PidHoldState12, PidHoldState34;
extern volatile int16_t g_PidSpeedLast12, g_PidSpeedLast12R, g_PidSpeedLast34, g_PidSpeedLast34R;
extern volatile uint8_t g_PidDirLast12, g_PidDirLast12R, g_PidDirLast34, g_PidDirLast34R;
uint8_t MotorPIDTime_Init(void);
void PID_ISR(void);
void Set_Motor_Const_Speed(uint8_t which, int speed);
void Set_Motor_Pid_Speed(uint8_t which, int speed);
void Set_Motor_Pid_Sarameter(uint8_t which, int code, double P, double I, double D);
void Set_Motor_Pid_Init_Sarameter(uint8_t which);
void Set_Motor_Pid_State(uint8_t which, uint8_t state);
int32_t Get_pid_motor_speed(uint8_t which);
/* Encoder and Target have the same type, so swapping them compiles without a word. The result is
   an int, so any fraction is gone by the time the caller sees it. */
int Incremental_PI_Motor(uint8_t which, double Encoder, double Target);
void SetMotorNormalMode(uint8_t MotorX);
void SetMotorPIDMode(uint8_t MotorX);
void ResetMotorCodePidState(uint8_t MotorX);
void ClearMotorCodePidBuffer(uint8_t MotorX);
uint16_t SetMotorCodePidHold(uint8_t MotorX, uint8_t state);
void SetMotorAngleType(uint8_t MotorX, uint8_t mode);

/* ---- serial port packets ---- */
extern volatile uint8_t UART2_Sletc;
extern uint32_t UartBaud;
extern UART_HandleTypeDef uart2_handler;
/* The elements are volatile, so memcpy and the string functions do not accept the buffer without a
   cast, and reading it through such a cast is undefined; copy byte by byte instead. */
extern volatile uint8_t COM_RX_BUF[1024];
extern volatile uint16_t length2, COM_cnt;
extern volatile uint8_t COM_RX_BYTE, NewInRxStr;
extern volatile uint32_t AISystemTimeO, AISystemTimeN;
extern volatile uint8_t g_WifiCambuf[20], g_WifiCamPos, g_WifiCamStat;
extern volatile uint32_t g_WifiCamCtrl, g_WifiCamRockCtrl, g_WifiCamCtrl2, g_VoiceCtrl;
extern volatile uint8_t newAI_rx_data[100], g_newAIPos, g_newAISta;
extern volatile uint32_t g_newAILen;
extern volatile uint8_t g_newAIflag, g_newAIcmd, g_newAInum;
/* This array and the x, y, width, height and name arrays after it all have ten entries, so one
   index from 0 to 9 is valid throughout. */
extern volatile uint8_t g_newAIid[10], g_newAIsize[10], g_newAIcl[10];
/* Signed, while the y values are unsigned. Both widen to int before a comparison, so -5 against 3
   compares as expected. */
extern volatile int16_t g_newAIx[10];
extern volatile uint16_t g_newAIy[10], g_newAIwid[10], g_newAIhigh[10];
/* Ten bytes a name: nine characters if the terminator is to fit. */
extern volatile char g_newAIname[10][10];
extern uint8_t TXdata[20], TXdata2[20], GetMachineCodeCMD[9], newAI_tx_data[50];
extern uint8_t AICamLedState;
uint16_t InvertUint16(uint16_t v);
/* There is no start value to pass in, so a checksum cannot be continued from an earlier call; the
   data must lie in one block. */
uint16_t CRC16_IBM(const uint8_t *data, uint32_t datalen);
/* The rate needs 32 bits: 115200 is already beyond the 65535 of a uint16_t. */
uint8_t SysCOM_Init(uint32_t m_baud);
void UART2_RX_ISR(void);
void SetComData(uint8_t data);
/* Every value of a byte is possible data, so the result alone cannot tell a received 0x00 or 0xFF
   from nothing received. */
uint8_t ReadCOMData(void);
uint8_t GetCOMByteData(void);
void delay_com(void);
uint64_t ReadCOMData64(void);
int16_t ReadComStrResult(const char *str);
uint32_t GetCOMPackData(uint8_t cmd);
void SetCOMPackData(uint8_t cmd);
uint32_t WifiCamRX_ISR(void);
uint32_t WifiCamRX_Rock(void);
void SetCOMByteData(uint8_t cmd0, uint8_t cmd1);
void SetCOMSwitchData(uint8_t num, uint8_t data);
void SetCOMSOMEData(uint8_t num);
void SetCOMByteData2(uint8_t cmd0, uint8_t cmd1);
void SetMachineCodeCMD(void);
void SendNewAIData(uint8_t cmd, uint8_t name, uint8_t mode);
/* No buffer size is passed, so the caller must know that name and header fit; newAI_tx_data, for
   one, has 50 bytes. */
uint8_t SetNewAIPackName(uint8_t *tx_data, const char *ai_name, uint8_t name_len, uint8_t pos_len);
void GetNewAIPackDatas(void);
uint32_t GetNewAIPackData(uint8_t num, uint8_t cmd);
void SetNewAIPackData(uint8_t cmd);

/* ---- analog inputs and touch ---- */
typedef struct
{
    /* The 16-bit coordinates need even addresses, so a padding byte follows this field and another
       follows sr: eight bytes in all with the usual alignment, not six. */
    uint8_t state;
    uint16_t x, y;
    uint8_t sr;
} TouchTypedef;
extern volatile uint16_t ADC1_BufferList[80];
extern ADC_HandleTypeDef hadc1, hadc2;
extern ADC_ChannelConfTypeDef sConfig, sConfigAdc2;
extern uint8_t Adc_Init_flag, TouchADC_Config_Flag;
extern volatile uint8_t comservoflag[3];
extern TouchTypedef g_TS;
extern uint32_t g_TouchSTimeOverCnt;
extern uint16_t X_TTH_S, X_TTH_E, Y_TTH_S, Y_TTH_E;
uint8_t ADC_Init(uint8_t SimpleTime, uint8_t channel);
uint8_t ADC_Configuration(uint8_t SimpleTime, uint8_t channel);
uint16_t GetAdcResult(uint8_t channel);
uint8_t TouchADC_Config(void);
uint32_t TouchADC_ChannelConfig(uint8_t channel);
uint16_t GetAdc2Result(uint8_t channel);
uint16_t GetTouchAdcResult(uint8_t channel, uint8_t cnt);
uint16_t ReadInMicVaule(void);
uint16_t ReadInVoltageVaule(void);
/* Unlike the eight-bit pin arguments elsewhere, Bitx is wide enough for a HAL pin mask such as
   GPIO_PIN_15, 0x8000. */
uint8_t GPIO_AdcLed2State(uint8_t which, GPIO_TypeDef *GPIOx, uint16_t Bitx, uint16_t adc, uint8_t mode);
uint8_t GetTouchValid(void);
uint16_t GetTouchSX(void);
uint16_t GetTouchSY(void);
uint8_t GetTouchXYFilter(void);
uint16_t ReadTouchXFilter(void);
uint16_t ReadTouchYFilter(void);
void GetTouchXYValue(uint16_t *X, uint16_t *Y);
uint8_t ReadTouchState(void);
uint32_t TldRand(void);

/* ---- hobby servos ---- */
extern volatile uint32_t ServoanglecntS[3], Servoangleadd[3], Servoanglelast[3], TIMEsers1[3], IRQcntS[3];
extern volatile uint16_t ComservoangleLast[3];
extern uint8_t ComServoAngleAdjustFlag[3];
extern uint8_t ComServoGpioBitList[3];
extern volatile uint32_t IRQcnt;
extern TIM_HandleTypeDef ServoTim3, ServoTim5, ServoTIM;
/* HAL_TIM_PWM_ConfigChannel takes the values out of this structure when called; changing Pulse
   afterwards has no effect until the channel is configured again. */
extern TIM_OC_InitTypeDef oc_P1init;
extern uint8_t ComServoT3_flag, ComServoT5_flag, FlagComServoInit;
uint8_t ComServoTIMInit(void);
void ComServoInit(uint8_t ServoNo);
void SetComServoAngleAdjustFlag(uint8_t ServoX, uint8_t flag);
uint16_t ComServoAngleAdjust(uint8_t ServoX, uint16_t angle, uint8_t flag);
/* The angle is unsigned: -10 would arrive as 65526. SetServo further down takes a signed int
   instead. */
uint8_t ComServoAngle(uint8_t ServoX, uint16_t angle, uint32_t time);
void ResetServoAngle(uint8_t ServoX);
void ComServo_ISR(void);

/* ---- beeper and songs ---- */
typedef struct
{
    /* Two 16-bit fields make four bytes a note, so the 1024 entries of MusicData take 4 KiB, and
       neither field can exceed 65535. */
    uint16_t freq;
    uint16_t time;
} MUSIC_typedef;
enum {
    /* Two values occur twice: TONE_D1 and TONE_CH1 are both 294, TONE_GH3 and TONE_CH7 both 990. A
       switch with both names of a pair as cases does not compile, and a value does not lead back
       to a single name. */
    TONE_D1 = 294,
    TONE_D2 = 330,
    TONE_D3 = 350,
    TONE_D4 = 393,
    TONE_D5 = 441,
    TONE_D6 = 495,
    TONE_D7 = 556,
    TONE_GH3 = 990,
    TONE_HH3 = 1976,
    TONE_CH1 = 294,
    TONE_CH2 = 589,
    TONE_CH3 = 661,
    TONE_CH4 = 700,
    TONE_CH5 = 786,
    TONE_CH6 = 882,
    TONE_CH7 = 990,
    TONE_DH7 = 1112
};
/* The notes are not volatile but the positions below are, and C lets the compiler move ordinary
   stores across volatile ones. Code that fills a note and then publishes it to an interrupt needs
   a critical section or a barrier between the two. */
extern MUSIC_typedef MusicData[1024];
extern volatile uint16_t MusicBufferSize, LastMusicPos, CurMusicPos, MusicRepeat;
extern volatile uint8_t MusicRepeatflag;
extern volatile uint16_t AddMusicPos, LastAddMusicPos;
extern volatile uint8_t g_MusicPlayMode, MusicEndState;
extern volatile uint16_t g_lastfreq;
extern TIM_HandleTypeDef tim2, tim7;
extern uint8_t Beep_Init_flag, InMusicDelayTimInitFlag, InSound_InitFlag, SetMusicTimArrFlag;
void BeepInit(void);
void SetMusicPWMFreq(uint16_t freq);
void SetInMusicPWM(uint16_t freq);
void SetInMusicPWMFreq(uint16_t freq);
uint8_t InMusicPWMTimerConfig(void);
void BeepOn(void);
void BeepOff(void);
void Beep(uint8_t state);
void InMusicDelayTimInit(void);
uint8_t InitMusicPlayTIMCtr(uint16_t arr);
void SetMusicTimArr(uint16_t dt);
void SetMusicTimArrX(uint16_t dt);
void SetMusicPlayTime(uint16_t dt);
void SetInMusicPWMOutputDelay(uint16_t freq, uint16_t dt);
void Music_TIM_Cmd(uint8_t state);
void Music_AddData(uint16_t Mdata, uint16_t delay_time);
void Music_Repeat(uint16_t state);
void SetMusicBUfferSize(uint16_t size);
void Music_DataClear(void);
uint8_t Music_GetEndState(void);
uint8_t Music_SetEndState(uint8_t state);
void SetMusicPlayMode(uint8_t mode);
void InMusic_Play(void);
void InMusicPlayX(void);
void SetAddMusicPlay(uint16_t freq, uint16_t time);
uint8_t InMusicStop(void);
uint8_t InSound_Init(uint8_t mode);
void Beep_Play_Music(uint8_t music_num);
void InMusicDelay_ISR(void);

/* ---- settings store ---- */
extern volatile uint16_t VirtAddVarTab[255];
extern uint8_t _EepAdr_InitFlag, g_EepState;
extern uint16_t _AdcThreshold[8];
extern uint8_t _ReadAllAdcThEEPFlag;
extern uint8_t TraceLineColor[8];
void EepAdr_Init(void);
/* Entries are 16 bits wide, so a 32-bit setting takes two of them. The call returns nothing, so a
   failed write does not show in a result. */
void WriteEEP(uint16_t address, uint16_t data);
uint16_t ReadEEP(uint16_t address);
uint16_t ReadMotorDir(uint8_t ch);
uint16_t ReadLangu(void);
/* No length comes with the pointer, so caller and function must agree on the number of values; an
   array that is too short would be read past its end. */
void WriteAdcThresholdEEP(uint8_t px, const uint16_t *data);
void WriteAdcThreshold(uint8_t px, uint16_t th, uint8_t mode);
void ReadAdcThresholdEEP(uint8_t px);
uint8_t ReadAllAdcThEEP(void);
uint16_t ReadAdcThreshold(uint8_t px);
void Set_TraceV2I2CLineColor(uint8_t which, uint8_t color);

/* ---- NFC card records ---- */
extern uint8_t NFCRecBuf[14];
extern uint8_t Encryption_Num;
uint8_t GetDecryptionByte1(uint8_t offest, uint8_t data, uint8_t F);
uint8_t SetEncryptorByte1(uint8_t offest, uint8_t data, uint8_t F);
uint16_t NFCShow(void);

/* ---- text helpers and number texts ---- */
extern char strposCAT[50];
/* Room for one character and its terminator. */
extern char strposCPY[2];
extern int p_int[64];
/* Each row takes nine characters and a terminator, so a long number such as -2147483648, with
   eleven characters, would not fit. */
extern char p_str[64][10];
int CharCmp(char c1, char c2);
int StrCmp(const char *str1, const char *str2);
/* Like strpos below, this takes no output buffer, and the declaration does not say how long the
   returned text stays valid. Copy it if it must outlast another call. */
char *strcon(const char *str1, const char *str2);
char *strpos(const char *str1, int num);
uint8_t strcom(const char *str1, const char *str2);
/* The buffer size is not passed. In radix 2 a 32-bit number can take 32 digits, so allow 33 bytes
   with the terminator and one more for a sign. */
char *my_itoa(int num, char *str, int radix);
/* A double holds every 32-bit integer exactly, so integers passed in here lose nothing on the way. */
char *inttostr(double num);

/* ---- Bluetooth module ---- */
extern UART_HandleTypeDef uart3_handler;
extern uint8_t Bluetooth_init;
/* The size is 4196, not 4096, so it is no power of two: masking an index with 0xFFF would not
   reach the last 100 bytes. Use sizeof for the bound. */
extern volatile uint8_t BTRevbuf[4196];
extern volatile uint16_t BTpos;
extern volatile uint8_t BTcmdbuf[30];
extern volatile uint8_t g_BTCmdStat, bt_pos;
extern volatile uint32_t PhoneControl;
extern volatile uint8_t Dxu2DxuBTData[12];
extern volatile char InRx_Srting[14];
extern volatile uint8_t BTroker2DxuData[16];
extern volatile uint32_t BTRokerflag, Voiceflag;
extern TIM_HandleTypeDef RockerTIM;
extern uint8_t RockerTimInitFlag;
extern volatile uint16_t NewInRxSrting;
/* As terminated strings these hold 17, 12 and 19 characters. */
extern char g_devname[18], g_MAC[13], BTName[20];
extern uint8_t BTName_flag, BTMode;
extern uint8_t BTData[20];
uint8_t BlueTH_Init(uint32_t baud);
void BlueTH_SetATmode(uint8_t stat);
void BTMODULE_SetATmode(uint8_t stat);
uint8_t BlueTH_IsConnect(void);
uint8_t BTMODULE_IsConnect(void);
void Btdelayms(uint32_t n);
void BluetoothSendData(uint8_t data);
uint8_t BluetoothReceiveData(void);
uint32_t BluetoothPhoneControl(void);
int16_t ReadComVoiceResult(const char *str);
void RockerDelayTimInit(void);
void RockerDelay_ISR(void);
void BlueTH_RX_ISR(void);
void BTMODULE_RST(void);
void BTMODULE_Disconnect(void);
void BTMODULE_Scan(void);
void BTMODULE_ClearBand(void);
void BTMODULE_SetMode(uint8_t mode);
void BTMODULE_Band(void);
void BTMODULE_Connect(void);
void BTMODULE_Broadcast(uint8_t stat);
void BTMODULE_Rename(const char *name);
void BTMODULE_GetName(void);
void SetBTMasterSlaveMode(uint8_t data);
void SetBTSwitchMode(uint8_t data);
uint8_t ReadBTMasterSlaveMode(void);
void BTMODULE_SelectMode(uint8_t state);
void BTMODULE_MasterNameConnect(const char *name);

/* ---- straight-drive controller ---- */
typedef struct
{
    /* The gains are unsigned whole numbers, so a negative or fractional gain cannot be stored;
       only Ktx carries a sign, from -128 to 127. */
    uint16_t Kp, Ki, Kpd, th, Kpx;
    int8_t Ktx;
} PidPara_Typedef;
extern PidPara_Typedef cPid;
extern volatile uint8_t g_PidMotorGroup, g_PidMotorGroupMap, g_PidCtrlFlag;
extern volatile int g_PidSpeed;
extern volatile uint8_t g_PidDir;
extern volatile uint32_t g_PidTargetPulse;
extern uint32_t PidOverTimeMax;
extern uint8_t PidPara_InitFlag;
extern int g_piddirlast, g_pidanglelast;
/* dir is a signed int here but a uint8_t in CarPidCtrl_Init below, where -1 would arrive as 255. */
void PidPara_Init(uint8_t group, int dir, PidPara_Typedef *pid, int8_t angle);
/* The pulse count is unsigned, while the user calls such as SetMotorStraightAngle take a signed
   one; -1 converted to it becomes 4294967295. */
uint8_t CarPidCtrl_Init(uint8_t group, uint8_t which, uint8_t dir, int sp, uint32_t pulse);
void CarPidCtrl_Hook(void);
void SetPidMotorGroupState(uint8_t group, uint8_t state);
void SetPidCtrlFlag(uint8_t group, uint8_t flag);
uint16_t ReadPidCtrlFlag(uint8_t group);
void SetPidOverTime(uint32_t time);
void MotorPidCtrlStop(uint8_t which);

/* ---- fixed-size list ---- */
extern double d_temp;
/* A list cell is as wide as an address: four bytes on the controller, eight on a 64-bit host. Step
   through the list by elements, not by a fixed number of bytes. */
int List_Append(uintptr_t *p, uintptr_t data);
/* The position is a double. When C converts it to an integer the fraction is cut off, so 2.9
   becomes 2, and a computed position slightly below a whole number lands one lower. */
int List_Insert(uintptr_t *p, double num, uintptr_t data);
int List_Replace(uintptr_t *p, double num, uintptr_t data);
int List_Change(uintptr_t *p, int desc, int src);
int List_Delete_One(uintptr_t *p, double num);
int List_Delete_All(uintptr_t *p);
/* The result points to a double, which takes eight bytes, whereas a cell on the controller has
   four; so it is not a way to write into the cell itself. */
double *List_Find_Data(uintptr_t *p, double num);
int List_Find_Num(uintptr_t *p, uintptr_t data);
int List_Include_Data(uintptr_t *p, uintptr_t data);
int List_Find_Node(uintptr_t *p);
void List_Display(uintptr_t *p);

/* ---- user-program template and tasks ---- */
extern TaskHandle_t xTask1Handle, xTask2Handle, xComTaskHandle, xPicTaskHandle;
extern uint32_t OSTaskCreateFlag, OSTaskManageFlag;
extern uint16_t MutexTakeWaitTime;
/* The pointers are constant, the port registers behind them are not: an entry can be used to write
   a port but cannot be redirected. */
extern GPIO_TypeDef *const portarray[6];
/* Both tables have the same shape, nine rows of four, so rows run from 0 to 8 and columns from 0
   to 3 in either. */
extern const uint8_t DxuPORT[9][4], DxuPIN[9][4];
#ifndef __cplusplus
int main(void); /* the sample program's entry; C++ test programs have their own */
#endif
void task1(void);
void task2(void);
/* This form, with a pointer argument, is what xTaskCreate accepts; task1 above lacks the argument.
   A FreeRTOS task function must not return, so it loops or deletes its task. */
void task1_entry(void *arg);
void task2_entry(void *arg);
void Create_Task(void);
uint16_t OS_CreateTask(uint8_t tasknum);
uint16_t OS_TaskDelete(uint8_t tasknum);
uint16_t OS_TaskSuspend(uint8_t tasknum);
uint16_t OS_TaskResume(uint8_t tasknum);
uint16_t OS_TaskManagement(uint8_t tasknum, uint8_t mode);
/* Takes a kernel handle where OS_TaskManagement takes a task number; the two are not
   interchangeable even if a cast makes them compile. */
int16_t RTOS_TaskManagement(TaskHandle_t h, uint8_t mode);
uint8_t _Get_OSTaskNum(uint8_t tasknum);
void Create_ComTask(void);
void task_com_entry(void *arg);
void os_com_task(void);
void OS_WifiTaskSuspend(void);
void OS_WifiTaskResume(void);
int Create_PicTask(void);
void task_pic_entry(void *arg);
void os_picture_task(void);
void PicTaskSuspend(void);
void PicTaskResume(void);
void OS_PicTaskSuspend(void);
void OS_PicTaskResume(void);
/* The longest time that fits is 65535; 70000 would arrive as 4464. */
void SetPortMutexTakeWaitTime(uint16_t ms);
void SetWaitForTime(float s);
uint32_t GetSysTime(void);
void SetSysTime(void);

/* ---- user API: motors and servos ---- */
void SetMotor(uint8_t which, int speed);
int32_t GetMotorCode(uint8_t which);
void SetMotorServo(uint8_t which, int speed, uint32_t Angle);
/* The angle is signed here but unsigned in SetMotorServo, so a negative target can be expressed
   only in this call. */
void SetWaitForAngle(uint8_t which, int speed, int32_t Angle);
void SetServo(uint8_t which, int angle);
void SetMotorStraight(uint8_t whichL, uint8_t whichR, int speed);
void SetMotorStraightAngle(uint8_t whichL, uint8_t whichR, int speed, int32_t pulse);
void SetWaitForStraight(uint8_t whichL, uint8_t whichR, int speed, int32_t pulse);
/* The angle spans only -128 to 127: 180 would arrive as -76. */
void SetMotorStraightTurn(uint8_t whichL, uint8_t whichR, int speed, int8_t angle);
void SetCarTurn(uint8_t whichL, uint8_t whichR, int speed, int32_t pulse);
void SetWaitForCarTurn(uint8_t whichL, uint8_t whichR, int speed, int32_t pulse);

/* ---- user API: port sensors and board inputs ---- */
extern uint8_t Flag_ADS[9];
extern uint16_t _Adc_indicatorlamp;
extern uint8_t _Adc_initdelay;
extern uint8_t TTSC_Flag;
/* There is a single port and bit pair for the whole library, so users of different lines must set
   both before use and not interleave. */
extern GPIO_TypeDef *WIRE_PORT;
extern uint16_t WIRE_BIT;
void SetLightSensorLed(uint8_t which, int state);
void SetLightSensorILamp(uint8_t which, int state);
void SetLightSensorThreshold(uint8_t which, int Threshold);
uint16_t GetLightSensorThreshold(uint8_t which);
uint16_t GetLightSensor(uint8_t which);
uint16_t GetLightSensorData(uint8_t which);
uint16_t GetAntiLight(uint8_t which);
void SetWaitforDark(uint8_t which, uint16_t value);
uint16_t SetWaitforLight(uint8_t which, uint16_t value);
uint16_t GetTouch(uint8_t which);
void Set3CLed(uint8_t which, uint16_t Color);
uint16_t GetDTHSensor(uint8_t which, int mode);
uint8_t GetDHT11Data(uint8_t mode, unsigned int *pdat);
/* If the line is read with HAL_GPIO_ReadPin, the simulated board passes on the sensor's level only
   once the pin has left push-pull output mode; before that it reads back the output register. */
uint8_t DTHS_GetOneByte(void);
void DTHS_Delayus(uint32_t n);
void DTHS_Delayms(uint32_t n);
void DTHS_Delay28us(void);
void DTHS_Delay40us(void);
void DTHS_Delay18ms(void);
void DTHS_Delay700ms(void);
uint8_t GetLeftButton(void);
uint8_t GetRightButton(void);
uint16_t GetTouchScreen(void);
void SetTouchToScreenCoordinate(void);
uint16_t GetTouchScreenX(void);
uint16_t GetTouchScreenY(void);
uint16_t GetInMic(void);
uint16_t GetInVotage(void);
void SetInBeep(uint8_t state);
/* Returns 16 bits although SetData takes an int, so only 0 to 65535 can come back as given; -1
   would read as 65535. */
uint16_t GetData(int dataadr);
void SetData(int dataadr, int datacode);

/* ---- software I2C and I2C sensors ---- */
typedef struct
{
    /* Ports are kept as integers wide enough for an address and are cast back to GPIO_TypeDef
       pointers for use. The pins are eight bits wide, too narrow for HAL masks of pins 8 to 15. */
    uintptr_t sda_port, scl_port;
    uint8_t sda_pin, scl_pin;
} Soft_I2C_Typedef;
extern uint8_t delay_iic;
extern uint8_t MCUN76E003FirstByte, GetMCUN76E003FirstByteRGB, SetMCUN76E003FirstByte;
uint8_t Soft_I2C_BspInit(uintptr_t sda_port, uint8_t sda_pin, uintptr_t scl_port, uint8_t scl_pin,
                         Soft_I2C_Typedef *iic);
void Soft_I2C_Delay(void);
void Soft_I2C_Delayxd(void);
/* A start is SDA falling while SCL stays high. The simulated device compares levels once per pin
   call, so the lines have to move in separate calls: if both fell in one, it would see a clock
   edge instead. */
void Soft_I2C_Start(Soft_I2C_Typedef *iic);
void Wireless_Soft_I2C_Start(Soft_I2C_Typedef *iic);
/* The simulated device takes SDA rising while SCL is high as the stop, so SDA must already be low
   before SCL goes up. */
void Soft_I2C_Stop(Soft_I2C_Typedef *iic);
/* Bits travel most significant first. After the eighth, SCL falls and the simulated device pulls
   SDA low if it accepts the byte, so the master must release SDA to see the answer. */
uint8_t Soft_I2C_Write(Soft_I2C_Typedef *iic, uint8_t wb);
/* After eight bits the master answers on the ninth clock: SDA low makes the simulated device send
   another byte, SDA high ends the transfer. The last byte of a read therefore needs the high
   level, or the device keeps hold of the bus. */
uint8_t Soft_I2C_Read(Soft_I2C_Typedef *iic, uint8_t bEnd);
uint8_t Soft_I2C_ReadSlaver(Soft_I2C_Typedef *iic, uint8_t sbEnd);
uint16_t GetUltrasound(uint8_t which);
uint32_t GetColorSensor(uint8_t which, uint8_t cmd);
uint32_t GetColorSensorRGB(uint8_t which, uint8_t cmd);
uint32_t SetColorSensor(uint8_t which, uint8_t cmd, int parameter);
uint32_t SetSmartEyeMode(uint8_t which, uint8_t cmd, uint32_t color);

/* ---- laser distance sensor ---- */
typedef enum {
    /* The highest value is 0xB6, so each one fits the uint8_t register argument of the access
       functions below. */
    SYSRANGE_START = 0x00,
    SYSTEM_SEQUENCE_CONFIG = 0x01,
    SYSTEM_INTERRUPT_CONFIG_GPIO = 0x0A,
    SYSTEM_INTERRUPT_CLEAR = 0x0B,
    RESULT_INTERRUPT_STATUS = 0x13,
    RESULT_RANGE_STATUS = 0x14,
    ALGO_PHASECAL_LIM = 0x30,
    GLOBAL_CONFIG_VCSEL_WIDTH = 0x32,
    FINAL_RANGE_CONFIG_MIN_COUNT_RATE_RTN_LIMIT = 0x44,
    MSRC_CONFIG_TIMEOUT_MACROP = 0x46,
    FINAL_RANGE_CONFIG_VALID_PHASE_LOW = 0x47,
    FINAL_RANGE_CONFIG_VALID_PHASE_HIGH = 0x48,
    DYNAMIC_SPAD_NUM_REQUESTED_REF_SPAD = 0x4E,
    DYNAMIC_SPAD_REF_EN_START_OFFSET = 0x4F,
    PRE_RANGE_CONFIG_VCSEL_PERIOD = 0x50,
    PRE_RANGE_CONFIG_TIMEOUT_MACROP_HI = 0x51,
    PRE_RANGE_CONFIG_VALID_PHASE_LOW = 0x56,
    PRE_RANGE_CONFIG_VALID_PHASE_HIGH = 0x57,
    MSRC_CONFIG_CONTROL = 0x60,
    FINAL_RANGE_CONFIG_VCSEL_PERIOD = 0x70,
    FINAL_RANGE_CONFIG_TIMEOUT_MACROP_HI = 0x71,
    POWER_MANAGEMENT_GO1_POWER_FORCE = 0x80,
    GPIO_HV_MUX_ACTIVE_HIGH = 0x84,
    GLOBAL_CONFIG_SPAD_ENABLES_REF_0 = 0xB0,
    GLOBAL_CONFIG_REF_EN_START_SELECT = 0xB6
} regAddr;
typedef enum { VcselPeriodPreRange = 0, VcselPeriodFinalRange = 1 } vcselPeriodType;
typedef struct
{
    /* Filled by getSequenceStepEnables and then handed read-only to getSequenceStepTimeouts, so
       the enables have to be fetched first. */
    uint8_t tcc, msrc, dss, pre_range, final_range;
} SequenceStepEnables;
typedef struct
{
    /* Clock counts are 16 bits wide and the times in microseconds 32, because a duration of more
       than 65 ms would already overflow a uint16_t in microseconds. */
    uint16_t pre_range_vcsel_period_pclks, final_range_vcsel_period_pclks, msrc_dss_tcc_mclks, pre_range_mclks,
        final_range_mclks;
    uint32_t msrc_dss_tcc_us, pre_range_us, final_range_us;
} SequenceStepTimeouts;
extern uint8_t vl_initflag, mode_flag, MODE, stop_variable, did_timeout;
/* A 16-bit millisecond time wraps after about 65.5 s, and subtraction widens to int. Cast the
   difference back: from 65530 to 4 it is -65526 as an int but 10 as a uint16_t. */
extern uint16_t io_timeout, timeout_start_ms;
extern uint32_t measurement_timing_budget_us;
extern uint8_t gbuf[16];
uint16_t GetLaserDist(uint8_t which, uint8_t vl_mode);
void vl_init(Soft_I2C_Typedef *iic);
uint16_t vl_result(Soft_I2C_Typedef *iic);
void vl_default_mode(Soft_I2C_Typedef *iic);
void vl_long_mode(Soft_I2C_Typedef *iic);
void vl_write_byte_data_at(Soft_I2C_Typedef *iic, uint8_t reg, uint8_t data);
void vl_write_2bytes_data_at(Soft_I2C_Typedef *iic, uint8_t reg, uint16_t value);
/* Here the pointer comes before the count, while vl_read_block_data_at takes the length first. The
   eight-bit count limits a transfer to 255 bytes. */
void vl_writeMulti_at(Soft_I2C_Typedef *iic, uint8_t reg, const uint8_t *src, uint8_t count);
uint8_t vl_read_byte_data_at(Soft_I2C_Typedef *iic, uint8_t reg);
uint16_t vl_read_2bytes_data_at(Soft_I2C_Typedef *iic, uint8_t reg);
void vl_read_block_data_at(Soft_I2C_Typedef *iic, uint8_t reg, uint8_t len, uint8_t *vbuf);
int setSignalRateLimit(Soft_I2C_Typedef *iic, float limit_Mcps);
int getSpadInfo(Soft_I2C_Typedef *iic, uint8_t *count, uint8_t *type_is_aperture);
void getSequenceStepEnables(Soft_I2C_Typedef *iic, SequenceStepEnables *enables);
uint8_t getVcselPulsePeriod(Soft_I2C_Typedef *iic, vcselPeriodType type);
void getSequenceStepTimeouts(Soft_I2C_Typedef *iic, const SequenceStepEnables *enables, SequenceStepTimeouts *timeouts);
uint16_t decodeTimeout(uint16_t v);
/* Squeezes a 32-bit number into 16 bits, so different inputs must share a code and a round trip
   through decodeTimeout cannot be exact for all of them. */
uint16_t encodeTimeout(uint32_t m);
uint32_t timeoutMclksToMicroseconds(uint16_t m, uint8_t p);
uint32_t timeoutMicrosecondsToMclks(uint32_t us, uint8_t p);
uint32_t getMeasurementTimingBudget(Soft_I2C_Typedef *iic);
int setMeasurementTimingBudget(Soft_I2C_Typedef *iic, uint32_t budget_us);
int setVcselPulsePeriod(Soft_I2C_Typedef *iic, vcselPeriodType type, uint8_t period);
int performSingleRefCalibration(Soft_I2C_Typedef *iic, uint8_t vhv_init_byte);
void mm_to_bytes(uint8_t *bytes, uint16_t mm);
uint16_t makeuint16(uint8_t lsb, uint8_t msb);
void setTimeout(uint16_t timeout);

/* ---- user API: display of values and texts ---- */
extern uint8_t g_LcdBackLignt;
void SetLCDBack(uint8_t led);
void SetFontSize(uint8_t size);
void SetDisplayVar(int y, int32_t data, uint16_t ch_color, uint16_t bg_color);
/* For values above 2147483647, which the signed variant cannot hold: 3000000000 would turn into
   -1294967296 there. */
void SetDisplayVarU32(int y, uint32_t data, uint16_t ch_color, uint16_t bg_color);
void SetDisplayVarXY(int x, int y, int32_t data, uint16_t ch_color, uint16_t bg_color);
void SetDisplayVariable(int x, int y, int32_t data, uint16_t ch_color, uint16_t bg_color);
void SetDisplayFloat(int y, double data, uint16_t ch_color, uint16_t bg_color);
void SetDisplayString(uint16_t y, const char *pic, uint16_t ch_color, uint16_t bg_color);
void SetDisplayStr(uint16_t x, uint16_t y, const char *pic, uint16_t ch_color, uint16_t bg_color);
void SetDisplayStringXY(int x, int y, const char *pic, uint16_t ch_color, uint16_t bg_color, uint8_t T);
uint8_t GetChoiceBox(const uint8_t *words);

/* ---- pictures and display hooks ---- */
extern void (*volatile lcd_set_display_windows_hook)(uint16_t, uint16_t, uint16_t, uint16_t);
extern void (*volatile lcd_wr_data_hook)(uint16_t);
extern void (*volatile lcd_setcs_hook)(uint8_t);
extern void (*volatile lcd_rtos_enter_hook)(void);
extern void (*volatile lcd_rtos_exit_hook)(void);
/* Has the same parameters as UI_Display_Jpeg, so that function can be assigned without a cast; the
   BMP hook fits UI_Display_Bmp likewise. */
extern int (*volatile ui_display_jpeg_hook)(FIL *, const char *, unsigned int, unsigned int, uint8_t, void *,
                                            unsigned int);
extern int (*volatile ui_display_bmp_hook)(FIL *, const char *, unsigned int, unsigned int, uint8_t, void *,
                                           unsigned int);
extern void (*volatile task_display_pictures_hook)(void);
extern void (*volatile lcd_set_drawe_windows_hook)(uint16_t, uint16_t, uint16_t, uint16_t);
extern volatile int16_t _p_Pic_x, _p_Pic_y, _p_Pic_state;
/* Holds only an address, so the text must stay alive and unchanged until the last reader is done;
   a name in a local buffer may be gone by then. */
extern const char *volatile _p_Pic_filename;
extern volatile int8_t _p_Pic_scale;
extern volatile uint8_t _displaypictureflag;
extern FATFS fatfs;
/* One file object serves one open file at a time: opening another through it overwrites position
   and size of the first. */
extern FIL f_fatfile;
/* Plain char is normally unsigned on ARM and signed on x86 hosts, so a negative scale such as -1
   can arrive as 255 on the controller. */
int SetDisplayPicture(int x, int y, const char *filename, char scale);
void StartDisplayPicture(int x, int y, const char *filename, char scale);
void SetDisplayPictureBuffer(int x, int y, const char *filename, char scale);
int Call_DisplayPicture(void);
int SysLcdDisplayPicture(void *pool, unsigned int sz_pool);
uint32_t UI_DisplayPicture(const char *filename, unsigned int xstart, unsigned int ystart, uint8_t scale, void *pool,
                           unsigned int sz_pool);
int UI_Display_Jpeg(FIL *f_Jpeg, const char *filename, unsigned int xstart, unsigned int ystart, uint8_t scale,
                    void *pool, unsigned int sz_pool);
/* Has the form of the TJpgDec input function. The decoder passes a null buff when it wants nd
   bytes skipped, not stored, and takes the returned count as the bytes actually consumed. */
unsigned int SysReadJpegInform(JDEC *jd, uint8_t *buff, unsigned int nd);
/* Has the form of the TJpgDec output function: returning 0 stops the decoding. The rectangle's
   edges are inclusive, so left 0 and right 15 mean 16 pixels. */
int SysDisplayJpeg(JDEC *jd, void *bitmap, JRECT *rect);
void SysLCD_Jpeg(int xstart, int ystart, int left, int right, int top, int bottom, const uint16_t *RGB_Data_Pointer);
int UI_Display_Bmp(FIL *f_Bmp, const char *filename, unsigned int xstart, unsigned int ystart, uint8_t scale,
                   void *work, unsigned int sz_work);
unsigned int f_readfilebuffer(FIL *device, uint8_t *buff, unsigned int nd, unsigned int offest);
/* The hook passes through void *, so the compiler cannot check its parameters against the hook
   chosen by n; a mismatch shows only when it is called. */
int SetDisplayFunHook(int n, void *hook);
uintptr_t SetDisplayWindowsFunHook(void (*hook)(uint16_t, uint16_t, uint16_t, uint16_t));
uint8_t ReadDisplayPictureFlag(void);
void SetDisplayPictureFlag(uint8_t flag);
void WaitDisplayPictureFinish(void);
int16_t ReadDisplayPictureState(void);
void SetDisplayPictureState(int16_t state);

/* ---- user API: sound ---- */
extern const uint16_t NoteList[3][7], NoteHList[3][7], TimeList[11];
void SetNote(int note);
void SetInSound(int freq, int time);
void SetMusicAddData(uint8_t mdata, int time);
void SetMusicPlay(void);
/* time has eight bits here, while SetMusicAddData takes an int: 300 would arrive as 44. */
void InMusic_DataProcess(MUSIC_typedef *music, uint8_t mdata, uint8_t time);
void MusicMeter(uint16_t *time, unsigned int meter);
void SetMp3Play(uint16_t folder, uint16_t mp3num);
void SetMp3Suspend(void);

/* ---- user API: serial, Bluetooth and camera data ---- */
void SetUartData(uint8_t data, uint32_t baud);
uint8_t GetUartData(uint32_t baud);
uint32_t GetWifiCamCtrl(void);
int8_t GetWifiCamRockCtrl(uint8_t direction, uint8_t axis);
uint8_t GetAICamData(uint32_t baud, uint8_t cmd);
uint32_t GetBluetoothControl(void);
void SetBluetoothData(uint8_t data);
uint8_t GetBluetoothData(void);
uint16_t GetBTModuleRemoteButton(void);
uint32_t GetBTModuleRemoteCode(void);
int16_t GetBTModuleRemoteRocker(uint8_t direction, uint8_t axis);
/* The text is an int8_t pointer, which string literals do not convert to without a cast;
   ReadComVoiceResult takes an ordinary char pointer. */
int8_t GetComVoice(const int8_t *pic);

/* ---- LCD bus and drawing ---- */
extern uint8_t FontdisXY[30 * 320];
extern const uint8_t Char_A[128], Char_B[128], Char_C[128], Char_D[128];
void SetCS(uint8_t temp);
/* The simulated controller looks at this level only at the moment WR rises: low makes the byte a
   command, high makes it data. It must therefore be set before the strobe. */
void SetRS(uint8_t temp);
/* The rising edge is what latches the byte, and only with chip select low, so the data lines must
   be settled before WR goes up and WR must go low again for the next byte. */
void SetWR(uint8_t temp);
void SetRD(uint8_t temp);
void SetReset(uint8_t temp);
void SetBackLed(uint8_t temp);
void LCD_Write_Bus8Bit(uint8_t V);
void LCD_Write_Com8Bit(uint8_t V);
void LCD_Write_Data8Bit(uint8_t V);
void LCD_Write_Com16Bit(uint16_t V);
/* A pixel is two bytes, high one first: 0xF800 goes out as 0xF8 and 0x00. The controller pairs
   bytes from the start of the memory write, so one stray byte would shift all later colours. */
void LCD_Write_Data16Bit(uint16_t V);
void LCD_Write_Bus(uint8_t VH, uint8_t VL);
void LCD_Write_Com(uint8_t VH, uint8_t VL);
void LCD_Write_Data(uint8_t VH, uint8_t VL);
void LCD_WR_REG(uint16_t Command, uint16_t Data);
void Delay(uint32_t nCount);
void Delaynslcd(uint32_t nCount);
void LCD_PinInit(void);
void LCD_Init(void);
/* Both corners belong to the window, so it holds (x2 - x1 + 1) * (y2 - y1 + 1) pixels: 0 to 239 by
   0 to 319 takes 76800. */
void Address_set(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);
void LCD_Pant(uint16_t color);
/* The coordinates are signed and so may lie off the screen; -1 handed on to Address_set would
   become 65535. */
void LCD_DrawPoint(int16_t x, int16_t y, uint16_t color);
void LCD_drawpointgrma(int16_t x, int16_t y, uint16_t color);
void LCD_DrawPointFont(int16_t x, int16_t y, uint16_t color);
void LCD_DrawRectangle(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t color);
void LCD_DrawRectangleFont(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t color);
void UI_LoadWindows(uint16_t x, uint16_t y, uint16_t xlong, uint16_t ylong, uint16_t color);
void SetOneFontXYpixel(uint8_t x, uint16_t y, uint8_t val);
/* A byte covers the 240 columns, but rows go up to 319 and need the wider type. */
uint8_t RedOneFontXYpixel(uint8_t x, uint16_t y);
/* The colour packs 5 bits of red, 6 of green and 5 of blue, so the parts need scaling before they
   are compared: white is 31, 63, 31. */
uint16_t GetRGB565Gray(uint16_t color);
void LCD_DrawPicture(uint8_t x, uint16_t y, const uint8_t *pBuf, uint16_t F_Color, uint16_t B_Color);
void LCD_DispChar(uint8_t x, uint16_t y, const uint8_t *ch, uint16_t F_Color, uint16_t B_Color);
void LCD_BinImage(uint16_t x, uint16_t y, uint16_t Icon_Width, uint16_t Icon_Height, const uint8_t *image,
                  uint16_t fColor, uint16_t bColor, uint8_t transparent);
void LCD_QRCodeImage(uint16_t x, uint16_t y, uint16_t Icon_Width, uint16_t Icon_Height, const uint8_t *image,
                     uint16_t fColor, uint16_t bColor, uint8_t transparent);
void LCD_Picture(uint16_t x, uint16_t y, uint16_t Icon_Width, uint16_t Icon_Height, const uint8_t *image, uint8_t Dir,
                 uint8_t state);
void LCD_DrawCircle(uint16_t x, uint16_t y, uint8_t radius, uint16_t color, uint8_t fill, uint8_t quad_t);
void LCD_DrawCircleQuadPointFill(int32_t xc, int32_t yc, int32_t x, int32_t y, uint16_t color, uint8_t fill,
                                 uint8_t quad_t);
uint8_t LCD_DrawRoundRectangle(uint16_t x, uint16_t y, uint16_t Width, uint16_t Height, uint8_t radius, uint16_t color,
                               uint8_t fill);
void LCD_DrawLine(int x1, int y1, int x2, int y2, uint16_t color, uint8_t size);
void LCD_Line(int16_t x1, int16_t y1, int16_t angle, int16_t lenght, uint16_t color, uint8_t size);
void Swap_Int(int *a, int *b);
void LCD_Display4Chioce(void);

/* ---- LCD text and numbers ---- */
extern uint8_t g_AsciiFontType, g_ChineseFontType;
extern uint16_t width, height;
/* Each buffer is 4096 bytes, the size of one erase sector of the flash. */
extern uint8_t ENChar_Buf[4096], Char_Buf[4096];
/* The 16 MiB flash has 4096 sectors of 4 KiB, so a sector number fits easily in 16 bits. */
extern uint16_t Last_CNSector;
void SetFlashFontSize(uint16_t type);
uint16_t GetFontLibWidth(void);
uint16_t GetFontLibHeight(void);
void LCD_en(uint8_t x, uint16_t y, uint8_t ch, uint16_t ch_color, uint16_t bg_color, uint8_t transparent);
void LCD_xXx_en(uint16_t x, uint16_t y, uint8_t ch, uint8_t size, uint16_t ch_color, uint16_t bg_color,
                uint8_t transparent);
uint8_t LCD_16X16_CN(uint16_t x, uint16_t y, const uint8_t *ch, uint16_t ch_color, uint16_t bg_color,
                     uint8_t transparent);
uint8_t LCD_xXx_CN(uint16_t x, uint16_t y, const uint8_t *ch, uint8_t size, uint16_t ch_color, uint16_t bg_color,
                   uint8_t transparent);
void LCD_DisplayString(uint16_t x, uint16_t y, const char *ch, uint16_t ch_color, uint16_t bg_color,
                       uint8_t transparent);
void LCD_String(uint8_t x, uint16_t y, const char *ch, uint16_t ch_color, uint16_t bg_color, uint8_t transparent);
/* The text is not const, unlike in LCD_String, so pass a writable buffer and not a string literal. */
void LCD_ProgName(uint8_t x, uint16_t y, char *ch, uint16_t ch_color, uint16_t bg_color, uint8_t transparent);
void LCD_DisplayNum(uint16_t x, uint16_t y, int32_t num, uint16_t ch_color, uint16_t bg_color, uint16_t size);
void LCD_DisplayNumU32(uint16_t x, uint16_t y, uint32_t num, uint16_t ch_color, uint16_t bg_color, uint16_t size);
void LCD_DisplayFloatNum(uint16_t x, uint16_t y, double num, uint16_t ch_color, uint16_t bg_color, uint16_t size);
void LCD_Num(uint16_t x, uint16_t y, int32_t num, uint16_t ch_color, uint16_t bg_color, uint16_t size);
/* A 32-bit number can need eight hex digits, so allow nine bytes with the terminator. */
void LCD_DisplayHexStr(uint32_t num, char *charstr, uint16_t size);
void LCD_5bit(uint16_t x, uint16_t y, uint16_t num, uint16_t ch_color, uint16_t bg_color, uint8_t transparent);
/* y has only eight bits here, so rows below 255 on the 320-row screen cannot be addressed. */
void LCD_3g(uint8_t x, uint8_t y, uint8_t num, uint16_t ch_color, uint16_t bg_color, uint8_t transparent);
void LCD_8g(uint16_t x, uint16_t y, uint32_t num, uint16_t ch_color, uint16_t bg_color, uint8_t transparent);

/* ---- SPI NOR flash ---- */
extern SPI_HandleTypeDef hspi2;
extern uint8_t CmdSendBuf[8], CmdRevBuf[8];
extern uint8_t sFlash_Init_flag, flash_flag;
void sFlash_Init(void);
uint32_t sFlashReadID(void);
/* The simulated flash drops its write enable after a page program or an erase, so this is needed
   before each of them; without it the data bytes or the erase are ignored. */
void sFlash_WirteEnable(void);
void sFlash_WirteDisable(void);
uint8_t sFlashReadState(void);
void sFlashWriteStatusReg(uint8_t sr);
/* The simulated flash reports a status of 0 at any time, so there a wait ends at the first reading
   and timing out cannot be observed. */
uint8_t sFlashWaitBusy(void);
/* The address is in bytes and the erase takes in the whole 4 KiB around it, so neighbouring data
   in the sector must be saved beforehand. */
uint8_t SPI_Flash_Erase_Sector(uint32_t Dst_Addr);
uint8_t sFlash_EraseAll(void);
void SPI_Flash_PowerDown(void);
void SPI_Flash_WAKEUP(void);
/* The 16-bit length stops at 65535, so a full 64 KiB needs two calls. */
uint8_t sFlash_ReadMultiBytes(uint32_t Addr, uint16_t lenght, uint8_t *pBuffer);
uint8_t sFlash_Read_Sector(uint32_t nSector, uint8_t *pBuffer);
uint8_t sFlash_Read_MultiSector(uint32_t nSector, uint8_t *pBuffer, uint16_t SectorSize);
uint8_t sFlash_ReadOneSector(uint32_t nSector, uint8_t *pBuffer1, uint8_t *pBuffer2);
uint8_t sFlashReadMultiSector(uint8_t *buf, uint16_t page, uint16_t page_len);
uint8_t sFlash_WaitReadSectorFinsh(void);
/* Programming only clears bits, so a sector that is not blank must be erased first or old and new
   data are ANDed together. */
uint8_t sFlash_Write_Sector(uint32_t nSector, const uint8_t *pBuffer);
uint8_t sFlash_Write_MultiSector(uint32_t nSector, const uint8_t *pBuffer, uint16_t SectorSize);
/* A page program wraps at 256 bytes, so a longer run has to be split there: 32 bytes from 0x1F0
   take 16 up to 0x1FF and 16 from 0x200, each part with its own write enable. */
uint8_t sFlash_WriteMultiBytes(uint32_t Addr, uint16_t sizes, const uint8_t *pBuffer);

/* ---- GBK and Unicode ---- */
#define T2_GBK2UNI_SECTOR 3660u
/* The two tables start 22 sectors apart. With 4 KiB sectors, 3660 lies at 0xE4C000 and 3682 at
   0xE62000. */
#define T2_UNI2GBK_SECTOR 3682u
extern const uint16_t GBK2UNIPAGE[23], UNI2GBKPAGE[23];
/* 4096 bytes have room for 2048 codes of 16 bits. */
extern uint8_t GUbuf[4096];
uint16_t GBKtoUNICODE(uint16_t GBKCode);
uint16_t UNICODEtoGBK(uint16_t unicode);

#ifdef __cplusplus
}
#endif
#endif
