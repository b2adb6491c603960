#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "collision_test_util.h"
#include "level/map_collision.h"

using namespace Sim;
using collision_test::BuildLevel;
using collision_test::SegDef;

TEST(MapCollisionQueries, SegmentCastsHitOnlyFromTheFront)
{
    auto m = BuildLevel({{0, 0, 100, 0}});
    struct Case {
        Vect2 from, to;
        bool hit;
        float time;
    } cases[] = {
        {{50, 10}, {50, -10}, true, 0.5f},  // down onto the floor
        {{50, -10}, {50, 10}, false, 0},    // up through it from below
        {{50, 0}, {50, -10}, true, 0.0f},   // starting on the line
        {{50, 10}, {50, 0}, true, 1.0f},    // ending on the line
        {{-10, 0}, {110, 0}, false, 0},     // along the line
        {{0, 10}, {0, -10}, true, 0.5f},    // through an end point
        {{-0.01f, 10}, {-0.01f, -10}, false, 0},
    };
    for (const Case& c : cases) {
        const cCollisionSegment* seg = nullptr;
        CollisionPoint cp;
        ASSERT_EQ(m->GetFirstCollision(c.from, c.to, 0.0f, seg, cp), c.hit) << c.from << " -> " << c.to;
        if (!c.hit) {
            EXPECT_EQ(seg, nullptr);
            continue;
        }
        EXPECT_EQ(seg, m->mSegments[0].get());
        EXPECT_FLOAT_EQ(cp.mTime, c.time);
        EXPECT_EQ(cp.mNormal, Vect2(0, 1));
    }
}

TEST(MapCollisionQueries, SegmentCastKeepsTheEarliestAndTheFirstOfEqualTimes)
{
    auto m = BuildLevel({{0, -50, 100, -50}, {0, 0, 100, 0}, {0, 0, 100, 0}});
    const cCollisionSegment* seg = nullptr;
    CollisionPoint cp;
    ASSERT_TRUE(m->GetFirstCollision({50, 10}, {50, -100}, 0.0f, seg, cp));
    // Two floors at the same place: the one visited first (both sit in the
    // root, in id order) is kept.
    EXPECT_EQ(seg, m->mSegments[1].get());
    EXPECT_FLOAT_EQ(cp.mPoint.y, 0.0f);
}

TEST(MapCollisionQueries, SweptCircleNearTiesGoToTheMoreUpwardFace)
{
    // A circle of radius 1 falls from y = 101 to y = 1. It meets a 45-degree
    // slope at t = 0.5 (its face pushed out by the radius crosses x = 0 at
    // y = 51) and a flat floor at height h at t = (100 - h) / 100.
    const Vect2 dir = Vect2(1, 1) / std::sqrt(2.0f);
    const Vect2 normal(-dir.y, dir.x);
    const Vect2 onFace = Vect2(0, 51) - normal;
    const SegDef slope{onFace.x - dir.x * 28, onFace.y - dir.y * 28, onFace.x + dir.x * 28, onFace.y + dir.y * 28};
    struct Case {
        const char* name;
        float floorY;
        bool floorWins;
    } cases[] = {
        {"t 0.500 and 0.505: the more upward face wins", 49.5f, true},
        {"t 0.500 and 0.520: the earlier wins", 48.0f, false},
    };
    for (const Case& c : cases) {
        auto m = BuildLevel({slope, {-30, c.floorY, 30, c.floorY}});
        const cCollisionSegment* seg = nullptr;
        CollisionPoint cp;
        ASSERT_TRUE(m->GetFirstCollision({0, 101}, {0, 1}, 1.0f, seg, cp)) << c.name;
        EXPECT_EQ(seg, c.floorWins ? m->mSegments[1].get() : m->mSegments[0].get()) << c.name << " t=" << cp.mTime;
        EXPECT_NEAR(cp.mTime, c.floorWins ? (100.0f - c.floorY) / 100.0f : 0.5f, 1e-5f) << c.name;
    }
    // Listed the other way round, the near tie still goes to the floor, and
    // an exact tie between equally upward faces keeps the first visited.
    auto swapped = BuildLevel({{-30, 49.5f, 30, 49.5f}, slope});
    const cCollisionSegment* seg = nullptr;
    CollisionPoint cp;
    ASSERT_TRUE(swapped->GetFirstCollision({0, 101}, {0, 1}, 1.0f, seg, cp));
    EXPECT_EQ(seg, swapped->mSegments[0].get());
    auto twins = BuildLevel({{-30, 40, 30, 40}, {-30, 40, 30, 40}});
    ASSERT_TRUE(twins->GetFirstCollision({0, 101}, {0, 1}, 1.0f, seg, cp));
    EXPECT_EQ(seg, twins->mSegments[0].get());
}

TEST(MapCollisionQueries, SweptCircleIgnoresFacesItMovesAwayFrom)
{
    auto m = BuildLevel({{0, 0, 100, 0}});
    const cCollisionSegment* seg = nullptr;
    CollisionPoint cp;
    EXPECT_FALSE(m->GetFirstCollision({50, -20}, {50, 20}, 5.0f, seg, cp));
    ASSERT_TRUE(m->GetFirstCollision({50, 20}, {50, -20}, 5.0f, seg, cp));
    EXPECT_FLOAT_EQ(cp.mPoint.y, 5.0f);
    EXPECT_FLOAT_EQ(cp.mTime, 15.0f / 40.0f);
    // The box is widened by the radius: a floor just beside the cast is found.
    ASSERT_TRUE(m->GetFirstCollision({103, 20}, {103, -20}, 5.0f, seg, cp));
}

TEST(MapCollisionQueries, GroundBelowAndAbove)
{
    // A floor 5 above the point and another 100 below it.
    auto m = BuildLevel({{-50, 5, 50, 5}, {-50, -100, 50, -100}});
    struct Case {
        Vect2 point;
        bool alsoAbove;
        bool found;
        float groundY;
    } cases[] = {
        {{0, 0}, false, true, -100},  {{0, 0}, true, true, 5},  // the surface above is nearer
        {{0, -60}, true, true, -100},                           // the one below is nearer (40 against 65)
        {{0, 200}, true, true, 5},                              // nothing above the point: the ground below
        {{0, -200}, false, false, 0}, {{0, -200}, true, true, -100}, {{80, 0}, true, false, 0},
    };
    for (const Case& c : cases) {
        const cCollisionSegment* seg = nullptr;
        Vect2 ground(-7, -7);
        ASSERT_EQ(m->FindGroundPoint(c.point, 0.0f, seg, ground, c.alsoAbove), c.found) << c.point;
        if (c.found) {
            EXPECT_FLOAT_EQ(ground.y, c.groundY) << c.point;
            EXPECT_EQ(seg->mSegment.mStart.y, c.groundY);
        } else {
            EXPECT_EQ(ground, Vect2(-7, -7));
            EXPECT_EQ(seg, nullptr);
        }
    }
}

TEST(MapCollisionQueries, GroundAboveKeepsTheNearestUpwardFace)
{
    // Floors at 30 and 10 above the point, and one 10 below: equal distances
    // keep the ground below; the nearer of the two above is the one at 10.
    auto m = BuildLevel({{-50, 30, 50, 30}, {-50, 10, 50, 10}, {-50, -10, 50, -10}});
    const cCollisionSegment* seg = nullptr;
    Vect2 ground;
    ASSERT_TRUE(m->FindGroundPoint({0, 0}, 0.0f, seg, ground, true));
    EXPECT_FLOAT_EQ(ground.y, -10.0f);
    ASSERT_TRUE(m->FindGroundPoint({0, 1}, 0.0f, seg, ground, true));
    EXPECT_FLOAT_EQ(ground.y, 10.0f);
}

TEST(MapCollisionQueries, WallsToEitherSide)
{
    // Walls facing the point: one drawn down on the left (faces right), one
    // drawn up on the right (faces left).
    auto left30 = SegDef{-30, 100, -30, -100};
    auto right30 = SegDef{30, -100, 30, 100};
    auto right20 = SegDef{20, -100, 20, 100};
    struct Case {
        const char* name;
        std::vector<SegDef> walls;
        bool bothSides, rightOnly;
        bool found;
        float wallX;
    } cases[] = {
        {"equal distances: the left one", {left30, right30}, true, false, true, -30},
        {"right strictly nearer", {left30, right20}, true, false, true, 20},
        {"right only", {left30, right30}, false, true, true, 30},
        {"left only", {left30, right20}, false, false, true, -30},
        {"only a right wall, both sides", {right30}, true, true, true, 30},
        {"only a right wall, left only", {right30}, false, false, false, 0},
        {"a wall facing away is not hit", {{30, 100, 30, -100}}, true, false, false, 0},
        {"beyond 1000 units", {{1001, -100, 1001, 100}}, true, false, false, 0},
    };
    for (const Case& c : cases) {
        auto m = BuildLevel(c.walls);
        const cCollisionSegment* seg = nullptr;
        Vect2 wall;
        ASSERT_EQ(m->FindWall({0, 0}, 0.0f, seg, wall, c.bothSides, c.rightOnly), c.found) << c.name;
        if (c.found) {
            EXPECT_FLOAT_EQ(wall.x, c.wallX) << c.name;
        }
    }
}

TEST(MapCollisionQueries, DistanceToCeiling)
{
    auto open = BuildLevel({{-50, 0, 50, 0}});
    float d = -1;
    EXPECT_FALSE(open->GetDistanceToCeiling({0, 10}, d));  // a floor above is not a ceiling
    EXPECT_FLOAT_EQ(d, -1.0f);
    auto roofed = BuildLevel({{50, 120, -50, 120}, {50, 300, -50, 300}});
    ASSERT_TRUE(roofed->GetDistanceToCeiling({0, 10}, d));
    EXPECT_FLOAT_EQ(d, 110.0f);
    EXPECT_FALSE(roofed->GetDistanceToCeiling({0, 10001}, d));
}

TEST(MapCollisionQueries, PenetrationReturnsTheFirstMetInVisitingOrder)
{
    // A circle of radius 10 at (0, 5) overlaps two floors; both sit in the
    // root, so the first listed answers even though the second is deeper.
    auto m = BuildLevel({{-50, 0, 50, 0}, {-50, 3, 50, 3}});
    PenetrationDepth pd;
    ASSERT_TRUE(m->CheckPenetration({0, 5}, 10.0f, {0, 0}, pd));
    EXPECT_FLOAT_EQ(pd.mDepth, 5.0f);
    EXPECT_EQ(pd.mNormal, Vect2(0, 1));
    EXPECT_FALSE(m->CheckPenetration({0, 50}, 10.0f, {0, 0}, pd));
    EXPECT_FALSE(m->CheckPenetration({0, -5}, 4.0f, {0, 0}, pd));  // behind both
}

TEST(MapCollisionQueries, OneWaySegmentsNearAPoint)
{
    auto m = BuildLevel({{-50, 0, 50, 0, true}, {100, 0, 200, 0}, {300, 0, 400, 20, true}});
    struct Case {
        Vect2 point;
        float radius;
        bool found;
    } cases[] = {
        {{0, 5}, 10, true},     {{0, -5}, 10, true},   // either side
        {{0, 15}, 10, false},   {{60, 0}, 10, false},  // 10 from the end: touching is not overlapping
        {{150, 5}, 10, false},                         // two-sided
        {{350, 12}, 10, false},                        // one-sided but sloped
    };
    for (const Case& c : cases) EXPECT_EQ(m->IntersectingOneWaySegment(c.point, c.radius), c.found) << c.point;
}

TEST(MapCollisionQueries, PlatformsInBounds)
{
    auto m = BuildLevel({{-1000, 0, 1000, 0}, {5000, 0, 5300, 0}});
    std::vector<cPlatform*> out = {nullptr};
    struct Case {
        Vect2 boxMin, boxMax;
        std::vector<unsigned> ids;
    } cases[] = {
        {{-50, -10}, {50, 10}, {}},                                         // overlap of 100 is under 128
        {{-100, -10}, {100, 10}, {0}},                                      // 200 wide over the surface
        {{-100, 10}, {100, 50}, {}},                                        // wide enough but above the surface
        {{-100, 0}, {100, 50}, {0}},                                        // the surface on the box edge
        {{-2000, -10}, {6000, 10}, {0, 1}}, {{5200, -10}, {6000, 10}, {}},  // only 100 of the second overlaps
        {{1200, -10}, {1300, 10}, {}},                                      // past the end: no segment meets the box
    };
    for (const Case& c : cases) {
        m->GetPlatformsInBounds(c.boxMin, c.boxMax, out);
        std::vector<unsigned> ids;
        for (cPlatform* p : out) ids.push_back(p->mID);
        EXPECT_EQ(ids, c.ids) << c.boxMin << " " << c.boxMax;
    }
}

TEST(MapCollisionQueries, GroundAndWallNeighbours)
{
    // A floor whose left end meets a wall rising above it, and a ledge floor
    // on top of that wall.
    auto m = BuildLevel({{0, 0, 100, 0}, {-100, 200, 0, 200}, {0, 200, 0, 0}});
    const cCollisionSegment* floor = m->mSegments[0].get();
    const cCollisionSegment* ledge = m->mSegments[1].get();
    const cCollisionSegment* wall = m->mSegments[2].get();
    EXPECT_EQ(m->GetWallNeighbour(true, floor), wall);
    EXPECT_EQ(m->GetWallNeighbour(false, floor), nullptr);
    EXPECT_EQ(m->GetWallNeighbour(false, ledge), wall);
    EXPECT_EQ(m->GetGroundNeighbour(false, wall), floor);
    EXPECT_EQ(m->GetGroundNeighbour(true, wall), ledge);
    EXPECT_EQ(m->GetGroundNeighbour(true, floor), nullptr);
}

TEST(MapCollisionQueries, WallRunRegions)
{
    MapCollision m;
    m.AddWallRunRegion({0, 0}, {10, 300});
    m.AddWallRunRegion({0, 0}, {100, 200});
    m.AddWallRunRegion({0, 0}, {100, 200});
    struct Case {
        Vect2 point;
        bool found;
        unsigned index;
    } cases[] = {
        {{10, 10}, true, 1},  // the 10-wide region holds nothing with margin 10
        {{90, 190}, true, 1},
        {{9, 100}, false, 0},
        {{50, 250}, false, 0},
    };
    for (const Case& c : cases) {
        unsigned index = 77;
        EXPECT_EQ(m.GetWallRunRegionIndex(index, 10.0f, c.point), c.found) << c.point;
        EXPECT_EQ(index, c.found ? c.index : 77u);
    }
}

TEST(MapCollisionQueries, NothingBeforeFinalizingOrWithoutSegments)
{
    MapCollision empty;
    empty.FinalizeCollision();
    const cCollisionSegment* seg = nullptr;
    CollisionPoint cp;
    Vect2 v;
    float d;
    PenetrationDepth pd;
    std::vector<cPlatform*> out;
    for (MapCollision* m : {&empty}) {
        EXPECT_FALSE(m->GetFirstCollision({0, 10}, {0, -10}, 0.0f, seg, cp));
        EXPECT_FALSE(m->GetFirstCollision({0, 10}, {0, -10}, 3.0f, seg, cp));
        EXPECT_FALSE(m->GetDistanceToCeiling({0, 0}, d));
        EXPECT_FALSE(m->FindGroundPoint({0, 0}, 1.0f, seg, v, true));
        EXPECT_FALSE(m->FindWall({0, 0}, 1.0f, seg, v, true, false));
        EXPECT_FALSE(m->CheckPenetration({0, 0}, 5.0f, {0, 0}, pd));
        EXPECT_FALSE(m->IntersectingOneWaySegment({0, 0}, 5.0f));
        m->GetPlatformsInBounds({-10, -10}, {10, 10}, out);
        EXPECT_TRUE(out.empty());
    }
    MapCollision pending;
    pending.AddSegment(Segment2d(Vect2(-10, 0), Vect2(10, 0)), false, TagSet{});
    EXPECT_FALSE(pending.FindGroundPoint({0, 5}, 0.0f, seg, v, false));
}

// ---- against a brute-force scan of every segment ----

namespace {

struct QueryCounts {
    int hits = 0;
    int misses = 0;
};

void CheckLevelAgainstBruteForce(uint64_t seed, QueryCounts& counts)
{
    using namespace collision_test;
    Rng rng(seed);
    const int extent = rng.Chance(50) ? 100 : 600;
    auto m = BuildLevel(RandomLevel(rng, rng.Int(1, 80), extent));
    const MapCollision& level = *m;
    auto point = [&] { return Vect2(rng.Grid(-extent - 20, extent + 20), rng.Grid(-extent - 20, extent + 20)); };
    for (int q = 0; q < 12; ++q) {
        const Vect2 a = point();
        const Vect2 b = rng.Chance(30) ? Vect2(a.x, rng.Grid(-extent, extent)) : point();
        const cCollisionSegment* seg = nullptr;
        CollisionPoint cp;

        // Segment cast: the earliest time; the segment is one with that time.
        BruteHit brute = BruteSegmentCast(level, a, b, false);
        ASSERT_EQ(level.GetFirstCollision(a, b, 0.0f, seg, cp), brute.found) << seed << " " << a << b;
        ASSERT_EQ(level.HasCollision(a, b), brute.found) << seed << " " << a << b;
        (brute.found ? counts.hits : counts.misses)++;
        if (brute.found) {
            ASSERT_EQ(cp.mTime, brute.point.mTime) << seed;
            CollisionPoint own;
            ASSERT_TRUE(CollisionTests::TestSegmentAgainstWallSegment(Segment2d(a, b), seg->mSegment, own));
            ASSERT_EQ(own.mTime, cp.mTime);
            ASSERT_EQ(own.mPoint, cp.mPoint);
        }

        // Swept circle: same hit or miss; the exact winner when no two hits
        // are near-ties (their order then decides).
        const float radius = float(rng.Int(1, 200)) / 10.0f + 0.05f;
        std::vector<BruteHit> hits = BruteSweptHits(level, a, b, radius);
        ASSERT_EQ(level.GetFirstCollision(a, b, radius, seg, cp), !hits.empty()) << seed << " " << a << b;
        if (!hits.empty()) {
            bool nearTie = false;
            const BruteHit* first = &hits[0];
            for (const BruteHit& h : hits) {
                if (h.point.mTime < first->point.mTime) first = &h;
                for (const BruteHit& g : hits)
                    if (&g != &h && std::fabs(g.point.mTime - h.point.mTime) < 0.02f) nearTie = true;
            }
            bool isHit = false;
            for (const BruteHit& h : hits)
                if (h.segment == seg) isHit = h.point.mTime == cp.mTime && h.point.mPoint == cp.mPoint;
            ASSERT_TRUE(isHit) << seed;
            if (!nearTie) {
                ASSERT_EQ(seg, first->segment) << seed;
            }
        }

        // Ground, with and without the look above, and an optional margin.
        const Vect2 p = point();
        const float margin = rng.Chance(50) ? 0.0f : float(rng.Int(1, 30));
        for (bool alsoAbove : {false, true}) {
            const cCollisionSegment* bruteSeg = nullptr;
            Vect2 bruteGround, ground;
            const bool bf = BruteGround(level, p, bruteSeg, bruteGround, alsoAbove);
            ASSERT_EQ(level.FindGroundPoint(p, margin, seg, ground, alsoAbove), bf) << seed << " " << p;
            if (bf) {
                ASSERT_EQ(ground, bruteGround) << seed << " " << p;
                ASSERT_EQ(seg->mSegment.mNormal.y > 0.0f, true);
            }
        }

        // Walls both sides and one side.
        for (int mode = 0; mode < 3; ++mode) {
            const bool both = mode == 0, rightOnly = mode == 1;
            BruteHit l = (both || !rightOnly) ? BruteSegmentCast(level, p, p - Vect2(1000, 0), false) : BruteHit{};
            BruteHit r = (both || rightOnly) ? BruteSegmentCast(level, p, p + Vect2(1000, 0), false) : BruteHit{};
            const bool bf = l.found || r.found;
            Vect2 wall;
            ASSERT_EQ(level.FindWall(p, margin, seg, wall, both, rightOnly), bf) << seed;
            if (!bf) continue;
            const bool useRight =
                r.found && (!l.found || std::fabs(r.point.mPoint.x - p.x) < std::fabs(l.point.mPoint.x - p.x));
            ASSERT_EQ(wall, useRight ? r.point.mPoint : l.point.mPoint) << seed;
        }

        // Ceiling.
        BruteHit up = BruteSegmentCast(level, p, p + Vect2(0, 10000), false);
        float dist = -1;
        ASSERT_EQ(level.GetDistanceToCeiling(p, dist), up.found) << seed;
        if (up.found) {
            ASSERT_EQ(dist, std::fabs(up.point.mPoint.y - p.y));
        }

        // Penetration: found exactly when some segment is penetrated, and the
        // answer is that segment's own penetration.
        const Vect2 dir = rng.Chance(50) ? Vect2(0, 0) : Vect2(rng.Grid(-5, 5), rng.Grid(-5, 5));
        bool anyPen = false;
        std::vector<PenetrationDepth> pens;
        for (const auto& s : level.mSegments) {
            PenetrationDepth pd;
            if (CollisionTests::GetPenetrationDepth(p, radius, dir, s->mSegment, pd)) {
                anyPen = true;
                pens.push_back(pd);
            }
        }
        PenetrationDepth pd;
        ASSERT_EQ(level.CheckPenetration(p, radius, dir, pd), anyPen) << seed;
        if (anyPen) {
            bool match = false;
            for (const PenetrationDepth& e : pens)
                match |= e.mDepth == pd.mDepth && e.mNormal == pd.mNormal && e.mDirection == pd.mDirection;
            ASSERT_TRUE(match) << seed;
        }

        // One-way segments near the point.
        bool oneWay = false;
        for (const auto& s : level.mSegments)
            oneWay |= s->mOneSided && std::fabs(s->mSegment.mDirection.y) < 0.001f &&
                      s->mSegment.GetDistSqToPoint(p, nullptr) < radius * radius;
        ASSERT_EQ(level.IntersectingOneWaySegment(p, radius), oneWay) << seed;
    }
}

}  // namespace

TEST(MapCollisionQueries, AgreeWithABruteForceScanOnRandomLevels)
{
    QueryCounts counts;
    for (uint64_t seed = 1; seed <= 2000; ++seed) {
        CheckLevelAgainstBruteForce(seed, counts);
        if (HasFatalFailure()) return;
    }
    // The random levels must exercise both answers.
    EXPECT_GT(counts.hits, 2000);
    EXPECT_GT(counts.misses, 2000);
}

// ---- casts against a scan that breaks ties in the tree's walk order ----

namespace {

// Every segment in the order a whole walk of the tree offers them.
std::map<const cCollisionSegment*, size_t> WalkOrder(const MapCollision& level)
{
    struct Recorder : QuadTreeNode::Visitor {
        std::map<const cCollisionSegment*, size_t> order;
        bool visitnode(const QuadTreeNode& node) override
        {
            for (const cCollisionSegment* s : node.mSegments) order.emplace(s, order.size());
            return false;
        }
    } recorder;
    level.mQuadTree->Visit(level.mQuadTree->mBounds, recorder);
    return recorder.order;
}

struct ScanHit {
    const cCollisionSegment* segment = nullptr;
    CollisionPoint point;
};

// The earliest (or latest) crossing over every segment; of equal times, the
// one the walk meets first.
ScanHit ScanCast(const MapCollision& level, const std::map<const cCollisionSegment*, size_t>& order,
                 const Vect2& from, const Vect2& to, bool keepLatest)
{
    ScanHit best;
    for (const auto& seg : level.mSegments) {
        CollisionPoint hit;
        if (!CollisionTests::TestSegmentAgainstWallSegment(Segment2d(from, to), seg->mSegment, hit)) continue;
        const bool better = !best.segment ||
                            (keepLatest ? hit.mTime > best.point.mTime : hit.mTime < best.point.mTime) ||
                            (hit.mTime == best.point.mTime && order.at(seg.get()) < order.at(best.segment));
        if (better) best = {seg.get(), hit};
    }
    return best;
}

// Storeys of floors and slopes joined end to end, walls at the ends of each
// run, copies of some floors at the same height, and ceilings: deep enough a
// tree that a cast passes many nodes and meets joins between them.
std::vector<SegDef> StoreyLevel(collision_test::Rng& rng, int count)
{
    std::vector<SegDef> defs;
    float x = 0;
    while (int(defs.size()) < count) {
        const float base = float(rng.Int(0, 6)) * 64.0f;
        float y = base;
        const float runStart = x;
        for (int i = rng.Int(2, 6); i > 0; --i) {
            const float len = rng.Grid(4, 40);
            const float rise = rng.Chance(40) ? rng.Grid(-16, 16) : 0.0f;
            defs.push_back({x, y, x + len, y + rise, rng.Chance(10)});
            if (rng.Chance(15)) defs.push_back({x, y, x + len, y + rise});
            x += len;
            y += rise;
        }
        const float wallTop = std::max(y, base) + rng.Grid(8, 60);
        defs.push_back({x, y, x, wallTop});
        defs.push_back({runStart, wallTop, runStart, base});
        if (rng.Chance(40)) defs.push_back({x, wallTop + 30, runStart, wallTop + 30});
        x += rng.Chance(30) ? 0.0f : rng.Grid(1, 30);
    }
    return defs;
}

}  // namespace

TEST(MapCollisionQueries, CastsThroughTheTreeMatchAScanInWalkOrder)
{
    using namespace collision_test;
    int hits = 0, ties = 0;
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        Rng rng(seed);
        auto m = BuildLevel(seed % 4 == 0 ? RandomLevel(rng, 600, 400) : StoreyLevel(rng, rng.Int(200, 1500)));
        const MapCollision& level = *m;
        const auto order = WalkOrder(level);
        ASSERT_EQ(order.size(), level.mSegments.size());
        const AxisAlignedBox2d& b = level.mQuadTree->mBounds;
        for (int q = 0; q < 300; ++q) {
            Vect2 p(rng.Grid(int(b.mMin.x) - 10, int(b.mMax.x) + 10), rng.Grid(int(b.mMin.y) - 10, int(b.mMax.y) + 10));
            // Exactly above or beside a segment's end, where joined segments tie.
            if (rng.Chance(50)) {
                const Segment2d& s = level.mSegments[size_t(rng.Int(0, int(level.mSegments.size()) - 1))]->mSegment;
                p.x = rng.Chance(50) ? s.mStart.x : s.mEnd.x;
                if (rng.Chance(30)) p.y = rng.Chance(50) ? s.mStart.y : s.mEnd.y;
            }
            const float margin = rng.Chance(50) ? 0.0f : rng.Grid(1, 20);
            const cCollisionSegment* seg = nullptr;
            Vect2 got;

            // Ground, below only and also above.
            const ScanHit below = ScanCast(level, order, p, Vect2(p.x, p.y - 10000.0f), false);
            const ScanHit above = ScanCast(level, order, Vect2(p.x, p.y + 10000.0f), p, true);
            for (bool alsoAbove : {false, true}) {
                const bool useAbove = alsoAbove && above.segment &&
                                      (!below.segment || std::fabs(above.point.mPoint.y - p.y) <
                                                             std::fabs(below.point.mPoint.y - p.y));
                const ScanHit& want = useAbove ? above : below;
                seg = nullptr;
                ASSERT_EQ(level.FindGroundPoint(p, margin, seg, got, alsoAbove), want.segment != nullptr)
                    << seed << " " << p;
                if (!want.segment) continue;
                ++hits;
                ASSERT_EQ(seg, want.segment) << seed << " " << p << " above " << alsoAbove;
                ASSERT_EQ(got, want.point.mPoint) << seed << " " << p;
            }
            for (const auto& s : level.mSegments) {
                CollisionPoint h;
                if (s.get() != below.segment && below.segment &&
                    CollisionTests::TestSegmentAgainstWallSegment(Segment2d(p, Vect2(p.x, p.y - 10000.0f)),
                                                                  s->mSegment, h) &&
                    h.mTime == below.point.mTime)
                    ++ties;
            }

            // Walls on both sides.
            const ScanHit left = ScanCast(level, order, p, Vect2(p.x - 1000.0f, p.y), false);
            const ScanHit right = ScanCast(level, order, p, Vect2(p.x + 1000.0f, p.y), false);
            const bool useRight = right.segment && (!left.segment || std::fabs(right.point.mPoint.x - p.x) <
                                                                         std::fabs(left.point.mPoint.x - p.x));
            const ScanHit& wall = useRight ? right : left;
            seg = nullptr;
            ASSERT_EQ(level.FindWall(p, margin, seg, got, true, false), wall.segment != nullptr) << seed << " " << p;
            if (wall.segment) {
                ASSERT_EQ(seg, wall.segment) << seed << " " << p;
                ASSERT_EQ(got, wall.point.mPoint) << seed << " " << p;
            }

            // A cast in any direction.
            const Vect2 to = p + Vect2(rng.Grid(-300, 300), rng.Grid(-300, 300));
            const ScanHit cast = ScanCast(level, order, p, to, false);
            CollisionPoint cp;
            seg = nullptr;
            ASSERT_EQ(level.GetFirstCollision(p, to, 0.0f, seg, cp), cast.segment != nullptr) << seed << " " << p;
            ASSERT_EQ(level.HasCollision(p, to), cast.segment != nullptr) << seed << " " << p << " " << to;
            // A line of sight to anywhere on the level, long and slanted
            // more often than not, past nodes it meets only by its box.
            const Vect2 far(rng.Grid(int(b.mMin.x), int(b.mMax.x)), rng.Grid(int(b.mMin.y), int(b.mMax.y)));
            ASSERT_EQ(level.HasCollision(p, far), ScanCast(level, order, p, far, false).segment != nullptr)
                << seed << " " << p << " " << far;
            if (cast.segment) {
                ASSERT_EQ(seg, cast.segment) << seed << " " << p << " " << to;
                ASSERT_EQ(cp.mPoint, cast.point.mPoint) << seed;
            }
        }
    }
    // The points above joins must bring equal times from different segments.
    EXPECT_GT(hits, 10000);
    EXPECT_GT(ties, 500);
}

TEST(MapCollisionQueries, HasCollisionAnswersAsTheCastWithNodesWithoutTheirBoxes)
{
    using namespace collision_test;
    Rng rng(7);
    auto m = BuildLevel(StoreyLevel(rng, 400));
    MapCollision& level = *m;
    const AxisAlignedBox2d b = level.mQuadTree->mBounds;
    const Vect2 mid((b.mMin.x + b.mMax.x) / 2.0f, (b.mMin.y + b.mMax.y) / 2.0f);
    const struct {
        const char* name;
        Vect2 from, to;
    } cases[] = {
        {"across the whole level", Vect2(b.mMin.x - 5.0f, b.mMin.y - 5.0f), Vect2(b.mMax.x + 5.0f, b.mMax.y + 5.0f)},
        {"down through the middle", Vect2(mid.x, b.mMax.y + 50.0f), Vect2(mid.x, b.mMin.y - 50.0f)},
        {"level through the middle", Vect2(b.mMin.x - 5.0f, mid.y), Vect2(b.mMax.x + 5.0f, mid.y)},
        {"above everything", Vect2(b.mMin.x, b.mMax.y + 100.0f), Vect2(b.mMax.x, b.mMax.y + 120.0f)},
        {"a point", mid, mid},
    };
    for (bool boxed : {true, false}) {
        // A root whose segments lost their boxes takes the whole walk.
        if (!boxed) level.mQuadTree->mSegmentBounds.clear();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (boxed ? "" : " without boxes"));
            const cCollisionSegment* seg = nullptr;
            CollisionPoint cp;
            EXPECT_EQ(level.HasCollision(c.from, c.to), level.GetFirstCollision(c.from, c.to, 0.0f, seg, cp));
        }
    }
    int crossings = 0;
    for (const auto& c : cases) crossings += level.HasCollision(c.from, c.to);
    EXPECT_GE(crossings, 3);
    EXPECT_FALSE(MapCollision().HasCollision(Vect2(0, 0), Vect2(10, 10)));
}
