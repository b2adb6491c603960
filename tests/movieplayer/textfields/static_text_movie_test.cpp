// Static text placed by a movie's own timeline: a DefineFont2 and two
// DefineText tags written by the movie writers, read by the real tag loaders,
// placed through the static text factory and read back through the clip's
// getTextSnapshot and the TextSnapshot methods.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movieplayer/binding/font_manager.h"
#include "movieplayer/binding/movie_fixture.h"
#include "movieplayer/fonts/font.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/renderer/null_renderer.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/character/movieclip_object.h"
#include "movieplayer/style/mesh_cache.h"
#include "movieplayer/tags/tag_loaders.h"
#include "movieplayer/textfields/as_text_snapshot.h"
#include "movieplayer/textfields/draw_text_manager.h"
#include "movieplayer/textfields/edit_text_character.h"
#include "movieplayer/textfields/static_text_character.h"
#include "tools/movie/movie_font_writer.h"
#include "tools/movie/movie_shape_writer.h"
#include "tools/movie/movie_text_writer.h"

class StaticTextRecorder : public NullRendererBase {
public:
    void FillStyleColor(GColor c) override { fill = c; }
    void DrawIndexedTriList(int, int, int vertices, int, int triangles) override
    {
        Fills.push_back({fill.Raw, vertices, triangles});
    }
    struct Fill {
        uint32_t color;
        int vertices, triangles;
    };
    std::vector<Fill> Fills;

private:
    GColor fill;
};

class StaticTextMovieTest : public moviefixture::MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        GMvRegisterTextSnapshotClass(Classes);
        Classes.MovieClipBuilder = &GASMovieClipCtorFunction::Register;
        Impl->SetTagLoaderTables(&GMvMovieTagLoaders());
        GMvInstallMovieInstances(Impl.GetPtr(), &Classes);
    }
    void TearDown() override
    {
        Env.reset();
        Root = nullptr;
        Movie = nullptr;
        Config = nullptr;
        Meshes = nullptr;
        Renderer = nullptr;
        MovieTest::TearDown();
    }
    // Font 2 maps glyphs 0-4 to "abcde" with layout data; text 3 draws
    // "abc" and text 4 "de", 10 px high, placed at depths 1 and 2.
    void Load()
    {
        moviewriter::Writer w;
        w.Tag(48, moviewriter::DefineFont2Body(SnapFont()));
        auto text = [&w](uint16_t id, std::vector<uint32_t> glyphs) {
            moviewriter::StaticText t;
            t.id = id;
            t.xMax = 2000;
            t.yMax = 400;
            moviewriter::TextRun run;
            run.fontId = 2;
            run.height = 200;
            run.color = std::array<uint8_t, 4>{0x11, 0x22, 0x33, 0xFF};
            run.x = 0;
            run.y = 200;
            for (uint32_t g : glyphs) run.glyphs.push_back(moviewriter::TextGlyph{g, 100});
            t.runs.push_back(run);
            moviewriter::DefineText(w, t, 33);
        };
        text(3, {0, 1, 2});
        text(4, {3, 4});
        for (uint16_t id : {3, 4}) {
            moviewriter::Place p;
            p.depth = id - 2;
            p.hasId = true;
            p.id = id;
            p.hasMatrix = true;
            p.matrix.translateY = (id - 3) * 1000;
            w.Tag(26, moviewriter::PlaceObject2Body(p));
        }
        w.ShowFrame();
        w.End();
        Add("ui/static.swf",
            moviewriter::SimpleMovie(moviewriter::Signature::FWS, moviewriter::MovieHeader(), w.Take()));
        Start("ui/static.swf");
    }
    // Font 2 of five glyphs "abcde" with layout data.
    static moviewriter::Font2 SnapFont()
    {
        moviewriter::Font2 f;
        f.id = 2;
        f.name = "Snap";
        f.hasLayout = true;
        for (int i = 0; i < 5; ++i) {
            f.glyphs.push_back(moviewriter::ShapeRecords(1, 0, 2).End());
            f.codes.push_back(uint16_t('a' + i));
            f.advances.push_back(512);
            f.bounds.push_back({10, 500, -700, 0});
        }
        f.ascent = 900;
        f.descent = 124;
        return f;
    }
    // Loads and instances the movie at url, with the static text factory, a
    // recording renderer and an environment on level 0.
    void Start(const std::string& url)
    {
        Movie = Create(url);
        ASSERT_NE(Movie.GetPtr(), nullptr);
        GMvMovieDef::MemoryParams params;
        Root = GStaticPtrCast<GMvMovieRoot>(Movie->CreateInstance(params, false));
        ASSERT_NE(Root.GetPtr(), nullptr);
        Root->SetCharacterFactory(&Factory);
        Renderer = GPtr<StaticTextRecorder>::Adopt(new StaticTextRecorder);
        Config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(Renderer.GetPtr(), 0));
        Config->RenderFlags |= GMvRenderConfig::RF_NoViewCull;  // the test sets no viewport
        Meshes = GPtr<GMvMeshCacheManager>::Adopt(new GMvMeshCacheManager(false));
        Root->SetState(GMvRenderConfig::StateTypeNumber, Config.GetPtr());
        Root->SetState(GMvMeshCacheManager::StateTypeNumber, Meshes.GetPtr());
        Root->Advance(0.0f);
        Level = Root->GetLevelMovie(0);
        ASSERT_NE(Level, nullptr);
        Env = std::make_unique<GASEnvironment>(Root->GetGlobalContext(), Root.GetPtr(), Level, nullptr, 8u);
    }
    GASValue Call(GASObjectInterface* self, const char* method, const std::vector<GASValue>& args)
    {
        GASValue fnValue;
        GASObjectInterface* holder = self;
        if (dynamic_cast<GMvSprite*>(self))
            holder = Root->GetGlobalContext()->GetPrototype(GASGlobalContext::Class_MovieClip);
        if (!holder || !holder->GetMemberRaw(Env->GetSC(), Env->CreateString(method), &fnValue)) {
            ADD_FAILURE() << "no method " << method;
            return GASValue();
        }
        GASFunctionRef fn = fnValue.ToFunction(Env.get());
        GASValue result;
        for (auto it = args.rbegin(); it != args.rend(); ++it) Env->Push(*it);
        fn.Invoke(GASFnCall(&result, self, Env.get(), int(args.size()), Env->GetTopIndex()));
        Env->Drop(unsigned(args.size()));
        return result;
    }
    std::string Str(const GASValue& v) { return v.ToString(Env.get()).ToCStr(); }
    GASValue S(const char* s) { return GASValue(Env->CreateString(s)); }

    GASScriptClassTable Classes;
    GMvEditTextFactory Fields;
    GMvStaticTextFactory Factory{&Fields};
    GPtr<GMvMovieDefImpl> Movie;
    GPtr<GMvMovieRoot> Root;
    GMvSprite* Level = nullptr;
    std::unique_ptr<GASEnvironment> Env;
    GPtr<StaticTextRecorder> Renderer;
    GPtr<GMvRenderConfig> Config;
    GPtr<GMvMeshCacheManager> Meshes;
};

TEST_F(StaticTextMovieTest, SnapshotMethodsReadTheClipsStaticText)
{
    Load();
    ASSERT_NE(dynamic_cast<GMvStaticTextCharacter*>(Level->GetCharacterAtDepth(1)), nullptr) << AllLog();
    GASValue snapValue = Call(Level, "getTextSnapshot", {});
    GASObject* snap = snapValue.ToObject(Env.get());
    ASSERT_NE(snap, nullptr);
    ASSERT_EQ(snap->GetObjectType(), GASObjectInterface::Object_TextSnapshot);

    EXPECT_EQ(Call(snap, "getCount", {}).ToNumber(Env.get()), 5.0);
    EXPECT_EQ(Str(Call(snap, "getText", {GASValue(0), GASValue(5)})), "abcde");
    // An end not above the start asks for one character.
    EXPECT_EQ(Str(Call(snap, "getText", {GASValue(1), GASValue(1)})), "b");
    EXPECT_EQ(Str(Call(snap, "getText", {GASValue(1), GASValue(0)})), "b");
    EXPECT_EQ(Call(snap, "findText", {GASValue(0), S("CD"), GASValue(false)}).ToNumber(Env.get()), 2.0);
    EXPECT_EQ(Call(snap, "findText", {GASValue(0), S("CD"), GASValue(true)}).ToNumber(Env.get()), -1.0);
    // Missing arguments: undefined, nothing done.
    EXPECT_TRUE(Call(snap, "findText", {GASValue(0), S("c")}).IsUndefined());
    EXPECT_TRUE(Call(snap, "setSelected", {GASValue(0), GASValue(2)}).IsUndefined());
    EXPECT_FALSE(Call(snap, "getSelected", {GASValue(0)}).ToBool(Env.get()));

    Call(snap, "setSelected", {GASValue(1), GASValue(4), GASValue(true)});
    EXPECT_TRUE(Call(snap, "getSelected", {GASValue(3)}).ToBool(Env.get()));
    EXPECT_FALSE(Call(snap, "getSelected", {GASValue(4)}).ToBool(Env.get()));
    EXPECT_EQ(Str(Call(snap, "getSelectedText", {})), "bcd");
    // The selection lives in the characters: a second snapshot sees it.
    const GASValue againValue = Call(Level, "getTextSnapshot", {});
    GASObject* again = againValue.ToObject(Env.get());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Str(Call(again, "getSelectedText", {})), "bcd");

    // Pixels in, twips inside: (12.5, 5) is the third glyph of text 3, (7.5,
    // 55) the second of text 4.
    EXPECT_EQ(Call(snap, "hitTestTextNearPos", {GASValue(12.5), GASValue(5)}).ToNumber(Env.get()), 2.0);
    EXPECT_EQ(Call(snap, "hitTestTextNearPos", {GASValue(7.5), GASValue(55)}).ToNumber(Env.get()), 4.0);
    EXPECT_EQ(Call(snap, "hitTestTextNearPos", {GASValue(7.5), GASValue(30)}).ToNumber(Env.get()), -1.0);

    // The selection draws as rectangles in the select colour, alpha forced.
    Call(snap, "setSelectColor", {GASValue(double(0x00FF0000u))});
    Renderer->Fills.clear();
    Root->Display();
    bool red = false;
    for (const auto& fill : Renderer->Fills) red |= fill.color == 0xFFFF0000u && fill.vertices == 4;
    EXPECT_TRUE(red);

    // Glyph objects: placement in pixels, corners scaled by the height.
    const GASValue runsValue = Call(snap, "getTextRunInfo", {GASValue(1), GASValue(3)});
    GASObject* runs = runsValue.ToObject(Env.get());
    auto* array = dynamic_cast<GASArrayObject*>(runs);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->GetElementCount(), 2);
    GASObject* g = array->ElementAt(0)->ToObject(Env.get());
    ASSERT_NE(g, nullptr);
    auto prop = [&](GASObject* o, const char* name) {
        GASValue v;
        EXPECT_TRUE(o->GetMemberRaw(Env->GetSC(), Env->CreateString(name), &v)) << name;
        return v;
    };
    EXPECT_EQ(prop(g, "indexInRun").ToNumber(Env.get()), 0.0);
    EXPECT_EQ(Str(prop(g, "font")), "Snap");
    EXPECT_EQ(prop(g, "color").ToNumber(Env.get()), double(0xFF112233u));
    EXPECT_EQ(prop(g, "height").ToNumber(Env.get()), 10.0);
    EXPECT_TRUE(prop(g, "selected").ToBool(Env.get()));
    EXPECT_EQ(prop(g, "matrix_a").ToNumber(Env.get()), 1.0);
    EXPECT_EQ(prop(g, "matrix_tx").ToNumber(Env.get()), 5.0);
    // The font's bounds of 1/1024 em sized to 10 px, past the glyph's origin
    // at 5 px.
    auto* text = dynamic_cast<GMvStaticTextCharacter*>(Level->GetCharacterAtDepth(1));
    ASSERT_NE(text, nullptr);
    auto* handle = static_cast<GMvFontHandle*>(text->GetLineBuffer().GetLine(0)->Begin().GetFontHandle());
    ASSERT_TRUE(handle && handle->GetFont());
    GRect<float> b;
    handle->GetFont()->GetGlyphBounds(1, &b);
    EXPECT_NEAR(prop(g, "corner0x").ToNumber(Env.get()), 5.0 + b.Left * 10.0 / 1024.0, 1e-4);
    EXPECT_NEAR(prop(g, "corner1x").ToNumber(Env.get()), 5.0 + b.Right * 10.0 / 1024.0, 1e-4);
    EXPECT_NEAR(prop(g, "corner2y").ToNumber(Env.get()), 0.0 + b.Top * 10.0 / 1024.0, 1e-4);
    EXPECT_EQ(prop(array->ElementAt(1)->ToObject(Env.get()), "indexInRun").ToNumber(Env.get()), 1.0);

    // A method on something that is not a snapshot: undefined.
    GASValue fnValue;
    ASSERT_TRUE(snap->GetMemberRaw(Env->GetSC(), Env->CreateString("getCount"), &fnValue));
    GASValue wrong;
    GASEnvironment logged(Root->GetGlobalContext(), Root.GetPtr(), Level, Log.GetPtr(), 8u);
    fnValue.ToFunction(&logged).Invoke(GASFnCall(&wrong, Level, &logged, 0, logged.GetTopIndex()));
    EXPECT_TRUE(wrong.IsUndefined());
    EXPECT_EQ(CountLogged("Error: Null or invalid 'this' is used for a method of TextSnapshot class."), 1)
        << AllLog();

    // A clip without static text gives an empty snapshot.
    const GASValue clipValue = Call(Level, "createEmptyMovieClip", {S("bare"), GASValue(7)});
    GMvASCharacter* clipCharacter = clipValue.ToASCharacter(Env.get());
    GMvSprite* clip = clipCharacter ? clipCharacter->ToSprite() : nullptr;
    ASSERT_NE(clip, nullptr);
    const GASValue emptyValue = Call(clip, "getTextSnapshot", {});
    GASObject* empty = emptyValue.ToObject(Env.get());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(Call(empty, "getCount", {}).ToNumber(Env.get()), 0.0);
    EXPECT_EQ(Str(Call(empty, "getText", {GASValue(0), GASValue(5)})), "");
}

TEST_F(StaticTextMovieTest, ImportedFontWarnsOnceForEveryInstance)
{
    // The font comes from another movie; two instances of one text use it.
    moviewriter::Writer fonts;
    fonts.Tag(48, moviewriter::DefineFont2Body(SnapFont()));
    fonts.ExportAssets({{2, "Shared"}});
    fonts.ShowFrame();
    fonts.End();
    Add("ui/fonts.swf", moviewriter::SimpleMovie(moviewriter::Signature::FWS, moviewriter::MovieHeader(), fonts.Take()));

    moviewriter::Writer w;
    moviewriter::Writer import;
    import.String("fonts.swf");
    import.U16(1);
    import.U16(5);
    import.String("Shared");
    w.Tag(57, import.Take());
    moviewriter::StaticText t;
    t.id = 3;
    t.xMax = 2000;
    t.yMax = 400;
    moviewriter::TextRun run;
    run.fontId = 5;
    run.height = 200;
    run.color = std::array<uint8_t, 4>{0x11, 0x22, 0x33, 0xFF};
    run.y = 200;
    for (uint32_t g : {0u, 1u, 2u}) run.glyphs.push_back(moviewriter::TextGlyph{g, 100});
    t.runs.push_back(run);
    moviewriter::DefineText(w, t, 33);
    for (uint16_t depth : {1, 2}) {
        moviewriter::Place p;
        p.depth = depth;
        p.hasId = true;
        p.id = 3;
        w.Tag(26, moviewriter::PlaceObject2Body(p));
    }
    w.ShowFrame();
    w.End();
    Add("ui/imports.swf", moviewriter::SimpleMovie(moviewriter::Signature::FWS, moviewriter::MovieHeader(), w.Take()));
    Start("ui/imports.swf");

    for (int depth : {1, 2}) {
        auto* text = dynamic_cast<GMvStaticTextCharacter*>(Level->GetCharacterAtDepth(depth));
        ASSERT_NE(text, nullptr) << depth << AllLog();
        EXPECT_EQ(text->GetLineBuffer().GetSize(), 1u) << depth;
    }
    EXPECT_EQ(CountLogged("Warning: static text uses imported font! FontId = 5, import name = Shared"), 1) << AllLog();
    EXPECT_EQ(CountLogged("undefined font"), 0) << AllLog();
}

TEST_F(StaticTextMovieTest, DrawTextManagerOverAMovieTakesItsFontsAndStates)
{
    // A movie holding only a font whose glyphs advance one em (a missing
    // glyph advances half an em).
    moviewriter::Font2 font = SnapFont();
    for (auto& a : font.advances) a = 1024;
    moviewriter::Writer w;
    w.Tag(48, moviewriter::DefineFont2Body(font));
    w.ShowFrame();
    w.End();
    Add("ui/font.swf", moviewriter::SimpleMovie(moviewriter::Signature::FWS, moviewriter::MovieHeader(), w.Take()));
    Start("ui/font.swf");
    GPtr<GMvDrawTextManager> manager = GPtr<GMvDrawTextManager>::Adopt(new GMvDrawTextManager(Movie.GetPtr()));
    // States not set on the manager are the movie's.
    GPtr<GMvState> opener = GPtr<GMvState>::Adopt(manager->GetStateAddRef(GMvState_FileOpener));
    EXPECT_EQ(opener.GetPtr(), Opener.GetPtr());
    // The movie's embedded font measures: three advances of one em.
    GMvDrawTextManager::TextParams params;
    params.FontName = "Snap";
    params.FontSize = 20;
    const GMvDrawTextManager::Extent e = manager->GetTextExtent("abc", 0, &params);
    EXPECT_FLOAT_EQ(e.first, 3 * 20.0f + 4.0f);
    EXPECT_GE(e.second, 20.0f);
    // A manager of its own states has no such font: half an em each.
    GPtr<GMvDrawTextManager> own =
        GPtr<GMvDrawTextManager>::Adopt(new GMvDrawTextManager(static_cast<GMvMovieDef*>(nullptr)));
    own->SetState(GMvState_Log, Log.GetPtr());
    EXPECT_FLOAT_EQ(own->GetTextExtent("abc", 0, &params).first, 3 * 10.0f + 4.0f);
    EXPECT_EQ(CountLogged("Missing font \"Snap\""), 1) << AllLog();
}
