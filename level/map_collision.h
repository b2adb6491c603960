#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/geometry/collision_tests.h"
#include "foundation/geometry/rectangle.h"
#include "foundation/geometry/segment2d.h"
#include "foundation/maths.h"
#include "foundation/value_store.h"
#include "level/collision_segment.h"
#include "level/collision_world.h"
#include "level/loose_quadtree.h"
#include "level/platforms.h"

class BinaryReader;

namespace Sim {

// A level's static collision: its segments joined to their neighbours,
// grouped into platforms and walls and indexed by a loose quadtree, with the
// swing points, wall-run regions and shimmy tracks the physics uses.
class MapCollision : public cCollisionWorld {
public:
    // One segment as the level gave it, waiting for FinalizeCollision.
    struct sSegmentInfo {
        bool mOneSided = false;
        TagSet mTags;
        Segment2d mSegment;
    };

    struct sPoleInfo {
        int mIndex = 0;
        TagSet mTags;
        Vect2 mPosition;
    };

    std::unique_ptr<QuadTreeNode> mQuadTree;
    std::vector<sSegmentInfo> mSegmentInfos;
    std::vector<sSegmentInfo> mWallSegmentInfos;
    // Held by pointer: platforms, walls and the tree point at the segments.
    std::vector<std::unique_ptr<cCollisionSegment>> mSegments;
    std::vector<cWall> mWalls;
    std::vector<std::unique_ptr<cPlatform>> mPlatforms;
    std::vector<cRectangle> mWallRunRegions;
    std::vector<sPoleInfo> mSwingPoints;
    std::vector<ShimmyTrack> mShimmyTracks;

    MapCollision() = default;
    ~MapCollision() override;
    MapCollision(const MapCollision&) = delete;
    MapCollision& operator=(const MapCollision&) = delete;

    // Building: every AddSegment, then FinalizeCollision once, then the regions.
    void AddSegment(const Segment2d& segment, bool oneSided, const TagSet& tags);
    void FinalizeCollision();
    void AddSwingPoint(const Vect2& position);
    void AddWallRunRegion(const Vect2& a, const Vect2& b);
    // Track count, then each track's record. False, with a log line, when a
    // record is refused or the data run out; the tracks read so far stay.
    bool LoadShimmyTracks(BinaryReader& reader);

    // cCollisionWorld: a static world sits at the origin and never moves.
    Vect2 GetOffset() const override { return Vect2::Zero; }
    bool GetFirstCollision(const Vect2& from, const Vect2& to, float radius, const cCollisionSegment*& segment,
                           CollisionPoint& point) const override;
    // Whether GetFirstCollision with no radius finds a crossing: for a line
    // of sight, which needs no crossing in particular, so the first one met
    // ends the search and none is ranked.
    bool HasCollision(const Vect2& from, const Vect2& to) const;
    const cCollisionSegment* GetCollisionSegment(unsigned id) const override;
    cCollisionSegment* GetCollisionSegment(unsigned id) override;

    // Queries. Every one answers false (or nothing) before FinalizeCollision or
    // without segments, and writes its outputs only when it answers true.
    bool GetDistanceToCeiling(const Vect2& point, float& distance) const;
    bool FindGroundPoint(const Vect2& point, float margin, const cCollisionSegment*& segment, Vect2& groundPoint,
                         bool alsoAbove) const;
    bool FindWall(const Vect2& point, float margin, const cCollisionSegment*& segment, Vect2& wallPoint, bool bothSides,
                  bool rightOnly) const;
    // The first penetration met in visiting order, not necessarily the deepest.
    bool CheckPenetration(const Vect2& centre, float radius, const Vect2& direction, PenetrationDepth& depth) const;
    // Whether a flat one-way segment passes within the radius of the point.
    bool IntersectingOneWaySegment(const Vect2& point, float radius) const;
    void GetPlatformsInBounds(const Vect2& boxMin, const Vect2& boxMax, std::vector<cPlatform*>& platforms) const;
    // Null for an id that names no platform (kNoID, a negative id).
    const cPlatform* GetPlatform(int64_t id) const
    {
        return id >= 0 && uint64_t(id) < mPlatforms.size() ? mPlatforms[size_t(id)].get() : nullptr;
    }
    const cCollisionSegment* GetGroundNeighbour(bool top, const cCollisionSegment* wallSegment) const;
    const cCollisionSegment* GetWallNeighbour(bool left, const cCollisionSegment* segment) const;
    bool GetWallRunRegionIndex(unsigned& index, float margin, const Vect2& point) const;

private:
    // One segment end in a grid cell; `next` chains the cell's entries.
    struct EndGridEntry {
        uint32_t id;
        uint32_t next;
    };
    static int32_t CellOf(double v);
    static uint64_t CellKey(int32_t x, int32_t y);
    static void FindSegmentsEndingNearX(float x, const std::vector<std::pair<double, unsigned>>& xIndex,
                                        std::vector<unsigned>& indices);

    // Adds a pending segment as a new collision segment joined to every earlier one.
    void AddCollisionSegment(const sSegmentInfo& info);

    // Build-time only: the ends of the segments added so far, by unit cell.
    void ResetGrid(size_t expected);
    uint32_t* GridHead(uint64_t key, bool insert);
    std::vector<uint64_t> mGridKeys;
    std::vector<uint32_t> mGridHeads;  // first entry of each cell; kNoID where free
    size_t mGridUsed = 0;
    uint32_t mGridMissing = kNoID;
    std::vector<EndGridEntry> mEndGridEntries;
    std::vector<unsigned> mJoinCandidates;
};

// Many segment casts inside one region, as a graph build makes them: the
// segments of the tree nodes that meet the region are listed once, in walking
// order, and each cast then scans only that list. The answers are those of
// GetFirstCollision with no radius; a cast that leaves the region asks the
// map itself.
class cRegionCaster {
public:
    explicit cRegionCaster(const MapCollision& map) : mMap(map) {}

    // Lists the segments under the region, replacing the last list.
    void SetRegion(const AxisAlignedBox2d& region);
    bool GetFirstCollision(const Vect2& from, const Vect2& to, const cCollisionSegment*& segment,
                           CollisionPoint& point) const;

private:
    struct sNode {
        // The box a walk tests before it enters the node.
        AxisAlignedBox2d mBounds;
        // Index in mNodes; kNoID for the root.
        unsigned mParent;
    };
    struct sCandidate {
        const cCollisionSegment* mSegment;
        QuadTreeNode::SegmentBounds mBounds;
        // The largest coordinate of mBounds, which the box test's slack grows with.
        float mSize;
        unsigned mNode;
        // Whether the node kept boxes: without them every segment is tested.
        bool mBoxed;
    };
    bool Entered(unsigned node, const AxisAlignedBox2d& box) const;

    const MapCollision& mMap;
    AxisAlignedBox2d mRegion;
    std::vector<sNode> mNodes;
    std::vector<sCandidate> mCandidates;
};

}  // namespace Sim
