/* Library member tlkernel: start-up, hooks, motors, serial packets, analog
 * inputs, servos, beeper, settings, NFC records and the text helpers. */
#include "t2internal.h"
#include "kernel/core.c"
#include "kernel/settings.c"
#include "kernel/motor.c"
#include "kernel/pid.c"
#include "kernel/serial.c"
#include "kernel/analog.c"
#include "kernel/servo.c"
#include "kernel/music.c"
#include "kernel/nfc.c"
#include "kernel/text.c"
