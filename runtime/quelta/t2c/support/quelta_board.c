/* The board functions of quelta.h over the controller firmware's flat API. */
#include "quelta.h"
#include "t2fw.h"

/* Puts firmware calls behind the board functions, checking or limiting arguments on the way. Motor
   and sensor calls pass a port test first: a port out of range never reaches the firmware, and a
   read then gives 0. Speeds are held to -100..100, so 250 becomes 100. */
static int clampSpeed(int speed)
{
  return speed > 100 ? 100 : (speed < -100 ? -100 : speed);
}

static int validMotor(int port) { return port >= 1 && port <= QUELTA_MOTOR_PORTS; }
static int validSensor(int port) { return port >= 1 && port <= QUELTA_SENSOR_PORTS; }

void motorSetSpeed(int port, int speed)
{
  if (validMotor(port)) SetMotor((uint8_t)port, clampSpeed(speed));
}

void motorStop(int port)
{
  if (validMotor(port)) MotorFree((uint8_t)port);
}

int32_t motorGetEncoder(int port)
{
  return validMotor(port) ? GetMotorCode((uint8_t)port) : 0;
}

void motorResetEncoder(int port)
{
  if (validMotor(port)) SetMotorCodeZero((uint8_t)port);
}

int sensorRead(int port)
{
  return validSensor(port) ? (int)GetLightSensor((uint8_t)port) : 0;
}

int sensorReadDigital(int port)
{
  return validSensor(port) ? (GetTouch((uint8_t)port) != 0) : 0;
}

void delayMs(uint32_t ms) { Sysdelayms(ms); }

uint32_t timeMs(void) { return GetSysTime(); }

void displayPrint(int line, const char *text) { SetDisplayString((uint16_t)line, text, 0xFFFF, 0); }

void displayClear(void)
{
  for (uint16_t line = 1; line <= 8; ++line) SetDisplayString(line, "                    ", 0xFFFF, 0);
}

void soundBeep(int frequency, int durationMs) { SetInSound(frequency, durationMs); }

int buttonPressed(int button)
{
  /* Button 0 is the left one; any other number, negative ones included, reads the right one. */
  return button == 0 ? GetLeftButton() != 0 : GetRightButton() != 0;
}

void serialWrite(const uint8_t *buf, int length)
{
  /* Bytes go out singly and in order; a zero or negative length sends nothing. */
  for (int i = 0; i < length; ++i) SetComData(buf[i]);
}
