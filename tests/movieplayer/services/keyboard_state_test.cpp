#include "movieplayer/services/keyboard_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

// Counts every allocation of this test program, so that a test can show a
// path allocates nothing. The replacements stay out of line: a delete inlined
// into its caller would show the compiler a free() of memory that, to it,
// came from operator new, not from malloc.
namespace {
std::atomic<unsigned long> gKeyStateAllocations{0};
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size)
{
    ++gKeyStateAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Records what reaches it, as "down 65/97/0".
class KeyStateRecorder : public GMvKeyboardState::IListener {
public:
    void OnKeyDown(GASStringContext*, int code, unsigned char ascii, unsigned int wchar) override
    {
        Calls.push_back("down " + Codes(code, ascii, wchar));
    }
    void OnKeyUp(GASStringContext*, int code, unsigned char ascii, unsigned int wchar) override
    {
        Calls.push_back("up " + Codes(code, ascii, wchar));
    }
    void Update(int code, unsigned char ascii, unsigned int wchar) override
    {
        Calls.push_back("update " + Codes(code, ascii, wchar));
    }
    static std::string Codes(int code, unsigned ascii, unsigned wchar)
    {
        return std::to_string(code) + "/" + std::to_string(ascii) + "/" + std::to_string(wchar);
    }
    std::vector<std::string> Calls;
};

// One step of a sequence fed to a fresh keyboard state.
struct KeyStep {
    enum Op { Down, Up, Toggle } What;
    int Code;
    bool On = true;  // for Toggle
};

struct KeySequenceCase {
    const char* Name;
    std::vector<KeyStep> Steps;
    std::vector<int> HeldAfter;     // codes that read as down
    std::vector<int> UpAfter;       // codes that read as up
    std::vector<int> ToggledAfter;  // of 20, 144, 145 and others
    unsigned QueuedAfter;
};

TEST(KeyboardStateTest, SequencesGiveHeldKeysTogglesAndQueue)
{
    using S = KeyStep;
    const std::vector<KeySequenceCase> cases = {
        {"nothing yet", {}, {}, {0, 65, 228}, {}, 0},
        {"highest code tracked", {{S::Down, 228}}, {228}, {227}, {}, 1},
        {"codes past the table ignored", {{S::Down, 229}, {S::Down, 255}, {S::Down, -1}, {S::Down, 1 << 20}},
         {}, {229, 255, -1, 1 << 20}, {}, 0},
        {"two downs queue two, one up releases", {{S::Down, 65}, {S::Down, 65}, {S::Up, 65}}, {}, {65}, {}, 3},
        {"neighbours in one byte stay apart", {{S::Down, 8}, {S::Down, 15}, {S::Up, 8}}, {15}, {8, 9, 14, 16}, {},
         3},
        {"code 0 is a key", {{S::Down, 0}}, {0}, {1}, {}, 1},
        {"up of an out-of-range code queues nothing", {{S::Up, 300}, {S::Up, -5}}, {}, {}, {}, 0},
        {"caps toggle only", {{S::Toggle, 20}}, {}, {20}, {20}, 0},
        {"toggle of another code ignored", {{S::Toggle, 21}, {S::Toggle, 65}}, {}, {}, {}, 0},
        {"all three toggles, one off again",
         {{S::Toggle, 144}, {S::Toggle, 20}, {S::Toggle, 145}, {S::Toggle, 20, false}},
         {},
         {},
         {144, 145},
         0},
        {"held caps key is not its toggle", {{S::Down, 20}}, {20}, {}, {}, 1},
    };
    for (const KeySequenceCase& c : cases) {
        SCOPED_TRACE(c.Name);
        GMvKeyboardState ks;
        for (const KeyStep& s : c.Steps) {
            if (s.What == S::Down) ks.SetKeyDown(s.Code, 0, 0);
            if (s.What == S::Up) ks.SetKeyUp(s.Code, 0, 0);
            if (s.What == S::Toggle) ks.SetKeyToggled(s.Code, s.On);
        }
        for (int code : c.HeldAfter) EXPECT_TRUE(ks.IsKeyDown(code)) << code;
        for (int code : c.UpAfter) EXPECT_FALSE(ks.IsKeyDown(code)) << code;
        for (int code : {20, 21, 65, 144, 145, -1}) {
            bool expected = false;
            for (int t : c.ToggledAfter) expected = expected || t == code;
            EXPECT_EQ(ks.IsKeyToggled(code), expected) << code;
        }
        EXPECT_EQ(ks.GetQueueCount(), c.QueuedAfter);
    }
}

TEST(KeyboardStateTest, QueueKeepsOrderAndFieldsAndStopsAtOneHundred)
{
    GMvKeyboardState ks;
    short code = 77;
    unsigned char ascii = 7;
    unsigned wchar = 9, type = 3;
    uint8_t keys = 4;
    EXPECT_FALSE(ks.GetQueueEntry(&code, &ascii, &wchar, &type, &keys));
    EXPECT_EQ(code, 77);
    EXPECT_EQ(ascii, 7);
    EXPECT_EQ(wchar, 9u);
    EXPECT_EQ(type, 3u);
    EXPECT_EQ(keys, 4);

    ks.SetKeyDown(65, 'a', 0x09);
    ks.SetChar(0x263A);
    ks.SetKeyUp(65, 'a', 0x01);
    EXPECT_TRUE(ks.IsKeyDown(65) == false);
    struct Want {
        short Code;
        unsigned char Ascii;
        unsigned Wchar;
        unsigned Type;
        uint8_t Keys;
    };
    for (const Want& w : {Want{65, 'a', 0, 5, 0x09}, Want{0, 0, 0x263A, 13, 0x80}, Want{65, 'a', 0, 6, 0x01}}) {
        ASSERT_TRUE(ks.GetQueueEntry(&code, &ascii, &wchar, &type, &keys));
        EXPECT_EQ(code, w.Code);
        EXPECT_EQ(ascii, w.Ascii);
        EXPECT_EQ(wchar, w.Wchar);
        EXPECT_EQ(type, w.Type);
        EXPECT_EQ(keys, w.Keys);
    }
    EXPECT_FALSE(ks.GetQueueEntry(&code, &ascii, &wchar, &type, nullptr));

    // Full: the 101st down still sets its bit but adds no entry, and the
    // oldest entry is not overwritten.
    for (int i = 0; i < 100; ++i) ks.SetKeyDown(i, uint8_t(i), 0);
    ks.SetKeyDown(150, 0, 0);
    EXPECT_EQ(ks.GetQueueCount(), 100u);
    EXPECT_TRUE(ks.IsKeyDown(150));
    // Draining across the wrap gives the hundred codes in order.
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(ks.GetQueueEntry(&code, &ascii, &wchar, &type, nullptr));
        EXPECT_EQ(code, i);
    }
    EXPECT_EQ(ks.GetQueueCount(), 0u);
    ks.SetKeyUp(150, 0, 0);
    ASSERT_TRUE(ks.GetQueueEntry(&code, nullptr, nullptr, &type, nullptr));
    EXPECT_EQ(code, 150);
    EXPECT_EQ(type, 6u);
}

TEST(KeyboardStateTest, ListenerSeesDownsUpsAndUpdatesOnly)
{
    GMvKeyboardState ks;
    // Without a listener nothing happens for any type.
    for (unsigned type : {5u, 6u, 13u}) ks.NotifyListeners(nullptr, 65, 'a', 0, type);
    ks.UpdateListeners(65, 'a', 0);

    KeyStateRecorder rec;
    ks.SetListener(&rec);
    ks.NotifyListeners(nullptr, 65, 'a', 0x41, 5);
    ks.NotifyListeners(nullptr, -3, 200, 0x10000, 6);
    ks.NotifyListeners(nullptr, 65, 'a', 0, 13);
    ks.NotifyListeners(nullptr, 65, 'a', 0, 0);
    ks.UpdateListeners(38, 0, 0);
    EXPECT_EQ(rec.Calls, (std::vector<std::string>{"down 65/97/65", "up -3/200/65536", "update 38/0/0"}));

    // Reset forgets keys, toggles and queue but keeps the listener.
    ks.SetKeyDown(65, 0, 0);
    ks.SetKeyToggled(144, true);
    ks.ResetState();
    EXPECT_FALSE(ks.IsKeyDown(65));
    EXPECT_FALSE(ks.IsKeyToggled(144));
    EXPECT_EQ(ks.GetQueueCount(), 0u);
    EXPECT_EQ(ks.GetListener(), &rec);
    ks.NotifyListeners(nullptr, 66, 0, 0, 5);
    EXPECT_EQ(rec.Calls.back(), "down 66/0/0");

    // A new listener replaces the old one; cleanup forgets without a call.
    KeyStateRecorder other;
    ks.SetListener(&other);
    ks.NotifyListeners(nullptr, 67, 0, 0, 5);
    EXPECT_EQ(rec.Calls.size(), 4u);
    EXPECT_EQ(other.Calls.size(), 1u);
    ks.CleanupListener();
    ks.NotifyListeners(nullptr, 68, 0, 0, 5);
    EXPECT_EQ(other.Calls.size(), 1u);
}

TEST(KeyboardStateTest, ListenerAndStateUnhookWhicheverGoesFirst)
{
    GMvKeyboardState ks;
    {
        KeyStateRecorder gone;
        ks.SetListener(&gone);
    }
    EXPECT_EQ(ks.GetListener(), nullptr);
    ks.NotifyListeners(nullptr, 65, 0, 0, 5);  // ASan: nothing reaches the dead listener

    // A listener moved to another state no longer hears the first.
    KeyStateRecorder rec;
    GMvKeyboardState other;
    ks.SetListener(&rec);
    other.SetListener(&rec);
    EXPECT_EQ(ks.GetListener(), nullptr);
    EXPECT_EQ(other.GetListener(), &rec);

    KeyStateRecorder outlives;
    {
        GMvKeyboardState first;
        first.SetListener(&outlives);
    }
    // outlives goes at the end of the scope without touching the gone state.
}

TEST(KeyboardStateTest, EventsAllocateNothing)
{
    GMvKeyboardState ks;
    KeyStateRecorder rec;
    rec.Calls.reserve(8);
    ks.SetListener(&rec);
    const unsigned long before = gKeyStateAllocations.load();
    for (int i = 0; i < 500; ++i) {
        ks.SetKeyDown(i % 229, 0, 0);
        ks.SetChar(unsigned(i));
        ks.SetKeyUp(i % 229, 0, 0);
        ks.SetKeyToggled(20, (i & 1) != 0);
        short code;
        ks.GetQueueEntry(&code, nullptr, nullptr, nullptr, nullptr);
    }
    ks.NotifyListeners(nullptr, 1, 0, 0, 13);
    ks.ResetState();
    EXPECT_EQ(gKeyStateAllocations.load(), before);
}

}  // namespace
