/* The board functions of quelta.h in the 2D field. The program runs as a
 * child of the field worker (t2c_field.py), which names two pipes in
 * KELVARIS_FIELD_FDS: each call becomes one request line on the first,
 *   "<function> <program line> <a> <b> <hex bytes or ->\n",
 * and waits for the worker's answer on the second, "ok <number>\n"; any
 * other answer, or none, ends the program. Ports and speeds are checked here as
 * the controller's own board functions check them. */
#include "quelta.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#ifdef __linux__
#include <signal.h>
#include <sys/prctl.h>
#endif

enum { FIELD_DATA = 1024 };

int kelvaris_field_line;
static int requestsFd = -1;
static int answersFd = -1;

static int clampSpeed(int speed)
{
  return speed > 100 ? 100 : (speed < -100 ? -100 : speed);
}

static int validMotor(int port) { return port >= 1 && port <= QUELTA_MOTOR_PORTS; }
static int validSensor(int port) { return port >= 1 && port <= QUELTA_SENSOR_PORTS; }

static void writeAll(const char *text, size_t length)
{
  while (length > 0) {
    ssize_t n = write(requestsFd, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(125);
    text += n;
    length -= (size_t)n;
  }
}

/* The pipes, read on the first call (constructors of globals may call
 * before main). */
static void openField(void)
{
  const char *fds = getenv("KELVARIS_FIELD_FDS");
  char *end = NULL;
  if (!fds) _exit(125);
  requestsFd = (int)strtol(fds, &end, 10);
  answersFd = (int)strtol(end, NULL, 10);
  if (requestsFd < 0 || answersFd < 0) _exit(125);
}

/* One request and its answer; data may be null. */
static double field(const char *name, long a, long b, const void *data, size_t length)
{
  static const char digits[] = "0123456789abcdef";
  char line[96 + 2 * FIELD_DATA];
  int used;
  size_t i;
  if (requestsFd < 0) openField();
  fflush(stdout);
  fflush(stderr);
  used = snprintf(line, 96, "%s %d %ld %ld ", name, kelvaris_field_line, a, b);
  if (used < 0 || used >= 96) _exit(125);
  if (!data || length == 0) {
    line[used++] = '-';
  } else {
    const unsigned char *bytes = (const unsigned char *)data;
    if (length > FIELD_DATA) length = FIELD_DATA;
    for (i = 0; i < length; ++i) {
      line[used++] = digits[bytes[i] >> 4];
      line[used++] = digits[bytes[i] & 15];
    }
  }
  line[used++] = '\n';
  writeAll(line, (size_t)used);

  char answer[64];
  size_t got = 0;
  for (;;) {
    char c;
    ssize_t n = read(answersFd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(125);
    if (c == '\n') break;
    if (got + 1 < sizeof answer) answer[got++] = c;
  }
  answer[got] = '\0';
  if (strncmp(answer, "ok ", 3) != 0) _exit(125);
  return strtod(answer + 3, NULL);
}

void motorSetSpeed(int port, int speed)
{
  if (validMotor(port)) field("motorSetSpeed", port, clampSpeed(speed), NULL, 0);
}

void motorStop(int port)
{
  if (validMotor(port)) field("motorStop", port, 0, NULL, 0);
}

int32_t motorGetEncoder(int port)
{
  return validMotor(port) ? (int32_t)field("motorGetEncoder", port, 0, NULL, 0) : 0;
}

void motorResetEncoder(int port)
{
  if (validMotor(port)) field("motorResetEncoder", port, 0, NULL, 0);
}

int sensorRead(int port)
{
  return validSensor(port) ? (int)field("sensorRead", port, 0, NULL, 0) : 0;
}

int sensorReadDigital(int port)
{
  return validSensor(port) ? field("sensorReadDigital", port, 0, NULL, 0) != 0 : 0;
}

void delayMs(uint32_t ms) { field("delayMs", (long)ms, 0, NULL, 0); }

uint32_t timeMs(void) { return (uint32_t)field("timeMs", 0, 0, NULL, 0); }

void displayPrint(int line, const char *text)
{
  field("displayPrint", line, 0, text, text ? strlen(text) : 0);
}

void displayClear(void) { field("displayClear", 0, 0, NULL, 0); }

void soundBeep(int frequency, int durationMs) { field("soundBeep", frequency, durationMs, NULL, 0); }

int buttonPressed(int button) { return field("buttonPressed", button, 0, NULL, 0) != 0; }

void serialWrite(const uint8_t *buf, int length)
{
  int sent = 0;
  while (buf && sent < length) {
    int part = length - sent > FIELD_DATA ? FIELD_DATA : length - sent;
    field("serialWrite", part, 0, buf + sent, (size_t)part);
    sent += part;
  }
}

/* The field runs one task; the controller would run a second beside it. */
extern void task2(void) __attribute__((weak));

int main(void)
{
#ifdef __linux__
  /* Ends with the worker, also when the worker is killed. */
  const char *parent = getenv("KELVARIS_FIELD_PARENT");
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (parent && strtol(parent, NULL, 10) != (long)getppid()) return 125;
#endif
  /* Calls made before this one (constructors of globals) came too early. */
  field("begin", 0, 0, NULL, 0);
  if (task2) field("tasks", 2, 0, NULL, 0);
  task1();
  fflush(stdout);
  fflush(stderr);
  return 0;
}
