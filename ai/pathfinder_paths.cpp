#include <algorithm>

#include "ai/astar_node.h"
#include "ai/pathfinder.h"
#include "foundation/log.h"
#include "foundation/timer.h"
#include "level/collision_segment.h"
#include "sim/simulation.h"

namespace AI {

bool cPathfinder::IsKnownBlocked(unsigned startPlatform, unsigned goalPlatform, const sPathingCaps& caps)
{
    const unsigned jumpID = caps.GetJumpID(*this);
    for (const sBlockedPairs& jumper : mBlockedKeys)
        if (jumper.mJumpID == jumpID)
            return std::binary_search(jumper.mKeys.begin(), jumper.mKeys.end(), BlockedKey(startPlatform, goalPlatform));
    return false;
}

cPathfinder::BlockedPaths cPathfinder::GetBlockedPaths() const
{
    BlockedPaths blocked;
    for (const sBlockedPairs& jumper : mBlockedKeys) {
        std::map<unsigned, std::set<unsigned>>& starts = blocked[jumper.mJumpID];
        for (uint64_t key : jumper.mKeys) starts[unsigned(key >> 32)].insert(unsigned(key));
    }
    return blocked;
}

void cPathfinder::IndexBlockedPaths(const BlockedPaths& blocked)
{
    mBlockedKeys.clear();
    // The maps iterate in key order, so the keys come out sorted. A start
    // with no goals leaves no key.
    for (const auto& [jumpID, starts] : blocked) {
        sBlockedPairs& jumper = mBlockedKeys.emplace_back(sBlockedPairs{jumpID, {}});
        for (const auto& [start, goals] : starts)
            for (unsigned goal : goals) jumper.mKeys.push_back(BlockedKey(start, goal));
    }
}

bool cPathfinder::CalculatePath(const Vect2& from, const Vect2& to, const sPathingCaps& caps, cPath& path)
{
    path.Clear();
    if (!mSimulation) return false;
    const Sim::cCollisionSegment* segment = nullptr;
    CollisionPoint ground;
    if (!mSimulation->FindGroundPoint(from, 0.0f, segment, ground) || !segment) return false;
    const unsigned startPlatform = segment->mPlatformID;
    segment = nullptr;
    if (!mSimulation->FindGroundPoint(to, 0.0f, segment, ground) || !segment) return false;
    const unsigned goalPlatform = segment->mPlatformID;

    const unsigned jumpID = caps.GetJumpID(*this);
    if (IsKnownBlocked(startPlatform, goalPlatform, caps)) return false;
    if (mPathsCalculated >= kMaxPathsPerStep) return false;

    cTimer timer;
    if (!mSearch) mSearch = std::make_unique<cAStarNode::Search>();
    cAStarNode::Search& search = *mSearch;
    search.SetStartAndGoalStates(cAStarNode(this, &caps, from, startPlatform),
                                 cAStarNode(this, &caps, to, goalPlatform));
    unsigned state;
    do {
        state = search.SearchStep();
    } while (state == cAStarNode::Search::SEARCH_STATE_SEARCHING);

    if (state == cAStarNode::Search::SEARCH_STATE_SUCCEEDED) {
        std::vector<cAStarNode> states;
        for (const cAStarNode* s = search.GetSolutionStart(); s; s = search.GetSolutionNext()) states.push_back(*s);
        search.FreeAllNodes();
        if (!BuildPath(states, path)) return false;
        ++mPathsCalculated;
        return true;
    }

    ++mPathsCalculated;
    db::Log(db::GAME_ID, "could not find path from %d to %d (%2.2fms)", int(startPlatform), int(goalPlatform),
            timer.GetElapsedSeconds() * 1000.0);
    auto jumper = std::find_if(mBlockedKeys.begin(), mBlockedKeys.end(),
                               [jumpID](const sBlockedPairs& j) { return j.mJumpID >= jumpID; });
    if (jumper == mBlockedKeys.end() || jumper->mJumpID != jumpID)
        jumper = mBlockedKeys.insert(jumper, sBlockedPairs{jumpID, {}});
    const uint64_t key = BlockedKey(startPlatform, goalPlatform);
    const auto at = std::lower_bound(jumper->mKeys.begin(), jumper->mKeys.end(), key);
    if (at == jumper->mKeys.end() || *at != key) jumper->mKeys.insert(at, key);
    return false;
}

bool cPathfinder::BuildPath(const std::vector<cAStarNode>& states, cPath& path) const
{
    for (size_t i = 0; i + 1 < states.size(); ++i) {
        sPathTransition t;
        if (!states[i].GetTransitionToNode(states[i + 1], t)) {
            db::Log(db::GAME_ID, "can't find transition that really should be there...");
            // A path with a hole in it would lead the mover astray.
            path.Clear();
            return false;
        }
        path.AddTransition(t);
    }
    return true;
}

void cPathfinder::Serialize(Serializer& s)
{
    s.PushMeta("cPathfinder");
    if (!s.IsReading()) {
        BlockedPaths blocked = GetBlockedPaths();
        s.Serialize(blocked, "mBlockedPaths");
        s.Serialize(mJumpCaps, "mJumpCaps");
        s.PopMeta();
        return;
    }

    BinaryReaderChecked& reader = s.GetReader();
    BlockedPaths blocked;
    // Every count is held against the bytes left before anything grows; a key
    // read twice keeps its first value.
    const uint32_t jumpers = reader.ReadUInt32();
    if (reader.CheckCount(jumpers, 8)) {
        for (uint32_t i = 0; i < jumpers && !reader.mFailed; ++i) {
            const uint32_t jumpID = reader.ReadUInt32();
            std::map<unsigned, std::set<unsigned>> starts;
            const uint32_t startCount = reader.ReadUInt32();
            if (!reader.CheckCount(startCount, 8)) break;
            for (uint32_t j = 0; j < startCount && !reader.mFailed; ++j) {
                const uint32_t start = reader.ReadUInt32();
                std::set<unsigned> goals;
                const uint32_t goalCount = reader.ReadUInt32();
                if (!reader.CheckCount(goalCount, 4)) break;
                for (uint32_t k = 0; k < goalCount; ++k) goals.insert(reader.ReadUInt32());
                starts.emplace(start, std::move(goals));
            }
            blocked.emplace(jumpID, std::move(starts));
        }
    }

    const uint32_t capsCount = reader.ReadUInt32();
    if (reader.CheckCount(capsCount, sPathingCaps::kSerializedSize)) {
        mJumpCaps.resize(capsCount);
        for (sPathingCaps& caps : mJumpCaps) caps.Serialize(s);
    }
    if (s.Failed()) {
        db::Log(db::GAME_ID, "Pathfinder records refused: the data are cut short or their counts too large");
        blocked.clear();
        mJumpCaps.clear();
    }
    IndexBlockedPaths(blocked);
    s.PopMeta();
}

}  // namespace AI
