// The MovieClip class: its methods called natively on clips of small
// written movies (an exported three-frame clip with a label, a clip placed
// by the timeline), depth rules, and the button bookkeeping of handler
// members.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/binding/movie_fixture.h"
#include "movieplayer/loader/generic_character.h"
#include "movieplayer/loader/image_resource.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/movie_data_def.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/renderer/image_info.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/character/movieclip_object.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/shape/shape.h"
#include "movieplayer/style/fill_style.h"

namespace {

using moviewriter::Place;
using moviewriter::Writer;

// A level with a script environment of its own.
class ClipClassLevel : public GMvSprite {
public:
    ClipClassLevel(GMvMovieRoot* root, GMvMovieDefImpl* def)
        : GMvSprite(def ? def->GetDataDef() : nullptr, def, root, nullptr, 0x40000)
    {
    }
    GASEnvironment* GetASEnvironment() override { return pEnv; }
    GASEnvironment* pEnv = nullptr;
};

// A root that notes the methods it has no class for (getTextSnapshot
// without a character factory).
class ClipClassRoot : public GMvMovieRoot {
public:
    using GMvMovieRoot::GMvMovieRoot;
    void OnPendingClipMethod(GMvSprite* clip, const char* method, int nargs) override
    {
        Pending.push_back(std::string(method) + "/" + std::to_string(nargs) + (clip ? "" : " without clip"));
    }
    std::vector<std::string> Pending;
};

// A BitmapData as the class table sees it: the object type and an image
// (or none), without the class around it.
class ClipClassBitmap : public GASObject {
public:
    ClipClassBitmap(GASEnvironment* env, GMvImageResource* image) : GASObject(env), Image(image) {}
    ObjectType GetObjectType() const override { return Object_BitmapData; }
    GPtr<GMvImageResource> Image;
};

GMvImageResource* ClipClassBitmapImage(GASObject* object)
{
    return object && object->GetObjectType() == GASObjectInterface::Object_BitmapData
               ? static_cast<ClipClassBitmap*>(object)->Image.GetPtr()
               : nullptr;
}

// Sprite definitions read whole, frames and labels included.
void ClipClassSpriteLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    const uint16_t id = p->GetStream()->ReadU16();
    GMvSpriteDef* def = new (p->GetLoadTaskData()->GetHeap()) GMvSpriteDef(p->GetDataDef());
    def->SetId(id);
    def->Read(p, id);
    p->GetLoadTaskData()->AddResource(id, def);
    def->Release();
}

// Frame labels of the clip being read.
void ClipClassLabelLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    GString name;
    p->GetStream()->ReadString(&name);
    if (p->IsLoadingSprite() && p->GetLoadingSprite()) p->GetLoadingSprite()->AddFrameName(name.ToCStr(), nullptr);
}

const GMvTagLoaderTables& ClipClassTables()
{
    static GMvTagLoaderTables t = [] {
        GMvTagLoaderTables r = moviefixture::Tables();
        r.SWF[moviefixture::Tag_Sprite] = ClipClassSpriteLoader;
        r.SWF[43] = ClipClassLabelLoader;
        return r;
    }();
    return t;
}

// Exports "clip" (id 1: three frames, the second labelled "Label") and
// "other" (id 3, a sprite with one frame); the main timeline places id 2 at
// depth 1 as "tl".
std::vector<uint8_t> ClipClassMovie(uint8_t version)
{
    Writer clip;
    clip.ShowFrame();
    clip.FrameLabel("Label");
    clip.ShowFrame();
    clip.ShowFrame();
    clip.End();
    Writer inner;
    inner.ShowFrame();
    inner.End();
    Writer w;
    w.DefineSprite(1, 3, clip.Take());
    w.DefineSprite(2, 1, inner.Take());
    Writer other;
    other.ShowFrame();
    other.End();
    w.DefineSprite(3, 1, other.Take());
    w.ExportAssets({{1, "clip"}, {3, "other"}});
    Place p;
    p.depth = 1;
    p.hasId = true;
    p.id = 2;
    p.hasName = true;
    p.name = "tl";
    w.PlaceObject2(p);
    w.ShowFrame();
    w.End();
    std::vector<uint8_t> body = moviewriter::BodyStart(moviewriter::MovieHeader());
    const std::vector<uint8_t> tags = w.Take();
    body.insert(body.end(), tags.begin(), tags.end());
    return moviewriter::MovieFile(moviewriter::Signature::FWS, version, body);
}

class MovieClipClassTest : public moviefixture::MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        Classes.MovieClipBuilder = &GASMovieClipCtorFunction::Register;
        Classes.GetBitmapImage = &ClipClassBitmapImage;
    }
    void Load(uint8_t version)
    {
        Impl->SetTagLoaderTables(&ClipClassTables());
        Add("ui/clips.swf", ClipClassMovie(version));
        Movie = Create("ui/clips.swf");
        ASSERT_NE(Movie.GetPtr(), nullptr);
        Root = GPtr<ClipClassRoot>::Adopt(new ClipClassRoot(nullptr, &Classes));
        Root->SetState(GMvState_Log, Log.GetPtr());
        Level = GPtr<ClipClassLevel>::Adopt(new ClipClassLevel(Root.GetPtr(), Movie.GetPtr()));
        Env = std::make_unique<GASEnvironment>(Root->GetGlobalContext(), Root.GetPtr(), Level.GetPtr(), nullptr,
                                               version);
        Level->pEnv = Env.get();
        ASSERT_TRUE(Root->SetLevelMovie(0, Level.GetPtr()));
        // The timeline's own clip, as a place tag would put it.
        GMvSpriteRoot::CreateInfo info;
        uint32_t id = 0;
        ASSERT_EQ(Root->GetExportedCreateInfo(Movie.GetPtr(), "other", &info, &id), GMvSpriteRoot::Export_Found);
        GMvCharPosInfo pos(id, 1, false, GRenderer::Cxform(), false, GMatrix2D(), 0, 0, false, GRenderer::Blend_None);
        Level->AddDisplayObject(pos, S("tl"), nullptr, nullptr, 0, GMvTimelineSprite::Place_Timeline, &info, nullptr);
    }
    void TearDown() override
    {
        if (Level) {
            Level->GetDisplayList().Clear();
            Level->pEnv = nullptr;
        }
        Env.reset();
        Level = nullptr;
        Root = nullptr;
        Movie = nullptr;
        MovieTest::TearDown();
    }

    GASString S(const char* text) { return Env->CreateString(text); }
    // Calls the prototype's method with this = clip.
    GASValue Call(GMvSprite* clip, const char* method, const std::vector<GASValue>& args)
    {
        GASObject* proto = Root->GetGlobalContext()->GetPrototype(GASGlobalContext::Class_MovieClip);
        GASValue fnValue;
        EXPECT_TRUE(proto && proto->GetMemberRaw(Env->GetSC(), S(method), &fnValue)) << method;
        GASFunctionRef fn = fnValue.ToFunction(Env.get());
        if (fn.IsNull()) return GASValue();
        for (auto it = args.rbegin(); it != args.rend(); ++it) Env->Push(*it);
        GASValue result;
        fn.Invoke(GASFnCall(&result, clip, Env.get(), int(args.size()), Env->GetTopIndex()));
        Env->Drop(unsigned(args.size()));
        return result;
    }
    // A BitmapData over a w x h image without pixels, or without an image.
    GASValue Bitmap(unsigned w, unsigned h, bool withImage = true)
    {
        GPtr<GMvImageResource> image;
        if (withImage) {
            GPtr<GImageInfoBase> info =
                GPtr<GImageInfoBase>::Adopt(new GImageInfo(static_cast<GTexture*>(nullptr), w, h));
            image = GPtr<GMvImageResource>::Adopt(new GMvImageResource(info.GetPtr(), GMvResourceKey(), 0));
        }
        GPtr<GASObject> bitmap = GPtr<GASObject>::Adopt(new ClipClassBitmap(Env.get(), image.GetPtr()));
        GASValue v;
        v.SetAsObject(bitmap.GetPtr());
        return v;
    }
    GMvSprite* ChildAt(GMvSprite* parent, int displayDepth)
    {
        GMvCharacter* c = parent->GetCharacterAtDepth(displayDepth);
        GMvASCharacter* ch = c && c->IsScriptCharacter() ? static_cast<GMvASCharacter*>(c) : nullptr;
        return ch ? ch->ToSprite() : nullptr;
    }

    GASScriptClassTable Classes;
    GPtr<GMvMovieDefImpl> Movie;
    GPtr<ClipClassRoot> Root;
    GPtr<ClipClassLevel> Level;
    std::unique_ptr<GASEnvironment> Env;
};

TEST_F(MovieClipClassTest, AttachMovieArgumentRules)
{
    Load(8);
    struct Case {
        const char* Name;
        const char* Export;
        double Depth;
        int Args;
        int DisplayDepth;  // -1: nothing placed
        const char* Log;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"placed", "clip", 0, 3, 16384, nullptr},
        {"caseless export", "CLIP", 5, 3, 16389, nullptr},
        {"lowest depth", "clip", -16384, 3, 0, nullptr},
        {"below", "clip", -16385, 3, -1, "depth (-1) must be >= 0"},
        {"missing export", "nothing", 1, 3, -1, "export name \"nothing\" is not found"},
        {"too few", "clip", 2, 2, -1, nullptr},
        {"NaN depth", "clip", std::nan(""), 3, -1, "must be >= 0"},
        {"infinite depth", "clip", inf, 3, -1, "must be >= 0"},
        {"huge depth", "clip", 3.0e9, 3, -1, "must be >= 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Log->Entries.clear();
        Level->GetDisplayList().Clear();
        std::vector<GASValue> args = {GASValue(S(c.Export)), GASValue(S("a")), GASValue(c.Depth)};
        args.resize(size_t(c.Args));
        const GASValue result = Call(Level.GetPtr(), "attachMovie", args);
        if (c.DisplayDepth >= 0) {
            GMvSprite* placed = ChildAt(Level.GetPtr(), c.DisplayDepth);
            ASSERT_NE(placed, nullptr);
            EXPECT_EQ(result.ToASCharacter(Env.get()), placed);
            EXPECT_FALSE(placed->GetAcceptAnimMoves());
            EXPECT_EQ(placed->GetFrameCount(), 3u);
        } else {
            EXPECT_TRUE(result.IsUndefined());
            EXPECT_EQ(Level->GetDisplayList().GetCount(), 0u);
        }
        if (c.Log) {
            EXPECT_EQ(CountLogged(c.Log), 1) << AllLog();
        }
    }
}

TEST_F(MovieClipClassTest, InitObjectOnlyWithExactArgumentCount)
{
    Load(8);
    auto init = GPtr<GASObject>::Adopt(new GASObject(Env.get()));
    init->SetMemberRaw(Env->GetSC(), S("marker"), GASValue(7));
    for (int n : {4, 5}) {
        SCOPED_TRACE(n);
        std::vector<GASValue> args = {GASValue(S("clip")), GASValue(S("a")), GASValue(double(n)),
                                      GASValue(init.GetPtr()), GASValue(1)};
        args.resize(size_t(n));
        Call(Level.GetPtr(), "attachMovie", args);
        GMvSprite* placed = ChildAt(Level.GetPtr(), 16384 + n);
        ASSERT_NE(placed, nullptr);
        GASValue v;
        const bool has = placed->GetMember(Env.get(), S("marker"), &v);
        EXPECT_EQ(has, n == 4);
    }
}

TEST_F(MovieClipClassTest, Version5PlacesButReturnsUndefined)
{
    Load(5);
    const GASValue result = Call(Level.GetPtr(), "attachMovie", {GASValue(S("clip")), GASValue(S("a")), GASValue(0)});
    EXPECT_TRUE(result.IsUndefined());
    EXPECT_NE(ChildAt(Level.GetPtr(), 16384), nullptr);
    EXPECT_EQ(Call(Level.GetPtr(), "getSWFVersion", {}).ToNumber(Env.get()), 5);
}

TEST_F(MovieClipClassTest, CreateEmptyMovieClipDepths)
{
    Load(8);
    struct Case {
        double Depth;
        int DisplayDepth;
    };
    const Case cases[] = {{-16385, -1}, {-16384, 0}, {0, 16384}, {std::nan(""), -1}, {1e300, -1}, {-1e300, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Depth);
        Level->GetDisplayList().Clear();
        const GASValue r = Call(Level.GetPtr(), "createEmptyMovieClip", {GASValue(S("m")), GASValue(c.Depth)});
        if (c.DisplayDepth < 0) {
            EXPECT_TRUE(r.IsUndefined());
            EXPECT_EQ(Level->GetDisplayList().GetCount(), 0u);
        } else {
            GMvSprite* m = ChildAt(Level.GetPtr(), c.DisplayDepth);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(r.ToASCharacter(Env.get()), m);
            EXPECT_EQ(Call(m, "getDepth", {}).ToNumber(Env.get()), c.DisplayDepth - 16384);
        }
    }
}

TEST_F(MovieClipClassTest, DepthQueriesAndSwaps)
{
    Load(8);
    // Only the timeline clip: the next highest depth is 0.
    EXPECT_EQ(Call(Level.GetPtr(), "getNextHighestDepth", {}).ToNumber(Env.get()), 0);
    Call(Level.GetPtr(), "createEmptyMovieClip", {GASValue(S("a")), GASValue(3)});
    Call(Level.GetPtr(), "createEmptyMovieClip", {GASValue(S("b")), GASValue(7)});
    EXPECT_EQ(Call(Level.GetPtr(), "getNextHighestDepth", {}).ToNumber(Env.get()), 8);
    GMvSprite* a = ChildAt(Level.GetPtr(), 16387);
    GMvSprite* b = ChildAt(Level.GetPtr(), 16391);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(Call(Level.GetPtr(), "getInstanceAtDepth", {GASValue(3)}).ToASCharacter(Env.get()), a);
    EXPECT_TRUE(Call(Level.GetPtr(), "getInstanceAtDepth", {GASValue(4)}).IsUndefined());
    EXPECT_TRUE(Call(Level.GetPtr(), "getInstanceAtDepth", {GASValue(std::nan(""))}).IsUndefined());

    // By number, then by name of a sibling; bad depths change nothing.
    Call(a, "swapDepths", {GASValue(10)});
    EXPECT_EQ(a->GetDepth(), 16394);
    // A path starts at the clip itself: "b" is no child of a, "../b" its sibling.
    Call(a, "swapDepths", {GASValue(S("b"))});
    EXPECT_EQ(a->GetDepth(), 16394);
    Call(a, "swapDepths", {GASValue(S("../b"))});
    EXPECT_EQ(a->GetDepth(), 16391);
    EXPECT_EQ(b->GetDepth(), 16394);
    for (double bad : {std::nan(""), -16385.0, std::numeric_limits<double>::infinity(), 4e9}) {
        Call(a, "swapDepths", {GASValue(bad)});
        EXPECT_EQ(a->GetDepth(), 16391);
    }
}

TEST_F(MovieClipClassTest, RemoveMovieClipOnlyForScriptDepths)
{
    Load(8);
    GMvSprite* tl = ChildAt(Level.GetPtr(), 1);
    ASSERT_NE(tl, nullptr);
    Call(tl, "removeMovieClip", {});
    EXPECT_EQ(ChildAt(Level.GetPtr(), 1), tl);
    EXPECT_EQ(CountLogged("tl.removeMovieClip() failed - depth must be >= 0"), 1) << AllLog();

    Call(Level.GetPtr(), "attachMovie", {GASValue(S("clip")), GASValue(S("x")), GASValue(2)});
    GMvSprite* x = ChildAt(Level.GetPtr(), 16386);
    ASSERT_NE(x, nullptr);
    Call(x, "removeMovieClip", {});
    EXPECT_EQ(ChildAt(Level.GetPtr(), 16386), nullptr);
}

TEST_F(MovieClipClassTest, FrameMovesByLabelNumberAndStep)
{
    Load(8);
    Call(Level.GetPtr(), "attachMovie", {GASValue(S("clip")), GASValue(S("c")), GASValue(1)});
    GMvSprite* c = ChildAt(Level.GetPtr(), 16385);
    ASSERT_NE(c, nullptr);
    struct Case {
        const char* Method;
        std::vector<GASValue> Args;
        unsigned Frame;
        int State;
    };
    const std::vector<Case> cases = {
        {"gotoAndStop", {GASValue(S("label"))}, 1, GMvSprite::Stopped},
        {"gotoAndStop", {GASValue(S("3"))}, 2, GMvSprite::Stopped},
        {"gotoAndStop", {GASValue(S("nowhere"))}, 2, GMvSprite::Stopped},
        {"gotoAndPlay", {GASValue(1)}, 0, GMvSprite::Playing},
        {"nextFrame", {}, 1, GMvSprite::Stopped},
        {"nextFrame", {}, 2, GMvSprite::Stopped},
        {"nextFrame", {}, 2, GMvSprite::Stopped},
        {"play", {}, 2, GMvSprite::Playing},
        {"prevFrame", {}, 1, GMvSprite::Stopped},
        {"gotoAndPlay", {}, 1, GMvSprite::Stopped},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Method);
        Call(c, k.Method, k.Args);
        EXPECT_EQ(c->GetCurrentFrame(), k.Frame);
        EXPECT_EQ(c->GetPlayState(), k.State);
    }
    EXPECT_EQ(CountLogged("GMv_SpriteGotoAndPlay needs one arg"), 1) << AllLog();
}

TEST_F(MovieClipClassTest, ButtonHandlerMembersToggleActsAsButton)
{
    Load(8);
    Call(Level.GetPtr(), "createEmptyMovieClip", {GASValue(S("m")), GASValue(1)});
    GMvSprite* m = ChildAt(Level.GetPtr(), 16385);
    ASSERT_NE(m, nullptr);
    auto fn = GPtr<GASHostFunctionObject>::Adopt(new GASHostFunctionObject([](const GASFnCall&) {}));
    const GASValue handler{GASFunctionRef(fn.GetPtr())};
    EXPECT_FALSE(m->ActsAsButton());
    m->SetMember(Env.get(), S("onPress"), handler);
    EXPECT_TRUE(m->ActsAsButton());
    m->SetMember(Env.get(), S("onpress2"), handler);
    m->DeleteMember(Env->GetSC(), S("onPress"));
    EXPECT_FALSE(m->ActsAsButton());

    // The level's own handler never makes it a button.
    Level->SetMember(Env.get(), S("onRelease"), handler);
    auto* levelObject = static_cast<GASMovieClipObject*>(Level->GetASObject());
    ASSERT_NE(levelObject, nullptr);
    EXPECT_EQ(levelObject->GetButtonMask(), 0);

    // A class prototype with a handler makes its instances buttons.
    auto proto = GPtr<GASObject>::Adopt(new GASObject(Env.get()));
    proto->SetMemberRaw(Env->GetSC(), S("onRollOut"), handler);
    m->Set__proto__(Env->GetSC(), proto.GetPtr());
    EXPECT_TRUE(m->ActsAsButton());
}

TEST_F(MovieClipClassTest, BoundsPointsAndHitTests)
{
    Load(8);
    Call(Level.GetPtr(), "createEmptyMovieClip", {GASValue(S("m")), GASValue(1)});
    GMvSprite* m = ChildAt(Level.GetPtr(), 16385);
    ASSERT_NE(m, nullptr);
    m->SetMember(Env.get(), S("_x"), GASValue(10.0));
    m->SetMember(Env.get(), S("_y"), GASValue(20.0));

    auto point = GPtr<GASObject>::Adopt(new GASObject(Env.get()));
    point->SetMemberRaw(Env->GetSC(), S("x"), GASValue(1.5));
    point->SetMemberRaw(Env->GetSC(), S("y"), GASValue(2));
    Call(m, "localToGlobal", {GASValue(point.GetPtr())});
    GASValue x, y;
    point->GetMemberRaw(Env->GetSC(), S("x"), &x);
    point->GetMemberRaw(Env->GetSC(), S("y"), &y);
    EXPECT_DOUBLE_EQ(x.ToNumber(Env.get()), 11.5);
    EXPECT_DOUBLE_EQ(y.ToNumber(Env.get()), 22);
    Call(m, "globalToLocal", {GASValue(point.GetPtr())});
    point->GetMemberRaw(Env->GetSC(), S("x"), &x);
    EXPECT_DOUBLE_EQ(x.ToNumber(Env.get()), 1.5);
    // A point with a text member is left as it was.
    point->SetMemberRaw(Env->GetSC(), S("y"), GASValue(S("2")));
    Call(m, "localToGlobal", {GASValue(point.GetPtr())});
    point->GetMemberRaw(Env->GetSC(), S("x"), &x);
    EXPECT_DOUBLE_EQ(x.ToNumber(Env.get()), 1.5);

    // An empty clip: a single-point box, never hit; bounds of a non-sprite
    // space are all zeros.
    EXPECT_FALSE(Call(m, "hitTest", {GASValue(10), GASValue(20)}).ToBool(Env.get()));
    EXPECT_FALSE(Call(m, "hitTest", {GASValue(S("m"))}).ToBool(Env.get()));
    const GASValue box = Call(m, "getBounds", {GASValue(5)});
    GASObject* boxObject = box.ToObject(Env.get());
    ASSERT_NE(boxObject, nullptr);
    for (const char* name : {"xMin", "xMax", "yMin", "yMax"}) {
        GASValue v;
        ASSERT_TRUE(boxObject->GetMemberRaw(Env->GetSC(), S(name), &v)) << name;
        EXPECT_EQ(v.ToNumber(Env.get()), 0) << name;
    }
}

TEST_F(MovieClipClassTest, DragStartsAndStopsOnTheRoot)
{
    Load(8);
    Call(Level.GetPtr(), "createEmptyMovieClip", {GASValue(S("m")), GASValue(1)});
    GMvSprite* m = ChildAt(Level.GetPtr(), 16385);
    ASSERT_NE(m, nullptr);
    Call(m, "startDrag", {GASValue(true), GASValue(50), GASValue(60), GASValue(10), GASValue(20)});
    const GMvDragState* drag = Root->GetDragState();
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->pCharacter, m);
    EXPECT_TRUE(drag->LockCenter);
    EXPECT_TRUE(drag->Bounded);
    EXPECT_EQ(drag->Bounds.Left, 200);
    EXPECT_EQ(drag->Bounds.Right, 1000);
    EXPECT_EQ(drag->Bounds.Top, 400);
    EXPECT_EQ(drag->Bounds.Bottom, 1200);
    Call(Level.GetPtr(), "stopDrag", {});
    EXPECT_EQ(Root->GetDragState(), nullptr);
}

TEST_F(MovieClipClassTest, WrongThisDoesNothing)
{
    Load(8);
    auto plain = GPtr<GASObject>::Adopt(new GASObject(Env.get()));
    GASObject* proto = Root->GetGlobalContext()->GetPrototype(GASGlobalContext::Class_MovieClip);
    ASSERT_NE(proto, nullptr);
    for (const char* method : {"attachMovie", "createEmptyMovieClip", "getDepth", "getBounds", "hitTest"}) {
        SCOPED_TRACE(method);
        GASValue f;
        ASSERT_TRUE(proto->GetMemberRaw(Env->GetSC(), S(method), &f));
        Env->Push(GASValue(1));
        Env->Push(GASValue(S("a")));
        Env->Push(GASValue(S("clip")));
        GASValue result;
        f.ToFunction(Env.get()).Invoke(GASFnCall(&result, plain.GetPtr(), Env.get(), 3, Env->GetTopIndex()));
        Env->Drop(3);
        EXPECT_TRUE(result.IsUndefined());
    }
    EXPECT_EQ(Level->GetDisplayList().GetCount(), 1u);
}

GASObjectInterface* ClipClassCtorThis = nullptr;

TEST_F(MovieClipClassTest, ClassStepsAndConstructor)
{
    Load(8);
    Call(Level.GetPtr(), "createEmptyMovieClip", {GASValue(S("m")), GASValue(1)});
    GMvSprite* m = ChildAt(Level.GetPtr(), 16385);
    ASSERT_NE(m, nullptr);
    GASStringContext* sc = Env->GetSC();
    ClipClassCtorThis = nullptr;
    auto ctor = GPtr<GASHostFunctionObject>::Adopt(
        new GASHostFunctionObject([](const GASFnCall& fn) { ClipClassCtorThis = fn.ThisPtr; }));
    auto proto = GPtr<GASObject>::Adopt(new GASObject(Env.get()));
    ctor->SetMemberRaw(sc, S("prototype"), GASValue(proto.GetPtr()));
    const GASFunctionRef ctorRef(ctor.GetPtr());

    // A registered symbol: the prototype, then the constructor on the clip.
    ASSERT_TRUE(Root->GetGlobalContext()->RegisterClass(sc, S("Sym"), ctorRef));
    Env->Push(GASValue(S("Sym")));
    GASValue result;
    GMv_FindClassAndInitializeClassInstance(GASFnCall(&result, m, Env.get(), 1, Env->GetTopIndex()));
    Env->Drop(1);
    EXPECT_EQ(m->Get__proto__(), proto.GetPtr());
    EXPECT_EQ(ClipClassCtorThis, static_cast<GASObjectInterface*>(m));

    // By constructor: only the prototype changes.
    Call(Level.GetPtr(), "createEmptyMovieClip", {GASValue(S("n")), GASValue(2)});
    GMvSprite* n = ChildAt(Level.GetPtr(), 16386);
    ASSERT_NE(n, nullptr);
    ClipClassCtorThis = nullptr;
    Env->Push(GASValue(ctorRef));
    GMv_InitializeClassInstance(GASFnCall(&result, n, Env.get(), 1, Env->GetTopIndex()));
    Env->Drop(1);
    EXPECT_EQ(n->Get__proto__(), proto.GetPtr());
    EXPECT_EQ(ClipClassCtorThis, nullptr);

    // The MovieClip function answers its own objects only.
    auto plain = GPtr<GASObject>::Adopt(new GASObject(Env.get()));
    GASValue r1, r2;
    GASMovieClipCtorFunction::GlobalCtor(GASFnCall(&r1, plain.GetPtr(), Env.get(), 0, -1));
    EXPECT_TRUE(r1.IsUndefined());
    GASObject* clipObject = m->GetASObject();
    ASSERT_NE(clipObject, nullptr);
    EXPECT_EQ(clipObject->GetObjectType(), GASObjectInterface::Object_MovieClipObject);
    EXPECT_EQ(clipObject->GetASCharacter(), m);
    GASMovieClipCtorFunction::GlobalCtor(GASFnCall(&r2, clipObject, Env.get(), 0, -1));
    EXPECT_EQ(r2.ToObject(Env.get()), clipObject);
}

TEST_F(MovieClipClassTest, OnlyGetTextSnapshotWithoutAFactoryReportsTheCall)
{
    Load(8);
    Call(Level.GetPtr(), "createTextField",
         {GASValue(S("f")), GASValue(1), GASValue(0), GASValue(0), GASValue(10), GASValue(10)});
    Call(Level.GetPtr(), "attachBitmap", {Bitmap(4, 4), GASValue(2)});
    Call(Level.GetPtr(), "getTextSnapshot", {});
    EXPECT_EQ(Root->Pending, (std::vector<std::string>{"getTextSnapshot/0"}));
}

TEST_F(MovieClipClassTest, AttachBitmapArgumentRules)
{
    Load(8);
    GMvSprite* tl = ChildAt(Level.GetPtr(), 1);
    ASSERT_NE(tl, nullptr);
    enum Arg { WithImage, NoImage, Number, Plain };
    struct Case {
        const char* Name;
        Arg Bitmap;
        double Depth;
        int Args;
        GASValue Smoothing;
        int DisplayDepth;  // -1: nothing placed
        uint8_t Fill;      // the image fill of the placed shape
        const char* Log;   // the whole warning, or a part of it for odd depths
    };
    const double inf = std::numeric_limits<double>::infinity();
    const char* notBitmap = "Error: _level0.tl.attachBitmap() failed - the argument is not a BitmapData.\n";
    const char* noImage = "Error: tl.attachBitmap() failed - no image set in BitmapData.\n";
    const Case cases[] = {
        {"placed", WithImage, 0, 2, GASValue(), 16384, 0x43, nullptr},
        {"pixel snapping alone", WithImage, 3, 3, GASValue(), 16387, 0x43, nullptr},
        {"smoothing", WithImage, 4, 4, GASValue(true), 16388, 0x41, nullptr},
        {"no smoothing", WithImage, 5, 4, GASValue(false), 16389, 0x43, nullptr},
        {"lowest depth", WithImage, -16384, 2, GASValue(), 0, 0x43, nullptr},
        {"fraction truncated", WithImage, 2.9, 2, GASValue(), 16386, 0x43, nullptr},
        {"too few", WithImage, 0, 1, GASValue(), -1, 0, nullptr},
        {"number", Number, 0, 2, GASValue(), -1, 0, notBitmap},
        {"plain object", Plain, 0, 2, GASValue(), -1, 0, notBitmap},
        {"not a bitmap before depth", Number, -20000, 2, GASValue(), -1, 0, notBitmap},
        {"no image", NoImage, 0, 2, GASValue(), -1, 0, noImage},
        {"no image before depth", NoImage, -20000, 2, GASValue(), -1, 0, noImage},
        {"below", WithImage, -16385, 2, GASValue(), -1, 0,
         "Error: _level0.tl.attachBitmap() failed - depth (-1) must be >= 0\n"},
        {"NaN depth", WithImage, std::nan(""), 2, GASValue(), -1, 0, "must be >= 0"},
        {"infinite depth", WithImage, inf, 2, GASValue(), -1, 0, "must be >= 0"},
        {"huge depth", WithImage, 3.0e9, 2, GASValue(), -1, 0, "must be >= 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Log->Entries.clear();
        tl->GetDisplayList().Clear();
        tl->SetAcceptAnimMoves(true);
        GASValue arg = GASValue(5);
        if (c.Bitmap == WithImage || c.Bitmap == NoImage) arg = Bitmap(8, 6, c.Bitmap == WithImage);
        GPtr<GASObject> plain = GPtr<GASObject>::Adopt(new GASObject(Env.get()));
        if (c.Bitmap == Plain) arg.SetAsObject(plain.GetPtr());
        std::vector<GASValue> args = {arg, GASValue(c.Depth), GASValue(true), c.Smoothing};
        args.resize(size_t(c.Args));
        const GASValue result = Call(tl, "attachBitmap", args);
        EXPECT_TRUE(result.IsUndefined());
        // Only a placed bitmap keeps the clip from the timeline's moves.
        EXPECT_EQ(tl->GetAcceptAnimMoves(), c.DisplayDepth < 0);
        if (c.DisplayDepth < 0) {
            EXPECT_EQ(tl->GetDisplayList().GetCount(), 0u);
        } else {
            ASSERT_EQ(tl->GetDisplayList().GetCount(), 1u);
            GMvSprite* holder = ChildAt(tl, c.DisplayDepth);
            ASSERT_NE(holder, nullptr);
            EXPECT_EQ(holder->GetId(), 0x10001u);
            EXPECT_EQ(holder->GetParent(), tl);
            ASSERT_NE(holder->GetResourceMovieDef(), nullptr);
            EXPECT_EQ(holder->GetResourceMovieDef()->GetDataDef()->GetDataType(), GMvMovieDataDef::MT_Image);
            ASSERT_EQ(holder->GetDisplayList().GetCount(), 1u);
            auto* shape = dynamic_cast<GMvGenericCharacter*>(holder->GetCharacterAtDepth(1));
            ASSERT_NE(shape, nullptr);
            EXPECT_EQ(shape->GetId(), 1u);
            auto* def = dynamic_cast<GMvShapeCharacterDef*>(shape->GetCharacterDef());
            ASSERT_NE(def, nullptr);
            const GMvStyleView<GMvFillStyle> styles = def->GetShapeWithStyles().GetFillStyles();
            ASSERT_EQ(styles.GetSize(), 1u);
            EXPECT_EQ(styles[0].GetFillType(), c.Fill);
            // The image's own size, in twips.
            EXPECT_EQ(def->GetBoundsLocal().Right, 160.0f);
            EXPECT_EQ(def->GetBoundsLocal().Bottom, 120.0f);
            bool listed = false;
            for (GMvASCharacter* p = Root->GetPlayListHead(); p && !listed; p = p->pPlayNext) listed = p == holder;
            EXPECT_TRUE(listed);
        }
        if (c.Log && c.Log[std::strlen(c.Log) - 1] == '\n') {
            EXPECT_TRUE(Log->Has(GMvLog::Log_ScriptWarning, c.Log)) << AllLog();
            EXPECT_EQ(Log->Entries.size(), 1u) << AllLog();
        } else if (c.Log) {
            EXPECT_EQ(CountLogged(c.Log), 1) << AllLog();
        } else {
            EXPECT_TRUE(Log->Entries.empty()) << AllLog();
        }
    }
}

TEST_F(MovieClipClassTest, AttachBitmapReplacesWhatIsAtTheDepth)
{
    Load(8);
    Call(Level.GetPtr(), "createEmptyMovieClip", {GASValue(S("old")), GASValue(7)});
    GPtr<GMvSprite> old = ChildAt(Level.GetPtr(), 16391);
    ASSERT_NE(old.GetPtr(), nullptr);
    const unsigned count = Level->GetDisplayList().GetCount();
    Call(Level.GetPtr(), "attachBitmap", {Bitmap(2, 2), GASValue(7)});
    GMvSprite* holder = ChildAt(Level.GetPtr(), 16391);
    ASSERT_NE(holder, nullptr);
    EXPECT_NE(holder, old.GetPtr());
    EXPECT_EQ(holder->GetId(), 0x10001u);
    EXPECT_EQ(Level->GetDisplayList().GetCount(), count);
    EXPECT_TRUE(old->IsUnloaded());
    // A second bitmap at the same depth replaces the first holder.
    GPtr<GMvSprite> first = holder;
    Call(Level.GetPtr(), "attachBitmap", {Bitmap(3, 3), GASValue(7)});
    EXPECT_NE(ChildAt(Level.GetPtr(), 16391), first.GetPtr());
    EXPECT_EQ(Level->GetDisplayList().GetCount(), count);
}

TEST_F(MovieClipClassTest, AttachBitmapNeedsVersion8)
{
    Load(7);
    GMvSprite* tl = ChildAt(Level.GetPtr(), 1);
    ASSERT_NE(tl, nullptr);
    const GASValue result = Call(tl, "attachBitmap", {Bitmap(2, 2), GASValue(0)});
    EXPECT_TRUE(result.IsUndefined());
    EXPECT_EQ(tl->GetDisplayList().GetCount(), 0u);
    EXPECT_TRUE(tl->GetAcceptAnimMoves());
    // Not even the argument is looked at.
    Call(tl, "attachBitmap", {GASValue(1), GASValue(0)});
    EXPECT_TRUE(Log->Entries.empty()) << AllLog();
}

}  // namespace

namespace {

TEST_F(MovieClipClassTest, AttachAudioNeedsItsArgumentAndHasNoVideoToAttach)
{
    Load(8);
    Call(Level.GetPtr(), "attachAudio", {});
    EXPECT_EQ(CountLogged("attachAudio() needs one Argument"), 1) << AllLog();
    Log->Entries.clear();
    Call(Level.GetPtr(), "attachAudio", {GASValue(S("stream"))});
    EXPECT_TRUE(Log->Entries.empty()) << AllLog();
    EXPECT_TRUE(Root->Pending.empty());
}

}  // namespace
