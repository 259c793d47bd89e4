#ifndef KELVARIS_QUELTA_W2_H
#define KELVARIS_QUELTA_W2_H
/* Board functions of the Quelta W2 controller for native C and C++ programs:
   motor ports 1..4, sensor ports 1..5. A program defines _TASK_1_ and task1(). */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QUELTA_MOTOR_PORTS 4
#define QUELTA_SENSOR_PORTS 5

void motorSetSpeed(int port, int speed);
void motorStop(int port);
int32_t motorGetEncoder(int port);
void motorResetEncoder(int port);
int sensorRead(int port);
int sensorReadDigital(int port);
void delayMs(uint32_t ms);
uint32_t timeMs(void);
void displayPrint(int line, const char *text);
void displayClear(void);
void soundBeep(int frequency, int durationMs);
int buttonPressed(int button);
void serialWrite(const uint8_t *buf, int length);

void task1(void);

#ifdef __cplusplus
}
#endif

#endif
