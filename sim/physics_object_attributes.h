#pragma once

// Placeholder of the per-type physics tuning until movement physics is built:
// only the two values the attribute record reads back. Movement physics
// completes the record and its reader.

class LuaObject;

namespace Sim {

struct sPhysicsObjectAttributes {
    // Reads the "Physics" table of the attribute table that is current, if any.
    void LoadFromLua(LuaObject& lua);

    float mRadius = 1.0f;
    float mGravityMultiplier = 1.0f;
};

}  // namespace Sim
