// Host input into a movie: the fixed ring of entries and its overflow, moves
// folded per mouse, key and character entries, the mouse states, and the
// input step of Advance that hands entries to the levels, the script mouse
// listener and the mouse states of several mice.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "movieplayer/binding/movie_fixture.h"
#include "movieplayer/movie/input_queue.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/services/keyboard_state.h"
#include "movieplayer/services/mouse_listener.h"
#include "movieplayer/movie/ime_manager_base.h"

namespace {

using Entry = GMvInputEventsQueue::QueueEntry;

// Drains the queue into copies, as the input step sees them.
std::vector<Entry> Drain(GMvInputEventsQueue& q)
{
    std::vector<Entry> out;
    while (const Entry* e = q.GetEntry()) out.push_back(*e);
    return out;
}

TEST(InputQueue, AFullRingDropsItsOldestEntries)
{
    GMvInputEventsQueue q;
    for (int i = 1; i <= 101; ++i) q.AddKeyEvent(int16_t(i), 0, 0, true, 0);
    EXPECT_EQ(q.GetCount(), 100u);
    EXPECT_EQ(q.PeekLastQueueEntry()->Key.KeyCode, 101);
    const std::vector<Entry> got = Drain(q);
    ASSERT_EQ(got.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(got[size_t(i)].Key.KeyCode, i + 2);
    EXPECT_EQ(q.PeekLastQueueEntry(), nullptr);
    // The ring keeps working across its wrap.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 70; ++i) q.AddKeyEvent(int16_t(1000 + i), 0, 0, false, 0);
        const std::vector<Entry> again = Drain(q);
        ASSERT_EQ(again.size(), 70u);
        EXPECT_EQ(again.front().Key.KeyCode, 1000);
        EXPECT_EQ(again.back().Key.KeyCode, 1069);
    }
}

TEST(InputQueue, MovesFoldIntoOneEntryThatComesLast)
{
    struct Step {
        char Kind;  // 'm' move, 'p' press, 'r' release, 'k' key, 'w' wheel
        unsigned Mouse;
        float X;
    };
    struct Want {
        char Kind;
        unsigned Mouse;
        float X;
    };
    struct Case {
        const char* Name;
        std::vector<Step> Steps;
        std::vector<Want> Entries;
    };
    const Case cases[] = {
        {"ten moves then a key", {{'m', 0, 1}, {'m', 0, 2}, {'m', 0, 3}, {'m', 0, 4}, {'m', 0, 5}, {'m', 0, 6},
                                  {'m', 0, 7}, {'m', 0, 8}, {'m', 0, 9}, {'m', 0, 10}, {'k', 0, 0}},
         {{'k', 0, 0}, {'m', 0, 10}}},
        {"move then press: the press carries the point", {{'m', 0, 5}, {'p', 0, 6}}, {{'p', 0, 6}}},
        {"press then move", {{'p', 0, 6}, {'m', 0, 7}}, {{'p', 0, 6}, {'m', 0, 7}}},
        {"a press of another mouse keeps the move", {{'m', 0, 5}, {'p', 1, 6}}, {{'p', 1, 6}, {'m', 0, 5}}},
        {"moves of every mouse in mouse order", {{'m', 3, 3}, {'m', 1, 1}, {'m', 2, 2}, {'m', 0, 0}},
         {{'m', 0, 0}, {'m', 1, 1}, {'m', 2, 2}, {'m', 3, 3}}},
        {"a wheel step carries the point", {{'m', 2, 5}, {'w', 2, 9}}, {{'w', 2, 9}}},
        {"a button without a point keeps the move",
         {{'m', 0, 5}, {'r', 0, GMvInputEventsQueue::NoPosition}},
         {{'r', 0, GMvInputEventsQueue::NoPosition}, {'m', 0, 5}}},
        {"mouse 4 does not exist", {{'m', 4, 5}, {'p', 4, 5}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GMvInputEventsQueue q;
        for (const Step& s : c.Steps) {
            const GPoint<float> p(s.X, -s.X);
            switch (s.Kind) {
            case 'm': q.AddMouseMove(s.Mouse, p); break;
            case 'p': q.AddMouseButtonEvent(s.Mouse, p, 1, 0); break;
            case 'r': q.AddMouseButtonEvent(s.Mouse, p, 1, GMvInputEventsQueue::Flag_MouseUp); break;
            case 'w': q.AddMouseWheel(s.Mouse, p, -3); break;
            default: q.AddKeyEvent(65, 65, 0, true, 0); break;
            }
        }
        const std::vector<Entry> got = Drain(q);
        ASSERT_EQ(got.size(), c.Entries.size());
        EXPECT_TRUE(q.IsEmpty());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            const Want& w = c.Entries[i];
            if (w.Kind == 'k') {
                EXPECT_TRUE(got[i].IsKey());
                continue;
            }
            ASSERT_TRUE(got[i].IsMouse());
            EXPECT_EQ(got[i].Mouse.MouseIndex, w.Mouse);
            EXPECT_EQ(got[i].Mouse.X, w.X);
            EXPECT_EQ(got[i].Mouse.Y, -w.X);
            EXPECT_EQ(got[i].IsMove(), w.Kind == 'm');
            EXPECT_EQ(got[i].IsPress(), w.Kind == 'p');
            EXPECT_EQ(got[i].IsRelease(), w.Kind == 'r');
            EXPECT_EQ(got[i].IsWheel(), w.Kind == 'w');
            EXPECT_EQ(got[i].Mouse.Buttons, (w.Kind == 'p' || w.Kind == 'r') ? 1 : 0);
        }
    }
}

// Random interleavings against a plain double-ended queue with one optional
// pending point per mouse: order, overflow and folding must agree entry for
// entry, across many wraps of the ring.
TEST(InputQueue, RandomTrafficMatchesAPlainQueueModel)
{
    struct ModelEntry {
        bool Key;
        int Code;  // key code, or mouse index * 1000 + flags
        float X;
    };
    std::mt19937 rng(92);
    GMvInputEventsQueue q;
    std::deque<ModelEntry> model;
    std::optional<float> pending[4];
    unsigned dropped = 0;
    const auto push = [&model, &dropped](ModelEntry e) {
        if (model.size() == 100) {
            model.pop_front();
            ++dropped;
        }
        model.push_back(e);
    };
    unsigned delivered = 0;
    for (int op = 0; op < 60000; ++op) {
        // Reads are rare and long, so that the ring keeps overflowing and
        // then runs dry into the pending points.
        const unsigned kind = rng() % 200;
        const unsigned mouse = rng() % 5;  // 4 is out of range
        const float x = float(op);
        if (kind >= 1 && kind < 70) {
            q.AddMouseMove(mouse, GPoint<float>(x, 0));
            if (mouse < 4) pending[mouse] = x;
        } else if (kind >= 70 && kind < 130) {
            const uint8_t flags = (rng() % 2) ? GMvInputEventsQueue::Flag_MouseUp : 0;
            q.AddMouseButtonEvent(mouse, GPoint<float>(x, 0), 1, flags);
            if (mouse < 4) {
                pending[mouse].reset();
                push({false, int(mouse * 1000 + flags), x});
            }
        } else if (kind >= 130) {
            q.AddKeyEvent(int16_t(op % 30000), 0, 0, true, 0);
            push({true, op % 30000, 0});
        } else {
            // A burst of reads, as an input step drains.
            for (unsigned n = rng() % 160; n > 0; --n) {
                const Entry* got = q.GetEntry();
                if (model.empty())
                    for (unsigned i = 0; i < 4; ++i)
                        if (pending[i]) {
                            push({false, int(i * 1000 + GMvInputEventsQueue::Flag_Move), *pending[i]});
                            pending[i].reset();
                        }
                if (model.empty()) {
                    ASSERT_EQ(got, nullptr) << "op " << op;
                    break;
                }
                ASSERT_NE(got, nullptr) << "op " << op;
                const ModelEntry want = model.front();
                model.pop_front();
                ASSERT_EQ(got->IsKey(), want.Key) << "op " << op;
                if (want.Key) {
                    ASSERT_EQ(got->Key.KeyCode, want.Code) << "op " << op;
                } else {
                    ASSERT_EQ(got->Mouse.MouseIndex * 1000 + got->Mouse.Flags, want.Code) << "op " << op;
                    ASSERT_EQ(got->Mouse.X, want.X) << "op " << op;
                }
                ++delivered;
            }
        }
    }
    EXPECT_GT(delivered, 5000u);
    EXPECT_GT(dropped, 5000u);
}

TEST(MouseState, UpdatesButtonsAndMovementByWholeTwips)
{
    const auto entry = [](float x, float y, unsigned buttons, uint8_t flags) {
        Entry e;
        e.EntryKind = Entry::Kind_Mouse;
        e.Mouse.X = x;
        e.Mouse.Y = y;
        e.Mouse.Buttons = uint16_t(buttons);
        e.Mouse.Flags = flags;
        return e;
    };
    GMvMouseState m;
    EXPECT_FALSE(m.IsActivated());
    m.UpdateState(entry(100.2f, 50, 1, 0));
    EXPECT_TRUE(m.IsActivated());
    EXPECT_TRUE(m.IsMouseMoved());
    EXPECT_EQ(m.GetButtonsState(), 1u);
    EXPECT_EQ(m.GetPrevButtonsState(), 0u);
    m.UpdateState(entry(100.7f, 50.4f, 4, 0));  // half a twip: no movement
    EXPECT_FALSE(m.IsMouseMoved());
    EXPECT_EQ(m.GetButtonsState(), 5u);
    EXPECT_EQ(m.GetPrevButtonsState(), 1u);
    EXPECT_FLOAT_EQ(m.GetLastPosition().x, 100.7f);
    m.UpdateState(entry(101, 50, 1, GMvInputEventsQueue::Flag_MouseUp));
    EXPECT_TRUE(m.IsMouseMoved());
    EXPECT_EQ(m.GetButtonsState(), 4u);
    // Saturated far-away points still compare.
    m.UpdateState(entry(3e38f, -3e38f, 0, GMvInputEventsQueue::Flag_Move));
    EXPECT_TRUE(m.IsMouseMoved());
    m.UpdateState(entry(3e38f, -3e38f, 0, GMvInputEventsQueue::Flag_Move));
    EXPECT_FALSE(m.IsMouseMoved());
    m.SetCursorType(2);
    m.ResetState();
    EXPECT_EQ(m.GetButtonsState(), 0u);
    EXPECT_EQ(m.GetCursorType(), 0u);
    EXPECT_FALSE(m.IsActivated());
}

// A level that answers hit tests inside a rectangle with a character of its
// own, and journals the mouse and key events that reach it.
class InputLevel : public GMvSprite {
public:
    InputLevel(GMvMovieRoot* root, GMvMovieDefImpl* def, int name, std::vector<std::string>* journal)
        : GMvSprite(def ? def->GetDataDef() : nullptr, def, root, nullptr, 0x40000), Name(name), pJournal(journal)
    {
        Button = GPtr<GMvASCharacter>::Adopt(new GMvASCharacter(def, root, this, Object_Unknown));
    }
    GMvCharacter* GetTopMostMouseEntity(const GPoint<float>& p, bool, const GMvCharacter*) override
    {
        return p.x >= Hit.Left && p.x <= Hit.Right && p.y >= Hit.Top && p.y <= Hit.Bottom ? Button.GetPtr() : nullptr;
    }
    bool PropagateMouseEvent(const GMvEventId& id) override
    {
        pJournal->push_back("L" + std::to_string(Name) + " mouse " + std::to_string(id.Id) + " #" +
                            std::to_string(id.MouseIndex));
        return false;
    }
    bool PropagateKeyEvent(const GMvEventId& id, int* mask) override
    {
        pJournal->push_back("L" + std::to_string(Name) + " key " + std::to_string(id.Id) + " code " +
                            std::to_string(id.KeyCode) + " keys " + std::to_string(id.KeysState));
        ++*mask;
        return false;
    }
    int Name;
    std::vector<std::string>* pJournal;
    GPtr<GMvASCharacter> Button;
    GRect<float> Hit{-1, -1, -1, -1};
};

class JournalMouseListener : public GMvASMouseListener {
public:
    explicit JournalMouseListener(std::vector<std::string>* journal) : pJournal(journal) {}
    void OnMouseMove(GASEnvironment*, unsigned i) override { pJournal->push_back("listener move #" + std::to_string(i)); }
    void OnMouseDown(GASEnvironment*, unsigned i, unsigned button, GMvASCharacter*) override
    {
        pJournal->push_back("listener down " + std::to_string(button) + " #" + std::to_string(i));
    }
    void OnMouseUp(GASEnvironment*, unsigned i, unsigned button, GMvASCharacter*) override
    {
        pJournal->push_back("listener up " + std::to_string(button) + " #" + std::to_string(i));
    }
    void OnMouseWheel(GASEnvironment*, unsigned i, int delta, GMvASCharacter*) override
    {
        pJournal->push_back("listener wheel " + std::to_string(delta) + " #" + std::to_string(i));
    }
    bool IsEmpty() const override { return false; }
    std::vector<std::string>* pJournal;
};

// The keyboard state's one listener, as the script Key class is.
class JournalKeyListener : public GMvKeyboardState::IListener {
public:
    explicit JournalKeyListener(std::vector<std::string>* journal) : pJournal(journal) {}
    void OnKeyDown(GASStringContext*, int code, unsigned char, unsigned int) override
    {
        pJournal->push_back("keys down " + std::to_string(code));
    }
    void OnKeyUp(GASStringContext*, int code, unsigned char, unsigned int) override
    {
        pJournal->push_back("keys up " + std::to_string(code));
    }
    void Update(int code, unsigned char, unsigned int) override { pJournal->push_back("keys update " + std::to_string(code)); }
    std::vector<std::string>* pJournal;
};

class RootInputTest : public moviefixture::MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        moviewriter::Writer w;
        w.ShowFrame();
        w.End();
        Add("ui/input.swf", moviewriter::SimpleMovie(moviewriter::Signature::FWS, moviewriter::MovieHeader(), w.Take()));
        Movie = Create("ui/input.swf");
        ASSERT_NE(Movie.GetPtr(), nullptr);
        Root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
    }
    void TearDown() override
    {
        Levels.clear();
        Root = nullptr;
        Movie = nullptr;
        MovieTest::TearDown();
    }
    InputLevel* AddLevel(int level)
    {
        auto s = GPtr<InputLevel>::Adopt(new InputLevel(Root.GetPtr(), Movie.GetPtr(), level, &Journal));
        EXPECT_TRUE(Root->SetLevelMovie(level, s.GetPtr()));
        Levels.push_back(s);
        return s.GetPtr();
    }
    // Runs the input step (and the rest of one Advance) and forgets what
    // came before it.
    void Step()
    {
        Journal.clear();
        Root->Advance(0.0f, 0);
    }
    std::vector<std::string> Only(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& s : Journal)
            if (s.rfind(prefix, 0) == 0) out.push_back(s);
        return out;
    }

    GPtr<GMvMovieDefImpl> Movie;
    GPtr<GMvMovieRoot> Root;
    std::vector<GPtr<InputLevel>> Levels;
    std::vector<std::string> Journal;
};

TEST_F(RootInputTest, HostEventsQueueKeysCharactersAndMice)
{
    using E = GMvEvent;
    struct Case {
        const char* Name;
        GMvEvent Event;
        unsigned Result;
        unsigned Entries;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"printable key: key and character", E::Key(E::KeyDown, 65, 'a', 97), 3, 2},
        {"delete makes no character", E::Key(E::KeyDown, 46, 127, 127), 3, 1},
        {"control character makes none", E::Key(E::KeyDown, 13, 13, 13), 3, 1},
        {"key up", E::Key(E::KeyUp, 65, 'a', 97), 3, 1},
        {"character", E::Char(0x263A), 3, 1},
        {"press", E::Mouse(E::MouseDown, 10, 10), 3, 1},
        {"press of mouse 1 with one mouse", E::Mouse(E::MouseDown, 10, 10, 0, 1), 0, 0},
        {"button 16 has no bit", E::Mouse(E::MouseDown, 10, 10, 16), 0, 0},
        {"point that is no number", E::Mouse(E::MouseDown, nan, 10), 0, 0},
        {"move", E::Mouse(E::MouseMove, 10, 10), 3, 1},
        {"wheel", E::Wheel(10, 10, 2.9f), 3, 1},
        {"resize is not input", GMvEvent(7), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Root->GetInputQueue().Clear();
        EXPECT_EQ(Root->HandleEvent(c.Event), c.Result);
        EXPECT_EQ(Drain(Root->GetInputQueue()).size(), c.Entries);
    }
    Root->HandleEvent(E::Key(E::KeyDown, 65, 'a', 97, 0x03));
    const std::vector<Entry> keys = Drain(Root->GetInputQueue());
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].Key.KeyCode, 65);
    EXPECT_EQ(keys[0].Key.WcharCode, 0u);
    EXPECT_EQ(keys[0].Key.SpecialKeys, 0x03);
    EXPECT_TRUE(keys[1].IsCharEntry());
    EXPECT_EQ(keys[1].Key.WcharCode, 97u);
    EXPECT_EQ(keys[1].Key.SpecialKeys, 0x80);
    EXPECT_TRUE(Root->GetKeyboardState()->IsKeyDown(65));
    // Only the low 16 bits of a code travel on; the key state sees the whole
    // code, which is no key.
    Root->HandleEvent(E::Key(E::KeyDown, 0x10042, 'b'));
    const std::vector<Entry> wide = Drain(Root->GetInputQueue());
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0].Key.KeyCode, 0x42);
    EXPECT_FALSE(Root->GetKeyboardState()->IsKeyDown(0x42));
    Root->HandleEvent(E::Key(E::KeyUp, 65, 'a'));
    EXPECT_FALSE(Root->GetKeyboardState()->IsKeyDown(65));
}

TEST_F(RootInputTest, WheelStepsClampToASignedByte)
{
    struct Case {
        float Delta;
        int Queued;
    };
    // A fast turn stays a fast turn the same way instead of wrapping.
    const Case cases[] = {{200.7f, 127}, {-300, -128}, {-2.9f, -2}, {127.9f, 127}, {1e30f, 127}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Delta);
        EXPECT_EQ(Root->HandleEvent(GMvEvent::Wheel(1, 1, c.Delta)), 3u);
        const std::vector<Entry> got = Drain(Root->GetInputQueue());
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].Mouse.WheelDelta, c.Queued);
    }
}

TEST_F(RootInputTest, AnUnfocusedMovieTakesOnlyFocusIn)
{
    using E = GMvEvent;
    EXPECT_EQ(Root->HandleEvent(E::Key(E::KeyDown, 20, 0, 0, 0x10 | 0x08)), 3u);
    EXPECT_TRUE(Root->GetKeyboardState()->IsKeyToggled(144));
    EXPECT_TRUE(Root->GetKeyboardState()->IsKeyToggled(20));
    EXPECT_FALSE(Root->GetKeyboardState()->IsKeyToggled(145));
    EXPECT_EQ(Root->HandleEvent(GMvEvent(E::FocusOut)), 0u);
    EXPECT_FALSE(Root->IsMovieFocused());
    EXPECT_FALSE(Root->GetKeyboardState()->IsKeyDown(20)) << "losing focus lets go of the keys";
    Root->GetInputQueue().Clear();
    for (const GMvEvent& e : {E::Key(E::KeyDown, 65, 'a', 97, 0x20), E::Mouse(E::MouseDown, 1, 1), E::Char(98),
                              GMvEvent(E::FocusOut)}) {
        EXPECT_EQ(Root->HandleEvent(e), 0u);
    }
    EXPECT_TRUE(Root->GetInputQueue().IsEmpty());
    EXPECT_FALSE(Root->GetKeyboardState()->IsKeyToggled(145)) << "toggles stay as they were";
    EXPECT_EQ(Root->HandleEvent(GMvEvent(E::FocusIn)), 1u);
    EXPECT_TRUE(Root->IsMovieFocused());
    EXPECT_EQ(Root->HandleEvent(E::Char(98)), 3u);
}

TEST_F(RootInputTest, HostPointsBecomeTwipsThroughTheViewportAndBack)
{
    AddLevel(0);
    GViewport v;
    v.SurfaceWidth = v.ViewWidth = 1100;
    v.SurfaceHeight = v.ViewHeight = 800;
    Root->SetViewScaleMode(GMvMovieView::SM_ExactFit);  // input scales 0.5
    Root->SetViewport(v);
    Root->NotifyMouseState(100, 60, 0x5);
    const std::vector<Entry> got = Drain(Root->GetInputQueue());
    // The move goes once the button entries are out; each button is its own press.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0].IsPress());
    EXPECT_EQ(got[0].Mouse.Buttons, 1);
    EXPECT_EQ(got[1].Mouse.Buttons, 4);
    EXPECT_EQ(got[0].Mouse.X, 1000.0f);
    EXPECT_EQ(got[0].Mouse.Y, 600.0f);

    Root->NotifyMouseState(100, 60, 0x5);
    Step();
    float x = 0, y = 0;
    unsigned buttons = 0;
    Root->GetMouseState(0, &x, &y, &buttons);
    EXPECT_FLOAT_EQ(x, 100);
    EXPECT_FLOAT_EQ(y, 60);
    EXPECT_EQ(buttons, 5u);
    Root->GetMouseState(0, nullptr, nullptr, nullptr);
    // Buttons compare against the last input step: one release entry.
    Root->NotifyMouseState(100, 60, 0x4);
    const std::vector<Entry> release = Drain(Root->GetInputQueue());
    ASSERT_EQ(release.size(), 1u);
    EXPECT_TRUE(release[0].IsRelease());
    EXPECT_EQ(release[0].Mouse.Buttons, 1);
    // Far-off points saturate rather than overflow.
    Root->NotifyMouseState(1e38f, -1e38f, 0x4);
    const std::vector<Entry> far = Drain(Root->GetInputQueue());
    ASSERT_EQ(far.size(), 1u);
    EXPECT_TRUE(std::isfinite(far[0].Mouse.X));
    EXPECT_GT(far[0].Mouse.X, 2e9f);
    EXPECT_LT(far[0].Mouse.Y, -2e9f);
}

TEST_F(RootInputTest, TheInputStepDeliversEntriesToLevelsFromTheHighest)
{
    // Without level 0 the entries wait.
    Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseDown, 5, 5));
    Root->HandleEvent(GMvEvent::Key(GMvEvent::KeyDown, 65, 'a', 97));
    InputLevel* l0 = AddLevel(0);
    GViewport v;
    v.SurfaceWidth = v.ViewWidth = 550;
    v.SurfaceHeight = v.ViewHeight = 400;
    Root->SetViewport(v);
    AddLevel(3);
    EXPECT_EQ(Root->GetInputQueue().GetCount(), 3u);
    l0->Hit = GRect<float>(0, 0, 200, 200);
    JournalMouseListener listener(&Journal);
    Root->SetMouseListener(&listener);
    JournalKeyListener keys(&Journal);
    Root->GetKeyboardState()->SetListener(&keys);

    Step();
    // The Key class learns the codes first, then clip key handlers run, then
    // the keyboard state's listener broadcasts.
    EXPECT_EQ(Journal, (std::vector<std::string>{
                           "L3 mouse 16 #0", "L3 mouse 8 #0", "L0 mouse 16 #0", "L0 mouse 8 #0",
                           "listener move #0", "listener down 1 #0", "keys update 65",
                           "L3 key 64 code 65 keys 128", "L0 key 64 code 65 keys 128", "keys down 65",
                       }));
    // A key event run on a character reaches the listener through the root.
    Journal.clear();
    static_cast<GMvCharacterRoot*>(Root.GetPtr())->UpdateKeyListeners(38, 0, 0);
    EXPECT_EQ(Journal, (std::vector<std::string>{"keys update 38"}));
    Root->GetKeyboardState()->CleanupListener();
    GMvMouseState* m0 = Root->GetMouseStateRecord(0);
    EXPECT_EQ(m0->GetTopmostEntity().GetPtr(), l0->Button.GetPtr());
    EXPECT_TRUE(Root->GetInputQueue().IsEmpty());

    // Moving off the character: the top-most one becomes the previous one.
    Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseMove, 300, 300));
    Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseUp, 300, 300));
    Step();
    EXPECT_EQ(Only("listener"), (std::vector<std::string>{"listener move #0", "listener up 1 #0"}));
    EXPECT_EQ(m0->GetTopmostEntity().GetPtr(), nullptr);
    EXPECT_TRUE(m0->IsTopmostEntityNull());
    EXPECT_EQ(m0->GetPrevTopmostEntity().GetPtr(), l0->Button.GetPtr());
    EXPECT_FALSE(m0->WasPrevTopmostEntityNull());
    // A move inside one twip delivers no move event.
    Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseMove, 300.01f, 300));
    Step();
    EXPECT_TRUE(Only("L").empty());
    Root->SetMouseListener(nullptr);
}

TEST_F(RootInputTest, EachMouseKeepsItsOwnState)
{
    InputLevel* l0 = AddLevel(0);
    GViewport v;
    v.SurfaceWidth = v.ViewWidth = 550;
    v.SurfaceHeight = v.ViewHeight = 400;
    Root->SetViewport(v);
    l0->Hit = GRect<float>(0, 0, 2000, 2000);
    Root->SetMouseCursorCount(9);
    EXPECT_EQ(Root->GetMouseCursorCount(), 4u);
    Root->SetMouseCursorCount(2);
    EXPECT_EQ(Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseDown, 10, 10, 0, 1)), 3u);
    EXPECT_EQ(Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseMove, 400, 300, 0, 0)), 3u);
    EXPECT_EQ(Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseDown, 10, 10, 0, 2)), 0u);
    Step();
    EXPECT_EQ(Only("L0"), (std::vector<std::string>{"L0 mouse 16 #1", "L0 mouse 8 #1", "L0 mouse 8 #0"}));
    GMvMouseState* m0 = Root->GetMouseStateRecord(0);
    GMvMouseState* m1 = Root->GetMouseStateRecord(1);
    EXPECT_EQ(m0->GetButtonsState(), 0u);
    EXPECT_EQ(m1->GetButtonsState(), 1u);
    EXPECT_EQ(m0->GetTopmostEntity().GetPtr(), nullptr);
    EXPECT_EQ(m1->GetTopmostEntity().GetPtr(), l0->Button.GetPtr());
    EXPECT_FALSE(Root->GetMouseStateRecord(2)->IsActivated());
    EXPECT_EQ(Root->GetMouseStateRecord(4), nullptr);
    float x = 0;
    Root->GetMouseState(1, &x, nullptr, nullptr);
    EXPECT_FLOAT_EQ(x, 10);

    // A still mouse is looked at again once frames moved the display under
    // it; only mice without an entry of their own, and only those that
    // were ever used. Each change of the button's area would show a mouse
    // that was looked at.
    l0->Hit = GRect<float>(0, 0, 9000, 7000);
    Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseMove, 20, 20, 0, 1));
    Root->Advance(1.0f, 0);
    EXPECT_EQ(m1->GetTopmostEntity().GetPtr(), l0->Button.GetPtr()) << "mouse 1's entry";
    EXPECT_EQ(m0->GetTopmostEntity().GetPtr(), nullptr) << "no frame had moved yet";
    l0->Hit = GRect<float>(7000, 5000, 9000, 7000);
    Root->Advance(1.0f, 0);
    EXPECT_EQ(m0->GetTopmostEntity().GetPtr(), l0->Button.GetPtr()) << "the display moved under mouse 0";
    EXPECT_EQ(m1->GetTopmostEntity().GetPtr(), nullptr) << "and away from mouse 1";
    // Without mice nothing is looked at again.
    Root->SetMouseCursorCount(0);
    l0->Hit = GRect<float>(0, 0, 2000, 2000);
    Root->Advance(1.0f, 0);
    EXPECT_EQ(m0->GetTopmostEntity().GetPtr(), l0->Button.GetPtr());
    EXPECT_EQ(m1->GetTopmostEntity().GetPtr(), nullptr);
    // Resetting forgets buttons but not the characters.
    Root->ResetMouseState();
    EXPECT_EQ(m1->GetButtonsState(), 0u);
    EXPECT_EQ(m0->GetTopmostEntity().GetPtr(), l0->Button.GetPtr());
}

// Records where a drag puts it, in pixels.
class DragRecorder : public GMvASCharacter {
public:
    DragRecorder(GMvMovieRoot* root, GMvASCharacter* parent) : GMvASCharacter(nullptr, root, parent, Object_Unknown) {}
    bool SetStandardMember(StandardMember m, const GASValue& v, bool) override
    {
        (m == M_x ? X : Y) = v.ToNumber(nullptr);
        return true;
    }
    double X = -1, Y = -1;
};

TEST_F(RootInputTest, TheDragFollowsWhereTheInputStepLeftMouseZero)
{
    InputLevel* l0 = AddLevel(0);
    GViewport v;
    v.SurfaceWidth = v.ViewWidth = 550;
    v.SurfaceHeight = v.ViewHeight = 400;
    Root->SetViewport(v);
    Root->SetMouseCursorCount(2);
    auto dragged = GPtr<DragRecorder>::Adopt(new DragRecorder(Root.GetPtr(), l0));
    Root->GetDrag().pCharacter = dragged.GetPtr();

    // Queued but not yet taken in: the drag still sees the old place.
    Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseMove, 100, 50));
    EXPECT_EQ(Root->GetMousePosition().x, 0.0f);
    EXPECT_EQ(Root->GetMousePosition().y, 0.0f);
    Step();
    EXPECT_EQ(Root->GetMousePosition().x, 2000.0f);
    EXPECT_EQ(Root->GetMousePosition().y, 1000.0f);
    // Another mouse moves no drag.
    Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseMove, 300, 300, 0, 1));
    Step();
    EXPECT_EQ(Root->GetMousePosition().x, 2000.0f);
    EXPECT_EQ(Root->GetMousePosition().y, 1000.0f);
    dragged->DoMouseDrag();
    EXPECT_DOUBLE_EQ(dragged->X, 100);
    EXPECT_DOUBLE_EQ(dragged->Y, 50);
    Root->GetDrag() = GMvDragState();
}

// An IME manager that answers its events and journals the clicks it hears of.
class JournalIME : public GMvIMEManagerBase {
public:
    explicit JournalIME(std::vector<std::string>* journal) : pJournal(journal) {}
    unsigned HandleIMEEvent(GMvMovieView*, const GMvIMEEvent&) override { return 7; }
    void OnMouseDown(GMvMovieView*, int buttons, GMvASCharacter*) override
    {
        pJournal->push_back("ime down " + std::to_string(buttons));
    }
    void OnMouseUp(GMvMovieView*, int buttons, GMvASCharacter*) override
    {
        pJournal->push_back("ime up " + std::to_string(buttons));
    }
    std::vector<std::string>* pJournal;
};

class WheelTarget : public GMvASCharacter {
public:
    WheelTarget(GMvMovieRoot* root, GMvASCharacter* parent) : GMvASCharacter(nullptr, root, parent, Object_Unknown) {}
    bool OnMouseWheelEvent(int delta) override
    {
        Deltas.push_back(delta);
        return true;
    }
    std::vector<int> Deltas;
};

TEST_F(RootInputTest, WheelStepsReachTheCharacterUnderTheMouseAndClicksTheActiveInputMethod)
{
    InputLevel* l0 = AddLevel(0);
    GViewport v;
    v.SurfaceWidth = v.ViewWidth = 550;
    v.SurfaceHeight = v.ViewHeight = 400;
    Root->SetViewport(v);
    auto target = GPtr<WheelTarget>::Adopt(new WheelTarget(Root.GetPtr(), l0));
    l0->Button = target.GetPtr();
    l0->Hit = GRect<float>(0, 0, 2000, 2000);

    // The IME event goes whole to the manager; without one it is ignored.
    GMvIMEEvent imeEvent;
    EXPECT_EQ(Root->HandleEvent(imeEvent), 0u);
    auto ime = GPtr<JournalIME>::Adopt(new JournalIME(&Journal));
    Root->SetState(GMvIMEManagerBase::StateTypeNumber, ime.GetPtr());
    EXPECT_EQ(Root->HandleEvent(imeEvent), 7u);
    // A plain event that only claims to be one is not read as one.
    EXPECT_EQ(Root->HandleEvent(GMvEvent(GMvEvent::IMEEvent)), 0u);

    Root->HandleEvent(GMvEvent::Wheel(10, 10, -3.7f));
    Root->HandleEvent(GMvEvent::Wheel(500, 300, 2));  // over nothing
    Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseDown, 10, 10));
    Step();
    EXPECT_EQ(target->Deltas, (std::vector<int>{-3}));
    EXPECT_TRUE(Only("ime").empty()) << "the movie is not the active one";
    ime->SetActiveMovie(Root.GetPtr());
    Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseDown, 10, 10, 2));
    Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseUp, 10, 10));
    Root->HandleEvent(GMvEvent::Wheel(10, 10, 1));
    Step();
    EXPECT_EQ(Only("ime"), (std::vector<std::string>{"ime down 5", "ime up 4"}));
    EXPECT_EQ(target->Deltas, (std::vector<int>{-3, 1}));
    ime->SetActiveMovie(nullptr);
    Root->SetState(GMvIMEManagerBase::StateTypeNumber, nullptr);
}

}  // namespace
