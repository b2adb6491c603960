#include "sim/sim_trace.h"

#include "foundation/hash.h"
#include "foundation/string_builder.h"

namespace Sim {

void cSimTrace::sSimActionTraceEvent::GetDebugString(cStringBuilder& out) const
{
    out << "SimAction: " << Util::LookUpHash(mActionTypeHash);
    if (mSourceKind == SOURCE_GAME_ITEM)
        out << " performed by gameitem " << mSource;
    else if (mSourceKind == SOURCE_SIM_EVENT)
        out << " triggered by simevent " << Util::LookUpHash(mSource);
    out << "   | " << Util::LookUpHash(mNameHash) << ":" << mNumber;
}

void cSimTrace::GetDebugString(cStringBuilder& out)
{
    out.Reset();
    out << "Sim Trace:\n";
    for (const auto& event : mEvents) {
        event->GetDebugString(out);
        out << "\n";
    }
}

}  // namespace Sim
