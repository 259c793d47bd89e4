#pragma once
// NXC programs of the NXT.

#include <QString>

namespace studio {

// The starter NXC program.
QString defaultNxcProgram();

} // namespace studio
