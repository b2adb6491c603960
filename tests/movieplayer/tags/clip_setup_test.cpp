// Movies made with the movie writer, loaded through CreateMovie and played
// on the root they create: every clip gets its own script environment, so
// frame actions of the root and of nested clips, init actions and clip
// event handlers trace in the order the frame cycle runs them; a clip whose
// symbol has a registered class becomes an instance of it; relative target
// names resolve from a clip.
#include <algorithm>
#include <string>
#include <vector>

#include "movieplayer/binding/movie_def.h"
#include "movieplayer/binding/movie_fixture.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/tags/action_tags.h"
#include "movieplayer/tags/tag_loaders.h"
#include "tools/movie/movie_action_writer.h"

namespace {

using Traces = std::vector<std::string>;

std::vector<uint8_t> TraceBlock(const std::string& text)
{
    moviewriter::ActionWriter a;
    a.TraceString(text);
    a.Op(GASAction::End);
    return a.Finish();
}

// Clip-event bits of a placement (version 6 and later).
constexpr uint32_t kOnLoad = 0x01, kOnEnterFrame = 0x02;

moviewriter::Place PlaceClip(uint16_t id, uint16_t depth, const std::string& name,
                             std::vector<moviewriter::ClipEvent> events = {})
{
    moviewriter::Place p;
    p.depth = depth;
    p.hasId = true;
    p.id = id;
    p.hasName = true;
    p.name = name;
    p.hasEvents = !events.empty();
    p.events = std::move(events);
    return p;
}

}  // namespace

class ClipSetup : public moviefixture::MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        Impl->SetTagLoaderTables(&GMvMovieTagLoaders());
        GMvInstallMovieInstances(Impl.GetPtr(), nullptr);
    }
    void TearDown() override
    {
        Root = nullptr;
        Movie = nullptr;
        MovieTest::TearDown();
    }
    // Loads the movie and creates its root, which runs frame 0.
    void Play(moviewriter::Writer& w, uint16_t frames)
    {
        w.End();
        moviewriter::MovieHeader h;
        h.frameCount = frames;
        h.frameRate = 0x0A00;  // 10 fps
        Add("ui/clips.gmv", moviewriter::SimpleMovie(moviewriter::Signature::FWS, h, w.Take()));
        Movie = Create("ui/clips.gmv");
        ASSERT_NE(Movie.GetPtr(), nullptr);
        GMvMovieDef::MemoryParams params;
        Root = GStaticPtrCast<GMvMovieRoot>(Movie->CreateInstance(params, true));
        ASSERT_NE(Root.GetPtr(), nullptr);
    }
    // The traces written since the last call.
    Traces Take()
    {
        Traces out;
        for (const auto& e : Log->Entries)
            if (e.Type == GMvLog::Log_ScriptMessage)
                out.push_back(!e.Text.empty() && e.Text.back() == '\n' ? e.Text.substr(0, e.Text.size() - 1) : e.Text);
        Log->Entries.clear();
        return out;
    }
    Traces Frame()
    {
        Root->Advance(0.1f, 0);
        return Take();
    }
    GMvSprite* Level0() const { return Root->GetLevelMovie(0); }
    GMvSprite* Child(GMvSprite* parent, const char* name) const
    {
        GMvCharacter* ch = parent ? parent->GetDisplayList().GetCharacterByName(name, 8) : nullptr;
        return dynamic_cast<GMvSprite*>(ch);
    }
    GASString Str(const char* text) { return Root->GetStringManager()->CreateString(text); }

    GPtr<GMvMovieDefImpl> Movie;
    GPtr<GMvMovieRoot> Root;
};

TEST_F(ClipSetup, FrameActionsInitActionsAndClipEventsTraceInFrameOrder)
{
    moviewriter::Writer w;
    // Clip 1: two frames.
    moviewriter::Writer inner;
    inner.DoAction(TraceBlock("inner f0"));
    inner.ShowFrame();
    inner.DoAction(TraceBlock("inner f1"));
    inner.ShowFrame();
    inner.End();
    w.DefineSprite(1, 2, inner.Take());
    // Clip 2: one frame holding clip 1.
    moviewriter::Writer outer;
    outer.PlaceObject2(PlaceClip(1, 1, "inner"));
    outer.DoAction(TraceBlock("outer f0"));
    outer.ShowFrame();
    outer.End();
    w.DefineSprite(2, 1, outer.Take());
    // Root: init actions of clip 1, then clip 2 with load and enter-frame
    // handlers.
    w.DoAction(TraceBlock("root f0"));
    w.DoInitAction(1, TraceBlock("init 1"));
    w.PlaceObject2(PlaceClip(2, 1, "outer",
                             {{kOnLoad, 0, TraceBlock("outer load")}, {kOnEnterFrame, 0, TraceBlock("outer enter")}}));
    w.ShowFrame();
    w.DoAction(TraceBlock("root f1"));
    w.ShowFrame();
    Play(w, 2);

    // Frame 0: init actions first; then, in queue order, the root's frame
    // action, the load handler (queued as the clip went on stage, before
    // its own frame), the frame of the clip it placed, its own frame.
    EXPECT_EQ(Take(), (Traces{"init 1", "root f0", "outer load", "inner f0", "outer f0"}));
    GMvSprite* outerClip = Child(Level0(), "outer");
    ASSERT_NE(outerClip, nullptr);
    GMvSprite* innerClip = Child(outerClip, "inner");
    ASSERT_NE(innerClip, nullptr);
    // Each clip runs in an environment of its own that targets it.
    for (GMvSprite* clip : {Level0(), outerClip, innerClip}) {
        ASSERT_NE(clip->GetASEnvironment(), nullptr);
        EXPECT_EQ(clip->GetASEnvironment()->GetTarget(), clip);
    }
    EXPECT_NE(outerClip->GetASEnvironment(), innerClip->GetASEnvironment());

    // Frame 1: the play list advances the newest clips first: the inner
    // clip moves on, the outer one (one frame) stays and hears enter-frame,
    // the root moves on; the init action does not run again.
    EXPECT_EQ(Frame(), (Traces{"inner f1", "outer enter", "root f1"}));
    // The root wraps to frame 0: its frame-0 action runs again, the clips
    // stay; init actions ran once for the level.
    const Traces wrapped = Frame();
    EXPECT_EQ(std::count(wrapped.begin(), wrapped.end(), "init 1"), 0);
    EXPECT_EQ(std::count(wrapped.begin(), wrapped.end(), "root f0"), 1);
    EXPECT_EQ(std::count(wrapped.begin(), wrapped.end(), "outer enter"), 1);
    EXPECT_EQ(std::count(wrapped.begin(), wrapped.end(), "inner f0"), 1);
    for (const auto& e : Log->Entries) EXPECT_NE(e.Type, GMvLog::Log_ScriptError) << e.Text;
}

// attachMovie-style creation and a placement by the timeline of a symbol
// with a registered class: the clip takes the class's prototype, the init
// object's members are set (standard ones: others wait for the clip's
// script object), and the constructor runs with the clip as this,
// before the call returns when script made the clip.
TEST_F(ClipSetup, ARegisteredClassConstructsTheClip)
{
    moviewriter::Writer w;
    moviewriter::Writer body;
    body.DoAction(TraceBlock("clip f0"));
    body.ShowFrame();
    body.End();
    w.DefineSprite(1, 1, body.Take());
    w.ExportAssets({{1, "Ball"}});
    w.ShowFrame();
    w.PlaceObject2(PlaceClip(1, 2, "placed"));
    w.ShowFrame();
    Play(w, 2);
    Take();

    GASEnvironment* env = Level0()->GetASEnvironment();
    ASSERT_NE(env, nullptr);
    GASGlobalContext* gc = Root->GetGlobalContext();
    struct Call {
        GMvASCharacter* self;
        bool hadProto;
        bool hadX;
    };
    std::vector<Call> calls;
    GPtr<GASObject> proto = GPtr<GASObject>::Adopt(new GASObject(env));
    GPtr<GASHostFunctionObject> ctor = GPtr<GASHostFunctionObject>::Adopt(new GASHostFunctionObject(
        [&](const GASFnCall& fn) {
            auto* self = dynamic_cast<GMvASCharacter*>(fn.ThisPtr);
            GASValue x;
            calls.push_back({self, self && self->Get__proto__() == proto.GetPtr(),
                             self && self->GetMember(fn.Env, Str("_x"), &x) && x.ToNumber(fn.Env) == 30});
            fn.Env->LogScriptMessage("ctor\n");
        }));
    ctor->SetMemberRaw(env->GetSC(), env->GetBuiltin(GASBuiltin_prototype), GASValue(proto.GetPtr()));
    ASSERT_TRUE(gc->RegisterClass(env->GetSC(), Str("Ball"), GASFunctionRef(ctor.GetPtr())));
    // The class's construct handler: it runs after the class prototype is
    // set and before the init object's members are copied.
    GPtr<GASHostFunctionObject> onConstruct =
        GPtr<GASHostFunctionObject>::Adopt(new GASHostFunctionObject([&](const GASFnCall& fn) {
            auto* self = dynamic_cast<GMvASCharacter*>(fn.ThisPtr);
            GASValue x;
            const bool hadX = self && self->GetMember(fn.Env, Str("_x"), &x) && x.ToNumber(fn.Env) == 30;
            fn.Env->LogScriptMessage(hadX ? "construct with x\n" : "construct\n");
        }));
    proto->SetMember(env, Str("onConstruct"), GASValue(GASFunctionRef(onConstruct.GetPtr())));

    // Script-made: everything has run when the add returns.
    GPtr<GASObject> init = GPtr<GASObject>::Adopt(new GASObject(env));
    init->SetMember(env, Str("_x"), GASValue(30));
    GMvCharPosInfo pos;
    pos.Id = 1;
    pos.Depth = 5;
    GMvCharacter* made = Level0()->AddDisplayObject(pos, Str("attached"), init.GetPtr(), 0, nullptr);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].self, made);
    EXPECT_TRUE(calls[0].hadProto);
    EXPECT_TRUE(calls[0].hadX);
    // Its first frame action runs after the constructor.
    Root->DoActions();
    EXPECT_EQ(Take(), (Traces{"construct", "ctor", "clip f0"}));

    // By the timeline: the constructor runs with the frame's actions, ahead
    // of the clip's own frame action.
    calls.clear();
    EXPECT_EQ(Frame(), (Traces{"construct", "ctor", "clip f0"}));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].self, Child(Level0(), "placed"));
    EXPECT_TRUE(calls[0].hadProto);
    EXPECT_FALSE(calls[0].hadX);
}

TEST_F(ClipSetup, ClipsLinkToTheMovieClipPrototypeAndTheirDefinitionsGrid)
{
    moviewriter::Writer w;
    moviewriter::Writer body;
    body.ShowFrame();
    body.End();
    w.DefineSprite(1, 1, body.Take());
    w.PlaceObject2(PlaceClip(1, 1, "a"));
    w.ShowFrame();
    Play(w, 1);
    GASEnvironment* env = Level0()->GetASEnvironment();
    ASSERT_NE(env, nullptr);
    GASObject* movieClip = Root->GetGlobalContext()->GetActualPrototype(env, GASBuiltin_MovieClip);
    GMvSprite* a = Child(Level0(), "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Level0()->Get__proto__(), movieClip);
    EXPECT_EQ(a->Get__proto__(), movieClip);
    EXPECT_EQ(a->GetScale9Grid(), nullptr);
}

TEST_F(ClipSetup, RelativeTargetNames)
{
    moviewriter::Writer w;
    moviewriter::Writer inner;
    inner.ShowFrame();
    inner.End();
    w.DefineSprite(1, 1, inner.Take());
    moviewriter::Writer outer;
    outer.PlaceObject2(PlaceClip(1, 1, "b"));
    outer.PlaceObject2(PlaceClip(1, 2, "_level2"));
    outer.PlaceObject2(PlaceClip(1, 3, "_level0x"));
    outer.ShowFrame();
    outer.End();
    w.DefineSprite(2, 1, outer.Take());
    w.PlaceObject2(PlaceClip(2, 1, "a"));
    w.ShowFrame();
    Play(w, 1);
    GMvSprite* level0 = Level0();
    GMvSprite* a = Child(level0, "a");
    ASSERT_NE(a, nullptr);
    GMvSprite* b = Child(a, "b");
    GMvSprite* named2 = Child(a, "_level2");
    GMvSprite* named0x = Child(a, "_level0x");
    ASSERT_TRUE(b && named2 && named0x);

    struct Case {
        const char* name;
        bool first;
        GMvASCharacter* expected;
    };
    const Case cases[] = {
        {".", true, a},           {"this", false, a},       {"..", true, level0},
        {"_parent", true, level0}, {"_root", true, level0},  {"b", true, b},
        {"B", true, nullptr},      // version 8 names keep their case
        {"_level0", true, level0}, {"_level2", true, nullptr},  // no level 2: nothing, not the child
        {"_level2", false, named2}, {"_level0x", true, named0x}, {"_level99999999999", true, nullptr},
        {"missing", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.first ? " first" : ""));
        EXPECT_EQ(a->GetRelativeTarget(Str(c.name), c.first), c.expected);
    }
    EXPECT_EQ(level0->GetRelativeTarget(Str(".."), true), nullptr);
}

// A clip taken off by the timeline goes with its environment once its
// unload has run; the sanitizer's leak check sees anything left behind.
TEST_F(ClipSetup, ARemovedClipIsFreedWithItsEnvironment)
{
    moviewriter::Writer w;
    moviewriter::Writer body;
    body.DoAction(TraceBlock("clip f0"));
    body.ShowFrame();
    body.End();
    w.DefineSprite(1, 1, body.Take());
    w.PlaceObject2(PlaceClip(1, 1, "gone", {{kOnEnterFrame, 0, TraceBlock("gone enter")}}));
    w.ShowFrame();
    w.RemoveObject2(1);
    w.ShowFrame();
    w.ShowFrame();
    Play(w, 3);
    EXPECT_EQ(Take(), (Traces{"clip f0"}));
    GWeakPtr<GMvASCharacter> clip(Child(Level0(), "gone"));
    ASSERT_TRUE(clip.Lock());
    ASSERT_NE(clip.Lock()->GetASEnvironment(), nullptr);
    Frame();
    Frame();
    EXPECT_EQ(Child(Level0(), "gone"), nullptr);
    EXPECT_FALSE(clip.Lock());
}

// Without a registered class an attached clip still takes its init object's
// members before the add returns, from version 6 on.
TEST_F(ClipSetup, AnAttachedClipWithoutAClassTakesItsInitObject)
{
    moviewriter::Writer w;
    moviewriter::Writer body;
    body.ShowFrame();
    body.End();
    w.DefineSprite(1, 1, body.Take());
    w.ShowFrame();
    Play(w, 1);
    GASEnvironment* env = Level0()->GetASEnvironment();
    ASSERT_NE(env, nullptr);
    GPtr<GASObject> init = GPtr<GASObject>::Adopt(new GASObject(env));
    init->SetMember(env, Str("_x"), GASValue(30));
    GMvCharPosInfo pos;
    pos.Id = 1;
    pos.Depth = 7;
    auto* made = dynamic_cast<GMvSprite*>(Level0()->AddDisplayObject(pos, Str("plain"), init.GetPtr(), 0, nullptr));
    ASSERT_NE(made, nullptr);
    GASValue x;
    ASSERT_TRUE(made->GetMember(env, Str("_x"), &x));
    EXPECT_EQ(x.ToNumber(env), 30);
    // No construct event or constructor waits in the queue for it.
    Root->DoActions();
    EXPECT_TRUE(Take().empty());
}
