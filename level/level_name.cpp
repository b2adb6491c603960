#include "level/level_name.h"

namespace Sim {

bool IsValidLevelName(const char* name)
{
    if (!name || !*name) return false;
    size_t length = 0;
    for (const char* p = name; *p; ++p) {
        if (++length > kMaxLevelNameLength) return false;
        const char c = *p;
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace Sim
