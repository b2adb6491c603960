// The movie root: creation in its own heap, the frame cycle's timing, the
// states it caches, interval timers, the heap-limit handler, restart and
// teardown. Level movies are the recording placeholder sprites.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "movieplayer/display/event.h"
#include "movieplayer/binding/font_manager.h"
#include "movieplayer/fonts/font_provider_ft2.h"
#include "movieplayer/kernel/float_convert.h"
#include "movieplayer/binding/movie_fixture.h"
#include "movieplayer/loader/movie_states.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_object.h"
#include "movieplayer/services/interval_timer.h"
#include "movieplayer/services/keyboard_state.h"
#include "movieplayer/movie/ime_manager_base.h"
#include "movieplayer/textlayout/text_allocator.h"
#include "movieplayer/textlayout/text_format.h"

namespace {

using moviewriter::Signature;

// Both clocks stand still unless a test moves them.
class FakeClock : public GMvMovieRoot::Clock {
public:
    uint64_t GetTicks() override { return Ticks; }
    uint64_t GetProfileTicks() override { return ProfileTicks; }
    uint64_t Ticks = 1000000;
    uint64_t ProfileTicks = 5000000;
};

// A timer that fires when the movie clock reaches its time, then repeats
// after its interval or, as a timeout, stops.
class RecordingTimer : public GASIntervalTimer {
public:
    RecordingTimer(uint64_t firstMs, uint64_t intervalMs, bool timeout = false, bool* deleted = nullptr)
        : IntervalMs(intervalMs), Timeout(timeout), pDeleted(deleted)
    {
        NextInvokeTime = firstMs;
    }
    ~RecordingTimer() override
    {
        if (pDeleted) *pDeleted = true;
    }
    void Invoke(GMvMovieRoot* root, float) override
    {
        if (!Active || root->GetMovieClockMs() < NextInvokeTime) return;
        ++Calls;
        if (OnFire) OnFire();
        if (Timeout)
            Active = false;
        else if (IntervalMs)
            NextInvokeTime = root->GetMovieClockMs() + IntervalMs;
    }
    uint64_t IntervalMs;
    bool Timeout;
    bool* pDeleted;
    unsigned Calls = 0;
    std::function<void()> OnFire;
};

// A bag that records how the root asks it for states.
class RecordingBag : public GMvStateBag {
public:
    void SetState(unsigned type, GMvState* state) override { Own.SetState(type, state); }
    GMvState* GetStateAddRef(unsigned type) const override
    {
        ++SingleLookups;
        return Own.GetStateAddRef(type);
    }
    void GetStatesAddRef(GMvState** states, const unsigned* types, unsigned count) const override
    {
        Batches.push_back(std::vector<unsigned>(types, types + count));
        Own.GetStatesAddRef(states, types, count);
    }
    GMvStateBagImpl Own{nullptr};
    mutable unsigned SingleLookups = 0;
    mutable std::vector<std::vector<unsigned>> Batches;
};

class RecordingEvents : public GMvUserEventHandler {
public:
    void HandleEvent(GMvMovieView*, const GMvEvent& e) override { Events.push_back({e.Type, e.MouseIndex}); }
    std::vector<std::pair<unsigned, unsigned>> Events;
};

class RecordingIME : public GMvIMEManagerBase {
public:
    void OnShutdown() override { ++Shutdowns; }
    unsigned Shutdowns = 0;
};

unsigned CountChildHeaps()
{
    struct Counter : GMemoryHeap::HeapVisitor {
        void Visit(GMemoryHeap*, GMemoryHeap*) override { ++Count; }
        unsigned Count = 0;
    } counter;
    GMemory::pGlobalHeap->VisitChildHeaps(&counter);
    return counter.Count;
}

class MovieRootTest : public moviefixture::MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        GMvInstallMovieInstances(Impl.GetPtr());
    }
    void TearDown() override
    {
        Root = nullptr;
        Movie = nullptr;
        MovieTest::TearDown();
    }
    // A movie of `frames` frames at the rate (8.8 fixed point in the header).
    GPtr<GMvMovieDefImpl> MovieAt(const std::string& url, uint16_t rate88, unsigned frames = 2, uint32_t flags = 1)
    {
        moviewriter::Writer w;
        for (unsigned i = 0; i < frames; ++i) w.ShowFrame();
        w.End();
        moviewriter::MovieHeader h;
        h.frameRate = rate88;
        h.frameCount = uint16_t(frames);
        Add(url, moviewriter::SimpleMovie(Signature::FWS, h, w.Take()));
        return Create(url, flags);
    }
    GMvMovieRoot* Instance(GMvMovieDefImpl* def, bool firstFrame = false, unsigned hostLimit = 0)
    {
        GMvMovieDef::MemoryParams params;
        params.Desc.Limit = hostLimit;
        Root = GStaticPtrCast<GMvMovieRoot>(def->CreateInstance(params, firstFrame));
        if (Root) Root->SetClock(&Clock);
        return Root.GetPtr();
    }
    // A root of a 10 fps movie, long enough that its frame number counts
    // the frames played.
    GMvMovieRoot* TenFps()
    {
        Movie = MovieAt("ui/ten.swf", 0x0A00, 30);
        return Movie ? Instance(Movie.GetPtr()) : nullptr;
    }
    GMvSprite* Level0() const { return Root ? Root->GetLevelMovie(0) : nullptr; }
    bool FrameZeroEventsRan() const
    {
        return (Level0()->GetSpriteFlags() & GMvSprite::SpriteFlag_FrameZeroEventsDone) != 0;
    }

    FakeClock Clock;
    GPtr<GMvMovieDefImpl> Movie;
    GPtr<GMvMovieRoot> Root;
};

TEST(SaturatingCast, NaNIsZeroAndRangesClamp)
{
    EXPECT_EQ(GSaturatingCast<int>(std::nan("")), 0);
    EXPECT_EQ(GSaturatingCast<int>(1e300), std::numeric_limits<int>::max());
    EXPECT_EQ(GSaturatingCast<int>(-1e300), std::numeric_limits<int>::min());
    EXPECT_EQ(GSaturatingCast<int>(-2.9), -2);
    EXPECT_EQ(GSaturatingCast<unsigned>(-5.0), 0u);
    EXPECT_EQ(GSaturatingCast<uint64_t>(std::numeric_limits<double>::infinity()), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(GSaturatingCast<int64_t>(9.3e18), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(GSaturatingCast<uint8_t>(255.9), 255);
}

TEST_F(MovieRootTest, FreshRootDefaults)
{
    auto root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
    EXPECT_EQ(root->GetFlags(), 0x40180u);
    EXPECT_FLOAT_EQ(root->GetFrameInterval(), 1.0f / 12.0f);
    EXPECT_EQ(root->GetViewScaleMode(), GMvMovieView::SM_ShowAll);
    EXPECT_EQ(root->GetBackgroundColor().GetAlpha(), 255u);
    EXPECT_EQ(root->GetMouseCursorCount(), 1u);
    EXPECT_EQ(root->GetUserData(), nullptr);
    EXPECT_NE(root->GetKeyboardState(), nullptr);
    ASSERT_NE(root->GetGlobalContext(), nullptr);
    EXPECT_EQ(root->GetGlobalContext()->GetMovieRoot(), root.GetPtr());

    EXPECT_STREQ(root->CreateNewInstanceName().ToCStr(), "instance1");
    EXPECT_STREQ(root->CreateNewInstanceName().ToCStr(), "instance2");
    EXPECT_EQ(root->GetTextAllocatorIfMade(), nullptr);
    GMvTextAllocator* text = root->GetTextAllocator();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(root->GetTextAllocator(), text);
    EXPECT_EQ(text->GetTextFormatPoolCap(), 100u);
    EXPECT_EQ(text->GetParagraphFormatPoolCap(), 100u);

    struct Case {
        float Alpha;
        unsigned Byte;
    };
    const Case cases[] = {{0.5f, 127}, {1.0f, 255}, {0.0f, 0}, {2.0f, 255}, {-1.0f, 0}, {NAN, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Alpha);
        root->SetBackgroundAlpha(c.Alpha);
        EXPECT_EQ(root->GetBackgroundColor().GetAlpha(), c.Byte);
        EXPECT_FLOAT_EQ(root->GetBackgroundAlpha(), float(c.Byte) / 255.0f);
    }
}

TEST_F(MovieRootTest, CreationMakesANamedHeapWithTheFirstLimit)
{
    struct Case {
        const char* Url;
        uint32_t LoadFlags;
        unsigned DebugFlag;
    };
    const Case cases[] = {{"ui/menu.swf", 1, 0}, {"ui\\menu.swf", 1, 0}, {"ui/menu.swf", 1 | 0x10000000u, 0x1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Url) + " " + std::to_string(c.LoadFlags));
        Movie = MovieAt(c.Url, 0x1800, 2, c.LoadFlags);
        ASSERT_TRUE(Movie) << AllLog();
        for (bool first : {false, true}) {
            const unsigned heapsBefore = CountChildHeaps();
            ASSERT_NE(Instance(Movie.GetPtr(), first, 0x100000), nullptr);
            EXPECT_EQ(CountChildHeaps(), heapsBefore + 1);
            GMemoryHeap::HeapInfo info;
            Root->GetHeap()->GetHeapInfo(&info);
            EXPECT_STREQ(info.pName, "MovieView \"menu.swf\"");
            EXPECT_EQ(info.Desc.Flags & 0x1003u, 3u | c.DebugFlag);
            EXPECT_EQ(info.Desc.HeapId, 3u);
            EXPECT_EQ(Root->GetHeap()->GetLimit(), 0x20000u);
            EXPECT_EQ(Root->GetMemoryLimit().HostLimit, 0x100000u);
            EXPECT_FLOAT_EQ(Root->GetMemoryLimit().GrowthFactor, 0.25f);
            EXPECT_EQ(Root->GetCollector().BaseRootThreshold, 1000u);
            ASSERT_NE(Level0(), nullptr);
            EXPECT_EQ(Level0()->GetResourceMovieDef(), Movie.GetPtr());
            EXPECT_EQ(Level0()->GetLevel(), 0);
            EXPECT_EQ(Level0()->GetId(), 0x40000u);
            EXPECT_EQ(Root->GetMovieDef(), Movie.GetPtr());
            EXPECT_FLOAT_EQ(Root->GetFrameInterval(), 1.0f / 24.0f);
            // The first frame runs the frame-0 events once and plays nothing yet.
            EXPECT_EQ(FrameZeroEventsRan(), first);
            EXPECT_EQ(Level0()->GetCurrentFrame(), 0u);
            // Level 0 gave the viewport its size, as the host had set none;
            // joining the play list asked for a redraw.
            EXPECT_EQ(Root->GetFlags(), (first ? 0x40001u : 0x40181u) | GMvMovieRoot::Flag_DirtyFlag);
            Root = nullptr;
            EXPECT_EQ(CountChildHeaps(), heapsBefore);
        }
    }
}

// The classes a loader's movies are built from: the player fills a table
// once and hands it to the loader; a loader given none makes placeholders.
unsigned CountedBooleanRegistrations = 0;
GASFunctionRef CountedBooleanRegistrar(GASGlobalContext* gc)
{
    ++CountedBooleanRegistrations;
    return GASScriptClassTable::PlaceholderRegistrar(gc, GASBuiltin_Boolean);
}

TEST_F(MovieRootTest, InstancesBuildTheirScriptWorldFromTheLoadersClassTable)
{
    GASScriptClassTable table;
    ASSERT_TRUE(table.SetRegistrar(GASBuiltin_Boolean, &CountedBooleanRegistrar));
    Movie = MovieAt("ui/classes.swf", 0x1800);
    ASSERT_TRUE(Movie) << AllLog();
    const GASScriptClassTable* const tables[] = {&table, nullptr};
    for (const GASScriptClassTable* classes : tables) {
        SCOPED_TRACE(classes ? "given" : "none");
        GMvInstallMovieInstances(Impl.GetPtr(), classes);
        CountedBooleanRegistrations = 0;
        ASSERT_NE(Instance(Movie.GetPtr()), nullptr);
        GASGlobalContext* gc = Root->GetGlobalContext();
        ASSERT_NE(gc, nullptr);
        EXPECT_EQ(gc->GetClassTable() == &table, classes != nullptr);
        EXPECT_NE(gc->GetPrototype(GASBuiltin_Boolean), nullptr);
        EXPECT_NE(gc->GetPrototype(GASBuiltin_Boolean), nullptr);
        EXPECT_EQ(CountedBooleanRegistrations, classes ? 1u : 0u);
        Root = nullptr;
    }
}

TEST_F(MovieRootTest, AdvanceAtTenFramesASecond)
{
    ASSERT_NE(TenFps(), nullptr) << AllLog();
    ASSERT_FLOAT_EQ(Root->GetFrameInterval(), 0.1f);
    Root->Advance(0, 0);  // the frame-0 events
    GMvSprite* sprite = Level0();
    const unsigned before = sprite->GetCurrentFrame();

    // Without catch-up frames one frame plays and only the remainder stays.
    Root->Advance(0.5f, 0);
    EXPECT_EQ(sprite->GetCurrentFrame() - before, 1u);
    EXPECT_FLOAT_EQ(Root->GetPendingTime(), std::fmod(0.5f, 0.1f));

    // With ten allowed, five play.
    auto other = MovieAt("ui/ten2.swf", 0x0A00, 30);
    GMvMovieRoot* root = Instance(other.GetPtr());
    root->Advance(0, 0);
    const unsigned start = Level0()->GetCurrentFrame();
    root->Advance(0.5f, 10);
    EXPECT_EQ(Level0()->GetCurrentFrame() - start, 5u);
}

TEST_F(MovieRootTest, ExtraFramesForStreamingSoundFollowAPlayedFrame)
{
    ASSERT_NE(TenFps(), nullptr);
    Root->Advance(0, 0);
    GMvSprite* sprite = Level0();
    Root->ExtraFrames = 3;
    Root->Advance(0.05f, 0);  // no frame due: the count waits
    EXPECT_EQ(sprite->GetCurrentFrame(), 0u);
    EXPECT_EQ(Root->ExtraFrames, 3);
    Root->Advance(0.05f, 0);
    EXPECT_EQ(sprite->GetCurrentFrame(), 4u);
    EXPECT_EQ(Root->ExtraFrames, 0);
}

TEST_F(MovieRootTest, AShortStepPlaysNoFrameAndWaitsForTheRest)
{
    ASSERT_NE(TenFps(), nullptr);
    Root->Advance(0, 0);
    GMvSprite* sprite = Level0();
    sprite->CharFlags |= GMvASCharacter::Flag_AdvanceEveryFrame;
    const unsigned frame = sprite->GetCurrentFrame();
    const float next = Root->Advance(0.03f, 0);
    EXPECT_EQ(sprite->GetCurrentFrame(), frame);
    EXPECT_NEAR(next, 0.07f, 1e-5f);
    EXPECT_EQ(Root->GetMovieClockMs(), 30u);

    // Time the call itself took comes off the answer.
    struct SlowTimer : RecordingTimer {
        SlowTimer(FakeClock* c) : RecordingTimer(1000000, 0), pClock(c) {}
        void Invoke(GMvMovieRoot*, float) override { pClock->ProfileTicks += 50000; }
        FakeClock* pClock;
    };
    Root->AddIntervalTimer(new SlowTimer(&Clock));
    EXPECT_NEAR(Root->Advance(0.01f, 0), 0.1f - 0.05f, 1e-5f);
}

TEST_F(MovieRootTest, PauseStopsTheCycleAndTheScriptTimer)
{
    ASSERT_NE(TenFps(), nullptr);
    Root->Advance(0, 0);
    Clock.Ticks += 2000 * 1000;
    EXPECT_EQ(Root->GetASTimerMs(), 2000);

    Root->SetPause(true);
    const unsigned frame = Level0()->GetCurrentFrame();
    const uint64_t clock = Root->GetMovieClockMs();
    EXPECT_EQ(Root->Advance(0.5f, 5), 0.05f);
    EXPECT_EQ(Root->GetMovieClockMs(), clock);
    EXPECT_EQ(Root->GetPendingTime(), 0.0f);
    EXPECT_EQ(Level0()->GetCurrentFrame(), frame);
    Clock.Ticks += 7000 * 1000;

    Root->SetPause(false);
    Clock.Ticks += 500 * 1000;
    EXPECT_EQ(Root->GetASTimerMs(), 2500);
    Root->Advance(0.15f, 0);
    EXPECT_EQ(Level0()->GetCurrentFrame(), frame + 1);
}

TEST_F(MovieRootTest, WithoutLevelsAdvanceAnswersTheFrameTime)
{
    Movie = MovieAt("ui/slow.swf", 0x1800);
    ASSERT_NE(Instance(Movie.GetPtr()), nullptr);
    Root->ReleaseLevelMovie(0);
    EXPECT_EQ(Root->GetLevelCount(), 0u);
    EXPECT_FLOAT_EQ(Root->Advance(1.0f, 0), 1.0f / 24.0f);
    EXPECT_EQ(Root->GetMovieClockMs(), 0u);

    auto bare = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
    EXPECT_EQ(bare->Advance(1.0f, 0), 0.0f);
}

TEST_F(MovieRootTest, BadStepsAndRatesGiveNoInfinityOrNaN)
{
    // A frame rate of 0 plays at one frame a second.
    Movie = MovieAt("ui/zero.swf", 0);
    ASSERT_NE(Instance(Movie.GetPtr()), nullptr);
    EXPECT_EQ(Root->GetFrameInterval(), 1.0f);
    const float rates[] = {0.0f, -3.0f, NAN, INFINITY};
    for (float r : rates) {
        Root->SetFrameTime(r);
        EXPECT_EQ(Root->GetFrameInterval(), 1.0f) << r;
    }
    Root->SetFrameTime(0.1f);
    Root->Advance(0, 0);
    const float steps[] = {NAN, INFINITY, -INFINITY, -0.5f};
    for (float step : steps) {
        SCOPED_TRACE(step);
        const float next = Root->Advance(step, 3);
        EXPECT_TRUE(std::isfinite(next));
        EXPECT_GE(next, 0.0f);
        EXPECT_EQ(Root->GetMovieClockMs(), 0u);
        EXPECT_EQ(Root->GetPendingTime(), 0.0f);
    }
}

TEST_F(MovieRootTest, TheMovieClockKeepsFractionsOfAMillisecond)
{
    ASSERT_NE(TenFps(), nullptr);
    for (int i = 0; i < 60; ++i) Root->Advance(1.0f / 60.0f, 0);
    EXPECT_EQ(Root->GetMovieClockMs(), 1000u);
}

TEST_F(MovieRootTest, StatesAreAskedForInOneCall)
{
    ASSERT_NE(TenFps(), nullptr);
    RecordingBag bag;
    Root->SetStateBag(&bag);
    Root->Advance(0.01f, 0);
    ASSERT_EQ(bag.Batches.size(), 1u);
    EXPECT_EQ(bag.Batches[0], (std::vector<unsigned>{7, 8, 9, 6, 4, 19, 21, 20, 3, 34}));
    EXPECT_EQ(bag.SingleLookups, 0u);
    EXPECT_EQ(Root->GetFlags() & GMvMovieRoot::Flag_CachedStatesValid, 0u);

    // Each action-control bit gives its flag; without the state the five clear.
    struct Case {
        uint8_t Control;
        uint32_t Flag;
    };
    const Case cases[] = {{0x1, 0x4}, {0x2, 0x40}, {0x4, 0x8}, {0x8, 0x10}, {0x10, 0x20}, {0x1F, 0x7C}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Control));
        auto control = GPtr<GMvActionControl>::Adopt(new GMvActionControl(c.Control));
        bag.SetState(GMvState_ActionControl, control.GetPtr());
        Root->SetVerboseAction(true);
        Root->Advance(0, 0);
        EXPECT_EQ(Root->GetFlags() & 0x7Cu, c.Flag);
    }
    bag.SetState(GMvState_ActionControl, nullptr);
    Root->SetVerboseAction(true);
    Root->SetActionErrorsSuppress(true);
    Root->Advance(0, 0);
    EXPECT_EQ(Root->GetFlags() & 0x7Cu, 0u);
    Root->SetStateBag(nullptr);
}

TEST_F(MovieRootTest, OnlyFontStatesThatResolveFontsTellTheLevels)
{
    ASSERT_NE(TenFps(), nullptr);
    Root->Advance(0, 0);
    GMvSprite* sprite = Level0();
    EXPECT_EQ(sprite->GetStateChangeFlags(), 0u);
    GMvFontManager* manager = Root->GetFontManager(Root->GetMovieDef());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(Root->GetFontManager(Root->GetMovieDef()), manager);  // one per definition
    struct Step {
        unsigned Type;
        uint8_t Flags;  // what the levels were told; 0: nothing
    };
    const Step steps[] = {{19, 0}, {21, 1}, {20, 2}, {3, 3}, {19, 0}, {21, 1}};
    int cachedSeen = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Type);
        GPtr<GMvState> state;
        switch (s.Type) {
        case 19: state = GPtr<GMvState>::Adopt(new GMvFontLib); break;
        case 21: state = GPtr<GMvState>::Adopt(new GMvFontMap); break;
        case 20: {
            auto* provider = new GMvFontProviderFT2(nullptr);
            provider->MapFontToFile("SysFace", 0, DRASK_FIXTURES_DIR "/fonts/drasktest.ttf");
            state = GPtr<GMvState>::Adopt(provider);
            break;
        }
        default: state = GPtr<GMvState>::Adopt(new GMvTranslator); break;
        }
        // A handle the root's manager cached before a change is detached by it.
        GMvFontHandle* cached = manager->CreateFontHandle("SysFace", 0);
        sprite->SetStateChangeFlags(0);
        Root->SetState(s.Type, state.GetPtr());
        Root->Advance(0, 0);
        EXPECT_EQ(sprite->GetStateChangeFlags(), s.Flags);
        sprite->SetStateChangeFlags(0);
        Root->Advance(0, 0);  // the same states again change nothing
        EXPECT_EQ(sprite->GetStateChangeFlags(), 0u);
        if (cached) {
            EXPECT_EQ(cached->GetFontManager() == nullptr, s.Type != 19);
            {
                // Text formats hold handles through their plain count.
                GPtr<GMvTextFormat> format = GPtr<GMvTextFormat>::Adopt(new GMvTextFormat());
                format->SetFontHandle(cached);
                EXPECT_EQ(format->GetFontHandle(), cached);
                EXPECT_EQ(cached->GetRefCount(), 2);
            }
            EXPECT_EQ(cached->GetRefCount(), 1);
            cached->Release();
            ++cachedSeen;
        }
    }
    EXPECT_EQ(cachedSeen, 3);  // once the provider is in
    EXPECT_NE(Root->GetFontStates()->GetFontLib(), nullptr);
}

TEST_F(MovieRootTest, IntervalTimers)
{
    ASSERT_NE(TenFps(), nullptr);
    Root->Advance(0, 0);
    bool deleted[3] = {};
    auto* a = new RecordingTimer(20, 20, false, &deleted[0]);
    auto* b = new RecordingTimer(30, 0, false, &deleted[1]);
    EXPECT_EQ(Root->AddIntervalTimer(a), 1);
    EXPECT_EQ(Root->AddIntervalTimer(b), 2);
    EXPECT_EQ(a->GetId(), 1);

    // The earliest due timer shortens the wait.
    EXPECT_NEAR(Root->Advance(0.01f, 0), 0.01f, 1e-5f);
    EXPECT_EQ(a->Calls, 0u);

    // b clears itself in its own callback: it stays until the next Advance.
    b->OnFire = [&] { Root->ClearIntervalTimer(2); };
    Root->Advance(0.02f, 0);
    EXPECT_EQ(a->Calls, 1u);
    EXPECT_EQ(b->Calls, 1u);
    EXPECT_FALSE(deleted[1]);
    EXPECT_EQ(Root->GetTimerCount(), 2u);
    Root->Advance(0.001f, 0);
    EXPECT_TRUE(deleted[1]);
    EXPECT_EQ(Root->GetTimerCount(), 1u);

    // An overdue timer is due now, not in a wrapped-around future.
    auto* late = new RecordingTimer(0, 0, false, &deleted[2]);
    late->OnFire = [] {};
    Root->AddIntervalTimer(late);
    EXPECT_EQ(Root->Advance(0.001f, 0), 0.0f);
    EXPECT_EQ(late->GetId(), 3);

    Root->ClearIntervalTimer(99);  // no such timer: nothing happens
    EXPECT_EQ(Root->GetTimerCount(), 2u);
    Root->ShutdownTimers();
    EXPECT_TRUE(deleted[0]);
    EXPECT_TRUE(deleted[2]);
    EXPECT_EQ(Root->GetTimerCount(), 0u);
}

TEST_F(MovieRootTest, TimersAddedDuringThePassWaitForTheNextAdvance)
{
    ASSERT_NE(TenFps(), nullptr);
    Root->Advance(0, 0);
    auto* added = new RecordingTimer(0, 0);
    auto* first = new RecordingTimer(0, 1);
    first->OnFire = [&] {
        if (first->Calls == 1) Root->AddIntervalTimer(added);
    };
    Root->AddIntervalTimer(first);
    Root->Advance(0.01f, 0);
    EXPECT_EQ(first->Calls, 1u);
    EXPECT_EQ(added->Calls, 0u);
    Root->Advance(0.01f, 0);
    EXPECT_EQ(added->Calls, 1u);
}

TEST_F(MovieRootTest, RestartKeepsTheHostsSettingsAndStartsAgain)
{
    ASSERT_NE(TenFps(), nullptr);
    auto events = GPtr<RecordingEvents>::Adopt(new RecordingEvents);
    Root->SetState(GMvState_UserEventHandler, events.GetPtr());
    Root->Advance(0.25f, 0);
    int data = 0;
    Root->SetUserData(&data);
    Root->SetBackgroundColor(GColor(0x80112233u));
    Root->SetMouseCursorCount(2);
    bool timerGone = false;
    Root->AddIntervalTimer(new RecordingTimer(1000, 0, false, &timerGone));
    GASObject* oldGlobal = Root->GetGlobalContext()->GetGlobal();
    Root->GetDirtyFlag();
    Root->GetKeyboardState()->SetKeyDown(65, 'a', 0);
    Root->GetKeyboardState()->SetKeyToggled(20, true);

    Root->Restart();
    EXPECT_TRUE(timerGone);
    EXPECT_EQ(Root->GetUserData(), &data);
    EXPECT_EQ(Root->GetBackgroundColor().Raw, 0x80112233u);
    EXPECT_NE(Root->GetGlobalContext()->GetGlobal(), nullptr);
    EXPECT_NE(Root->GetGlobalContext()->GetGlobal(), oldGlobal);
    EXPECT_EQ(events->Events, (std::vector<std::pair<unsigned, unsigned>>{{10, 0}, {12, 0}, {10, 1}, {12, 1}}));
    ASSERT_NE(Level0(), nullptr);
    EXPECT_TRUE(FrameZeroEventsRan());
    EXPECT_EQ(Level0()->GetCurrentFrame(), 0u);
    EXPECT_FALSE(Root->GetKeyboardState()->IsKeyDown(65)) << "a restart forgets held keys";
    EXPECT_FALSE(Root->GetKeyboardState()->IsKeyToggled(20));
    EXPECT_TRUE(Root->GetDirtyFlag());
    // The limit went back to the first one; segments the restart gave back
    // afterwards may have lowered it further, and the handler knows it.
    EXPECT_LE(Root->GetHeap()->GetLimit(), 0x20000u);
    EXPECT_EQ(Root->GetMemoryLimit().LimitNow, Root->GetHeap()->GetLimit());
    Root->SetState(GMvState_UserEventHandler, nullptr);

    auto bare = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
    bare->Restart();  // without a level-0 movie: nothing
    EXPECT_EQ(bare->GetLevelCount(), 0u);
}

TEST_F(MovieRootTest, TeardownReleasesTheHeapAndWhatTheRootHeld)
{
    Movie = MovieAt("ui/ten.swf", 0x0A00);
    ASSERT_TRUE(Movie);
    const unsigned heapsBefore = CountChildHeaps();
    ASSERT_NE(Instance(Movie.GetPtr()), nullptr);
    auto ime = GPtr<RecordingIME>::Adopt(new RecordingIME);
    Impl->SetState(GMvState_IMEManager, ime.GetPtr());
    ime->SetActiveMovie(Root.GetPtr());
    bool timerGone = false;
    Root->AddIntervalTimer(new RecordingTimer(10, 10, false, &timerGone));
    Root->Advance(0.2f, 2);
    EXPECT_EQ(CountChildHeaps(), heapsBefore + 1);
    Root = nullptr;
    EXPECT_TRUE(timerGone);
    EXPECT_EQ(ime->Shutdowns, 1u);
    EXPECT_FALSE(ime->IsMovieActive(nullptr));
    EXPECT_EQ(CountChildHeaps(), heapsBefore);
    Impl->SetState(GMvState_IMEManager, nullptr);
}

// The limit handler decides on a real heap between raising its limit and
// collecting script cycles. No script garbage exists here, so a collection
// must raise the limit by the whole overrun.
TEST_F(MovieRootTest, HeapLimitRaisesOrCollects)
{
    GMemoryHeap::HeapDesc desc;
    desc.Limit = 0;
    GMemoryHeap* heap = GMemory::pGlobalHeap->CreateHeap("limit test", desc);
    ASSERT_NE(heap, nullptr);
    std::vector<void*> blocks;
    for (int i = 0; i < 16; ++i) blocks.push_back(heap->Alloc(16 * 1024));
    const size_t f = heap->GetFootprint();
    ASSERT_GT(f, 0u);
    auto root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));

    struct Case {
        const char* Name;
        size_t LastCollect;  // footprint after the last collection
        size_t LimitExtra;   // the limit above the footprint
        unsigned Over;
        size_t HostLimit;  // above the footprint; 0: none
        float Growth;
        bool Collects;
        size_t Expected;  // the new limit above the footprint; 0: the growth step
    };
    const Case cases[] = {
        {"slow growth raises by the step", f, 0, 100, 0, 0.25f, false, 0},
        {"fast growth collects", 0, 0, 100, 0, 0.25f, true, 100},
        {"past the host limit collects", f, 0, 100, 50, 0.25f, true, 100},
        {"within a large host limit raises", f, 0, 100, 0x40000000, 0.25f, false, 0},
        {"no growth factor still makes room", f, 0, 4096, 0, 0.0f, true, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A root of its own: a case past the host's limit stops its root's
        // scripts, and a root whose scripts are stopped no longer collects.
        auto caseRoot = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
        GMvMovieRoot::HeapLimit limit;
        limit.pRoot = caseRoot.GetPtr();
        limit.FootprintAfterCollect = c.LastCollect;
        limit.HostLimit = c.HostLimit ? f + c.HostLimit : 0;
        limit.GrowthFactor = c.Growth;
        heap->SetLimit(unsigned(f + c.LimitExtra));
        const size_t L = heap->GetLimit();
        const unsigned collectionsBefore = caseRoot->GetCollector().EmergencyCollections;
        EXPECT_TRUE(limit.OnExceedLimit(heap, c.Over));
        const bool collected = caseRoot->GetCollector().EmergencyCollections != collectionsBefore;
        EXPECT_EQ(collected, c.Collects);
        const size_t expected = c.Expected ? L + c.Expected : L + c.Over + size_t(double(f) * double(c.Growth));
        // The heap rounds a limit up to its granularity.
        EXPECT_GE(heap->GetLimit(), expected);
        EXPECT_LT(heap->GetLimit(), expected + 0x10000);
        EXPECT_EQ(limit.LimitNow, heap->GetLimit());
        if (collected) {
            EXPECT_EQ(limit.FootprintAfterCollect, heap->GetFootprint());
        }
    }

    // A collection drops the text formats nothing else uses.
    GMvTextAllocator* text = root->GetTextAllocator();
    GMvTextFormat format(GMemory::pGlobalHeap);
    format.SetFontSize(12);
    GMvTextFormat* pooled = text->AllocateTextFormat(format);
    ASSERT_NE(pooled, nullptr);
    pooled->Release();
    EXPECT_EQ(text->GetTextFormatPoolSize(), 1u);
    GMvMovieRoot::HeapLimit collectOnly;
    collectOnly.pRoot = root.GetPtr();
    collectOnly.Collect(heap);
    EXPECT_EQ(text->GetTextFormatPoolSize(), 0u);

    // Freeing a segment lowers a limit above the host's.
    GMvMovieRoot::HeapLimit limit;
    limit.LimitNow = 0x100000;
    heap->SetLimit(0x100000);
    limit.OnFreeSegment(heap, 0x1000);
    EXPECT_EQ(limit.LimitNow, 0xFF000u);
    limit.HostLimit = 0x200000;
    limit.OnFreeSegment(heap, 0x1000);
    EXPECT_EQ(limit.LimitNow, 0xFF000u);

    for (void* p : blocks) GMemoryHeap::Free(p);
    heap->Release();
}

// A movie whose growth factor is 0 and which has no host limit still grows.
TEST_F(MovieRootTest, AMovieHeapWithoutGrowthStillAllocates)
{
    Movie = MovieAt("ui/grow.swf", 0x1800);
    GMvMovieDef::MemoryParams params;
    params.HeapLimitMultiplier = 0;
    Root = GStaticPtrCast<GMvMovieRoot>(Movie->CreateInstance(params, false));
    ASSERT_TRUE(Root);
    std::vector<void*> blocks;
    for (int i = 0; i < 64; ++i) {
        void* p = Root->GetHeap()->Alloc(8 * 1024);
        ASSERT_NE(p, nullptr) << i;
        blocks.push_back(p);
    }
    EXPECT_GT(Root->GetCollector().EmergencyCollections, 0u);
    for (void* p : blocks) GMemoryHeap::Free(p);
}

// A definition that reports how many frames have loaded.
class LoadingDef : public GMvMovieDefImpl {
public:
    using GMvMovieDefImpl::GMvMovieDefImpl;
    unsigned GetLoadingFrame() const override { return Frames; }
    unsigned Frames = 0;
};

TEST_F(MovieRootTest, NothingPlaysWhileTheFirstFrameIsLoading)
{
    Movie = MovieAt("ui/ten.swf", 0x0A00, 30);
    ASSERT_TRUE(Movie);
    auto loading = GPtr<LoadingDef>::Adopt(
        new LoadingDef(Movie->GetDataDef(), Movie->GetBindStates(), Impl.GetPtr(), 1, nullptr, nullptr, true));
    GMvMovieDef::MemoryParams params;
    Root = GPtr<GMvMovieRoot>::Adopt(GMvMovieRoot::CreateInstance(loading.GetPtr(), params, false));
    ASSERT_TRUE(Root);
    Root->SetClock(&Clock);
    EXPECT_EQ(Root->Advance(0.5f, 5), 0.0f);
    EXPECT_FALSE(FrameZeroEventsRan());
    EXPECT_EQ(Root->GetMovieClockMs(), 0u);
    EXPECT_EQ(Root->GetFlags() & GMvMovieRoot::Flag_CachedStatesValid, 0u);

    loading->Frames = 30;
    Root->Advance(0.5f, 5);
    EXPECT_TRUE(FrameZeroEventsRan());
    EXPECT_EQ(Level0()->GetCurrentFrame(), 5u);
    Root = nullptr;
}

// Characters whose unload is due: each hears its unload, leaves its parent
// and is released, in queue order; a released queue only lets them go.
TEST_F(MovieRootTest, UnloadQueue)
{
    struct Child : GMvASCharacter {
        Child(GMvASCharacter* parent, std::vector<std::string>* log, const char* name)
            : GMvASCharacter(nullptr, nullptr, parent, 0), Log(log), Name(name)
        {
        }
        ~Child() override { Log->push_back(Name + " gone"); }
        void OnEventUnload() override { Log->push_back(Name + " unload"); }
        void DetachChild(GMvASCharacter* c) override
        {
            Log->push_back(Name + " detach " + static_cast<Child*>(c)->Name);
        }
        std::vector<std::string>* Log;
        std::string Name;
    };
    std::vector<std::string> log;
    auto root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
    auto parent = GPtr<Child>::Adopt(new Child(nullptr, &log, "p"));
    {
        auto a = GPtr<Child>::Adopt(new Child(parent.GetPtr(), &log, "a"));
        auto b = GPtr<Child>::Adopt(new Child(nullptr, &log, "b"));
        root->AddToUnloadQueue(a.GetPtr());
        root->AddToUnloadQueue(b.GetPtr());
    }
    root->ProcessUnloadQueue();
    EXPECT_EQ(log, (std::vector<std::string>{"a unload", "p detach a", "a gone", "b unload", "b gone"}));
    log.clear();
    {
        auto c = GPtr<Child>::Adopt(new Child(parent.GetPtr(), &log, "c"));
        root->AddToUnloadQueue(c.GetPtr());
    }
    root->ReleaseUnloadList();
    EXPECT_EQ(log, (std::vector<std::string>{"c gone"}));
    root->ProcessUnloadQueue();
    EXPECT_EQ(log.size(), 1u);
}

// A script object that gets or loses an "onEnterFrame" member marks the
// root's play list stale, through the root's own script world.
TEST_F(MovieRootTest, OnEnterFrameMembersMarkThePlayListStale)
{
    ASSERT_NE(TenFps(), nullptr);
    Root->Advance(0, 0);
    Root->Advance(0.1f, 0);
    ASSERT_EQ(Root->GetFlags() & GMvMovieRoot::Flag_PlayListStale, 0u);
    GASStringContext sc(Root->GetGlobalContext(), 8);
    GASObject* global = Root->GetGlobalContext()->GetGlobal();
    ASSERT_NE(global, nullptr);
    global->SetMemberRaw(&sc, "onLoad", GASValue(1));
    EXPECT_EQ(Root->GetFlags() & GMvMovieRoot::Flag_PlayListStale, 0u);
    global->SetMemberRaw(&sc, "onEnterFrame", GASValue(1));
    EXPECT_NE(Root->GetFlags() & GMvMovieRoot::Flag_PlayListStale, 0u);
    Root->Advance(0.1f, 0);
    ASSERT_EQ(Root->GetFlags() & GMvMovieRoot::Flag_PlayListStale, 0u);
    EXPECT_TRUE(global->DeleteMember(&sc, sc.CreateConstString("onEnterFrame")));
    EXPECT_NE(Root->GetFlags() & GMvMovieRoot::Flag_PlayListStale, 0u);
}

// Counts its finaliser runs and its destruction by name.
class RootCountedObject : public GASObject {
public:
    RootCountedObject(GASStringContext* sc, std::vector<std::string>* events, std::string name)
        : GASObject(sc, nullptr), Events(events), Name(std::move(name))
    {
    }
    ~RootCountedObject() override { Events->push_back("free " + Name); }
    void Finalize_GC() override
    {
        Events->push_back("finalize " + Name);
        GASObject::Finalize_GC();
    }
    std::vector<std::string>* Events;
    std::string Name;
};

TEST_F(MovieRootTest, ScriptCyclesGoWithTheRootsCollector)
{
    ASSERT_NE(TenFps(), nullptr);
    GASGlobalContext* gc = Root->GetGlobalContext();
    ASSERT_EQ(gc->GetCollector(), &Root->GetCollector());
    GASStringContext sc(gc);
    std::vector<std::string> events;
    const auto pair = [&](const char* x, const char* y) {
        auto* a = new RootCountedObject(&sc, &events, x);
        auto* b = new RootCountedObject(&sc, &events, y);
        a->SetMemberRaw(&sc, sc.CreateString("peer"), GASValue(b));
        b->SetMemberRaw(&sc, sc.CreateString("peer"), GASValue(a));
        b->Release();
        return a;  // the caller's reference
    };
    const auto sorted = [&] {
        std::vector<std::string> s = events;
        std::sort(s.begin(), s.end());
        return s;
    };

    pair("a", "b")->Release();
    GASObject* kept = pair("c", "d");
    gc->GetGlobal()->SetMemberRaw(&sc, sc.CreateString("kept"), GASValue(kept));
    kept->Release();
    Root->Advance(0.1f, 0);
    EXPECT_TRUE(events.empty()) << "a frame under the root threshold does not collect";

    Root->ForceCollectGarbage();
    EXPECT_EQ(sorted(), (std::vector<std::string>{"finalize a", "finalize b", "free a", "free b"}));
    EXPECT_EQ(kept->GetRefCount(), 2u) << "reachable from the global object";

    // Teardown frees the rest, left-over garbage and the global's alike.
    pair("e", "f")->Release();
    events.clear();
    Root = nullptr;
    EXPECT_EQ(sorted(), (std::vector<std::string>{"finalize c", "finalize d", "finalize e", "finalize f", "free c",
                                                  "free d", "free e", "free f"}));
}

}  // namespace
