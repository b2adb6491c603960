#include "presentation/cinematic.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "support/log_capture.h"

namespace {

using Calls = std::vector<std::string>;

std::string Fmt(const char* format, double a, double b, double c = 0, double d = 0)
{
    char text[128];
    std::snprintf(text, sizeof(text), format, a, b, c, d);
    return text;
}

// A video element that records what is done to it; tests decide whether it
// is playing or paused.
class FakeVideo : public cCinematicVideo {
public:
    FakeVideo(std::string name, bool bound, Calls* calls) : mName(std::move(name)), mBound(bound), mCalls(calls) {}
    bool IsBinded() const override { return mBound; }
    void SetPosition(const Vect2& p) override { Record(Fmt("pos %g %g", p.x, p.y)); }
    void SetSize(const Vect2& s) override { Record(Fmt("size %g %g", s.x, s.y)); }
    void SetVisible(bool visible) override { Record(visible ? "show" : "hide"); }
    void PlayMovie(const char* movie) override
    {
        Record(std::string("play ") + movie);
        playing = true;
    }
    void StopMovie() override { Record("stop"); }
    void PauseMovie(bool pause) override { Record(pause ? "pause" : "resume"); }
    bool IsPlaying() const override { return playing; }
    bool IsPaused() const override { return paused; }

    bool playing = false;
    bool paused = false;

private:
    void Record(const std::string& what)
    {
        if (mBound) mCalls->push_back(mName + ": " + what);
    }
    std::string mName;
    bool mBound;
    Calls* mCalls;
};

class FakeScreen : public cCinematicScreen {
public:
    void SetViewPort(const Vect2& p, const Vect2& s) override
    {
        calls.push_back(Fmt("viewport %g %g %g %g", p.x, p.y, s.x, s.y));
    }
    void TogglePause(bool pause) override { calls.push_back(pause ? "sim pause" : "sim resume"); }
    void HideHUD(bool hide) override { calls.push_back(hide ? "hud hide" : "hud show"); }
    void LetterboxIn() override { calls.push_back("letterbox in"); }
    void LetterboxOut() override { calls.push_back("letterbox out"); }
    std::unique_ptr<cCinematicVideo> BindVideo(const char* name) override
    {
        auto video = std::make_unique<FakeVideo>(name, bound.count(name) != 0, &calls);
        videos.push_back(video.get());
        return video;
    }
    float GetRenderWidth() const override { return 1000.0f; }
    float GetRenderHeight() const override { return 500.0f; }
    float GetTargetMuffleFactor() const override { return muffle; }
    void SetTargetMuffleFactor(float target, float seconds) override
    {
        muffle = target;
        calls.push_back(Fmt("muffle %g %g", target, seconds));
    }
    void PostAppMessage(const sMessage& message) override
    {
        calls.push_back(Fmt("message %g %g", message.mType, double(message.mArg1)));
    }

    Calls calls;
    std::set<std::string> bound = {"video"};
    std::vector<FakeVideo*> videos;  // owned by the steps
    float muffle = 1.0f;
};

struct CinematicTest : ::testing::Test {
    FakeScreen screen;
    std::shared_ptr<CinematicDefinition> definition;
    std::unique_ptr<Cinematic> cinematic;

    // Reads `Cinematic = { ... }` and makes a cinematic of it.
    void Make(const std::string& table)
    {
        LuaObject lua;
        lua.NewState(nullptr);
        ASSERT_TRUE(lua.DoString(("Cinematic = " + table).c_str()));
        definition = CinematicDefinition::Create();
        ASSERT_TRUE(definition->LoadLua(lua));
        EXPECT_EQ(lua.GetDepth(), 0);
        cinematic = definition->CreateCinematic(screen);
    }
    // Updates in 0.5 s steps until finished; the number of updates, at most `limit`.
    int RunToEnd(int limit = 100)
    {
        for (int n = 1; n <= limit; ++n) {
            cinematic->Update(0.5f);
            if (cinematic->IsFinished()) return n;
        }
        return -1;
    }
};

TEST_F(CinematicTest, InstantStepsAllRunInsideStartInOrder)
{
    Make(R"({ Name = "intro", Transitions = {
        { Type = "Pause" }, { Type = "HUD" }, { Type = "Event", Event = "Boom" },
        { Type = "Volume", Muffle = 0.25, Duration = 2 }, { Type = "OverrideMusic" } } })");
    test_support::LogCapture log(db::GAME_ID);
    cinematic->Start();
    EXPECT_TRUE(cinematic->IsFinished());
    const Calls expected = {"sim pause", "hud hide", Fmt("message %g %g", MSG_CinematicSimEvent, Util::HashI("boom")),
                            "muffle 0.25 2",
                            // The stop puts everything back.
                            "viewport 0 0 1 1", "sim resume", "hud show", "muffle 1 0"};
    EXPECT_EQ(screen.calls, expected);
    EXPECT_EQ(log.Count("Cinematic::Start -- now playing cinematic 'intro'"), 1);
    EXPECT_EQ(log.Count("Cinematic::Stop - Stopping cinematic after 0.00 secs"), 1);
}

TEST_F(CinematicTest, ManualCleanupLeavesTheScreenAsTheStepsLeftIt)
{
    Make(R"({ ManualCleanup = true, Transitions = {
        { Type = "Pause" }, { Type = "HUD" }, { Type = "Volume", Muffle = 0.5 } } })");
    cinematic->Start();
    EXPECT_TRUE(cinematic->IsFinished());
    EXPECT_EQ(screen.calls, (Calls{"sim pause", "hud hide", "muffle 0.5 0"}));
    EXPECT_TRUE(cinematic->IsSimulationPaused());
}

TEST_F(CinematicTest, SkipPassesSkippableWaitsWhileAnimsRunOn)
{
    // Wait 10 s, Anim 1 s, an unskippable Wait 1 s, Wait 10 s; updates of 0.5 s.
    struct Case {
        const char* canSkip;
        bool skip;
        int updates;
    };
    const Case cases[] = {{"true", true, 4}, {"false", true, 44}, {"true", false, 44}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.canSkip) + (c.skip ? " skip" : ""));
        Make(std::string("{ CanSkip = ") + c.canSkip + R"(, Transitions = {
            { Type = "Wait", Duration = 10 },
            { Type = "Anim", Duration = 1, Start = { 0, 0, 1, 1 }, End = { 0.5, 0, 0.5, 1 } },
            { Type = "Wait", Duration = 1, CanSkip = false },
            { Type = "Wait", Duration = 10 } } })");
        cinematic->Start();
        if (c.skip) cinematic->Skip();
        EXPECT_EQ(cinematic->CanSkip(), std::string(c.canSkip) == "true");
        EXPECT_EQ(RunToEnd(), c.updates);
        // The anim ran through its middle either way.
        EXPECT_EQ(std::count(screen.calls.begin(), screen.calls.end(), "viewport 0.25 0 0.75 1"), 1);
        screen.calls.clear();
    }
}

TEST_F(CinematicTest, PauseReachesEveryStepAndHoldsUpdates)
{
    Make(R"({ Transitions = {
        { Type = "Anim", Name = "video", Movie = "a.ogv", Duration = 1 },
        { Type = "Group", Transitions = { { Type = "Anim", Name = "video", Duration = 1 } } },
        { Type = "Anim", Name = "video", Duration = 1 } } })");
    cinematic->Start();
    screen.calls.clear();
    cinematic->Pause(true);
    EXPECT_TRUE(cinematic->IsPaused());
    EXPECT_EQ(screen.calls, (Calls{"video: pause", "video: pause", "video: pause"}));
    screen.calls.clear();
    cinematic->Update(5.0f);
    EXPECT_TRUE(screen.calls.empty());
    cinematic->Pause(false);
    EXPECT_TRUE(cinematic->IsPlaying());
    EXPECT_EQ(RunToEnd(), 4);
}

TEST_F(CinematicTest, GroupEndsWithItsLongestChildAndDropsFinishedOnes)
{
    Make(R"({ Transitions = { { Type = "Group", Transitions = {
        { Type = "Anim", Duration = 2 },
        { Type = "Wait", Name = "video", Duration = 1 } } } } })");
    screen.videos[0]->playing = true;  // so only its duration ends the wait
    cinematic->Start();
    for (int n = 1; n <= 3; ++n) {
        screen.calls.clear();
        cinematic->Update(0.5f);
        EXPECT_FALSE(cinematic->IsFinished()) << n;
    }
    // The wait's second passed in the third update: it was deactivated then.
    EXPECT_EQ(std::count(screen.calls.begin(), screen.calls.end(), "letterbox out"), 1);
    screen.calls.clear();
    cinematic->Update(0.5f);
    EXPECT_TRUE(cinematic->IsFinished());
    EXPECT_EQ(std::count(screen.calls.begin(), screen.calls.end(), "letterbox out"), 0);
}

TEST_F(CinematicTest, AnimPlacesItsVideoInPixelsAndCleansUp)
{
    Make(R"({ Transitions = { { Type = "anim", Name = "video", Movie = "m.ogv", Duration = 1,
        Start = { 0, 0.5, 0.5, 0.5 }, End = { 0, 0, 1, 1 } } } })");
    cinematic->Start();
    // Activated at its start, then updated once with no time inside Start.
    EXPECT_EQ(screen.calls, (Calls{"video: pos 0 250", "video: size 500 250", "video: show", "letterbox in",
                                   "video: play m.ogv", "video: pos 0 250", "video: size 500 250"}));
    screen.calls.clear();
    cinematic->Update(0.5f);
    EXPECT_EQ(screen.calls, (Calls{"video: pos 0 125", "video: size 750 375"}));
    screen.calls.clear();
    cinematic->Update(0.5f);
    EXPECT_TRUE(cinematic->IsFinished());
    // Deactivated at its end position; the movie plays on until the step goes.
    EXPECT_EQ(screen.calls[0], "video: pos 0 0");
    EXPECT_EQ(screen.calls[1], "video: size 1000 500");
    screen.calls.clear();
    cinematic.reset();
    EXPECT_EQ(screen.calls, (Calls{"video: stop", "video: hide"}));
}

TEST_F(CinematicTest, WaitOnAVideoEndsWhenItStopsNotWhenPaused)
{
    Make(R"({ Transitions = { { Type = "Wait", Name = "video" } } })");
    ASSERT_EQ(screen.videos.size(), 1u);
    FakeVideo& video = *screen.videos[0];
    video.playing = true;
    cinematic->Start();
    cinematic->Update(100.0f);
    EXPECT_TRUE(cinematic->IsPlaying());
    video.playing = false;
    video.paused = true;
    cinematic->Update(0.5f);
    EXPECT_TRUE(cinematic->IsPlaying());
    video.paused = false;
    cinematic->Update(0.5f);
    EXPECT_TRUE(cinematic->IsFinished());
}

TEST_F(CinematicTest, UnboundOrNamelessStepsRunForTheirDuration)
{
    screen.bound.clear();
    Make(R"({ Transitions = {
        { Type = "Anim", Name = "missing", Movie = "m.ogv", Duration = 1 },
        { Type = "Wait", Name = "missing", Duration = 1 },
        { Type = "Wait" } } })");
    cinematic->Start();
    EXPECT_EQ(RunToEnd(), -1);  // the last wait has no limit
    cinematic->Skip();
    cinematic->Update(0.5f);
    EXPECT_TRUE(cinematic->IsFinished());
    EXPECT_EQ(screen.calls, (Calls{"viewport 0 0 1 1", "hud show"}));
}

TEST_F(CinematicTest, StepTypesAndTables)
{
    struct Case {
        const char* table;
        size_t steps;
    };
    const Case cases[] = {
        {"{ Transitions = { { Type = 'anim' }, { Type = 'WAIT' }, { Type = 'hud' }, { Type = 'OverrideMusic' } } }", 4},
        {"{ Transitions = { { Type = 'Fade' }, { Type = 5 }, { }, 'Anim', { Type = 'Anim                            x' "
         "} "
         "} }",
         0},
        {"{ Transitions = { { Type = 'Group' } } }", 1},
        {"{ Name = 'no steps' }", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        Make(c.table);
        EXPECT_EQ(definition->CountTransitions(), c.steps);
        EXPECT_EQ(definition->IsEmpty(), c.steps == 0);
    }
    // Without steps a start finishes at once, with the usual clean-up.
    cinematic->Start();
    EXPECT_TRUE(cinematic->IsFinished());

    LuaObject lua;
    lua.NewState(nullptr);
    ASSERT_TRUE(lua.DoString("Other = {}"));
    CinematicDefinition none;
    EXPECT_FALSE(none.LoadLua(lua));
    EXPECT_TRUE(none.IsEmpty());
}

TEST_F(CinematicTest, GroupsNestOnlySoDeep)
{
    std::string table = "{ Type = 'Wait', Duration = 1 }";
    for (int i = 0; i < 40; ++i) table = "{ Type = 'Group', Transitions = { " + table + " } }";
    test_support::LogCapture log(db::GAME_ID);
    Make("{ Transitions = { " + table + " } }");
    EXPECT_EQ(log.Count("nested deeper than"), 1);
    cinematic->Start();
    // The innermost groups that were kept are empty, so everything ends at once.
    EXPECT_TRUE(cinematic->IsFinished());
}

TEST_F(CinematicTest, StartOnlyFromIdleOrFinished)
{
    Make(R"({ Transitions = { { Type = "Wait", Duration = 1 }, { Type = "HUD" } } })");
    test_support::LogCapture log(db::GAME_ID);
    cinematic->Start();
    cinematic->Update(0.5f);
    cinematic->Start();  // ignored while playing
    EXPECT_EQ(RunToEnd(), 2);
    // A finished one starts again; its steps keep their spent time.
    cinematic->Start();
    EXPECT_TRUE(cinematic->IsFinished());
    EXPECT_EQ(log.Count("Cinematic::Start"), 2);
    EXPECT_EQ(std::count(screen.calls.begin(), screen.calls.end(), "hud hide"), 2);
}

TEST(CinematicDefinitionTest, IdsCountUpAndLiveDefinitionsAreFound)
{
    // Other tests made definitions before this one: ids count on from theirs.
    auto first = CinematicDefinition::Create();
    const uint32_t base = first->GetID();
    EXPECT_GE(base, 1u);
    CinematicDefinition plain;
    auto third = CinematicDefinition::Create();
    EXPECT_EQ(plain.GetID(), base + 1);
    EXPECT_EQ(third->GetID(), base + 2);

    EXPECT_EQ(CinematicDefinition::Find(base).get(), first.get());
    EXPECT_EQ(CinematicDefinition::Find(base + 1), nullptr);  // not shared, so not findable
    EXPECT_EQ(CinematicDefinition::Find(base + 99), nullptr);

    // A running cinematic keeps its definition; once both are gone it is not found.
    FakeScreen screen;
    std::unique_ptr<Cinematic> running = third->CreateCinematic(screen);
    third.reset();
    ASSERT_NE(CinematicDefinition::Find(base + 2), nullptr);
    EXPECT_EQ(running->GetDefinition(), CinematicDefinition::Find(base + 2).get());
    running.reset();
    EXPECT_EQ(CinematicDefinition::Find(base + 2), nullptr);
    first.reset();
    EXPECT_EQ(CinematicDefinition::Find(base), nullptr);
    // Ids are never reused.
    EXPECT_EQ(CinematicDefinition::Create()->GetID(), base + 3);
}

}  // namespace
