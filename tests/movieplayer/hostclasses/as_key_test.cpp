#include "movieplayer/hostclasses/as_key.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "movieplayer/display/event.h"
#include "movieplayer/services/keyboard_state.h"
#include "tests/movieplayer/hostclasses/host_class_fixture.h"

namespace {

class KeyClassTest : public HostClassTest {
protected:
    void SetUp() override
    {
        HostClassTest::SetUp();
        GASValue v;
        ASSERT_TRUE(GC()->GetGlobal()->GetMemberRaw(Env()->GetSC(), N("Key"), &v));
        Key = dynamic_cast<GASKeyCtorFunction*>(v.ToObject(Env()));
        ASSERT_NE(Key, nullptr);
        State = Root->GetKeyboardState();
        ASSERT_NE(State, nullptr);
    }
    GASValue CallKey(const char* name, std::vector<GASValue> args)
    {
        GASFunctionObject* f = Member(Key, name);
        EXPECT_NE(f, nullptr) << name;
        return f ? CallIn(Level0Env.get(), f, Key, std::move(args)) : GASValue();
    }
    // A listener whose onKeyDown and onKeyUp append "tag:down:code" to Heard.
    GPtr<GASObject> Listener(const std::string& tag)
    {
        GPtr<GASObject> l = NewObject();
        for (const char* event : {"onKeyDown", "onKeyUp"}) {
            const std::string what = std::string(event) == "onKeyDown" ? "down" : "up";
            GPtr<GASFunctionObject> f = Fn([this, tag, what](const GASFnCall& fn) {
                Heard.push_back(tag + ":" + what + ":" + std::to_string(CallKey("getCode", {}).ToInt32(fn.Env)));
            });
            l->SetMemberRaw(Env()->GetSC(), N(event), GASValue(GASFunctionRef(f.GetPtr())));
        }
        return l;
    }
    void Add(GASObject* l) { CallKey("addListener", {GASValue(l)}); }
    void Press(int code, bool down = true)
    {
        GASStringContext sc(GC());
        State->NotifyListeners(&sc, short(code), uint8_t(code | 0x20), 0, down ? 5 : 6);
    }

    GASKeyCtorFunction* Key = nullptr;
    GMvKeyboardState* State = nullptr;
    std::vector<std::string> Heard;
};

TEST_F(KeyClassTest, QueriesAnswerFromTheRootsKeyboardState)
{
    EXPECT_EQ(State->GetListener(), static_cast<GMvKeyboardState::IListener*>(Key));
    EXPECT_EQ(CallKey("getCode", {}).ToInt32(Env()), 0);
    EXPECT_EQ(CallKey("getAscii", {}).ToInt32(Env()), 0);

    // Missing argument: the script error, result undefined.
    EXPECT_TRUE(CallKey("isDown", {}).IsUndefined());
    EXPECT_TRUE(CallKey("isToggled", {}).IsUndefined());
    EXPECT_EQ(Warnings("Error: KeyIsDown needs one Argument (the key code)\n"), 1u);
    EXPECT_EQ(Warnings("Error: KeyIsToggled needs one Argument (the key code)\n"), 1u);

    State->SetKeyDown(37, 0, 0);
    State->SetKeyToggled(20, true);
    GASValue capsLock, shift;
    ASSERT_TRUE(Key->GetMemberRaw(Env()->GetSC(), N("CAPSLOCK"), &capsLock));
    ASSERT_TRUE(Key->GetMemberRaw(Env()->GetSC(), N("SHIFT"), &shift));
    EXPECT_TRUE(capsLock.GetType() == GASValue::INTEGER) << "constants are integer values";
    struct Case {
        const char* Function;
        GASValue Arg;
        bool Expected;
    };
    const std::vector<Case> cases = {
        {"isDown", GASValue(37), true},      {"isDown", S("37"), true},      {"isDown", GASValue(38), false},
        {"isDown", GASValue(300), false},    {"isDown", GASValue(-1), false}, {"isToggled", capsLock, true},
        {"isToggled", shift, false},         {"isToggled", GASValue(37), false},
        {"isToggled", GASValue(145), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Function) + " " + Text(c.Arg));
        const GASValue r = CallKey(c.Function, {c.Arg, GASValue(99)});  // extra arguments ignored
        ASSERT_EQ(r.GetType(), GASValue::BOOLEAN);
        EXPECT_EQ(r.ToBool(Env()), c.Expected);
    }

    // Copied to another object the working functions answer nothing.
    GPtr<GASObject> other = NewObject();
    EXPECT_TRUE(CallIn(Level0Env.get(), Member(Key, "isDown"), other.GetPtr(), {GASValue(37)}).IsUndefined());

    // Key is a plain object, no class: no function, no prototype.
    EXPECT_NE(Key->GetObjectType(), GASObjectInterface::Object_Function);
    GASValue proto;
    EXPECT_FALSE(Key->GetMember(Env(), N("prototype"), &proto));
}

TEST_F(KeyClassTest, EnumerationShowsConstantsAndFunctionsOnly)
{
    class Names : public GASObjectInterface::MemberVisitor {
    public:
        void Visit(const GASString& name, const GASValue&, uint8_t) override { Seen.insert(name.ToCStr()); }
        std::set<std::string> Seen;
    } names;
    Key->VisitMembers(Env()->GetSC(), &names, 0);
    const std::set<std::string> expected = {"BACKSPACE", "CAPSLOCK", "CONTROL", "DELETEKEY", "DOWN",   "END",
                                            "ENTER",     "ESCAPE",   "HOME",    "INSERT",    "LEFT",   "PGDN",
                                            "PGUP",      "RIGHT",    "SHIFT",   "SPACE",     "TAB",    "UP",
                                            "getAscii",  "getCode",  "isDown",  "isToggled"};
    EXPECT_EQ(names.Seen, expected);

    // Constants carry no flags: a movie may replace them.
    EXPECT_TRUE(Key->SetMember(Env(), N("SPACE"), GASValue(5)));
    GASValue space;
    ASSERT_TRUE(Key->GetMember(Env(), N("SPACE"), &space));
    EXPECT_EQ(space.ToInt32(Env()), 5);
}

TEST_F(KeyClassTest, ListenersHearEachEventOnceInOrder)
{
    GPtr<GASObject> a = Listener("a"), b = Listener("b"), c = Listener("c");
    Add(a.GetPtr());
    Add(b.GetPtr());
    Add(a.GetPtr());  // already listed: nothing
    Add(c.GetPtr());
    Press(65);
    Press(65, false);
    EXPECT_EQ(Heard, (std::vector<std::string>{"a:down:65", "b:down:65", "c:down:65", "a:up:65", "b:up:65",
                                               "c:up:65"}));
    EXPECT_EQ(CallKey("getAscii", {}).ToInt32(Env()), 'a');

    // b removes itself, and adds d, in its onKeyDown: the running broadcast
    // still reaches c but not d; the next one reaches d but not b.
    Heard.clear();
    GPtr<GASObject> d = Listener("d");
    GASObject* bp = b.GetPtr();
    GASObject* dp = d.GetPtr();
    GPtr<GASFunctionObject> leave = Fn([this, bp, dp](const GASFnCall&) {
        Heard.push_back("b:leaves");
        CallKey("removeListener", {GASValue(bp)});
        Add(dp);
    });
    b->SetMemberRaw(Env()->GetSC(), N("onKeyDown"), GASValue(GASFunctionRef(leave.GetPtr())));
    Press(66);
    Press(67);
    EXPECT_EQ(Heard, (std::vector<std::string>{"a:down:66", "b:leaves", "c:down:66", "a:down:67", "c:down:67",
                                               "d:down:67"}));
}

TEST_F(KeyClassTest, HostKeysReachListenersInTheRootsAdvance)
{
    // Inside the listener the key already reads as down, and its code is the event's.
    std::vector<std::string> seen;
    GPtr<GASObject> l = NewObject();
    GPtr<GASFunctionObject> f = Fn([&](const GASFnCall& fn) {
        seen.push_back(std::to_string(CallKey("getCode", {}).ToInt32(fn.Env)) + " down " +
                       (CallKey("isDown", {GASValue(81)}).ToBool(fn.Env) ? "yes" : "no") + " caps " +
                       (CallKey("isToggled", {GASValue(20)}).ToBool(fn.Env) ? "on" : "off"));
    });
    l->SetMemberRaw(Env()->GetSC(), N("onKeyDown"), GASValue(GASFunctionRef(f.GetPtr())));
    l->SetMemberRaw(Env()->GetSC(), N("onKeyUp"), GASValue(GASFunctionRef(f.GetPtr())));
    Add(l.GetPtr());
    Root->HandleEvent(GMvEvent(GMvEvent::FocusIn));
    Root->HandleEvent(GMvEvent::Key(GMvEvent::KeyDown, 81, 'q', 'q', GMvSpecialKeysState::Key_CapsToggled));
    EXPECT_TRUE(seen.empty()) << "nothing is heard before the advance";
    Root->Advance(0, 0);
    Root->HandleEvent(GMvEvent::Key(GMvEvent::KeyUp, 81, 'q', 0, 0x80));
    Root->Advance(0, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"81 down yes caps on", "81 down no caps off"}));
    // Keys past the table are queued by the root but never held.
    Root->HandleEvent(GMvEvent::Key(GMvEvent::KeyDown, 300, 0, 0, 0));
    EXPECT_FALSE(State->IsKeyDown(300));
}

TEST_F(KeyClassTest, WithoutLevelZeroTheCodesAreKeptButNothingIsHeard)
{
    GPtr<GASObject> a = Listener("a");
    Add(a.GetPtr());
    ASSERT_TRUE(Root->ReleaseLevelMovie(0));
    Press(40);
    EXPECT_TRUE(Heard.empty());
    EXPECT_EQ(CallKey("getCode", {}).ToInt32(Env()), 40);
    // Update records without a broadcast, as a clip's key handler needs.
    State->UpdateListeners(38, 0, 0x26);
    EXPECT_EQ(CallKey("getCode", {}).ToInt32(Env()), 38);
    EXPECT_TRUE(Heard.empty());
}

TEST_F(KeyClassTest, ANewScriptWorldReplacesTheListenerAndTheOldOneIsNeverCalled)
{
    GPtr<GASObject> a = Listener("a");
    Add(a.GetPtr());
    // As a restart does: the old world goes and is collected, then a new one
    // is made for the same root.
    GC()->PreClean(true);
    EXPECT_EQ(State->GetListener(), nullptr);
    Press(65);  // ASan: nothing reaches the freed class object
    GC()->Init(Root.GetPtr());
    GASValue v;
    ASSERT_TRUE(GC()->GetGlobal()->GetMemberRaw(Env()->GetSC(), N("Key"), &v));
    Key = dynamic_cast<GASKeyCtorFunction*>(v.ToObject(Env()));
    ASSERT_NE(Key, nullptr);
    EXPECT_EQ(State->GetListener(), static_cast<GMvKeyboardState::IListener*>(Key));
    Press(66);
    EXPECT_EQ(CallKey("getCode", {}).ToInt32(Env()), 66);
    EXPECT_TRUE(Heard.empty()) << "the new class starts without listeners";
}

}  // namespace
