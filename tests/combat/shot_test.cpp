#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "attack_world.h"
#include "combat/shot.h"
#include "foundation/serializer.h"

namespace attacktest {
namespace {

using Util::HashI;

// --- The shape against point sampling ----------------------------------------

struct D2 {
    double x, y;
};
using Tri = std::vector<D2>;

double CrossD(D2 o, D2 a, D2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

bool InsideD(const Tri& t, D2 p)
{
    const double d1 = CrossD(t[0], t[1], p), d2 = CrossD(t[1], t[2], p), d3 = CrossD(t[2], t[0], p);
    return !((d1 < 0 || d2 < 0 || d3 < 0) && (d1 > 0 || d2 > 0 || d3 > 0));
}

// The shot's shape computed here in double from its definition: the wedge
// from the muzzle, or the quadrilateral with the muzzle's width, mirrored in x
// for a flipped shot.
std::vector<Tri> ReferenceShape(const Vect2& base, bool flip, const Sim::sShotParams& p)
{
    const double s = flip ? -1.0 : 1.0, r = p.mMaxRange, a = p.mAngle, h = double(p.mSpread) / 2.0;
    const D2 b{base.x, base.y};
    const D2 f1{b.x + s * r * std::cos(a + h), b.y + r * std::sin(a + h)};
    const D2 f2{b.x + s * r * std::cos(a - h), b.y + r * std::sin(a - h)};
    if (p.mBaseWidth <= 0) return {{b, f1, f2}};
    const double u = double(p.mBaseWidth) / 2.0, q = std::acos(0.0);
    const D2 n1{b.x + s * u * std::cos(a + q), b.y + u * std::sin(a + q)};
    const D2 n2{b.x + s * u * std::cos(a - q), b.y + u * std::sin(a - q)};
    return {{n1, f1, f2}, {n1, n2, f2}};
}

// Whether any point of a barycentric grid of `from` (n steps per side, corners
// and edges included) lies in the closed triangle `in`.
bool AnySampleInside(const Tri& from, int n, const Tri& in)
{
    for (int i = 0; i <= n; ++i)
        for (int j = 0; i + j <= n; ++j) {
            const double u = double(i) / n, v = double(j) / n, w = 1.0 - u - v;
            if (InsideD(in, {u * from[0].x + v * from[1].x + w * from[2].x, u * from[0].y + v * from[1].y + w * from[2].y}))
                return true;
        }
    return false;
}

// Distance by which two triangles are apart along their best separating edge
// normal; 0 or less when no edge normal separates them.
double Gap(const Tri& a, const Tri& b)
{
    double best = -1e300;
    for (const Tri* t : {&a, &b})
        for (int i = 0; i < 3; ++i) {
            const D2 p = (*t)[i], q = (*t)[(i + 1) % 3];
            double nx = -(q.y - p.y), ny = q.x - p.x;
            const double len = std::hypot(nx, ny);
            if (len == 0) continue;
            nx /= len, ny /= len;
            auto range = [&](const Tri& s, double& lo, double& hi) {
                lo = 1e300, hi = -1e300;
                for (const D2& v : s) {
                    const double d = v.x * nx + v.y * ny;
                    lo = std::min(lo, d), hi = std::max(hi, d);
                }
            };
            double alo, ahi, blo, bhi;
            range(a, alo, ahi);
            range(b, blo, bhi);
            best = std::max(best, std::max(blo - ahi, alo - bhi));
        }
    return best;
}

TEST(ShotShape, TriangleTestAgreesWithPointSampling)
{
    std::mt19937 rng(0x5407u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto range = [&](float lo, float hi) { return lo + (hi - lo) * unit(rng); };
    int hits = 0, misses = 0, unclear = 0, wedges = 0;
    const int kCases = 3000;
    for (int i = 0; i < kCases; ++i) {
        Sim::sShotParams p;
        p.mAngle = range(-1.5f, 1.5f);
        p.mSpread = range(0.1f, 1.5f);
        p.mMaxRange = range(50, 400);
        p.mBaseWidth = (i % 3 == 0) ? 0.0f : range(10, 150);
        const bool flip = (i % 2) == 1;
        const Vect2 base(range(-100, 100), range(-100, 100));
        const Sim::cShot shot(nullptr, kNone, base, flip, p);
        wedges += p.mBaseWidth <= 0;

        // Around the shot's reach, mostly near its sides and far edge.
        const float reach = range(0, 1.2f) * p.mMaxRange, turn = p.mAngle + range(-1, 1) * (p.mSpread / 2 + 0.4f);
        const D2 c{base.x + (flip ? -1 : 1) * reach * std::cos(turn), base.y + reach * std::sin(turn)};
        const float size = range(10, 80);
        Tri victim;
        for (int k = 0; k < 3; ++k) victim.push_back({c.x + size * (unit(rng) - 0.5), c.y + size * (unit(rng) - 0.5)});
        if (std::fabs(CrossD(victim[0], victim[1], victim[2])) < 20.0) continue;

        const std::vector<Tri> shape = ReferenceShape(base, flip, p);
        double gap = 1e300;
        for (const Tri& s : shape) gap = std::min(gap, Gap(victim, s));
        // Sampling can find nothing in shapes that an axis keeps apart.
        bool sampled = false;
        if (gap <= 0.5)
            for (const Tri& s : shape)
                sampled = sampled || AnySampleInside(victim, 40, s) || AnySampleInside(s, 200, victim);

        const bool answer = shot.TestTriangle(Vect2(float(victim[0].x), float(victim[0].y)),
                                              Vect2(float(victim[1].x), float(victim[1].y)),
                                              Vect2(float(victim[2].x), float(victim[2].y)));
        if (sampled) {
            ++hits;
            ASSERT_TRUE(answer) << "case " << i;
        } else if (gap > 0.5) {
            ++misses;
            ASSERT_FALSE(answer) << "case " << i;
        } else {
            ++unclear;
        }
    }
    std::printf("shot shape: %d hits, %d misses, %d unclear\n", hits, misses, unclear);
    EXPECT_GT(hits, kCases / 10);
    EXPECT_GT(misses, kCases / 10);
    EXPECT_LT(unclear, kCases / 50) << "too few cases decided by the sampling";
    EXPECT_GT(wedges, kCases / 4);
}

Sim::cShot ShotAtOrigin(bool flip, float angle, float baseWidth)
{
    Sim::sShotParams p;
    p.mAngle = angle;
    p.mBaseWidth = baseWidth;
    return Sim::cShot(nullptr, kNone, Vect2(), flip, p);
}

// A small triangle around a point.
bool Hits(const Sim::cShot& shot, Vect2 at)
{
    return shot.TestTriangle(at + Vect2(-4, -4), at + Vect2(4, -4), at + Vect2(0, 4));
}

TEST(ShotShape, DirectionFacingAndBaseWidth)
{
    const float a = 0.6f;
    const Vect2 up(300 * std::cos(a), 300 * std::sin(a));
    struct Case {
        const char* name;
        bool flip;
        float angle, baseWidth;
        Vect2 at;
        bool hit;
    };
    const Case cases[] = {
        {"along +x by default", false, 0, 128, {300, 0}, true},
        {"nothing behind", false, 0, 128, {-300, 0}, false},
        {"short of the far edge", false, 0, 128, {940, 0}, true},
        {"beyond the far edge, a chord at 1028 cos(pi/8)", false, 0, 128, {960, 0}, false},
        {"the wide base reaches beside the muzzle", false, 0, 128, {0, 50}, true},
        {"a pointed wedge misses beside the muzzle", false, 0, 0, {0, 50}, false},
        {"a pointed wedge still hits ahead", false, 0, 0, {300, 0}, true},
        {"left facing, angle 0: toward -x", true, 0, 128, {-300, 0}, true},
        {"left facing, angle 0: nothing toward +x", true, 0, 128, {300, 0}, false},
        {"left facing, a positive angle turns up", true, a, 0, {-up.x, up.y}, true},
        {"left facing, not down", true, a, 0, {-up.x, -up.y}, false},
        {"left facing, not mirrored back", true, a, 0, {up.x, up.y}, false},
        {"right facing, a positive angle turns up", false, a, 0, up, true},
    };
    for (const Case& c : cases) EXPECT_EQ(Hits(ShotAtOrigin(c.flip, c.angle, c.baseWidth), c.at), c.hit) << c.name;

    Vect2 t[2][3];
    ASSERT_EQ(ShotAtOrigin(false, 0, 128).GetShapeTriangles(t), 2);
    EXPECT_NEAR(t[0][0].y, 64, 1e-4);  // the muzzle's corners
    EXPECT_NEAR(t[1][1].y, -64, 1e-4);
    EXPECT_NEAR(t[0][1].x, 1028 * std::cos(0.3926991), 1e-2);  // the far corners at ± an eighth of pi
    EXPECT_NEAR(t[0][1].y, 1028 * std::sin(0.3926991), 1e-2);
    EXPECT_EQ(ShotAtOrigin(false, 0, 0).GetShapeTriangles(t), 1);
}

TEST(ShotShape, ScoreForTarget)
{
    Sim::sShotParams p;
    p.mMaxRange = 200;
    p.mSpread = 0.5f;
    const Sim::cShot shot(nullptr, kNone, Vect2(10, 0), false, p);
    EXPECT_FLOAT_EQ(shot.GetScoreForTarget(Vect2(110, 0)), 10000.0f);
    EXPECT_EQ(shot.GetScoreForTarget(Vect2(10, 0)), -1.0f) << "at the muzzle";
    EXPECT_EQ(shot.GetScoreForTarget(Vect2(-90, 0)), -1.0f) << "behind";
    EXPECT_EQ(shot.GetScoreForTarget(Vect2(250, 0)), -1.0f) << "beyond range";
    EXPECT_EQ(shot.GetScoreForTarget(Vect2(10 + 100 * std::cos(0.6f), 100 * std::sin(0.6f))), -1.0f)
        << "the whole spread counts as the half angle";
    EXPECT_GT(shot.GetScoreForTarget(Vect2(10 + 100 * std::cos(0.4f), 100 * std::sin(0.4f))), 0.0f);
}

TEST(ShotShape, SnapshotRoundTrip)
{
    Sim::sShotParams p;
    p.mOffset = Vect2(3, 4);
    p.mAngle = 0.5f;
    p.mTotalHits = 3;
    p.mBodyPartHash = HashI("gun");
    p.mDamage.mBaseDamage = 12;
    const Sim::cShot shot(nullptr, 6, Vect2(1, 2), true, p);
    std::vector<char> bytes;
    {
        Serializer out(bytes, nullptr);
        const_cast<Sim::cShot&>(shot).Serialize(out);
    }
    Sim::cShot copy(nullptr, kNone, Vect2(), false, Sim::sShotParams());
    BinaryReaderNormal in(bytes);
    Serializer reader(in);
    copy.Serialize(reader);
    ASSERT_FALSE(reader.Failed());
    EXPECT_EQ(copy.mOwner, 6u);
    EXPECT_TRUE(copy.mFlip);
    EXPECT_EQ(copy.mHitsLeft, 3);
    EXPECT_EQ(copy.cItemShot::mParams.mTotalHits, 3);
    EXPECT_EQ(copy.cItemShot::mParams.mAngle, 0.5f);
    std::vector<char> again;
    {
        Serializer out(again, nullptr);
        copy.Serialize(out);
    }
    EXPECT_EQ(again, bytes);
}

// --- Shots in a stepped world --------------------------------------------------

class ShotWorld : public World {
protected:
    // Fires during the next step's item updates, as the "spawnShot" action would.
    void FireNextStep(ArenaItem* shooter, const Sim::sShotParams& params)
    {
        const int step = mStep + 1;
        shooter->State()->mScript = [this, shooter, params, step](float) {
            if (mStep == step) mCombat->AddShot(shooter->GetGUID(), params);
        };
    }
};

TEST_F(ShotWorld, TheMuzzleComesFromTheNamedSymbolOrTheBody)
{
    struct Case {
        const char* name;
        bool facingRight;
        bool symbol;
        Vect2 muzzle;
    };
    const Case cases[] = {
        {"body, facing right", true, false, {110, 55}},
        {"body, facing left", false, false, {90, 55}},
        {"symbol, facing right", true, true, {310, 405}},
        {"symbol, facing left", false, true, {290, 405}},
    };
    for (const Case& c : cases) {
        ResetWorld();
        ArenaItem* s = Add("s", "fighter", Vect2(100, 50), c.facingRight, 1);
        if (c.symbol) s->State()->mNamedPositions[HashI("gun")] = Vect2(300, 400);
        Sim::sShotParams p;
        p.mOffset = Vect2(10, 5);
        p.mBodyPartHash = HashI("gun");
        mCombat->AddShot(s->GetGUID(), p);
        ASSERT_EQ(mCombat->GetShots().size(), 1u) << c.name;
        const Sim::cShot& shot = *mCombat->GetShots()[0];
        EXPECT_EQ(shot.mBasePos.x, c.muzzle.x) << c.name;
        EXPECT_EQ(shot.mBasePos.y, c.muzzle.y) << c.name;
        EXPECT_EQ(shot.mFlip, !c.facingRight) << c.name;
        EXPECT_EQ(shot.mOwner, s->GetGUID());
    }
}

TEST_F(ShotWorld, VictimsAreServedNearestFirstWithinTheBudget)
{
    struct Victim {
        const char* label;
        const char* type;
        float x;
    };
    struct Case {
        const char* name;
        int totalHits;
        std::vector<Victim> victims;  // added in this order: GUIDs do not decide
        std::vector<std::string> hits;
    };
    const Case cases[] = {
        {"defaults: the nearest victim that consumes hits",
         1,
         {{"far", "fighter", 300}, {"mid", "fighter", 200}, {"near", "fighter", 100}},
         {"s1 near<-s shot"}},
        {"three hits pass through any number of non-consumers",
         3,
         {{"g5", "ghost", 500}, {"g4", "ghost", 400}, {"g3", "ghost", 300}, {"g2", "ghost", 200}, {"g1", "ghost", 100}},
         {"s1 g1<-s shot", "s1 g2<-s shot", "s1 g3<-s shot", "s1 g4<-s shot", "s1 g5<-s shot"}},
        {"only consumers spend the budget",
         2,
         {{"f5", "fighter", 500}, {"f4", "fighter", 400}, {"g3", "ghost", 300}, {"f2", "fighter", 200},
          {"g1", "ghost", 100}},
         {"s1 g1<-s shot", "s1 f2<-s shot", "s1 g3<-s shot", "s1 f4<-s shot"}},
        {"a budget of 0 serves nobody", 0, {{"near", "fighter", 100}}, {}},
    };
    for (const Case& c : cases) {
        ResetWorld();
        ArenaItem* s = Add("s", "fighter", Vect2(), true, 1);
        for (const Victim& v : c.victims) Add(v.label, v.type, Vect2(v.x, 0));
        Sim::sShotParams p;
        p.mTotalHits = c.totalHits;
        FireNextStep(s, p);
        Step();
        EXPECT_EQ(mHits, c.hits) << c.name;
    }
}

TEST_F(ShotWorld, ABlockingVictimCostsTheBudgetAndTheShotGoesOnToTheWall)
{
    struct Case {
        const char* name;
        bool blockerFacesMuzzle;
        std::vector<std::string> hits;
        bool blockedEvent;
        bool wallEvent;
    };
    const Case cases[] = {
        {"facing the muzzle: blocked, budget spent, wall traced", true, {}, true, true},
        {"facing away: the tag does not help", false, {"s1 b<-s shot"}, false, false},
    };
    for (const Case& c : cases) {
        ResetWorld();
        SetLevel({{Vect2(600, -100), Vect2(600, 100)}});  // a wall facing -x
        ArenaItem* s = Add("s", "fighter", Vect2(), true, 1);
        ArenaItem* b = Add("b", "fighter", Vect2(100, 0), !c.blockerFacesMuzzle);
        b->State()->mTags.insert(HashI("blockingshot"));
        Add("behind", "fighter", Vect2(200, 0));
        FireNextStep(s, Sim::sShotParams());
        Step();
        EXPECT_EQ(mHits, c.hits) << c.name;
        const auto& events = b->State()->mEvents;
        EXPECT_EQ(std::count(events.begin(), events.end(), HashI("blockedshot")), c.blockedEvent ? 1 : 0) << c.name;
        const bool wall = std::any_of(mGenericEvents.begin(), mGenericEvents.end(),
                                      [](const Generic& g) { return g.mHash == HashI("shootwall"); });
        EXPECT_EQ(wall, c.wallEvent) << c.name;
    }
}

TEST_F(ShotWorld, MissesRaiseGroundWallAndCeilingEvents)
{
    constexpr float kHalfPi = 1.5707964f;
    struct Case {
        const char* name;
        bool facingRight;
        float angle;
        const char* event;  // null: none
        Vect2 at;
        bool flag;  // the surface faces -x
    };
    const Case cases[] = {
        {"down to the floor", true, -kHalfPi, "shootground", {0, -100}, false},
        {"ahead to the wall", true, 0, "shootwall", {500, 0}, true},
        {"up to the ceiling", true, kHalfPi, "shootceiling", {0, 100}, false},
        {"left, where the room is open", false, 0, nullptr, {}, false},
    };
    for (const Case& c : cases) {
        ResetWorld();
        SetLevel({{Vect2(-2000, -100), Vect2(2000, -100)},  // floor
                  {Vect2(2000, 100), Vect2(-2000, 100)},    // ceiling
                  {Vect2(500, -99), Vect2(500, 99)}});      // wall facing -x
        ArenaItem* s = Add("s", "fighter", Vect2(), c.facingRight, 1);
        Sim::sShotParams p;
        p.mAngle = c.angle;
        FireNextStep(s, p);
        Step();
        if (!c.event) {
            EXPECT_TRUE(mGenericEvents.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(mGenericEvents.size(), 1u) << c.name;
        EXPECT_EQ(mGenericEvents[0].mHash, HashI(c.event)) << c.name;
        EXPECT_NEAR(mGenericEvents[0].mPosition.x, c.at.x, 0.01) << c.name;
        EXPECT_NEAR(mGenericEvents[0].mPosition.y, c.at.y, 0.01) << c.name;
        EXPECT_EQ(mGenericEvents[0].mFlag, c.flag) << c.name;
    }
}

TEST_F(ShotWorld, TheShotsOwnFilter)
{
    ArenaItem* s = Add("s", "fighter", Vect2(), true, 1);
    ArenaItem* mate = Add("mate", "fighter", Vect2(100, 0), true, 1);
    ArenaItem* foe = Add("foe", "fighter", Vect2(100, 0), true, 2);
    ArenaItem* heldByShooter = Add("held", "fighter", Vect2(100, 0));
    heldByShooter->Grapple()->mGrappler = s->GetGUID();
    ArenaItem* heldByOther = Add("held2", "fighter", Vect2(100, 0));
    heldByOther->Grapple()->mGrappler = 999;
    ArenaItem* shield = Add("shield", "fighter", Vect2(100, 0));
    shield->Grapple()->mGrappler = 999;
    shield->State()->mTags.insert(HashI("MEATSHIELD"));
    ArenaItem* armoured = Add("armoured", "fighter", Vect2(100, 0));
    armoured->Combat()->mInvulnerabilityList.m_tags = {HashI("bullet")};
    ArenaItem* far = Add("far", "fighter", Vect2(1300, 0));
    mSim->SetBounds(Vect2(-1000, -1000), Vect2(1000, 1000));

    const TagSet bullet = [] {
        TagSet t;
        t.m_tags = {HashI("bullet")};
        return t;
    }();
    const TagSet breaker = [] {
        TagSet t;
        t.m_tags = {HashI("grapplebreak")};
        return t;
    }();
    struct Case {
        const char* name;
        uint32_t shooter;
        int totalHits;
        bool ownTeam;
        TagSet tags;
        cGameItem* item;
        bool canHit;
    };
    const uint32_t gone = 12345;
    const Case cases[] = {
        {"never the shooter", s->GetGUID(), 1, true, {}, s, false},
        {"not the shooter's team", s->GetGUID(), 1, false, {}, mate, false},
        {"the team with can-hit-own-team", s->GetGUID(), 1, true, {}, mate, true},
        {"another team", s->GetGUID(), 1, false, {}, foe, true},
        {"a budget of 0 refuses everyone", s->GetGUID(), 0, false, {}, foe, false},
        {"never the shooter's grapplee", s->GetGUID(), 1, false, breaker, heldByShooter, false},
        {"another's grapplee without grapplebreak", s->GetGUID(), 1, false, {}, heldByOther, false},
        {"another's grapplee with grapplebreak", s->GetGUID(), 1, false, breaker, heldByOther, true},
        {"a meat shield", s->GetGUID(), 1, false, {}, shield, true},
        {"immune to the damage's tags", s->GetGUID(), 1, false, bullet, armoured, false},
        {"other damage hurts the immune", s->GetGUID(), 1, false, breaker, armoured, true},
        {"far outside the bounds", s->GetGUID(), 1, false, {}, far, false},
        {"a shooter that is gone imposes no team", gone, 1, false, {}, mate, true},
    };
    for (const Case& c : cases) {
        Sim::sShotParams p;
        p.mTotalHits = c.totalHits;
        p.mCanHitOwnTeam = c.ownTeam;
        p.mDamage.mTags = c.tags;
        const Sim::cShot shot(mSim.get(), c.shooter, Vect2(), false, p);
        EXPECT_EQ(shot.CanHitObject(*c.item), c.canHit) << c.name;
    }
}

}  // namespace
}  // namespace attacktest
