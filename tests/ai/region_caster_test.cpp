#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "level/map_collision.h"
#include "path_world_gen.h"

using namespace pathtest;

namespace {

struct sCastAnswer {
    bool mFound = false;
    const Sim::cCollisionSegment* mSegment = nullptr;
    CollisionPoint mPoint;
};

sCastAnswer TreeCast(const Sim::MapCollision& map, const Vect2& from, const Vect2& to)
{
    sCastAnswer a;
    a.mFound = map.GetFirstCollision(from, to, 0.0f, a.mSegment, a.mPoint);
    return a;
}

sCastAnswer RegionCast(const Sim::cRegionCaster& caster, const Vect2& from, const Vect2& to)
{
    sCastAnswer a;
    a.mFound = caster.GetFirstCollision(from, to, a.mSegment, a.mPoint);
    return a;
}

}  // namespace

// Casts shared over a region answer exactly as the tree does, ties between
// segments meeting at the point included, on generated levels: upright casts
// through every segment end (where two segments tie) and beside it, slanted
// casts, and casts that leave the region.
TEST(RegionCaster, AnswersAsTheTreeOnGeneratedLevels)
{
    int hits = 0, casts = 0;
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        Rng rng(seed);
        std::vector<Seg> segs = RandomPlatforms(rng, 150, 8000);
        // Slopes and a joint shared by two platforms' ends.
        segs.push_back({1000, 900, 1400, 1100});
        segs.push_back({1400, 1100, 1800, 1100});
        segs.push_back({2000, 300, 2300, 50});
        auto map = BuildCollision(segs);
        ASSERT_TRUE(map->mQuadTree);
        Sim::cRegionCaster caster(*map);
        const std::vector<AxisAlignedBox2d> regions = {
            AxisAlignedBox2d(Vect2(0, -3000), Vect2(512, 3000)),
            AxisAlignedBox2d(Vect2(1000, -1000), Vect2(1900, 1800)),
            AxisAlignedBox2d(Vect2(float(rng.Int(0, 7000)), -2500), Vect2(float(rng.Int(7000, 8000)), 2500)),
            AxisAlignedBox2d(Vect2(3000, 500), Vect2(3001, 501)),
            AxisAlignedBox2d(Vect2(-9000, -9000), Vect2(-8000, -8000)),
        };
        for (const AxisAlignedBox2d& region : regions) {
            caster.SetRegion(region);
            auto check = [&](const Vect2& from, const Vect2& to) {
                const sCastAnswer want = TreeCast(*map, from, to);
                const sCastAnswer got = RegionCast(caster, from, to);
                ++casts;
                hits += want.mFound;
                ASSERT_EQ(got.mFound, want.mFound) << from.x << "," << from.y << " -> " << to.x << "," << to.y;
                if (!want.mFound) return;
                EXPECT_EQ(got.mSegment, want.mSegment) << from.x << "," << from.y << " -> " << to.x << "," << to.y;
                EXPECT_EQ(got.mPoint.mTime, want.mPoint.mTime);
                EXPECT_EQ(got.mPoint.mPoint.x, want.mPoint.mPoint.x);
                EXPECT_EQ(got.mPoint.mPoint.y, want.mPoint.mPoint.y);
            };
            for (const Seg& s : segs) {
                for (float x : {s.x0, s.x1, s.x0 + 0.5f, s.x1 - 0.25f, (s.x0 + s.x1) / 2.0f}) {
                    const float top = std::max(s.y0, s.y1) + 40.0f;
                    check(Vect2(x, top), Vect2(x, top - 2000.0f));
                    check(Vect2(x, top - 2000.0f), Vect2(x, top));
                }
            }
            for (int i = 0; i < 300; ++i) {
                const Vect2 from(float(rng.Int(-100, 8100)), float(rng.Int(-500, 2200)));
                const Vect2 to(from.x + float(rng.Int(-300, 300)), from.y - float(rng.Int(-500, 2500)));
                check(from, to);
            }
        }
    }
    EXPECT_GT(hits, casts / 10);
}
