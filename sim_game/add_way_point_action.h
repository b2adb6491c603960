#pragma once

#include <cstdint>

#include "foundation/maths.h"
#include "stategraph/sim_action.h"

namespace Sim {

// Queues a destination for the context item's locomotor; an item without an
// enemy's brain, or a point with no ground below it, is left alone.
class cAddWayPointAction : public SimAction {
public:
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;

    const Vect2& GetDestination() const { return mDestination; }
    uint32_t GetArriveEvent() const { return mArriveEvent; }

private:
    Vect2 mDestination;
    uint32_t mArriveEvent = 0;  // none
};

}  // namespace Sim
