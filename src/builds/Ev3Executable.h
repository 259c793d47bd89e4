#pragma once

#include <QString>

namespace studio {

// A static ELF32 ARM EABI5 soft-float executable, as the EV3 brick runs.
bool isEv3Executable(const QString &path);

} // namespace studio
