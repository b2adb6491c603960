#include "sim/sim_region.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "condition_test_support.h"
#include "foundation/lua/lua_object.h"
#include "sim/game_item.h"
#include "sim/sim_context.h"
#include "sim/sim_events.h"
#include "support/log_capture.h"
#include "test_game_item.h"
#include "test_simulation.h"

namespace {

SimRegion FromLua(const std::string& table)
{
    LuaObject lua;
    lua.NewState(nullptr);
    EXPECT_TRUE(lua.DoString(("r = " + table).c_str()));
    EXPECT_TRUE(lua.PushTable("r"));
    SimRegion region;
    region.MakeFromLua(lua);
    lua.PopTable();
    return region;
}

TEST(SimRegionTest, ReadsShapesFromLua)
{
    struct Case {
        const char* table;
        uint32_t type;
        Vect2 point, size;
    } const cases[] = {
        {"{ Position = {1, 2} }", 0, {}, {}},
        {"{ Type = 1, Position = {3, 4} }", 1, {3, 4}, {}},
        {"{ Type = '2', Position = {1, 2}, Size = {5, 6} }", 2, {1, 2}, {5, 6}},
        {"{ Type = 3, Position = {7, 8}, Radius = 10 }", 3, {7, 8}, {10, 10}},
        {"{ Type = 3, Position = {7, 8}, Radius = 'wide' }", 3, {7, 8}, {}},
        {"{ Type = 9, Position = {7, 8}, Size = {1, 1} }", 0, {}, {}},
        {"{ Type = 'circle', Position = {7, 8} }", 0, {}, {}},
    };
    for (const Case& c : cases) {
        const SimRegion region = FromLua(c.table);
        EXPECT_EQ(region.m_type, c.type) << c.table;
        EXPECT_EQ(region.m_point.x, c.point.x) << c.table;
        EXPECT_EQ(region.m_point.y, c.point.y) << c.table;
        EXPECT_EQ(region.m_size.x, c.size.x) << c.table;
        EXPECT_EQ(region.m_size.y, c.size.y) << c.table;
    }
}

TEST(SimRegionTest, IntersectsByShape)
{
    SimRegion point, rect, negative, circle, none;
    point.MakePoint(Vect2(1, 2));
    rect.MakeRectangle(Vect2(0, 0), Vect2(5, 5));
    negative.MakeRectangle(Vect2(0, 0), Vect2(-5, 5));
    circle = FromLua("{ Type = 3, Position = {0, 0}, Radius = 10 }");
    struct Case {
        const SimRegion* region;
        Vect2 p;
        bool inside;
    } const cases[] = {
        {&point, {1, 2}, true},
        {&point, {1, 2.0001f}, false},
        {&rect, {0, 0}, true},
        {&rect, {5, 5}, true},
        {&rect, {0, 5}, true},
        {&rect, {5.001f, 2}, false},
        {&rect, {2, -0.001f}, false},
        {&negative, {-1, 1}, false},
        {&negative, {0, 1}, false},
        // r * sqrt 2 reach: 14 is inside a radius of 10, 14.2 is not.
        {&circle, {14, 0}, true},
        {&circle, {0, -14.2f}, false},
        {&circle, {10, 10}, false},
        {&none, {0, 0}, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].region->Intersects(cases[i].p), cases[i].inside) << "case " << i;
}

TEST(SimRegionTest, ReadsTheTwentyByteBinaryFormAndRefusesLess)
{
    CondTest::Bytes bytes;
    bytes.I(2).F(0).F(0).F(5).F(5);
    BinaryReaderChecked in(bytes.Data());
    SimRegion region;
    ASSERT_TRUE(region.MakeFromBinary(in));
    EXPECT_EQ(in.Offset(), 20u);
    EXPECT_EQ(region.m_type, 2u);
    EXPECT_TRUE(region.Intersects(Vect2(5, 5)));
    EXPECT_FALSE(region.Intersects(Vect2(5, 5.5f)));

    test_support::LogCapture log(db::GAME_ID);
    bytes.Data().pop_back();
    BinaryReaderChecked shortIn(bytes.Data());
    EXPECT_FALSE(region.MakeFromBinary(shortIn));
    EXPECT_EQ(region.m_type, 0u);
    EXPECT_EQ(log.Count("Region cut short"), 1);
}

TEST(SimRegionTest, SerializesTypePointAndSize)
{
    SimRegion region;
    region.MakeRectangle(Vect2(1, 2), Vect2(3, 4));
    Serializer out(nullptr);
    region.Serialize(out);
    EXPECT_EQ(out.GetWriter().GetDataSize(), 20u);
    BinaryReaderChecked in(out.GetWriter().GetBuffer());
    Serializer reader(in);
    SimRegion back;
    back.Serialize(reader);
    EXPECT_EQ(back.m_type, 2u);
    EXPECT_EQ(back.m_point.y, 2.0f);
    EXPECT_EQ(back.m_size.x, 3.0f);
}

TEST(SimContextTest, NamesTheSimulationStoreItemAndEvent)
{
    SimTest::TestSimulation sim;
    SimTest::TestItem item(&sim, 7);
    const Sim::Context fromSim(sim);
    EXPECT_EQ(fromSim.mSimulation, &sim);
    EXPECT_EQ(fromSim.mValStore, static_cast<cValStore*>(&sim));
    EXPECT_EQ(fromSim.mGameItem, nullptr);

    const Sim::Context fromItem(item);
    EXPECT_EQ(fromItem.mSimulation, &sim);
    EXPECT_EQ(fromItem.mValStore, static_cast<cValStore*>(&item));
    EXPECT_EQ(fromItem.mGameItem, &item);
    EXPECT_EQ(fromItem.mEvent, nullptr);

    // The event's subject exists, but the context does not look it up.
    Sim::cGenericEvent event(&sim, 7, Vect2::Zero, 1, Vect2::Zero, 0.0f, false, 0);
    const Sim::Context fromEvent(event);
    EXPECT_EQ(fromEvent.mSimulation, &sim);
    EXPECT_EQ(fromEvent.mValStore, static_cast<cValStore*>(&event));
    EXPECT_EQ(fromEvent.mGameItem, nullptr);
    EXPECT_EQ(fromEvent.mEvent, &event);
}

}  // namespace
