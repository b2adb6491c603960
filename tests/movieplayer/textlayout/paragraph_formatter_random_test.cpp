// Random texts, widths, formats and line hooks: whatever the hook answers,
// the lines cover every character once, in order, and stack downwards.

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "doc_view_fixture.h"
#include "movieplayer/textlayout/text_editor_kit.h"

namespace {

// Answers the hook at random: no change, another break (anywhere, even
// outside the line) and sometimes a hyphen.
class RandomHook : public GMvTextDocView::DocumentListener {
public:
    explicit RandomHook(uint32_t seed) : DocumentListener(Mask_OnLineFormat), Rng(seed) {}
    bool View_OnLineFormat(GMvTextDocView&, GMvTextDocView::LineFormatDesc& d) override
    {
        ++Calls;
        switch (Rng() % 4) {
        case 0: return false;
        case 1: return true;
        default:
            d.BreakPoint = unsigned(Rng() % (d.LineCharCount + 3));
            d.InsertHyphen = (Rng() % 2) != 0;
            return true;
        }
    }
    std::mt19937 Rng;
    unsigned Calls = 0;
};

}  // namespace

class FormatterRandomTest : public DocViewTest {};

TEST_F(FormatterRandomTest, LinesCoverTheTextWhateverTheHookSays)
{
    const wchar_t alphabet[] = {L'a', L'b', L'W', L' ', L' ', L'-', L'\n', L'\t', 0x4e00, 0x3002,
                                0x300c, 0xa0, L'~', L':', L')', 0x3000};
    GPtr<GMvTextImageDesc> img = GPtr<GMvTextImageDesc>::Adopt(new GMvTextImageDesc);
    img->ScreenWidth = 900;
    img->ScreenHeight = 300;
    GMvTextImageSubstitutor::Element smiley;
    ASSERT_TRUE(smiley.Set(L":)", 2, img.GetPtr()));
    unsigned hookCalls = 0;
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        std::mt19937 rng(seed);
        std::wstring text;
        const unsigned n = rng() % 120;
        for (unsigned i = 0; i < n; ++i) text += alphabet[rng() % (sizeof(alphabet) / sizeof(alphabet[0]))];
        const float width = float(int(rng() % 6000) - 100);
        uint8_t options = GMvTextDocView::Flags_Multiline;
        if (rng() % 4) options |= GMvTextDocView::Flags_WordWrap;
        if (rng() % 5 == 0) options |= GMvTextDocView::Flags_Password;
        GMvTextDocView* v = MakeView(width, 3000, options);
        if (rng() % 3 == 0) v->CreateImageSubstitutor()->AddImageDesc(smiley);
        GPtr<RandomHook> hook = GPtr<RandomHook>::Adopt(new RandomHook(seed));
        if (rng() % 2) v->SetDocumentListener(hook.GetPtr());
        v->SetText(text.c_str(), unsigned(text.size()));
        GMvTextParagraphFormat pf;
        pf.SetBullet(rng() % 3 == 0);
        pf.SetAlignment(GMvTextParagraphFormat::AlignType(rng() % 4));
        pf.SetIndent(int16_t(int(rng() % 40) - 10));
        v->SetParagraphFormat(pf);

        const std::vector<LineView> lines = Lines(v);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        ASSERT_FALSE(lines.empty());
        unsigned next = 0;
        int y = 0;
        for (const LineView& l : lines) {
            EXPECT_EQ(l.Pos, next);
            EXPECT_GE(l.Y, y);
            next = l.Pos + l.Length;
            y = l.Y;
        }
        EXPECT_EQ(next, v->GetLength());
        hookCalls += hook->Calls;
        Views.clear();
    }
    EXPECT_GT(hookCalls, 0u);
}

TEST_F(FormatterRandomTest, PartialPassesEqualAFreshLayout)
{
    const wchar_t alphabet[] = {L'a', L'b', L'W', L' ', L'-', L'\n', L'\n', 0x4e00};
    const unsigned letters = sizeof(alphabet) / sizeof(alphabet[0]);
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        std::wstring text;
        for (unsigned i = 0, n = 20 + rng() % 80; i < n; ++i) text += alphabet[rng() % letters];
        const uint8_t options = GMvTextDocView::Flags_Multiline | GMvTextDocView::Flags_WordWrap;
        GMvTextDocView* v = MakeView(2600, 3000, options);
        GMvTextEditorKit::CreateFor(*v);
        v->SetText(text.c_str(), unsigned(text.size()));
        GMvTextParagraphFormat pf;
        pf.SetLeftMargin(uint16_t(rng() % 30));
        pf.SetIndent(int16_t(rng() % 30));
        v->SetParagraphFormat(pf);
        v->ForceReformat();
        for (int edit = 0; edit < 8; ++edit) {
            const unsigned len = v->GetLength();
            const unsigned at = len ? unsigned(rng() % (len + 1)) : 0;
            switch (rng() % 3) {
            case 0: {
                GMvTextDocView::InsertCharCommand c{at, alphabet[rng() % letters]};
                v->EditCommand(GMvTextDocView::Cmd_InsertChar, &c);
                break;
            }
            case 1: {
                GMvTextDocView::DeleteTextCommand c{at, at + unsigned(rng() % 6)};
                v->EditCommand(GMvTextDocView::Cmd_DeleteText, &c);
                break;
            }
            default: {
                // Not a backspace: at a paragraph's start it clears the indent,
                // which the fresh layout would not know of.
                GMvTextDocView::DeleteCharCommand c{at};
                v->EditCommand(GMvTextDocView::Cmd_DeleteChar, &c);
                break;
            }
            }
            const std::vector<LineView> got = Lines(v);
            GMvTextDocView* fresh = MakeView(2600, 3000, options);
            GMvTextEditorKit::CreateFor(*fresh);
            const GString now = v->GetText();
            fresh->SetText(now.ToCStr());
            fresh->SetParagraphFormat(pf);
            const std::vector<LineView> want = Lines(fresh);
            SCOPED_TRACE(testing::Message() << "seed " << seed << " edit " << edit);
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].Pos, want[i].Pos) << i;
                EXPECT_EQ(got[i].Length, want[i].Length) << i;
                EXPECT_EQ(got[i].Y, want[i].Y) << i;
                EXPECT_EQ(got[i].X, want[i].X) << i;
                EXPECT_EQ(got[i].Width, want[i].Width) << i;
                EXPECT_EQ(got[i].Advances, want[i].Advances) << i;
            }
            EXPECT_EQ(v->GetTextHeight(), fresh->GetTextHeight());
            EXPECT_EQ(v->GetTextWidth(), fresh->GetTextWidth());
        }
        Views.clear();
    }
}

// One view laid out again and again with short texts, a long one and short
// ones again (its line scratch kept, then dropped, then grown anew) lays
// every glyph out exactly as a fresh view does.
TEST_F(FormatterRandomTest, AViewLaidOutAgainEqualsAFreshViewGlyphForGlyph)
{
    const wchar_t alphabet[] = {L'a', L'b', L'W', L' ', L'-', L'\n', 0x4e00, L'x'};
    const unsigned letters = sizeof(alphabet) / sizeof(alphabet[0]);
    const uint8_t options = GMvTextDocView::Flags_Multiline | GMvTextDocView::Flags_WordWrap;
    std::mt19937 rng(7);
    GMvTextDocView* reused = MakeView(2600, 3000, options);
    const unsigned lengths[] = {5, 40, 1, 900, 3, 60, 2000, 12, 0, 7};
    for (unsigned pass = 0; pass < sizeof(lengths) / sizeof(lengths[0]); ++pass) {
        std::wstring text;
        for (unsigned i = 0; i < lengths[pass]; ++i) text += alphabet[rng() % letters];
        // Coloured runs give the lines format data as well as glyphs.
        const unsigned runStart = text.empty() ? 0 : unsigned(rng() % text.size());
        GMvTextFormat red(Heap);
        red.SetColor(0xFF0000);
        GMvTextDocView* fresh = MakeView(2600, 3000, options);
        for (GMvTextDocView* v : {reused, fresh}) {
            v->SetText(text.c_str(), unsigned(text.size()));
            v->SetTextFormat(red, runStart, runStart + 4);
        }
        SCOPED_TRACE(testing::Message() << "pass " << pass << ", " << text.size() << " characters");
        const std::vector<LineView> got = Lines(reused), want = Lines(fresh);
        ASSERT_EQ(got.size(), want.size());
        const GMvTextLineBuffer &a = reused->GetLineBuffer(), &b = fresh->GetLineBuffer();
        for (unsigned i = 0; i < a.GetSize(); ++i) {
            const GMvTextLineBuffer::Line *la = a.GetLine(i), *lb = b.GetLine(i);
            EXPECT_EQ(la->GetTextPos(), lb->GetTextPos()) << i;
            EXPECT_EQ(la->GetTextLength(), lb->GetTextLength()) << i;
            EXPECT_EQ(la->GetWidth(), lb->GetWidth()) << i;
            ASSERT_EQ(la->GetNumGlyphs(), lb->GetNumGlyphs()) << i;
            EXPECT_EQ(std::memcmp(la->GetGlyphs(), lb->GetGlyphs(),
                                  la->GetNumGlyphs() * sizeof(GMvTextLineBuffer::GlyphEntry)),
                      0)
                << "glyphs of line " << i;
            ASSERT_EQ(la->GetFormatDataCapacity(), lb->GetFormatDataCapacity()) << i;
            // A colour fills the low half of its slot; a font handle's low half names it too.
            for (unsigned d = 0; d < la->GetFormatDataCapacity(); ++d)
                EXPECT_EQ(la->GetFormatData()[d].ColorV, lb->GetFormatData()[d].ColorV) << i << ":" << d;
        }
        Views.pop_back();
    }
}
