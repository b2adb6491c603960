#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "attack_world.h"
#include "combat/action_region.h"
#include "foundation/serializer.h"

namespace attacktest {
namespace {

using Params = Sim::sActionRegionParameters;

// --- Geometry against an exact reference ------------------------------------
//
// Shapes sit on a half-unit grid, so every float computation of the box tests
// is exact and touching cases come up often. The reference works in integer
// coordinates (world × 2) by dense point sampling: every grid point of the box
// against the closed triangle, and points along each triangle edge at steps
// that land on every grid line it crosses, against the closed box. Between
// them they find every vertex of a non-empty overlap.

struct IPt {
    int64_t x, y;
};
struct IBox {
    int64_t left, right, bottom, top;  // scaled, inclusive
};

int64_t Cross(IPt o, IPt a, IPt b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

bool InClosedTriangle(IPt a, IPt b, IPt c, IPt p)
{
    const int64_t d1 = Cross(a, b, p), d2 = Cross(b, c, p), d3 = Cross(c, a, p);
    const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

// Points P + k/n (Q - P) for the steps that meet every grid line, tested in the closed box.
bool EdgeSamplesTouch(IPt p, IPt q, const IBox& box)
{
    const int64_t dx = q.x - p.x, dy = q.y - p.y;
    for (int64_t n : {dx < 0 ? -dx : dx, dy < 0 ? -dy : dy, int64_t(1), int64_t(16)}) {
        if (n == 0) continue;
        for (int64_t k = 0; k <= n; ++k) {
            const int64_t X = p.x * n + k * dx, Y = p.y * n + k * dy;
            if (box.left * n <= X && X <= box.right * n && box.bottom * n <= Y && Y <= box.top * n) return true;
        }
    }
    return false;
}

bool ReferenceTriangle(IPt a, IPt b, IPt c, const IBox& box)
{
    for (int64_t x = box.left; x <= box.right; ++x)
        for (int64_t y = box.bottom; y <= box.top; ++y)
            if (InClosedTriangle(a, b, c, {x, y})) return true;
    return EdgeSamplesTouch(a, b, box) || EdgeSamplesTouch(b, c, box) || EdgeSamplesTouch(c, a, box);
}

Vect2 W(IPt p) { return Vect2(float(p.x) * 0.5f, float(p.y) * 0.5f); }

Sim::cActionRegion BoxRegion(const IBox& box)
{
    Sim::cActionRegion region(nullptr);
    region.mCenter = Vect2(float(box.left + box.right) * 0.25f, float(box.bottom + box.top) * 0.25f);
    region.mDimensions = Vect2(float(box.right - box.left) * 0.5f, float(box.top - box.bottom) * 0.5f);
    return region;
}

IBox RandomBox(std::mt19937& rng)
{
    std::uniform_int_distribution<int> centre(-8, 8), size(0, 8);
    const int cx = centre(rng), cy = centre(rng), w = size(rng), h = size(rng);
    return {cx - w, cx + w, cy - h, cy + h};
}

IPt RandomPoint(std::mt19937& rng)
{
    std::uniform_int_distribution<int> coord(-14, 14);
    return {coord(rng), coord(rng)};
}

TEST(ActionRegionGeometry, TriangleTestAgreesWithDenseSampling)
{
    std::mt19937 rng(0x5EED1u);
    int overlaps = 0, misses = 0, boundaryOnly = 0;
    for (int i = 0; i < 20000; ++i) {
        const IBox box = RandomBox(rng);
        IPt a = RandomPoint(rng), b = RandomPoint(rng), c = RandomPoint(rng);
        if (Cross(a, b, c) == 0) continue;  // the point test refuses flat triangles by design
        const Sim::cActionRegion region = BoxRegion(box);
        const bool expected = ReferenceTriangle(a, b, c, box);
        ASSERT_EQ(region.TestTriangle(W(a), W(b), W(c)), expected)
            << "box [" << box.left << "," << box.right << "]x[" << box.bottom << "," << box.top << "] triangle ("
            << a.x << "," << a.y << ") (" << b.x << "," << b.y << ") (" << c.x << "," << c.y << ") (scaled by 2)";
        expected ? ++overlaps : ++misses;
        // Touching only: the box shrunk by a quarter unit on each side no longer meets the triangle.
        if (expected && box.right - box.left >= 2 && box.top - box.bottom >= 2) {
            Sim::cActionRegion inner = region;
            inner.mDimensions = inner.mDimensions - Vect2(0.5f, 0.5f);
            if (!inner.TestTriangle(W(a), W(b), W(c))) ++boundaryOnly;
        }
    }
    EXPECT_GT(overlaps, 3000);
    EXPECT_GT(misses, 3000);
    EXPECT_GT(boundaryOnly, 100) << "edge contacts must be well represented";
}

TEST(ActionRegionGeometry, SegmentTestAgreesWithDenseSampling)
{
    std::mt19937 rng(0x5EED2u);
    int touches = 0, misses = 0;
    for (int i = 0; i < 20000; ++i) {
        const IBox box = RandomBox(rng);
        const IPt a = RandomPoint(rng), b = (i % 10 == 0) ? a : RandomPoint(rng);
        const Sim::cActionRegion region = BoxRegion(box);
        const bool expected = EdgeSamplesTouch(a, b, box);
        ASSERT_EQ(region.TestSegmentSkipPointTest(W(a), W(b)), expected)
            << "box [" << box.left << "," << box.right << "]x[" << box.bottom << "," << box.top << "] segment ("
            << a.x << "," << a.y << ") (" << b.x << "," << b.y << ") (scaled by 2)";
        expected ? ++touches : ++misses;
    }
    EXPECT_GT(touches, 3000);
    EXPECT_GT(misses, 3000);
}

TEST(ActionRegionGeometry, ContactCases)
{
    // The box spans [-2, 2] x [-1, 1].
    Sim::cActionRegion region(nullptr);
    region.mDimensions = Vect2(4, 2);
    struct Case {
        const char* name;
        Vect2 a, b, c;
        bool hit;
    };
    const Case cases[] = {
        {"corner touches corner", {2, 1}, {5, 1}, {5, 4}, true},
        {"vertex on the right edge", {2, 0}, {6, -3}, {6, 3}, true},
        {"edge along the top edge", {-5, 1}, {5, 1}, {0, 5}, true},
        {"edge through the corner only", {1, 2}, {5, -2}, {5, 2}, true},
        {"edge passing the corner outside", {1.5f, 2}, {5.5f, -2}, {5.5f, 2}, false},
        {"box inside the triangle", {-20, -20}, {20, -20}, {0, 20}, true},
        {"triangle inside the box", {-1, -0.5f}, {1, -0.5f}, {0, 0.5f}, true},
        {"all left", {-3, -5}, {-2.5f, 5}, {-9, 0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(region.TestTriangle(c.a, c.b, c.c), c.hit) << c.name;
    EXPECT_TRUE(region.TestPoint(Vect2(2, -1)));
    EXPECT_FALSE(region.TestPoint(Vect2(2.001f, 0)));
}

// --- Behaviour in a stepped world -------------------------------------------

struct Attacker {
    std::string label;
    Vect2 pos;
    bool right;
    int team;
    std::function<void(Params&)> tweak;
    bool frozen = false;
};
struct Victim {
    std::string label;
    const char* type;
    Vect2 pos;
    int team = 2;
    std::vector<const char*> tags = {};
    bool inAir = false;
    std::string grappler = {};  // label of the holder; "someone" for an item not in the world
};
struct Case {
    const char* name;
    std::vector<Attacker> attackers;
    std::vector<Victim> victims;
    int steps;
    std::vector<std::string> hits;
    size_t regionsLeft;  // live and new regions after the last step
};

// A box 40 square centred 50 in front of the owner, living a second, with ten
// full hits (10 damage) before any reduced ones (5 damage).
Params Base()
{
    Params p;
    p.mDimensions = Vect2(40, 40);
    p.mOffset = Vect2(50, 0);
    p.mLifeSpan = 1.0f;
    p.mFullHits = 10;
    p.mFullDamage.mBaseDamage = 10;
    p.mReducedDamage.mBaseDamage = 5;
    return p;
}

class ActionRegionWorld : public World {
protected:
    void Run(const Case& c)
    {
        ResetWorld();
        std::map<std::string, ArenaItem*> byLabel;
        std::vector<std::pair<ArenaItem*, Params>> spawns;
        for (const Attacker& a : c.attackers) {
            ArenaItem* item = Add(a.label, "fighter", a.pos, a.right, a.team);
            ASSERT_NE(item, nullptr);
            byLabel[a.label] = item;
            if (a.frozen) item->Freeze(1.0f);
            Params p = Base();
            if (a.tweak) a.tweak(p);
            spawns.emplace_back(item, p);
        }
        for (const Victim& v : c.victims) {
            ArenaItem* item = Add(v.label, v.type, v.pos, true, v.team);
            ASSERT_NE(item, nullptr);
            byLabel[v.label] = item;
            for (const char* tag : v.tags) item->State()->mTags.insert(Util::HashI(tag));
            if (v.inAir) item->Physics()->mCollisionStatus = 2;
        }
        for (const Victim& v : c.victims)
            if (!v.grappler.empty())
                byLabel[v.label]->Grapple()->mGrappler =
                    v.grappler == "someone" ? 999u : byLabel.at(v.grappler)->GetGUID();
        // Spawned before the first step, as if by that step's state graphs.
        for (auto& [item, p] : spawns) mCombat->AddActionRegion(item, p, item->IsFacingRight());
        for (int i = 0; i < c.steps; ++i) Step();
        EXPECT_EQ(mHits, c.hits) << c.name;
        EXPECT_EQ(mCombat->GetActionRegions().size() + mCombat->GetNewActionRegions().size(), c.regionsLeft)
            << c.name;
    }
};

TEST_F(ActionRegionWorld, HitsFollowTheRegionsRules)
{
    const Vect2 front(50, 0);
    const Case cases[] = {
        {"two full hits, then one reduced, then the region ends",
         {{"a", {}, true, 1,
           [](Params& p) {
               p.mFullHits = 2, p.mReducedHits = 1, p.mMaxHitsPerVictim = 3, p.mHitPeriod = 0;
           }}},
         {{"v", "fighter", front}},
         6,
         {"s2 v<-a 10", "s3 v<-a 10", "s4 v<-a 5"},
         0},
        {"victims that consume no hits leave the region's hits alone",
         {{"a", {}, true, 1, [](Params& p) { p.mFullHits = 1, p.mMaxHitsPerVictim = 2, p.mHitPeriod = 0; }}},
         {{"g", "ghost", front}, {"h", "ghost", {55, 0}}},
         5,
         {"s2 g<-a 10", "s2 h<-a 10", "s3 g<-a 10", "s3 h<-a 10"},
         1},
        {"period 0.25: three hits, a gap of exactly 0.25 allowed",
         {{"a", {}, true, 1,
           [](Params& p) { p.mMaxHitsPerVictim = 3, p.mHitPeriod = 0.25f, p.mLifeSpan = 2.0f; }}},
         {{"v", "fighter", front}},
         50,
         {"s2 v<-a 10", "s17 v<-a 10", "s32 v<-a 10"},
         1},
        {"the nth-hit entry 1 is the second hit; entry 0 never applies",
         {{"a", {}, true, 1,
           [](Params& p) {
               p.mMaxHitsPerVictim = 3, p.mHitPeriod = 0;
               p.mNthHitDamage[0].mBaseDamage = 99;
               p.mNthHitDamage[1].mBaseDamage = 77;
           }}},
         {{"v", "fighter", front}},
         6,
         {"s2 v<-a 10", "s3 v<-a 77", "s4 v<-a 10"},
         1},
        {"a left-facing owner spawns the box at x minus the offset",
         {{"a", {}, false, 1, {}}},
         {{"l", "fighter", {-50, 0}}, {"r", "fighter", front}},
         4,
         {"s2 l<-a 10"},
         1},
        {"without flip the box moves forward",
         {{"a", {}, true, 1,
           [](Params& p) {
               p.mOffset = Vect2(100, 0), p.mMovement = Vect2(200, 0), p.mMovementTime = 0.1f,
               p.mMovementDelay = 0.05f, p.mLifeSpan = 0.5f, p.mDimensions2 = p.mDimensions;
           }}},
         {{"l", "fighter", {-100, 0}}, {"r", "fighter", {100, 0}}, {"far", "fighter", {300, 0}}},
         30,
         {"s2 r<-a 10", "s9 far<-a 10"},
         1},
        {"flip: the box spawns on the owner's facing side and moves backward",
         {{"a", {}, true, 1,
           [](Params& p) {
               p.mOffset = Vect2(100, 0), p.mMovement = Vect2(200, 0), p.mMovementTime = 0.1f,
               p.mMovementDelay = 0.05f, p.mLifeSpan = 0.5f, p.mDimensions2 = p.mDimensions, p.mFlip = true;
           }}},
         {{"l", "fighter", {-100, 0}}, {"r", "fighter", {100, 0}}, {"far", "fighter", {300, 0}}},
         30,
         {"s2 r<-a 10", "s9 l<-a 10"},
         1},
        {"flip with a left-facing owner moves toward +x",
         {{"a", {}, false, 1,
           [](Params& p) {
               p.mOffset = Vect2(100, 0), p.mMovement = Vect2(200, 0), p.mMovementTime = 0.1f,
               p.mMovementDelay = 0.05f, p.mLifeSpan = 0.5f, p.mDimensions2 = p.mDimensions, p.mFlip = true;
           }}},
         {{"l", "fighter", {-100, 0}}, {"r", "fighter", {100, 0}}, {"far", "fighter", {-300, 0}}},
         30,
         {"s2 l<-a 10", "s9 r<-a 10"},
         1},
        {"movement time 0: the box neither moves nor grows",
         {{"a", {}, true, 1,
           [](Params& p) {
               p.mOffset = Vect2(100, 0), p.mMovement = Vect2(200, 0), p.mMovementTime = 0,
               p.mDimensions2 = Vect2(1000, 1000), p.mLifeSpan = 0.5f;
           }}},
         {{"r", "fighter", {100, 0}}, {"far", "fighter", {300, 0}}, {"up", "fighter", {100, 200}}},
         40,
         {"s2 r<-a 10"},
         0},
        {"life span 0: the region ends at its first update",
         {{"a", {}, true, 1, [](Params& p) { p.mLifeSpan = 0; }}},
         {{"v", "fighter", front}},
         4,
         {},
         0},
        {"life span 0 with a frozen owner: the clock stands and the region hits",
         {{"a", {}, true, 1, [](Params& p) { p.mLifeSpan = 0; }, true}},
         {{"v", "fighter", front}},
         4,
         {"s2 v<-a 10"},
         1},
        {"one-sided null-all: the other region spares the first one's owner",
         {{"a", {}, true, 1, [](Params& p) { p.mDimensions = Vect2(100, 40), p.mFullDamage.mNullAll = true; }},
          {"b", {100, 0}, false, 2, [](Params& p) { p.mDimensions = Vect2(100, 40); }}},
         {},
         3,
         {"s2 b<-a 10"},
         2},
        {"nullify tags work like null-all against regions carrying them",
         {{"a", {}, true, 1,
           [](Params& p) {
               p.mDimensions = Vect2(100, 40);
               p.mFullDamage.mNullifyTags.m_tags = {Util::HashI("punch")};
           }},
          {"b", {100, 0}, false, 2,
           [](Params& p) {
               p.mDimensions = Vect2(100, 40);
               p.mFullDamage.mTags.m_tags = {Util::HashI("punch")};
           }}},
         {},
         3,
         {"s2 b<-a 10"},
         2},
        {"without nullification both regions hit",
         {{"a", {}, true, 1, [](Params& p) { p.mDimensions = Vect2(100, 40); }},
          {"b", {100, 0}, false, 2, [](Params& p) { p.mDimensions = Vect2(100, 40); }}},
         {},
         3,
         {"s2 a<-b 10", "s2 b<-a 10"},
         2},
        {"grappled victims: only grapplebreak, never by their grappler, meat shields always",
         {{"x", {}, true, 1, {}},
          {"y", {}, true, 1,
           [](Params& p) { p.mFullDamage.mTags.m_tags = {Util::HashI("grapplebreak")}; }}},
         {{"v", "fighter", front, 2, {}, false, "someone"},
          {"w", "fighter", front, 2, {}, false, "y"},
          {"m", "fighter", front, 2, {"MEATSHIELD"}, false, "someone"}},
         3,
         {"s2 v<-y 10", "s2 m<-x 10", "s2 m<-y 10"},
         2},
        {"ignore in air passes over jumping items",
         {{"a", {}, true, 1, [](Params& p) { p.mIgnoreInAir = true; }}},
         {{"g", "fighter", front}, {"j", "fighter", {50, 5}, 2, {}, true}},
         3,
         {"s2 g<-a 10"},
         1},
        {"own team spared unless a meat shield; teams 3 and 4 pass the filter",
         {{"a", {}, true, 1, {}}},
         {{"f", "fighter", front, 1},
          {"e", "fighter", front, 2},
          {"m", "fighter", front, 1, {"MEATSHIELD"}},
          {"n", "fighter", front, 3}},
         3,
         {"s2 e<-a 10", "s2 m<-a 10", "s2 n<-a 10"},
         1},
        {"other teams spared without can-hit-other-team",
         {{"a", {}, true, 1, [](Params& p) { p.mCanHitOwnTeam = true, p.mCanHitOtherTeam = false; }}},
         {{"f", "fighter", front, 1}, {"e", "fighter", front, 2}},
         3,
         {"s2 f<-a 10"},
         1},
        {"the owner is hit only with can-hit-self",
         {{"a", {}, true, 1,
           [](Params& p) { p.mOffset = Vect2(), p.mCanHitSelf = true, p.mCanHitOwnTeam = true; }},
          {"b", {200, 0}, true, 1, [](Params& p) { p.mOffset = Vect2(); }}},
         {},
         3,
         {"s2 a<-a 10"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run(c);
    }
}

TEST_F(ActionRegionWorld, OnlyAFollowingBoxStaysWithItsMovingOwner)
{
    for (const bool follow : {false, true}) {
        ResetWorld();
        ArenaItem* a = Add("a", "fighter", Vect2(), false, 1);
        Params p = Base();
        p.mFollowOwner = follow;
        mCombat->AddActionRegion(a, p, a->IsFacingRight());
        Step();
        Step();
        ASSERT_EQ(mCombat->GetActionRegions().size(), 1u);
        const Sim::cActionRegion& region = *mCombat->GetActionRegions()[0];
        EXPECT_EQ(region.mCenter.x, -50.0f);
        a->Physics()->SetPosition(Vect2(300, 20));
        Step();
        EXPECT_EQ(region.mCenter.x, follow ? 250.0f : -50.0f) << follow;
        EXPECT_EQ(region.mCenter.y, follow ? 20.0f : 0.0f) << follow;
    }
}

TEST_F(ActionRegionWorld, StartsGrappleHitsOnlyGrapplableItems)
{
    Define("stone", "CanBeGrappled = false");
    Case c{"",
           {{"a", {}, true, 1, [](Params& p) { p.mStartsGrapple = true; }}},
           {{"v", "fighter", {50, 0}}, {"s", "stone", {50, 0}}},
           3,
           {"s2 v<-a 10"},
           1};
    Run(c);
}

TEST_F(ActionRegionWorld, ItemsFarOutsideTheBoundsAreSparedWhileTheOwnerIsInside)
{
    ResetWorld();
    mSim->SetBounds(Vect2(-1000, -1000), Vect2(1000, 1000));
    ArenaItem* a = Add("a", "fighter", Vect2(900, 0), true, 1);
    Add("in", "fighter", Vect2(1150, 0));   // within the 192 margin
    Add("out", "fighter", Vect2(1250, 0));  // beyond it
    Params p = Base();
    p.mOffset = Vect2(300, 0);
    p.mDimensions = Vect2(500, 40);
    mCombat->AddActionRegion(a, p, true);
    Step();
    Step();
    EXPECT_EQ(mHits, (std::vector<std::string>{"s2 in<-a 10"}));
}

TEST(ActionRegion, ConstructionFromParameters)
{
    Params p = Base();
    p.mDimensions = Vect2(30, 40);
    p.mFullHits = 2;
    p.mReducedHits = 3;
    p.mLifeSpan = 0.75f;
    p.mFlip = true;
    const Sim::cActionRegion region(nullptr, 7, 3, kNone, p, true);
    EXPECT_EQ(region.mGUID, 7u);
    EXPECT_EQ(region.mOwnerGUID, 3u);
    EXPECT_EQ(region.mGrandOwnerGUID, 3u) << "an owner without a grand owner is its own";
    EXPECT_EQ(region.mHitsLeft, 5u);
    EXPECT_EQ(region.mTimeToLive, 0.75f);
    EXPECT_EQ(region.mCoarseRadiusSq, 625.0f);
    EXPECT_FALSE(region.mFacingRight);
    EXPECT_TRUE(region.mActive);
    EXPECT_EQ(region.mDimensions.x, 30.0f);
    EXPECT_EQ(Sim::cActionRegion(nullptr, 1, 3, 9, p, false).mGrandOwnerGUID, 9u);

    const Sim::cActionRegion empty(nullptr);
    EXPECT_EQ(empty.mGUID, kNone);
    EXPECT_EQ(empty.mOwnerGUID, kNone);
    EXPECT_FALSE(empty.mActive);
    EXPECT_EQ(empty.GetOwner(), nullptr);
}

TEST(ActionRegion, PhaseAndNthHitDescriptions)
{
    Params p = Base();
    p.mFullHits = 1;
    p.mReducedHits = 1;
    p.mNthHitDamage[2].mBaseDamage = 42;
    Sim::cActionRegion region(nullptr, 0, kNone, kNone, p, true);
    EXPECT_EQ(region.GetAppropriateDamageDesc(5).mBaseDamage, 10.0f);
    region.AddHit(5, false);  // a hit that consumes nothing keeps the phase
    EXPECT_EQ(region.GetAppropriateDamageDesc(6).mBaseDamage, 10.0f);
    region.AddHit(5, true);
    EXPECT_EQ(region.mHitsLeft, 1u);
    EXPECT_EQ(region.GetAppropriateDamageDesc(6).mBaseDamage, 5.0f);
    EXPECT_EQ(region.GetAppropriateDamageDesc(5).mBaseDamage, 42.0f) << "two earlier hits of victim 5";
    EXPECT_EQ(region.GetNumberOfTimesHitGUID(5), 2u);
    EXPECT_EQ(region.GetNumberOfTimesHitGUID(6), 0u);
    EXPECT_TRUE(region.mHitThisTick);
    region.AddHit(6, true);
    region.AddHit(7, true);
    EXPECT_EQ(region.mHitsLeft, 0u) << "never below zero";
}

TEST(ActionRegion, SnapshotRoundTripGivesIdenticalBytes)
{
    Params p = Base();
    p.mNthHitDamage[1].mBaseDamage = 3;
    p.mNthHitDamage[4].mTags.m_tags = {1, 2};
    p.mGrappleSlot = 1;
    p.mLayerOverride = -2;
    p.mIgnoreInAir = true;
    Sim::cActionRegion region(nullptr, 4, 2, 8, p, false);
    region.mCenter = Vect2(1.5f, -2);
    region.AddHit(11, true);
    region.AddHit(12, false);
    region.mNullified = {5, 6};

    std::vector<char> bytes;
    {
        Serializer out(bytes, nullptr);
        region.Serialize(out);
    }
    Sim::cActionRegion copy(nullptr);
    BinaryReaderNormal in(bytes);
    Serializer reader(in);
    copy.Serialize(reader);
    ASSERT_FALSE(reader.Failed());
    EXPECT_EQ(copy.mHitRecord.size(), 2u);
    EXPECT_EQ(copy.mParameters.mNthHitDamage.size(), 2u);
    EXPECT_EQ(copy.mNullified, (std::vector<uint32_t>{5, 6}));
    std::vector<char> again;
    {
        Serializer out(again, nullptr);
        copy.Serialize(out);
    }
    EXPECT_EQ(again, bytes);
}

}  // namespace
}  // namespace attacktest
