#include <gtest/gtest.h>

#include "movieplayer/fonts/font_map.h"
#include "movieplayer/kernel/heap_fixture.h"

class FontMap : public GameHeapTest {};
class FontMapDeathTest : public GameHeapTest {};

TEST_F(FontMap, FirstMappingWinsInAnyCase)
{
    auto* map = new GMvFontMap();
    EXPECT_EQ(map->GetStateType(), 21u);
    EXPECT_TRUE(map->MapFont("Plainface", "$Body", GMvFontMap::MFF_Original, 1.0f));
    EXPECT_FALSE(map->MapFont("PLAINFACE", "Other", GMvFontMap::MFF_Bold, 2.0f));
    EXPECT_FALSE(map->MapFont(static_cast<const char*>(nullptr), "X"));
    EXPECT_TRUE(map->MapFont(L"Caf\u00e9", L"$Title", GMvFontMap::MapFontFlags(0x08), 0.5f));

    struct Case {
        const char* Request;
        bool Found;
        const char* Name;
        float Scale;
        unsigned Flags;
    };
    const Case cases[] = {
        {"plainface", true, "$Body", 1.0f, 0x10},   {"Plainface", true, "$Body", 1.0f, 0x10},
        {"pLAINFACE", true, "$Body", 1.0f, 0x10},   {"Caf\xc3\xa9", true, "$Title", 0.5f, 0x08},
        {"Plainface Black", false, "", 0.0f, 0},    {"", false, "", 0.0f, 0},
    };
    for (const Case& c : cases) {
        GMvFontMap::MapEntry e;
        e.Name = "untouched";
        ASSERT_EQ(map->GetFontMapping(&e, c.Request), c.Found) << c.Request;
        if (c.Found) {
            EXPECT_STREQ(e.Name.ToCStr(), c.Name);
            EXPECT_EQ(e.ScaleFactor, c.Scale);
            EXPECT_EQ(unsigned(e.Flags), c.Flags);
        } else {
            EXPECT_STREQ(e.Name.ToCStr(), "untouched");
        }
    }
    map->Release();
}

#ifndef NDEBUG
TEST_F(FontMapDeathTest, MappingAfterALookupAssertsInDebugBuilds)
{
    auto* map = new GMvFontMap();
    map->MapFont("A", "B");
    GMvFontMap::MapEntry e;
    map->GetFontMapping(&e, "A");
    EXPECT_DEATH(map->MapFont("C", "D"), "font map filled after a search");
    map->Release();
}
#endif
