#pragma once

// Placeholder of an AI type's movement capabilities until pathfinding is
// built: only the two values the attribute record sets. It lives with the
// simulation because the attribute record holds it by value; the pathfinder
// completes it (its Lua keys, serialised form and jump queries).

class LuaObject;

namespace AI {

struct sPathingCaps {
    // Reads the table that is current (the attributes' "Pathfinder" table).
    void LoadFromLua(LuaObject&) {}

    float mGravityMult = 1.0f;
    float mCollisionRadius = 32.0f;
};

}  // namespace AI
