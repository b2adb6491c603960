#pragma once

// A scripted movement: a queue of constant velocities, each held for a time,
// then an end action that hands the mover back to the ground or the air.
// Velocities are written for a mover facing right.

#include <cstdint>
#include <vector>

#include "foundation/maths.h"
#include "foundation/serializer.h"

class LuaObject;

namespace Sim {

class cPathElement : public cSerializerAble {
public:
    cPathElement() = default;
    cPathElement(const Vect2& velocity, float time) : mVelocity(velocity), mTime(time) {}

    void Serialize(Serializer& s) override;
    // Moves the position for up to dt seconds; dt loses the time used.
    // Whether the element has time left.
    virtual bool Update(Vect2& position, bool flip, float& dt);

    Vect2 mVelocity;
    float mTime = 0.0f;
};

class cPhysicsPath : public cSerializerAble {
public:
    enum eEndAction : int32_t { END_AIR = 0, END_GROUND = 1 };

    // Fills the path from the current table of `lua`; always true.
    static bool CreatePhysicsPathFromLua(LuaObject& lua, cPhysicsPath& path);

    void Serialize(Serializer& s) override;
    // Advances by up to dt seconds, moving the position; dt loses the time
    // used. Whether elements remain.
    bool IntegratePosition(Vect2& position, bool flip, float& dt);
    void AddPathElement(const cPathElement& element) { mPathElems.push_back(element); }
    void Clear() { mPathElems.clear(); }

    std::vector<cPathElement> mPathElems;
    int32_t mEndAction = END_AIR;
    float mEndGroundSpeed = 0.0f;
    Vect2 mEndAirVel;
};

}  // namespace Sim
