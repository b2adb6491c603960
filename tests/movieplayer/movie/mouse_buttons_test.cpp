// Mouse buttons as characters see them: the per-mouse machine that turns
// button and position changes into press, release and roll/drag events with
// their roll-over counts, the cursor requests to the host, the host's hit
// test by type, and the start of a script drag.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/binding/movie_fixture.h"
#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/loader/movie_states.h"
#include "movieplayer/movie/input_queue.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/as_global_context.h"

namespace {

std::string ButtonEventName(uint32_t code)
{
    switch (code) {
        case GMvEventId::Event_Press:
            return "press";
        case GMvEventId::Event_Release:
            return "release";
        case GMvEventId::Event_ReleaseOutside:
            return "releaseOutside";
        case GMvEventId::Event_RollOver:
            return "rollOver";
        case GMvEventId::Event_RollOut:
            return "rollOut";
        case GMvEventId::Event_DragOver:
            return "dragOver";
        case GMvEventId::Event_DragOut:
            return "dragOut";
        default:
            return "code " + std::to_string(code);
    }
}

// A character that reports it acts as a button and journals the button
// events it gets: "A rollOver #0 c1" (name, event, mouse, roll-over count).
class ButtonProbe : public GMvASCharacter {
public:
    ButtonProbe(std::string name, std::vector<std::string>* journal, bool trackAsMenu = false, int cursor = 0)
        : GMvASCharacter(nullptr, nullptr, nullptr, Object_Unknown),
          Name(std::move(name)),
          pJournal(journal),
          Cursor(cursor)
    {
        if (trackAsMenu) CharFlags |= Flag_TrackAsMenu;
    }
    bool ActsAsButton() const override { return true; }
    bool OnButtonEvent(const GMvEventId& id) override
    {
        EXPECT_EQ(id.KeyCode, 0);
        EXPECT_EQ(id.AsciiCode, 0);
        EXPECT_EQ(id.WcharCode, 0u);
        pJournal->push_back(Name + " " + ButtonEventName(id.Id) + " #" + std::to_string(id.MouseIndex) + " c" +
                            std::to_string(id.RollOverCnt));
        return true;
    }
    int GetCursorType() const override { return Cursor; }
    std::string Name;
    std::vector<std::string>* pJournal;
    int Cursor;
};

// One mouse update: the left button's state and what is under the mouse
// afterwards ('-' nothing); 'z' zeroes every roll-over count instead.
struct MouseStep {
    unsigned Mouse;
    char Top;
    bool Down;
};

void ApplyStep(GMvMouseState* state, GMvASCharacter* top, bool down)
{
    GMvInputEventsQueue::QueueEntry e;
    e.EntryKind = GMvInputEventsQueue::QueueEntry::Kind_Mouse;
    const bool wasDown = (state->GetButtonsState() & 1) != 0;
    if (down != wasDown) {
        e.Mouse.Buttons = 1;
        e.Mouse.Flags = down ? 0 : GMvInputEventsQueue::Flag_MouseUp;
    } else {
        e.Mouse.Flags = GMvInputEventsQueue::Flag_Move;
    }
    state->UpdateState(e);
    state->ShiftTopmostEntity(top);
}

class MouseButtonEvents : public GameHeapTest {};

TEST_F(MouseButtonEvents, SequencesOfUpdatesGiveTheirEvents)
{
    struct Case {
        const char* Name;
        std::vector<MouseStep> Steps;
        std::vector<std::string> Events;
        char FinalActive;  // of mouse 0
        bool FinalInside;
    };
    const Case cases[] = {
        {"enter, press, leave, re-enter, release",
         {{0, 'A', false}, {0, 'A', true}, {0, '-', true}, {0, 'A', true}, {0, 'A', false}},
         {"A rollOver #0 c0", "A press #0 c0", "A dragOut #0 c0", "A dragOver #0 c0", "A release #0 c0"},
         'A',
         true},
        {"release outside, then what is under the mouse rolls over",
         {{0, 'A', false}, {0, 'A', true}, {0, '-', true}, {0, 'B', false}, {0, 'B', false}},
         {"A rollOver #0 c0", "A press #0 c0", "A dragOut #0 c0", "A releaseOutside #0 c0", "B rollOver #0 c0"},
         'B',
         true},
        {"a menu item released outside gets no release outside",
         {{0, 'M', false}, {0, 'M', true}, {0, '-', true}, {0, '-', false}},
         {"M rollOver #0 c0", "M press #0 c0", "M dragOut #0 c0"},
         '-',
         false},
        {"a press moves from one menu item to the next",
         {{0, 'M', false}, {0, 'M', true}, {0, 'N', true}, {0, 'N', false}},
         {"M rollOver #0 c0", "M press #0 c0", "M dragOut #0 c0", "N dragOver #0 c0", "N release #0 c0"},
         'N',
         true},
        {"a plain button keeps the press over a menu item",
         {{0, 'A', false}, {0, 'A', true}, {0, 'M', true}, {0, 'M', false}},
         {"A rollOver #0 c0", "A press #0 c0", "A dragOut #0 c0", "A releaseOutside #0 c0"},
         '-',
         false},
        {"two mice over one button count each other",
         {{0, 'A', false}, {1, 'A', false}, {0, '-', false}, {1, '-', false}},
         {"A rollOver #0 c0", "A rollOver #1 c1", "A rollOut #0 c1", "A rollOut #1 c0"},
         '-',
         true},
        {"roll out at a count of 0 carries 255",
         {{0, 'A', false}, {0, 'z', false}, {0, '-', false}},
         {"A rollOver #0 c0", "A rollOut #0 c255"},
         '-',
         true},
        {"a press over nothing sends nothing and counts as inside", {{0, '-', false}, {0, '-', true}}, {}, '-', true},
        {"a press dragged in from outside takes nothing",
         {{0, '-', true}, {0, 'A', true}, {0, 'A', false}, {0, 'A', false}},
         {"A rollOver #0 c0"},
         'A',
         true},
        {"moving over one button sends one roll over",
         {{0, 'A', false}, {0, 'A', false}, {0, 'B', false}},
         {"A rollOver #0 c0", "A rollOut #0 c0", "B rollOver #0 c0"},
         'B',
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> journal;
        std::map<char, GPtr<ButtonProbe>> chars;
        for (char n : {'A', 'B'}) chars[n] = GPtr<ButtonProbe>::Adopt(new ButtonProbe(std::string(1, n), &journal));
        for (char n : {'M', 'N'})
            chars[n] = GPtr<ButtonProbe>::Adopt(new ButtonProbe(std::string(1, n), &journal, true));
        GMvMouseState mice[2];
        for (const MouseStep& s : c.Steps) {
            if (s.Top == 'z') {
                for (auto& [n, ch] : chars) ch->RollOverCnt = 0;
                continue;
            }
            GMvASCharacter* top = s.Top == '-' ? nullptr : chars[s.Top].GetPtr();
            ApplyStep(&mice[s.Mouse], top, s.Down);
            GMv_GenerateMouseButtonEvents(s.Mouse, &mice[s.Mouse]);
        }
        EXPECT_EQ(journal, c.Events);
        GMvASCharacter* wantActive = c.FinalActive == '-' ? nullptr : chars[c.FinalActive].GetPtr();
        EXPECT_EQ(mice[0].GetActiveEntity().GetPtr(), wantActive);
        EXPECT_EQ(mice[0].IsMouseInsideEntityLast(), c.FinalInside);
    }
}

TEST_F(MouseButtonEvents, ACharacterThatWentReadsAsNothing)
{
    std::vector<std::string> journal;
    GMvMouseState state;
    auto a = GPtr<ButtonProbe>::Adopt(new ButtonProbe("A", &journal));
    ApplyStep(&state, a.GetPtr(), false);
    GMv_GenerateMouseButtonEvents(0, &state);
    ApplyStep(&state, a.GetPtr(), true);
    GMv_GenerateMouseButtonEvents(0, &state);
    a = nullptr;  // the pressed character goes
    auto b = GPtr<ButtonProbe>::Adopt(new ButtonProbe("B", &journal));
    ApplyStep(&state, b.GetPtr(), false);
    GMv_GenerateMouseButtonEvents(0, &state);
    ApplyStep(&state, b.GetPtr(), false);
    GMv_GenerateMouseButtonEvents(0, &state);
    EXPECT_EQ(journal, (std::vector<std::string>{"A rollOver #0 c0", "A press #0 c0", "B rollOver #0 c0"}));
    GMv_GenerateMouseButtonEvents(0, nullptr);
}

// A level that answers hit tests by rectangles (twips) with characters of
// its own, and reports fixed bounds and point tests.
class RegionLevel : public GMvSprite {
public:
    RegionLevel(GMvMovieRoot* root, GMvMovieDefImpl* def)
        : GMvSprite(def ? def->GetDataDef() : nullptr, def, root, nullptr, 0x40000)
    {
    }
    struct Region {
        GRect<float> Rect;
        GPtr<GMvASCharacter> Character;
    };
    GMvCharacter* GetTopMostMouseEntity(const GPoint<float>& p, bool, const GMvCharacter*) override
    {
        for (const Region& r : Regions)
            if (p.x >= r.Rect.Left && p.x <= r.Rect.Right && p.y >= r.Rect.Top && p.y <= r.Rect.Bottom)
                return r.Character.GetPtr();
        return nullptr;
    }
    GRect<float> GetBounds(const GMatrix2D&) const override { return Bounds; }
    bool PointTestLocal(const GPoint<float>& p, uint8_t flags) const override
    {
        Tests.push_back(flags);
        return p.x <= ShapeRight;
    }
    std::vector<Region> Regions;
    GRect<float> Bounds{0, 0, 0, 0};
    float ShapeRight = 0;
    mutable std::vector<uint8_t> Tests;
};

class HostEventRecorder : public GMvUserEventHandler {
public:
    void HandleEvent(GMvMovieView*, const GMvEvent& e) override
    {
        Events.push_back(std::to_string(e.Type) + " shape " + std::to_string(e.CursorShape) + " #" +
                         std::to_string(e.MouseIndex));
    }
    std::vector<std::string> Events;
};

class MouseRootTest : public moviefixture::MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        moviewriter::Writer w;
        w.ShowFrame();
        w.End();
        Add("ui/mouse.swf",
            moviewriter::SimpleMovie(moviewriter::Signature::FWS, moviewriter::MovieHeader(), w.Take()));
        Movie = Create("ui/mouse.swf");
        ASSERT_NE(Movie.GetPtr(), nullptr);
        Root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
        GViewport v;
        v.SurfaceWidth = v.ViewWidth = 550;
        v.SurfaceHeight = v.ViewHeight = 400;
        Root->SetViewport(v);
        Host = GPtr<HostEventRecorder>::Adopt(new HostEventRecorder);
        Root->SetState(GMvUserEventHandler::StateTypeNumber, Host.GetPtr());
    }
    void TearDown() override
    {
        Levels.clear();
        Root = nullptr;
        Host = nullptr;
        Movie = nullptr;
        MovieTest::TearDown();
    }
    RegionLevel* AddLevel(int level)
    {
        auto s = GPtr<RegionLevel>::Adopt(new RegionLevel(Root.GetPtr(), Movie.GetPtr()));
        EXPECT_TRUE(Root->SetLevelMovie(level, s.GetPtr()));
        Levels.push_back(s);
        return s.GetPtr();
    }
    void MoveTo(float x, float y, unsigned mouse = 0)
    {
        Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseMove, x, y, 0, mouse));
        Root->Advance(0.0f, 0);
    }

    GPtr<GMvMovieDefImpl> Movie;
    GPtr<GMvMovieRoot> Root;
    GPtr<HostEventRecorder> Host;
    std::vector<GPtr<RegionLevel>> Levels;
    std::vector<std::string> Journal;
};

TEST_F(MouseRootTest, TheCursorFollowsTheCharacterUnderEachMouseOnceAChange)
{
    RegionLevel* l0 = AddLevel(0);
    auto hand = GPtr<ButtonProbe>::Adopt(new ButtonProbe("H", &Journal, false, 1));
    auto hand2 = GPtr<ButtonProbe>::Adopt(new ButtonProbe("G", &Journal, false, 1));
    auto text = GPtr<ButtonProbe>::Adopt(new ButtonProbe("T", &Journal, false, 2));
    auto plain = GPtr<ButtonProbe>::Adopt(new ButtonProbe("P", &Journal, false, 0));
    // Pixels 0..99 hand, 100..149 a second hand, 200..299 I-beam, 300..399 arrow.
    l0->Regions = {{GRect<float>(0, 0, 1999, 8000), hand.GetPtr()},
                   {GRect<float>(2000, 0, 2999, 8000), hand2.GetPtr()},
                   {GRect<float>(4000, 0, 5999, 8000), text.GetPtr()},
                   {GRect<float>(6000, 0, 7999, 8000), plain.GetPtr()}};
    Root->SetMouseCursorCount(2);
    struct Step {
        float X;
        unsigned Mouse;
        std::vector<std::string> Host;
    };
    const Step steps[] = {
        {10, 0, {"12 shape 1 #0"}},
        {50, 0, {}},                  // the same character
        {120, 0, {}},                 // another one of the same cursor
        {160, 0, {"12 shape 0 #0"}},  // empty stage
        {170, 0, {}},
        {350, 0, {}},  // an arrow character over an arrow
        {250, 0, {"12 shape 2 #0"}},
        {10, 1, {"12 shape 1 #1"}},  // each mouse its own
        {260, 0, {}},
        {500, 0, {"12 shape 0 #0"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.X);
        Host->Events.clear();
        MoveTo(s.X, 20, s.Mouse);
        EXPECT_EQ(Host->Events, s.Host);
    }
    EXPECT_EQ(Root->GetMouseStateRecord(0)->GetCursorType(), 0u);
    EXPECT_EQ(Root->GetMouseStateRecord(1)->GetCursorType(), 1u);
    // Without script extensions an overriding script is not asked: the
    // host hears of the change as before.
    Root->SetCursorTypeOverridden(true);
    Host->Events.clear();
    MoveTo(10, 20);
    EXPECT_EQ(Host->Events, (std::vector<std::string>{"12 shape 1 #0"}));
    Root->SetCursorTypeOverridden(false);
    // The input step's button events reach the characters; mouse 1 is
    // over the hand too.
    Journal.clear();
    Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseDown, 10, 20));
    Root->Advance(0.0f, 0);
    Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseUp, 250, 20));
    Root->Advance(0.0f, 0);
    EXPECT_EQ(Journal, (std::vector<std::string>{"H press #0 c0", "H dragOut #0 c1", "H releaseOutside #0 c0"}));
}

TEST_F(MouseRootTest, HitTestsLevelsFromTheHighestInsideTheirBounds)
{
    RegionLevel* l0 = AddLevel(0);
    RegionLevel* l3 = AddLevel(3);
    auto button = GPtr<ButtonProbe>::Adopt(new ButtonProbe("B", &Journal));
    l0->Bounds = GRect<float>(0, 0, 2000, 2000);  // pixels 0..100
    l0->ShapeRight = 1000;
    l0->Regions = {{GRect<float>(0, 0, 400, 400), button.GetPtr()}};
    l3->Bounds = GRect<float>(4000, 0, 6000, 2000);  // pixels 200..300, moved 100 px right
    l3->Matrix.M[0][2] = 2000;
    l3->ShapeRight = 1e9f;
    // A top-most character drawn far from every level takes no part.
    auto topmost = GPtr<ButtonProbe>::Adopt(new ButtonProbe("T", &Journal));
    topmost->SetParent(l0);
    Root->AddTopmostLevelCharacter(topmost.GetPtr());

    using T = GMvMovieView::HitTestType;
    struct Case {
        float X, Y;
        T Type;
        bool Hit;
        std::vector<uint8_t> L0Tests;
    };
    const Case cases[] = {
        {10, 10, T::HitTest_Bounds, true, {0}},
        {10, 10, T::HitTest_Shapes, true, {1}},
        {10, 10, T::HitTest_ShapesNoInvisible, true, {3}},
        {10, 10, T::HitTest_ButtonEvents, true, {}},
        {80, 10, T::HitTest_Shapes, false, {1}},  // in the bounds, off the shape
        {80, 10, T::HitTest_ButtonEvents, false, {}},
        {100, 100, T::HitTest_Bounds, false, {0}},  // the corner: edges count
        {100.5f, 10, T::HitTest_Bounds, false, {}},
        {350, 50, T::HitTest_Shapes, true, {}},  // level 3 in its own space
        {450, 50, T::HitTest_Shapes, false, {}},
        {500, 300, T::HitTest_Bounds, false, {}},
        {500, 300, T::HitTest_Shapes, false, {}},
        {500, 300, T::HitTest_ShapesNoInvisible, false, {}},
        {500, 300, T::HitTest_ButtonEvents, false, {}},
        {500, 300, T(7), false, {}},
        {10, 10, T(7), true, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.X << "," << c.Y << " type " << int(c.Type));
        l0->Tests.clear();
        EXPECT_EQ(Root->HitTest(c.X, c.Y, c.Type), c.Hit);
        EXPECT_EQ(l0->Tests, c.L0Tests);
    }
    Root->RemoveTopmostLevelCharacter(topmost.GetPtr());
}

// The script's own Mouse.setCursorType, recording how it was called.
std::vector<std::string> ScriptCursorCalls;
const GASObjectInterface* ScriptCursorThis = nullptr;

void RecordScriptSetCursorType(const GASFnCall& fn)
{
    std::string s = std::to_string(fn.NArgs) + " args:";
    for (int i = 0; i < fn.NArgs; ++i) s += " " + std::to_string(int(fn.Arg(i)->ToNumber(fn.Env)));
    if (fn.ThisPtr == ScriptCursorThis) s += " on Mouse";
    ScriptCursorCalls.push_back(s);
}

// A level with a script environment of its own.
class ScriptedLevel : public GMvSprite {
public:
    ScriptedLevel(GMvMovieRoot* root, GMvMovieDefImpl* def)
        : GMvSprite(def ? def->GetDataDef() : nullptr, def, root, nullptr, 0x40000)
    {
    }
    GASEnvironment* GetASEnvironment() override { return pEnv; }
    GASEnvironment* pEnv = nullptr;
};

class ScriptCursorTest : public moviefixture::MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        moviewriter::Writer w;
        w.ShowFrame();
        w.End();
        Add("ui/cursor.swf",
            moviewriter::SimpleMovie(moviewriter::Signature::FWS, moviewriter::MovieHeader(), w.Take()));
        Movie = Create("ui/cursor.swf");
        ASSERT_NE(Movie.GetPtr(), nullptr);
        Root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
        Level = GPtr<ScriptedLevel>::Adopt(new ScriptedLevel(Root.GetPtr(), Movie.GetPtr()));
        Env = std::make_unique<GASEnvironment>(Root->GetGlobalContext(), Root.GetPtr(), Level.GetPtr(), nullptr);
        Level->pEnv = Env.get();
        ASSERT_TRUE(Root->SetLevelMovie(0, Level.GetPtr()));
        Host = GPtr<HostEventRecorder>::Adopt(new HostEventRecorder);
        Root->SetState(GMvUserEventHandler::StateTypeNumber, Host.GetPtr());
        ScriptCursorCalls.clear();
    }
    void TearDown() override
    {
        if (Level) Level->pEnv = nullptr;
        Env.reset();
        Level = nullptr;
        Root = nullptr;
        Host = nullptr;
        Movie = nullptr;
        ScriptCursorThis = nullptr;
        MovieTest::TearDown();
    }
    GPtr<GMvMovieDefImpl> Movie;
    GPtr<GMvMovieRoot> Root;
    GPtr<ScriptedLevel> Level;
    std::unique_ptr<GASEnvironment> Env;
    GPtr<HostEventRecorder> Host;
};

TEST_F(ScriptCursorTest, AScriptThatReplacedSetCursorTypeDecidesWithExtensionsOn)
{
    GASGlobalContext* gc = Root->GetGlobalContext();
    ASSERT_NE(gc, nullptr);
    GASEnvironment* env = Root->GetLevelMovie(0)->GetASEnvironment();
    ASSERT_NE(env, nullptr);
    GASStringContext sc(gc);
    auto mouse = GPtr<GASObject>::Adopt(new GASObject(env));
    ScriptCursorThis = mouse.GetPtr();
    mouse->SetMemberRaw(&sc, "setCursorType", GASValue(&sc, &RecordScriptSetCursorType));
    gc->GetGlobal()->SetMemberRaw(&sc, "Mouse", GASValue(mouse.GetPtr()));
    Root->SetCursorTypeOverridden(true);

    struct Step {
        uint8_t Extensions;
        unsigned Mouse, Type;
        std::vector<std::string> Script, Host;
    };
    const Step steps[] = {
        {GASGlobalContext::Extensions_On, 1, 2, {"2 args: 2 1 on Mouse"}, {}},
        {GASGlobalContext::Extensions_On, 1, 2, {"2 args: 2 1 on Mouse"}, {}},  // asked even without a change
        {GASGlobalContext::Extensions_Off, 1, 2, {}, {}},                       // the host, but nothing changed
        {GASGlobalContext::Extensions_Off, 1, 0, {}, {"12 shape 0 #1"}},
        {GASGlobalContext::Extensions_On, 0, 1, {"2 args: 1 0 on Mouse"}, {}},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(testing::Message() << int(st.Extensions) << " mouse " << st.Mouse << " type " << st.Type);
        ScriptCursorCalls.clear();
        Host->Events.clear();
        gc->SetExtensionsState(st.Extensions);
        Root->ChangeMouseCursorType(st.Mouse, st.Type);
        EXPECT_EQ(ScriptCursorCalls, st.Script);
        EXPECT_EQ(Host->Events, st.Host);
        EXPECT_EQ(Root->GetMouseStateRecord(st.Mouse)->GetCursorType(), st.Type);
    }
    // A member that is no function is not called, and the host is not asked.
    mouse->SetMemberRaw(&sc, "setCursorType", GASValue(3.0));
    ScriptCursorCalls.clear();
    Host->Events.clear();
    Root->ChangeMouseCursorType(0, 2);
    EXPECT_TRUE(ScriptCursorCalls.empty());
    EXPECT_TRUE(Host->Events.empty());
    // Mice past the fourth are not there.
    Root->ChangeMouseCursorType(4, 1);
    Root->SetCursorTypeOverridden(false);
}

// Records where a drag puts it, in pixels.
class DragProbe : public GMvASCharacter {
public:
    DragProbe(GMvMovieRoot* root, GMvASCharacter* parent) : GMvASCharacter(nullptr, root, parent, Object_Unknown) {}
    bool SetStandardMember(StandardMember m, const GASValue& v, bool) override
    {
        (m == M_x ? X : Y) = v.ToNumber(nullptr);
        return true;
    }
    double X = -1, Y = -1;
};

TEST_F(MouseRootTest, ADragKeepsItsOffsetOrLocksTheCentreInsideItsBounds)
{
    RegionLevel* l0 = AddLevel(0);
    // The parent is moved 50 px right and scaled by 2.
    l0->Matrix = GMatrix2D(2, 0, 1000, 0, 2, 0);
    auto dragged = GPtr<DragProbe>::Adopt(new DragProbe(Root.GetPtr(), l0));
    dragged->Matrix.M[0][2] = 600;  // 30 px in the parent
    dragged->Matrix.M[1][2] = 400;
    MoveTo(100, 100);  // the parent's (25, 50) px
    struct Case {
        const char* Name;
        bool LockCenter;
        bool Bounded;
        float MoveX, MoveY;
        double WantX, WantY;
    };
    const Case cases[] = {
        {"kept offset, no move", false, false, 100, 100, 30, 20},
        {"kept offset follows the mouse", false, false, 140, 60, 50, 0},
        {"locked centre", true, false, 140, 60, 45, 30},
        {"kept offset, clamped", false, true, 300, -100, 40, 5},
        {"locked centre, clamped low", true, true, 0, 0, 20, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        MoveTo(100, 100);
        Root->GetDrag() = GMvDragState();
        Root->GetDrag().pCharacter = dragged.GetPtr();
        Root->GetDrag().CenterDelta = GPoint<float>(777, 777);  // left from an earlier drag
        Root->GetDrag().Bounded = c.Bounded;
        Root->GetDrag().Bounds = GRect<float>(400, 100, 800, 1000);  // parent twips
        Root->InitDragCenterDelta(c.LockCenter);
        EXPECT_EQ(Root->GetDrag().LockCenter, c.LockCenter);
        MoveTo(c.MoveX, c.MoveY);
        dragged->DoMouseDrag();
        EXPECT_NEAR(dragged->X, c.WantX, 1e-3);
        EXPECT_NEAR(dragged->Y, c.WantY, 1e-3);
    }
    // Without a character the delta stays clear.
    Root->GetDrag() = GMvDragState();
    Root->InitDragCenterDelta(false);
    EXPECT_EQ(Root->GetDrag().CenterDelta.x, 0.0f);
}

}  // namespace
