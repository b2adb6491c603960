// Event ids: the handler names, the button key codes, and the rule by which
// tables tell events apart.
#include <unordered_set>

#include <gtest/gtest.h>

#include "movieplayer/display/event_id.h"
#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/script/as_object.h"
#include "movieplayer/script/as_opcodes_timeline.h"

namespace {

TEST(EventId, HandlerNames)
{
    struct Case {
        uint32_t Code;
        const char* Name;
    };
    const Case cases[] = {
        {0x1, "onLoad"},
        {0x2, "onEnterFrame"},
        {0x40, "onKeyDown"},
        {0x80, "onKeyUp"},
        {0x200, "@initialize@"},
        {0x400, "onPress"},
        {0x10000, "onDragOut"},
        {0x20000, "@keyPress@"},
        {0x40000, "onConstruct"},
        {0x80000, "onLoadStart"},
        {0x80009, "onXMLData"},
        // Several bits: the highest names the set.
        {0x400 | 0x800, "onRelease"},
        {0x3, "onEnterFrame"},
        {0, "<unknown>"},
        {0x8000A, "<unknown>"},
        {0x40001, "<unknown>"},
        {0xFFFFFFFFu, "<unknown>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        EXPECT_STREQ(GASEventHandlerNameText(GMvEventId(c.Code)), c.Name);
    }
    EXPECT_EQ(GMvEventId().MouseIndex, -1);
}

class EventIdNames : public GameHeapTest {};

TEST_F(EventIdNames, AreTheScriptWorldsBuiltinStrings)
{
    GASRefCountCollector collector;
    GASGlobalContext gc(nullptr, &collector);
    GASStringContext sc(&gc, 8);
    EXPECT_EQ(GASEventHandlerName(&sc, GMvEventId(GMvEventId::Event_Press)).GetNode(),
              gc.GetBuiltin(GASBuiltin_onPress).GetNode());
    EXPECT_EQ(GASEventHandlerName(&sc, GMvEventId(GMvEventId::Event_KeyUp)).GetNode(),
              gc.GetBuiltin(GASBuiltin_onKeyUp).GetNode());
    EXPECT_EQ(GASEventHandlerName(&sc, GMvEventId(7u << 20)).GetNode(), gc.GetBuiltin(GASBuiltin_unknown_).GetNode());
}

TEST(EventId, ButtonKeyCodes)
{
    struct Case {
        int16_t Key;
        uint8_t Ascii;
        uint8_t Expected;
    };
    const Case cases[] = {
        {37, 0, 1},
        {39, 0, 2},
        {36, 0, 3},
        {35, 0, 4},
        {45, 0, 5},
        {46, 0, 6},
        {8, 0, 8},
        {13, 13, 13},
        {38, 0, 14},
        {40, 0, 15},
        {33, 0, 16},
        {34, 0, 17},
        {9, 9, 18},
        {27, 27, 19},
        {65, 'a', 'a'},
        {32, ' ', ' '},
        {112, 0, 0},
        {17, 31, 0},
        // Past seven bits no condition can match; no other key must.
        {0, 200, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Key);
        EXPECT_EQ(GMvEventId(GMvEventId::Event_KeyPress, c.Key, c.Ascii).ConvertToButtonKeyCode(), c.Expected);
    }
}

TEST(EventId, TablesTellKeyPressesApartByKeyOnly)
{
    struct Case {
        GMvEventId A, B;
        bool Equal;
    };
    GMvEventId mouse1(GMvEventId::Event_Press);
    mouse1.MouseIndex = 1;
    const Case cases[] = {
        {GMvEventId(GMvEventId::Event_KeyPress, 65), GMvEventId(GMvEventId::Event_KeyPress, 65, 'a', 97), true},
        {GMvEventId(GMvEventId::Event_KeyPress, 65), GMvEventId(GMvEventId::Event_KeyPress, 66), false},
        {GMvEventId(GMvEventId::Event_KeyDown, 65), GMvEventId(GMvEventId::Event_KeyDown, 66), true},
        {GMvEventId(GMvEventId::Event_Press), mouse1, true},
        {GMvEventId(GMvEventId::Event_Press), GMvEventId(GMvEventId::Event_Release), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.A == c.B, c.Equal);
        if (c.Equal) {
            EXPECT_EQ(c.A.Hash(), c.B.Hash());
        }
    }
    std::unordered_set<GMvEventId, GMvEventId::HashFunctor> table;
    for (int16_t key = 0; key < 200; ++key) table.insert(GMvEventId(GMvEventId::Event_KeyPress, key));
    for (int16_t key = 0; key < 200; ++key) table.insert(GMvEventId(GMvEventId::Event_KeyDown, key));
    EXPECT_EQ(table.size(), 201u);
}

}  // namespace
