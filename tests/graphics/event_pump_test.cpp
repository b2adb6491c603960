#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "graphics/event_pump.h"
#include "log_capture.h"

namespace {

using namespace QGraphics;

// Everything the pump hands out, in one order.
std::vector<std::string>* gTrace = nullptr;

void RecordMessage(int32_t id, intptr_t arg)
{
    gTrace->push_back("msg " + std::to_string(id) + " " + std::to_string(arg));
}

struct Processor {
    const char* mName;
    bool mUnregisterSelf = false;
    // Changes to the list made from inside the call, once.
    Processor* mUnregisterOther = nullptr;
    Processor* mRegisterOther = nullptr;
    void OnEvent(const void* e)
    {
        const SDL_Event* ev = static_cast<const SDL_Event*>(e);
        std::string s = std::string(mName) + " type " + std::to_string(ev->type);
        if (ev->type == SDL_WINDOWEVENT) s += " window " + std::to_string(ev->window.event);
        gTrace->push_back(s);
        if (mUnregisterSelf) UnRegisterMessageProcessor(Self());
        if (mUnregisterOther) UnRegisterMessageProcessor(std::exchange(mUnregisterOther, nullptr)->Self());
        if (mRegisterOther) RegisterMessageProcessor(std::exchange(mRegisterOther, nullptr)->Self());
    }
    MessageProcessor Self() { return MessageProcessor::Bind<Processor, &Processor::OnEvent>(this); }
    void Other(const void*) {}
};

class EventPumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        gTrace = &mTrace;
        SetMessagePoster(RecordMessage);
        ResetEventPump();
    }
    void TearDown() override
    {
        ResetEventPump();
        SetMessagePoster(nullptr);
        gTrace = nullptr;
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
    static void PushWindowEvent(Uint8 what)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    static void PushQuit()
    {
        SDL_Event e{};
        e.type = SDL_QUIT;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    static std::string Win(const char* who, int what)
    {
        return std::string(who) + " type " + std::to_string(SDL_WINDOWEVENT) + " window " + std::to_string(what);
    }

    std::vector<std::string> mTrace;
};

TEST_F(EventPumpTest, FocusChangesPostTheirMessagesInOrderAndStillReachEveryProcessor)
{
    Processor a{"a"}, b{"b"};
    RegisterMessageProcessor(a.Self());
    RegisterMessageProcessor(b.Self());
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    PushWindowEvent(SDL_WINDOWEVENT_MOVED);
    RunSDLEventPump();
    EXPECT_EQ(mTrace,
              (std::vector<std::string>{"msg 34 1", "msg 71 1", Win("a", SDL_WINDOWEVENT_FOCUS_LOST),
                                        Win("b", SDL_WINDOWEVENT_FOCUS_LOST), "msg 34 0", "msg 71 0",
                                        Win("a", SDL_WINDOWEVENT_FOCUS_GAINED), Win("b", SDL_WINDOWEVENT_FOCUS_GAINED),
                                        Win("a", SDL_WINDOWEVENT_MOVED), Win("b", SDL_WINDOWEVENT_MOVED)}));
    EXPECT_FALSE(ShutdownSignaled());
}

// The quit path only raises the flag that the application loop polls, so the
// application shuts down in order; the process is still here afterwards.
TEST_F(EventPumpTest, QuitAndCloseRaiseTheShutDownFlagAndTheProcessLivesOn)
{
    gfxtest::LogCapture log(db::GAME_ID);
    Processor a{"a"};
    RegisterMessageProcessor(a.Self());
    PushQuit();
    RunSDLEventPump();
    EXPECT_TRUE(ShutdownSignaled());
    EXPECT_TRUE(log.Contains("Quitting the game NOW!"));
    EXPECT_EQ(mTrace, (std::vector<std::string>{"a type " + std::to_string(SDL_QUIT)}));

    // The graphics' shut-down forgets the request and the processors.
    ResetEventPump();
    EXPECT_FALSE(ShutdownSignaled());
    mTrace.clear();
    PushWindowEvent(SDL_WINDOWEVENT_SHOWN);
    RunSDLEventPump();
    EXPECT_TRUE(mTrace.empty());
    RegisterMessageProcessor(a.Self());
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    RunSDLEventPump();
    EXPECT_TRUE(ShutdownSignaled());
    EXPECT_EQ(mTrace, (std::vector<std::string>{Win("a", SDL_WINDOWEVENT_CLOSE)}));
}

TEST_F(EventPumpTest, RegistryRefusesDuplicatesAndIgnoresUnknownRemovals)
{
    Processor a{"a"}, b{"b"}, c{"c"};
    RegisterMessageProcessor(a.Self());
    RegisterMessageProcessor(a.Self());
    RegisterMessageProcessor(b.Self());
    RegisterMessageProcessor(c.Self());
    const std::vector<std::string> all{Win("a", SDL_WINDOWEVENT_SHOWN), Win("b", SDL_WINDOWEVENT_SHOWN),
                                       Win("c", SDL_WINDOWEVENT_SHOWN)};
    PushWindowEvent(SDL_WINDOWEVENT_SHOWN);
    RunSDLEventPump();
    EXPECT_EQ(mTrace, all);
    // Same object, another member function: a different delegate.
    UnRegisterMessageProcessor(MessageProcessor::Bind<Processor, &Processor::Other>(&a));
    Processor stranger{"x"};
    UnRegisterMessageProcessor(stranger.Self());
    mTrace.clear();
    PushWindowEvent(SDL_WINDOWEVENT_SHOWN);
    RunSDLEventPump();
    EXPECT_EQ(mTrace, all);
    mTrace.clear();
    UnRegisterMessageProcessor(b.Self());
    PushWindowEvent(SDL_WINDOWEVENT_SHOWN);
    RunSDLEventPump();
    EXPECT_EQ(mTrace, (std::vector<std::string>{Win("a", SDL_WINDOWEVENT_SHOWN), Win("c", SDL_WINDOWEVENT_SHOWN)}));
}

TEST_F(EventPumpTest, AProcessorLeavingDuringDispatchNeverCostsAnotherAnEvent)
{
    // a leaves at its first event; b, after it in the list, still hears every event.
    Processor a{"a", true}, b{"b"};
    RegisterMessageProcessor(a.Self());
    RegisterMessageProcessor(b.Self());
    PushWindowEvent(SDL_WINDOWEVENT_SHOWN);
    PushWindowEvent(SDL_WINDOWEVENT_HIDDEN);
    PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
    RunSDLEventPump();
    EXPECT_EQ(mTrace, (std::vector<std::string>{Win("a", SDL_WINDOWEVENT_SHOWN), Win("b", SDL_WINDOWEVENT_SHOWN),
                                                Win("b", SDL_WINDOWEVENT_HIDDEN), Win("b", SDL_WINDOWEVENT_EXPOSED)}));
}

TEST_F(EventPumpTest, ListChangesByOneProcessorCountForTheOthersAtOnceOrFromTheNextEvent)
{
    // c removes d (later in the list) and adds e while the first event is
    // dispatched: d is not called once removed, e hears from the next event;
    // a, b and c hear everything.
    Processor a{"a"}, b{"b"}, c{"c"}, d{"d"}, e{"e"};
    c.mUnregisterOther = &d;
    c.mRegisterOther = &e;
    for (Processor* p : {&a, &b, &c, &d}) RegisterMessageProcessor(p->Self());
    PushWindowEvent(SDL_WINDOWEVENT_SHOWN);
    PushWindowEvent(SDL_WINDOWEVENT_HIDDEN);
    RunSDLEventPump();
    EXPECT_EQ(mTrace, (std::vector<std::string>{Win("a", SDL_WINDOWEVENT_SHOWN), Win("b", SDL_WINDOWEVENT_SHOWN),
                                                Win("c", SDL_WINDOWEVENT_SHOWN), Win("a", SDL_WINDOWEVENT_HIDDEN),
                                                Win("b", SDL_WINDOWEVENT_HIDDEN), Win("c", SDL_WINDOWEVENT_HIDDEN),
                                                Win("e", SDL_WINDOWEVENT_HIDDEN)}));
}

// Another thread (the input thread) may register and unregister while the
// main thread dispatches; the lock keeps the list whole.
struct CountingProcessor {
    std::atomic<int> mCalls{0};
    void OnEvent(const void*) { ++mCalls; }
    MessageProcessor Self() { return MessageProcessor::Bind<CountingProcessor, &CountingProcessor::OnEvent>(this); }
};

TEST_F(EventPumpTest, RegistrationFromAnotherThreadDuringDispatch)
{
    CountingProcessor steady, churn;
    RegisterMessageProcessor(steady.Self());
    std::atomic<bool> stop{false};
    std::thread other([&] {
        for (int i = 0; i < 2000 && !stop; ++i) {
            RegisterMessageProcessor(churn.Self());
            UnRegisterMessageProcessor(churn.Self());
        }
    });
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 10; ++i) PushWindowEvent(SDL_WINDOWEVENT_MOVED);
        RunSDLEventPump();
    }
    stop = true;
    other.join();
    EXPECT_EQ(steady.mCalls.load(), 500);
    // The churning one ended unregistered: only the steady one hears on.
    churn.mCalls = 0;
    PushWindowEvent(SDL_WINDOWEVENT_MOVED);
    RunSDLEventPump();
    EXPECT_EQ(steady.mCalls.load(), 501);
    EXPECT_EQ(churn.mCalls.load(), 0);
    mTrace.clear();
}

TEST_F(EventPumpTest, WithoutAPosterTheMessagesGoNowhere)
{
    SetMessagePoster(nullptr);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PushQuit();
    RunSDLEventPump();
    EXPECT_TRUE(ShutdownSignaled());
    EXPECT_TRUE(mTrace.empty());
}

// Only a first press of Enter (or the keypad's) with an Alt held switches
// the display; plain Enter, a held key's repeats and releases stay input.
TEST(FullscreenToggleKey, AltEnterOnlyOnItsFirstPress)
{
    struct Case {
        Uint32 type;
        SDL_Keycode sym;
        Uint16 mod;
        Uint8 repeat;
        bool toggles;
    };
    const Case cases[] = {
        {SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT, 0, true},
        {SDL_KEYDOWN, SDLK_RETURN, KMOD_RALT | KMOD_NUM, 0, true},
        {SDL_KEYDOWN, SDLK_KP_ENTER, KMOD_LALT, 0, true},
        {SDL_KEYDOWN, SDLK_RETURN, KMOD_NONE, 0, false},
        {SDL_KEYDOWN, SDLK_RETURN, KMOD_LCTRL, 0, false},
        {SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT, 1, false},
        {SDL_KEYUP, SDLK_RETURN, KMOD_LALT, 0, false},
        {SDL_KEYDOWN, SDLK_SPACE, KMOD_LALT, 0, false},
    };
    for (const Case& c : cases) {
        SDL_Event e{};
        e.type = c.type;
        e.key.keysym.sym = c.sym;
        e.key.keysym.mod = c.mod;
        e.key.repeat = c.repeat;
        EXPECT_EQ(IsFullscreenToggleKey(&e), c.toggles) << c.type << " " << c.sym << " " << c.mod << " " << int(c.repeat);
    }
    EXPECT_FALSE(IsFullscreenToggleKey(nullptr));
}

}  // namespace
