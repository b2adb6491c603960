// The game's factory builds every presentation and effect action type from
// its data name.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "sim_game/drask_action_factory.h"
#include "sim_presentation/effect_actions.h"
#include "stategraph/actions_presentation.h"

namespace {

TEST(PresentationActionTypes, EachNameMakesItsClass)
{
    struct Case {
        const char* type;
        std::function<bool(const Sim::SimAction*)> is;
    };
    auto of = [](auto* typed) {
        using T = std::remove_pointer_t<decltype(typed)>;
        return [](const Sim::SimAction* a) { return dynamic_cast<const T*>(a) != nullptr; };
    };
    const Case cases[] = {
        {"playcinematic", of((Sim::PlayCinematicAction*)nullptr)},
        {"stopcinematic", of((Sim::StopCinematicAction*)nullptr)},
        {"helpbox", of((Sim::ShowHelpBoxAction*)nullptr)},
        {"showkillstats", of((Sim::cShowKillStats*)nullptr)},
        {"LoopLayer", of((Sim::LoopLayerAction*)nullptr)},
        {"settranslatorevent", of((Sim::SetEventTranslatorAction*)nullptr)},
        {"adjustsimspeed", of((Sim::cAdjustSimSpeedAction*)nullptr)},
        {"settimewarper", of((Sim::cSetTimeWarperAction*)nullptr)},
        {"spawnFX", of((Sim::cSpawnEffectAction*)nullptr)},
        {"despawnFX", of((Sim::cDespawnEffectAction*)nullptr)},
        {"killfollowFX", of((Sim::cKillFollowingEffectAction*)nullptr)},
    };
    Sim::cDraskActionFactory factory;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_TRUE(factory.HasCreator(Util::HashI(c.type)));
        LuaObject lua;
        lua.NewState(nullptr);
        ASSERT_TRUE(lua.DoString((std::string("action = { Type = '") + c.type + "' }").c_str()));
        ASSERT_TRUE(lua.PushTable("action"));
        std::unique_ptr<Sim::SimAction> action(factory.CreateFromLua(lua, nullptr));
        lua.PopTable();
        EXPECT_TRUE(c.is(action.get()));
    }
}

}  // namespace
