// The helper program: command line, board set-up, the JSON-lines request
// loop on standard input and output, and the io/i2c bridge exchanges.
#pragma once

namespace studio::arduino {

int runAvrHelper(int argc, char **argv);

} // namespace studio::arduino
