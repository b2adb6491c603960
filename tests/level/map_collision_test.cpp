#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "collision_test_util.h"
#include "level/map_collision.h"

using namespace Sim;
using collision_test::BuildLevel;
using collision_test::SegDef;

namespace {

// Every join kind between segments a and b, from a's lists.
std::multiset<int> JoinsBetween(const MapCollision& m, unsigned a, unsigned b)
{
    std::multiset<int> kinds;
    for (const auto* list : {&m.mSegments[a]->mStartNeighbours, &m.mSegments[a]->mEndNeighbours})
        for (const sNeighbourInfo& n : *list)
            if (n.mID == b) kinds.insert(n.mJoinType);
    return kinds;
}

// Both sides of every join carry the same kind at matching ends.
void ExpectSymmetricJoins(const MapCollision& m)
{
    for (const auto& s : m.mSegments)
        for (const auto& t : m.mSegments)
            if (s != t) {
                EXPECT_EQ(JoinsBetween(m, s->mID, t->mID), JoinsBetween(m, t->mID, s->mID));
            }
}

}  // namespace

TEST(MapCollision, JoinKindsByPair)
{
    // Two segments, the first listed first; the second touches the first at one end.
    struct Case {
        const char* name;
        SegDef first, second;
        int kind;
    } cases[] = {
        {"floor then floor", {0, 0, 100, 0}, {100, 0, 200, 0}, kJoinFloor},
        {"floor then slope", {0, 0, 100, 0}, {100, 0, 200, 50}, kJoinFloor},
        {"slope then floor, within a unit", {0, 0, 100, 50}, {100.5f, 50.5f, 200, 50.5f}, kJoinFloor},
        {"ceiling then floor", {100, 50, 0, 50}, {100, 50, 200, 50}, kJoinCeiling},
        {"floor then ceiling", {0, 0, 100, 0}, {200, 0, 100, 0}, kJoinCeiling},
        {"floor then one-way ceiling", {0, 0, 100, 0}, {200, 0, 100, 0, true}, kJoinOneWay},
        {"ceiling then ceiling", {100, 0, 0, 0}, {200, 0, 100, 0}, kJoinCeiling},
        {"ceiling then one-way ceiling", {100, 0, 0, 0}, {200, 0, 100, 0, true}, kJoinOneWay},
        {"wall rising above a floor", {0, 0, 100, 0}, {100, 0, 100, 200}, kJoinCorner},
        {"wall rising above a slope", {0, 0, 100, 30}, {100, 30, 100, 200}, kJoinCorner},
        {"floor level with a wall top", {0, 0, 100, 0}, {100, -200, 100, 0}, kJoinLedge},
        {"slope level with a wall top", {0, 50, 100, 0}, {100, -200, 100, 0}, kJoinSlopeLedge},
        {"one-way floor level with a wall top", {0, 0, 100, 0, true}, {100, -200, 100, 0}, kJoinOneWay},
        {"ceiling meeting a wall", {200, 0, 100, 0}, {100, -200, 100, 0}, kJoinCeiling},
        {"wall on a wall", {0, 0, 0, 100}, {0, 100, 0, 300}, kJoinWall},
    };
    for (const Case& c : cases) {
        auto m = BuildLevel({c.first, c.second});
        ASSERT_EQ(m->mSegments.size(), 2u) << c.name;
        EXPECT_EQ(JoinsBetween(*m, 0, 1), std::multiset<int>{c.kind}) << c.name;
        ExpectSymmetricJoins(*m);
    }
}

TEST(MapCollision, OneWayCeilingOrderDecidesItsJoin)
{
    // Listed after the floor: kind 2 on both; listed before it: kind 1.
    auto after = BuildLevel({{0, 0, 100, 0}, {200, 0, 100, 0, true}});
    EXPECT_EQ(JoinsBetween(*after, 1, 0), std::multiset<int>{kJoinOneWay});
    auto before = BuildLevel({{200, 0, 100, 0, true}, {0, 0, 100, 0}});
    EXPECT_EQ(JoinsBetween(*before, 1, 0), std::multiset<int>{kJoinCeiling});
}

TEST(MapCollision, JoinsAtEveryTouchingEndAndNoneAcrossAUnit)
{
    // Two floors drawn over each other in opposite ways meet at both ends.
    auto both = BuildLevel({{0, 0, 100, 0}, {100, 0.5f, 0, 0.5f}});
    EXPECT_EQ(JoinsBetween(*both, 0, 1).size(), 2u);
    EXPECT_EQ(both->mSegments[0]->mStartNeighbours.size(), 1u);
    EXPECT_EQ(both->mSegments[0]->mEndNeighbours.size(), 1u);

    auto apart = BuildLevel({{0, 0, 100, 0}, {101, 0, 200, 0}});  // exactly one unit apart
    EXPECT_TRUE(JoinsBetween(*apart, 0, 1).empty());
    EXPECT_EQ(apart->mPlatforms.size(), 2u);

    auto close = BuildLevel({{0, 0, 100, 0}, {100.99f, 0, 200, 0}});
    EXPECT_EQ(close->mPlatforms.size(), 1u);
    EXPECT_EQ(close->mSegments[0]->mPlatformID, close->mSegments[1]->mPlatformID);
}

TEST(MapCollision, WallsAreSplitWhereFloorsEndPartWayUp)
{
    // A wall 200 tall at x = 0 and a floor from the left ending at height h.
    struct Case {
        const char* name;
        float floorY;
        bool wallUp;
        bool split;
    } cases[] = {
        {"halfway", 100, true, true},
        {"20 below the top, drawn up: projection 180 is not below 168", 180, true, false},
        {"20 below the top, drawn down: projection 20, 20 * 200 > 32", 180, false, true},
        {"10 above the bottom, drawn up: 10 * 200 > 32 and 10 < 168", 10, true, true},
        {"10 above the bottom, drawn down: projection 190", 10, false, false},
        {"at the bottom: projection 0", 0, true, false},
        {"at the top", 200, true, false},
        {"above the wall", 250, true, false},
        {"below the wall", -30, false, false},
    };
    for (const Case& c : cases) {
        SegDef wall = c.wallUp ? SegDef{0, 0, 0, 200} : SegDef{0, 200, 0, 0};
        auto m = BuildLevel({{-100, c.floorY, 0, c.floorY}, wall});
        ASSERT_EQ(m->mSegments.size(), c.split ? 3u : 2u) << c.name;
        if (!c.split) continue;
        // Pieces in order: wall start to the split point, then on to the wall end.
        const Segment2d& first = m->mSegments[1]->mSegment;
        const Segment2d& second = m->mSegments[2]->mSegment;
        EXPECT_EQ(first.mStart, Vect2(wall.x0, wall.y0)) << c.name;
        EXPECT_EQ(first.mEnd, Vect2(0, c.floorY)) << c.name;
        EXPECT_EQ(second.mStart, Vect2(0, c.floorY)) << c.name;
        EXPECT_EQ(second.mEnd, Vect2(wall.x1, wall.y1)) << c.name;
        const unsigned lower = c.wallUp ? 1 : 2;
        const unsigned upper = c.wallUp ? 2 : 1;
        EXPECT_EQ(JoinsBetween(*m, 0, lower), std::multiset<int>{kJoinLedge}) << c.name;
        EXPECT_EQ(JoinsBetween(*m, 0, upper), std::multiset<int>{kJoinCorner}) << c.name;
        EXPECT_EQ(JoinsBetween(*m, 1, 2), std::multiset<int>{kJoinWall}) << c.name;
        EXPECT_EQ(m->mWalls.size(), 1u) << c.name;
        EXPECT_FLOAT_EQ(m->mSegments[lower]->GetWallHeight(m.get()), 200.0f - 0.0f) << c.name;
        ExpectSymmetricJoins(*m);
    }
}

TEST(MapCollision, FloorAtAWallsBottomJoinsAsACorner)
{
    auto m = BuildLevel({{-100, 0, 0, 0}, {0, 0, 0, 200}});
    EXPECT_EQ(JoinsBetween(*m, 0, 1), std::multiset<int>{kJoinCorner});
    EXPECT_TRUE(m->mSegments[0]->HasRightCorner());
    EXPECT_TRUE(m->mSegments[1]->HasCornerAtBottom());
}

TEST(MapCollision, SplitComparesProjectionTimesLength)
{
    // A floor half a unit above the bottom of a wall 1000 tall: 0.5 * 1000 > 32
    // splits it (a plain projection margin would not). Level data rely on this.
    auto m = BuildLevel({{-100, 0.5f, 0, 0.5f}, {0, 0, 0, 1000}});
    ASSERT_EQ(m->mSegments.size(), 3u);
    EXPECT_FLOAT_EQ(m->mSegments[1]->mSegment.mLength, 0.5f);
    // On a wall 60 tall: 0.2 * 60 is not above 32, and 30 is not below 60 - 32.
    EXPECT_EQ(BuildLevel({{-100, 0.2f, 0, 0.2f}, {0, 0, 0, 60}})->mSegments.size(), 2u);
    EXPECT_EQ(BuildLevel({{-100, 30, 0, 30}, {0, 0, 0, 60}})->mSegments.size(), 2u);
    EXPECT_EQ(BuildLevel({{-100, 20, 0, 20}, {0, 0, 0, 60}})->mSegments.size(), 3u);
}

TEST(MapCollision, PiecesAreSplitAgain)
{
    // Two floors end against one tall wall: the wall becomes three pieces.
    auto m = BuildLevel({{-100, 100, 0, 100}, {-100, 300, 0, 300}, {0, 0, 0, 400}});
    ASSERT_EQ(m->mSegments.size(), 5u);
    EXPECT_EQ(m->mWalls.size(), 1u);
    const cWall& w = m->mWalls[0];
    ASSERT_EQ(w.mSegments.size(), 3u);
    EXPECT_EQ(w.mSegments[0]->mSegment.mEnd.y, 100.0f);
    EXPECT_EQ(w.mSegments[1]->mSegment.mEnd.y, 300.0f);
    EXPECT_EQ(w.mBottomY, 0.0f);
    EXPECT_EQ(w.mTopY, 400.0f);

    // Ceilings split walls too.
    auto c = BuildLevel({{0, 100, -100, 100}, {0, 0, 0, 200}});
    EXPECT_EQ(c->mSegments.size(), 3u);
    EXPECT_EQ(JoinsBetween(*c, 0, 1), std::multiset<int>{kJoinCeiling});
}

TEST(MapCollision, PlatformsAndWallsAreNumberedInSegmentOrder)
{
    auto m = BuildLevel({
        {500, 0, 600, 0},        // 0: platform 0
        {0, 0, 100, 0},          // 1: platform 1
        {100, 0, 200, 40},       // 2: joins 1
        {700, 50, 650, 50},      // 3: a ceiling: no platform
        {600, 0, 700, 0, true},  // 4: joins 0
        {200, 40, 200, 300},     // 5: wall 0, corner of 2
        {0, 0, 0, 300},          // 6: wall 1 (faces left)
        {0, 300, 0, 500},        // 7: stacked on 6
    });
    ASSERT_EQ(m->mPlatforms.size(), 2u);
    EXPECT_EQ(m->mSegments[0]->mPlatformID, 0u);
    EXPECT_EQ(m->mSegments[4]->mPlatformID, 0u);
    EXPECT_EQ(m->mSegments[1]->mPlatformID, 1u);
    EXPECT_EQ(m->mSegments[2]->mPlatformID, 1u);
    EXPECT_EQ(m->mSegments[3]->mPlatformID, kNoID);
    EXPECT_EQ(m->mSegments[3]->mWallID, kNoID);
    ASSERT_EQ(m->mWalls.size(), 2u);
    EXPECT_EQ(m->mSegments[5]->mWallID, 0u);
    EXPECT_EQ(m->mSegments[6]->mWallID, 1u);
    EXPECT_EQ(m->mSegments[7]->mWallID, 1u);
    for (const auto& s : m->mSegments) EXPECT_EQ(s->mWorldID, 0u);
    for (unsigned i = 0; i < m->mSegments.size(); ++i) EXPECT_EQ(m->mSegments[i]->mID, i);

    const cPlatform& p0 = *m->mPlatforms[0];
    EXPECT_EQ(p0.mMinX, 500.0f);
    EXPECT_EQ(p0.mMaxX, 700.0f);
    EXPECT_EQ(p0.mSegments.front(), m->mSegments[0].get());
    const cPlatform& p1 = *m->mPlatforms[1];
    EXPECT_EQ(p1.GetRightPos(), Vect2(200, 40));
    const cWall& w1 = m->mWalls[1];
    EXPECT_EQ(w1.mSegments.front(), m->mSegments[6].get());
    EXPECT_EQ(w1.mTopY, 500.0f);
    EXPECT_FLOAT_EQ(m->mSegments[6]->GetWallHeight(m.get()), 500.0f);
    EXPECT_EQ(m->mWalls[0].GetCornerSegID(), 2u);
}

TEST(MapCollision, VerticalSegmentsAreAddedAfterTheRest)
{
    auto m = BuildLevel({{0, 0, 0, 100}, {0, 0, 100, 0}, {5, 5, 5, 5}, {200, 0, 100, 0}});
    ASSERT_EQ(m->mSegments.size(), 4u);
    EXPECT_EQ(m->mSegments[0]->mSegType, kSegFloor);
    EXPECT_EQ(m->mSegments[1]->mSegType, kSegCeiling);
    EXPECT_EQ(m->mSegments[2]->mSegType, kSegWall);
    EXPECT_EQ(m->mSegments[2]->mSegment.mLength, 100.0f);
    EXPECT_EQ(m->mSegments[3]->mSegment.mLength, 0.0f);  // zero length: a wall
    EXPECT_TRUE(m->mSegmentInfos.empty());
    EXPECT_TRUE(m->mWallSegmentInfos.empty());
}

TEST(MapCollision, EmptyLevel)
{
    MapCollision m;
    m.FinalizeCollision();
    EXPECT_EQ(m.mQuadTree, nullptr);
    EXPECT_TRUE(m.mPlatforms.empty());
    EXPECT_TRUE(m.mWalls.empty());
    EXPECT_EQ(m.GetCollisionSegment(0), nullptr);
}

TEST(MapCollision, SegmentsAreVisibleOnlyAfterFinalizing)
{
    MapCollision m;
    TagSet tags;
    tags.m_tags = {5, 6};
    m.AddSegment(Segment2d(Vect2(0, 0), Vect2(10, 0)), true, tags);
    m.AddSegment(Segment2d(Vect2(10, 0), Vect2(10, 50)), false, TagSet{});
    EXPECT_EQ(m.mSegmentInfos.size(), 1u);
    EXPECT_EQ(m.mWallSegmentInfos.size(), 1u);
    EXPECT_EQ(m.GetCollisionSegment(0), nullptr);
    const cCollisionSegment* seg = nullptr;
    CollisionPoint cp;
    EXPECT_FALSE(m.GetFirstCollision({5, 10}, {5, -10}, 0.0f, seg, cp));
    m.FinalizeCollision();
    ASSERT_NE(m.GetCollisionSegment(0), nullptr);
    EXPECT_TRUE(m.GetCollisionSegment(0)->mOneSided);
    EXPECT_EQ(m.GetCollisionSegment(0)->mTags.m_tags, tags.m_tags);
    EXPECT_EQ(m.GetCollisionSegment(2), nullptr);
    EXPECT_NE(m.mQuadTree, nullptr);
    EXPECT_EQ(m.GetOffset(), Vect2(0, 0));
    EXPECT_EQ(m.GetMovement(), Vect2(0, 0));
    EXPECT_EQ(m.GetSpeed(), Vect2(0, 0));
}

TEST(MapCollision, SwingPointsAndWallRunRegions)
{
    MapCollision m;
    for (int i = 0; i < 3; ++i) m.AddSwingPoint(Vect2(float(i), 2.0f));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m.mSwingPoints[i].mIndex, i);
        EXPECT_EQ(m.mSwingPoints[i].mPosition, Vect2(float(i), 2.0f));
        EXPECT_TRUE(m.mSwingPoints[i].mTags.m_tags.empty());
    }
    m.AddWallRunRegion({10, 50}, {0, 0});
    EXPECT_EQ(m.mWallRunRegions[0].mMin, Vect2(0, 0));
    EXPECT_EQ(m.mWallRunRegions[0].mMax, Vect2(10, 50));
    m.AddWallRunRegion({10, 0}, {0, 50});
    EXPECT_EQ(m.mWallRunRegions[1].mMin, Vect2(0, 0));
}

TEST(MapCollision, RandomLevelsKeepTheirInvariants)
{
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        collision_test::Rng rng(seed);
        auto m = BuildLevel(collision_test::RandomLevel(rng, rng.Int(1, 60), 300));
        ExpectSymmetricJoins(*m);
        for (const auto& s : m->mSegments) {
            for (const auto* list : {&s->mStartNeighbours, &s->mEndNeighbours})
                for (const sNeighbourInfo& n : *list) {
                    EXPECT_GE(n.mJoinType, kJoinCeiling);
                    EXPECT_LE(n.mJoinType, kJoinCorner);
                    EXPECT_NE(n.mID, s->mID);
                }
            // Floors and slopes have a platform, walls a wall, ceilings neither.
            EXPECT_EQ(s->mPlatformID != kNoID, s->IsFloorKind()) << seed;
            EXPECT_EQ(s->mWallID != kNoID, s->IsWall()) << seed;
            if (s->IsFloorKind()) {
                const cPlatform& p = *m->mPlatforms[s->mPlatformID];
                EXPECT_EQ(std::count(p.mSegments.begin(), p.mSegments.end(), s.get()), 1);
            }
            if (s->IsWall()) {
                EXPECT_GE(s->GetWallHeight(m.get()), s->mSegment.mLength);
            }
        }
        for (size_t i = 0; i < m->mPlatforms.size(); ++i) {
            const cPlatform& p = *m->mPlatforms[i];
            EXPECT_EQ(p.mID, i);
            ASSERT_FALSE(p.mSegments.empty());
            for (size_t j = 1; j < p.mSegments.size(); ++j)
                EXPECT_LE(std::min(p.mSegments[j - 1]->mSegment.mStart.x, p.mSegments[j - 1]->mSegment.mEnd.x),
                          std::min(p.mSegments[j]->mSegment.mStart.x, p.mSegments[j]->mSegment.mEnd.x));
        }
        for (size_t i = 0; i < m->mWalls.size(); ++i) EXPECT_EQ(m->mWalls[i].mID, i);
    }
}

namespace split_scan_test {

// The rules the built level must keep, checked by plain loops over the input
// and the built segments, so the check does not share the build's code.
struct Piece {
    Vect2 a, b;
};

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SamePoint(const Vect2& p, const Vect2& q)
{
    return SameBits(p.x, q.x) && SameBits(p.y, q.y);
}

bool IsWallDef(const SegDef& d)
{
    return std::fabs(Segment2d(Vect2(d.x0, d.y0), Vect2(d.x1, d.y1)).mDirection.x) < 0.001f;
}

// A wall stays whole unless an end of a floor, slope or ceiling lies at its x
// part way up: the end's offset along the wall times the wall's length is over
// 32, and the end is more than 32 below the wall's far end. Of each segment
// only its first end at the wall's x counts.
bool EndSplits(const Segment2d& wall, const SegDef& other, Vect2& at)
{
    const float wx = wall.mStart.x;
    float y;
    if (std::fabs(other.x0 - wx) < 0.000001f)
        y = other.y0;
    else if (std::fabs(other.x1 - wx) < 0.000001f)
        y = other.y1;
    else
        return false;
    at = Vect2(wx, y);
    const float along = wall.GetProjection(at);
    return along * wall.mLength > 32.0f && along < wall.mLength - 32.0f;
}

// Finds pieces chaining from `from` to `to`, each used once (depth-first,
// since pieces of two walls may start at one point).
bool Chain(const std::vector<Piece>& pieces, std::vector<bool>& used, const Vect2& from, const Vect2& to,
           std::vector<size_t>& path)
{
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (used[i] || !SamePoint(pieces[i].a, from)) continue;
        const bool last = SamePoint(pieces[i].b, to);
        if (!last && SamePoint(pieces[i].b, from)) continue;
        used[i] = true;
        path.push_back(i);
        if (last || Chain(pieces, used, pieces[i].b, to, path)) return true;
        used[i] = false;
        path.pop_back();
    }
    return false;
}

void ExpectLevelKeepsTheRules(const std::vector<SegDef>& defs, const MapCollision& level, uint64_t seed)
{
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::vector<Piece> pieces;
    for (const auto& s : level.mSegments) pieces.push_back({s->mSegment.mStart, s->mSegment.mEnd});
    std::vector<bool> used(pieces.size(), false);

    // Every floor, slope and ceiling is built whole, as given.
    for (const SegDef& d : defs) {
        if (IsWallDef(d)) continue;
        std::vector<size_t> path;
        const bool found = Chain(pieces, used, Vect2(d.x0, d.y0), Vect2(d.x1, d.y1), path);
        EXPECT_TRUE(found && path.size() == 1) << d.x0 << "," << d.y0 << " " << d.x1 << "," << d.y1;
    }
    // Every wall is built as pieces that run end to end from its start to its
    // end; each inner joint is an end of another segment that lies part way up
    // the wall, and no piece is left with such an end part way up it.
    for (const SegDef& d : defs) {
        if (!IsWallDef(d)) continue;
        const Segment2d wall(Vect2(d.x0, d.y0), Vect2(d.x1, d.y1));
        std::vector<size_t> path;
        ASSERT_TRUE(Chain(pieces, used, wall.mStart, wall.mEnd, path))
            << "wall " << d.x0 << "," << d.y0 << " " << d.x1 << "," << d.y1;
        for (size_t k = 0; k < path.size(); ++k) {
            const Segment2d piece(pieces[path[k]].a, pieces[path[k]].b);
            EXPECT_TRUE(level.mSegments[path[k]]->IsWall());
            if (k > 0) {
                bool fromAnEnd = false;
                for (const SegDef& o : defs) {
                    if (IsWallDef(o)) continue;
                    for (const Vect2 e : {Vect2(o.x0, o.y0), Vect2(o.x1, o.y1)})
                        fromAnEnd |= std::fabs(e.x - wall.mStart.x) < 0.000001f && SameBits(e.y, piece.mStart.y);
                }
                EXPECT_TRUE(fromAnEnd && SameBits(piece.mStart.x, wall.mStart.x)) << "joint " << piece.mStart.y;
                const float along = wall.GetProjection(piece.mStart);
                EXPECT_GT(along * wall.mLength, 31.99f);
                EXPECT_LT(along, wall.mLength - 31.99f);
            }
            for (const SegDef& o : defs) {
                Vect2 at;
                if (!IsWallDef(o)) {
                    EXPECT_FALSE(EndSplits(piece, o, at)) << "unsplit at " << at.y;
                }
            }
        }
    }
    for (size_t i = 0; i < used.size(); ++i) EXPECT_TRUE(used[i]) << "segment " << i << " built from nothing";

    // Neighbours: each end lists every other segment once per end of it that
    // lies closer than one unit, and nothing else.
    auto touch = [](const Vect2& p, const Vect2& q) { return (p - q).LengthSquared() < 1.0f; };
    auto count = [](const std::vector<sNeighbourInfo>& list, unsigned id) {
        size_t n = 0;
        for (const sNeighbourInfo& e : list) n += e.mID == id;
        return n;
    };
    for (const auto& s : level.mSegments) {
        size_t listed = 0;
        for (const auto& o : level.mSegments) {
            if (o.get() == s.get()) continue;
            const Segment2d& a = s->mSegment;
            const Segment2d& b = o->mSegment;
            EXPECT_EQ(count(s->mStartNeighbours, o->mID),
                      size_t(touch(a.mStart, b.mStart)) + size_t(touch(a.mStart, b.mEnd)))
                << s->mID << " start, " << o->mID;
            EXPECT_EQ(count(s->mEndNeighbours, o->mID), size_t(touch(a.mEnd, b.mStart)) + size_t(touch(a.mEnd, b.mEnd)))
                << s->mID << " end, " << o->mID;
            listed += count(s->mStartNeighbours, o->mID) + count(s->mEndNeighbours, o->mID);
        }
        EXPECT_EQ(listed, s->mStartNeighbours.size() + s->mEndNeighbours.size()) << s->mID << " lists itself";
    }
}

}  // namespace split_scan_test

using split_scan_test::ExpectLevelKeepsTheRules;

// Random levels with chains, near misses across grid cells, nearly vertical
// walls and far-out or non-finite ends keep the split and join rules.
TEST(MapCollision, RandomLevelsKeepTheSplitAndJoinRules)
{
    for (uint64_t seed = 1; seed <= 120; ++seed) {
        collision_test::Rng rng(seed * 7919);
        std::vector<SegDef> defs = collision_test::RandomLevel(rng, rng.Int(1, 400), seed % 3 == 0 ? 40 : 300);
        // Ends nudged by less than a unit, so joins are made across cell
        // edges and near misses fall just outside.
        if (seed % 2 == 0)
            for (SegDef& d : defs) {
                if (rng.Chance(40)) d.x0 += float(rng.Int(-15, 15)) / 16.0f;
                if (rng.Chance(40)) d.y1 += float(rng.Int(-15, 15)) / 16.0f;
                if (rng.Chance(10)) d.x1 = d.x0 + float(rng.Int(-3, 3)) * 0.0000005f;  // nearly vertical
            }
        // Far-out, non-finite and repeated ends.
        if (seed % 5 == 0) {
            defs.push_back({3e9f, 10, 3e9f + 100, 10});
            defs.push_back({3e9f + 100, 10, 3e9f + 100, 200});
            defs.push_back({-3e9f, -5e9f, -3e9f, -4e9f});
            defs.push_back({std::nanf(""), 0, 10, 0});
            defs.push_back({0, 0, std::numeric_limits<float>::infinity(), 0});
            for (int i = 0; i < 6; ++i) defs.push_back({0, 0, float(10 * (i + 1)), float(i)});
        }
        auto level = BuildLevel(defs);
        ExpectLevelKeepsTheRules(defs, *level, seed);
        if (HasFatalFailure()) return;
    }
}
