#pragma once

// A simulation for the cameras: the real item manager, a level of a chosen
// size, any number of players, and items with the "boss" tag.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "level/level_data.h"
#include "sim/item_world.h"
#include "sim_presentation/camera.h"
#include "sim_presentation/camera_kinds.h"

namespace CameraTest {

using ItemWorldTest::Item;

class CameraSim : public ItemWorldTest::Simulation {
public:
    Sim::cGameItem* GetCharacterByPlayerIndex(unsigned index) const override
    {
        return index < mPlayers.size() ? mPlayers[index] : nullptr;
    }
    unsigned GetPlayerCount() const override { return unsigned(mPlayers.size()); }
    GameCamera* CreateDefaultCamera(const CameraParameters& parameters) const override
    {
        ++mDefaultCameras;
        return new GameCamera(parameters);
    }

    mutable int mDefaultCameras = 0;

    std::vector<Sim::cGameItem*> mPlayers;
};

// A kind that leaves the target and zoom target alone.
class StillCamera : public Camera {
public:
    using Camera::Camera;
    void UpdateBehaviour(const Sim::cSimulation*, float) override {}
    bool ApplyProperty(eCameraProperty, float, float&) override { return false; }
    bool ProcessInputFrame(const Input::tInputFrame&) override { return false; }
    const char* GetDebugName() const override { return "StillCam"; }
};

class CameraWorld : public attrtest::AttributesEnv {
protected:
    void SetUp() override
    {
        attrtest::AttributesEnv::SetUp();
        Camera::ResetVisibleRadius();
        Write("attributes/hero.lua", "hero = { type = 'player' }");
        Write("attributes/grunt.lua", "grunt = { type = 'ai' }");
        Write("attributes/ogre.lua", "ogre = { type = 'ai', Tags = { 'boss' } }");
        mAttributes = std::make_unique<Sim::cAttributesManager>();
        Sim::cAttributesManager::s_instance = mAttributes.get();
        for (const char* name : {"hero", "grunt", "ogre"})
            ASSERT_TRUE(
                mAttributes->LoadGameItemAttributes(name, (std::string("attributes/") + name + ".lua").c_str(), false));
        mSim = std::make_unique<CameraSim>();
        // 100 x 50 tiles: 6400 x 3200 world units.
        mSim->mLevel->mWidth = 100;
        mSim->mLevel->mHeight = 50;
        mSim->Reset();
        mItems = mSim->GetGameItemManager();
    }
    void TearDown() override
    {
        mSim.reset();
        Sim::cAttributesManager::s_instance = nullptr;
        mAttributes.reset();
        attrtest::AttributesEnv::TearDown();
    }

    Item* Add(const char* name, Vect2 position, bool facingRight = true)
    {
        auto* item = static_cast<Item*>(mItems->AddGameItem(name));
        EXPECT_NE(item, nullptr) << name;
        if (!item) return nullptr;
        item->Physics()->SetPosition(position);
        item->Physics()->mFacingRight = facingRight;
        return item;
    }
    Item* AddPlayer(Vect2 position, bool facingRight = true)
    {
        Item* item = Add("hero", position, facingRight);
        if (item) {
            item->SetControllerID(Sim::eControllerID(mSim->mPlayers.size()));
            mSim->mPlayers.push_back(item);
        }
        return item;
    }

    std::unique_ptr<Sim::cAttributesManager> mAttributes;
    std::unique_ptr<CameraSim> mSim;
    Sim::cGameItemManager* mItems = nullptr;
};

}  // namespace CameraTest
