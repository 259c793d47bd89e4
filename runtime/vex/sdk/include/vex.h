// The VEX IQ classes for brain images: the same declarations as the desktop
// host's header, built for the brain's processor, with inert bodies (no
// command server on the brain).
#pragma once
#define KV_VEX_INERT 1
#include "../../host/vex.h"
