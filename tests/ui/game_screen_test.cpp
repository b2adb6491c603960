#include "ui/game_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/lua/lua_object.h"
#include "support/log_capture.h"

namespace {

struct GameScreenTest : ::testing::Test {
    std::vector<sMessage> posted;
    cDraskGameScreen screen{[this](const sMessage& m) { posted.push_back(m); }};
    test_support::LogCapture log{db::GAME_ID};

    static std::shared_ptr<CinematicDefinition> Definition(const char* table)
    {
        LuaObject lua;
        lua.NewState(nullptr);
        EXPECT_TRUE(lua.DoString((std::string("Cinematic = ") + table).c_str()));
        auto definition = CinematicDefinition::Create();
        EXPECT_TRUE(definition->LoadLua(lua));
        return definition;
    }
    std::vector<int32_t> PostedTypes() const
    {
        std::vector<int32_t> types;
        for (const sMessage& m : posted) types.push_back(m.mType);
        return types;
    }
    static sMessage Play(uint32_t id)
    {
        sMessage message(MSG_PlayCinematic);
        message.mArg1 = intptr_t(id);
        return message;
    }
};

TEST_F(GameScreenTest, PlaysByIdUntilFinishedThenReportsTheId)
{
    auto definition = Definition("{ Name = 'a', Transitions = { { Type = 'Wait', Duration = 1 } } }");
    screen.HandleAppMessage(Play(definition->GetID()));
    ASSERT_NE(screen.GetCinematic(), nullptr);

    // A second one is refused while the first runs.
    auto other = Definition("{ Name = 'b', Transitions = { { Type = 'Wait', Duration = 1 } } }");
    screen.HandleAppMessage(Play(other->GetID()));
    EXPECT_EQ(log.Count("cGameScreen::HandleAppMessage -- can't play 'b': cinematic a already playing"), 1);

    for (int i = 0; i < 2; ++i) screen.Update(0.5f);
    EXPECT_NE(screen.GetCinematic(), nullptr);
    screen.Update(0.5f);
    EXPECT_EQ(screen.GetCinematic(), nullptr);
    // Its end gives the game the whole screen back, then reports it over.
    ASSERT_EQ(PostedTypes(), (std::vector<int32_t>{MSG_ViewportChanged, MSG_CinematicOver}));
    EXPECT_EQ(posted[0].mVector, Vect2(0.0f, 0.0f));
    EXPECT_EQ(posted[0].mVector2, Vect2(1.0f, 1.0f));
    EXPECT_EQ(posted[1].mArg1, intptr_t(definition->GetID()));
}

TEST_F(GameScreenTest, ADefinitionUnloadedBeforeTheMessageIsSkipped)
{
    auto definition = Definition("{ Transitions = { { Type = 'Wait' } } }");
    const uint32_t id = definition->GetID();
    definition.reset();
    screen.HandleAppMessage(Play(id));
    EXPECT_EQ(screen.GetCinematic(), nullptr);
    EXPECT_EQ(log.Count("is no longer loaded"), 1);
    EXPECT_TRUE(posted.empty());
}

TEST_F(GameScreenTest, StopPauseAndSkip)
{
    auto definition = Definition("{ Transitions = { { Type = 'Wait', Duration = 1 }, { Type = 'Wait' } } }");
    screen.SetPauseDialogActive(true);
    screen.HandleAppMessage(Play(definition->GetID()));
    ASSERT_NE(screen.GetCinematic(), nullptr);
    EXPECT_TRUE(screen.GetCinematic()->IsPaused());
    screen.Update(5.0f);  // paused: nothing advances
    screen.SetPauseDialogActive(false);
    screen.OnSkipConfirmed();
    EXPECT_EQ(log.Count("cGameScreen::OnInputEvent - skipping cinematic!"), 1);
    screen.Update(0.5f);
    EXPECT_EQ(screen.GetCinematic(), nullptr);
    EXPECT_EQ(PostedTypes(), (std::vector<int32_t>{MSG_ViewportChanged, MSG_CinematicOver}));

    screen.HandleAppMessage(Play(definition->GetID()));
    screen.HandleAppMessage(sMessage(MSG_StopCinematic));
    EXPECT_EQ(screen.GetCinematic(), nullptr);
    // Stopped at once: reported over, then destroyed, which gives the screen back.
    EXPECT_EQ(PostedTypes(), (std::vector<int32_t>{MSG_ViewportChanged, MSG_CinematicOver, MSG_CinematicOver,
                                                   MSG_ViewportChanged}));
}

// The player skips a cinematic that allows it by letting go of Enter or
// Escape (or the pad's confirm or cancel buttons): its waits end at once.
// Other keys, a key's press and a cinematic that may not be skipped play on.
TEST_F(GameScreenTest, ThePlayersKeysSkipACinematicThatAllowsIt)
{
    const auto input = [](InputEventType type, int32_t code) {
        sMessage message(MSG_InputEvent);
        message.mInputEvent = InputEvent(type);
        message.mInputEvent.code = code;
        return message;
    };
    const struct {
        const char* what;
        const char* canSkip;
        InputEventType type;
        int32_t code;
        bool skipped;
    } cases[] = {
        {"Enter let go", "true", IE_KeyUp, kKeyCodeEnter, true},
        {"Escape let go", "true", IE_KeyUp, kKeyCodeEscape, true},
        {"Enter pressed", "true", IE_KeyDown, kKeyCodeEnter, false},
        {"an arrow key", "true", IE_KeyUp, kKeyCodeDown, false},
        {"Enter, no skipping", "false", IE_KeyUp, kKeyCodeEnter, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto definition = Definition((std::string("{ CanSkip = ") + c.canSkip +
                                      ", Transitions = { { Type = 'Wait', Duration = 10 } } }")
                                         .c_str());
        screen.HandleAppMessage(Play(definition->GetID()));
        ASSERT_NE(screen.GetCinematic(), nullptr);
        screen.HandleAppMessage(input(c.type, c.code));
        screen.Update(0.1f);
        EXPECT_EQ(screen.GetCinematic() == nullptr, c.skipped);
        screen.HandleAppMessage(sMessage(MSG_StopCinematic));
    }
}

// A cinematic's simulation pauses reach the game, and its end resumes what it paused.
TEST_F(GameScreenTest, ACinematicPausesAndResumesTheSimulation)
{
    std::vector<bool> pauses;
    screen.SetSimPauser([&](bool pause) { pauses.push_back(pause); });
    auto stopped = Definition("{ Transitions = { { Type = 'Pause' }, { Type = 'Wait', Duration = 1 } } }");
    screen.HandleAppMessage(Play(stopped->GetID()));
    screen.Update(0.1f);
    EXPECT_EQ(pauses, (std::vector<bool>{true}));
    screen.HandleAppMessage(sMessage(MSG_StopCinematic));
    EXPECT_EQ(pauses, (std::vector<bool>{true, false}));

    pauses.clear();
    auto resumed = Definition(
        "{ Transitions = { { Type = 'Pause' }, { Type = 'Pause', Pause = false }, { Type = 'Wait', Duration = 1 } } }");
    screen.HandleAppMessage(Play(resumed->GetID()));
    screen.Update(0.1f);
    screen.Update(0.1f);
    screen.HandleAppMessage(sMessage(MSG_StopCinematic));
    EXPECT_EQ(pauses, (std::vector<bool>{true, false}));  // nothing left to resume at the end
}

}  // namespace
