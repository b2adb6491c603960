#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/messages/messages.h"
#include "foundation/lua/lua_object.h"
#include "ui/ui_front_end.h"

namespace {

// The placeholder screens answer the application as the finished ones will:
// the intro hands on to the title, the in-game screen is ready at once.
TEST(FrontEnd, PlaceholderScreensAnswerTheApplication)
{
    const struct {
        int32_t shown;
        std::vector<int32_t> answers;
    } cases[] = {
        {MSG_ShowIntro, {MSG_ShowTitle}},
        {MSG_ShowInGameScreen, {MSG_InGameScreenReady}},
        {MSG_ShowTitle, {}},
        {MSG_ShowLoadingScreen, {}},
    };
    for (const auto& c : cases) {
        UIFrontEnd frontEnd;
        frontEnd.Initialize();
        std::vector<int32_t> posted;
        frontEnd.SetAppPoster([&](const sMessage& m) { posted.push_back(m.mType); });
        frontEnd.GetMessageQueue()->PostMessage(sMessage(c.shown));
        frontEnd.Update(0.0f);
        EXPECT_EQ(posted, c.answers) << c.shown;
        frontEnd.Shutdown();
    }
}

// The running game's cinematics play on the in-game screen the front end
// creates: message 17 starts one, frames run it, message 19 answers when it is
// over; the loading screen of a new game drops the screen.
TEST(FrontEnd, TheInGameScreenPlaysTheGamesCinematics)
{
    LuaObject lua;
    lua.NewState(nullptr);
    ASSERT_TRUE(lua.DoString("Cinematic = { Name = 'intro', Transitions = { { Type = 'Wait', Duration = 0.5 } } }"));
    std::shared_ptr<CinematicDefinition> intro = CinematicDefinition::Create();
    ASSERT_TRUE(intro->LoadLua(lua));

    UIFrontEnd frontEnd;
    frontEnd.Initialize();
    std::vector<sMessage> posted;
    frontEnd.SetAppPoster([&](const sMessage& m) { posted.push_back(m); });
    // Before the game shows its screen, nothing plays.
    sMessage play(MSG_PlayCinematic);
    play.mArg1 = intptr_t(intro->GetID());
    frontEnd.GetMessageQueue()->PostMessage(play);
    frontEnd.Update(1.0f);
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(frontEnd.GetGameScreen(), nullptr);

    frontEnd.GetMessageQueue()->PostMessage(sMessage(MSG_ShowInGameScreen));
    frontEnd.GetMessageQueue()->PostMessage(play);
    frontEnd.Update(0.25f);
    ASSERT_NE(frontEnd.GetGameScreen(), nullptr);
    EXPECT_NE(frontEnd.GetGameScreen()->GetCinematic(), nullptr);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].mType, MSG_InGameScreenReady);
    frontEnd.Update(0.25f);
    frontEnd.Update(0.25f);
    // Its end gives the game the whole screen back, then reports it over.
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[1].mType, MSG_ViewportChanged);
    EXPECT_EQ(posted[2].mType, MSG_CinematicOver);
    EXPECT_EQ(posted[2].mArg1, intptr_t(intro->GetID()));
    EXPECT_EQ(frontEnd.GetGameScreen()->GetCinematic(), nullptr);

    frontEnd.GetMessageQueue()->PostMessage(sMessage(MSG_ShowLoadingScreen));
    frontEnd.Update(0.0f);
    EXPECT_EQ(frontEnd.GetGameScreen(), nullptr);
    frontEnd.Shutdown();
}

}  // namespace
