#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app_messages/messages.h"
#include "foundation/lua/lua_object.h"
#include "ui/ui_front_end.h"
#include "ui_widgets_fixture.h"

namespace {

// Without movies the screens still answer the application: the intro hands
// on to the title, the in-game screen is ready at once.
TEST(FrontEnd, WithoutMoviesTheScreensAnswerTheApplication)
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

// A front end whose overlay answers every device event first: it records
// them, and takes them while `mTakes` is set.
class FrontEndOverlayProbe : public UIFrontEnd {
public:
    bool HandleOverlayInput(const InputEvent& event) override
    {
        mAsked.push_back(event.code);
        // The shown screen has not heard the event yet.
        mMenuShownWhenAsked.push_back(GetScreen() && GetScreen()->GetKind() == UI::FrontEndScreen::MENU);
        return mTakes;
    }
    bool mTakes = false;
    std::vector<int32_t> mAsked;
    std::vector<bool> mMenuShownWhenAsked;
};

// The front end on the shipped movies of data/ui/, made by a headless movie
// factory; what it posts to the application and when the start handler runs
// are recorded in one list, in order.
class FrontEndFlow : public UIWidgetsTest {
protected:
    void SetUp() override
    {
        UIWidgetsTest::SetUp();
        for (const char* name : {"title", "menu", "loading"}) {
            const std::string path = std::string(DRASK_FIXTURES_DIR) + "/../../data/ui/" + name + ".gmv";
            std::ifstream in(path, std::ios::binary);
            Opener->Files[std::string("ui/") + name + ".gmv"] =
                std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            ASSERT_FALSE(Opener->Files[std::string("ui/") + name + ".gmv"].empty()) << path;
        }
        mFront.Initialize();
        ASSERT_NE(UI::cScreenManager::s_instance, nullptr);
        UI::cScreenManager::s_instance->SetMovieFactory(Factory.get());
        ASSERT_TRUE(UI::cScreenManager::s_instance->GetUISounds().LoadString(
            "uisounds = { { name = 'ui_select', event = 'test/select' } }"));
        mFront.SetAppPoster([this](const sMessage& m) {
            mPosted.push_back(m.mType == MSG_PlaySound ? "sound " + m.mText : "post " + std::to_string(m.mType));
        });
        mFront.SetStartGameHandler([this] {
            mPosted.push_back("start handler");
            return mStartAllowed;
        });
    }
    void TearDown() override
    {
        mFront.Shutdown();
        UIWidgetsTest::TearDown();
    }
    void Send(int32_t type)
    {
        mFront.GetMessageQueue()->PostMessage(sMessage(type));
        mFront.Update(1.0f / 30);
    }
    void Input(const InputEvent& event)
    {
        sMessage message(MSG_InputEvent);
        message.mInputEvent = event;
        mFront.GetMessageQueue()->PostMessage(message);
        mFront.Update(1.0f / 30);
    }
    // What the shown screen is: "title", "menu", "loading", "game" or "none".
    std::string Shown() const
    {
        if (const UI::FrontEndScreen* screen = mFront.GetScreen())
            return screen->GetMovie() ? UI::FrontEndScreen::NameOf(screen->GetKind()) : "no movie";
        return mFront.GetGameScreen() ? "game" : "none";
    }
    double Selected() const
    {
        const UI::FrontEndScreen* screen = mFront.GetScreen();
        return screen && screen->GetMovie() ? Number(screen->GetMovie(), "_root.selected") : -1.0;
    }
    std::vector<std::string> TakePosted() { return std::exchange(mPosted, {}); }
    bool Logged(const std::string& text)
    {
        for (const std::string& line : Lines->Take())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    FrontEndOverlayProbe mFront;
    std::vector<std::string> mPosted;
    bool mStartAllowed = true;
};

namespace {

InputEvent Device(InputEventType type, int32_t code)
{
    InputEvent event(type);
    event.code = code;
    return event;
}
// A key or pad button pressed and let go.
std::vector<InputEvent> Tap(bool pad, int32_t code)
{
    return {Device(pad ? IE_BtnDown : IE_KeyDown, code), Device(pad ? IE_BtnUp : IE_KeyUp, code)};
}

}  // namespace

TEST_F(FrontEndFlow, TheIntroLeadsToTheTitleAndEnterOpensTheMenu)
{
    Send(MSG_ShowIntro);
    EXPECT_EQ(TakePosted(), std::vector<std::string>{"post " + std::to_string(MSG_ShowTitle)});
    EXPECT_EQ(Shown(), "none");
    Send(MSG_ShowTitle);
    EXPECT_EQ(Shown(), "title");
    EXPECT_TRUE(Logged("FrontEnd: title screen"));
    // Directions mean nothing to the title, and Enter acts on its release.
    Input(Device(IE_KeyDown, kKeyCodeDown));
    Input(Device(IE_KeyDown, kKeyCodeEnter));
    EXPECT_EQ(Shown(), "title");
    Input(Device(IE_KeyUp, kKeyCodeEnter));
    EXPECT_EQ(Shown(), "menu");
    EXPECT_EQ(Selected(), 0.0);
    EXPECT_TRUE(TakePosted().empty());
    // The title without its prompt is the same movie.
    Send(MSG_ShowTitleNoPressStart);
    EXPECT_EQ(Shown(), "title");
}

TEST_F(FrontEndFlow, TheMenuMovesWrappingAndPlaysItsSound)
{
    Send(MSG_ShowTitle);
    for (const InputEvent& e : Tap(false, kKeyCodeEnter)) Input(e);
    ASSERT_EQ(Shown(), "menu");
    const struct {
        bool pad;
        int32_t code;
        double selected;
    } steps[] = {
        {false, kKeyCodeDown, 1},  {false, kKeyCodeDown, 0},  // wraps
        {false, kKeyCodeUp, 1},    {false, kKeyCodeUp, 0},    // wraps
        {true, JK_DDown, 1},       {true, JK_DUp, 0},           {true, JK_DUp, 1}, {true, JK_LeftStickDown, 0},
        {true, JK_LeftStickUp, 1}, {true, JK_LeftStickDown, 0}, {true, JK_A, 0},  // A is no direction: the menu
                                                                                  // stays...
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << (s.pad ? "pad " : "key ") << s.code);
        const bool confirm = s.pad ? s.code == JK_A : s.code == kKeyCodeEnter;
        mStartAllowed = false;  // ...and its start is refused here
        for (const InputEvent& e : Tap(s.pad, s.code)) Input(e);
        EXPECT_EQ(Selected(), s.selected);
        if (!confirm) {
            EXPECT_EQ(TakePosted(), std::vector<std::string>{"sound test/select"});
        }
    }
    EXPECT_EQ(TakePosted(), std::vector<std::string>{"start handler"});
    EXPECT_TRUE(Logged("FrontEnd: no game can start now"));
    EXPECT_EQ(Shown(), "menu");
}

// What the menu's choices post, driven by keyboard or pad from the title.
TEST_F(FrontEndFlow, MenuChoicesStartTheGameOrQuit)
{
    const std::string start = "post " + std::to_string(MSG_StartGame);
    const std::string quit = "post " + std::to_string(MSG_Quit);
    const struct {
        const char* what;
        bool pad;
        std::vector<int32_t> codes;  // tapped from the title on
        bool startAllowed;
        std::vector<std::string> posted;
    } cases[] = {
        {"Enter twice starts once",
         false,
         {kKeyCodeEnter, kKeyCodeEnter, kKeyCodeEnter},
         true,
         {"start handler", start}},
        {"Down then Enter quits",
         false,
         {kKeyCodeEnter, kKeyCodeDown, kKeyCodeEnter},
         true,
         {"sound test/select", quit}},
        {"Escape does nothing", false, {kKeyCodeEnter, kKeyCodeEscape}, true, {}},
        {"A opens the menu and starts", true, {JK_A, JK_A}, true, {"start handler", start}},
        {"Start opens the menu", true, {JK_START, JK_A}, true, {"start handler", start}},
        {"D-pad down then A quits", true, {JK_A, JK_DDown, JK_A, JK_A}, true, {"sound test/select", quit}},
        {"a refused start posts nothing", true, {JK_A, JK_A}, false, {"start handler"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mStartAllowed = c.startAllowed;
        Send(MSG_ShowTitle);
        TakePosted();
        for (int32_t code : c.codes)
            for (const InputEvent& e : Tap(c.pad, code)) Input(e);
        EXPECT_EQ(TakePosted(), c.posted);
    }
}

TEST_F(FrontEndFlow, LoadingShowsUntilTheGameScreenAndHearsNoKeys)
{
    Send(MSG_ShowTitle);
    for (const InputEvent& e : Tap(false, kKeyCodeEnter)) Input(e);
    ASSERT_EQ(Shown(), "menu");
    Send(MSG_ShowLoadingScreen);
    EXPECT_EQ(Shown(), "loading");
    EXPECT_TRUE(Logged("FrontEnd: loading screen"));
    for (int32_t code : {kKeyCodeEnter, kKeyCodeDown})
        for (const InputEvent& e : Tap(false, code)) Input(e);
    EXPECT_EQ(Shown(), "loading");
    EXPECT_TRUE(TakePosted().empty());
    Send(MSG_ShowInGameScreen);
    EXPECT_EQ(Shown(), "game");
    EXPECT_EQ(TakePosted(), std::vector<std::string>{"post " + std::to_string(MSG_InGameScreenReady)});
    // Back to the title after the game.
    Send(MSG_ShowTitleNoPressStart);
    EXPECT_EQ(Shown(), "title");
    EXPECT_EQ(mFront.GetGameScreen(), nullptr);
}

TEST_F(FrontEndFlow, TheOverlayIsAskedFirstAndCanTakeTheEvent)
{
    Send(MSG_ShowTitle);
    mFront.mTakes = true;
    for (const InputEvent& e : Tap(false, kKeyCodeEnter)) Input(e);
    EXPECT_EQ(Shown(), "title");
    EXPECT_EQ(mFront.mAsked, (std::vector<int32_t>{kKeyCodeEnter, kKeyCodeEnter}));
    mFront.mTakes = false;
    for (const InputEvent& e : Tap(false, kKeyCodeEnter)) Input(e);
    EXPECT_EQ(Shown(), "menu");
    EXPECT_EQ(mFront.mAsked.size(), 4u);
    // Asked before the title heard the Enter that opened the menu.
    EXPECT_EQ(mFront.mMenuShownWhenAsked, (std::vector<bool>{false, false, false, false}));
}

TEST_F(FrontEndFlow, WithoutAMovieFactoryTheScreensOnlyLog)
{
    UI::cScreenManager::s_instance->SetMovieFactory(nullptr);
    Send(MSG_ShowIntro);
    Send(MSG_ShowTitle);
    EXPECT_EQ(Shown(), "no movie");
    EXPECT_TRUE(Logged("FrontEnd: title screen (no movie)"));
    for (const InputEvent& e : Tap(true, JK_A)) Input(e);
    Send(MSG_ShowLoadingScreen);
    EXPECT_TRUE(Logged("FrontEnd: loading screen (no movie)"));
    Send(MSG_ShowInGameScreen);
    EXPECT_EQ(Shown(), "game");
    mFront.Render();
    EXPECT_EQ(TakePosted(), (std::vector<std::string>{"post " + std::to_string(MSG_ShowTitle),
                                                      "post " + std::to_string(MSG_InGameScreenReady)}));
}

// Device events come in bursts: each is heard by the screen shown when it
// arrives, in order, however many arrive in one frame.
TEST_F(FrontEndFlow, EventsOfOneFrameAreHeardOneByOne)
{
    Send(MSG_ShowTitle);
    auto post = [this](InputEventType type, int32_t code) {
        sMessage message(MSG_InputEvent);
        message.mInputEvent = Device(type, code);
        mFront.GetMessageQueue()->PostMessage(message);
    };
    // The Down goes to the title, which is still shown until the frame ends.
    post(IE_BtnUp, JK_A);
    post(IE_BtnDown, JK_DDown);
    mFront.Update(1.0f / 30);
    ASSERT_EQ(Shown(), "menu");
    EXPECT_EQ(Selected(), 0.0);
    for (int32_t code : {JK_DDown, JK_DDown, JK_DUp}) post(IE_BtnDown, code);
    mFront.Update(1.0f / 30);
    EXPECT_EQ(Selected(), 1.0);
    EXPECT_EQ(TakePosted(), std::vector<std::string>(3, "sound test/select"));
    post(IE_BtnDown, JK_DUp);
    post(IE_BtnUp, JK_A);
    mFront.Update(1.0f / 30);
    EXPECT_EQ(TakePosted(), (std::vector<std::string>{"sound test/select", "start handler",
                                                      "post " + std::to_string(MSG_StartGame)}));
}
