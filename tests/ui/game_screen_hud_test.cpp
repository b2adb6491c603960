// The in-game screen over the shipped HUD movie: showing it hands the running
// game's HUD model the movie's output and tells the game the screen is ready;
// the HUD hides and shows on request; the viewport goes to the game; and
// whichever of screen and HUD model goes first, the other keeps no dangling
// output (the address sanitizer watches the updates that follow).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hud_test_simulation.h"
#include "sim/sim_events.h"
#include "ui/game_screen.h"
#include "ui/hud_manager.h"
#include "ui/hud_movie_output.h"
#include "ui/screen_manager.h"
#include "ui_widgets_fixture.h"

namespace {

class GameScreenHud : public UIWidgetsTest {
protected:
    void SetUp() override
    {
        UIWidgetsTest::SetUp();
        Opener->Files["ui/hud.gmv"] = hudtest::HudMovieBytes();
        ASSERT_FALSE(Opener->Files["ui/hud.gmv"].empty());
        Screens = std::make_unique<UI::cScreenManager>();
        UI::cScreenManager::s_instance = Screens.get();
        Screens->SetMovieFactory(Factory.get());
        Hud = std::make_unique<HUDManager>(&Sim);
    }
    void TearDown() override
    {
        Screen.reset();
        Other.reset();
        Hud.reset();
        UI::cScreenManager::s_instance = nullptr;
        Screens.reset();
        UIWidgetsTest::TearDown();
    }

    std::unique_ptr<cDraskGameScreen> MakeScreen()
    {
        auto screen = std::make_unique<cDraskGameScreen>([this](const sMessage& m) { Posted.push_back(m); });
        screen->SetHUDSource([this] { return Hud.get(); });
        return screen;
    }
    // One game step's HUD with a new health, so that an output it holds hears from it.
    void StepHud(float health)
    {
        Sim.mCombat->mHealth = health;
        Hud->UpdateHUD(Sim::cSimulation::kSimPeriod);
    }
    std::vector<int32_t> PostedTypes() const
    {
        std::vector<int32_t> types;
        for (const sMessage& m : Posted) types.push_back(m.mType);
        return types;
    }
    static std::string Text(const cDraskGameScreen& screen, const char* path)
    {
        GMvValue v;
        if (!screen.GetMovie() || !screen.GetMovie()->GetVariable(&v, path)) return "<unresolved>";
        if (v.GetType() == GMvValue::VT_String) return v.GetString();
        if (v.GetType() == GMvValue::VT_Boolean) return v.GetBool() ? "true" : "false";
        if (v.GetType() == GMvValue::VT_Number) {
            char b[32];
            std::snprintf(b, sizeof b, "%g", v.GetNumber());
            return b;
        }
        return "<type " + std::to_string(v.GetType()) + ">";
    }
    bool Logged(const std::string& text)
    {
        bool found = false;
        for (const std::string& line : Lines->Take()) found |= line.find(text) != std::string::npos;
        return found;
    }

    hudtest::OnePlayerSimulation Sim;
    std::unique_ptr<UI::cScreenManager> Screens;
    std::unique_ptr<HUDManager> Hud;
    std::vector<sMessage> Posted;
    std::unique_ptr<cDraskGameScreen> Screen, Other;
};

TEST_F(GameScreenHud, ShowLoadsTheHudMovieBindsItToTheGameAndPostsReady)
{
    Screen = MakeScreen();
    EXPECT_EQ(Screen->GetHUDOutput(), nullptr);
    Screen->Show();
    EXPECT_EQ(Factory->Requests, std::vector<std::string>{"ui/hud.gmv"});
    EXPECT_EQ(PostedTypes(), std::vector<int32_t>{MSG_InGameScreenReady});
    ASSERT_NE(Screen->GetMovie(), nullptr);
    EXPECT_EQ(Screen->GetMovie()->GetBackgroundAlpha(), 0.0f);
    ASSERT_NE(Screen->GetHUDOutput(), nullptr);
    EXPECT_EQ(Hud->GetOutput(), Screen->GetHUDOutput());
    EXPECT_FALSE(Screen->IsHUDHidden());

    // The game's steps reach the movie through the screen's output.
    StepHud(40.0f);
    Screen->Update(1.0f / 30);
    EXPECT_EQ(Text(*Screen, "_root.p0._visible"), "true");
    EXPECT_EQ(Text(*Screen, "_root.p0.health_txt.text"), "40");
    EXPECT_EQ(Text(*Screen, "_root.p0.bar._xscale"), "40");
    EXPECT_EQ(Text(*Screen, "_root.p1._visible"), "false");
    StepHud(75.0f);
    Screen->Update(1.0f / 30);
    EXPECT_EQ(Text(*Screen, "_root.p0.bar._xscale"), "75");
}

TEST_F(GameScreenHud, WithoutTheMovieOrAGameHudTheScreenIsReadyAllTheSame)
{
    const struct {
        const char* what;
        std::function<void()> arrange;
        bool movie;
        const char* line;
    } cases[] = {
        {"no screen manager", [&] { UI::cScreenManager::s_instance = nullptr; }, false, "no HUD movie 'ui/hud.gmv'"},
        {"no movie factory", [&] { Screens->SetMovieFactory(nullptr); }, false, "no HUD movie 'ui/hud.gmv'"},
        {"the movie is missing", [&] { Opener->Files.erase("ui/hud.gmv"); }, false, "no HUD movie 'ui/hud.gmv'"},
        {"no game HUD", [&] { Hud.reset(); }, true, "no game HUD to show"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Lines->Take();
        c.arrange();
        Screen = MakeScreen();
        Screen->Show();
        EXPECT_EQ(PostedTypes(), std::vector<int32_t>{MSG_InGameScreenReady});
        EXPECT_EQ(Screen->GetMovie() != nullptr, c.movie);
        EXPECT_EQ(Screen->GetHUDOutput() != nullptr, c.movie);
        if (Hud) {
            EXPECT_EQ(Hud->GetOutput(), nullptr);
        }
        EXPECT_TRUE(Logged(c.line));
        // Nothing to draw or advance is no fault.
        Screen->Update(1.0f / 30);
        Screen.reset();
        Posted.clear();
    }
}

TEST_F(GameScreenHud, TheToggleHidesAndShowsAndARestartShowsAgain)
{
    Screen = MakeScreen();
    Screen->Show();
    const struct {
        const char* what;
        std::function<void()> act;
        bool hidden;
    } steps[] = {
        {"toggle", [&] { Screen->HandleAppMessage(sMessage(MSG_ToggleHUD)); }, true},
        {"toggle again", [&] { Screen->HandleAppMessage(sMessage(MSG_ToggleHUD)); }, false},
        {"toggle a third time", [&] { Screen->HandleAppMessage(sMessage(MSG_ToggleHUD)); }, true},
        {"restart", [&] { Screen->HandleAppMessage(sMessage(MSG_RestartGame)); }, false},
        {"restart while shown", [&] { Screen->HandleAppMessage(sMessage(MSG_RestartGame)); }, false},
        {"hidden by a cinematic", [&] { Screen->HideHUD(true); }, true},
        {"toggle after the cinematic", [&] { Screen->HandleAppMessage(sMessage(MSG_ToggleHUD)); }, false},
        {"other messages leave it", [&] { Screen->HandleAppMessage(sMessage(MSG_EndGame)); }, false},
    };
    for (const auto& s : steps) {
        s.act();
        EXPECT_EQ(Screen->IsHUDHidden(), s.hidden) << s.what;
    }
    // Hidden, the HUD still hears the game, so it is current when it shows again.
    Screen->HideHUD(true);
    StepHud(10.0f);
    Screen->Update(1.0f / 30);
    EXPECT_EQ(Text(*Screen, "_root.p0.health_txt.text"), "10");
    EXPECT_EQ(PostedTypes(), std::vector<int32_t>{MSG_InGameScreenReady});
}

TEST_F(GameScreenHud, TheViewportGoesToTheGameAsFractionsOfTheScreen)
{
    Screen = MakeScreen();
    const struct {
        Vect2 position, size;
    } cases[] = {
        {Vect2(0.0f, 0.0f), Vect2(1.0f, 1.0f)},
        {Vect2(0.25f, 0.1f), Vect2(0.5f, 0.8f)},
        {Vect2(0.0f, 0.5f), Vect2(1.0f, 0.5f)},
    };
    for (const auto& c : cases) Screen->SetViewPort(c.position, c.size);
    ASSERT_EQ(Posted.size(), std::size(cases));
    for (size_t i = 0; i < Posted.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Posted[i].mType, MSG_ViewportChanged);
        EXPECT_EQ(Posted[i].mVector.x, cases[i].position.x);
        EXPECT_EQ(Posted[i].mVector.y, cases[i].position.y);
        EXPECT_EQ(Posted[i].mVector2.x, cases[i].size.x);
        EXPECT_EQ(Posted[i].mVector2.y, cases[i].size.y);
    }
}

// Each order in which the front end and the application let go of screens
// and games; every step ends with a HUD update that changes a value, so a
// dangling output would be written to.
TEST_F(GameScreenHud, NoOutputDanglesWhicheverGoesFirst)
{
    const struct {
        const char* what;
        std::function<void()> script;
        // Who holds the HUD's output at the end: 0 none, 1 Screen, 2 Other.
        int holder;
    } cases[] = {
        {"the screen goes first", [&] { Screen.reset(); }, 0},
        {"the game goes first",
         [&] {
             Hud.reset();
             Screen->Update(1.0f / 30);
             Screen.reset();
         },
         0},
        {"a new game replaces the old under the same screen",
         [&] {
             Hud = std::make_unique<HUDManager>(&Sim);
             StepHud(20.0f);
         },
         0},
        {"the next screen shows after the old one went",
         [&] {
             Other = MakeScreen();
             Screen.reset();
             StepHud(30.0f);
             Other->Show();
         },
         2},
        {"the next screen shows before the old one goes",
         [&] {
             Other = MakeScreen();
             Other->Show();
             Screen.reset();
         },
         2},
        {"a new game, then a new screen, then the old screen goes",
         [&] {
             Hud = std::make_unique<HUDManager>(&Sim);
             Other = MakeScreen();
             Other->Show();
             StepHud(60.0f);
             Screen.reset();
         },
         2},
        {"the screen shows twice", [&] { Screen->Show(); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Screen = MakeScreen();
        Screen->Show();
        StepHud(90.0f);
        c.script();
        if (Hud) {
            StepHud(5.0f);
            const UI::HUDOutput* expected = c.holder == 1   ? Screen->GetHUDOutput()
                                            : c.holder == 2 ? Other->GetHUDOutput()
                                                            : nullptr;
            EXPECT_EQ(Hud->GetOutput(), expected);
        }
        Screen.reset();
        Other.reset();
        if (Hud) StepHud(50.0f);
        Hud = std::make_unique<HUDManager>(&Sim);
    }
}

}  // namespace

namespace {

sMessage Input(InputEventType type, int32_t code)
{
    sMessage message(MSG_InputEvent);
    message.mInputEvent = InputEvent(type);
    message.mInputEvent.code = code;
    return message;
}

// Escape or P let go, or a pad's Start, asks for the pause dialog (through
// the message dialogs announce themselves with); the dialog pauses the game
// and muffles the sound until it is answered, and its choices act: Resume
// goes back to the game, Restart asks the game for its restart checkpoint and
// posts the restart, Quit ends the game.
TEST_F(GameScreenHud, PauseKeysOpenTheDialogWhoseChoicesAct)
{
    Opener->Files["ui/pause.gmv"] = hudtest::MovieBytes("pause.gmv");
    const struct {
        const char* what;
        sMessage event;
        bool asks;
    } requests[] = {
        {"Escape let go", Input(IE_KeyUp, kKeyCodeEscape), true},
        {"P let go", Input(IE_KeyUp, 'p'), true},
        {"Start let go", Input(IE_BtnUp, JK_START), true},
        {"Escape pressed", Input(IE_KeyDown, kKeyCodeEscape), false},
        {"Enter let go", Input(IE_KeyUp, kKeyCodeEnter), false},
        {"A let go", Input(IE_BtnUp, JK_A), false},
        {"Back let go", Input(IE_BtnUp, JK_BACK), false},
    };
    Screen = MakeScreen();
    Screen->Show();
    for (const auto& r : requests) {
        Posted.clear();
        Screen->HandleAppMessage(r.event);
        EXPECT_EQ(PostedTypes(), r.asks ? std::vector<int32_t>{MSG_ModalDialogShown} : std::vector<int32_t>{})
            << r.what;
        EXPECT_FALSE(Screen->IsPauseDialogOpen()) << r.what;
    }

    std::vector<bool> pauses;
    int restarts = 0;
    Screen->SetSimPauser([&](bool pause) { pauses.push_back(pause); });
    Screen->SetRestartHandler([&] { return ++restarts > 0; });
    const struct {
        const char* what;
        std::vector<sMessage> keys;
        std::vector<int32_t> posted;
        int restarts;
    } choices[] = {
        {"Resume", {Input(IE_KeyUp, kKeyCodeEnter)}, {}, 0},
        {"Escape resumes", {Input(IE_KeyUp, kKeyCodeEscape)}, {}, 0},
        {"Restart", {Input(IE_KeyDown, kKeyCodeDown), Input(IE_KeyUp, kKeyCodeEnter)}, {MSG_RestartGame}, 1},
        {"Quit", {Input(IE_BtnDown, JK_DUp), Input(IE_BtnUp, JK_A)}, {MSG_EndGame}, 0},
    };
    for (const auto& c : choices) {
        SCOPED_TRACE(c.what);
        pauses.clear();
        restarts = 0;
        Screen->HandleAppMessage(sMessage(MSG_ModalDialogShown));
        ASSERT_TRUE(Screen->IsPauseDialogOpen());
        EXPECT_EQ(pauses, std::vector<bool>{true});
        EXPECT_FLOAT_EQ(Screen->GetTargetMuffleFactor(), cDraskGameScreen::kPauseMuffle);
        // A second request while it is open opens nothing more.
        Screen->HandleAppMessage(sMessage(MSG_ModalDialogShown));
        Posted.clear();
        for (const sMessage& key : c.keys) {
            Screen->HandleAppMessage(key);
            Screen->Update(1.0f / 30);
        }
        EXPECT_FALSE(Screen->IsPauseDialogOpen());
        EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
        EXPECT_FLOAT_EQ(Screen->GetTargetMuffleFactor(), 1.0f);
        EXPECT_EQ(PostedTypes(), c.posted);
        EXPECT_EQ(restarts, c.restarts);
    }
}

// A won level: the card shows in place of any prompt, the victory cue plays,
// and the screen posts what comes next once, after the card's time; no pause
// opens meanwhile.
TEST_F(GameScreenHud, AWinShowsTheCardThenMovesOn)
{
    Screen = MakeScreen();
    Screen->Show();
    Sim::sTutorialPrompt prompt;
    prompt.mShow = true;
    prompt.mMovieClip = "tut_move";
    prompt.mHelpText = "IDS_TUT_MOVE";
    Sim::TutorialEvent event(&Sim, 1, prompt);
    Sim.GetEventManager()->AddEvent(event);
    StepHud(100.0f);
    Screen->Update(0.0f);
    EXPECT_EQ(Text(*Screen, "_root.tutorial._visible"), "true");
    Posted.clear();
    Screen->ShowLevelComplete(sMessage(MSG_NextLevel));
    ASSERT_EQ(Posted.size(), 1u);
    EXPECT_EQ(Posted[0].mType, MSG_InstantMusicCue);
    EXPECT_EQ(Posted[0].mText, "victory");
    StepHud(100.0f);
    Screen->Update(0.0f);
    EXPECT_EQ(Text(*Screen, "_root.complete_card._visible"), "true");
    EXPECT_EQ(Text(*Screen, "_root.tutorial._visible"), "false") << "the card takes the prompt's place";
    Posted.clear();
    Screen->HandleAppMessage(Input(IE_KeyUp, kKeyCodeEscape));
    Screen->HandleAppMessage(sMessage(MSG_ModalDialogShown));
    EXPECT_FALSE(Screen->IsPauseDialogOpen());
    float shown = 0.0f;
    while (Posted.empty() && shown < 10.0f) {
        Screen->Update(0.1f);
        shown += 0.1f;
    }
    EXPECT_EQ(PostedTypes(), std::vector<int32_t>{MSG_NextLevel});
    EXPECT_NEAR(shown, cDraskGameScreen::kLevelCompleteSeconds, 0.11f);
    for (int i = 0; i < 50; ++i) Screen->Update(0.1f);
    EXPECT_EQ(Posted.size(), 1u) << "posted once";
    EXPECT_EQ(Text(*Screen, "_root.complete_card._visible"), "true");
}

}  // namespace
