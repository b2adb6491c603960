#pragma once

// A firearm attack that hits at once: a flat wedge, or a wedge with a wide
// base, from the shooter's muzzle out to a maximum range. A shot lives for
// one simulation step; the combat manager fires, resolves and deletes it.

#include <cstdint>

#include "combat/damage_description.h"
#include "foundation/maths.h"
#include "foundation/serializer.h"
#include "sim/game_item_services.h"

namespace Sim {

class cGameItem;
class cSimulation;

struct sShotParams : public cSerializerAble {
    Vect2 mOffset;               // from the origin point; x mirrored for a left-facing shooter
    float mAngle = 0.0f;         // radians; 0 along the facing, positive toward +y
    float mBaseWidth = 128.0f;   // across the direction at the muzzle; 0 or less: a point
    float mSpread = 0.7853982f;  // full opening angle
    float mMaxRange = 1028.0f;
    uint32_t mBodyPartHash = 0;  // named symbol that serves as the origin
    int32_t mTotalHits = 1;      // hit-consuming victims the shot passes through
    bool mCanHitOwnTeam = false;
    sDamageDescription mDamage;

    void Serialize(Serializer& s) override;
};

// The item manager serves a shot through the base's fields (shooter, muzzle,
// flip and the part of the parameters it reads); they are kept equal to this
// shot's own at construction and after a snapshot read.
class cShot : public cItemShot, public cSerializerAble {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static constexpr float kBoundsMargin = 192.0f;

    cShot(cSimulation* simulation, uint32_t shooter, const Vect2& muzzle, bool flip, const sShotParams& params);

    // Whether a triangle of a victim's silhouette overlaps the shot's shape.
    bool TestTriangle(const Vect2& p, const Vect2& q, const Vect2& r) const;
    bool CanHitObject(const cGameItem& item) const;
    // How well a point lies in the shot's line; -1 when it does not.
    float GetScoreForTarget(const Vect2& p) const;
    void DebugRender() const {}
    void Serialize(Serializer& s) override;

    const sShotParams& GetParams() const { return mParams; }
    // The shape: one triangle for a pointed wedge, two for a wide base.
    int GetShapeTriangles(Vect2 (&triangles)[2][3]) const;

    cSimulation* mSimulation;
    sShotParams mParams;  // hides the base's subset, which mirrors it
    Vect2 mRay;           // (cos angle, sin angle), not mirrored
    int32_t mHitsLeft = 0;

private:
    void SyncBase();
};

}  // namespace Sim
