#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/geometry/collision_tests.h"
#include "foundation/maths.h"
#include "foundation/serializer.h"
#include "foundation/value_store.h"
#include "level/collision_segment.h"
#include "level/collision_world.h"
#include "level/moving_platform_path.h"
#include "presentation/replay_packet.h"

namespace Sim {

class cSimulation;

// A small collision world carried along a path. Its segments stay in local
// coordinates; queries are shifted into its frame instead.
class cMovingPlatform : public cCollisionWorld, public cSerializerAble {
public:
    cSimulation* mSimulation = nullptr;
    Vect2 mBasePosition;
    Vect2 mPathOffset;
    Vect2 mLastPathOffset;
    unsigned mID = kNoID;
    bool mPaused = false;
    std::vector<cCollisionSegment> mSegments;
    Vect2 mBBMin;
    Vect2 mBBMax;
    cMovingPlatformPath mPath;
    float mMaxRadSq = 0.0f;
    uint32_t mVisualizerHash = 0;
    TagSet mTags;
    bool mStartEnabled = false;

    cMovingPlatform() = default;
    cMovingPlatform(cSimulation* simulation, unsigned id) : mSimulation(simulation), mID(id) {}
    cMovingPlatform(const cMovingPlatform&) = default;
    cMovingPlatform& operator=(const cMovingPlatform&) = default;
    ~cMovingPlatform() override = default;

    void SetVisualizerHash(unsigned hash) { mVisualizerHash = hash; }
    // Shapes, in width steps of 64 units centred on the origin and height
    // steps of 64 units below it.
    void GenerateBar(unsigned width, unsigned height);
    void GenerateOneWay(unsigned width);
    void AddSegment(const cCollisionSegment& segment);
    // Copies the path, starts it forwards and moves to its start.
    void SetPath(const cMovingPlatformPath& path);

    void Initialize(cSimulation* simulation);
    // Names the collision world of every segment; mID stays.
    void SetID(unsigned id);
    void Update(float dt);
    void FillOutReplayPacket(Replay::sBasicItemReplayPacket& packet) const;

    // cCollisionWorld. Hits are reported in the platform's local coordinates.
    Vect2 GetOffset() const override { return mBasePosition + mPathOffset; }
    Vect2 GetMovement() const override { return mPathOffset - mLastPathOffset; }
    Vect2 GetSpeed() const override { return mPath.GetCurrentSpeed(); }
    bool GetFirstCollision(const Vect2& from, const Vect2& to, float radius, const cCollisionSegment*& segment,
                           CollisionPoint& point) const override;
    const cCollisionSegment* GetCollisionSegment(unsigned id) const override;
    cCollisionSegment* GetCollisionSegment(unsigned id) override;

    void Serialize(Serializer& s) override;
};

}  // namespace Sim
