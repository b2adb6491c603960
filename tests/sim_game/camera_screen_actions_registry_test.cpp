// The game's factory builds every camera and screen feedback action type.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "sim_game/drask_action_factory.h"
#include "sim_presentation/screen_effect_actions.h"
#include "stategraph/actions_camera.h"
#include "stategraph/actions_screen.h"

namespace {

TEST(CameraScreenActionTypes, TheGameFactoryBuildsEach)
{
    struct Case {
        const char* type;
        const std::type_info& made;
    };
    const Case cases[] = {
        {"PushCameraProperty", typeid(Sim::cPushCameraPropertyAction)},
        {"popcameraproperty", typeid(Sim::cPopCameraPropertyAction)},
        {"CameraShake", typeid(Sim::cCameraShakeAction)},
        {"PushGameCamera", typeid(Sim::cPushGameCameraAction)},
        {"PushPositionalCamera", typeid(Sim::cPushPositionalCameraAction)},
        {"PushFollowCamera", typeid(Sim::cPushFollowCameraAction)},
        {"PushZoomCamera", typeid(Sim::cPushZoomCameraAction)},
        {"PushBossCamera", typeid(Sim::cPushBossCameraAction)},
        {"PushRailCamera", typeid(Sim::cPushRailCameraAction)},
        {"PopCamera", typeid(Sim::cPopCameraAction)},
        {"WarpCamera", typeid(Sim::cWarpCameraAction)},
        {"setfullscreeneffectparameters", typeid(Sim::cSetFullScreenEffectParamatersAction)},
        {"setflash", typeid(Sim::cSetFlashAction)},
        {"setrumble", typeid(Sim::SetRumbleAction)},
    };
    Sim::cDraskActionFactory factory;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        LuaObject lua;
        lua.NewState(nullptr);
        ASSERT_TRUE(lua.DoString((std::string("action = { Type = '") + c.type + "', id = 1 }").c_str()));
        ASSERT_TRUE(lua.PushTable("action"));
        std::unique_ptr<Sim::SimAction> action(factory.CreateFromLua(lua, nullptr));
        lua.PopTable();
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(typeid(*action), c.made);
        EXPECT_EQ(factory.GetCreationCount(Util::HashI(c.type)), 1u);
    }
}

}  // namespace
