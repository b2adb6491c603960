#pragma once

// Level names from data and messages end up in host paths (the level's
// folder and archives), so they are checked before any path is built.

#include <cstddef>
#include <string>

namespace Sim {

// Longer names are refused rather than cut, so that a cut name can never
// stand for another level.
constexpr size_t kMaxLevelNameLength = 64;

// True for 1 to kMaxLevelNameLength characters of A-Z, a-z, 0-9, '_' and '-':
// no separators, no dots (so no ".."), no drive letters or control characters.
bool IsValidLevelName(const char* name);
inline bool IsValidLevelName(const std::string& name)
{
    return name.size() <= kMaxLevelNameLength && name.find('\0') == std::string::npos &&
           IsValidLevelName(name.c_str());
}

}  // namespace Sim
