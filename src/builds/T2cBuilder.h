#pragma once
// The Quelta controllers' C builds.

#include <QString>

namespace studio {

// The starter C program of the Quelta controllers T2, W2 and T3.
QString t2cDefaultSource();

} // namespace studio
