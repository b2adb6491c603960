#include "sim/deadline.h"

#include "sim/simulation.h"

namespace Sim {

void cDeadline::Set(cSimulation* simulation, float mean, float deviation)
{
    mActive = true;
    mDeadline = simulation->GetSimTime();
    mDeadline += simulation->GetRng().GetNormalSingle(mean, deviation);
}

bool cDeadline::IsExpired(const cSimulation* simulation) const
{
    return mActive && simulation->GetSimTime() > mDeadline;
}

void cDeadline::Serialize(Serializer& s)
{
    s.PushMeta("cDeadline");
    s.Serialize(mActive, "mActive");
    s.Serialize(mDeadline, "mDeadline");
    s.PopMeta();
}

}  // namespace Sim
