#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class cStringBuilder;

namespace Sim {

struct Context;
class SimAction;

// Debug trace of the actions performed during the current step; emptied by
// every step. Nothing records into it yet, so it prints only its heading.
class cSimTrace {
public:
    struct sTraceEvent {
        enum eSourceKind : int32_t { SOURCE_GAME_ITEM = 0, SOURCE_SIM_EVENT = 1 };

        virtual ~sTraceEvent() = default;
        virtual void GetDebugString(cStringBuilder&) const {}

        int32_t mSourceKind = SOURCE_GAME_ITEM;
        uint32_t mSource = 0;  // the item's GUID or the event's name hash
        uint32_t mNameHash = 0;
        int32_t mNumber = 0;
    };

    struct sSimActionTraceEvent : sTraceEvent {
        void GetDebugString(cStringBuilder& out) const override;

        uint32_t mActionTypeHash = 0;
    };

    void Reset() { mEvents.clear(); }
    void ActionPerformed(const Context&, SimAction*) {}
    void SetCommonFields(const Context&, SimAction*, sTraceEvent*) {}
    void GetDebugString(cStringBuilder& out);
    size_t GetEventCount() const { return mEvents.size(); }

private:
    std::vector<std::unique_ptr<sTraceEvent>> mEvents;
};

}  // namespace Sim
