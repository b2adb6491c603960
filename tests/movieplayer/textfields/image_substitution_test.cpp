// Pictures in a field's text on a running movie: the two script methods
// called with values built here (every warning, the length limit, sizes,
// baselines, ids), the layout of overlapping patterns, and the IMG tags of
// HTML text resolved through the host's image loader or the movie's
// exports. Also link styles driven by two mice through the root.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "movieplayer/builtins/as_bitmap_data.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/shape/shape.h"
#include "movieplayer/tags/tag_loaders.h"
#include "movieplayer/textfields/as_style_sheet.h"
#include "movieplayer/textfields/edit_text_character.h"
#include "movieplayer/textlayout/image_substitutor.h"
#include "tests/movieplayer/textfields/field_movie_fixture.h"
#include "tools/movie/movie_edit_text_writer.h"
#include "tools/movie/movie_font_writer.h"
#include "tools/movie/movie_image_writer.h"
#include "tools/movie/movie_shape_writer.h"

namespace imgsubtest {

// A host image loader that knows one URL and records what it was asked.
class OneImageLoader : public GMvImageLoader {
public:
    GImageInfoBase* LoadImage(const char* url) override
    {
        Urls.push_back(url);
        if (std::string(url) == "imgps://icons/none") return new GImageInfo(static_cast<GTexture*>(nullptr), 0, 0);
        if (std::string(url) != Known) return nullptr;
        return new GImageInfo(static_cast<GTexture*>(nullptr), 24, 12);
    }
    std::string Known = "IMG://icons/star";
    std::vector<std::string> Urls;
};

// The player's side of images: the movie's own exports and the loader.
class MovieHostImages : public GASHostImages {
public:
    GMvResource* GetExportedResource(GMvMovieDefImpl* movieDef, const char* name, GMvResource**) const override
    {
        GMvResourceBindData data;
        if (!movieDef || !movieDef->GetExportedResource(&data, name) || !data.pResource) return nullptr;
        data.pResource->AddRef();
        return data.pResource.GetPtr();
    }
    GMvState* GetImageLoader(GMvMovieRoot*) const override
    {
        if (Loader) Loader->AddRef();
        return Loader.GetPtr();
    }
    GPtr<OneImageLoader> Loader;
};

}  // namespace imgsubtest

class ImageSubstitutionTest : public FieldMovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        Host.Loader = GPtr<imgsubtest::OneImageLoader>::Adopt(new imgsubtest::OneImageLoader);
        Classes.Images = &Host;
        OpenFieldLoader(&Classes);
    }
    void TearDown() override
    {
        CloseMovie();
        Host.Loader = nullptr;
        MovieTest::TearDown();
    }
    static std::vector<uint8_t> FontTag()
    {
        return fieldmovie::BlankFontTag("substfont", " 0123456789:)abcdefghijklmnopqrstuvwxyz");
    }
    // One frame: the exported red square "square" (id 5), the font exported
    // as "notimage", and an HTML field named "field" at depth 1.
    GMvEditTextCharacter* Load()
    {
        moviewriter::Writer w;
        w.Tag(48, FontTag());
        w.Tag(36, moviewriter::SolidLosslessBody(5, 16, 16, 0xFF, 0xFF, 0x00, 0x00));
        w.Tag(56, moviewriter::ExportBody({{5, "square"}, {2, "notimage"}}));
        moviewriter::EditText e;
        e.id = 1;
        e.xMax = 8000;
        e.yMax = 1200;
        e.html = true;
        e.readOnly = true;
        e.hasFont = true;
        e.fontId = 2;
        e.fontHeight = 240;
        e.useOutlines = true;
        moviewriter::DefineEditText(w, e);
        fieldmovie::PlaceCharacter(w, 1, 1, "field");
        w.ShowFrame();
        w.End();
        return FieldAt(PlayFirstFrame("ui/subst.swf", w.Take()), 1);
    }

    GASEnvironment* Env() { return Field->GetASEnvironment(); }
    GASValue Str(const char* s) { return GASValue(Env()->CreateString(s)); }
    GASValue Obj(GASObject* o)
    {
        GASValue v;
        v.SetAsObject(o);
        return v;
    }
    // A BitmapData over an image of w x h pixels without pixels.
    GASValue Bitmap(unsigned w, unsigned h)
    {
        GPtr<GImageInfoBase> info = GPtr<GImageInfoBase>::Adopt(new GImageInfo(static_cast<GTexture*>(nullptr), w, h));
        GPtr<GMvImageResource> image =
            GPtr<GMvImageResource>::Adopt(new GMvImageResource(info.GetPtr(), GMvResourceKey(), 0));
        GPtr<GASBitmapData> bitmap = GPtr<GASBitmapData>::Adopt(new GASBitmapData(Env()));
        bitmap->SetImage(Env(), image.GetPtr(), nullptr);
        return Obj(bitmap.GetPtr());
    }
    // A plain object with the given members.
    GASValue Element(const std::vector<std::pair<const char*, GASValue>>& members)
    {
        GPtr<GASObject> o = GPtr<GASObject>::Adopt(new GASObject(Env()));
        for (const auto& m : members) o->SetMember(Env(), Env()->CreateString(m.first), m.second);
        return Obj(o.GetPtr());
    }
    GASValue Array(const std::vector<GASValue>& values)
    {
        GPtr<GASArrayObject> a = GPtr<GASArrayObject>::Adopt(new GASArrayObject(Env()));
        for (const GASValue& v : values) a->PushBack(v);
        return Obj(a.GetPtr());
    }
    // One native call with this = the field; answers the result.
    GASValue Call(void (*native)(const GASFnCall&), std::vector<GASValue> args, GASObjectInterface* self = nullptr)
    {
        for (size_t i = args.size(); i-- > 0;) Env()->Push(args[i]);
        GASValue result;
        native(GASFnCall(&result, self ? self : Field, Env(), int(args.size()), Env()->GetTopIndex()));
        Env()->Drop(unsigned(args.size()));
        return result;
    }
    GASValue Subst(std::vector<GASValue> args)
    {
        return Call(&GMvEditTextCharacter::SetImageSubstitutions, std::move(args));
    }
    GASValue Update(std::vector<GASValue> args)
    {
        return Call(&GMvEditTextCharacter::UpdateImageSubstitution, std::move(args));
    }
    unsigned Patterns()
    {
        GMvTextImageSubstitutor* s = Field->GetDocument()->GetImageSubstitutor();
        return s ? s->GetSize() : 0;
    }
    std::vector<std::string> Warnings()
    {
        std::vector<std::string> out;
        for (const auto& e : Log->Entries) out.push_back(e.Text);
        Log->Entries.clear();
        return out;
    }
    // What the first line draws: per glyph, its character count and the
    // image it shows (null for a character).
    std::vector<std::pair<unsigned, GMvTextImageDesc*>> FirstLine()
    {
        std::vector<std::pair<unsigned, GMvTextImageDesc*>> out;
        GMvTextDocView* doc = Field->GetDocument();
        doc->ForceReformat();
        const GMvTextLineBuffer::Line* line = doc->GetLineBuffer().GetLine(0);
        if (!line) return out;
        for (GMvTextLineBuffer::GlyphIterator it = line->Begin(); !it.IsFinished(); ++it) {
            const bool image = it.GetGlyph().HasFlag(GMvTextLineBuffer::GlyphEntry::Flag_Image);
            out.push_back({it.GetGlyph().GetLength(), image ? it.GetImage() : nullptr});
        }
        return out;
    }

    imgsubtest::MovieHostImages Host;
    GASScriptClassTable Classes;
    GMvEditTextCharacter* Field = nullptr;
};

TEST_F(ImageSubstitutionTest, EveryWarningNamesTheFieldAndTheElement)
{
    Field = Load();
    ASSERT_NE(Field, nullptr) << AllLog();
    Warnings();
    const std::string bad15 = "abcdefghijklmnop";  // 16 characters
    const struct {
        const char* what;
        GASValue arg;
        std::vector<std::string> warnings;
        unsigned added;
    } rows[] = {
        {"a number", GASValue(3.0),
         {"field.setImageSubstitutions() failed: parameter should be either 'null', object or array\n"}, 0},
        {"a string", Str(":)"),
         {"field.setImageSubstitutions() failed: parameter should be either 'null', object or array\n"}, 0},
        {"a number, no subString, a valid one",
         Array({GASValue(1.0), Element({{"image", Bitmap(8, 8)}}),
                Element({{"subString", Str(":)")}, {"image", Bitmap(8, 8)}})}),
         {"field.setImageSubstitutions() failed for #1 element - subString should be specified\n"}, 1},
        {"16 characters", Element({{"subString", Str(bad15.c_str())}, {"image", Bitmap(8, 8)}}),
         {"field.setImageSubstitutions() failed for #0 element - length of subString should not exceed 15 "
          "characters\n"},
         0},
        {"15 characters", Element({{"subString", Str(bad15.substr(1).c_str())}, {"image", Bitmap(8, 8)}}), {}, 1},
        {"15 characters of two bytes each",
         Element({{"subString", Str("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                                    "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9")},
                  {"image", Bitmap(8, 8)}}),
         {}, 1},
        {"no image", Element({{"subString", Str("x")}}),
         {"field.setImageSubstitutions() failed for #0 element - 'image' is not specified or not a BitmapData\n"}, 0},
        {"an image that is no BitmapData", Element({{"subString", Str("x")}, {"image", Element({})}}),
         {"field.setImageSubstitutions() failed for #0 element - 'image' is not specified or not a BitmapData\n"}, 0},
        {"a zero side", Element({{"subString", Str("x")}, {"image", Bitmap(8, 0)}}),
         {"field.setImageSubstitutions() failed for #0 element - image has one zero dimension\n"}, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(Subst({GASValue::Null()}).GetType(), GASValue::BOOLEAN);
        ASSERT_EQ(Patterns(), 0u);
        const GASValue result = Subst({r.arg});
        EXPECT_EQ(result.GetType(), GASValue::BOOLEAN);
        EXPECT_FALSE(result.ToBool(Env()));
        EXPECT_EQ(Warnings(), r.warnings);
        EXPECT_EQ(Patterns(), r.added);
    }
    // Nothing happens without an argument or when this is no field.
    EXPECT_FALSE(Subst({}).ToBool(Env()));
    GPtr<GASObject> other = GPtr<GASObject>::Adopt(new GASObject(Env()));
    Call(&GMvEditTextCharacter::SetImageSubstitutions, {Element({{"subString", Str("q")}, {"image", Bitmap(8, 8)}})},
         other.GetPtr());
    EXPECT_EQ(Patterns(), 0u);
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(ImageSubstitutionTest, SizesBaselinesAndIds)
{
    Field = Load();
    ASSERT_NE(Field, nullptr) << AllLog();
    // 10 x 8 pixels: 200 x 160 twips.
    Subst({Array({Element({{"subString", Str("a")}, {"image", Bitmap(10, 8)}, {"id", Str("plain")}}),
                  Element({{"subString", Str("b")}, {"image", Bitmap(10, 8)}, {"id", Str("wide")},
                           {"width", GASValue(20.0)}, {"baseLineX", GASValue(2.0)}, {"baseLineY", GASValue(5.0)}})})});
    ASSERT_EQ(Patterns(), 2u);
    GMvTextImageDesc* plain = Field->FindImageSubstitution("plain");
    GMvTextImageDesc* wide = Field->FindImageSubstitution("wide");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(wide, nullptr);
    ASSERT_NE(plain->GetImageShape(), nullptr);
    EXPECT_EQ(plain->ScreenWidth, 200u);
    EXPECT_EQ(plain->ScreenHeight, 160u);
    EXPECT_EQ(plain->BaseLineX, 0);
    EXPECT_EQ(plain->BaseLineY, 140);  // one pixel above the bottom edge
    const GMatrix2D& p = plain->Matrix;
    EXPECT_FLOAT_EQ(p.M[0][0], 1.0f);
    EXPECT_FLOAT_EQ(p.M[0][2], 0.0f);
    EXPECT_FLOAT_EQ(p.M[1][1], 1.0f);
    EXPECT_FLOAT_EQ(p.M[1][2], -140.0f);
    // Twice the width: the first row doubles, translation included.
    const GMatrix2D& m = wide->Matrix;
    EXPECT_EQ(wide->ScreenWidth, 400u);
    EXPECT_EQ(wide->BaseLineX, 40);
    EXPECT_EQ(wide->BaseLineY, 100);
    EXPECT_FLOAT_EQ(m.M[0][0], 2.0f);
    EXPECT_FLOAT_EQ(m.M[0][1], 0.0f);
    EXPECT_FLOAT_EQ(m.M[0][2], -80.0f);
    EXPECT_FLOAT_EQ(m.M[1][0], 0.0f);
    EXPECT_FLOAT_EQ(m.M[1][1], 1.0f);
    EXPECT_FLOAT_EQ(m.M[1][2], -100.0f);

    // Ids differ by letter case; the same id twice names the second image,
    // while both patterns stay.
    Subst({Element({{"subString", Str("c")}, {"image", Bitmap(4, 4)}, {"id", Str("Plain")}})});
    EXPECT_EQ(Field->FindImageSubstitution("plain"), plain);
    GMvTextImageDesc* upper = Field->FindImageSubstitution("Plain");
    ASSERT_NE(upper, nullptr);
    EXPECT_NE(upper, plain);
    Subst({Element({{"subString", Str("d")}, {"image", Bitmap(4, 4)}, {"id", Str("plain")}})});
    GMvTextImageDesc* second = Field->FindImageSubstitution("plain");
    EXPECT_NE(second, plain);
    EXPECT_EQ(Patterns(), 4u);

    // The id alone, or an unknown id, changes nothing.
    EXPECT_FALSE(Update({Str("plain")}).ToBool(Env()));
    EXPECT_FALSE(Update({Str("nobody"), GASValue::Null()}).ToBool(Env()));
    EXPECT_EQ(Patterns(), 4u);
    EXPECT_EQ(Field->FindImageSubstitution("plain"), second);
    // A new bitmap swaps the shape and keeps the old factors.
    GMvShapeWithStyles* oldShape = wide->GetImageShape();
    Update({Str("wide"), Bitmap(30, 30)});
    EXPECT_NE(wide->GetImageShape(), oldShape);
    EXPECT_FLOAT_EQ(wide->Matrix.M[0][0], 2.0f);
    EXPECT_EQ(wide->ScreenWidth, 400u);
    // Null removes the id and every pattern of its image ("d" only; "a"
    // keeps the first image, which no id names any more).
    EXPECT_FALSE(Update({Str("plain"), GASValue::Null()}).ToBool(Env()));
    EXPECT_EQ(Field->FindImageSubstitution("plain"), nullptr);
    EXPECT_EQ(Patterns(), 3u);
    Update({Str("wide"), GASValue()});
    EXPECT_EQ(Patterns(), 2u);
    // Null for the whole list empties everything.
    Subst({GASValue::Null()});
    EXPECT_EQ(Patterns(), 0u);
    EXPECT_EQ(Field->FindImageSubstitution("Plain"), nullptr);
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(ImageSubstitutionTest, ShorterPatternWinsOnTheLine)
{
    Field = Load();
    ASSERT_NE(Field, nullptr) << AllLog();
    Field->SetTextValue("abcd", false, false);
    for (int order = 0; order < 2; ++order) {
        SCOPED_TRACE(order);
        Subst({GASValue::Null()});
        GASValue ab = Element({{"subString", Str("ab")}, {"image", Bitmap(10, 10)}, {"id", Str("ab")}});
        GASValue abc = Element({{"subString", Str("abc")}, {"image", Bitmap(10, 10)}, {"id", Str("abc")}});
        Subst({order == 0 ? Array({ab, abc}) : Array({abc, ab})});
        GMvTextImageDesc* abImage = Field->FindImageSubstitution("ab");
        ASSERT_NE(abImage, nullptr);
        const auto glyphs = FirstLine();
        ASSERT_EQ(glyphs.size(), 4u);  // the image, c, d, the paragraph's end
        EXPECT_EQ(glyphs[0].first, 2u);
        EXPECT_EQ(glyphs[0].second, abImage);
        EXPECT_EQ(glyphs[1].first, 1u);
        EXPECT_EQ(glyphs[1].second, nullptr);
        EXPECT_EQ(glyphs[2].first, 1u);
        EXPECT_EQ(glyphs[2].second, nullptr);
    }
    // Removing the image of ab lets abc match.
    Update({Str("ab"), GASValue::Null()});
    const auto glyphs = FirstLine();
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[0].first, 3u);
    EXPECT_EQ(glyphs[0].second, Field->FindImageSubstitution("abc"));
}

TEST_F(ImageSubstitutionTest, ImageTagsFromTheLoaderAndTheExports)
{
    Field = Load();
    ASSERT_NE(Field, nullptr) << AllLog();
    Warnings();
    struct Row {
        const char* html;
        const char* warning;     // "" for none
        unsigned loaderCalls;
        unsigned w, h;           // the drawn size in twips; 0: no image
        float baselineY;         // the matrix's vertical translation
    };
    const Row rows[] = {
        // Capitals still name a host image; 24 x 12 pixels.
        {"<img src='IMG://icons/star'>", "", 1, 480, 240, -220.0f},
        {"<img src='IMG://icons/star' vspace='3' width='48' height='6'>", "", 1, 960, 120, -(240 - 20 + 60) * 0.5f},
        // A loader without the image: its placeholder (57 x 36) and warning.
        {"<img src='img://unknown'>",
         "Could not load user image \"img://unknown\" - GMvImageLoader failed or not specified\n", 1, 1140, 720,
         -700.0f},
        // Export names: the red square, 16 x 16 pixels.
        {"<img src='square'>", "", 0, 320, 320, -300.0f},
        {"<img src='SQUARE' vspace='2'>", "", 0, 320, 320, -340.0f},
        {"<img src='missing'>", "ProcessImageTags: can't find a resource for export name 'missing'\n", 0, 0, 0, 0},
        {"<img src='notimage'>", "", 0, 0, 0, 0},  // a font: skipped quietly
        {"<img src='imgx://square'>", "ProcessImageTags: can't find a resource for export name 'imgx://square'\n", 0,
         0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.html);
        Host.Loader->Urls.clear();
        GMvStyledText::HTMLImageTagInfoArray tags;
        const std::wstring wide(r.html, r.html + std::strlen(r.html));
        Field->GetDocument()->ParseHtml(wide.c_str(), unsigned(wide.size()), false, &tags);
        ASSERT_EQ(tags.GetSize(), 1u);
        Field->ProcessImageTags(tags);
        const std::vector<std::string> warnings = Warnings();
        // The loader's own warning comes first when it fails.
        ASSERT_FALSE(r.warning[0] != 0 && warnings.empty());
        if (r.warning[0]) {
            EXPECT_EQ(warnings.back(), r.warning);
        } else {
            EXPECT_TRUE(warnings.empty());
        }
        EXPECT_EQ(Host.Loader->Urls.size(), r.loaderCalls);
        GMvTextHTMLImageTagDesc* desc = tags[0].ImageDesc.GetPtr();
        ASSERT_NE(desc, nullptr);
        if (r.w == 0) {
            EXPECT_EQ(desc->GetImageShape(), nullptr);
            continue;
        }
        ASSERT_NE(desc->GetImageShape(), nullptr);
        EXPECT_EQ(desc->ScreenWidth, r.w);
        EXPECT_EQ(desc->ScreenHeight, r.h);
        EXPECT_FLOAT_EQ(desc->Matrix.M[1][2], r.baselineY);
        EXPECT_FLOAT_EQ(desc->Matrix.M[0][2], 0.0f);
    }
    // An image with no pixels is not refused here, and its matrix stays
    // finite: nothing is divided by its zero size.
    GMvStyledText::HTMLImageTagInfoArray tags;
    const std::wstring empty = L"<img src='imgps://icons/none' width='10'>";
    Field->GetDocument()->ParseHtml(empty.c_str(), unsigned(empty.size()), false, &tags);
    ASSERT_EQ(tags.GetSize(), 1u);
    Field->ProcessImageTags(tags);
    EXPECT_TRUE(Warnings().empty());
    GMvTextHTMLImageTagDesc* desc = tags[0].ImageDesc.GetPtr();
    ASSERT_NE(desc->GetImageShape(), nullptr);
    EXPECT_EQ(desc->ScreenWidth, 200u);
    EXPECT_EQ(desc->ScreenHeight, 0u);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_TRUE(std::isfinite(desc->Matrix.M[r][c])) << r << c;
}

TEST_F(ImageSubstitutionTest, HostImageWithoutLoaderDrawsNothing)
{
    Host.Loader = nullptr;
    Field = Load();
    ASSERT_NE(Field, nullptr) << AllLog();
    Warnings();
    // Set as the field's HTML text: the tag is resolved on the way in.
    Field->SetTextValue("a<img src='img://icons/star'>b", true, false);
    EXPECT_EQ(Warnings(), std::vector<std::string>{"ProcessImageTags: can't load the image 'img://icons/star'\n"});
    int images = 0;
    for (const auto& g : FirstLine()) {
        if (!g.second) continue;
        ++images;
        EXPECT_EQ(g.second->GetImageShape(), nullptr);  // the glyph keeps its place, empty
    }
    EXPECT_EQ(images, 1);
    // An exported picture set the same way gets its shape.
    Field->SetTextValue("a<img src='square'>b", true, false);
    EXPECT_TRUE(Warnings().empty());
    bool shown = false;
    for (const auto& g : FirstLine()) shown = shown || (g.second && g.second->GetImageShape());
    EXPECT_TRUE(shown);
}

TEST_F(ImageSubstitutionTest, LinkStylesFollowTwoMiceThroughTheRoot)
{
    Field = Load();
    ASSERT_NE(Field, nullptr) << AllLog();
    Root->SetMouseCursorCount(2);
    GPtr<GASStyleSheetObject> sheet = GPtr<GASStyleSheetObject>::Adopt(new GASStyleSheetObject(Env()));
    const char css[] = "a:link { color: #000002; } a:hover { color: #000003; } a:active { color: #000004; }";
    ASSERT_TRUE(sheet->GetStyles().ParseCSS(css, unsigned(sizeof(css) - 1)));
    Field->SetTextValue("<a href='u'>link</a> plain", true, false);
    Field->SetLinkStyleSheet(sheet.GetPtr());
    ASSERT_EQ(Field->GetUrlZones().size(), 1u);
    Field->GetDocument()->Format();
    auto color = [&]() {
        const GMvTextFormat* tf = nullptr;
        const GMvTextParagraphFormat* pf = nullptr;
        Field->GetDocument()->GetStyledText()->GetTextAndParagraphFormat(&tf, &pf, 1);
        return tf ? int(tf->GetColor() & 0xFFFFFFu) : -1;
    };
    // Glyphs are 120 twips wide; the link covers local x 0-480.
    auto send = [&](unsigned type, float localX, unsigned mouse, unsigned button = 0) {
        GPoint<float> p;
        Field->GetWorldMatrix().Transform(&p, GPoint<float>(localX, 100.0f));
        Root->HandleEvent(GMvEvent::Mouse(type, p.x / 20.0f, p.y / 20.0f, button, mouse));
        Root->Advance(1.0f / 24.0f);
    };
    EXPECT_EQ(color(), 2);
    const struct {
        const char* what;
        unsigned type;
        float x;
        unsigned mouse;
        int color;
    } steps[] = {
        {"mouse 0 over the link", GMvEvent::MouseMove, 130, 0, 3},
        {"mouse 1 over it too", GMvEvent::MouseMove, 250, 1, 3},
        {"mouse 0 onto plain text", GMvEvent::MouseMove, 1000, 0, 3},
        {"mouse 1 presses", GMvEvent::MouseDown, 250, 1, 4},
        // A mouse that moves off a link lets go of it, pressed or not.
        {"mouse 1 leaves pressed", GMvEvent::MouseMove, 1000, 1, 2},
        {"mouse 1 lets go", GMvEvent::MouseUp, 1000, 1, 2},
        {"mouse 0 back over it", GMvEvent::MouseMove, 130, 0, 3},
        {"mouse 0 off the field", GMvEvent::MouseMove, 9000, 0, 2},
    };
    for (const auto& st : steps) {
        send(st.type, st.x, st.mouse);
        EXPECT_EQ(color(), st.color) << st.what;
        EXPECT_EQ(std::string(Field->GetDocument()->GetText().ToCStr()), "link plain") << st.what;
    }
    // Without the style sheet the saved look stays and mice change nothing.
    Field->SetLinkStyleSheet(nullptr);
    send(GMvEvent::MouseMove, 130, 0);
    EXPECT_EQ(color(), 2);
}
