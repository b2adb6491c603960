#pragma once

// Placeholder of the collision world until it lands: the two questions the
// simulation core asks of the level's static collision and of the moving
// platforms. The issue that brings the collision world replaces it.

#include "foundation/geometry/collision_tests.h"
#include "foundation/maths.h"
#include "foundation/value_store.h"

namespace Sim {

class cCollisionSegment;

class cCollisionQuery {
public:
    virtual ~cCollisionQuery() = default;
    // The first segment that a circle of the radius moving from `from` to `to`
    // touches; the outputs are written only on a hit.
    virtual bool GetFirstCollision(const Vect2& from, const Vect2& to, float radius, const cCollisionSegment*& segment,
                                   CollisionPoint& point) const = 0;
    // The tags of the segment with the id; null when there is no such segment.
    virtual const TagSet* GetSegmentTags(unsigned id) const = 0;
};

}  // namespace Sim
