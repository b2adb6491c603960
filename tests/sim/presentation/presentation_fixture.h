#pragma once

// A test simulation with a game item manager, a level and a settable clock
// and player count, and a recording fake of the effect system.

#include <memory>
#include <vector>

#include "../test_game_item.h"
#include "../test_simulation.h"
#include "level/level_data.h"
#include "render/fx/fx_manager.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"

namespace PresentationTest {

class Simulation : public SimTest::TestSimulation {
public:
    Simulation()
    {
        mItems = Add<Sim::cGameItemManager>();
        mLevel = std::make_shared<Sim::LevelData>();
        SetLevelData(mLevel);
    }
    unsigned GetPlayerCount() const override { return mPlayers; }
    void SetTick(uint32_t tick) { mSimTime.mTick = tick; }

    SimTest::TestItem* AddItem(uint32_t guid, Vect2 position, bool facingRight = true)
    {
        auto item = std::make_unique<SimTest::TestItem>(this, guid);
        item->AddPhysics(position, facingRight);
        item->mActivated = true;  // on the active list without an activation pass
        return static_cast<SimTest::TestItem*>(mItems->AdoptGameItem(std::move(item)));
    }

    Sim::cGameItemManager* mItems;
    std::shared_ptr<Sim::LevelData> mLevel;
    unsigned mPlayers = 1;
};

// Spawns an effect whose id and name are the name hash; kDead spawns a dead one.
class FakeFXManager : public FX::FXManager {
public:
    static constexpr unsigned kDead = 0xDEADu;

    FX::FXObject SpawnFX(unsigned nameHash, const FX::FXSpawnParams& params) override
    {
        FX::FXObject fx;
        if (nameHash == kDead) return fx;
        fx.m_FXID = nameHash;
        fx.mData.mNameHash = nameHash;
        fx.m_spawnParams = params;
        fx.m_lifeTime = mLifeTime;
        return fx;
    }
    Vect2 CalculateParallaxShift(const Vect2& layerSize, float factor, const Vect2& levelSize,
                                 const Vect2& viewPosition, const Vect2& viewSize, Vect2& scale) const override
    {
        mCalls.push_back({layerSize, factor, levelSize, viewPosition, viewSize});
        scale = mScale;
        return mShift;
    }

    struct Call {
        Vect2 layerSize;
        float factor;
        Vect2 levelSize, viewPosition, viewSize;
    };
    mutable std::vector<Call> mCalls;
    Vect2 mShift{0.0f, 0.0f};
    Vect2 mScale{1.0f, 1.0f};
    float mLifeTime = -1.0f;
};

}  // namespace PresentationTest
