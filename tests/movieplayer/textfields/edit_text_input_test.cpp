// Fields on a running movie: focus, keys through the root's input queue and
// the action queue, the mouse wheel, hit tests, cursors, "asfunction:"
// links and the script properties. The movies come from the movie writers
// and the real tag loaders.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "movieplayer/binding/movie_fixture.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/tags/tag_loaders.h"
#include "movieplayer/textfields/edit_text_character.h"
#include "tools/movie_edit_text_writer.h"

namespace {

// Bound variables live on the field's parent clip.
class ParentVariables : public GMvEditTextVariableStore {
public:
    GASEnvironment* GetEnvironment(GMvEditTextCharacter* field) override { return field->GetASEnvironment(); }
    bool GetVariable(GMvEditTextCharacter* field, const char* name, GASValue* out) override
    {
        GMvASCharacter* parent = field->GetParent();
        GASEnvironment* env = field->GetASEnvironment();
        if (!parent || !env) return false;
        GASValue v;
        if (!parent->GetMember(env, env->CreateString(name), &v) || v.IsUndefined()) return false;
        if (out) *out = v;
        return true;
    }
    void SetVariable(GMvEditTextCharacter* field, const char* name, const GASValue& value) override
    {
        GMvASCharacter* parent = field->GetParent();
        GASEnvironment* env = field->GetASEnvironment();
        if (parent && env) parent->SetMember(env, env->CreateString(name), value);
    }
};

// What the native script functions of the tests saw.
struct InputCalls {
    int count = 0;
    int nargs = -1;
    std::string arg;
};
InputCalls gInputCalls;

void RecordInputCall(const GASFnCall& fn)
{
    ++gInputCalls.count;
    gInputCalls.nargs = fn.NArgs;
    gInputCalls.arg.clear();
    if (fn.NArgs > 0 && fn.Arg(0)) gInputCalls.arg = fn.Arg(0)->ToString(fn.Env).ToCStr();
}

}  // namespace

class EditTextInputTest : public moviefixture::MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        Impl->SetTagLoaderTables(&GMvMovieTagLoaders());
        GMvInstallMovieInstances(Impl.GetPtr());
        gInputCalls = InputCalls();
    }
    void TearDown() override
    {
        Root = nullptr;
        Movie = nullptr;
        MovieTest::TearDown();
    }
    static moviewriter::EditText Input(const std::string& text)
    {
        moviewriter::EditText e;
        e.id = 1;
        e.xMin = -40;
        e.yMin = -40;
        e.xMax = 4000;
        e.yMax = 400;
        e.hasText = !text.empty();
        e.text = text;
        return e;
    }
    // One frame: the field at depth 1 of level 0.
    GMvEditTextCharacter* Load(const moviewriter::EditText& e)
    {
        moviewriter::Writer w;
        moviewriter::DefineEditText(w, e);
        moviewriter::Place p;
        p.depth = 1;
        p.hasId = true;
        p.id = e.id;
        p.hasName = true;
        p.name = "field";
        w.Tag(26, moviewriter::PlaceObject2Body(p));
        w.ShowFrame();
        w.End();
        Add("ui/input.swf", moviewriter::SimpleMovie(moviewriter::Signature::FWS, moviewriter::MovieHeader(), w.Take()));
        Movie = Create("ui/input.swf");
        if (!Movie) return nullptr;
        GMvMovieDef::MemoryParams params;
        Root = GPtr<GMvMovieRoot>::Adopt(static_cast<GMvMovieRoot*>(Movie->CreateInstance(params, false)));
        if (!Root) return nullptr;
        Root->SetCharacterFactory(&Factory);
        Root->Advance(0.0f);
        GMvSprite* level = Root->GetLevelMovie(0);
        return level ? dynamic_cast<GMvEditTextCharacter*>(level->GetCharacterAtDepth(1)) : nullptr;
    }
    void Key(unsigned code, uint8_t keys = 0, uint32_t wchar = 0)
    {
        // A key-down that makes a character queues the character too.
        Root->HandleEvent(GMvEvent::Key(GMvEvent::KeyDown, code, 0, wchar, keys));
        Root->HandleEvent(GMvEvent::Key(GMvEvent::KeyUp, code, 0, 0, keys));
    }
    void Type(const std::string& text)
    {
        for (char c : text) Key(unsigned(c >= 'a' && c <= 'z' ? c - 32 : c), 0, uint32_t(c));
    }
    void Step() { Root->Advance(1.0f / 24.0f); }
    GASEnvironment* Env(GMvEditTextCharacter* f) { return f->GetASEnvironment(); }
    GASValue Get(GMvEditTextCharacter* f, const char* name)
    {
        GASValue v;
        f->GetMember(Env(f), Env(f)->CreateString(name), &v);
        return v;
    }
    std::string GetText(GMvEditTextCharacter* f, const char* name)
    {
        return Get(f, name).ToString(Env(f)).ToCStr();
    }
    double GetNumber(GMvEditTextCharacter* f, const char* name) { return Get(f, name).ToNumber(Env(f)); }
    void Set(GMvEditTextCharacter* f, const char* name, const GASValue& v)
    {
        f->SetMember(Env(f), Env(f)->CreateString(name), v);
    }
    GASValue Str(GMvEditTextCharacter* f, const char* text) { return GASValue(Env(f)->CreateString(text)); }
    void SetExtensions(GMvEditTextCharacter* f, bool on)
    {
        Env(f)->GetGC()->SetExtensionsState(on ? GASGlobalContext::Extensions_On : GASGlobalContext::Extensions_Off);
    }

    GMvEditTextFactory Factory;
    GPtr<GMvMovieDefImpl> Movie;
    GPtr<GMvMovieRoot> Root;
    ParentVariables Variables;
};

TEST_F(EditTextInputTest, BoundInputFieldTakesTypingEditingKeysAndTheClipboard)
{
    moviewriter::EditText e = Input("");
    e.variable = "v";
    GMvEditTextCharacter* f = Load(e);
    ASSERT_NE(f, nullptr) << AllLog();
    ASSERT_NE(Env(f), nullptr);
    f->SetVariableStore(&Variables);
    Root->SetKeyboardFocusTo(f);
    ASSERT_TRUE(Root->IsClipKeyboardFocused(f));

    const uint8_t ctrl = GMvSpecialKeysState::Key_CtrlPressed;
    Type("abc");
    Step();
    EXPECT_STREQ(f->GetText(false).ToCStr(), "abc");
    Key(8);  // Backspace
    Step();
    EXPECT_STREQ(f->GetText(false).ToCStr(), "ab");
    Key('A', ctrl);
    Key('C', ctrl);
    Key(35);  // End: the selection collapses at the end
    Key('V', ctrl);
    Step();
    EXPECT_STREQ(f->GetText(false).ToCStr(), "abab");
    GASValue v;
    ASSERT_TRUE(Variables.GetVariable(f, "v", &v));
    EXPECT_STREQ(v.ToString(Env(f)).ToCStr(), "abab");
}
