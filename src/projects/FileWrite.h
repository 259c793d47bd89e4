#pragma once
// The writer lives in the core, below every library that writes a file.
#include "core/FileWrite.h"
