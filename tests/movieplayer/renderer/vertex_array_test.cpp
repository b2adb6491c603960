#include "movieplayer/renderer/vertex_array.h"

#include <gtest/gtest.h>

#include "movieplayer/kernel/heap_fixture.h"

namespace {

class VertexArrayTest : public GameHeapTest {};

TEST_F(VertexArrayTest, FormatNoneGivesNullVertexThatWritesNothing)
{
    GMvVertexArray a(Global, GRenderer::Vertex_None, 5);
    EXPECT_EQ(a.GetSize(), 0u);
    GMvVertexRef v = a.AppendVertex();
    EXPECT_EQ(v.pVertex, nullptr);
    v.InitVertex(1, 2, 3);
    v.SetFactor(7);
    float x = 9, y = 9;
    v.GetXY(&x, &y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(v.GetColor(), 0u);
    EXPECT_EQ(a.GetSize(), 0u);
    EXPECT_EQ(a.GetCapacity(), 0u);
}

TEST_F(VertexArrayTest, AppendGrowsGeometrically)
{
    GMvVertexArray a(Global, GRenderer::Vertex_XY16i, 16);
    EXPECT_EQ(a.GetCapacity(), 16u);
    a.AppendVertex().InitVertex(1, 2, 0);
    EXPECT_EQ(a.GetSize(), 17u);
    EXPECT_EQ(a.GetCapacity(), 32u);
    GMvVertexArray b(Global, GRenderer::Vertex_XY16iC32, 0);
    for (int i = 0; i < 33; ++i) b.AppendVertex().InitVertex(float(i), float(-i), 0x11223344u + i);
    EXPECT_EQ(b.GetCapacity(), 64u);
    // Earlier vertices survive the regrowth.
    float x, y;
    b.GetVertexRef(20).GetXY(&x, &y);
    EXPECT_EQ(x, 20.0f);
    EXPECT_EQ(y, -20.0f);
    EXPECT_EQ(b.GetVertexRef(20).GetColor(), 0x11223344u + 20);
}

TEST_F(VertexArrayTest, LongRunOfAppendsMovesTheBufferLogarithmicallyOften)
{
    // A fixed step moved the whole buffer every few appends: a large shape
    // loaded in quadratic time.
    GMvVertexArray a(Global, GRenderer::Vertex_XY16iC32, 0);
    unsigned moves = 0;
    const uint8_t* data = a.GetData();
    for (unsigned i = 0; i < 200000; ++i) {
        GMvVertexRef v = a.AppendVertex();
        ASSERT_NE(v.pVertex, nullptr) << i;
        v.InitVertex(float(i & 0x3FFF), 0, i);
        if (a.GetData() != data) ++moves, data = a.GetData();
    }
    EXPECT_LE(moves, 20u);
    EXPECT_EQ(a.GetVertexRef(199999).GetColor(), 199999u);
    EXPECT_EQ(a.GetVertexRef(7).GetColor(), 7u);
}

TEST_F(VertexArrayTest, SetFormatReexpressesCapacity)
{
    GMvVertexArray a(Global, GRenderer::Vertex_XY16iCF32, 10);
    a.Resize(0);
    EXPECT_EQ(a.GetCapacity(), 10u);
    EXPECT_TRUE(a.SetFormat(GRenderer::Vertex_XY16i));
    EXPECT_EQ(a.GetCapacity(), 30u);
    EXPECT_EQ(a.GetFormat(), GRenderer::Vertex_XY16i);

    GMvVertexArray b(Global, GRenderer::Vertex_XY16iCF32, 1);
    EXPECT_FALSE(b.SetFormat(GRenderer::Vertex_XY16i));
    EXPECT_EQ(b.GetFormat(), GRenderer::Vertex_XY16iCF32);

    // Format none would divide by a zero vertex size: refused, unchanged.
    a.Resize(0);
    EXPECT_FALSE(a.SetFormat(GRenderer::Vertex_None));
    EXPECT_EQ(a.GetFormat(), GRenderer::Vertex_XY16i);
    EXPECT_EQ(a.GetCapacity(), 30u);
    EXPECT_EQ(GMvVertexArray::GetFormatDesc(9)->Format, GRenderer::Vertex_None);
}

TEST_F(VertexArrayTest, AppendVerticesNeedsTheSameFormat)
{
    GMvVertexArray src(Global, GRenderer::Vertex_XY16iC32, 3);
    GMvVertexArray dst(Global, GRenderer::Vertex_XY16i, 2);
    dst.AppendVertices(src);
    EXPECT_EQ(dst.GetSize(), 2u);
    EXPECT_EQ(dst.GetCapacity(), 2u);

    GMvVertexArray same(Global, GRenderer::Vertex_XY16iC32, 1);
    for (unsigned i = 0; i < 3; ++i) src.GetVertexRef(i).InitVertex(float(i * 10), 1, i);
    same.AppendVertices(src);
    ASSERT_EQ(same.GetSize(), 4u);
    EXPECT_EQ(same.GetVertexRef(3).GetColor(), 2u);
}

TEST_F(VertexArrayTest, SixteenBitWritesTruncateAndClamp)
{
    struct Case {
        float in;
        float out;
    };
    const Case cases[] = {{-3.7f, -3},      {3.7f, 3},           {-0.9f, 0},     {32767.9f, 32767}, {40000, 32767},
                          {-40000, -32768}, {-32768.5f, -32768}, {1e30f, 32767}, {-1e30f, -32768}};
    for (int fmt : {GRenderer::Vertex_XY16i, GRenderer::Vertex_XY16iC32, GRenderer::Vertex_XY16iCF32}) {
        GMvVertexArray a(Global, GRenderer::VertexFormat(fmt), 0);
        for (const Case& c : cases) {
            GMvVertexRef v = a.AppendVertex();
            v.InitVertex(c.in, c.in, 0xAABBCCDDu);
            float x, y;
            v.GetXY(&x, &y);
            EXPECT_EQ(x, c.out) << fmt << " " << c.in;
            EXPECT_EQ(y, c.out) << fmt << " " << c.in;
        }
    }
    GMvVertexArray f(Global, GRenderer::Vertex_XY32f, 0);
    GMvVertexRef v = f.AppendVertex();
    v.InitVertex(-3.7f, 1e30f, 5);
    float x, y;
    v.GetXY(&x, &y);
    EXPECT_EQ(x, -3.7f);
    EXPECT_EQ(y, 1e30f);
}

TEST_F(VertexArrayTest, ColourAndFactorBytesInMemoryOrder)
{
    GMvVertexArray a(Global, GRenderer::Vertex_XY16iCF32, 0);
    GMvVertexRef v = a.AppendVertex();
    v.InitVertex(-2, 258, 0x04030201u);
    v.SetFactor(0xFF000000u);
    const uint8_t expect[12] = {0xFE, 0xFF, 0x02, 0x01, 1, 2, 3, 4, 0, 0, 0, 0xFF};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(a.GetData()[i], expect[i]) << i;
    // InitVertex resets the factor.
    v.InitVertex(0, 0, 0);
    EXPECT_EQ(v.GetFactor(), 0u);
}

TEST_F(VertexArrayTest, ResizeZeroKeepsClearFreesAssignmentReuses)
{
    GMvVertexArray a(Global, GRenderer::Vertex_XY16i, 40);
    const uint8_t* data = a.GetData();
    a.Resize(0);
    EXPECT_EQ(a.GetCapacity(), 40u);
    EXPECT_EQ(a.GetData(), data);
    a.Clear();
    EXPECT_EQ(a.GetCapacity(), 0u);
    EXPECT_EQ(a.GetData(), nullptr);

    GMvVertexArray small(Global, GRenderer::Vertex_XY16iC32, 2);
    GMvVertexArray big(Global, GRenderer::Vertex_XY16i, 100);
    big = small;  // 16 bytes needed, 400 held: the buffer goes
    EXPECT_EQ(big.GetFormat(), GRenderer::Vertex_XY16iC32);
    EXPECT_EQ(big.GetSize(), 2u);
    EXPECT_EQ(big.GetCapacity(), 2u);

    GMvVertexArray near(Global, GRenderer::Vertex_XY16iC32, 3);
    const uint8_t* kept = near.GetData();
    near = small;  // 16 bytes needed, 24 held: kept
    EXPECT_EQ(near.GetData(), kept);
    EXPECT_EQ(near.GetSize(), 2u);

    GMvVertexArray copy(nullptr, small);
    EXPECT_EQ(copy.GetSize(), 2u);
    EXPECT_EQ(copy.GetFormat(), GRenderer::Vertex_XY16iC32);
}

TEST_F(VertexArrayTest, ReserveExactShrinksButNeverBelowSize)
{
    GMvVertexArray a(Global, GRenderer::Vertex_XY16i, 5);
    a.Reserve(64);
    EXPECT_EQ(a.GetCapacity(), 64u);
    a.Reserve(10);
    EXPECT_EQ(a.GetCapacity(), 64u);
    a.Reserve(2, true);
    EXPECT_EQ(a.GetCapacity(), 5u);
}

}  // namespace
