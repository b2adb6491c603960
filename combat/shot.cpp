#include "combat/shot.h"

#include <cmath>

#include "combat/combat_interface.h"
#include "foundation/geometry/intersection_tests.h"
#include "foundation/hash.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim/simulation.h"

namespace Sim {

namespace {

constexpr float kQuarterTurn = 1.5707964f;
const uint32_t kShotMeatShieldTag = Util::HashI("MEATSHIELD");
const uint32_t kShotGrappleBreakTag = Util::HashI("grapplebreak");

}  // namespace

void sShotParams::Serialize(Serializer& s)
{
    s.PushMeta("sShotParams");
    s.Serialize(mOffset, "mOffset");
    s.Serialize(mAngle, "mAngle");
    s.Serialize(mBaseWidth, "mBaseWidth");
    s.Serialize(mSpread, "mSpread");
    s.Serialize(mMaxRange, "mMaxRange");
    s.Serialize(mBodyPartHash, "mBodyPartHash");
    s.Serialize(mTotalHits, "mTotalHits");
    s.Serialize(mCanHitOwnTeam, "mCanHitOwnTeam");
    s.Serialize(mDamage, "mDamage");
    s.PopMeta();
}

cShot::cShot(cSimulation* simulation, uint32_t shooter, const Vect2& muzzle, bool flip, const sShotParams& params)
    : mSimulation(simulation),
      mParams(params),
      mRay(std::cos(params.mAngle), std::sin(params.mAngle)),
      mHitsLeft(params.mTotalHits)
{
    mOwner = shooter;
    mBasePos = muzzle;
    mFlip = flip;
    SyncBase();
}

void cShot::SyncBase()
{
    cItemShot::mParams.mAngle = mParams.mAngle;
    cItemShot::mParams.mMaxRange = mParams.mMaxRange;
    cItemShot::mParams.mTotalHits = mParams.mTotalHits;
}

int cShot::GetShapeTriangles(Vect2 (&triangles)[2][3]) const
{
    const float s = mFlip ? -1.0f : 1.0f;
    const float range = mParams.mMaxRange;
    const float a = mParams.mAngle;
    const float h = mParams.mSpread / 2.0f;
    const Vect2& base = mBasePos;
    const Vect2 far1(base.x + s * range * std::cos(a + h), base.y + range * std::sin(a + h));
    const Vect2 far2(base.x + s * range * std::cos(a - h), base.y + range * std::sin(a - h));
    if (mParams.mBaseWidth > 0.0f) {
        const float u = mParams.mBaseWidth / 2.0f;
        const Vect2 near1(base.x + s * u * std::cos(a + kQuarterTurn), base.y + u * std::sin(a + kQuarterTurn));
        const Vect2 near2(base.x + s * u * std::cos(a - kQuarterTurn), base.y + u * std::sin(a - kQuarterTurn));
        triangles[0][0] = near1;
        triangles[0][1] = far1;
        triangles[0][2] = far2;
        triangles[1][0] = near1;
        triangles[1][1] = near2;
        triangles[1][2] = far2;
        return 2;
    }
    triangles[0][0] = base;
    triangles[0][1] = far1;
    triangles[0][2] = far2;
    return 1;
}

bool cShot::TestTriangle(const Vect2& p, const Vect2& q, const Vect2& r) const
{
    Vect2 shape[2][3];
    const int count = GetShapeTriangles(shape);
    const float victim[3][2] = {{p.x, p.y}, {q.x, q.y}, {r.x, r.y}};
    for (int i = 0; i < count; ++i) {
        const float t[3][2] = {{shape[i][0].x, shape[i][0].y}, {shape[i][1].x, shape[i][1].y},
                               {shape[i][2].x, shape[i][2].y}};
        if (TriangleOverlapTests::tri_tri_overlap_test_2d(victim[0], victim[1], victim[2], t[0], t[1], t[2]))
            return true;
    }
    return false;
}

bool cShot::CanHitObject(const cGameItem& item) const
{
    const auto* combat = dynamic_cast<const cCombatInterface*>(item.GetCombatInterface());
    if (!combat || !combat->CanBeDamagedByTags(mParams.mDamage.mTags)) return false;
    if (mHitsLeft == 0) return false;
    if (item.GetGUID() == mOwner) return false;

    const cGameItemManager* items = mSimulation ? mSimulation->GetGameItemManager() : nullptr;
    const cGameItem* shooter = items && mOwner != kNone ? items->GetGameItemByGUID(mOwner) : nullptr;
    if (!shooter) return true;
    if (!mParams.mCanHitOwnTeam && item.mTeam == shooter->mTeam) return false;

    const cItemGrapple* grapple = item.GetGrappleInterface();
    if (grapple && grapple->IsGrappled()) {
        if (grapple->GetGrapplerGUID() == mOwner) return false;
        const cItemStateGraph* state = item.GetStateGraph();
        const bool meatShield = state && state->HasTag(kShotMeatShieldTag);
        if (!meatShield && !mParams.mDamage.mTags.Contains(kShotGrappleBreakTag)) return false;
    }

    const cItemPhysics* shooterBody = shooter->GetPhysicsObject();
    const cItemPhysics* body = item.GetPhysicsObject();
    if (shooterBody && shooterBody->InBounds(0.0f) && body && !body->InBounds(kBoundsMargin)) return false;
    return true;
}

float cShot::GetScoreForTarget(const Vect2& p) const
{
    const Vect2 d = p - mBasePos;
    const float lengthSq = d.x * d.x + d.y * d.y;
    if (lengthSq <= 0.0f || lengthSq > mParams.mMaxRange * mParams.mMaxRange) return -1.0f;
    const float length = std::sqrt(lengthSq);
    const float c = (d.x / length) * mRay.x + (d.y / length) * mRay.y;
    if (c < 0.0f || c < std::cos(mParams.mSpread)) return -1.0f;
    return lengthSq * c;
}

void cShot::Serialize(Serializer& s)
{
    s.PushMeta("cShot");
    s.Serialize(mParams, "mParams");
    s.Serialize(mOwner, "mOwner");
    s.Serialize(mBasePos, "mBasePos");
    s.Serialize(mRay, "mRay");
    s.Serialize(mFlip, "mFlip");
    s.Serialize(mHitsLeft, "mHitsLeft");
    s.PopMeta();
    if (s.IsReading()) SyncBase();
}

}  // namespace Sim
