#include "sim/debug_render.h"

#include <gtest/gtest.h>

namespace {

TEST(DebugRender, RequestsRecordNothing)
{
    Sim::cDebugRender render;
    render.GetPacket(3);
    for (unsigned id : {3u, 4u, 0xFFFFFFFFu}) {
        render.Line(Vect2(0, 0), Vect2(1, 1), Colour::RED, id);
        render.Box(Vect2(0, 0), Vect2(1, 1), Colour::RED, id);
        render.Point(Vect2(0, 0), 2.0f, Colour::RED, id);
        render.FilledBox(Vect2(0, 0), Vect2(1, 1), Colour::RED, id);
        render.FilledTriangle(Vect2(0, 0), Vect2(1, 1), Vect2(2, 0), Colour::RED, id);
        render.Text(id, Colour::RED, Vect2(0, 0), "%s %d", "x", 1);
    }
    render.Text(Colour::RED, Vect2(0, 0), "%s", "y");
    render.ScreenText(Vect2(0, 0), "%d", 2);
    render.ClearPacket();
    EXPECT_EQ(render.GetPacketCount(), 1u);  // only the one asked for
    for (unsigned id : {3u, 0xFFFFFFFFu}) {
        const auto& p = render.GetPacket(id);
        EXPECT_TRUE(p.mLines.empty() && p.mTriangles.empty() && p.mMessages.empty()) << id;
    }
}

TEST(DebugRender, PacketsByIdAndTheDefault)
{
    Sim::cDebugRender render;
    auto& def = render.GetPacket(0xFFFFFFFFu);
    EXPECT_EQ(&def, &render.GetPacket(0xFFFFFFFFu));
    EXPECT_EQ(render.GetPacketCount(), 0u);
    auto& seven = render.GetPacket(7);
    EXPECT_EQ(&seven, &render.GetPacket(7));
    EXPECT_EQ(render.GetPacketCount(), 1u);
    EXPECT_NE(&seven, &def);
    render.GetPacket(8);
    EXPECT_EQ(&seven, &render.GetPacket(7));  // references stay valid
}

TEST(DebugRender, ClearEmptiesAllThreeLists)
{
    Replay::sDebugRenderPacket p;
    p.mLines.push_back({Vect2(0, 0), Vect2(1, 1), Colour::RED});
    p.mTriangles.push_back({Vect2(0, 0), Vect2(1, 1), Vect2(1, 0), Colour::BLUE});
    p.mMessages.push_back({Vect2(0, 0), "hello", Colour::GREEN});
    Replay::sDebugRenderPacket copy = p;
    p.Clear();
    EXPECT_TRUE(p.mLines.empty() && p.mTriangles.empty() && p.mMessages.empty());
    EXPECT_EQ(copy.mLines.size(), 1u);
    EXPECT_EQ(copy.mMessages[0].mText, "hello");
}

}  // namespace
