#include "combat/grapple_interface.h"

#include <algorithm>

#include "combat/combat_interface.h"
#include "combat/physics/physics_object.h"
#include "foundation/geometry/collision_tests.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/string_builder.h"
#include "level/collision_segment.h"
#include "level/map_collision.h"
#include "level/platforms.h"
#include "presentation/replay_packet.h"
#include "sim/game_item.h"
#include "sim/game_item_attributes.h"
#include "sim/physics_object_attributes.h"
#include "sim/simulation.h"
#include "stategraph/state_graph_state.h"

namespace Sim {

namespace {
constexpr uint32_t kGrappleEvent = Util::HashI("grapple");
constexpr uint32_t kCancelGrappleEvent = Util::HashI("cancelgrapple");
constexpr uint32_t kAttemptedGrappleEvent = Util::HashI("ATTEMPTEDGRAPPLE");
constexpr uint32_t kReleaseGrappleEvent = Util::HashI("releasegrapple");
constexpr uint32_t kReleasedGrappleeEvent = Util::HashI("RELEASEDGRAPPLEE");
constexpr uint32_t kNoGrappleTag = Util::HashI("nograpple");
constexpr uint32_t kGrappleInterfaceMeatShieldTag = Util::HashI("MEATSHIELD");
constexpr uint32_t kGrapplerHit = Util::HashI("GRAPPLERHIT");
constexpr uint32_t kGrappleeHit = Util::HashI("GRAPPLEEHIT");
constexpr uint32_t kGrappleAttributesTag = Util::HashI("GRAPPLEATTRIBUTES");
constexpr uint32_t kPartnerDeadKey = Util::HashI("grapplepartnerdead");
constexpr uint32_t kFromBackKey = Util::HashI("grappledfromback");
constexpr uint32_t kHitsKey = Util::HashI("grapplehits");
constexpr uint32_t kIsGrapplingKey = Util::HashI("isgrappling");
// A dropped grapplee is put this far above the ground found below it.
constexpr float kDropClearance = 5.0f;

// Nested packets of grapplers held by grapplers; restored snapshots are not
// checked for cycles, so the nesting is counted.
thread_local int tPacketDepth = 0;

cGrappleInterface* GrappleInterfaceGrappleOf(const cGameItem* item)
{
    return item ? dynamic_cast<cGrappleInterface*>(item->GetGrappleInterface()) : nullptr;
}

StateGraph::cStateGraphState* StateGraphOf(const cGameItem* item)
{
    return item ? dynamic_cast<StateGraph::cStateGraphState*>(item->GetStateGraph()) : nullptr;
}

cCombatInterface* CombatOf(const cGameItem* item)
{
    return item ? dynamic_cast<cCombatInterface*>(item->GetCombatInterface()) : nullptr;
}

void SendEvent(const cGameItem* item, uint32_t event)
{
    if (cItemStateGraph* graph = item ? item->GetStateGraph() : nullptr) graph->ProcessEvent(event);
}

float RadiusOf(const cGameItem& item)
{
    const sPhysicsObjectAttributes* attributes = item.GetPhysicsAttributes();
    return attributes ? attributes->mRadius : 0.0f;
}
}  // namespace

void sGrappleeInfo::Serialize(Serializer& s)
{
    s.PushMeta("GRAPPLEEINFO");
    s.Serialize(mValid, "mValid");
    s.Serialize(mMyBone, "mMyBone");
    s.Serialize(mGrappleStartTime, "mGrappleStartTime");
    s.Serialize(mGUID, "mGUID");
    s.Serialize(mShouldSynch, "mShouldSynch");
    s.Serialize(mNumHits, "mNumHits");
    s.Serialize(mFromBack, "mFromBack");
    s.PopMeta();
}

void sGrapplerInfo::Serialize(Serializer& s)
{
    s.PushMeta("GRAPPLERINFO");
    s.Serialize(mValid, "mValid");
    s.Serialize(mGUID, "mGUID");
    s.Serialize(mNumHits, "mNumHits");
    s.Serialize(mInSlot, "mInSlot");
    s.PopMeta();
}

cGrappleInterface::cGrappleInterface(cGameItem* owner) : cItemGrapple(owner) {}

void cGrappleInterface::Serialize(Serializer& s)
{
    s.PushMeta("cGrappleInterface");
    s.Serialize(mGrapplerInfo, "mGrapplerInfo");
    s.Serialize(mGrappleeInfos[0], "mGrappleeInfos[i]");
    s.Serialize(mGrappleeInfos[1], "mGrappleeInfos[i]");
    s.PopMeta();
}

// ---- starting

bool cGrappleInterface::StartGrapple(unsigned slot, uint32_t targetGUID, uint32_t bone, uint32_t targetEvent,
                                     bool shouldSynch)
{
    if (slot >= kNumSlots) return false;
    return BeginGrapple(slot, targetGUID, bone, targetEvent, shouldSynch);
}

bool cGrappleInterface::BeginGrapple(unsigned slot, uint32_t targetGUID, uint32_t bone, uint32_t targetEvent,
                                     bool shouldSynch)
{
    if (!mOwner) return false;
    cGameItem* target = mOwner->FindItem(targetGUID);
    // An item holding itself would be a cycle that carrying and replay follow forever.
    if (!target || target == mOwner) return false;
    if (!GrappleInterfaceGrappleOf(target) || !target->GetCombatInterface() || !mOwner->GetCombatInterface())
        return false;

    if (target->StateHasTag(kNoGrappleTag)) {
        SendEvent(mOwner, kCancelGrappleEvent);
        SendEvent(target, kAttemptedGrappleEvent);
        return false;
    }

    if (mGrappleeInfos[slot].mValid) ReleaseSlot(slot, false, kReleaseGrappleEvent);

    // Events of the releases below may have removed the target.
    target = mOwner->FindItem(targetGUID);
    cGrappleInterface* theirs = GrappleInterfaceGrappleOf(target);
    if (!theirs) return false;
    if (theirs->mGrapplerInfo.mValid)
        if (cGrappleInterface* holder = GrappleInterfaceGrappleOf(mOwner->FindItem(theirs->mGrapplerInfo.mGUID)))
            holder->ReleaseGrappleeByGUID(targetGUID, false, 0);
    // The target lets go of what it holds, so a grab can never close a loop.
    theirs->ReleaseAllGrapplees(kReleaseGrappleEvent);

    target = mOwner->FindItem(targetGUID);
    theirs = GrappleInterfaceGrappleOf(target);
    if (!theirs) return false;

    cItemPhysics* mine = mOwner->GetPhysicsObject();
    cItemPhysics* body = target->GetPhysicsObject();
    bool fromBack = false;
    if (mine && body) {
        fromBack = mine->mFacingRight == body->mFacingRight;
        body->mFacingRight = !mine->mFacingRight;
    }

    sGrappleeInfo& info = mGrappleeInfos[slot];
    info.mValid = true;
    info.mGUID = targetGUID;
    info.mMyBone = bone;
    info.mNumHits = 0;
    if (const cSimulation* sim = mOwner->GetSimulation()) info.mGrappleStartTime = sim->GetSimTime();
    info.mShouldSynch = shouldSynch;
    info.mFromBack = fromBack;

    theirs->mGrapplerInfo = sGrapplerInfo();
    theirs->mGrapplerInfo.mValid = true;
    theirs->mGrapplerInfo.mGUID = mOwner->GetGUID();
    theirs->mGrapplerInfo.mNumHits = 0;
    theirs->mGrapplerInfo.mInSlot = slot;

    if (body) {
        body->SetProjectionSpeed(0.0f);
        body->SetVelocity(Vect2(0.0f, 0.0f));
    }

    SendEvent(target, targetEvent);
    SendEvent(mOwner, kGrappleEvent);
    return true;
}

void cGrappleInterface::StealGrapple(bool setOnGround, unsigned slot, uint32_t bone, uint32_t event)
{
    if (!mGrapplerInfo.mValid || !mOwner) return;
    const uint32_t grappler = mGrapplerInfo.mGUID;
    if (!mOwner->FindItem(grappler)) return;
    UnGrapple(setOnGround);
    if (slot < kNumSlots) BeginGrapple(slot, grappler, bone, event, true);
}

// ---- releasing

void cGrappleInterface::ReleaseGrapplee(unsigned slot, bool setOnGround, uint32_t event)
{
    if (slot >= kNumSlots || !mGrappleeInfos[slot].mValid) return;
    ReleaseSlot(slot, setOnGround, event);
}

void cGrappleInterface::ReleaseAllGrapplees(uint32_t event)
{
    for (unsigned s = 0; s < kNumSlots; ++s)
        if (mGrappleeInfos[s].mValid) ReleaseSlot(s, false, event);
}

void cGrappleInterface::ReleaseGrappleeByGUID(uint32_t guid, bool setOnGround, uint32_t event)
{
    for (unsigned s = 0; s < kNumSlots; ++s)
        if (mGrappleeInfos[s].mValid && mGrappleeInfos[s].mGUID == guid) ReleaseSlot(s, setOnGround, event);
}

void cGrappleInterface::UnGrapple(bool setOnGround)
{
    if (!mGrapplerInfo.mValid || !mOwner) return;
    cGrappleInterface* holder = GrappleInterfaceGrappleOf(mOwner->FindItem(mGrapplerInfo.mGUID));
    if (holder) holder->ReleaseGrappleeByGUID(mOwner->GetGUID(), setOnGround, 0);
}

void cGrappleInterface::ReleaseSlot(unsigned slot, bool setOnGround, uint32_t event)
{
    sGrappleeInfo& info = mGrappleeInfos[slot];
    cGameItem* grapplee = mOwner ? mOwner->FindItem(info.mGUID) : nullptr;
    if (!grapplee) {
        info.mValid = false;
        return;
    }
    const cSimulation* sim = mOwner->GetSimulation();
    cItemPhysics* body = grapplee->GetPhysicsObject();
    const float radius = RadiusOf(*grapplee);
    const Vect2 from = mOwner->GetPosition();
    Vect2 point = grapplee->GetPosition();

    if (sim) {
        // Never leave the grapplee on the far side of a wall between the two.
        const cCollisionSegment* segment = nullptr;
        CollisionPoint hit;
        if (sim->GetFirstCollision(from, point, radius, segment, hit) && segment)
            point = hit.mPoint + segment->mSegment.mNormal;

        Vect2 min, max;
        sim->GetBounds(min, max);  // answers whether they are the defaults
        if (sim->IsPointInBounds(from)) {
            point.x = std::clamp(point.x, min.x, max.x);
            point.y = std::clamp(point.y, min.y, max.y);
        }
    }

    bool placed = false;
    if (setOnGround && body && sim) {
        const cItemPhysics* mine = mOwner->GetPhysicsObject();
        const cCollisionSegment* ground = mine ? mine->GetCurrentCollisionSegment() : nullptr;
        const MapCollision* map = sim->GetCollisionData();
        const cPlatform* platform = ground && map ? map->GetPlatform(ground->mPlatformID) : nullptr;
        if (platform && mine->mCollisionStatus == COLLISION_GROUND && platform->mMinX < point.x &&
            point.x < platform->mMaxX) {
            body->SetOnGround(point);
            placed = true;
        }
    }
    if (!placed && body) {
        const cCollisionSegment* segment = nullptr;
        CollisionPoint hit;
        if (sim && sim->GetFirstCollision(point, Vect2(point.x, point.y - radius), 0.0f, segment, hit))
            point = Vect2(hit.mPoint.x, hit.mPoint.y + radius + kDropClearance);
        body->Teleport(point, false);
    }

    if (cGrappleInterface* theirs = GrappleInterfaceGrappleOf(grapplee)) theirs->mGrapplerInfo.mValid = false;
    if (event != 0) SendEvent(grapplee, event);
    SendEvent(mOwner, kReleasedGrappleeEvent);
    info.mValid = false;
}

// ---- hits

void cGrappleInterface::HitGrapplee(unsigned slot, const sDamageDescription& damage, uint32_t event)
{
    if (slot >= kNumSlots || !mGrappleeInfos[slot].mValid || !mOwner) return;
    cGameItem* grapplee = mOwner->FindItem(mGrappleeInfos[slot].mGUID);
    if (!grapplee) return;
    ++mGrappleeInfos[slot].mNumHits;
    if (cGrappleInterface* theirs = GrappleInterfaceGrappleOf(grapplee)) theirs->HitByGrappler(damage);
    SendEvent(grapplee, event);
    if (cCombatInterface* combat = CombatOf(mOwner)) combat->OnHitOther(grapplee->GetGUID(), true, damage);
}

void cGrappleInterface::HitGrappler(const sDamageDescription& damage, uint32_t event)
{
    if (!mGrapplerInfo.mValid || !mOwner) return;
    cGameItem* grappler = mOwner->FindItem(mGrapplerInfo.mGUID);
    cGrappleInterface* holder = GrappleInterfaceGrappleOf(grappler);
    if (!holder) return;
    const int slot = holder->GetGrappleeSlot(mOwner->GetGUID());
    if (slot < 0) return;
    ++mGrapplerInfo.mNumHits;
    holder->HitByGrapplee(unsigned(slot), damage);
    if (event != 0) SendEvent(grappler, event);
    if (cCombatInterface* combat = CombatOf(mOwner)) combat->OnHitOther(grappler->GetGUID(), true, damage);
}

void cGrappleInterface::HitByGrappler(const sDamageDescription& damage)
{
    cCombatInterface* combat = CombatOf(mOwner);
    const cItemPhysics* body = mOwner ? mOwner->GetPhysicsObject() : nullptr;
    if (!combat) return;
    combat->SetLastHit(kGrapplerHit, GetGrappler(), damage, !(body && body->mFacingRight));
}

void cGrappleInterface::HitByGrapplee(unsigned slot, const sDamageDescription& damage)
{
    cCombatInterface* combat = CombatOf(mOwner);
    const cItemPhysics* body = mOwner ? mOwner->GetPhysicsObject() : nullptr;
    if (!combat) return;
    combat->SetLastHit(kGrappleeHit, GetGrapplee(slot), damage, !(body && body->mFacingRight));
}

// ---- queries

int cGrappleInterface::GetGrappleeSlot(uint32_t guid) const
{
    if (mGrappleeInfos[0].mGUID == guid) return 0;
    if (mGrappleeInfos[1].mGUID == guid) return 1;
    return -1;
}

bool cGrappleInterface::HasMeatShield(const Vect2& point) const
{
    const cItemPhysics* mine = mOwner ? mOwner->GetPhysicsObject() : nullptr;
    if (!mine) return false;
    for (const sGrappleeInfo& info : mGrappleeInfos) {
        if (info.mGUID == kNone) continue;
        const cGameItem* grapplee = mOwner->FindItem(info.mGUID);
        if (!grapplee) continue;
        if (mine->IsFacingPoint(point) == mine->IsFacingPoint(grapplee->GetPosition()) &&
            grapplee->StateHasTag(kGrappleInterfaceMeatShieldTag))
            return true;
    }
    return false;
}

bool cGrappleInterface::CheckForTag(unsigned category, unsigned tag, bool& result) const
{
    if (category != kGrappleEvent && category != kGrappleAttributesTag) return false;
    const cGameItem* grapplee = GetGrapplee(0);
    if (category == kGrappleEvent) {
        result = grapplee && grapplee->StateHasTag(tag);
    } else {
        const sGameItemAttributes* attributes = grapplee ? grapplee->GetAttributes() : nullptr;
        result = attributes && attributes->mTags.Contains(tag);
    }
    return true;
}

bool cGrappleInterface::GetValue(unsigned key, cVariant& value) const
{
    if (key == kPartnerDeadKey) {
        const cGameItem* partner = mGrapplerInfo.mValid ? GetGrappler() : GetGrapplee(0);
        const cItemCombat* combat = partner ? partner->GetCombatInterface() : nullptr;
        value = cVariant(combat != nullptr && combat->GetHealthPercent() <= 0.0f);
    } else if (key == kFromBackKey) {
        const cGrappleInterface* holder = mGrapplerInfo.mValid ? GrappleInterfaceGrappleOf(GetGrappler()) : nullptr;
        value = cVariant(holder != nullptr && mGrapplerInfo.mInSlot < kNumSlots &&
                         holder->mGrappleeInfos[mGrapplerInfo.mInSlot].mFromBack);
    } else if (key == kHitsKey) {
        value = cVariant(float(mGrappleeInfos[0].mNumHits));
    } else if (key == kIsGrapplingKey) {
        value = cVariant(mGrapplerInfo.mValid || mGrappleeInfos[0].mValid || mGrappleeInfos[1].mValid);
    } else {
        return false;
    }
    return true;
}

// ---- carrying

void cGrappleInterface::PostUpdate()
{
    if (!mOwner) return;
    for (unsigned s = 0; s < kNumSlots; ++s) {
        sGrappleeInfo& info = mGrappleeInfos[s];
        if (!info.mValid) continue;
        cGameItem* grapplee = mOwner->FindItem(info.mGUID);
        if (!grapplee) continue;
        StateGraph::cStateGraphState* mine = StateGraphOf(mOwner);
        if (info.mShouldSynch) {
            StateGraph::cStateGraphState* theirs = StateGraphOf(grapplee);
            if (mine && theirs && theirs->GetTimeInState() <= kSynchWindow && mine->GetTimeInState() <= kSynchWindow) {
                theirs->SynchFrame(mine);
                info.mShouldSynch = false;
            }
        }
        Mat3x2 transform;
        if (mine && mine->GetNamedTransform(info.mMyBone, transform)) {
            if (cItemPhysics* body = grapplee->GetPhysicsObject()) {
                body->Teleport(Vect2(transform.tx, transform.ty), false);
                body->mFacingRight = transform.a >= 0.0f;
            }
        } else {
            ReleaseGrappleeByGUID(info.mGUID, false, kReleaseGrappleEvent);
        }
    }
}

// ---- presentation

void cGrappleInterface::FillOutReplayPacket(Replay::sGameItemReplayPacket& packet) const
{
    packet.mGrappled = mGrapplerInfo.mValid;
    packet.mGrapplerGUID = mGrapplerInfo.mGUID;
    packet.mGrapplerSlot = int32_t(mGrapplerInfo.mInSlot);
    if (tPacketDepth >= kMaxPacketDepth) {
        db::Log(db::GAME_ID, "grapple chain deeper than %d; its grapplees are not drawn", kMaxPacketDepth);
        return;
    }
    ++tPacketDepth;
    for (unsigned s = 0; s < kNumSlots; ++s) {
        const sGrappleeInfo& info = mGrappleeInfos[s];
        Replay::sGameItemReplayPacket::sGrapplee& out = packet.mGrapplees[s];
        if (!info.mValid) {
            out.mGUID = kNone;
            out.mMyBone = 0;
            out.mPacket.reset();
            continue;
        }
        auto child = std::make_unique<Replay::sGameItemReplayPacket>();
        if (const cGameItem* grapplee = mOwner ? mOwner->FindItem(info.mGUID) : nullptr) {
            cStringBuilder builder(1024);
            grapplee->FillOutReplayPacket(*child, builder);
        }
        for (auto& front : child->mFrontChildren) packet.mFrontChildren.push_back(std::move(front));
        for (auto& behind : child->mBehindChildren) packet.mBehindChildren.push_back(std::move(behind));
        child->mFrontChildren.clear();
        child->mBehindChildren.clear();
        out.mGUID = info.mGUID;
        out.mMyBone = info.mMyBone;
        out.mPacket = std::move(child);
    }
    --tPacketDepth;
}

void cGrappleInterface::GetDebugString(cStringBuilder& out) const
{
    if (mGrapplerInfo.mValid) {
        out << "Grappled by " << mGrapplerInfo.mGUID << "\n";
    } else if (IsGrappling()) {
        out << "Grappling ";
        for (const sGrappleeInfo& info : mGrappleeInfos)
            if (info.mValid) out << info.mGUID << " ";
        out << "\n";
    }
}

}  // namespace Sim
