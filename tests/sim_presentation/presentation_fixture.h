#pragma once

// A test simulation with a game item manager, a level and a settable clock
// and player count, and an effect system whose effects are made in code.

#include <memory>
#include <string>
#include <vector>

#include "../sim/test_game_item.h"
#include "../sim/test_simulation.h"
#include "foundation/hash.h"
#include "fx/fx_group_nodes.h"
#include "fx/fx_manager.h"
#include "level/level_data.h"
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

// A real FX manager, installed for the test's life, whose effects are made
// in code: E(n) is the id of the effect named "fx<n>" (made on first use),
// which lives for `lifeTime` seconds (negative: until removed). kDead names
// no effect, so its spawns are dead.
class Effects {
public:
    static constexpr unsigned kDead = 0xDEADu;

    Effects() { FX::FXManager::s_instance = &mManager; }
    ~Effects() { FX::FXManager::s_instance = nullptr; }
    Effects(const Effects&) = delete;
    Effects& operator=(const Effects&) = delete;

    unsigned E(int n)
    {
        const std::string name = "fx" + std::to_string(n);
        const unsigned id = Util::HashI(name.c_str());
        if (!mManager.GetObjectDataPtr(id)) {
            auto data = std::make_unique<FX::FXObjectData>(name);
            auto root = std::make_unique<FX::FXRootNode>();
            // Mode 0 lives while its normalised time is at most 1; mode 2 forever.
            root->mLifeMode = mLifeTime < 0.0f ? FX::FXNode::kLoop : FX::FXNode::kOnce;
            root->mDuration = mLifeTime < 0.0f ? 1.0f : mLifeTime;
            data->SetRoot(std::move(root));
            mManager.AddFX(id, std::move(data));
        }
        return id;
    }
    FX::FXObject SpawnFX(unsigned id, const FX::FXSpawnParams& params) { return mManager.SpawnFX(id, params); }

    FX::FXManager mManager;
    float mLifeTime = -1.0f;
};

// Where an effect draws now: its path position at its effect time, else its spawn position.
inline Vect2 Position(const FX::FXObject& fx)
{
    Mat4 m = fx.m_spawnParams.m_xform;
    fx.GetDynamicParams().GetXform(fx.GetEffectTime(), m);
    return Vect2(m(0, 3), m(1, 3));
}

}  // namespace PresentationTest
