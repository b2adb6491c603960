#pragma once

// Placeholder of the game item until game items are built: only what the
// simulation core and its events ask of one. The issue that builds game items
// replaces it.

#include <cstdint>

#include "foundation/maths.h"
#include "foundation/value_store.h"

namespace StateGraph {
class cStateGraphState;
}

namespace Sim {

class cCombatInterface;

// What a character holds: weapon hashes.
struct sGameItemInfo {
    uint32_t mCurrentGun = 0;
    uint32_t mCurrentMelee = 0;
};

class cGameItem : public cValStore {
public:
    explicit cGameItem(uint32_t guid) : mGUID(guid) {}

    uint32_t GetGUID() const { return mGUID; }
    // Its physics object's position and facing.
    Vect2 GetPosition() const { return mPosition; }
    bool IsFacingRight() const { return mFacingRight; }
    // Controllers 9 and 10 are the AI and none.
    bool IsHumanControlled() const { return mControllerID != 9 && mControllerID != 10; }
    // The item's components; null when it has none. Not owned here.
    StateGraph::cStateGraphState* GetStateGraph() const { return mStateGraph; }
    cCombatInterface* GetCombatInterface() const { return mCombatInterface; }

    uint32_t mGUID;
    Vect2 mPosition;
    bool mFacingRight = true;
    sGameItemInfo mInfo;
    int mSwapSkin = 0;  // the outfit
    uint32_t mTeam = 4;
    int32_t mControllerID = 10;
    StateGraph::cStateGraphState* mStateGraph = nullptr;
    cCombatInterface* mCombatInterface = nullptr;
};

}  // namespace Sim
