// The VEX IQ classes for brain images: the same declarations and inert
// bodies as the desktop host's header, built for the brain's processor.
#pragma once
#include "../../host/vex.h"
