#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/maths.h"
#include "sim/condition.h"

namespace Sim {

class cGameItem;
class cGameItemManager;

// Looks for another item inside a box placed in front of the context's item
// (the prober). A candidate that passes may be grappled, collected and sent
// a state-graph event at once.
class cProbeCondition : public ParseNode<bool, Context> {
public:
    cProbeCondition() = default;

    bool Evaluate(const Context& context) const override;
    bool Load(BinaryReader&) override { return false; }
    bool LoadLua(LuaObject& lua) override;
    // The whole test of one candidate, with its side effects.
    bool TestGameItem(cGameItem* prober, cGameItem* candidate, const Vect2& probePoint) const;

    uint32_t mEventToSend = 0;
    Condition mCondition;
    Vect2 mOffset;
    Vect2 mSize;
    float mDelay = 0.0f;
    bool mOwnTeam = false;
    bool mOtherTeam = false;
    bool mProps = false;
    bool mCharacters = false;
    bool mMyTarget = false;
    bool mFacingMe = false;
    bool mOnlyHumans = false;
    bool mStartsGrapple = false;
    bool mLandingTarget = false;
    bool mCollects = false;
    bool mMustBeFacingRoot = false;
    bool mNot = false;

private:
    // Exists, is not the prober, is inside the bounds and, when asked, faces the prober.
    bool IsEligible(const cGameItem* prober, const cGameItem* candidate) const;
    // The team and kind flags; both items exist.
    bool PassesTeamAndKind(const cGameItem* prober, const cGameItem* candidate) const;
    bool TestFound(cGameItem* prober, cGameItem* candidate, const Vect2& probePoint) const;
    // The first active item that passes, through the spatial index where the box allows.
    bool FindInBox(const cGameItemManager& items, cGameItem* prober, const Vect2& probePoint) const;
    // Tries the active list from the index `first` on.
    bool TryFrom(const cGameItemManager& items, cGameItem* prober, const Vect2& probePoint, size_t first) const;
};

}  // namespace Sim
