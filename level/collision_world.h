#pragma once

#include "foundation/geometry/collision_tests.h"
#include "foundation/maths.h"

namespace Sim {

class cCollisionSegment;

// A set of collision segments addressed by id: world 0 is the level's static
// collision, every other world a moving platform.
class cCollisionWorld {
public:
    virtual ~cCollisionWorld() = default;

    // Where the world's local coordinates sit in the level.
    virtual Vect2 GetOffset() const = 0;
    // How far the world moved during the last step.
    virtual Vect2 GetMovement() const { return Vect2::Zero; }
    virtual Vect2 GetSpeed() const { return Vect2::Zero; }
    // The first segment that a circle of the radius moving from `from` to `to`
    // touches; the outputs are written only on a hit.
    virtual bool GetFirstCollision(const Vect2& from, const Vect2& to, float radius, const cCollisionSegment*& segment,
                                   CollisionPoint& point) const = 0;
    // Null for an id the world does not hold.
    virtual const cCollisionSegment* GetCollisionSegment(unsigned id) const = 0;
    virtual cCollisionSegment* GetCollisionSegment(unsigned id) = 0;
};

// What a body asks of the world it moves through: the combined first hit over
// every collision world, and each world by number (0 the level, n moving
// platform n - 1). The simulation answers both.
class cCollisionSpace {
public:
    virtual ~cCollisionSpace() = default;
    virtual bool GetFirstCollision(const Vect2& from, const Vect2& to, float radius, const cCollisionSegment*& segment,
                                   CollisionPoint& point) const = 0;
    // Null when there is no world of that number.
    virtual const cCollisionWorld* GetCollisionWorld(unsigned id) const = 0;
};

}  // namespace Sim
