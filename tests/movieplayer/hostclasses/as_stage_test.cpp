// Stage: scale mode and alignment through the view, sizes from the visible
// frame rectangle of a movie 12345 twips wide, the extension rectangles and
// the onResize broadcast, at once and through the root's action queue.
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/builtins/as_broadcaster.h"
#include "movieplayer/hostclasses/as_stage.h"
#include "movieplayer/loader/file_format.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/movie_data_def.h"
#include "movieplayer/loader/resource_lib.h"
#include "tests/movieplayer/hostclasses/host_class_fixture.h"

namespace {

class StageTest : public HostClassTest {
protected:
    void SetUp() override
    {
        HostClassTest::SetUp();
        // A bare loader: the host classes lie below the player's set-up.
        Lib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib(false));
        Loader = GPtr<GMvLoaderImpl>::Adopt(new GMvLoaderImpl(Lib.GetPtr(), false));
        States = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(Loader.GetPtr()));
        Data = GPtr<GMvMovieDataDef>::Adopt(new GMvMovieDataDef(GMvResourceKey(), GMvMovieDataDef::MT_Movie, "stage.swf"));
        GMvSWFProcessInfo header;
        header.FileVersion = 8;
        header.FrameSize = GRect<float>(0, 0, 12345, 9000);
        header.FrameRate = 30;
        header.FrameCount = 1;
        Data->GetLoadTaskData()->BeginSWFLoading(header);
        Data->GetLoadTaskData()->InitEmptyMovieDef();
        Def = GPtr<GMvMovieDefImpl>::Adopt(new GMvMovieDefImpl(Data.GetPtr(), States->GetBindStates(), Loader.GetPtr(),
                                                               0, Loader->GetOwnBag(), nullptr, true));
        MovieRoot = MakeRoot(0, &MovieLevel, &MovieEnv, Def.GetPtr());
        ASSERT_NE(MovieRoot.GetPtr(), nullptr);
        // The stage fills a viewport of the movie's own size.
        GViewport view;
        view.SurfaceWidth = view.ViewWidth = 617;
        view.SurfaceHeight = view.ViewHeight = 450;
        MovieRoot->SetViewScaleMode(GMvMovieView::SM_ExactFit);
        MovieRoot->SetViewport(view);
        MovieRoot->Advance(0, 0);
        StageFn = LookUpStage(MovieEnv.get());
        ASSERT_NE(StageFn, nullptr);
        OnResize = Fn([this](const GASFnCall& fn) {
            Resizes.push_back(fn.NArgs);
            if (fn.NArgs == 1) ResizeRects.push_back(RectOf(*fn.Arg(0)));
        });
        Listener = NewObjectIn(MovieEnv.get());
        Listener->SetMemberRaw(MovieEnv->GetSC(), MovieEnv->CreateString("onResize"),
                               GASValue(GASFunctionRef(OnResize.GetPtr())));
        ASSERT_TRUE(GASAsBroadcaster::AddListener(MovieEnv.get(), StageFn, Listener.GetPtr()));
    }
    void TearDown() override
    {
        Listener = nullptr;
        OnResize = nullptr;
        StageFn = nullptr;
        MovieLevel = nullptr;
        MovieRoot = nullptr;
        MovieEnv.reset();
        Def = nullptr;
        Data = nullptr;
        States = nullptr;
        Loader = nullptr;
        Lib = nullptr;
        HostClassTest::TearDown();
    }
    GASStageCtorFunction* LookUpStage(GASEnvironment* env)
    {
        GASValue v;
        if (!env->GetGC()->GetGlobal()->GetMemberRaw(env->GetSC(), env->CreateString("Stage"), &v)) return nullptr;
        return dynamic_cast<GASStageCtorFunction*>(v.ToObject(env));
    }
    GPtr<GASObject> NewObjectIn(GASEnvironment* env) { return GPtr<GASObject>::Adopt(new GASObject(env)); }
    GASValue Get(const char* name, GASEnvironment* env = nullptr)
    {
        if (!env) env = MovieEnv.get();
        GASValue v;
        if (!StageFn->GetMember(env, env->CreateString(name), &v)) v.SetUnset();
        return v;
    }
    void Set(const char* name, const GASValue& value, GASEnvironment* env = nullptr)
    {
        if (!env) env = MovieEnv.get();
        StageFn->SetMember(env, env->CreateString(name), value);
    }
    GASValue Str(const char* text) { return GASValue(MovieEnv->CreateString(text)); }
    std::string TextOf(const GASValue& v) { return Bytes(v.ToString(MovieEnv.get())); }
    void Extensions(bool on)
    {
        MovieRoot->GetGlobalContext()->SetExtensionsState(on ? GASGlobalContext::Extensions_On
                                                             : GASGlobalContext::Extensions_Off);
    }
    // x, y, width, height of a Rectangle value.
    std::vector<double> RectOf(const GASValue& v)
    {
        std::vector<double> out;
        GASObject* r = v.ToObject(MovieEnv.get());
        for (const char* m : {"x", "y", "width", "height"}) {
            GASValue f;
            if (r) r->GetMember(MovieEnv.get(), MovieEnv->CreateString(m), &f);
            out.push_back(f.ToNumber(MovieEnv.get()));
        }
        return out;
    }

    GPtr<GMvResourceLib> Lib;
    GPtr<GMvLoaderImpl> Loader;
    GPtr<GMvLoadStates> States;
    GPtr<GMvMovieDataDef> Data;
    GPtr<GMvMovieDefImpl> Def;
    GPtr<GMvMovieRoot> MovieRoot;
    GPtr<EnvClip> MovieLevel;
    std::unique_ptr<GASEnvironment> MovieEnv;
    GASStageCtorFunction* StageFn = nullptr;
    std::vector<int> Resizes;  // argument count of each onResize
    std::vector<std::vector<double>> ResizeRects;
    GPtr<GASFunctionObject> OnResize;
    GPtr<GASObject> Listener;
};

TEST_F(StageTest, SizesComeFromTheVisibleFrameAndIgnoreWrites)
{
    EXPECT_EQ(Get("width").ToNumber(MovieEnv.get()), 617.0);  // 12345 twips
    EXPECT_EQ(Get("height").ToNumber(MovieEnv.get()), 450.0);
    Set("width", GASValue(5));
    EXPECT_EQ(Get("width").ToNumber(MovieEnv.get()), 617.0);
    EXPECT_TRUE(Get("showMenu").ToBool(MovieEnv.get()));
    Set("showMenu", GASValue(false));
    EXPECT_FALSE(Get("showMenu").ToBool(MovieEnv.get()));
}

TEST_F(StageTest, ScaleModeTextTable)
{
    struct Case {
        const char* written;
        unsigned mode;
        const char* read;
    } cases[] = {
        {"noScale", 0, "noScale"}, {"NOSCALE", 0, "noScale"}, {"exactfit", 2, "exactFit"},
        {"noBorder", 3, "noBorder"}, {"showAll", 1, "showAll"}, {"whatever", 1, "showAll"}, {"", 1, "showAll"},
    };
    for (const Case& c : cases) {
        for (unsigned version : {6u, 8u}) {
            MovieEnv->SetVersion(version);
            Set("scaleMode", Str(c.written));
            EXPECT_EQ(unsigned(MovieRoot->GetViewScaleMode()), c.mode) << c.written;
            EXPECT_EQ(TextOf(Get("scaleMode")), c.read) << c.written;
        }
    }
}

TEST_F(StageTest, AlignTextTable)
{
    struct Case {
        const char* written;
        const char* read;
    } cases[] = {
        {"TL", "LT"}, {"lt", "LT"}, {"TLX", "LT"}, {"tr", "TR"}, {"RT", "TR"}, {"BL", "LB"}, {"lb", "LB"},
        {"BR", "RB"}, {"RB", "RB"}, {"T", "T"}, {"b", "B"}, {"Lx", "L"}, {"R", "R"}, {"X", ""}, {"", ""},
    };
    for (const Case& c : cases) {
        Set("align", Str(c.written));
        EXPECT_EQ(TextOf(Get("align")), c.read) << c.written;
    }
}

TEST_F(StageTest, SwitchingToNoScaleBroadcastsAtOnce)
{
    Set("scaleMode", Str("noScale"));
    EXPECT_EQ(Resizes, (std::vector<int>{0}));
    Set("scaleMode", Str("noScale"));  // staying: nothing
    EXPECT_EQ(Resizes.size(), 1u);
    Set("scaleMode", Str("showAll"));  // not to no scale: nothing at once
    EXPECT_EQ(Resizes.size(), 1u);
}

TEST_F(StageTest, ResizeNoticeCarriesARectangleOnlyWithExtensions)
{
    // A changed viewport queues the notice; it runs with the root's actions.
    GViewport view;
    view.SurfaceWidth = view.ViewWidth = 800;
    view.SurfaceHeight = view.ViewHeight = 600;
    MovieRoot->SetViewScaleMode(GMvMovieView::SM_NoScale);  // queues one of its own
    MovieRoot->Advance(0, 0);
    EXPECT_EQ(Resizes, (std::vector<int>{0}));
    Resizes.clear();
    MovieRoot->SetViewport(view);
    MovieRoot->Advance(0, 0);
    EXPECT_EQ(Resizes, (std::vector<int>{0}));

    Extensions(true);
    view.ViewWidth = 640;
    MovieRoot->SetViewport(view);
    MovieRoot->Advance(0, 0);
    ASSERT_EQ(Resizes, (std::vector<int>{0, 1}));
    const GRect<float> r = MovieRoot->GetVisibleFrameRect();
    EXPECT_EQ(ResizeRects[0], (std::vector<double>{r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top}));
    EXPECT_EQ(ResizeRects[0][2], 640.0);
}

TEST_F(StageTest, ExtensionRectangles)
{
    Extensions(false);
    EXPECT_EQ(Get("visibleRect").GetType(), GASValue::UNSET);
    Extensions(true);
    const std::vector<double> visible = RectOf(Get("visibleRect"));
    EXPECT_EQ(visible, (std::vector<double>{0, 0, 617.25, 450}));
    // The safe rectangle is the visible one until the host sets one.
    EXPECT_EQ(RectOf(Get("safeRect")), visible);
    MovieRoot->SetSafeRect(GRect<float>(10, 20, 110, 220));
    EXPECT_EQ(RectOf(Get("safeRect")), (std::vector<double>{10, 20, 100, 200}));
    EXPECT_EQ(RectOf(Get("originalRect")), (std::vector<double>{0, 0, 617.25, 450}));
    // Off again: plain members a script may store.
    Extensions(false);
    Set("visibleRect", GASValue(3));
    EXPECT_EQ(Get("visibleRect").ToNumber(MovieEnv.get()), 3.0);
}

TEST_F(StageTest, StageIsAPlainObjectWithoutPrototype)
{
    EXPECT_NE(StageFn->GetObjectType(), GASObjectInterface::Object_Function);
    EXPECT_EQ(Get("prototype").GetType(), GASValue::UNSET);
    GASValue proto;
    ASSERT_TRUE(StageFn->GetMember(MovieEnv.get(), MovieEnv->CreateString("__proto__"), &proto));
    EXPECT_EQ(proto.ToObject(MovieEnv.get()), MovieEnv->GetGC()->GetPrototype(GASGlobalContext::Class_Object));
}

TEST_F(StageTest, ResizeNoticesReachOnlyTheirOwnMoviesListeners)
{
    // The fixture's own root has no listener on its Stage.
    GASValue result;
    GASStageCtorFunction::NotifyOnResize(GASFnCall(&result, nullptr, Level0Env.get(), 0, Level0Env->GetTopIndex()));
    EXPECT_EQ(Resizes.size(), 0u);
    GASStageCtorFunction::NotifyOnResize(GASFnCall(&result, nullptr, MovieEnv.get(), 0, MovieEnv->GetTopIndex()));
    EXPECT_EQ(Resizes.size(), 1u);
}

}  // namespace
