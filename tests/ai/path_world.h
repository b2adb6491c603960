#pragma once

// Small levels for the pathfinder tests and benchmark: segments through the
// real collision build, a simulation holding only the pathfinder, and the
// level's bounds from its size in 64-unit cells.

#include <memory>
#include <vector>

#include "ai/pathfinder.h"
#include "level/level_data.h"
#include "level/map_collision.h"
#include "sim/simulation.h"

namespace pathtest {

struct Seg {
    float x0, y0, x1, y1;
    bool oneWay = false;
};

// Floors left to right; a wall drawn upward faces left (-x), downward faces right.
inline Seg Floor(float x0, float x1, float y, bool oneWay = false)
{
    return {x0, y, x1, y, oneWay};
}
inline Seg Wall(float x, float fromY, float toY)
{
    return {x, fromY, x, toY};
}
inline Seg Ceiling(float x0, float x1, float y)
{
    return {x1, y, x0, y};
}

inline std::unique_ptr<Sim::MapCollision> BuildCollision(const std::vector<Seg>& segs)
{
    auto map = std::make_unique<Sim::MapCollision>();
    for (const Seg& s : segs) map->AddSegment(Segment2d(Vect2(s.x0, s.y0), Vect2(s.x1, s.y1)), s.oneWay, {});
    map->FinalizeCollision();
    return map;
}

class PathWorld : public Sim::cSimulation {
public:
    explicit PathWorld(const std::vector<Seg>& segs, int widthCells = 80, int heightCells = 40)
        : cSimulation(nullptr), mMap(BuildCollision(segs)), mData(std::make_shared<Sim::LevelData>())
    {
        mData->mMapCollision = mMap.get();
        mData->mWidth = widthCells;
        mData->mHeight = heightCells;
        SetLevelData(mData);
        Reset();
    }
    ~PathWorld() override { PurgeComponents(); }

    AI::cPathfinder& Pathfinder() { return *GetComponent<AI::cPathfinder>(); }
    const Sim::MapCollision& Map() const { return *mMap; }

    GameCamera* CreateDefaultCamera(const CameraParameters&) const override { return nullptr; }
    Sim::cGameItem* CreateGameSpecificGameItem() override { return nullptr; }
    void CreateComponents() override
    {
        PurgeComponents();
        AddComponent<AI::cPathfinder>();
    }
    void SetCharacterPlayerID(Sim::cGameItem*, int, bool) override {}
    Sim::cGameItem* GetCharacterByPlayerID(int) const override { return nullptr; }
    Sim::cGameItem* GetCharacterByPlayerIndex(unsigned) const override { return nullptr; }
    unsigned GetPlayerCount() const override { return 0; }

private:
    std::unique_ptr<Sim::MapCollision> mMap;
    std::shared_ptr<Sim::LevelData> mData;
};

// The x of every node of a platform, in list order.
inline std::vector<float> NodeXs(const AI::cPathfinder& pf, unsigned platform)
{
    std::vector<float> xs;
    for (const AI::sNavNode* n : pf.GetPlatformNodes(platform)) xs.push_back(n->mPos.x);
    return xs;
}

// The first node of a platform at x (within a hundredth), or null.
inline const AI::sNavNode* NodeAt(const AI::cPathfinder& pf, unsigned platform, float x)
{
    for (const AI::sNavNode* n : pf.GetPlatformNodes(platform))
        if (n->mPos.x > x - 0.01f && n->mPos.x < x + 0.01f) return n;
    return nullptr;
}

// A jumper that reaches about 191 units up and steers 300 units/s in the air.
inline AI::sPathingCaps Jumper(float fallHeight = 600.0f)
{
    AI::sPathingCaps caps;
    caps.mCanJump = true;
    caps.mJumpSpeed = 600.0f;
    caps.mJumpAngle = 1.0471976f;
    caps.mAirControlVelocity = 300.0f;
    caps.mMaxFallDownHeight = fallHeight;
    return caps;
}

}  // namespace pathtest
