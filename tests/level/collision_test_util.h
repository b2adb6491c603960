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

// ---- the quadratic build the level used before its end-point grid ----
// Kept only as the build benchmark's speed baseline; tests judge the build
// against the rules themselves (map_collision_test.cpp), not against this.

namespace quadratic_detail {

inline float TopY(const Segment2d& s)
{
    return std::fmax(s.mStart.y, s.mEnd.y);
}

inline bool Touch(const Vect2& a, const Vect2& b)
{
    return (a - b).LengthSquared() < 1.0f;
}

inline Sim::eSegJoin ChooseJoin(const Sim::cCollisionSegment& earlier, const Sim::cCollisionSegment& later)
{
    using namespace Sim;
    const eSegType e = earlier.mSegType;
    const eSegType n = later.mSegType;
    const bool eFloor = earlier.IsFloorKind();
    if (n == kSegCeiling) return later.mOneSided ? kJoinOneWay : kJoinCeiling;
    if (later.IsFloorKind()) {
        if (eFloor) return kJoinFloor;
        if (e == kSegCeiling) return kJoinCeiling;
        return kJoinNone;
    }
    if (eFloor) {
        if (TopY(later.mSegment) > TopY(earlier.mSegment)) return kJoinCorner;
        if (earlier.mOneSided) return kJoinOneWay;
        return e == kSegFloor ? kJoinLedge : kJoinSlopeLedge;
    }
    if (e == kSegCeiling) return kJoinCeiling;
    return kJoinWall;
}

inline void Add(Sim::MapCollision& m, const Sim::MapCollision::sSegmentInfo& info)
{
    auto owned = std::make_unique<Sim::cCollisionSegment>(0, unsigned(m.mSegments.size()), info.mSegment,
                                                          info.mOneSided, info.mTags);
    Sim::cCollisionSegment* added = owned.get();
    const Segment2d& n = added->mSegment;
    for (const auto& earlier : m.mSegments) {
        const Sim::eSegJoin k = ChooseJoin(*earlier, *added);
        const Segment2d& e = earlier->mSegment;
        if (Touch(n.mStart, e.mStart)) {
            added->AddStartNeighbour(earlier->mID, k);
            earlier->AddStartNeighbour(added->mID, k);
        }
        if (Touch(n.mStart, e.mEnd)) {
            added->AddStartNeighbour(earlier->mID, k);
            earlier->AddEndNeighbour(added->mID, k);
        }
        if (Touch(n.mEnd, e.mStart)) {
            added->AddEndNeighbour(earlier->mID, k);
            earlier->AddStartNeighbour(added->mID, k);
        }
        if (Touch(n.mEnd, e.mEnd)) {
            added->AddEndNeighbour(earlier->mID, k);
            earlier->AddEndNeighbour(added->mID, k);
        }
    }
    m.mSegments.push_back(std::move(owned));
}

}  // namespace quadratic_detail

// Joins and wall splits by comparing every pair, then the level's own
// FinalizeCollision (with nothing pending) numbers platforms and walls and
// builds the tree from the segments made here.
inline std::unique_ptr<Sim::MapCollision> BuildLevelQuadratic(const std::vector<SegDef>& defs)
{
    using Info = Sim::MapCollision::sSegmentInfo;
    auto level = std::make_unique<Sim::MapCollision>();
    for (const SegDef& d : defs) level->AddSegment(Segment2d(Vect2(d.x0, d.y0), Vect2(d.x1, d.y1)), d.oneSided, {});
    std::vector<Info> infos = std::move(level->mSegmentInfos);
    std::vector<Info> walls = std::move(level->mWallSegmentInfos);
    level->mSegmentInfos.clear();
    level->mWallSegmentInfos.clear();
    for (const Info& info : infos) quadratic_detail::Add(*level, info);
    for (size_t w = 0; w < walls.size(); ++w) {
        const Info wall = walls[w];
        const Segment2d& ws = wall.mSegment;
        const float length = ws.mLength;
        bool split = false;
        Vect2 splitPoint;
        for (const Info& other : infos) {
            const Segment2d& os = other.mSegment;
            const Vect2* end = nullptr;
            if (std::fabs(os.mStart.x - ws.mStart.x) < 0.000001f)
                end = &os.mStart;
            else if (std::fabs(os.mEnd.x - ws.mStart.x) < 0.000001f)
                end = &os.mEnd;
            if (!end) continue;
            const Vect2 p(ws.mStart.x, end->y);
            const float projection = ws.GetProjection(p);
            if (projection * length > 32.0f && projection < length - 32.0f) {
                split = true;
                splitPoint = p;
                break;
            }
        }
        if (split) {
            Info lower = wall;
            lower.mSegment = Segment2d(ws.mStart, splitPoint);
            Info upper = wall;
            upper.mSegment = Segment2d(splitPoint, ws.mEnd);
            walls.push_back(lower);
            walls.push_back(upper);
        } else {
            quadratic_detail::Add(*level, wall);
        }
    }
    level->FinalizeCollision();
    return level;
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
