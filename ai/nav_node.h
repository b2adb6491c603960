#pragma once

#include <cstdint>
#include <map>

#include "ai/path_transition.h"
#include "foundation/maths.h"

namespace AI {

enum eNavNodeType : int32_t {
    NAVNODE_PLATFORM_EDGE = 0,
    NAVNODE_WELL_BOTTOM = 1,
    NAVNODE_ONEWAY_RUN = 2,
    NAVNODE_BESIDE_ONEWAY = 3,
    NAVNODE_UNSET = 4,
};

// One place of the navigation graph, on a platform's floor.
struct sNavNode {
    using TransitionMap = std::map<unsigned, sPathTransition>;

    unsigned mIndex = kNoIndex;
    unsigned mPlatformID = kNoIndex;
    unsigned mWallID = kNoIndex;
    unsigned mSegmentID = kNoIndex;
    float mPlatformParam = 0.0f;
    Vect2 mPos;
    eNavNodeType mType = NAVNODE_UNSET;
    // By destination node index.
    TransitionMap mTransitions;
    // By jump id; an entry, even empty, means the jumps for that id are computed.
    std::map<unsigned, TransitionMap> mJumpTransitions;

    // Keeps one transition per destination: the lower required height, else the lower cost.
    void AddTransition(const sPathTransition& t);
    // Keeps the cheaper jump per destination.
    void AddJumpTransition(unsigned jumpID, const sPathTransition& t);
    bool JumpTransitionsHaveBeenCalculated(unsigned jumpID) const { return mJumpTransitions.count(jumpID) != 0; }
    // The jump or the general transition to the node; the general one only
    // when the jump costs strictly more.
    bool GetTransition(unsigned jumpID, unsigned toNode, sPathTransition& out) const;
};

struct sNavNodeSorter {
    bool operator()(const sNavNode* a, const sNavNode* b) const { return a->mPos.x < b->mPos.x; }
};

}  // namespace AI
