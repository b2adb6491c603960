#pragma once

#include <vector>

#include "ai/path_transition.h"
#include "foundation/serializer.h"

class cStringBuilder;

namespace AI {

class cPathfinder;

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
    // The saved form keeps each step's platforms and places, not its nodes,
    // cost or height; after a read they are found again in the graph, as the
    // steps that follow a ledge or climb a wall read them.
    void Serialize(Serializer& s) override;
    void FindGraphLinks(const cPathfinder& pathfinder);

private:
    std::vector<sPathTransition> mTransitions;
    bool mValid = false;
    unsigned mGoalPlatform = kNoIndex;
};

}  // namespace AI
