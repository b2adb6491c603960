#include "movieplayer/hostclasses/as_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movieplayer/textfields/edit_text_character.h"
#include "movieplayer/textlayout/text_editor_kit.h"
#include "tests/movieplayer/hostclasses/host_class_fixture.h"

namespace {

// Resolves variable paths among the level clip's members, as the
// interpreter's lookup will.
class SelectionPathEnv : public GASEnvironment {
public:
    using GASEnvironment::GASEnvironment;
    bool GetVariableRaw(const GetVarParams& p) override
    {
        const GASString& name = *p.Name;
        GASValue* out = p.Result;
        if (!out) return false;
        if (GASEnvironment::GetVariableRaw(p)) return true;
        auto it = pClip->Members.find(name.ToCStr());
        if (it == pClip->Members.end()) return false;
        if (out) *out = it->second;
        return true;
    }
    EnvClip* pClip = nullptr;
};

// A clip that takes Tab focus.
class SelectionTabItem : public EnvClip {
public:
    using EnvClip::EnvClip;
    bool IsTabable() const override { return true; }
};

// A level whose tab order is its items in the order given.
class SelectionTabLevel : public EnvClip {
public:
    using EnvClip::EnvClip;
    void FillTabableArray(std::vector<GPtr<GMvASCharacter>>* array, bool*, bool, const GASValue*) override
    {
        for (const GPtr<SelectionTabItem>& item : Items) array->push_back(GPtr<GMvASCharacter>(item.GetPtr()));
    }
    std::vector<GPtr<SelectionTabItem>> Items;
};

class SelectionClassTest : public HostClassTest {
protected:
    void SetUp() override
    {
        HostClassTest::SetUp();
        A = GPtr<EnvClip>::Adopt(new EnvClip(Root.GetPtr(), Level0.GetPtr()));
        B = GPtr<EnvClip>::Adopt(new EnvClip(Root.GetPtr(), Level0.GetPtr()));
        // Plain clips take focus from a script only when focus-enabled.
        for (EnvClip* clip : {A.GetPtr(), B.GetPtr()})
            clip->SetStandardMember(GMvASCharacter::M_focusEnabled, GASValue(true), false);
        Level0->Members["a"] = GASValue(static_cast<GMvASCharacter*>(A.GetPtr()));
        Level0->Members["n"] = GASValue(5);
        PathEnv = std::make_unique<SelectionPathEnv>(GC(), Root.GetPtr(), Level0.GetPtr(), Log.GetPtr(), 8);
        PathEnv->pClip = Level0.GetPtr();
    }
    void TearDown() override
    {
        A = B = nullptr;
        PathEnv.reset();
        HostClassTest::TearDown();
    }
    GASSelectionCtorFunction* Selection()
    {
        return dynamic_cast<GASSelectionCtorFunction*>(GlobalObject("Selection"));
    }
    GASValue Call(const char* name, std::vector<GASValue> args)
    {
        GASSelectionCtorFunction* s = Selection();
        GASFunctionObject* f = s ? Member(s, name) : nullptr;
        GASValue v;  // holds a function made by the lookup
        if (!f && s && s->GetMember(Level0Env.get(), N(name), &v)) f = v.ToFunction(Env()).Function;
        EXPECT_NE(f, nullptr) << name;
        return f ? CallIn(PathEnv.get(), f, s, std::move(args)) : GASValue();
    }
    GASValue Ch(GMvASCharacter* ch) { return GASValue(ch); }
    void Extensions(bool on)
    {
        GC()->SetExtensionsState(on ? GASGlobalContext::Extensions_On : GASGlobalContext::Extensions_Off);
    }

    GPtr<EnvClip> A, B;
    std::unique_ptr<SelectionPathEnv> PathEnv;
};

TEST_F(SelectionClassTest, FocusIsSetClearedAndReadBack)
{
    struct Case {
        const char* Name;
        std::vector<GASValue> Args;
        bool Result;
        GMvASCharacter* FocusAfter;
    };
    // Each case starts with A focused.
    const std::vector<Case> cases = {
        {"no argument", {}, false, A.GetPtr()},
        {"a character", {Ch(B.GetPtr())}, true, B.GetPtr()},
        {"null clears", {GASValue::Null()}, true, nullptr},
        {"undefined clears", {GASValue()}, true, nullptr},
        {"path to a character", {S("a")}, true, A.GetPtr()},
        {"path to a number clears", {S("n")}, true, nullptr},
        {"path to nothing clears", {S("nowhere")}, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Root->SetKeyboardFocusTo(A.GetPtr());
        ASSERT_EQ(Root->GetFocusedCharacter().GetPtr(), A.GetPtr());
        const GASValue r = Call("setFocus", c.Args);
        ASSERT_EQ(r.GetType(), GASValue::BOOLEAN);
        EXPECT_EQ(r.ToBool(Env()), c.Result);
        EXPECT_EQ(Root->GetFocusedCharacter().GetPtr(), c.FocusAfter);
        const GASValue f = Call("getFocus", {});
        if (c.FocusAfter)
            EXPECT_EQ(Text(f), Text(GASValue(c.FocusAfter->CreateCharacterHandle()->GetNamePath())));
        else
            EXPECT_TRUE(f.IsNull());
    }

    // Not a text field: the index functions answer -1, setSelection nothing.
    Root->SetKeyboardFocusTo(B.GetPtr());
    for (const char* name : {"getBeginIndex", "getEndIndex", "getCaretIndex"})
        EXPECT_EQ(Call(name, {}).ToNumber(Env()), -1) << name;
    EXPECT_TRUE(Call("setSelection", {GASValue(3)}).IsUndefined());

    // The focus is held weakly: once B is gone nothing has focus.
    Level0->Members.clear();
    B = nullptr;
    EXPECT_TRUE(Call("getFocus", {}).IsNull());
}

TEST_F(SelectionClassTest, OptionsAndModalClipOnlyWithExtensions)
{
    GASSelectionCtorFunction* s = Selection();
    ASSERT_NE(s, nullptr);
    GASEnvironment* env = Level0Env.get();
    // Off: an ordinary member, the root's option untouched.
    s->SetMember(env, N("disableFocusKeys"), GASValue(1));
    EXPECT_FALSE(Root->IsSelectionOptionOn(GMvMovieRoot::Option_DisableFocusKeys));
    GASValue v;
    ASSERT_TRUE(s->GetMember(env, N("disableFocusKeys"), &v));
    EXPECT_EQ(v.ToNumber(env), 1);
    EXPECT_FALSE(s->GetMember(env, N("moveFocus"), &v));

    Extensions(true);
    struct Step {
        GASValue Assigned;
        const char* Read;  // "undefined", "true" or "false"
    };
    for (const char* name : {"disableFocusKeys", "disableFocusAutoRelease", "alwaysEnableArrowKeys",
                             "alwaysEnableKeyboardPress", "disableFocusRolloverEvent"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(s->GetMember(env, N(name), &v));
        EXPECT_TRUE(v.IsUndefined());
        for (const Step& st : {Step{GASValue(1), "true"}, Step{GASValue(0), "false"}, Step{S("x"), "true"},
                               Step{GASValue(false), "false"}}) {
            s->SetMember(env, N(name), st.Assigned);
            ASSERT_TRUE(s->GetMember(env, N(name), &v));
            EXPECT_EQ(Text(v), st.Read);
        }
    }
    s->SetMember(env, N("disableFocusKeys"), GASValue(true));
    EXPECT_TRUE(Root->IsSelectionOptionOn(GMvMovieRoot::Option_DisableFocusKeys));

    s->SetMember(env, N("modalClip"), Ch(A.GetPtr()));
    EXPECT_EQ(Root->GetModalClip(), A.GetPtr());
    ASSERT_TRUE(s->GetMember(env, N("modalClip"), &v));
    EXPECT_EQ(v.ToASCharacter(env), A.GetPtr());
    s->SetMember(env, N("modalClip"), GASValue(7));
    EXPECT_EQ(Root->GetModalClip(), nullptr);

    // Bad directions and no arguments do nothing.
    Root->SetKeyboardFocusTo(A.GetPtr());
    for (const std::vector<GASValue>& args : std::vector<std::vector<GASValue>>{{}, {S("Tab")}, {S("tabs")}, {S("")}}) {
        EXPECT_TRUE(Call("moveFocus", args).IsUndefined());
        EXPECT_EQ(Root->GetFocusedCharacter().GetPtr(), A.GetPtr());
    }
}

TEST_F(SelectionClassTest, MoveFocusWalksTheTabOrderBothWays)
{
    auto level = GPtr<SelectionTabLevel>::Adopt(new SelectionTabLevel(Root.GetPtr()));
    for (int i = 0; i < 3; ++i)
        level->Items.push_back(GPtr<SelectionTabItem>::Adopt(new SelectionTabItem(Root.GetPtr(), level.GetPtr())));
    ASSERT_TRUE(Root->SetLevelMovie(1, level.GetPtr()));
    Extensions(true);
    GMvASCharacter* items[3] = {level->Items[0].GetPtr(), level->Items[1].GetPtr(), level->Items[2].GetPtr()};
    struct Case {
        const char* Direction;
        int Expected;  // index into items, -1: undefined
    };
    for (const Case& c : {Case{"shifttab", 0}, Case{"tab", 2}, Case{"Tab", -1}, Case{"SHIFTTAB", -1}}) {
        SCOPED_TRACE(c.Direction);
        Root->SetKeyboardFocusTo(items[1]);
        const GASValue r = Call("moveFocus", {S(c.Direction)});
        if (c.Expected < 0) {
            EXPECT_TRUE(r.IsUndefined());
            continue;
        }
        EXPECT_EQ(r.ToASCharacter(Env()), items[c.Expected]);
        // The move itself waits in the action queue.
        Root->Advance(0, 0);
        EXPECT_EQ(Root->GetFocusedCharacter().GetPtr(), items[c.Expected]);
    }
    // From a given start character.
    const GASValue r = Call("moveFocus", {S("shifttab"), Ch(items[0])});
    EXPECT_EQ(r.ToASCharacter(Env()), items[2]);
    Root->ReleaseLevelMovie(1);
}

TEST_F(SelectionClassTest, FocusChangesBroadcastOnSetFocus)
{
    // Before any script looked Selection up: the class is built, nobody hears.
    Root->TransferFocus(A.GetPtr(), GMvFocusMovedByKeyboard);
    EXPECT_TRUE(Log->Lines.empty());
    GASSelectionCtorFunction* s = Selection();
    ASSERT_NE(s, nullptr);

    std::vector<std::string> heard;
    GPtr<GASObject> l = NewObject();
    GPtr<GASFunctionObject> f = Fn([&](const GASFnCall& fn) {
        std::string line;
        for (int i = 0; i < fn.NArgs; ++i) {
            const GASValue& v = *fn.Arg(i);
            line += (i ? "," : "") + std::string(v.IsNull() ? "null" : v.ToASCharacter(fn.Env) == A.GetPtr() ? "A" : "B");
        }
        heard.push_back(line);
    });
    l->SetMemberRaw(Env()->GetSC(), N("onSetFocus"), GASValue(GASFunctionRef(f.GetPtr())));
    CallIn(Level0Env.get(), Member(s, "addListener"), s, {GASValue(l.GetPtr())});

    Root->TransferFocus(B.GetPtr(), GMvFocusMovedByMouse);
    Root->TransferFocus(B.GetPtr(), GMvFocusMovedByMouse);  // no change, no news
    Call("setFocus", {GASValue::Null()});
    EXPECT_EQ(heard, (std::vector<std::string>{"A,B", "B,null"}));
    // A queued transfer is news once, when it runs.
    Root->QueueSetFocusTo(A.GetPtr(), nullptr, GMvFocusMovedByKeyboard);
    EXPECT_EQ(heard.size(), 2u);
    Root->DoActions();
    Root->DoActions();
    EXPECT_EQ(heard, (std::vector<std::string>{"A,B", "B,null", "null,A"}));
}

TEST_F(SelectionClassTest, FocusedTextFieldSelectionIsReadAndSet)
{
    GPtr<GMvEditTextCharacterDef> def = GPtr<GMvEditTextCharacterDef>::Adopt(new GMvEditTextCharacterDef());
    def->TextRect = GRect<float>(0, 0, 2000, 400);
    def->TextHeight = 240;
    def->DefaultText = "Hello";
    auto field = GPtr<GMvEditTextCharacter>::Adopt(
        new GMvEditTextCharacter(def.GetPtr(), nullptr, Root.GetPtr(), Level0.GetPtr(), 9));
    field->OnEventLoad();
    Root->SetKeyboardFocusTo(field.GetPtr());
    ASSERT_EQ(Root->GetFocusedCharacter().GetPtr(), field.GetPtr());
    struct Row {
        std::vector<GASValue> args;
        double begin, end;
    };
    const Row rows[] = {
        {{GASValue(1), GASValue(3)}, 1, 3},
        {{GASValue(3)}, 0, 5},  // one argument selects everything
        {{GASValue(-3), GASValue(99)}, 0, 5},
        {{GASValue(4), GASValue(2)}, 2, 4},
    };
    for (const Row& r : rows) {
        EXPECT_TRUE(Call("setSelection", r.args).IsUndefined());
        EXPECT_EQ(Call("getBeginIndex", {}).ToNumber(Env()), r.begin);
        EXPECT_EQ(Call("getEndIndex", {}).ToNumber(Env()), r.end);
    }
    EXPECT_EQ(Call("getCaretIndex", {}).ToNumber(Env()), double(field->GetCaretIndex()));
    EXPECT_GE(field->GetCaretIndex(), 0);
    // A field that takes no input answers -1 for the caret and 0 for the ends.
    GMvTextEditorKit::Of(*field->GetDocument())->SetReadOnly(true);
    GMvTextEditorKit::Of(*field->GetDocument())->SetSelectable(false);
    EXPECT_EQ(Call("getCaretIndex", {}).ToNumber(Env()), -1);
    EXPECT_EQ(Call("getBeginIndex", {}).ToNumber(Env()), 0);
    Root->SetKeyboardFocusTo(nullptr);
}

}  // namespace
