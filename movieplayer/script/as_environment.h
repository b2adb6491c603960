#pragma once

// Where a script runs (GASEnvironment): its movie, target, stacks, registers,
// try blocks and pending exception.

#include "movieplayer/script/as_object.h"
