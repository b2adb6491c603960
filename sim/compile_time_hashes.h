#pragma once

#include "foundation/hash.h"

namespace Sim {

inline constexpr int kCompileTimeHashStringCount = 471;
// The names hashed into constants across the game, some with their historic spellings.
extern const char* const gCompileTimeHashStrings[kCompileTimeHashStringCount];
// Runs every name through the hash once; nothing is kept.
void HashCompileTimeStrings();

}  // namespace Sim
