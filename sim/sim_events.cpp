#include "sim/sim_events.h"

#include "foundation/hash.h"
#include "foundation/string_builder.h"
#include "level/level_data.h"
#include "level/map_collision.h"
#include "sim/simulation.h"

namespace Sim {

namespace {

constexpr uint32_t kRegionGUIDKey = Util::HashI("regionguid");
constexpr uint32_t kToucheeGUIDKey = Util::HashI("toucheeguid");
constexpr uint32_t kSegIDKey = Util::HashI("segid");
constexpr uint32_t kGroundSource = Util::HashI("ground");

// The tags of the level segment with the id; null when there is no such segment.
const TagSet* LevelSegmentTags(const cSimulation* simulation, unsigned id)
{
    const MapCollision* collision = simulation ? simulation->GetCollisionData() : nullptr;
    const cCollisionSegment* segment = collision ? collision->GetCollisionSegment(id) : nullptr;
    return segment ? &segment->mTags : nullptr;
}

// Builds a description with the numbers written as the debug text writes them.
template <class... Parts>
std::string Describe(const Parts&... parts)
{
    cStringBuilder text(128);
    (text << ... << parts);
    return text.c_str();
}

}  // namespace

#define SIM_EVENT_HASH_ID(Class, Name)                \
    uint32_t Class::GetHashID() const                 \
    {                                                 \
        static const uint32_t id = Util::HashI(Name); \
        return id;                                    \
    }

SIM_EVENT_HASH_ID(cSpawnEvent, "OnSpawn")
SIM_EVENT_HASH_ID(cRestartEvent, "OnRestart")
SIM_EVENT_HASH_ID(cDeathEvent, "OnDeath")
SIM_EVENT_HASH_ID(cCharacterKilledEvent, "OnCharacterKilled")
SIM_EVENT_HASH_ID(cHitEvent, "OnHit")
SIM_EVENT_HASH_ID(cAttackEvent, "OnAttack")
SIM_EVENT_HASH_ID(cTouchEvent, "OnTouch")
SIM_EVENT_HASH_ID(cHealEvent, "OnHeal")
SIM_EVENT_HASH_ID(cDamageEvent, "OnDamage")
SIM_EVENT_HASH_ID(cComboCountChangedEvent, "OnComboCountChange")
SIM_EVENT_HASH_ID(cSelectedWeaponChangeEvent, "OnSelectedWeaponChange")
SIM_EVENT_HASH_ID(cInventoryChangeEvent, "OnInventoryChange")
SIM_EVENT_HASH_ID(cLandEvent, "OnLand")
SIM_EVENT_HASH_ID(cJumpEvent, "OnJump")
SIM_EVENT_HASH_ID(cFootStepEvent, "OnFootStep")
SIM_EVENT_HASH_ID(cCheckPointEvent, "OnCheckPoint")
SIM_EVENT_HASH_ID(cGenericEvent, "OnGeneric")

#undef SIM_EVENT_HASH_ID

std::string cSpawnEvent::GenerateString() const
{
    return Describe("Entity ", mSubjectGUID, " has spawned");
}

std::string cRestartEvent::GenerateString() const
{
    return "Restart Sim";
}

std::string cDeathEvent::GenerateString() const
{
    return Describe("Entity ", mSubjectGUID, " has died");
}

std::string cCharacterKilledEvent::GenerateString() const
{
    return Describe("player", mKillerGUID, " killed player ", mSubjectGUID);
}

bool cHitEvent::GetValue(unsigned key, cVariant& value) const
{
    if (key != kRegionGUIDKey) return cSimEvent::GetValue(key, value);
    value.SetInteger(mRegionGUID);
    return true;
}

std::string cHitEvent::GenerateString() const
{
    return Describe("Entity ", mSubjectGUID, " hit by region ", mRegionGUID);
}

std::string cAttackEvent::GenerateString() const
{
    return Describe("Entity ", mSubjectGUID, mShot ? " shot at " : " attacked ", "entity ", mTargetGUID);
}

bool cTouchEvent::GetValue(unsigned key, cVariant& value) const
{
    if (key != kToucheeGUIDKey) return cSimEvent::GetValue(key, value);
    value.SetInteger(mToucheeGUID);
    return true;
}

std::string cTouchEvent::GenerateString() const
{
    return Describe("Entity ", mSubjectGUID, " touched entity ", mToucheeGUID);
}

std::string cHealEvent::GenerateString() const
{
    return Describe("Entity ", mSubjectGUID, " health change ", mAmount);
}

std::string cDamageEvent::GenerateString() const
{
    return Describe("Entity ", mSubjectGUID, " has taken ", mDamage, " damage and is now at health level ", mHealth);
}

std::string cComboCountChangedEvent::GenerateString() const
{
    return Describe("Combo count changed for character ", mSubjectGUID, " ", mOldCount, " -> ", mNewCount);
}

std::string cSelectedWeaponChangeEvent::GenerateString() const
{
    return Describe("Character ", mSubjectGUID, " switched weapon");
}

std::string cInventoryChangeEvent::GenerateString() const
{
    return Describe("Entity ", mSubjectGUID, " inventory change: ", Util::LookUpHash(mItemHash), ": ", mOldCount,
                    " -> ", mNewCount);
}

const TagSet& cSegmentEvent::GetSegmentTags() const
{
    const TagSet* tags = LevelSegmentTags(mSimulation, mSegmentID);
    return tags ? *tags : TagSet::kEmptyTags;
}

bool cSegmentEvent::CheckForTag(unsigned source, unsigned tag, bool& result) const
{
    if (source != kGroundSource) return cSimEvent::CheckForTag(source, tag, result);
    const TagSet* tags = LevelSegmentTags(mSimulation, mSegmentID);
    // Without such a segment the question counts as answered, the result untouched.
    if (tags) result = tags->Contains(tag);
    return true;
}

std::string cLandEvent::GenerateString() const
{
    return Describe("Entity ", mSubjectGUID, " has landed on segment ", mSegmentID);
}

std::string cJumpEvent::GenerateString() const
{
    return Describe("Entity ", mSubjectGUID, " has jumped");
}

bool cFootStepEvent::GetValue(unsigned key, cVariant& value) const
{
    if (key != kSegIDKey) return cSimEvent::GetValue(key, value);
    value.SetInteger(mSegmentID);
    return true;
}

std::string cFootStepEvent::GenerateString() const
{
    return Describe("Entity ", mSubjectGUID, " stepped on segment ", mSegmentID, " at location ", mPosition.x, ",",
                    mPosition.y);
}

uint32_t TutorialEvent::GetHashID() const
{
    static const uint32_t hash = Util::HashI("OnTutorialEvent");
    return hash;
}

std::string cCheckPointEvent::GenerateString() const
{
    return Describe("Checkpoint Reached ", mCheckpointName);
}

std::string cGenericEvent::GenerateString() const
{
    return Describe("Entity ", mSubjectGUID, " says ", Util::LookUpHash(mEventHash));
}

void cGenericEvent::GetTransformComponents(Vect2& position, Vect2& offset, float& rotation, bool& flip,
                                           unsigned& boneHash)
{
    position = mPosition;
    offset = mOffset;
    rotation = mRotation;
    flip = mFlip;
    boneHash = mBoneHash;
}

}  // namespace Sim
