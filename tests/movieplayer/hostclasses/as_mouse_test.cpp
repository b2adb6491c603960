#include "movieplayer/hostclasses/as_mouse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movieplayer/display/event.h"
#include "movieplayer/loader/movie_states.h"
#include "tests/movieplayer/hostclasses/host_class_fixture.h"

namespace {

// A script function that declares Params parameters.
class DeclaredParamsFunction : public GASHostFunctionObject {
public:
    DeclaredParamsFunction(int params, std::function<void(const GASFnCall&)> body)
        : GASHostFunctionObject(std::move(body)), Params(params)
    {
    }
    int GetNumArgs() const override { return Params; }
    int Params;
};

class SteppedClock : public GMvMovieRoot::Clock {
public:
    uint64_t GetTicks() override { return Micros; }
    uint64_t GetProfileTicks() override { return Micros; }
    uint64_t Micros = 0;
};

class CursorEvents : public GMvUserEventHandler {
public:
    void HandleEvent(GMvMovieView*, const GMvEvent& e) override
    {
        Events.push_back({e.Type, e.SpecialKeys.States, e.CursorShape, e.MouseIndex});
    }
    struct Record {
        unsigned Type, Keys, Cursor, Mouse;
        bool operator==(const Record& o) const
        {
            return Type == o.Type && Keys == o.Keys && Cursor == o.Cursor && Mouse == o.Mouse;
        }
    };
    std::vector<Record> Events;
};

class MouseClassTest : public HostClassTest {
protected:
    void SetUp() override
    {
        HostClassTest::SetUp();
        Mouse = dynamic_cast<GASMouseCtorFunction*>(GlobalObject("Mouse"));
        ASSERT_NE(Mouse, nullptr);
        Root->SetClock(&Clock);
        Root->SetMouseCursorCount(4);
    }
    void TearDown() override
    {
        Root->SetClock(nullptr);
        HostClassTest::TearDown();
    }
    void Extensions(bool on)
    {
        GC()->SetExtensionsState(on ? GASGlobalContext::Extensions_On : GASGlobalContext::Extensions_Off);
    }
    // Puts mouse i at a root point (twips).
    void Place(unsigned i, float x, float y)
    {
        GMvInputEventsQueue::QueueEntry e;
        e.Mouse.X = x;
        e.Mouse.Y = y;
        e.Mouse.Flags = GMvInputEventsQueue::Flag_Move;
        e.Mouse.MouseIndex = uint8_t(i);
        Root->GetMouseStateRecord(i)->UpdateState(e);
    }
    bool Read(const char* name, GASValue* out) { return Mouse->GetMember(Level0Env.get(), N(name), out); }
    // A listener whose method records "name(arg, arg...)".
    GPtr<GASObject> Listener(const char* method, int params)
    {
        GPtr<GASObject> l = NewObject();
        const std::string m = method;
        GPtr<GASFunctionObject> f = GPtr<GASFunctionObject>::Adopt(
            new DeclaredParamsFunction(params, [this, m](const GASFnCall& fn) {
                std::string s = m + "(";
                for (int i = 0; i < fn.NArgs; ++i) s += (i ? "," : "") + Text(*fn.Arg(i));
                Heard.push_back(s + ")");
            }));
        l->SetMemberRaw(Env()->GetSC(), N(method), GASValue(GASFunctionRef(f.GetPtr())));
        return l;
    }
    void Add(GASObject* l) { CallIn(Level0Env.get(), Member(Mouse, "addListener"), Mouse, {GASValue(l)}); }

    GASMouseCtorFunction* Mouse = nullptr;
    SteppedClock Clock;
    std::vector<std::string> Heard;
};

TEST_F(MouseClassTest, ExtensionMembersExistOnlyWhileExtensionsAreOn)
{
    EXPECT_EQ(Root->GetMouseListener(), static_cast<GMvASMouseListener*>(Mouse));
    GASValue v;
    for (const char* name : {"LEFT", "IBEAM", "getPosition", "setCursorType", "getTopMostEntity"})
        EXPECT_FALSE(Read(name, &v)) << name;

    Extensions(true);
    struct Constant {
        const char* Name;
        double Value;
    };
    for (const Constant& c : {Constant{"LEFT", 1}, Constant{"RIGHT", 2}, Constant{"MIDDLE", 3},
                              Constant{"ARROW", 0}, Constant{"HAND", 1}, Constant{"IBEAM", 2}}) {
        ASSERT_TRUE(Read(c.Name, &v)) << c.Name;
        EXPECT_EQ(v.GetType(), GASValue::NUMBER) << c.Name;
        EXPECT_EQ(v.ToNumber(Env()), c.Value) << c.Name;
    }
    EXPECT_FALSE(Read("left", &v)) << "names are matched exactly";
    GASValue a, b;
    ASSERT_TRUE(Read("setCursorType", &a));
    ASSERT_TRUE(Read("setCursorType", &b));
    EXPECT_EQ(a.ToFunction(Env()).Function, b.ToFunction(Env()).Function);
    ASSERT_TRUE(Read("getPosition", &a));
    ASSERT_TRUE(Read("getPosition", &b));
    ASSERT_NE(a.ToFunction(Env()).Function, nullptr);
    EXPECT_NE(a.ToFunction(Env()).Function, b.ToFunction(Env()).Function);

    // Positions in whole twips, as pixels; mouse index 4 is past any movie.
    Place(0, 1234.4f, -20.6f);
    Place(3, 40, 60);
    GASFunctionObject* getPosition = a.ToFunction(Env()).Function;
    const GASValue p0 = CallIn(Level0Env.get(), getPosition, Mouse, {});
    ASSERT_TRUE(p0.IsObject());
    GASValue x, y;
    p0.ToObject(Env())->GetMember(Env(), N("x"), &x);
    p0.ToObject(Env())->GetMember(Env(), N("y"), &y);
    EXPECT_DOUBLE_EQ(x.ToNumber(Env()), 61.7);
    EXPECT_DOUBLE_EQ(y.ToNumber(Env()), -1.05);
    EXPECT_TRUE(CallIn(Level0Env.get(), getPosition, Mouse, {GASValue(3)}).IsObject());
    EXPECT_TRUE(CallIn(Level0Env.get(), getPosition, Mouse, {GASValue(4)}).IsUndefined());
    EXPECT_TRUE(CallIn(Level0Env.get(), getPosition, Mouse, {GASValue(-1)}).IsUndefined());
    Root->SetMouseCursorCount(1);
    EXPECT_TRUE(CallIn(Level0Env.get(), getPosition, Mouse, {GASValue(3)}).IsUndefined());
}

TEST_F(MouseClassTest, CursorCallsReachTheUserEventHandlerOrWarn)
{
    GASFunctionObject* hide = Member(Mouse, "hide");
    GASFunctionObject* show = Member(Mouse, "show");
    ASSERT_NE(hide, nullptr);
    ASSERT_NE(show, nullptr);
    EXPECT_TRUE(CallIn(Level0Env.get(), hide, Mouse, {}).IsUndefined());
    EXPECT_EQ(Warnings("Warning: no user event handler interface is installed; Mouse.hide failed.\n"), 1u);
    EXPECT_FALSE(GASMouseCtorFunction::SetCursorType(Root.GetPtr(), 0, 1));

    auto events = GPtr<CursorEvents>::Adopt(new CursorEvents);
    Root->SetState(GMvState_UserEventHandler, events.GetPtr());
    Root->Advance(0, 0);
    events->Events.clear();
    CallIn(Level0Env.get(), show, Mouse, {GASValue(2)});
    CallIn(Level0Env.get(), hide, Mouse, {});
    Extensions(true);
    GASValue f;
    ASSERT_TRUE(Read("setCursorType", &f));
    CallIn(Level0Env.get(), f.ToFunction(Env()).Function, Mouse, {GASValue(2.9), GASValue(1)});
    EXPECT_TRUE(GASMouseCtorFunction::SetCursorType(Root.GetPtr(), 3, 1));
    using R = CursorEvents::Record;
    EXPECT_EQ(events->Events, (std::vector<R>{{10, 0, 0, 2}, {11, 0, 0, 0}, {12, 0, 2, 1}, {12, 0, 1, 3}}));

    // A script's own cursor function replaces the native one.
    GPtr<GASFunctionObject> mine = Fn([](const GASFnCall&) {});
    Mouse->SetMember(Level0Env.get(), N("setCursorType"), GASValue(GASFunctionRef(mine.GetPtr())));
    ASSERT_TRUE(Read("setCursorType", &f));
    EXPECT_EQ(f.ToFunction(Env()).Function, mine.GetPtr());
    EXPECT_TRUE(Root->GetFlags() & GMvMovieRoot::Flag_CursorTypeOverridden);
}

TEST_F(MouseClassTest, ListenersGetArgumentsByExtensionsAndDeclaredParameters)
{
    Place(0, 200, 300);  // 10, 15 pixels
    GPtr<GASObject> six = Listener("onMouseDown", 6), none = Listener("onMouseDown", 0);
    GPtr<GASObject> up = Listener("onMouseUp", 5), move = Listener("onMouseMove", 3);
    GPtr<GASObject> wheel = Listener("onMouseWheel", 5);
    for (GASObject* l : {six.GetPtr(), none.GetPtr(), up.GetPtr(), move.GetPtr(), wheel.GetPtr()}) Add(l);
    GASEnvironment* env = Level0Env.get();
    const std::string path = Text(GASValue(Level0->CreateCharacterHandle()->GetNamePath()));

    // Extensions off: no arguments, except the wheel's delta and target.
    Mouse->OnMouseDown(env, 0, 1, Level0.GetPtr());
    Mouse->OnMouseMove(env, 0);
    Mouse->OnMouseWheel(env, 0, -3, nullptr);
    Mouse->OnMouseWheel(env, 0, 2, Level0.GetPtr());
    EXPECT_EQ(Heard, (std::vector<std::string>{"onMouseDown()", "onMouseDown()", "onMouseMove()",
                                               "onMouseWheel(-3)", "onMouseWheel(2," + path + ")"}));

    Heard.clear();
    Extensions(true);
    Clock.Micros = 10'000'000;
    Mouse->OnMouseDown(env, 0, 2, Level0.GetPtr());
    Mouse->OnMouseDown(env, 0, 1, nullptr);  // 0 ms later, same pixel: a double click
    Mouse->OnMouseUp(env, 0, 3, nullptr);
    Mouse->OnMouseMove(env, 0);
    Mouse->OnMouseWheel(env, 0, 1, nullptr);
    EXPECT_EQ(Heard, (std::vector<std::string>{
                         "onMouseDown(2," + path + ",0,10,15)",
                         "onMouseDown(1,null,0,10,15,true)",
                         "onMouseDown()",
                         "onMouseUp(3,null,0,10,15)",
                         "onMouseMove(0,10,15)",
                         "onMouseWheel(1,null,0,10,15)",
                     }));
}

TEST_F(MouseClassTest, DoubleClicksNeedTheSamePixelWithin300Ms)
{
    Extensions(true);
    GPtr<GASObject> l = Listener("onMouseDown", 6);
    Add(l.GetPtr());
    GASEnvironment* env = Level0Env.get();
    struct Press {
        uint64_t Ms;
        float X;  // twips
        bool Double;
    };
    // The record is shared: a third quick press at the spot is again double.
    const std::vector<Press> presses = {
        {5000, 100, false}, {5300, 100, true}, {5600, 100, true}, {5901, 100, false},
        {6000, 119, true},  // 5.95 pixels truncate to the same whole pixel
        {6100, 120, false},  // one pixel off
        {6100, 120, true},
    };
    for (const Press& p : presses) {
        Clock.Micros = p.Ms * 1000;
        Place(0, p.X, 0);
        Heard.clear();
        Mouse->OnMouseDown(env, 0, 1, nullptr);
        ASSERT_EQ(Heard.size(), 1u);
        SCOPED_TRACE(Heard[0]);
        const bool sixth = Heard[0].find(",true)") != std::string::npos;
        EXPECT_EQ(sixth, p.Double) << p.Ms;
        EXPECT_EQ(Heard[0].find("false"), std::string::npos) << "a single press passes no flag";
    }
}

TEST_F(MouseClassTest, ListenersArrayDecidesIsEmpty)
{
    EXPECT_TRUE(Mouse->IsEmpty());
    GPtr<GASObject> l = Listener("onMouseMove", 0);
    Add(l.GetPtr());
    EXPECT_FALSE(Mouse->IsEmpty());
    // Not an array: not empty, yet a broadcast finds nobody.
    GPtr<GASObject> plain = NewObject();
    plain->SetMemberRaw(Env()->GetSC(), N("0"), GASValue(l.GetPtr()));
    Mouse->SetMember(Level0Env.get(), N("_listeners"), GASValue(plain.GetPtr()));
    EXPECT_FALSE(Mouse->IsEmpty());
    Mouse->OnMouseMove(Level0Env.get(), 0);
    EXPECT_TRUE(Heard.empty());
    GPtr<GASObject> array = GPtr<GASObject>::Adopt(new GASArrayObject(Env()));
    Mouse->SetMember(Level0Env.get(), N("_listeners"), GASValue(array.GetPtr()));
    EXPECT_TRUE(Mouse->IsEmpty());
}

TEST_F(MouseClassTest, TopMostEntityFormsAndBounds)
{
    Extensions(true);
    GASValue f;
    ASSERT_TRUE(Read("getTopMostEntity", &f));
    GASFunctionObject* top = f.ToFunction(Env()).Function;
    ASSERT_NE(top, nullptr);
    GASEnvironment* env = Level0Env.get();
    // Over empty stage every form answers undefined; bad indices too.
    for (const std::vector<GASValue>& args :
         std::vector<std::vector<GASValue>>{{}, {GASValue(true)}, {GASValue(false), GASValue(2)}, {GASValue(1)},
                                            {GASValue(4)}, {GASValue(-7)}, {GASValue(10.0), GASValue(20.0)},
                                            {GASValue(1e300), GASValue(-1e300), GASValue(false)}}) {
        EXPECT_TRUE(CallIn(env, top, Mouse, args).IsUndefined());
    }
    ASSERT_TRUE(Root->ReleaseLevelMovie(0));
    EXPECT_TRUE(CallIn(env, top, Mouse, {GASValue(10.0), GASValue(20.0)}).IsUndefined());
}

}  // namespace
