// A line of a real face laid out through the FreeType provider, against
// widths and heights the test takes from FreeType itself.

#include <cmath>
#include <cstring>
#include <fstream>

#include "doc_view_fixture.h"
#include "movieplayer/fonts/font_provider_ft2.h"

namespace {

const char* const LayoutDejaVuPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

}  // namespace

class LayoutFreeTypeTest : public DocViewTest {};

TEST_F(LayoutFreeTypeTest, LineOfDejaVuSansMatchesFreeTypeMetrics)
{
    ASSERT_TRUE(std::ifstream(LayoutDejaVuPath).good()) << "fonts-dejavu-core is not installed (scripts/install-deps.sh installs it)";
    GPtr<GMvFontProviderFT2> ft = GPtr<GMvFontProviderFT2>::Adopt(new GMvFontProviderFT2(nullptr));
    ft->MapFontToFile("DejaVu Sans", 0, LayoutDejaVuPath);
    States->CheckStateChange(nullptr, nullptr, ft.GetPtr(), nullptr);
    GPtr<GMvFontManager> fm = GPtr<GMvFontManager>::Adopt(new GMvFontManager(ResLib->GetWeakLib(), States.GetPtr()));
    GPtr<GMvTextDocView> v = GPtr<GMvTextDocView>::Adopt(new GMvTextDocView(Allocator.GetPtr(), fm.GetPtr(), &Log));
    v->SetViewRect(GRect<float>(0, 0, 100000, 5000));
    GMvTextFormat tf(Heap);
    tf.SetFontList("DejaVu Sans");
    tf.SetFontSize(20.0f);
    v->SetDefaultTextFormat(tf);
    const wchar_t* const text = L"Quick brown fox, 0123 jumps!";
    v->SetText(text);
    ASSERT_EQ(v->GetLinesCount(), 1u);
    EXPECT_TRUE(Log.Lines.empty()) << Log.Lines[0];

    // The reference: unhinted advances at a 1024-pixel em, as whole units.
    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(lib, LayoutDejaVuPath, 0, &face), 0);
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 1024, 1024), 0);
    const double scale = 20.0 * 20.0 / 1024.0;
    long width = 0;
    for (const wchar_t* p = text; *p; ++p) {
        ASSERT_EQ(FT_Load_Char(face, FT_ULong(*p), FT_LOAD_NO_HINTING), 0);
        const long units = (face->glyph->metrics.horiAdvance + 32) >> 6;
        // Each advance counts in whole twips, cut toward zero.
        width += long(std::trunc(double(float(float(units) * float(scale)))));
    }
    const float upem = float(face->units_per_EM);
    const float ascent = float(face->ascender) * 1024.0f / upem * float(scale);
    const float descent = -float(face->descender) * 1024.0f / upem * float(scale);
    const long height = long(std::trunc(double(ascent + descent)));
    FT_Done_Face(face);
    FT_Done_FreeType(lib);

    const GMvTextLineBuffer::Line* line = v->GetLineBuffer().GetLine(0);
    EXPECT_EQ(long(line->GetWidth()), width);
    EXPECT_EQ(long(line->GetHeight()), height);
    EXPECT_EQ(v->GetTextWidth(), float(width));
}
