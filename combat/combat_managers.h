#pragma once

// The combat subsystem's simulation components, so the game simulation can
// hold its full component set in its fixed order.

#include "combat/combat_manager.h"
#include "combat/encounters/area_effect.h"
#include "combat/encounters/enemy_generator.h"
#include "combat/encounters/gauntlet.h"
