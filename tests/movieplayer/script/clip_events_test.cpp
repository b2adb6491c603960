// Clip events: handlers attached by placements and handler members run in
// their order with their arguments, clips queue only what they can run, key
// presses reach one clip, focused button-like clips answer Enter and Space,
// and member lookup finds standard members, own members, children and class
// members in that order.
#include <functional>
#include <limits>
#include <map>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/loader/place_object.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/character/sprite.h"
#include "tests/movieplayer/script/fake_character_root.h"
#include "tests/movieplayer/script/string_fixture.h"

namespace {

// The root's side of sprites: records queued events in order.
class EventHost : public GMvSpriteRoot {
public:
    struct Queued {
        GMvASCharacter* Character;
        uint32_t Code;
        int16_t Key;
        int Priority;
    };
    CreateInfo GetSpriteCreateInfo(GMvMovieDefImpl*, uint32_t) override { return CreateInfo(); }
    void QueueActionBuffer(GMvASCharacter*, GASActionBuffer*, int) override {}
    void QueueEvent(GMvASCharacter* c, const GMvEventId& id, int priority) override
    {
        Queue.push_back({c, id.Id, id.KeyCode, priority});
    }
    unsigned StartActionSession(unsigned* prev) override
    {
        *prev = 1;
        return 1;
    }
    void RestoreActionSession(unsigned) override {}
    void DoActionsForSession(unsigned) override {}
    void ModifyOptimizedPlayList(GMvASCharacter*) override {}
    void AddToUnloadQueue(GMvASCharacter* c) override { Unloads.push_back(c); }
    bool IsNoInvisibleAdvance() const override { return false; }
    bool IsDragCharacter(const GMvASCharacter*) const override { return false; }
    GMvLog* GetSpriteLog() const override { return nullptr; }
    bool IsClipKeyboardFocused(const GMvASCharacter* clip) override { return clip && clip == Focused; }
    bool IsFocusRectShown() const override { return RectShown; }
    bool IsAlwaysEnableKeyboardPress() const override { return AlwaysPress; }
    bool IsFocusRolloverDisabled() const override { return NoRollover; }
    GMvSprite* GetLevelSprite(int level) override
    {
        auto it = Levels.find(level);
        return it == Levels.end() ? nullptr : it->second;
    }

    std::vector<Queued> Queue;
    std::vector<GMvASCharacter*> Unloads;
    const GMvASCharacter* Focused = nullptr;
    bool RectShown = false;
    bool AlwaysPress = false;
    bool NoRollover = false;
    std::map<int, GMvSprite*> Levels;
};

// A clip with a script object of its own, in the test's environment.
class EventClip : public GMvSprite {
public:
    EventClip(GMvCharacterRoot* root, GMvSprite* parent, GASEnvironment* env)
        : GMvSprite(nullptr, nullptr, root, parent, 0x40001), pEnv(env), pObject(GPtr<GASObject>::Adopt(new GASObject))
    {
    }
    GASEnvironment* GetASEnvironment() override { return pEnv; }
    GASObject* GetASObject() override { return pObject.GetPtr(); }
    const GASObject* GetASObject() const override { return pObject.GetPtr(); }
    GASEnvironment* pEnv;
    GPtr<GASObject> pObject;
};

// A host function that declares a number of parameters.
class DeclaredFunction : public GASHostFunctionObject {
public:
    DeclaredFunction(std::function<void(const GASFnCall&)> f, int args) : GASHostFunctionObject(std::move(f)), Args(args)
    {
    }
    int GetNumArgs() const override { return Args; }
    int Args;
};

class ClipEventsTest : public StringTest {
protected:
    void SetUp() override
    {
        StringTest::SetUp();
        Log = GPtr<RecordingLog>::Adopt(new RecordingLog);
        GC = std::make_unique<GASGlobalContext>(Heap);
        Root = std::make_unique<FakeCharacterRoot>(GC->GetStringManager());
        Env = std::make_unique<GASEnvironment>(GC.get(), nullptr, nullptr, Log.GetPtr(), 8);
        Level = Clip(nullptr, nullptr);
        Level->SetSpriteRoot(&Host);
        Level->SetLevel(0);
    }
    void TearDown() override
    {
        Level = nullptr;
        Env.reset();
        Root.reset();
        GC.reset();
        Log = nullptr;
        StringTest::TearDown();
    }
    GASString S(const char* text) { return GC->GetStringManager()->CreateString(text); }
    GPtr<EventClip> Clip(GMvSprite* parent, const char* name)
    {
        auto clip = GPtr<EventClip>::Adopt(new EventClip(Root.get(), parent, Env.get()));
        if (name) clip->SetName(S(name));
        return clip;
    }
    // A function that writes its tag and arguments to the journal.
    GASValue Note(const std::string& tag, int declaredArgs = -1)
    {
        auto* journal = &Journal;
        auto fn = GPtr<DeclaredFunction>::Adopt(new DeclaredFunction(
            [journal, tag](const GASFnCall& call) {
                std::string line = tag + "(";
                for (int i = 0; i < call.NArgs; ++i) {
                    if (i) line += ",";
                    const GASValue* a = call.Arg(i);
                    line += a ? (a->IsNull() ? std::string("null") : std::to_string(a->GetIntRaw())) : "?";
                }
                journal->push_back(line + ")");
            },
            declaredArgs));
        return GASValue(GASFunctionRef(fn.GetPtr()));
    }
    void SetHandler(EventClip* clip, const char* name, const GASValue& fn)
    {
        clip->pObject->SetMember(Env.get(), S(name), fn);
    }
    std::vector<uint32_t> QueuedCodes() const
    {
        std::vector<uint32_t> codes;
        for (const auto& q : Host.Queue) codes.push_back(q.Code);
        return codes;
    }

    EventHost Host;
    GPtr<RecordingLog> Log;
    std::unique_ptr<GASGlobalContext> GC;
    std::unique_ptr<FakeCharacterRoot> Root;
    std::unique_ptr<GASEnvironment> Env;
    GPtr<EventClip> Level;
    std::vector<std::string> Journal;
};

using E = GMvEventId;

TEST_F(ClipEventsTest, AttachedHandlersRunPerEventInAttachOrder)
{
    auto clip = Clip(Level.GetPtr(), "a");
    // One record for press and release attaches the handler to both.
    clip->SetClipEventHandlers(E(E::Event_Press | E::Event_Release), Note("both"));
    clip->SetClipEventHandlers(E(E::Event_EnterFrame), Note("first"));
    clip->SetClipEventHandlers(E(E::Event_EnterFrame), Note("second"));
    clip->SetClipEventHandlers(E(E::Event_KeyDown), Note("down"));
    clip->SetClipEventHandlers(E(E::Event_KeyPress, 65), Note("keyA"));
    ASSERT_NE(clip->GetClipEventHandlers(E(E::Event_Press)), nullptr);
    ASSERT_NE(clip->GetClipEventHandlers(E(E::Event_Release)), nullptr);
    EXPECT_EQ(clip->GetClipEventHandlers(E(E::Event_Press | E::Event_Release)), nullptr);

    struct Case {
        E Event;
        std::vector<std::string> Runs;
    };
    const Case cases[] = {
        {E(E::Event_Press), {"both()"}},
        {E(E::Event_Release), {"both()"}},
        {E(E::Event_EnterFrame), {"first()", "second()"}},
        // Key-down handlers serve every key; key presses only their own.
        {E(E::Event_KeyDown, 65, 'A'), {"down()"}},
        {E(E::Event_KeyDown, 90, 'Z'), {"down()"}},
        {E(E::Event_KeyPress, 65), {"keyA()"}},
        {E(E::Event_KeyPress, 66), {}},
        {E(E::Event_Unload), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Event.Id);
        Journal.clear();
        EXPECT_EQ(clip->ExecuteEvent(c.Event), !c.Runs.empty());
        EXPECT_EQ(Journal, c.Runs);
    }
}

TEST_F(ClipEventsTest, KeyDownAndUpReachTheKeyListenerWhetherOrNotAHandlerRuns)
{
    auto clip = Clip(Level.GetPtr(), "a");
    clip->SetClipEventHandlers(E(E::Event_KeyDown), Note("down"));
    using U = FakeCharacterRoot::KeyUpdate;
    struct Case {
        E Event;
        std::vector<U> Updates;
    };
    const Case cases[] = {
        {E(E::Event_KeyDown, 65, 'a', 0x61), {{65, 'a', 0x61}}},
        // No handler for key up: the listener still hears it.
        {E(E::Event_KeyUp, 38, 0, 0), {{38, 0, 0}}},
        {E(E::Event_KeyPress, 65, 'a'), {}},
        {E(E::Event_Press), {}},
        {E(E::Event_KeyDown | E::Event_KeyUp, 13), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Event.Id);
        Root->KeyUpdates.clear();
        clip->ExecuteEvent(c.Event);
        EXPECT_EQ(Root->KeyUpdates, c.Updates);
    }
}

TEST_F(ClipEventsTest, HandlerMembersRunAfterAttachedHandlersWithCursorArguments)
{
    auto clip = Clip(Level.GetPtr(), "a");
    clip->SetClipEventHandlers(E(E::Event_RollOver), Note("clip"));
    SetHandler(clip.GetPtr(), "onRollOver", Note("member", 2));
    E first(E::Event_RollOver);
    first.MouseIndex = 0;
    E second(E::Event_RollOver);
    second.MouseIndex = 1;
    second.RollOverCnt = 1;

    // Without the extensions no cursor arguments, and a nested roll-over runs
    // nothing.
    EXPECT_TRUE(clip->ExecuteEvent(first));
    EXPECT_EQ(Journal, (std::vector<std::string>{"clip()", "member()"}));
    Journal.clear();
    EXPECT_FALSE(clip->ExecuteEvent(second));
    EXPECT_TRUE(Journal.empty());

    // With them: the mouse index first, the nesting count second; a member
    // declaring one parameter does not hear the second cursor.
    GC->SetExtensionsState(GASGlobalContext::Extensions_On);
    EXPECT_TRUE(clip->ExecuteEvent(second));
    EXPECT_EQ(Journal, (std::vector<std::string>{"member(1,1)"}));
    Journal.clear();
    EXPECT_TRUE(clip->ExecuteEvent(first));
    EXPECT_EQ(Journal, (std::vector<std::string>{"clip()", "member(0,0)"}));
    SetHandler(clip.GetPtr(), "onRollOver", Note("one", 1));
    Journal.clear();
    EXPECT_FALSE(clip->ExecuteEvent(second));
    EXPECT_TRUE(Journal.empty());
    // Events other than rolls pass only the mouse index, when there is one.
    SetHandler(clip.GetPtr(), "onPress", Note("press"));
    E press(E::Event_Press);
    press.MouseIndex = 2;
    Journal.clear();
    clip->ExecuteEvent(press);
    clip->ExecuteEvent(E(E::Event_Press));
    EXPECT_EQ(Journal, (std::vector<std::string>{"press(2)", "press()"}));
    GC->SetExtensionsState(GASGlobalContext::Extensions_Unset);
    EXPECT_EQ(Env->GetTopIndex(), -1);  // arguments dropped
}

TEST_F(ClipEventsTest, FocusHandlersGetTheOtherCharacterOrNull)
{
    auto a = Clip(Level.GetPtr(), "a");
    auto b = Clip(Level.GetPtr(), "b");
    std::vector<GMvASCharacter*> others;
    auto fn = GPtr<GASHostFunctionObject>::Adopt(new GASHostFunctionObject([&](const GASFnCall& call) {
        const GASValue* arg = call.Arg(0);
        others.push_back(arg && !arg->IsNull() ? arg->ToASCharacter(call.Env) : nullptr);
        Journal.push_back(arg && arg->IsNull() ? "null" : "character");
    }));
    SetHandler(a.GetPtr(), "onSetFocus", GASValue(GASFunctionRef(fn.GetPtr())));
    SetHandler(a.GetPtr(), "onKillFocus", GASValue(GASFunctionRef(fn.GetPtr())));
    a->OnFocus(GMvASCharacter::Focus_Gained, nullptr, GMvFocusMovedByKeyboard);
    a->OnFocus(GMvASCharacter::Focus_Lost, b.GetPtr(), GMvFocusMovedByMouse);
    EXPECT_EQ(Journal, (std::vector<std::string>{"null", "character"}));
    EXPECT_EQ(others, (std::vector<GMvASCharacter*>{nullptr, b.GetPtr()}));
    // A member that is no function runs nothing.
    SetHandler(b.GetPtr(), "onSetFocus", GASValue(3.0));
    b->OnFocus(GMvASCharacter::Focus_Gained, a.GetPtr(), GMvFocusMovedByKeyboard);
    EXPECT_EQ(Journal.size(), 2u);
}

TEST_F(ClipEventsTest, GetDepthIsTheDisplayDepthLess16384)
{
    struct Case {
        int Depth;
        int Script;
    };
    for (const Case& c : {Case{1, -16383}, Case{16384, 0}, Case{-32769, -49153},
                          Case{std::numeric_limits<int>::min(), std::numeric_limits<int>::min()}}) {
        auto clip = Clip(Level.GetPtr(), "a");
        clip->Depth = c.Depth;
        GASValue result;
        GMvASCharacter::CharacterGetDepth(GASFnCall(&result, clip.GetPtr(), Env.get(), 0, 0));
        EXPECT_EQ(result.ToInt32(Env.get()), c.Script) << c.Depth;
    }
}

TEST_F(ClipEventsTest, FunctionsRunWithTheCharacterAsThisAndArgumentsInOrder)
{
    auto clip = Clip(Level.GetPtr(), "a");
    GASObjectInterface* seenThis = nullptr;
    std::vector<double> seenArgs;
    auto fn = GPtr<GASHostFunctionObject>::Adopt(new GASHostFunctionObject([&](const GASFnCall& call) {
        seenThis = call.ThisPtr;
        for (int i = 0; i < call.NArgs; ++i) seenArgs.push_back(call.Arg(i)->ToNumber(call.Env));
    }));
    EXPECT_FALSE(clip->ExecuteFunction(GASFunctionRef(), {}));
    EXPECT_TRUE(clip->ExecuteFunction(GASFunctionRef(fn.GetPtr()), {GASValue(1.0), GASValue(2.0), GASValue(3.0)}));
    EXPECT_EQ(seenThis, static_cast<GASObjectInterface*>(clip.GetPtr()));
    EXPECT_EQ(seenArgs, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Env->GetTopIndex(), -1);
    EXPECT_FALSE(clip->ExecuteCFunction(nullptr, {}));
    EXPECT_TRUE(clip->ExecuteCFunction(GMvASCharacter::CharacterGetDepth, {GASValue(5.0)}));
}

TEST_F(ClipEventsTest, ClipsQueueOnlyEventsTheyCanRun)
{
    auto clip = Clip(Level.GetPtr(), "a");
    Host.Queue.clear();
    // Nothing to run: nothing queued.
    EXPECT_FALSE(clip->OnEvent(E(E::Event_Press)));
    EXPECT_FALSE(clip->OnEvent(E(E::Event_Invalid)));
    // A handler member, or an attached handler, is enough.
    SetHandler(clip.GetPtr(), "onPress", Note("press"));
    clip->SetClipEventHandlers(E(E::Event_EnterFrame), Note("frame"));
    EXPECT_TRUE(clip->OnEvent(E(E::Event_Press)));
    EXPECT_TRUE(clip->OnEvent(E(E::Event_EnterFrame)));
    EXPECT_EQ(QueuedCodes(), (std::vector<uint32_t>{E::Event_Press, E::Event_EnterFrame}));
    for (const auto& q : Host.Queue) {
        EXPECT_EQ(q.Character, clip.GetPtr());
        EXPECT_EQ(q.Priority, GMvSprite::Priority_Frame);
    }
    EXPECT_TRUE(clip->HasEventHandler(E(E::Event_Press)));
    EXPECT_FALSE(clip->HasEventHandler(E(E::Event_Release)));

    // onKeyDown as a member: only on the focused clip with the rectangle
    // shown, and never for version 5 code.
    SetHandler(clip.GetPtr(), "onKeyDown", Note("key"));
    struct KeyCase {
        bool Focused, Shown;
        unsigned Version;
        bool Queued;
    };
    for (const KeyCase& c : {KeyCase{false, true, 8, false}, KeyCase{true, false, 8, false},
                             KeyCase{true, true, 5, false}, KeyCase{true, true, 6, true}}) {
        Host.Queue.clear();
        Host.Focused = c.Focused ? clip.GetPtr() : nullptr;
        Host.RectShown = c.Shown;
        Env->SetVersion(c.Version);
        EXPECT_EQ(clip->OnEvent(E(E::Event_KeyDown, 65)), c.Queued);
        EXPECT_EQ(Host.Queue.size(), c.Queued ? 1u : 0u);
    }
    // An attached key-down handler hears keys regardless.
    Host.Focused = nullptr;
    clip->SetClipEventHandlers(E(E::Event_KeyDown), Note("attached"));
    EXPECT_TRUE(clip->OnEvent(E(E::Event_KeyDown, 65)));
    Env->SetVersion(8);
}

TEST_F(ClipEventsTest, KeyPressesReachOneClipAndEnterPressesTheFocusedButton)
{
    auto a = Clip(Level.GetPtr(), "a");
    auto b = Clip(Level.GetPtr(), "b");
    a->SetClipEventHandlers(E(E::Event_KeyPress, 'x'), Note("a"));
    b->SetClipEventHandlers(E(E::Event_KeyPress, 'x'), Note("b"));
    int keyMask = 0;
    E key(E::Event_KeyDown, 'X', 'x');
    a->OnKeyEvent(key, &keyMask);
    b->OnKeyEvent(key, &keyMask);
    ASSERT_EQ(Host.Queue.size(), 1u);
    EXPECT_EQ(Host.Queue[0].Character, a.GetPtr());
    EXPECT_EQ(Host.Queue[0].Code, uint32_t(E::Event_KeyPress));
    EXPECT_EQ(keyMask & 1, 1);

    // Enter on a focused button-like clip: press, then release.
    SetHandler(b.GetPtr(), "onRelease", Note("release"));
    SetHandler(b.GetPtr(), "onPress", Note("press"));
    EXPECT_TRUE(b->ActsAsButton());
    struct Case {
        int16_t Key;
        bool Focused, Shown;
        bool Queued;
    };
    for (const Case& c : {Case{13, true, true, true}, Case{32, true, true, true}, Case{65, true, true, false},
                          Case{13, false, true, false}, Case{13, true, false, false}}) {
        SCOPED_TRACE(c.Key);
        Host.Queue.clear();
        Host.Focused = c.Focused ? b.GetPtr() : nullptr;
        Host.RectShown = c.Shown;
        keyMask = 1;
        b->OnKeyEvent(E(E::Event_KeyDown, c.Key), &keyMask);
        const std::vector<uint32_t> want =
            c.Queued ? std::vector<uint32_t>{E::Event_Press, E::Event_Release} : std::vector<uint32_t>{};
        EXPECT_EQ(QueuedCodes(), want);
    }
    // With focus rectangles off for the clip, only the Selection option
    // lets Enter press it.
    Host.Focused = b.GetPtr();
    Host.RectShown = true;
    b->SetStandardMember(GMvASCharacter::M_focusrect, GASValue(false), false);
    Host.Queue.clear();
    b->OnKeyEvent(E(E::Event_KeyDown, 13), &keyMask);
    EXPECT_TRUE(Host.Queue.empty());
    Host.AlwaysPress = true;
    b->OnKeyEvent(E(E::Event_KeyDown, 13), &keyMask);
    EXPECT_EQ(QueuedCodes(), (std::vector<uint32_t>{E::Event_Press, E::Event_Release}));
}

TEST_F(ClipEventsTest, ButtonLikeClipsAndTheirCursor)
{
    auto clip = Clip(Level.GetPtr(), "a");
    EXPECT_FALSE(clip->ActsAsButton());
    EXPECT_EQ(clip->GetCursorType(), 0);
    // Placement records of button kinds make the clip a button even when
    // their code is empty.
    const uint8_t end[] = {0};
    GMvSwfEventArray events{{E(E::Event_Release), end, 1}};
    clip->SetClipEvents(&events);
    EXPECT_TRUE(clip->ActsAsButton());
    EXPECT_EQ(clip->GetCursorType(), 1);
    clip->SetStandardMember(GMvASCharacter::M_useHandCursor, GASValue(false), false);
    EXPECT_EQ(clip->GetCursorType(), 0);
    // Disabled clips and levels are never buttons.
    clip->SetStandardMember(GMvASCharacter::M_enabled, GASValue(false), false);
    EXPECT_FALSE(clip->ActsAsButton());
    SetHandler(Level.GetPtr(), "onPress", Note("p"));
    EXPECT_FALSE(Level->ActsAsButton());

    // A disabled clip passes button events to its parent; a level stops them.
    auto child = Clip(clip.GetPtr(), "c");
    clip->SetStandardMember(GMvASCharacter::M_enabled, GASValue(true), false);
    SetHandler(clip.GetPtr(), "onPress", Note("parent"));
    Host.Queue.clear();
    EXPECT_FALSE(child->OnButtonEvent(E(E::Event_Press)));
    ASSERT_EQ(Host.Queue.size(), 1u);
    EXPECT_EQ(Host.Queue[0].Character, clip.GetPtr());

    // Focus arriving rolls over; leaving rolls out only with the rectangle.
    Host.Queue.clear();
    clip->OnGettingKeyboardFocus();
    clip->OnLosingKeyboardFocus(nullptr, GMvFocusMovedByKeyboard);
    Host.RectShown = true;
    clip->OnLosingKeyboardFocus(nullptr, GMvFocusMovedByKeyboard);
    SetHandler(clip.GetPtr(), "onRollOver", Note("over"));
    SetHandler(clip.GetPtr(), "onRollOut", Note("out"));
    clip->OnGettingKeyboardFocus();
    clip->OnLosingKeyboardFocus(nullptr, GMvFocusMovedByKeyboard);
    Host.NoRollover = true;
    clip->OnGettingKeyboardFocus();
    EXPECT_EQ(QueuedCodes(), (std::vector<uint32_t>{E::Event_RollOver, E::Event_RollOut}));
}

TEST_F(ClipEventsTest, TabOrderCollectsTabableChildrenAndHonoursTabChildren)
{
    auto a = Clip(Level.GetPtr(), "a");
    auto b = Clip(Level.GetPtr(), "b");
    auto inner = Clip(b.GetPtr(), "inner");
    for (auto [parent, child, depth] :
         {std::tuple{Level.GetPtr(), a.GetPtr(), 1}, std::tuple{Level.GetPtr(), b.GetPtr(), 2},
          std::tuple{b.GetPtr(), inner.GetPtr(), 1}}) {
        GMvCharPosInfo pos;
        pos.Depth = depth;
        parent->GetDisplayList().AddDisplayObject(pos, child, 0);
    }
    for (auto* c : {a.GetPtr(), b.GetPtr(), inner.GetPtr()})
        c->SetStandardMember(GMvASCharacter::M_tabEnabled, GASValue(true), false);

    const auto order = [&](const GASValue* tabChildren) {
        std::vector<GPtr<GMvASCharacter>> array;
        bool indexed = false;
        Level->FillTabableArray(&array, &indexed, false, tabChildren);
        std::vector<GMvASCharacter*> out;
        for (auto& p : array) out.push_back(p.GetPtr());
        return out;
    };
    EXPECT_EQ(order(nullptr), (std::vector<GMvASCharacter*>{a.GetPtr(), b.GetPtr(), inner.GetPtr()}));
    b->SetStandardMember(GMvASCharacter::M_tabChildren, GASValue(false), false);
    EXPECT_EQ(order(nullptr), (std::vector<GMvASCharacter*>{a.GetPtr(), b.GetPtr()}));
    const GASValue no(false);
    EXPECT_TRUE(order(&no).empty());
    // Once a tab index is met only indexed characters count.
    b->SetStandardMember(GMvASCharacter::M_tabChildren, GASValue(), false);
    inner->SetStandardMember(GMvASCharacter::M_tabIndex, GASValue(2.0), false);
    EXPECT_EQ(order(nullptr), (std::vector<GMvASCharacter*>{inner.GetPtr()}));
    // Hidden characters are not tabable.
    inner->SetVisible(false);
    EXPECT_EQ(order(nullptr), (std::vector<GMvASCharacter*>{a.GetPtr(), b.GetPtr()}));
    Level->GetDisplayList().Clear();
    b->GetDisplayList().Clear();
}

TEST_F(ClipEventsTest, MembersThenOwnScriptMembersThenChildrenThenClassMembers)
{
    auto clip = Clip(Level.GetPtr(), "a");
    auto child = Clip(clip.GetPtr(), "box");
    auto other = Clip(clip.GetPtr(), "shared");
    GMvCharPosInfo pos;
    pos.Depth = 1;
    clip->GetDisplayList().AddDisplayObject(pos, child.GetPtr(), 0);
    pos.Depth = 2;
    clip->GetDisplayList().AddDisplayObject(pos, other.GetPtr(), 0);
    auto proto = GPtr<GASObject>::Adopt(new GASObject);
    proto->SetMember(Env.get(), S("box"), GASValue(S("class member")));
    proto->SetMember(Env.get(), S("onlyInClass"), GASValue(7.0));
    clip->pObject->Set__proto__(Env->GetSC(), proto.GetPtr());
    clip->Set__proto__(Env->GetSC(), proto.GetPtr());
    clip->pObject->SetMember(Env.get(), S("shared"), GASValue(S("own member")));

    GASValue v;
    // A child is found before a class member of its name...
    ASSERT_TRUE(clip->GetMember(Env.get(), S("box"), &v));
    EXPECT_EQ(v.ToASCharacter(Env.get()), child.GetPtr());
    // ...and an own member hides a child.
    ASSERT_TRUE(clip->GetMember(Env.get(), S("shared"), &v));
    EXPECT_EQ(Bytes(v.ToString(Env.get())), "own member");
    ASSERT_TRUE(clip->GetMember(Env.get(), S("onlyInClass"), &v));
    EXPECT_DOUBLE_EQ(v.ToNumber(Env.get()), 7.0);
    ASSERT_TRUE(clip->GetMember(Env.get(), S("_X"), &v));
    EXPECT_DOUBLE_EQ(v.ToNumber(Env.get()), 0.0);
    ASSERT_TRUE(clip->GetMember(Env.get(), S("__proto__"), &v));
    EXPECT_EQ(v.ToObject(Env.get()), proto.GetPtr());
    // The own-member look did not keep the prototype detached.
    EXPECT_EQ(clip->pObject->Get__proto__(), proto.GetPtr());

    // Child names compare without case in version 6, exactly in 7.
    Env->SetVersion(6);
    EXPECT_TRUE(clip->GetMember(Env.get(), S("BOX"), &v));
    EXPECT_EQ(v.ToASCharacter(Env.get()), child.GetPtr());
    Env->SetVersion(7);
    EXPECT_FALSE(clip->GetMember(Env.get(), S("BOX"), &v));
    Env->SetVersion(8);

    // "$version" answers on levels only; scale9Grid is not answered in 7.
    ASSERT_TRUE(Level->GetMember(Env.get(), S("$version"), &v));
    EXPECT_EQ(Bytes(v.ToString(Env.get())), "LINUX 8,0,0,0");
    EXPECT_FALSE(clip->GetMember(Env.get(), S("$version"), &v));
    Env->SetVersion(7);
    EXPECT_FALSE(clip->GetMember(Env.get(), S("scale9Grid"), &v));
    Env->SetVersion(8);

    // Clip members: frames, the tri-states, the hit area.
    ASSERT_TRUE(clip->GetMember(Env.get(), S("_currentframe"), &v));
    EXPECT_EQ(v.ToInt32(Env.get()), 1);
    ASSERT_TRUE(clip->GetMember(Env.get(), S("focusEnabled"), &v));
    EXPECT_TRUE(v.IsUndefined());
    clip->SetStandardMember(GMvASCharacter::M_focusEnabled, GASValue(true), false);
    EXPECT_EQ(clip->FocusEnabled, 1);
    EXPECT_TRUE(clip->IsFocusEnabled());
    EXPECT_FALSE(clip->GetStandardMember(GMvASCharacter::M_hitArea, &v, false));
    EXPECT_TRUE(clip->SetStandardMember(GMvASCharacter::M_hitArea, GASValue(child.GetPtr()), false));
    EXPECT_EQ(clip->GetHitArea(), child.GetPtr());
    EXPECT_FALSE(clip->SetStandardMember(GMvASCharacter::M_hitArea, GASValue(1.0), false));
    EXPECT_EQ(clip->GetHitArea(), nullptr);

    // Names starting with '_' fall back to the root, the global object and
    // levels; a child or own member of such a name comes first.
    {
        auto other = Clip(nullptr, nullptr);
        Host.Levels = {{0, Level.GetPtr()}, {3, other.GetPtr()}};
        clip->SetSpriteRoot(&Host);
        Env->SetTarget(clip.GetPtr());
        struct NameCase {
            const char* Name;
            unsigned Version;
            const GASObjectInterface* Want;  // null: not answered
        };
        const NameCase nameCases[] = {
            {"_root", 8, Level.GetPtr()},
            {"_ROOT", 6, Level.GetPtr()},
            {"_ROOT", 7, nullptr},
            {"_global", 8, GC->GetGlobal()},
            {"_level3", 8, other.GetPtr()},
            {"_LEVEL3", 6, other.GetPtr()},
            {"_LEVEL3", 7, nullptr},
            {"_level2", 8, nullptr},   // empty level
            {"_level3x", 8, nullptr},
            {"_nothing", 8, nullptr},
        };
        for (const NameCase& c : nameCases) {
            SCOPED_TRACE(c.Name);
            Env->SetVersion(c.Version);
            GASValue got;
            const bool found = clip->GetMember(Env.get(), S(c.Name), &got);
            EXPECT_EQ(found, c.Want != nullptr);
            if (found && c.Want) {
                const GASObjectInterface* seen = got.IsCharacter()
                                                     ? static_cast<const GASObjectInterface*>(got.ToASCharacter(Env.get()))
                                                     : got.ToObject(Env.get());
                EXPECT_EQ(seen, c.Want);
            }
        }
        Env->SetVersion(8);
        clip->pObject->SetMember(Env.get(), S("_level3"), GASValue(5.0));
        ASSERT_TRUE(clip->GetMember(Env.get(), S("_level3"), &v));
        EXPECT_DOUBLE_EQ(v.ToNumber(Env.get()), 5.0);
        clip->pObject->DeleteMember(Env->GetSC(), S("_level3"));
        Env->SetTarget(nullptr);
        Host.Levels.clear();
    }

    // Enumeration with child clips lists the named children first.
    struct Names : GASObjectInterface::MemberVisitor {
        void Visit(const GASString& name, const GASValue&, uint8_t) override { List.push_back(Bytes(name)); }
        std::vector<std::string> List;
    } names;
    clip->VisitMembers(Env->GetSC(), &names, GASObjectInterface::VisitMember_ChildClips);
    EXPECT_EQ(names.List, (std::vector<std::string>{"box", "shared", "shared"}));
    names.List.clear();
    clip->VisitMembers(Env->GetSC(), &names, 0);
    EXPECT_EQ(names.List, (std::vector<std::string>{"shared"}));

    clip->GetDisplayList().Clear();
}

}  // namespace
