#pragma once

#include <vector>

#include "ai/path_transition.h"
#include "foundation/serializer.h"

class cStringBuilder;

namespace AI {

// A found path: the transitions still to take, first step first.
class cPath : public cSerializerAble {
public:
    cPath() = default;

    void Clear();
    void AddTransition(const sPathTransition& t);
    // Null when no step remains.
    const sPathTransition* GetNextTransition() const { return mTransitions.empty() ? nullptr : &mTransitions.front(); }
    void NextStep();
    bool IsValid() const { return mValid; }
    bool ContainsPlatform(unsigned platformID) const;
    unsigned GetGoalPlatform() const { return mGoalPlatform; }
    const std::vector<sPathTransition>& GetTransitions() const { return mTransitions; }

    void GetDebugString(cStringBuilder& out) const;
    void DebugRender(Sim::cDebugRender* render, unsigned id) const;
    void Serialize(Serializer& s) override;

private:
    std::vector<sPathTransition> mTransitions;
    bool mValid = false;
    unsigned mGoalPlatform = kNoIndex;
};

}  // namespace AI
