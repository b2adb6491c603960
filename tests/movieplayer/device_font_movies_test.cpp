// Device fonts that movies name and the font map does not list ("Times New
// Roman", the default of TextFormat, "Arial", "Courier New") through the
// player's set-up: they resolve through the system's font matcher to an
// installed face of the same kind and measure as that face does, where they
// used to get the empty font. The project's own name keeps the shipped face.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/loader/mem_opener.h"
#include "movieplayer/movie/headless_run.h"
#include "movieplayer/player_setup.h"
#include "support/swf_asm.h"

namespace {

const char* const SerifFile = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const char* const SansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int TextPx = 20;

// The width of text in the face at TextPx pixels, from FreeType's unhinted
// advances.
double FreeTypeWidth(const char* file, const std::string& text)
{
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib)) return -1;
    FT_Face face = nullptr;
    double width = -1;
    if (FT_New_Face(lib, file, 0, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, TextPx) == 0) {
        width = 0;
        for (char c : text) {
            if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_NO_HINTING) != 0) width = -1e9;
            width += double(face->glyph->linearHoriAdvance) / 65536.0;
        }
    }
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return width;
}

// A field made by script in the font, TextPx high; traces the width of each
// text shown in it.
swfasm::Bytes WidthsMovie(const std::string& font, const std::vector<std::string>& texts)
{
    std::string code =
        "push 100, 500, 0, 0, 1, 'f', 6, '_root'; getvariable; push 'createTextField'; callmethod; pop\n"
        "push 0, 'TextFormat'; newobject; storeregister 1; pop\n"
        "push r1, 'font', '" + font + "'; setmember\n"
        "push r1, 'size', " + std::to_string(TextPx) + "; setmember\n";
    for (const std::string& text : texts)
        code += "push 'f'; getvariable; push 'text', '" + text + "'; setmember\n"
                "push r1, 1, 'f'; getvariable; push 'setTextFormat'; callmethod; pop\n"
                "push 'f'; getvariable; push 'textWidth'; getmember; trace\n";
    return swfasm::ProgramMovie(code);
}

// Answers every family with one face and keeps the names asked.
class OneFaceMatcher : public GMvSystemFontMatcher {
public:
    bool Match(const char* family, bool bold, bool italic, GMvSystemFontFace* out) override
    {
        Asked.push_back(std::string(family) + (bold ? " bold" : "") + (italic ? " italic" : ""));
        out->File = SerifFile;
        out->FaceIndex = 0;
        out->Bold = out->Italic = false;
        return true;
    }
    std::vector<std::string> Asked;
};

class DeviceFonts : public GameHeapTest {
protected:
    void TearDown() override
    {
        Loader.reset();
        GameHeapTest::TearDown();
    }
    // The widths traced, as numbers.
    std::vector<double> Widths(GMvPlayerConfig config, const swfasm::Bytes& movie,
                               std::vector<std::string>* errors = nullptr)
    {
        GPtr<moviefixture::MemOpener> opener = GPtr<moviefixture::MemOpener>::Adopt(new moviefixture::MemOpener);
        opener->Files["m.swf"] = movie;
        config.Opener = GPtr<GMvFileOpenerBase>(opener.GetPtr());
        Loader = GMvCreatePlayerLoader(config);
        std::vector<double> widths;
        EXPECT_TRUE(Loader);
        if (!Loader) return widths;
        GMvHeadlessRunParams params;
        params.OnTrace = [&widths](const char* line) { widths.push_back(std::atof(line)); };
        if (errors) params.OnError = [errors](const char* line) { errors->push_back(line); };
        EXPECT_TRUE(GMvRunHeadless(Loader.get(), "m.swf", params));
        Loader.reset();
        return widths;
    }
    std::unique_ptr<GMvPlayerLoader> Loader;
};

// A name the map does not list is asked of the matcher once, and the text
// measures as the face it gave.
TEST_F(DeviceFonts, UnlistedNamesMeasureInTheMatchedFace)
{
    auto matcher = std::make_shared<OneFaceMatcher>();
    GMvPlayerConfig config;
    config.FontMatcher = matcher;
    const std::vector<std::string> texts = {"iiiiiiii", "WWWWWWWW", "Hello"};
    const std::vector<double> widths = Widths(config, WidthsMovie("Times New Roman", texts));
    ASSERT_EQ(widths.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_NEAR(widths[i], FreeTypeWidth(SerifFile, texts[i]), 1.5) << texts[i];
    EXPECT_EQ(matcher->Asked, std::vector<std::string>{"Times New Roman"});
}

// The project's own font name keeps the shipped face; the matcher is not
// asked for it.
TEST_F(DeviceFonts, TheProjectsNameKeepsTheShippedFace)
{
    auto matcher = std::make_shared<OneFaceMatcher>();
    GMvPlayerConfig config;
    config.FontMatcher = matcher;
    const std::vector<double> widths = Widths(config, WidthsMovie("UIFont", {"Hello"}));
    ASSERT_EQ(widths.size(), 1u);
    EXPECT_NEAR(widths[0], FreeTypeWidth(SansFile, "Hello"), 1.5);
    for (const std::string& name : matcher->Asked) {
        EXPECT_NE(name, "UIFont");
        EXPECT_NE(name, "DejaVu Sans");
    }
}

// A DefineFont2 that only names a face: no glyphs, and the tag ends before
// the code table offset (or holds it). Either is a valid font, and a field
// in it draws in the face the name resolves to.
TEST_F(DeviceFonts, FontTagsThatOnlyNameAFaceAreValid)
{
    for (const bool withOffset : {false, true}) {
        SCOPED_TRACE(withOffset);
        swfasm::Bytes font;
        swfasm::U16(font, 2);
        swfasm::U8(font, 0);  // flags
        swfasm::U8(font, 0);  // language
        const std::string name = "Times New Roman";
        swfasm::U8(font, uint8_t(name.size()));
        font.insert(font.end(), name.begin(), name.end());
        swfasm::U16(font, 0);  // glyphs
        if (withOffset) swfasm::U16(font, 2);
        swfasm::Bytes field;
        swfasm::U16(field, 1);
        const swfasm::Bytes bounds = swfasm::Rect(0, 10000, 0, 600);
        field.insert(field.end(), bounds.begin(), bounds.end());
        swfasm::U8(field, 0x81);  // text, font
        swfasm::U8(field, 0x00);
        swfasm::U16(field, 2);
        swfasm::U16(field, TextPx * 20);
        swfasm::Str(field, "");
        swfasm::Str(field, "WWWWWWWW");
        swfasm::Movie m(8);
        m.Tag(48, font);
        m.Tag(37, field);
        m.Place(1, 1, "f");
        m.Actions("push 'f'; getvariable; push 'textWidth'; getmember; trace");
        m.ShowFrame();
        ASSERT_EQ(m.AsmError, "");
        GMvPlayerConfig config;
        config.FontMatcher = std::make_shared<OneFaceMatcher>();
        std::vector<std::string> errors;
        const std::vector<double> widths = Widths(config, m.Finish(), &errors);
        for (const std::string& e : errors) EXPECT_EQ(e.find("Corrupted"), std::string::npos) << e;
        ASSERT_EQ(widths.size(), 1u);
        EXPECT_NEAR(widths[0], FreeTypeWidth(SerifFile, "WWWWWWWW"), 1.5);
    }
}

// With the system's own matcher each name gets a face of its kind: a
// monospaced face for the typewriter names, proportional ones that differ
// between serif and sans for the others; none measures as the empty font,
// whose every glyph is half an em.
TEST_F(DeviceFonts, TheSystemMatcherKeepsTheKindOfFace)
{
    struct Row {
        const char* font;
        bool mono;
    };
    const Row rows[] = {{"Times New Roman", false}, {"Arial", false},   {"Noto Sans", false},
                        {"Courier New", true},      {"_typewriter", true}, {"_serif", false}};
    std::vector<std::vector<double>> all;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.font);
        const std::vector<double> w = Widths(GMvPlayerConfig(), WidthsMovie(row.font, {"iiiiiiii", "WWWWWWWW"}));
        ASSERT_EQ(w.size(), 2u);
        const double empty = 8 * TextPx / 2.0;
        EXPECT_FALSE(std::abs(w[0] - empty) < 1 && std::abs(w[1] - empty) < 1) << w[0] << " " << w[1];
        if (row.mono)
            EXPECT_NEAR(w[0], w[1], 1.0);
        else
            EXPECT_GT(w[1], 2 * w[0]);
        all.push_back(w);
    }
    // The serif and the sans face differ.
    EXPECT_NE(all[0], all[1]);
}

}  // namespace
