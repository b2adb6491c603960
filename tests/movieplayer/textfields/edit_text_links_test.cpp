// Link helpers of text fields: the "asfunction:" parser and its identifier
// rule, the HTML escape for text from outside the movie, and the link zones
// checked against a character-by-character scan.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "movieplayer/movie/movie_root.h"
#include "movieplayer/textfields/edit_text_character.h"
#include "movieplayer/textfields/edit_text_links.h"
#include "movieplayer/textlayout/css.h"
#include "movieplayer/textlayout/styled_text.h"
#include "movieplayer/textlayout/text_fixture.h"

TEST(EditTextAsFunctionLink, ParsesOnlyPlainFunctionNames)
{
    struct Row {
        const char* url;
        GMvAsFunctionLinkKind kind;
        const char* name;
        bool hasArg;
        const char* arg;
    };
    const Row rows[] = {
        {"asfunction:show,a,b", Link_Call, "show", true, "a,b"},  // only the first comma splits
        {"ASFunction:show,x", Link_Call, "show", true, "x"},
        {"asfunction:$go_2", Link_Call, "$go_2", false, ""},
        {"asfunction:show,", Link_Call, "show", true, ""},
        {"http://example.invalid/", Link_NotAsFunction, "", false, ""},
        {"asfunctio", Link_NotAsFunction, "", false, ""},
        {"", Link_NotAsFunction, "", false, ""},
        // Anything that could reach past the parent clip is refused.
        {"asfunction:_root.wipe,x", Link_Rejected, "_root.wipe", true, "x"},
        {"asfunction:_parent/wipe", Link_Rejected, "_parent/wipe", false, ""},
        {"asfunction:eval(x)", Link_Rejected, "eval(x)", false, ""},
        {"asfunction:2go", Link_Rejected, "2go", false, ""},
        {"asfunction: go", Link_Rejected, " go", false, ""},
        {"asfunction:", Link_Rejected, "", false, ""},
        {"asfunction:,x", Link_Rejected, "", true, "x"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.url);
        const GMvAsFunctionLink link = GMvParseAsFunctionLink(r.url);
        EXPECT_EQ(link.Kind, r.kind);
        if (r.kind == Link_NotAsFunction) continue;
        EXPECT_EQ(link.Name, r.name);
        EXPECT_EQ(link.HasArgument, r.hasArg);
        EXPECT_EQ(link.Argument, r.arg);
    }
    EXPECT_EQ(GMvParseAsFunctionLink(nullptr).Kind, Link_NotAsFunction);
}

TEST(EditTextEscapeHtml, EscapesTheFiveMarkupCharacters)
{
    EXPECT_EQ(GMvEditTextEscapeHtml("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&apos;");
    EXPECT_EQ(GMvEditTextEscapeHtml("plain"), "plain");
    EXPECT_EQ(GMvEditTextEscapeHtml(nullptr), "");
}

class EditTextLinkZoneTest : public TextHeapTest {
protected:
    void SetUp() override
    {
        TextHeapTest::SetUp();
        Root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
        Def = GPtr<GMvEditTextCharacterDef>::Adopt(new GMvEditTextCharacterDef());
        Def->Flags = GMvEditTextCharacterDef::Flags_Html | GMvEditTextCharacterDef::Flags_ReadOnly;
        Def->TextRect = GRect<float>(0, 0, 4000, 400);
        Def->TextHeight = 240;
        Field = GPtr<GMvEditTextCharacter>::Adopt(
            new GMvEditTextCharacter(Def.GetPtr(), nullptr, Root.GetPtr(), nullptr, 3));
    }
    void TearDown() override
    {
        Field = nullptr;
        Def = nullptr;
        Root = nullptr;
        TextHeapTest::TearDown();
    }
    // Zones by brute force: maximal stretches of characters with one URL.
    std::vector<std::pair<GRange, std::string>> Scan()
    {
        std::vector<std::pair<GRange, std::string>> out;
        GMvStyledText* text = Field->GetDocument()->GetStyledText();
        const unsigned n = text->GetLength();
        for (unsigned i = 0; i < n; ++i) {
            const GMvTextFormat* tf = nullptr;
            const GMvTextParagraphFormat* pf = nullptr;
            std::string url;
            if (text->GetTextAndParagraphFormat(&tf, &pf, i) && tf && tf->IsUrlSet()) url = tf->GetUrl().ToCStr();
            if (url.empty()) continue;
            if (!out.empty() && out.back().first.NextIndex() == int(i) && out.back().second == url)
                ++out.back().first.Length;
            else
                out.push_back({GRange(int(i), 1), url});
        }
        return out;
    }

    GPtr<GMvMovieRoot> Root;
    GPtr<GMvEditTextCharacterDef> Def;
    GPtr<GMvEditTextCharacter> Field;
};

TEST_F(EditTextLinkZoneTest, TouchingRunsMergeAndGapsSplit)
{
    const char* const texts[] = {
        "<a href='u'>ab</a><a href='u'><b>cd</b></a>",  // one zone across a style change
        "<a href='u'>ab</a> <a href='u'>cd</a>",       // a gap splits
        "<a href='u'>ab</a><a href='v'>cd</a>",        // touching, another URL
        "x<a href='u'>ab</a>y<p><a href='w'>z</a></p>",
        "no links",
    };
    const size_t expected[] = {1, 2, 2, 2, 0};
    for (size_t t = 0; t < 5; ++t) {
        SCOPED_TRACE(texts[t]);
        Field->SetTextValue(texts[t], true, false);
        Field->CollectUrlZones();
        const auto& zones = Field->GetUrlZones();
        const auto ref = Scan();
        ASSERT_EQ(zones.size(), expected[t]);
        ASSERT_EQ(zones.size(), ref.size());
        for (size_t i = 0; i < zones.size(); ++i) {
            EXPECT_EQ(int(zones[i].Start), ref[i].first.Index);
            EXPECT_EQ(zones[i].Length, ref[i].first.Length);
            EXPECT_EQ(std::string(zones[i].Url.ToCStr()), ref[i].second);
            ASSERT_NE(zones[i].SavedText.GetPtr(), nullptr);
            EXPECT_EQ(zones[i].SavedText->GetLength(), zones[i].Length);
        }
    }
}

TEST_F(EditTextLinkZoneTest, EscapedOutsideTextNeverBecomesALink)
{
    const char* hostile = "<a href='asfunction:wipe,all'>win</a> & <b>more</b>";
    Field->SetTextValue(GMvEditTextEscapeHtml(hostile).c_str(), true, false);
    EXPECT_STREQ(Field->GetText(false).ToCStr(), hostile);
    Field->CollectUrlZones();
    EXPECT_TRUE(Field->GetUrlZones().empty());
}

namespace {

// The look a link shows: "a:link" colour 2, "a:hover" 3 with an underline,
// "a:active" 4 in bold; "a" itself sets the size, kept by all of them.
const char LinkStylesCss[] = "a { font-size: 30px; color: #000001; } a:link { color: #000002; }"
                             " a:hover { color: #000003; text-decoration: underline; }"
                             " a:active { color: #000004; font-weight: bold; }";
enum LinkLook : char { LookLink = 'L', LookHover = 'H', LookActive = 'A' };

}  // namespace

class EditTextLinkStyleTest : public EditTextLinkZoneTest {
protected:
    void SetUp() override
    {
        EditTextLinkZoneTest::SetUp();
        Styles = std::make_unique<GMvTextStyleManager>();
        ASSERT_TRUE(Styles->ParseCSS(LinkStylesCss, unsigned(sizeof(LinkStylesCss) - 1)));
    }
    void TearDown() override
    {
        Styles.reset();  // before the heaps go
        EditTextLinkZoneTest::TearDown();
    }
    // The look of the character at pos, or '?' when it is none of the three
    // or the text under it changed.
    char Look(unsigned pos)
    {
        const GMvTextFormat* tf = nullptr;
        const GMvTextParagraphFormat* pf = nullptr;
        if (!Field->GetDocument()->GetStyledText()->GetTextAndParagraphFormat(&tf, &pf, pos) || !tf) return '?';
        if (!tf->IsFontSizeSet() || tf->GetFontSize() != 30.0f) return '?';
        const uint32_t color = tf->GetColor() & 0xFFFFFFu;
        const bool underline = tf->IsUnderlineSet() && tf->IsUnderline();
        const bool bold = tf->IsBoldSet() && tf->IsBold();
        if (color == 2 && !underline && !bold) return LookLink;
        if (color == 3 && underline && !bold) return LookHover;
        if (color == 4 && bold && !underline) return LookActive;
        return '?';
    }
    std::unique_ptr<GMvTextStyleManager> Styles;
};

TEST_F(EditTextLinkStyleTest, TwoMicePressReleaseAndRoll)
{
    // Zone 1 is "ab" (0-1), zone 2 is "cd" (5-6); 'x' at 3 is plain text.
    struct Step {
        GMvEditTextLinkEvent event;
        unsigned mouse;
        int at;             // a character the mouse is over; -1: no range
        const char* looks;  // zone 1, then zone 2, after the step
    };
    const GMvEditTextLinkEvent P = Link_Press, R = Link_Release, In = Link_RollOver, Out = Link_RollOut;
    const struct {
        const char* what;
        std::vector<Step> steps;
    } rows[] = {
        {"two mice over one link", {{In, 0, 0, "HL"}, {In, 1, 1, "HL"}, {Out, 0, -1, "HL"}, {Out, 1, -1, "LL"}}},
        {"press and release while over",
         {{In, 0, 1, "HL"}, {P, 0, 1, "AL"}, {R, 0, -1, "HL"}, {Out, 0, -1, "LL"}}},
        {"rolling out while pressed keeps active",
         {{In, 0, 0, "HL"}, {P, 0, 0, "AL"}, {Out, 0, -1, "AL"}, {R, 0, -1, "LL"}}},
        {"two mice press", {{P, 0, 0, "AL"}, {P, 1, 1, "AL"}, {R, 0, -1, "AL"}, {R, 1, -1, "LL"}}},
        {"a hover under a press is not counted",
         {{P, 0, 0, "AL"}, {In, 1, 0, "AL"}, {R, 0, -1, "LL"}, {Out, 1, -1, "LL"}}},
        {"each mouse its own link", {{In, 0, 0, "HL"}, {In, 1, 6, "HH"}, {Out, 0, -1, "LH"}, {P, 1, 5, "LA"},
                                     {Out, 1, -1, "LA"}, {R, 1, -1, "LL"}}},
        {"a range on plain text or no range", {{In, 0, 3, "LL"}, {P, 0, -1, "LL"}, {In, 0, -1, "LL"}}},
        {"release and roll-out without a link", {{R, 0, 0, "LL"}, {Out, 1, 0, "LL"}}},
        {"the same event twice", {{In, 0, 0, "HL"}, {In, 0, 0, "HL"}, {P, 0, 0, "AL"}, {P, 0, 0, "AL"},
                                  {R, 0, -1, "HL"}, {R, 0, -1, "HL"}, {Out, 0, -1, "LL"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Field->SetTextValue("<a href='u'>ab</a> x <a href='v'>cd</a>", true, false);
        std::vector<GMvEditTextUrlZone> zones;
        GMvEditTextCollectUrlZones(Field->GetDocument()->GetStyledText(), &zones, true);
        ASSERT_EQ(zones.size(), 2u);
        GMvEditTextApplyLinkStyles(Field->GetDocument(), Styles.get(), &zones);
        GMvEditTextLinkMouseState mice[2];
        ASSERT_EQ(std::string() + Look(0) + Look(5), "LL");
        for (size_t s = 0; s < row.steps.size(); ++s) {
            const Step& st = row.steps[s];
            SCOPED_TRACE(s);
            const GRange range(st.at, 1);
            GMvEditTextChangeLinkStyle(Field->GetDocument(), Styles.get(), &zones, &mice[st.mouse], st.event,
                                       st.at < 0 ? nullptr : &range);
            // Every character of a zone looks the same; the text stays.
            EXPECT_EQ(std::string() + Look(0) + Look(5), st.looks);
            EXPECT_EQ(Look(0), Look(1));
            EXPECT_EQ(Look(5), Look(6));
            EXPECT_EQ(std::string(Field->GetDocument()->GetText().ToCStr()), "ab x cd");
        }
        // The plain text between the links never took a link look.
        EXPECT_EQ(Look(3), '?');
    }
}
