// One command of the studio's 2D command server, as the desktop back-end
// (runtime.cpp) and the brick back-end answer it; shared by ev3_api.inc and
// the VEX IQ host header.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace pellamy::detail {

struct Answer
{
    bool ok = false;
    std::string value;
    std::string error;
    double number() const
    {
        char *end = nullptr;
        const double v = std::strtod(value.c_str(), &end);
        return end && end != value.c_str() ? v : 0;
    }
};

Answer command(const std::string &name, const std::vector<std::string> &arguments);
void waitMilliseconds(double milliseconds);
void checkCancelledNow();

} // namespace pellamy::detail
