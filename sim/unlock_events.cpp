#include "sim/unlock_events.h"

#include "foundation/hash.h"

namespace Sim {

uint32_t cUnlockItemEvent::GetHashID() const
{
    static const uint32_t id = Util::HashI("OnUnlockItem");
    return id;
}

std::string cUnlockItemEvent::GenerateString() const
{
    return "Unlock item " + std::to_string(mItemKey);
}

uint32_t cIncrementProfileCounterEvent::GetHashID() const
{
    static const uint32_t id = Util::HashI("OnIncrementProfileCounter");
    return id;
}

std::string cIncrementProfileCounterEvent::GenerateString() const
{
    return "Increment profile counter " + std::to_string(mCounter) + " of player " + std::to_string(mPlayerID);
}

}  // namespace Sim
