#pragma once

// Placeholder: the level data subsystem is not built yet. The records the
// application shell passes around.

// The loaded level itself has one definition, shared with the simulation.
#include "level/campaign.h"
#include "level/level_data.h"
