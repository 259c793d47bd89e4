#pragma once

namespace studio::arduino {

// Fixed waits of the toolchain and the AVR client (reply timer, time limits,
// lock attempts) are multiplied by this factor. It is 1 in the studio; tests
// shrink it so that a 10 s limit takes milliseconds.
double waitScale();
void setWaitScale(double factor);
int scaledMs(long long milliseconds);

} // namespace studio::arduino
