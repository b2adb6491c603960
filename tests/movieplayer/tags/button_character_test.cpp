// Placed buttons from loaded DefineButton2 tags: mouse events change the
// shown state, play the transition's sound and queue condition actions and
// handlers; key presses reach one button; Enter on a focused button presses
// and releases it; only the state's records draw, hit-test records hit.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/as_opcodes_timeline.h"
#include "movieplayer/script/character/as_button.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/script/fake_character_root.h"
#include "movieplayer/tags/button_character.h"
#include "movieplayer/tags/button_def.h"
#include "movieplayer/tags/tag_test_fixture.h"
#include "tools/movie/movie_button_writer.h"

namespace buttoncharacter {

using moviewriter::ButtonCondAction;
using moviewriter::ButtonRecord;
using moviewriter::Writer;

// A character definition whose plain instances note when they draw; its
// square is 0..1000 twips, its hit shape the same square.
class ProbeDef : public GMvCharacterDef {
public:
    ProbeDef(std::string name, std::vector<std::string>* journal) : Name(std::move(name)), pJournal(journal) {}
    void Display(GMvDisplayContext&, GMvCharacter*) override { pJournal->push_back("draw " + Name); }
    GRect<float> GetBoundsLocal() const override { return GRect<float>(0, 0, 1000, 1000); }
    GRect<float> GetRectBoundsLocal() const override { return GetBoundsLocal(); }
    bool DefPointTestLocal(float x, float y, bool) const override { return x >= 0 && x <= 1000 && y >= 0 && y <= 1000; }
    std::string Name;
    std::vector<std::string>* pJournal;
};

class RecordingSound : public GMvButtonSoundDef {
public:
    explicit RecordingSound(std::vector<std::string>* journal) : pJournal(journal) {}
    void Play(GMvASCharacter*, int index) override
    {
        if (index >= 0) pJournal->push_back("sound " + std::to_string(index));
    }
    std::vector<std::string>* pJournal;
};

// The root's side: definitions by id, and a journal of what is queued.
class ButtonHost : public GMvSpriteRoot {
public:
    CreateInfo GetSpriteCreateInfo(GMvMovieDefImpl*, uint32_t id) override
    {
        CreateInfo info;
        auto it = Defs.find(id);
        if (it != Defs.end()) info.pCharDef = it->second;
        return info;
    }
    void QueueActionBuffer(GMvASCharacter*, GASActionBuffer* buffer, int priority) override
    {
        pJournal->push_back("actions " + std::to_string(buffer->GetLength()) + " p" + std::to_string(priority) + " s" +
                            std::to_string(Session));
    }
    void QueueEvent(GMvASCharacter*, const GMvEventId& id, int priority) override
    {
        pJournal->push_back(std::string("event ") + GASEventHandlerNameText(id) + " p" + std::to_string(priority));
    }
    unsigned StartActionSession(unsigned* prev) override
    {
        *prev = Session;
        Session = ++LastSession;
        return Session;
    }
    void RestoreActionSession(unsigned session) override { Session = session; }
    void DoActionsForSession(unsigned session) override { pJournal->push_back("run s" + std::to_string(session)); }
    void ModifyOptimizedPlayList(GMvASCharacter*) override {}
    void AddToUnloadQueue(GMvASCharacter*) override {}
    bool IsNoInvisibleAdvance() const override { return false; }
    bool IsDragCharacter(const GMvASCharacter*) const override { return false; }
    GMvLog* GetSpriteLog() const override { return nullptr; }
    bool IsClipKeyboardFocused(const GMvASCharacter* c) override { return c && c == Focused; }
    bool IsFocusRectShown() const override { return RectShown; }

    std::map<uint32_t, GMvCharacterDef*> Defs;
    std::vector<std::string>* pJournal = nullptr;
    unsigned Session = 1;
    unsigned LastSession = 1;
    const GMvASCharacter* Focused = nullptr;
    bool RectShown = false;
};

// The clip the buttons sit in, with the test's environment.
class HostClip : public GMvSprite {
public:
    HostClip(GMvCharacterRoot* root, GASEnvironment** env) : GMvSprite(nullptr, nullptr, root, nullptr, 1), ppEnv(env)
    {
    }
    GASEnvironment* GetASEnvironment() override { return *ppEnv; }
    GASEnvironment** ppEnv;
};

ButtonRecord PlacedRec(uint16_t character, uint8_t states, uint16_t layer = 1)
{
    ButtonRecord r;
    r.characterId = character;
    r.states = states;
    r.layer = layer;
    return r;
}

// n bytes of byte code: a push of n - 3 zero bytes, so that each action is
// told apart by its length.
std::vector<uint8_t> CodeOfLength(unsigned n)
{
    std::vector<uint8_t> code(n, 0);
    code[0] = 0x96;
    code[1] = uint8_t(n - 3);
    return code;
}

// File state bits.
constexpr uint8_t FileUp = 0x01, FileOver = 0x02, FileDown = 0x04, FileHit = 0x08;

}  // namespace buttoncharacter

using namespace buttoncharacter;

class ButtonCharacterTest : public TagLoadTest {
protected:
    void SetUp() override
    {
        TagLoadTest::SetUp();
        GC = std::make_unique<GASGlobalContext>(GMemory::pGlobalHeap);
        CharRoot = std::make_unique<FakeCharacterRoot>(GC->GetStringManager());
        Env8 = std::make_unique<GASEnvironment>(GC.get(), nullptr, nullptr, nullptr, 8);
        Env7 = std::make_unique<GASEnvironment>(GC.get(), nullptr, nullptr, nullptr, 7);
        Env = Env8.get();
        Host.pJournal = &Journal;
        for (uint32_t id = 100; id < 106; ++id) {
            Probes.push_back(GPtr<ProbeDef>::Adopt(new ProbeDef("c" + std::to_string(id), &Journal)));
            Host.Defs[id] = Probes.back().GetPtr();
        }
        Parent = GPtr<HostClip>::Adopt(new HostClip(CharRoot.get(), &Env));
        Parent->SetSpriteRoot(&Host);
    }
    void TearDown() override
    {
        Buttons.clear();
        Parent = nullptr;
        Host.Defs.clear();
        Probes.clear();
        Env7.reset();
        Env8.reset();
        CharRoot.reset();
        GC.reset();
        TagLoadTest::TearDown();
    }
    // Loads a movie of DefineButton2 bodies (ids 5, 6, ...); buttons of an
    // earlier movie go first, as their movie does.
    void LoadButtons(const std::vector<std::vector<uint8_t>>& bodies)
    {
        Buttons.clear();
        Writer w;
        for (const auto& body : bodies) w.Tag(34, body);
        w.ShowFrame();
        Load(Movie(w));
    }
    // Places button id under the clip.
    GMvButtonCharacter* Make(uint32_t id)
    {
        auto* def = dynamic_cast<GMvButtonCharacterDefImpl*>(Resource(id));
        EXPECT_NE(def, nullptr);
        if (!def) return nullptr;
        if (!def->GetSoundDef()) def->SetSoundDef(new RecordingSound(&Journal));
        GPtr<GMvCharacter> ch = GPtr<GMvCharacter>::Adopt(def->CreateCharacterInstance(Parent.GetPtr(), id, nullptr));
        auto* button = dynamic_cast<GMvButtonCharacter*>(ch.GetPtr());
        EXPECT_NE(button, nullptr);
        if (button) Buttons.push_back(GPtr<GMvButtonCharacter>(button));
        Journal.clear();
        return button;
    }
    GMvButtonCharacter* Place(const std::vector<ButtonRecord>& records, const std::vector<ButtonCondAction>& actions,
                              uint8_t flags = 0)
    {
        LoadButtons({moviewriter::DefineButton2Body(5, flags, records, actions)});
        return Make(5);
    }
    // A button event as the root's mouse machine sends it.
    static GMvEventId Mouse(uint32_t code, int mouse = 0, uint8_t rollOverCount = 0)
    {
        GMvEventId id(code);
        id.MouseIndex = int8_t(mouse);
        id.RollOverCnt = rollOverCount;
        return id;
    }
    void SetHandler(GMvButtonCharacter* button, const char* name)
    {
        GASObject* object = button->GetButtonASObject();
        ASSERT_NE(object, nullptr);
        object->SetMember(Env, GC->GetStringManager()->CreateString(name), GASValue(1.0));
    }
    std::vector<std::string> Drawn(GMvButtonCharacter* button)
    {
        Journal.clear();
        GMvDisplayContext context;
        button->Display(context);
        std::vector<std::string> out;
        out.swap(Journal);
        return out;
    }

    std::unique_ptr<GASGlobalContext> GC;
    std::unique_ptr<FakeCharacterRoot> CharRoot;
    std::unique_ptr<GASEnvironment> Env8, Env7;
    GASEnvironment* Env = nullptr;
    std::vector<GPtr<ProbeDef>> Probes;
    ButtonHost Host;
    GPtr<HostClip> Parent;
    std::vector<GPtr<GMvButtonCharacter>> Buttons;
    std::vector<std::string> Journal;
};

// Each sequence of mouse events gives its sounds, condition actions and
// handler events, and leaves the button in its state.
TEST_F(ButtonCharacterTest, MouseSequencesChangeStatePlaySoundsAndQueueActions)
{
    using E = GMvEventId;
    struct Case {
        const char* Name;
        uint8_t Flags;  // 0x01: track as menu
        std::vector<GMvEventId> Events;
        std::vector<std::string> Journal;
        uint32_t FinalState;
    };
    const Case cases[] = {
        {"roll over, press, release",
         0,
         {Mouse(E::Event_RollOver), Mouse(E::Event_Press), Mouse(E::Event_Release)},
         {"sound 1", "actions 4 p4 s1", "event onRollOver p4", "sound 2", "actions 5 p4 s1", "sound 3",
          "actions 6 p4 s1", "event onRelease p4"},
         GMvButtonCharacter::Mouse_Over},
        {"two mice roll over: one sound and state change, two handlers",
         0,
         {Mouse(E::Event_RollOver, 0, 0), Mouse(E::Event_RollOver, 1, 1)},
         {"sound 1", "actions 4 p4 s1", "event onRollOver p4", "event onRollOver p4"},
         GMvButtonCharacter::Mouse_Over},
        {"the first mouse out keeps the state, the last one leaves",
         0,
         {Mouse(E::Event_RollOver, 0, 0), Mouse(E::Event_RollOver, 1, 1), Mouse(E::Event_RollOut, 0, 1),
          Mouse(E::Event_RollOut, 1, 0)},
         {"sound 1", "actions 4 p4 s1", "event onRollOver p4", "event onRollOver p4", "sound 0"},
         GMvButtonCharacter::Mouse_Up},
        {"drag out of a plain button shows over",
         0,
         {Mouse(E::Event_Press), Mouse(E::Event_DragOut)},
         {"sound 2", "actions 5 p4 s1"},
         GMvButtonCharacter::Mouse_Over},
        {"drag out of a menu button shows up",
         0x01,
         {Mouse(E::Event_Press), Mouse(E::Event_DragOut)},
         {"sound 2", "actions 5 p4 s1"},
         GMvButtonCharacter::Mouse_Up},
        {"release outside has no sound of its own",
         0,
         {Mouse(E::Event_Press), Mouse(E::Event_ReleaseOutside)},
         {"sound 2", "actions 5 p4 s1"},
         GMvButtonCharacter::Mouse_Up},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GMvButtonCharacter* button = Place(
            {PlacedRec(100, FileUp | FileHit), PlacedRec(101, FileOver), PlacedRec(102, FileDown)},
            {{0x0001, CodeOfLength(4), {}}, {0x0004, CodeOfLength(5), {}}, {0x0008, CodeOfLength(6), {}}}, c.Flags);
        ASSERT_NE(button, nullptr);
        SetHandler(button, "onRollOver");
        SetHandler(button, "onRelease");
        for (const GMvEventId& e : c.Events) button->OnButtonEvent(e);
        EXPECT_EQ(Journal, c.Journal);
        EXPECT_EQ(button->GetMouseState(), c.FinalState);
    }
}

TEST_F(ButtonCharacterTest, ADisabledButtonIgnoresEveryEvent)
{
    GMvButtonCharacter* button =
        Place({PlacedRec(100, FileUp | FileHit), PlacedRec(101, FileOver)}, {{0x0009, CodeOfLength(4), {}}});
    ASSERT_NE(button, nullptr);
    SetHandler(button, "onRelease");
    SetHandler(button, "onRollOver");
    button->CharFlags &= ~uint32_t(GMvASCharacter::Flag_Enabled);
    EXPECT_FALSE(button->OnButtonEvent(Mouse(GMvEventId::Event_RollOver)));
    EXPECT_FALSE(button->OnButtonEvent(Mouse(GMvEventId::Event_Release)));
    EXPECT_TRUE(Journal.empty());
    EXPECT_EQ(button->GetMouseState(), GMvButtonCharacter::Mouse_Up);
    EXPECT_EQ(button->GetCursorType(), 0);
    button->CharFlags |= GMvASCharacter::Flag_Enabled;
    EXPECT_EQ(button->GetCursorType(), 1);
}

// Only the records of the shown state draw; hit-test records never do, yet
// they alone take the mouse.
TEST_F(ButtonCharacterTest, StatesDrawTheirRecordsAndHitRecordsOnlyHit)
{
    GMvButtonCharacter* button = Place({PlacedRec(100, FileUp, 1), PlacedRec(101, FileOver | FileDown, 2),
                                        PlacedRec(102, FileDown, 3), PlacedRec(103, FileHit, 4)},
                                       {});
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(Drawn(button), (std::vector<std::string>{"draw c100"}));
    // Up and hit-test records have instances, the others not yet.
    EXPECT_NE(button->GetRecordCharacter(0), nullptr);
    EXPECT_EQ(button->GetRecordCharacter(1), nullptr);
    EXPECT_NE(button->GetRecordCharacter(3), nullptr);
    button->OnButtonEvent(Mouse(GMvEventId::Event_RollOver));
    EXPECT_EQ(Drawn(button), (std::vector<std::string>{"draw c101"}));
    EXPECT_EQ(button->GetRecordCharacter(0), nullptr);
    button->OnButtonEvent(Mouse(GMvEventId::Event_Press));
    EXPECT_EQ(Drawn(button), (std::vector<std::string>{"draw c101", "draw c102"}));
    button->OnButtonEvent(Mouse(GMvEventId::Event_ReleaseOutside));
    EXPECT_EQ(Drawn(button), (std::vector<std::string>{"draw c100"}));

    GMvButtonCharacter* hitOnly = Place({PlacedRec(103, FileHit)}, {});
    ASSERT_NE(hitOnly, nullptr);
    hitOnly->Matrix.M[0][2] = 2000;
    EXPECT_TRUE(Drawn(hitOnly).empty());
    EXPECT_EQ(hitOnly->GetTopMostMouseEntity(GPoint<float>(2500, 500), false, nullptr), hitOnly);
    EXPECT_EQ(hitOnly->GetTopMostMouseEntity(GPoint<float>(500, 500), false, nullptr), nullptr);
    EXPECT_EQ(hitOnly->GetTopMostMouseEntity(GPoint<float>(2500, 500), false, hitOnly), nullptr);
    // The focus rectangle falls back on the hit-test records.
    const GRect<float> focus = hitOnly->GetFocusRect();
    EXPECT_EQ(focus.Right, 1000);
    EXPECT_EQ(focus.Bottom, 1000);
}

TEST_F(ButtonCharacterTest, BoundsAndFocusRectOfAButtonWithoutRecordsAreEmpty)
{
    GMvButtonCharacter* button = Place({}, {});
    ASSERT_NE(button, nullptr);
    for (const GRect<float>& r : {button->GetBounds(GMatrix2D()), button->GetFocusRect()}) {
        EXPECT_EQ(r.Left, 0);
        EXPECT_EQ(r.Top, 0);
        EXPECT_EQ(r.Right, 0);
        EXPECT_EQ(r.Bottom, 0);
    }
    EXPECT_TRUE(Drawn(button).empty());
    EXPECT_EQ(button->GetTopMostMouseEntity(GPoint<float>(0, 0), false, nullptr), nullptr);
}

// A record whose character the movie lacks stays empty, drawn and hit by no
// one.
TEST_F(ButtonCharacterTest, RecordsOfUnknownCharactersStayEmpty)
{
    GMvButtonCharacter* button = Place({PlacedRec(99, FileUp | FileHit), PlacedRec(100, FileUp)}, {});
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetRecordCharacter(0), nullptr);
    EXPECT_EQ(Drawn(button), (std::vector<std::string>{"draw c100"}));
    EXPECT_EQ(button->GetTopMostMouseEntity(GPoint<float>(500, 500), false, nullptr), nullptr);
}

// One key press runs the key actions of the first button that takes it.
TEST_F(ButtonCharacterTest, TheFirstButtonTakingAKeyPressStopsTheRest)
{
    const uint16_t keyA = uint16_t('a') << 9;
    LoadButtons(
        {moviewriter::DefineButton2Body(5, 0, {PlacedRec(100, FileUp | FileHit)}, {{keyA, CodeOfLength(4), {}}}),
         moviewriter::DefineButton2Body(6, 0, {PlacedRec(100, FileUp | FileHit)},
                                        {{keyA, CodeOfLength(5), {}}, {uint16_t('b' << 9), CodeOfLength(6), {}}})});
    GMvButtonCharacter* first = Make(5);
    GMvButtonCharacter* second = Make(6);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    int keyMask = 0;
    const GMvEventId keyDownA(GMvEventId::Event_KeyDown, 65, 'a');
    EXPECT_TRUE(first->OnKeyEvent(keyDownA, &keyMask));
    EXPECT_TRUE(second->OnKeyEvent(keyDownA, &keyMask));
    EXPECT_EQ(keyMask & 1, 1);
    EXPECT_EQ(Journal, (std::vector<std::string>{"actions 4 p4 s1"}));

    // Another key reaches the second button's own action; key up sends no
    // key press.
    Journal.clear();
    keyMask = 0;
    first->OnKeyEvent(GMvEventId(GMvEventId::Event_KeyDown, 66, 'b'), &keyMask);
    second->OnKeyEvent(GMvEventId(GMvEventId::Event_KeyDown, 66, 'b'), &keyMask);
    second->OnKeyEvent(GMvEventId(GMvEventId::Event_KeyUp, 66, 'b'), &keyMask);
    EXPECT_EQ(Journal, (std::vector<std::string>{"actions 6 p4 s1"}));
}

// Enter and Space press a focused button only with the focus rectangle
// shown: the press's actions run before the release, with no frame between.
TEST_F(ButtonCharacterTest, EnterOnAFocusedButtonPressesOnlyWithTheRectangleShown)
{
    GMvButtonCharacter* button = Place({PlacedRec(100, FileUp | FileHit), PlacedRec(102, FileDown)},
                                       {{0x0004, CodeOfLength(4), {}}, {0x0008, CodeOfLength(5), {}}});
    ASSERT_NE(button, nullptr);
    Host.Focused = button;
    for (int16_t key : {int16_t(13), int16_t(32)}) {
        SCOPED_TRACE(key);
        Journal.clear();
        Host.RectShown = false;
        int keyMask = 1;
        button->OnKeyEvent(GMvEventId(GMvEventId::Event_KeyDown, key, uint8_t(key)), &keyMask);
        EXPECT_TRUE(Journal.empty());

        Host.RectShown = true;
        const std::string session = "s" + std::to_string(Host.LastSession + 1);
        button->OnKeyEvent(GMvEventId(GMvEventId::Event_KeyDown, key, uint8_t(key)), &keyMask);
        EXPECT_EQ(Journal, (std::vector<std::string>{"sound 2", "actions 4 p4 " + session, "run " + session, "sound 3",
                                                     "actions 5 p4 s1"}));
        EXPECT_EQ(Host.Session, 1u);
        EXPECT_EQ(button->GetMouseState(), GMvButtonCharacter::Mouse_Over);
    }
    // Another button, not focused, ignores Enter.
    Journal.clear();
    Host.Focused = nullptr;
    int keyMask = 1;
    button->OnKeyEvent(GMvEventId(GMvEventId::Event_KeyDown, 13, 13), &keyMask);
    EXPECT_TRUE(Journal.empty());
}

TEST_F(ButtonCharacterTest, Scale9GridReadsUndefinedBeforeVersion8)
{
    GMvButtonCharacter* button = Place({PlacedRec(100, FileUp | FileHit)}, {});
    ASSERT_NE(button, nullptr);
    GMvScale9Grid grid;
    grid.x = 20;
    grid.y = 40;
    grid.Width = 200;
    grid.Height = 400;
    button->SetScale9Grid(&grid);
    const GASString name = GC->GetStringManager()->CreateString("scale9Grid");

    Env = Env7.get();
    GASValue v;
    button->GetMember(Env, name, &v);
    EXPECT_TRUE(v.IsUndefined());

    Env = Env8.get();
    ASSERT_TRUE(button->GetMember(Env, name, &v));
    GASObject* rect = v.ToObject(Env);
    ASSERT_NE(rect, nullptr);
    GASValue width;
    rect->GetMember(Env, GC->GetStringManager()->CreateString("width"), &width);
    EXPECT_EQ(width.ToNumber(Env), 10.0);
    button->SetScale9Grid(nullptr);
    ASSERT_TRUE(button->GetMember(Env, name, &v));
    EXPECT_TRUE(v.IsUndefined());
}

// A sprite's timeline creates the button through its definition.
TEST_F(ButtonCharacterTest, ThePlacedCharacterOfAButtonDefinitionIsAButton)
{
    GMvButtonCharacter* button = Place({PlacedRec(100, FileUp | FileHit)}, {});
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetObjectType(), GASObjectInterface::Object_Button);
    EXPECT_TRUE(button->ActsAsButton());
    EXPECT_EQ(button->GetParent(), Parent.GetPtr());
    EXPECT_TRUE(button->IsTabable());
    GASObject* object = button->GetButtonASObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetObjectType(), GASObjectInterface::Object_ButtonASObject);
    EXPECT_EQ(object->GetASCharacter(), button);
    // Without a script character for a parent there is no button.
    auto* def = dynamic_cast<GMvButtonCharacterDefImpl*>(Resource(5));
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->CreateCharacterInstance(nullptr, 5, nullptr), nullptr);

    // A clip placing the button's id makes a button of it.
    Host.Defs[5] = def;
    GMvCharPosInfo pos;
    pos.Id = 5;
    pos.Depth = 2;
    GMvCharacter* placed = Parent->AddDisplayObject(pos, GC->GetStringManager()->CreateString("b"), nullptr, nullptr,
                                                    0xFFFFFFFFu, 4, nullptr, nullptr);
    auto* placedButton = dynamic_cast<GMvButtonCharacter*>(placed);
    ASSERT_NE(placedButton, nullptr);
    EXPECT_EQ(Parent->GetCharacterAtDepth(2), placed);
    EXPECT_EQ(placedButton->GetParent(), Parent.GetPtr());
    EXPECT_NE(placedButton->GetRecordCharacter(0), nullptr);
    Parent->ClearDisplayList();
    Host.Defs.erase(5);
}

// With the class made, placed buttons take Button.prototype: its hand cursor
// default, its unset members that the button's own members answer, and its
// tab setting.
TEST_F(ButtonCharacterTest, TheButtonClassIsTheButtonsPrototype)
{
    const GASFunctionRef ctor = GASButtonCtorFunction::Register(GC.get());
    ASSERT_FALSE(ctor.IsNull());
    GASObject* proto = GC->GetPrototype(GASBuiltin_Button);
    ASSERT_NE(proto, nullptr);
    GASStringContext* sc = Env->GetSC();
    auto S = [&](const char* text) { return GC->GetStringManager()->CreateString(text); };

    GASMember m;
    ASSERT_TRUE(proto->FindMember(sc, S("useHandCursor"), &m));
    EXPECT_TRUE(m.GetMemberFlags() & GASPropFlags::PropFlag_DontDelete);
    ASSERT_TRUE(proto->FindMember(sc, S("getDepth"), &m));
    EXPECT_TRUE(m.GetMemberFlags() & GASPropFlags::PropFlag_DontEnum);
    for (const char* name : {"blendMode", "enabled", "scale9Grid", "tabIndex", "trackAsMenu"}) {
        SCOPED_TRACE(name);
        GASValue v;
        ASSERT_TRUE(proto->GetMemberRaw(sc, S(name), &v));
        EXPECT_EQ(v.GetType(), GASValue::UNSET);
    }
    GPtr<GASObject> bare = GPtr<GASObject>::Adopt(ctor->CreateNewObject(Env));
    ASSERT_NE(bare.GetPtr(), nullptr);
    EXPECT_EQ(bare->GetObjectType(), GASObjectInterface::Object_ButtonASObject);
    EXPECT_EQ(bare->GetASCharacter(), nullptr);

    GMvButtonCharacter* button = Place({PlacedRec(100, FileUp | FileHit)}, {});
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Get__proto__(), proto);
    GASValue v;
    ASSERT_TRUE(button->GetMember(Env, S("enabled"), &v));
    EXPECT_TRUE(v.ToBool(Env));
    EXPECT_EQ(button->GetCursorType(), 1);
    proto->SetMember(Env, S("useHandCursor"), GASValue(false));
    EXPECT_EQ(button->GetCursorType(), 0);
    EXPECT_TRUE(button->IsTabable());
    proto->SetMember(Env, S("tabEnabled"), GASValue(false));
    EXPECT_FALSE(button->IsTabable());
    // The button's own setting wins over the class's.
    button->SetMember(Env, S("tabEnabled"), GASValue(true));
    EXPECT_TRUE(button->IsTabable());
    ASSERT_NE(button->GetButtonASObject(), nullptr);
    EXPECT_EQ(button->GetButtonASObject()->Get__proto__(), proto);
}

// A watchpoint on a standard member of the button sees the assignment first
// and its answer is what is stored.
TEST_F(ButtonCharacterTest, WatchpointsOnStandardMembersRunFirst)
{
    GMvButtonCharacter* button = Place({PlacedRec(100, FileUp | FileHit)}, {});
    ASSERT_NE(button, nullptr);
    const GASString enabled = GC->GetStringManager()->CreateString("enabled");
    unsigned calls = 0;
    auto fn = GPtr<GASHostFunctionObject>::Adopt(new GASHostFunctionObject([&calls](const GASFnCall& call) {
        ++calls;
        call.Result->SetBool(false);
    }));
    ASSERT_TRUE(button->Watch(Env->GetSC(), enabled, GASFunctionRef(fn.GetPtr()), GASValue()));
    button->SetMember(Env, enabled, GASValue(true));
    EXPECT_EQ(calls, 1u);
    EXPECT_FALSE(button->CharFlags & GMvASCharacter::Flag_Enabled);
    EXPECT_FALSE(button->OnButtonEvent(Mouse(GMvEventId::Event_RollOver)));
}

// A loaded shape as the hit-test record: the button takes the mouse inside
// the square under the record's matrix and the button's, and not outside.
TEST_F(ButtonCharacterTest, LoadedShapesHitThroughTheRecordMatrices)
{
    ButtonRecord hit = PlacedRec(7, FileHit);
    hit.matrix.translateX = 1000;
    Buttons.clear();
    Writer w;
    Shape(w, 7);
    w.Tag(34, moviewriter::DefineButton2Body(5, 0, {hit}, {}));
    w.ShowFrame();
    Load(Movie(w));
    auto* shape = dynamic_cast<GMvCharacterDef*>(Resource(7));
    ASSERT_NE(shape, nullptr);
    Host.Defs[7] = shape;
    GMvButtonCharacter* button = Make(5);
    ASSERT_NE(button, nullptr);
    button->Matrix.M[1][2] = 500;
    struct Probe {
        float X, Y;
        bool Hit;
    };
    const Probe probes[] = {
        {1500, 1000, true}, {2900, 2400, true}, {500, 1000, false}, {1500, 200, false}, {3100, 1000, false}};
    for (const Probe& p : probes) {
        SCOPED_TRACE(std::to_string(p.X) + "," + std::to_string(p.Y));
        EXPECT_EQ(button->GetTopMostMouseEntity(GPoint<float>(p.X, p.Y), false, nullptr) == button, p.Hit);
    }
    EXPECT_TRUE(Drawn(button).empty());
    Buttons.clear();
    Host.Defs.erase(7);
}
