#pragma once

// A circle carried by a character that changes the health of the characters
// inside it, per second, and tells them when they enter and leave it.

#include <cstdint>
#include <set>
#include <vector>

#include "foundation/maths.h"
#include "foundation/serializer.h"

namespace Sim {

class cSimulation;

struct sAuraParams : public cSerializerAble {
    float mRadius = 0.0f;
    Vect2 mOffset;  // x points forward: mirrored when the owner faces left
    bool mHitsAllies = false;
    bool mHitsEnemies = false;
    bool mHitsSelf = false;
    float mHealthChangeRate = 0.0f;  // per second; negative hurts
    uint32_t mEntryEvent = 0;
    uint32_t mExitEvent = 0;

    void Serialize(Serializer& s) override;
};

class cAura : public cSerializerAble {
public:
    cAura(cSimulation* simulation, uint32_t ownerGUID) : mSimulation(simulation), mOwnerGUID(ownerGUID) {}

    void Activate(bool on);
    void Update(float dt);
    void Serialize(Serializer& s) override;

    bool IsActive() const { return mActive; }
    const std::set<uint32_t>& GetCurrentlyHitting() const { return mCurrentlyHitting; }

    sAuraParams mParams;

private:
    cSimulation* mSimulation;
    uint32_t mOwnerGUID;
    bool mActive = false;
    std::set<uint32_t> mCurrentlyHitting;
    // The GUID lists of the last Update, kept for their capacity; not saved.
    std::vector<uint32_t> mGuidScratch;
    std::vector<uint32_t> mListScratch;
};

}  // namespace Sim
