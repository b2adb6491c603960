#pragma once

#include <cstdint>
#include <string>

#include "foundation/maths.h"
#include "foundation/value_store.h"
#include "sim/sim_event.h"

namespace Sim {

class cSpawnEvent : public cSimEvent {
public:
    cSpawnEvent(cSimulation* sim, uint32_t subject, const Vect2& position) : cSimEvent(sim, subject, position) {}
    std::string GenerateString() const override;
    uint32_t GetHashID() const override;
};

class cRestartEvent : public cSimEvent {
public:
    cRestartEvent(cSimulation* sim, uint32_t subject, const Vect2& position) : cSimEvent(sim, subject, position) {}
    std::string GenerateString() const override;
    uint32_t GetHashID() const override;
};

class cDeathEvent : public cSimEvent {
public:
    enum eReason : int32_t {
        REASON_HEALTH = 0,   // health reached zero
        REASON_PHYSICS = 1,  // killed by its physics object, e.g. a fall past its limit
    };
    cDeathEvent(cSimulation* sim, uint32_t subject, eReason reason, const Vect2& position)
        : cSimEvent(sim, subject, position), mReason(reason)
    {
    }
    std::string GenerateString() const override;
    uint32_t GetHashID() const override;

    eReason mReason;
};

class cCharacterKilledEvent : public cSimEvent {
public:
    cCharacterKilledEvent(cSimulation* sim, uint32_t victim, uint32_t killer, const Vect2& position)
        : cSimEvent(sim, victim, position), mKillerGUID(killer)
    {
    }
    std::string GenerateString() const override;
    uint32_t GetHashID() const override;

    uint32_t mKillerGUID;
};

class cHitEvent : public cSimEvent {
public:
    cHitEvent(cSimulation* sim, uint32_t subject, uint32_t region, const Vect2& position)
        : cSimEvent(sim, subject, position), mRegionGUID(region)
    {
    }
    bool GetValue(unsigned key, cVariant& value) const override;
    std::string GenerateString() const override;
    uint32_t GetHashID() const override;

    uint32_t mRegionGUID;
};

class cAttackEvent : public cSimEvent {
public:
    cAttackEvent(cSimulation* sim, uint32_t attacker, uint32_t target, const Vect2& position, bool shot)
        : cSimEvent(sim, attacker, position), mTargetGUID(target), mShot(shot)
    {
    }
    std::string GenerateString() const override;
    uint32_t GetHashID() const override;

    uint32_t mTargetGUID;
    bool mShot;  // a shot rather than melee
};

class cTouchEvent : public cSimEvent {
public:
    cTouchEvent(cSimulation* sim, uint32_t subject, uint32_t touchee, const Vect2& position)
        : cSimEvent(sim, subject, position), mToucheeGUID(touchee)
    {
    }
    bool GetValue(unsigned key, cVariant& value) const override;
    std::string GenerateString() const override;
    uint32_t GetHashID() const override;

    uint32_t mToucheeGUID;
};

class cHealEvent : public cSimEvent {
public:
    cHealEvent(cSimulation* sim, uint32_t subject, float amount) : cSimEvent(sim, subject, Vect2::Zero), mAmount(amount)
    {
    }
    std::string GenerateString() const override;
    uint32_t GetHashID() const override;

    float mAmount;
};

class cDamageEvent : public cSimEvent {
public:
    cDamageEvent(cSimulation* sim, uint32_t subject, const Vect2& position, uint32_t source, float damage, float health,
                 const TagSet& tags)
        : cSimEvent(sim, subject, position), mSourceGUID(source), mDamage(damage), mHealth(health), mDamageTags(tags)
    {
    }
    std::string GenerateString() const override;
    uint32_t GetHashID() const override;

    uint32_t mSourceGUID;
    float mDamage;  // after the item's damage multipliers
    float mHealth;  // after the damage
    TagSet mDamageTags;
};

class cComboCountChangedEvent : public cSimEvent {
public:
    cComboCountChangedEvent(cSimulation* sim, uint32_t subject, uint32_t oldCount, uint32_t newCount)
        : cSimEvent(sim, subject, Vect2::Zero), mOldCount(oldCount), mNewCount(newCount)
    {
    }
    std::string GenerateString() const override;
    uint32_t GetHashID() const override;

    uint32_t mOldCount;
    uint32_t mNewCount;
};

class cSelectedWeaponChangeEvent : public cSimEvent {
public:
    cSelectedWeaponChangeEvent(cSimulation* sim, uint32_t subject) : cSimEvent(sim, subject, Vect2::Zero) {}
    std::string GenerateString() const override;
    uint32_t GetHashID() const override;
};

class cInventoryChangeEvent : public cSimEvent {
public:
    cInventoryChangeEvent(cSimulation* sim, const Vect2& position, uint32_t subject, uint32_t itemHash,
                          uint32_t oldCount, uint32_t newCount)
        : cSimEvent(sim, subject, position), mItemHash(itemHash), mOldCount(oldCount), mNewCount(newCount)
    {
    }
    std::string GenerateString() const override;
    uint32_t GetHashID() const override;

    uint32_t mItemHash;
    uint32_t mOldCount;
    uint32_t mNewCount;
};

// Answers the "ground" tag source from the tags of its segment in the level's collision.
class cSegmentEvent : public cSimEvent {
public:
    cSegmentEvent(cSimulation* sim, uint32_t subject, const Vect2& position, uint32_t segmentID)
        : cSimEvent(sim, subject, position), mSegmentID(segmentID)
    {
    }
    bool CheckForTag(unsigned source, unsigned tag, bool& result) const override;
    // The step's segment tags; empty when the level has no segment with the id.
    const TagSet& GetSegmentTags() const;

    uint32_t mSegmentID;
};

class cLandEvent : public cSegmentEvent {
public:
    cLandEvent(cSimulation* sim, uint32_t subject, const Vect2& position, uint32_t segmentID)
        : cSegmentEvent(sim, subject, position, segmentID)
    {
    }
    std::string GenerateString() const override;
    uint32_t GetHashID() const override;
};

class cJumpEvent : public cSimEvent {
public:
    cJumpEvent(cSimulation* sim, uint32_t subject, const Vect2& position) : cSimEvent(sim, subject, position) {}
    std::string GenerateString() const override;
    uint32_t GetHashID() const override;
};

class cFootStepEvent : public cSegmentEvent {
public:
    cFootStepEvent(cSimulation* sim, uint32_t subject, uint32_t segmentID, const Vect2& position)
        : cSegmentEvent(sim, subject, position, segmentID)
    {
    }
    bool GetValue(unsigned key, cVariant& value) const override;
    std::string GenerateString() const override;
    uint32_t GetHashID() const override;
};

class cCheckPointEvent : public cSimEvent {
public:
    cCheckPointEvent(cSimulation* sim, const std::string& name)
        : cSimEvent(sim, kNoSubject, Vect2::Zero), mCheckpointName(name)
    {
    }
    std::string GenerateString() const override;
    uint32_t GetHashID() const override;

    std::string mCheckpointName;
};

struct sTutorialPrompt {
    bool mShow = false;
    bool mTrack = false;
    int32_t mIndex = 0;
    std::string mMovieClip;
    std::string mHelpText;
};

// Raised by the level's tutorial action for the HUD, which turns it into its
// tutorial prompt.
class TutorialEvent : public cSimEvent {
public:
    TutorialEvent(cSimulation* sim, uint32_t subject, const sTutorialPrompt& prompt)
        : cSimEvent(sim, subject, Vect2(0.0f, 0.0f)), mPrompt(prompt)
    {
    }
    uint32_t GetHashID() const override;
    const sTutorialPrompt& GetPrompt() const { return mPrompt; }

private:
    sTutorialPrompt mPrompt;
};

class cGenericEvent : public cSimEvent {
public:
    cGenericEvent(cSimulation* sim, uint32_t subject, const Vect2& position, uint32_t eventHash, const Vect2& offset,
                  float rotation, bool flip, uint32_t boneHash)
        : cSimEvent(sim, subject, position),
          mEventHash(eventHash),
          mOffset(offset),
          mRotation(rotation),
          mFlip(flip),
          mBoneHash(boneHash)
    {
    }
    std::string GenerateString() const override;
    uint32_t GetHashID() const override;
    void GetTransformComponents(Vect2& position, Vect2& offset, float& rotation, bool& flip,
                                unsigned& boneHash) override;
    void DescribeForPresentation(sPresentationEvent& out) const override { out.mGenericValue = mEventHash; }

    uint32_t mEventHash;
    Vect2 mOffset;
    float mRotation;
    bool mFlip;
    uint32_t mBoneHash;
};

}  // namespace Sim
