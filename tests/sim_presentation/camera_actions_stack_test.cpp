// Camera actions run against the real camera stack.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "camera_world.h"
#include "foundation/command_line.h"
#include "foundation/lua/lua_object.h"
#include "sim_presentation/camera_manager.h"
#include "sim_presentation/rail_camera.h"
#include "stategraph/actions_camera.h"

namespace {

using Reader = Sim::SimAction* (*)(LuaObject&, Sim::LevelResourceTracker*);

std::unique_ptr<Sim::SimAction> Parse(Reader reader, const std::string& table)
{
    LuaObject lua;
    lua.NewState(nullptr);
    EXPECT_TRUE(lua.DoString(("action = " + table).c_str())) << table;
    EXPECT_TRUE(lua.PushTable("action"));
    std::unique_ptr<Sim::SimAction> action(reader(lua, nullptr));
    lua.PopTable();
    return action;
}

class CameraActionsOnTheStack : public CameraTest::CameraWorld {
protected:
    void TearDown() override
    {
        mManager.reset();
        CommandLineParser::Shutdown();
        CameraTest::CameraWorld::TearDown();
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& info : mManager->GetCameras())
            names.push_back(std::string(info.mCamera->GetDebugName()) + ":" + std::to_string(info.mID));
        return names;
    }

    std::unique_ptr<CameraManager> mManager;
};

TEST_F(CameraActionsOnTheStack, PushesPopsAndKeepsItsOwnRail)
{
    auto* player = AddPlayer(Vect2(2000, 1000));
    mManager = std::make_unique<CameraManager>(mSim.get());
    const Sim::Context level(*mSim);
    const Sim::Context item(*player);

    {
        // The stack copies the nodes, so the rail outlives the action that lent them.
        auto rail = Parse(&Sim::cPushRailCameraAction::ParseLua,
                          "{ id = 2, ease_predefined = 2, node0 = { position = { 0, 1000 } },"
                          "  node1 = { position = { 4000, 1000 } } }");
        rail->Do(level);
    }
    for (int i = 0; i < 30; ++i) mManager->Update(1.0f / 60.0f);
    ASSERT_NE(dynamic_cast<const RailCamera*>(mManager->GetActiveCamera()), nullptr);
    // The rail runs along y = 1000 through the player.
    EXPECT_NEAR(mManager->GetActiveCamera()->GetEye().y, 1000.0f, 1.0f);

    Parse(&Sim::cPushFollowCameraAction::ParseLua, "{ id = 3, symbol = 'head', zoom = 0.9 }")->Do(item);
    Parse(&Sim::cPushFollowCameraAction::ParseLua, "{ id = 4 }")->Do(level);  // no target: nothing
    Parse(&Sim::cPushBossCameraAction::ParseLua, "{ id = 5, tag = 'boss' }")->Do(level);
    EXPECT_EQ(Names(), (std::vector<std::string>{"GameCam:0", "RailCam:2", "FollowCam:3", "BossCam:5"}));

    Parse(&Sim::cPopCameraAction::ParseLua, "{ id = 2 }")->Do(level);
    Parse(&Sim::cPopCameraAction::ParseLua, "{ id = 5 }")->Do(level);
    EXPECT_EQ(Names(), (std::vector<std::string>{"GameCam:0", "FollowCam:3"}));

    Parse(&Sim::cCameraShakeAction::ParseLua, "{ shake = 1, duration = 1, magnitude = 8, speed = 0.1 }")->Do(level);
    Parse(&Sim::cWarpCameraAction::ParseLua, "{}")->Do(level);
    for (int i = 0; i < 10; ++i) mManager->Update(1.0f / 60.0f);
    EXPECT_EQ(Names(), (std::vector<std::string>{"GameCam:0", "FollowCam:3"}));
}

}  // namespace
