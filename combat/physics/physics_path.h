#pragma once

// A scripted movement: constant velocities, each held for a time, then an end
// action that hands the mover back to the ground or the air. Velocities are
// written for a mover facing right; `flip` mirrors x for one facing left.

#include <cstdint>
#include <deque>

#include "foundation/maths.h"
#include "foundation/serializer.h"

class LuaObject;

namespace Sim {

class cPathElement : public cSerializerAble {
public:
    cPathElement() = default;
    cPathElement(const Vect2& velocity, float time) : mVelocity(velocity), mTime(time) {}

    // Moves `position` for the smaller of `dt` and the time left, taking that
    // time from both; whether the element still has time left.
    virtual bool Update(Vect2& position, bool flip, float& dt);
    void Serialize(Serializer& s) override;

    Vect2 mVelocity;
    float mTime = 0.0f;
};

class cPhysicsPath : public cSerializerAble {
public:
    enum eEndAction : int32_t {
        END_AIR = 0,
        END_GROUND = 1,
    };

    // Fills `path` from the current Lua table (the setpath action's); keys that
    // are missing leave their field as it was.
    static bool CreatePhysicsPathFromLua(LuaObject& lua, cPhysicsPath& path);

    // Runs the elements front first for up to `dt` seconds, dropping each one
    // that finishes and handing the rest of the time to the next; `dt` keeps
    // the time not consumed. Whether elements remain.
    bool IntegratePosition(Vect2& position, bool flip, float& dt);
    void AddPathElement(const cPathElement& element) { mPathElems.push_back(element); }
    void Clear() { mPathElems.clear(); }
    bool IsEmpty() const { return mPathElems.empty(); }

    void Serialize(Serializer& s) override;

    std::deque<cPathElement> mPathElems;
    eEndAction mEndAction = END_AIR;
    float mEndGroundSpeed = 0.0f;
    Vect2 mEndAirVel;
};

}  // namespace Sim
