#pragma once

// The brain's mover. Each step the thinkers say where the enemy should go
// (a platform, a spot on a platform with a facing, or only a facing); scripts
// may also queue waypoints. Update asks the pathfinder for a path when one is
// needed, follows it transition by transition, and writes the result into the
// brain's controls, steering the physics object directly in the air.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ai/path.h"
#include "ai_caps/pathing_caps.h"
#include "foundation/maths.h"
#include "foundation/serializer.h"

class cStringBuilder;

namespace Sim {
class cGameItem;
class cItemPhysics;
class cPlatform;
}  // namespace Sim

namespace AI {

class cPathfinder;
struct sAIControls;

class cLocomotor : public cSerializerAble {
public:
    // Results of Update and of its steps.
    static constexpr int kNothing = 1;
    static constexpr int kMoving = 2;
    static constexpr int kArrived = 3;

    static constexpr unsigned kNone = 0xFFFFFFFFu;

    // Where the thinkers want the item to go in this step.
    struct sBehaviourDest : public cSerializerAble {
        void Reset() { *this = sBehaviourDest(); }
        void Serialize(Serializer& s) override;

        bool mValid = false;
        unsigned mPlatform = kNone;
        bool mCareAboutPosition = false;
        bool mFacingOnly = false;
        float mPosition = 0.0f;
        bool mFacing = false;  // true faces right
    };

    struct sWayPoint : public cSerializerAble {
        void Serialize(Serializer& s) override;

        Vect2 mPosition;                   // the point given
        unsigned mTargetPlatform = kNone;  // platform of the ground below it
        unsigned mSuccessEvent = 0;        // raised on arrival; 0 for none

        // Bytes of one serialised waypoint.
        static constexpr size_t kSerializedSize = 16;
    };

    explicit cLocomotor(Sim::cGameItem* owner);
    ~cLocomotor() override;
    cLocomotor(const cLocomotor&) = delete;
    cLocomotor& operator=(const cLocomotor&) = delete;

    // Set-up.
    void GeneratePathCaps();

    // Orders from the thinkers; nothing moves until Update.
    void PreFrame() { mBehaviourDest.mValid = false; }
    void GoToPlatform(unsigned platform);
    void GoToPlatformPos(unsigned platform, float t, float offset, bool faceRight);
    void FacePoint(const Vect2& point);

    // Waypoints.
    bool AddWayPoint(const Vect2& point, unsigned successEvent);
    void ClearWayPoints() { mWayPoints.clear(); }
    unsigned GetDestPlatform() const;

    // Queries for the thinkers.
    bool CanDefinitelyNotGetToPlatform(unsigned platform);
    bool CanGetToPlatform(unsigned platform, bool roundTrip);

    // Each step.
    int Update();
    void Reset();
    void GetDebugString(cStringBuilder& out) const;
    // Kept by pointer, not copied: every step sets one, and each is a
    // literal that lives as long as the program.
    void SetDebugString(const char* text) { mDebugText = text ? text : ""; }
    void GoForward();
    void GoBack();
    void DebugRender() const {}

    void Serialize(Serializer& s) override;

    // Access for the brain, its thinkers and tests.
    const sBehaviourDest& GetBehaviourDest() const { return mBehaviourDest; }
    const std::vector<sWayPoint>& GetWayPoints() const { return mWayPoints; }
    const cPath& GetPath() const { return *mPath; }
    const sPathingCaps& GetCaps() const { return mCaps; }
    std::string_view GetDebugText() const { return mDebugText; }
    cPathfinder* GetPathfinder() const { return mPathfinder; }

    // The steps of Update, public so that the thinkers may use them.
    int WalkToPoint(float x);
    void DoJump();
    void DoAirControlDirection(bool right);
    void DoAirControlTarget(const Vect2& target, unsigned platform);

private:
    bool FindPath();
    int FollowPath();
    // One transition; kNextTransition when it was finished and the next one is due.
    static constexpr int kNextTransition = 0;
    int FollowPathStep();
    void FinishWaypoint(bool success);

    sAIControls* GetControls() const;
    Sim::cItemPhysics* GetPhysics() const;
    const Sim::cPlatform* GetPlatform(unsigned platform) const;
    unsigned GetItemPlatform() const;
    bool HasTag(uint32_t tag) const;

    cPathfinder* mPathfinder = nullptr;
    std::unique_ptr<cPath> mPath;
    sPathingCaps mCaps;
    sBehaviourDest mBehaviourDest;
    std::vector<sWayPoint> mWayPoints;
    Sim::cGameItem* mOwner = nullptr;
    const char* mDebugText = "";
};

}  // namespace AI
