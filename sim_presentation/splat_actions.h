#pragma once

// "spawnsplat": stamps a decal onto the floor below or the wall beside the
// context's position, spread by draws from the simulation's generator.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/maths.h"
#include "stategraph/sim_action.h"

class LuaObject;

namespace Sim {

class LevelResourceTracker;

class cSpawnSplatAction : public SimAction {
public:
    enum eProjection : int32_t { kFloor = 0, kWall = 1, kNoProjection = 2 };

    // Splats never land on a surface farther than this from the probe point.
    static constexpr float kMaxDistance = 128.0f;

    ~cSpawnSplatAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    std::string mName;
    uint32_t mHash = 0;
    std::vector<uint32_t> mNames;
    Vect2 mOffset;
    Vect2 mRandomOffset;
    Vect2 mScale;
    float mRotation = 0.0f;
    float mRandomRotation = 0.0f;
    Vect2 mRandomScale;
    int32_t mProjection = kNoProjection;
};

}  // namespace Sim
