#pragma once

// Builds a level's static collision in code, for tests and benchmarks that
// need a few floors, walls, poles or tracks. Segments are only hit from the
// side their normal faces: the direction turned a quarter turn toward +y, so
// a floor runs left to right, a wall facing left runs upward and a wall
// facing right runs downward. Joins come from touching ends, as a loaded
// level's do; SetJoins replaces them where a test needs another kind.

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "foundation/geometry/segment2d.h"
#include "foundation/maths.h"
#include "foundation/value_store.h"
#include "level/collision_segment.h"
#include "level/map_collision.h"

namespace test_support {

class LevelBuilder {
public:
    LevelBuilder& Segment(Vect2 a, Vect2 b, const char* tags = "", bool oneWay = false)
    {
        TagSet set;
        set.LoadFromString(tags);
        mMap->AddSegment(Segment2d(a, b), oneWay, set);
        return *this;
    }
    // Consecutive segments through the points.
    LevelBuilder& Chain(std::initializer_list<Vect2> points, const char* tags = "")
    {
        const Vect2* previous = nullptr;
        for (const Vect2& p : points) {
            if (previous) Segment(*previous, p, tags);
            previous = &p;
        }
        return *this;
    }
    LevelBuilder& Floor(float x0, float x1, float y, const char* tags = "")
    {
        return Segment(Vect2(x0, y), Vect2(x1, y), tags);
    }
    LevelBuilder& OneWayFloor(float x0, float x1, float y) { return Segment(Vect2(x0, y), Vect2(x1, y), "", true); }
    // A wall from bottom to top at x whose face looks left (-1) or right (+1).
    LevelBuilder& Wall(float x, float bottom, float top, int facing, const char* tags = "")
    {
        return facing < 0 ? Segment(Vect2(x, bottom), Vect2(x, top), tags) : Segment(Vect2(x, top), Vect2(x, bottom), tags);
    }
    LevelBuilder& Ceiling(float x0, float x1, float y) { return Segment(Vect2(x1, y), Vect2(x0, y)); }
    LevelBuilder& Pole(Vect2 p)
    {
        mPoles.push_back(p);
        return *this;
    }
    LevelBuilder& WallRunRegion(Vect2 a, Vect2 b)
    {
        mRegions.push_back({a, b});
        return *this;
    }
    // A shimmy track through the points; every segment carries the tags.
    LevelBuilder& ShimmyTrack(std::initializer_list<Vect2> points, const char* tags = "")
    {
        Sim::ShimmyTrack track;
        TagSet set;
        set.LoadFromString(tags);
        const Vect2* previous = nullptr;
        for (const Vect2& p : points) {
            if (previous) track.mSegments.push_back({set, Segment2d(*previous, p), *previous, p});
            previous = &p;
        }
        mTracks.push_back(std::move(track));
        return *this;
    }

    // Joins the segments, then adds poles, regions and tracks. The builder is spent.
    std::unique_ptr<Sim::MapCollision> Build()
    {
        mMap->FinalizeCollision();
        for (const Vect2& p : mPoles) mMap->AddSwingPoint(p);
        for (const auto& r : mRegions) mMap->AddWallRunRegion(r.first, r.second);
        for (auto& t : mTracks) mMap->mShimmyTracks.push_back(std::move(t));
        return std::move(mMap);
    }

private:
    std::unique_ptr<Sim::MapCollision> mMap = std::make_unique<Sim::MapCollision>();
    std::vector<Vect2> mPoles;
    std::vector<std::pair<Vect2, Vect2>> mRegions;
    std::vector<Sim::ShimmyTrack> mTracks;
};

// Replaces the joins at one end of a built segment.
inline void SetJoins(Sim::MapCollision& map, unsigned id, bool atEnd, std::vector<Sim::sNeighbourInfo> joins)
{
    Sim::cCollisionSegment* segment = map.GetCollisionSegment(id);
    if (!segment) return;
    (atEnd ? segment->mEndNeighbours : segment->mStartNeighbours) = std::move(joins);
}

// The id of the first segment from a to b (either way round); kNoID if none.
inline unsigned FindSegment(const Sim::MapCollision& map, Vect2 a, Vect2 b)
{
    auto near = [](Vect2 p, Vect2 q) { return (p - q).LengthSquared() < 1e-4f; };
    for (const auto& s : map.mSegments) {
        const Segment2d& g = s->mSegment;
        if ((near(g.mStart, a) && near(g.mEnd, b)) || (near(g.mStart, b) && near(g.mEnd, a))) return s->mID;
    }
    return Sim::kNoID;
}

}  // namespace test_support
