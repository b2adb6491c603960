#pragma once

// Level builders and brute-force references shared by the collision tests and
// the collision benchmark.

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "level/map_collision.h"

namespace collision_test {

struct SegDef {
    float x0, y0, x1, y1;
    bool oneSided = false;
};

inline std::unique_ptr<Sim::MapCollision> BuildLevel(const std::vector<SegDef>& defs)
{
    auto level = std::make_unique<Sim::MapCollision>();
    for (const SegDef& d : defs) level->AddSegment(Segment2d(Vect2(d.x0, d.y0), Vect2(d.x1, d.y1)), d.oneSided, {});
    level->FinalizeCollision();
    return level;
}

// Small deterministic generator (splitmix64), the same on every toolchain.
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
    // Uniform integer in [lo, hi].
    int Int(int lo, int hi) { return lo + int(Next() % uint64_t(hi - lo + 1)); }
    bool Chance(int percent) { return Int(0, 99) < percent; }
    // A multiple of 1/8 in [lo, hi]: exact in float, so ends and query lines
    // meet exactly or stay well apart.
    float Grid(int lo, int hi) { return float(Int(lo * 8, hi * 8)) / 8.0f; }

private:
    uint64_t mState;
};

// A level of floors, slopes, ceilings and walls, some chained end to end so
// that they join and split each other, a few one-sided, a few degenerate.
inline std::vector<SegDef> RandomLevel(Rng& rng, int count, int extent)
{
    std::vector<SegDef> defs;
    while (int(defs.size()) < count) {
        float x = rng.Grid(-extent, extent);
        float y = rng.Grid(-extent, extent);
        const int chain = rng.Int(1, 4);
        for (int i = 0; i < chain && int(defs.size()) < count; ++i) {
            SegDef d{x, y, x, y};
            const int kind = rng.Int(0, 99);
            const float len = rng.Grid(1, extent / 4 + 2);
            if (kind < 35) {  // floor
                d.x1 = x + len;
            } else if (kind < 55) {  // slope
                d.x1 = x + len;
                d.y1 = y + rng.Grid(-extent / 8 - 1, extent / 8 + 1);
            } else if (kind < 70) {  // ceiling, drawn right to left
                d.x0 = x + len;
                d.x1 = x;
                d.y1 = y + (rng.Chance(50) ? 0.0f : rng.Grid(-20, 20));
            } else if (kind < 95) {  // wall, up or down
                d.y1 = y + (rng.Chance(50) ? len : -len);
            } else if (kind < 97) {  // zero length
            } else {                 // long, across the level
                d.x0 = float(-extent);
                d.x1 = float(extent);
                d.y1 = y + rng.Grid(-4, 4);
            }
            d.oneSided = rng.Chance(15);
            defs.push_back(d);
            x = d.x1;
            y = d.y1;
        }
    }
    return defs;
}

// ---- brute-force references: every segment, in id order ----

struct BruteHit {
    bool found = false;
    CollisionPoint point;
    const Sim::cCollisionSegment* segment = nullptr;
};

inline BruteHit BruteSegmentCast(const Sim::MapCollision& level, const Vect2& from, const Vect2& to, bool keepLatest)
{
    BruteHit best;
    const Segment2d cast(from, to);
    for (const auto& seg : level.mSegments) {
        CollisionPoint hit;
        if (!CollisionTests::TestSegmentAgainstWallSegment(cast, seg->mSegment, hit)) continue;
        if (best.found && !(keepLatest ? hit.mTime > best.point.mTime : hit.mTime < best.point.mTime)) continue;
        best = {true, hit, seg.get()};
    }
    return best;
}

// All swept-circle hits, in id order.
inline std::vector<BruteHit> BruteSweptHits(const Sim::MapCollision& level, const Vect2& from, const Vect2& to,
                                            float radius)
{
    std::vector<BruteHit> hits;
    const Segment2d cast(from, to);
    for (const auto& seg : level.mSegments) {
        CollisionPoint hit;
        if (CollisionTests::TestSweptCircleAgainstLineSegment(cast, radius, seg->mSegment, hit))
            hits.push_back({true, hit, seg.get()});
    }
    return hits;
}

inline bool BruteGround(const Sim::MapCollision& level, const Vect2& p, const Sim::cCollisionSegment*& seg,
                        Vect2& ground, bool alsoAbove)
{
    BruteHit below = BruteSegmentCast(level, p, Vect2(p.x, p.y - 10000.0f), false);
    BruteHit above;
    if (alsoAbove) above = BruteSegmentCast(level, Vect2(p.x, p.y + 10000.0f), p, true);
    if (!below.found && !above.found) return false;
    const bool useAbove =
        above.found && (!below.found || std::fabs(above.point.mPoint.y - p.y) < std::fabs(below.point.mPoint.y - p.y));
    const BruteHit& h = useAbove ? above : below;
    seg = h.segment;
    ground = h.point.mPoint;
    return true;
}

}  // namespace collision_test
