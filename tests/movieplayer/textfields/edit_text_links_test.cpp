// Link helpers of text fields: the "asfunction:" parser and its identifier
// rule, the HTML escape for text from outside the movie, and the link zones
// checked against a character-by-character scan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movieplayer/movie/movie_root.h"
#include "movieplayer/textfields/edit_text_character.h"
#include "movieplayer/textfields/edit_text_links.h"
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
