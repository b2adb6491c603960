#pragma once

// Generated levels for the search cross-checks and the benchmark, and the
// brute-force reference: a breadth-first walk over the same successor rules.

#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "ai/astar_node.h"
#include "path_world.h"

namespace pathtest {

// splitmix64: the same sequence on every toolchain.
class Rng {
public:
    explicit Rng(uint64_t seed) : mState(seed) {}
    uint64_t Next()
    {
        uint64_t z = (mState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int Int(int lo, int hi) { return lo + int(Next() % uint64_t(hi - lo + 1)); }
    bool Chance(int percent) { return Int(0, 99) < percent; }

private:
    uint64_t mState;
};

// Floors, some one-way, some stepping up a wall onto a second floor, over a
// level `width` wide and 1920 tall.
inline std::vector<Seg> RandomPlatforms(Rng& rng, int count, int width)
{
    std::vector<Seg> segs;
    for (int i = 0; i < count; ++i) {
        const float x0 = float(rng.Int(1, (width - 800) / 8) * 8);
        const float x1 = x0 + float(rng.Int(16, 80) * 8);
        const float y = float(rng.Int(2, 34) * 50);
        if (rng.Chance(20)) {
            const float h = float(rng.Int(2, 6) * 25);
            segs.push_back(Floor(x0, x1, y));
            segs.push_back(Wall(x1, y, y + h));
            segs.push_back(Floor(x1, x1 + float(rng.Int(16, 40) * 8), y + h));
        } else {
            segs.push_back(Floor(x0, x1, y, rng.Chance(25)));
        }
    }
    return segs;
}

// Whether a search from `from` to `to` could reach the goal: every state the
// successor rules lead to, breadth first, until the goal or nothing is left.
// With `exhaustive` the walk does not stop at the goal but visits every
// state the rules reach, as a search that knows no direction must.
inline bool BruteForceReachable(AI::cPathfinder& pf, const AI::sPathingCaps& caps, const Vect2& from,
                                unsigned fromPlatform, const Vect2& to, unsigned toPlatform, bool exhaustive = false,
                                size_t* visited = nullptr)
{
    const AI::cAStarNode start(&pf, &caps, from, fromPlatform);
    const AI::cAStarNode goal(&pf, &caps, to, toPlatform);
    if (start.IsGoal(goal)) return true;
    std::map<std::pair<unsigned, float>, bool> freeSeen;
    std::vector<bool> nodeSeen(pf.GetNavNodeCount(), false);
    auto seen = [&](const AI::cAStarNode& s) -> bool {
        if (!s.IsFree()) {
            if (nodeSeen[s.GetNavNode()]) return true;
            nodeSeen[s.GetNavNode()] = true;
            return false;
        }
        // Free states are the same on one platform within 1e-6 in x; the
        // positions met here are exact copies, so equal x will do.
        const auto key = std::make_pair(s.GetPlatformID(), s.GetPos().x);
        if (freeSeen.count(key)) return true;
        freeSeen[key] = true;
        return false;
    };
    seen(start);
    std::deque<AI::cAStarNode> queue{start};
    std::vector<AI::cAStarNode> next;
    bool reached = false;
    size_t count = 0;
    while (!queue.empty()) {
        const AI::cAStarNode state = queue.front();
        queue.pop_front();
        ++count;
        next.clear();
        state.CollectSuccessors(start, goal, nullptr, next);
        for (const AI::cAStarNode& s : next) {
            if (s.IsGoal(goal)) {
                reached = true;
                if (!exhaustive) break;
                continue;
            }
            if (!seen(s)) queue.push_back(s);
        }
        if (reached && !exhaustive) break;
    }
    if (visited) *visited = count;
    return reached;
}

}  // namespace pathtest
