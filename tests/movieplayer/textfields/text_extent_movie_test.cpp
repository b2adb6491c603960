// TextFormat.getTextExtent inside a real movie root: the temporary view over
// the root's text allocator and the level's font manager, the gutters, the
// version rule for wrapping, and the ascent and descent against the metrics
// FreeType reads from the same face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "movieplayer/binding/movie_fixture.h"
#include "movieplayer/builtins/builtin_classes.h"
#include "movieplayer/fonts/font_provider_ft2.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/textfields/as_text_format.h"

namespace {

const char* const ExtentFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

const GASScriptClassTable& ExtentClassTable()
{
    static const GASScriptClassTable table = [] {
        GASScriptClassTable t;
        GMvRegisterBuiltinClasses(t);
        GMvRegisterTextFormatClass(t);
        return t;
    }();
    return table;
}

// Ascent and descent of the face in a 1024-unit em, read by FreeType itself.
struct FaceMetrics {
    double Ascent = 0, Descent = 0;
    double AdvanceSum(const char* text, unsigned pixels) const
    {
        double sum = 0;
        FT_Library lib = nullptr;
        FT_Face face = nullptr;
        if (FT_Init_FreeType(&lib) != 0) return -1;
        if (FT_New_Face(lib, ExtentFontPath, 0, &face) == 0 && FT_Set_Pixel_Sizes(face, pixels, pixels) == 0) {
            for (const char* c = text; *c; ++c)
                if (FT_Load_Char(face, FT_ULong(*c), FT_LOAD_NO_HINTING) == 0)
                    sum += double(face->glyph->linearHoriAdvance) / 65536.0;
        }
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(lib);
        return sum;
    }
};

FaceMetrics ReadFaceMetrics()
{
    FaceMetrics m;
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return m;
    if (FT_New_Face(lib, ExtentFontPath, 0, &face) == 0) {
        const double units = face->units_per_EM;
        m.Ascent = double(face->ascender) * 1024.0 / units;
        m.Descent = -double(face->descender) * 1024.0 / units;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return m;
}

}  // namespace

class TextExtentMovieTest : public moviefixture::MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        ASSERT_TRUE(std::ifstream(ExtentFontPath).good()) << "fonts-dejavu-core is not installed";
        Fonts = GPtr<GMvFontProviderFT2>::Adopt(new GMvFontProviderFT2(nullptr));
        Fonts->MapFontToFile("DejaVu Sans", 0, ExtentFontPath);
        Impl->SetState(GMvState_FontProvider, Fonts.GetPtr());
        GMvInstallMovieInstances(Impl.GetPtr(), &ExtentClassTable());
        Add("ui/extent.swf", moviefixture::Tags().ShowFrame().Movie(moviewriter::Signature::FWS));
        Movie = Create("ui/extent.swf");
        ASSERT_NE(Movie.GetPtr(), nullptr) << AllLog();
        GMvMovieDef::MemoryParams params;
        Root = GStaticPtrCast<GMvMovieRoot>(Movie->CreateInstance(params, false));
        ASSERT_NE(Root.GetPtr(), nullptr);
        Root->Advance(0.0f);  // the root takes up its font states
        ASSERT_NE(Root->GetLevelMovie(0), nullptr);
    }
    void TearDown() override
    {
        Envs.clear();
        Root = nullptr;
        Movie = nullptr;
        Fonts = nullptr;
        MovieTest::TearDown();
    }
    // An environment of the given version on level 0.
    GASEnvironment* Env(unsigned version)
    {
        Envs.push_back(std::make_unique<GASEnvironment>(Root->GetGlobalContext(), Root.GetPtr(),
                                                        Root->GetLevelMovie(0), nullptr, version));
        return Envs.back().get();
    }
    GASString N(GASEnvironment* env, const char* s) { return env->CreateString(s); }
    GPtr<GASObject> MakeFormat(GASEnvironment* env, const char* font, int size)
    {
        GASValue ctor;
        GASObject* global = Root->GetGlobalContext()->GetGlobal();
        EXPECT_TRUE(global->GetMemberRaw(env->GetSC(), "TextFormat", &ctor));
        GASFunctionObject* f = ctor.ToFunction(env).Function;
        if (!f) return nullptr;
        GPtr<GASObject> tf = GPtr<GASObject>::Adopt(f->CreateNewObject(env));
        if (font) tf->SetMember(env, N(env, "font"), GASValue(N(env, font)));
        tf->SetMember(env, N(env, "size"), GASValue(size));
        return tf;
    }
    // tf.getTextExtent(args...) as the interpreter calls it.
    GASValue Extent(GASEnvironment* env, GASObject* tf, std::vector<GASValue> args)
    {
        GASValue method;
        tf->GetMember(env, N(env, "getTextExtent"), &method);
        GASFunctionObject* f = method.ToFunction(env).Function;
        if (!f) return GASValue();
        for (size_t i = args.size(); i-- > 0;) env->Push(args[i]);
        GASValue result;
        f->Invoke(GASFnCall(&result, tf, env, int(args.size()), env->GetTopIndex()));
        env->Drop(unsigned(args.size()));
        return result;
    }
    double Num(GASEnvironment* env, const GASValue& obj, const char* name)
    {
        GASObject* o = obj.ToObject(env);
        GASValue v;
        if (!o || !o->GetMemberRaw(env->GetSC(), name, &v)) return std::nan("");
        return v.ToNumber(env);
    }

    GPtr<GMvFontProviderFT2> Fonts;
    GPtr<GMvMovieDefImpl> Movie;
    GPtr<GMvMovieRoot> Root;
    std::vector<std::unique_ptr<GASEnvironment>> Envs;
};

TEST_F(TextExtentMovieTest, GuttersAndMetricsWithAndWithoutAFont)
{
    const FaceMetrics face = ReadFaceMetrics();
    ASSERT_GT(face.Ascent, 0.0);
    struct Row {
        const char* Font;  // null: the default font list, which nothing here supplies
        int Size;
        double Ascent, Descent;
    };
    const auto trunc = [](double a, int px) { return std::trunc(a * px * 20.0 / 1024.0 / 20.0); };
    const Row rows[] = {
        {nullptr, 12, 11, 0},
        {"NoSuchFace", 12, 11, 0},
        {"NoSuchFace", 40, 37, 0},
        {"DejaVu Sans", 12, trunc(face.Ascent, 12), trunc(face.Descent, 12)},
        {"DejaVu Sans", 24, trunc(face.Ascent, 24), trunc(face.Descent, 24)},
        {"DejaVu Sans", 37, trunc(face.Ascent, 37), trunc(face.Descent, 37)},
        {"NoSuchFace,DejaVu Sans", 100, trunc(face.Ascent, 100), trunc(face.Descent, 100)},
    };
    GASEnvironment* env = Env(8);
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.Font ? r.Font : "default") + " " + std::to_string(r.Size));
        GPtr<GASObject> tf = MakeFormat(env, r.Font, r.Size);
        ASSERT_NE(tf.GetPtr(), nullptr);
        const GASValue e = Extent(env, tf.GetPtr(), {GASValue(N(env, "Hg"))});
        ASSERT_TRUE(e.ToObject(env) != nullptr);
        EXPECT_EQ(Num(env, e, "ascent"), r.Ascent);
        EXPECT_EQ(Num(env, e, "descent"), r.Descent);
        EXPECT_EQ(Num(env, e, "textFieldWidth"), Num(env, e, "width") + 4.0);
        EXPECT_EQ(Num(env, e, "textFieldHeight"), Num(env, e, "height") + 4.0);
        EXPECT_GT(Num(env, e, "height"), 0.0);
    }
    // The measured width is the face's own advances.
    GPtr<GASObject> tf = MakeFormat(env, "DejaVu Sans", 24);
    const GASValue e = Extent(env, tf.GetPtr(), {GASValue(N(env, "Hg"))});
    EXPECT_NEAR(Num(env, e, "width"), face.AdvanceSum("Hg", 24), 1.0);
    // The result holds these six and nothing else.
    class Names : public GASObjectInterface::MemberVisitor {
    public:
        void Visit(const GASString& name, const GASValue&, uint8_t) override { List.emplace_back(name.ToCStr()); }
        std::vector<std::string> List;
    } names;
    e.ToObject(env)->VisitMembers(env->GetSC(), &names, 0);
    std::sort(names.List.begin(), names.List.end());
    EXPECT_EQ(names.List, (std::vector<std::string>{"ascent", "descent", "height", "textFieldHeight",
                                                    "textFieldWidth", "width"}));
}

TEST_F(TextExtentMovieTest, WidthWrapsFromVersionSeven)
{
    const char* const text = "several words that make a long line of text";
    struct Row {
        unsigned Version;
        bool WithWidth;
        bool Wraps;
    };
    const Row rows[] = {{6, true, false}, {7, true, true}, {8, true, true}, {7, false, false}};
    GASEnvironment* base = Env(8);
    GPtr<GASObject> tf = MakeFormat(base, "DejaVu Sans", 12);
    const GASValue line = Extent(base, tf.GetPtr(), {GASValue(N(base, "several"))});
    const double lineHeight = Num(base, line, "height");
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.Version) + (r.WithWidth ? " with width" : ""));
        GASEnvironment* env = Env(r.Version);
        std::vector<GASValue> args = {GASValue(N(env, text))};
        if (r.WithWidth) args.push_back(GASValue(120));
        const GASValue e = Extent(env, tf.GetPtr(), args);
        if (r.Wraps) {
            EXPECT_GT(Num(env, e, "height"), lineHeight);
            EXPECT_LE(Num(env, e, "width"), 120.0);
        } else {
            EXPECT_EQ(Num(env, e, "height"), lineHeight);
            EXPECT_GT(Num(env, e, "width"), 120.0);
        }
    }
}
