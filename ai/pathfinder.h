#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "ai/nav_node.h"
#include "ai/path.h"
#include "ai/path_transition.h"
#include "ai_caps/pathing_caps.h"
#include "foundation/maths.h"
#include "sim/pathfinder_interface.h"
#include "sim/sim_component.h"

namespace Sim {

class MapCollision;
class cCollisionSegment;
class cPlatform;

// Where a simulated jump ended.
struct sSimJumpResult {
    Vect2 mLandingPos;
    // Arc length (ballistic) or height gained (vertical).
    float mDistance = 0.0f;
    // None when the jump stopped near its target without touching a segment.
    unsigned mSegmentID = 0xFFFFFFFFu;
};

}  // namespace Sim

namespace AI {

class cAStarNode;
class cBandRays;
template <class UserState>
class AStarSearch;

// The "pathfinder" component: a navigation graph rebuilt from the level's
// static collision at every reset, jump edges computed lazily per jump id,
// and A* path queries over it.
class cPathfinder : public Sim::cSimComponent, public cPathfinderInterface, public cJumpRegistry {
public:
    static constexpr uint32_t mComponentID = Sim::ComponentID::kPathfinder;
    // Searches allowed per simulation step.
    static constexpr unsigned kMaxPathsPerStep = 5;

    // Jump ids -> start platform -> goal platforms whose search failed.
    using BlockedPaths = std::map<unsigned, std::map<unsigned, std::set<unsigned>>>;

    explicit cPathfinder(Sim::cSimulation* simulation);
    ~cPathfinder() override;

    // cSimComponent
    void GetDebugString(cStringBuilder& out) const override;
    void OnResetPre() override;
    int GetUpdateOrder() const override { return -1000; }
    uint32_t GetHashName() const override { return mComponentID; }
    void Serialize(Serializer& s) override;

    // cPathfinderInterface: no answer depends on the simulation's bounds cache.
    void ClearCachedPaths() override {}

    // cJumpRegistry
    unsigned GetJumpID(const sPathingCaps& caps) override;

    // Queries.
    bool CalculatePath(const Vect2& from, const Vect2& to, const sPathingCaps& caps, cPath& path);
    bool IsKnownBlocked(unsigned startPlatform, unsigned goalPlatform, const sPathingCaps& caps);
    // Appends the transition between each two consecutive states of a found
    // solution. A missing one empties the path (with a log line) and answers false.
    bool BuildPath(const std::vector<cAStarNode>& states, cPath& path) const;

    // Graph.
    bool GetTransition(unsigned jumpID, unsigned fromNode, unsigned toNode, sPathTransition& out) const;
    sNavNode* GetLeftNodeFromPlatform(unsigned platformID) const;
    sNavNode* GetRightNodeFromPlatform(unsigned platformID) const;
    sNavNode* GetNavNodeAtTopOfWall(unsigned wallIndex) const;
    const sNavNode* GetNavNode(unsigned index) const { return index < mNavNodes.size() ? &mNavNodes[index] : nullptr; }
    sNavNode* GetNavNode(unsigned index) { return index < mNavNodes.size() ? &mNavNodes[index] : nullptr; }
    size_t GetNavNodeCount() const { return mNavNodes.size(); }
    const std::vector<sNavNode*>& GetPlatformNodes(unsigned platformID) const;
    size_t GetPlatformCount() const { return mPlatformNodes.size(); }

    // Jumps.
    bool SimulateJump(const Vect2& start, const Vect2& velocity, float gravityMult, Sim::sSimJumpResult& result,
                      bool airControl, float airControlSpeed, const Vect2& target, bool stopNearTarget) const;
    bool SimulateVerticalJump(const Vect2& start, float speed, float gravityMult, float radius,
                              Sim::sSimJumpResult& result) const;
    void CalculateJumpTransitionsForNode(const sPathingCaps& caps, unsigned nodeIndex);
    void AddTargetedJumpTransitions(const sPathingCaps& caps, const sNavNode& from, const sNavNode& to);

    // Records. The blocked paths are made from the flat pairs on each call.
    BlockedPaths GetBlockedPaths() const;
    const std::vector<sPathingCaps>& GetJumpCaps() const { return mJumpCaps; }
    unsigned GetPathsCalculated() const { return mPathsCalculated; }

    // The level's static collision; null while none is loaded.
    const Sim::MapCollision* GetCollision() const;
    const Sim::cPlatform* GetPlatform(unsigned platformID) const;

protected:
    void DoUpdate(float dt) override;

private:
    // Replaces the flat pairs with those of the maps.
    void IndexBlockedPaths(const BlockedPaths& blocked);
    static uint64_t BlockedKey(unsigned start, unsigned goal) { return uint64_t(start) << 32 | goal; }
    void BuildPlatformEdgeNodes(const Sim::MapCollision& map);
    void BuildWellBottomNodes(const Sim::MapCollision& map);
    // A downward ray already cast that a run node's own transitions would cast again.
    struct sKnownRay {
        unsigned mNode;
        const Sim::cCollisionSegment* mSegment;
        Vect2 mContact;
    };
    // Adds to `known` in node order.
    void BuildOneWayNodes(const Sim::MapCollision& map, std::vector<sKnownRay>& known);
    void BuildWalkingTransitions();
    void BuildCornerTransitions(const Sim::MapCollision& map);
    void BuildOneWayTransitions(const std::vector<sKnownRay>& known);
    void BuildWellTransitions(const Sim::MapCollision& map);
    // The node is good until the next one is added.
    sNavNode* AddNode(eNavNodeType type, const Vect2& pos, unsigned platformID, unsigned segmentID,
                      const Sim::cPlatform& platform);
    // The nodes either side of x on a sorted platform list, lower first.
    void GetLandingNeighbours(unsigned platformID, float x, std::vector<sNavNode*>& out) const;
    // A downward (or any) ray through the level's static collision only.
    bool Ray(const Vect2& from, const Vect2& to, const Sim::cCollisionSegment*& segment, Vect2& contact) const;

    // Grows only while the nodes are built; the platform lists point into it after.
    std::vector<sNavNode> mNavNodes;
    // The last graph's emptied transition blocks, handed to the next graph's
    // nodes so that a rebuild seldom allocates.
    std::vector<cTransitionMap> mSpareTransitions;
    std::vector<std::vector<sNavNode*>> mPlatformNodes;
    // The paths whose search failed, for IsKnownBlocked, which every melee
    // thinker asks every step: a jumper's pairs as sorted (start << 32 | goal)
    // keys, found with one search where nested maps took three lookups. The
    // saved form is still the maps', made from these when saving.
    struct sBlockedPairs {
        unsigned mJumpID;
        std::vector<uint64_t> mKeys;
    };
    std::vector<sBlockedPairs> mBlockedKeys;  // in jump id order
    unsigned mPathsCalculated = 0;
    std::vector<sPathingCaps> mJumpCaps;
    // Set while OnResetPre builds the graph: its many downward rays share it.
    cBandRays* mBuildRays = nullptr;
    // One search for every query, so that a query reuses the room of the last.
    std::unique_ptr<AStarSearch<cAStarNode>> mSearch;
};

}  // namespace AI
