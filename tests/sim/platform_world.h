#pragma once

// Small collision worlds for the simulation's collision tests: the level's
// static collision as full-width horizontal lines, and moving platform templates.

#include <memory>
#include <string>
#include <vector>

#include "foundation/geometry/segment2d.h"
#include "foundation/hash.h"
#include "level/map_collision.h"
#include "level/moving_platform.h"
#include "level/moving_platform_path.h"

namespace SimTest {

struct HLine {
    float y;
    float normalY;  // 1: a floor (drawn left to right), -1: a ceiling
};

// Each line runs from x -1000 to 1000; segments are only hit from their normal's side.
inline std::unique_ptr<Sim::MapCollision> MakeLines(const std::vector<HLine>& lines)
{
    auto map = std::make_unique<Sim::MapCollision>();
    for (const HLine& line : lines) {
        const Vect2 left(-1000.0f, line.y), right(1000.0f, line.y);
        map->AddSegment(line.normalY > 0.0f ? Segment2d(left, right) : Segment2d(right, left), false, TagSet{});
    }
    map->FinalizeCollision();
    return map;
}

// A platform template: a one-way top 2 steps wide (or a bar 2 by 1) at `base`,
// moving by `movement` over one second, then back. Its look and path are
// named after its shape and place, as the level loader would name them.
inline Sim::cMovingPlatform MakePlatform(const Vect2& base, const Vect2& movement, bool startEnabled,
                                         const char* tags = "", bool bar = false)
{
    Sim::cMovingPlatform p;
    const std::string look = bar ? "platform_bar" : "platform_plank";
    p.SetVisualizerHash(Util::HashI(look.c_str()));
    if (bar)
        p.GenerateBar(2, 1);
    else
        p.GenerateOneWay(2);
    Sim::cMovingPlatformPath path;
    path.AddPathSeg(Sim::cMovingPlatformPathSegment::CreateLinearPath(movement, 1.0f));
    path.mName = look + "@" + std::to_string(int(base.x)) + "," + std::to_string(int(base.y));
    p.SetPath(path);
    p.mBasePosition = base;
    p.mStartEnabled = startEnabled;
    p.mTags.LoadFromString(tags);
    return p;
}

}  // namespace SimTest
