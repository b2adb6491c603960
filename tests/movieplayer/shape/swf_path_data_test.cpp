#include "movieplayer/shape/shape_fixture.h"

#include <random>

using namespace moviewriter;

namespace {

// A 1000-twip square from (0, 0), filled on the left with style 1.
std::vector<uint8_t> SquareRecords(int fillBits = 1, int lineBits = 0, int tag = 2)
{
    ShapeRecords r(fillBits, lineBits, tag);
    ShapeRecords::Change c;
    c.move = std::make_pair(0, 0);
    c.fill0 = 1;
    r.StyleChange(c);
    r.Line(1000, 0);
    r.Line(0, 1000);
    r.Line(-1000, 0);
    r.Line(0, -1000);
    return r.End();
}

}  // namespace

class SwfShapeRecords : public ShapeTest {};

TEST_F(SwfShapeRecords, SquareBlockLayoutAndWalk)
{
    ShapeBody body;
    body.fills = {Solid(255, 0, 0)};
    const std::vector<uint8_t> records = SquareRecords();
    auto def = ReadDefineShape(2, DefineShapeBody(2, body, records));
    const GMvConstShapeWithStyles& shape = def->GetConstShape();
    const uint8_t* block = shape.GetSwfPathData();
    ASSERT_NE(block, nullptr);
    // Header: fill count present, no line count, not extended; 1-byte size
    // and trailer fields.
    EXPECT_EQ(block[0], 0x01);
    const uint32_t size = GMvSwfPathData::GetMemorySize(block);
    EXPECT_EQ(size, 1u + 1 + 2 + records.size() + 2);
    EXPECT_EQ(block[2], 1);  // first group's fill count
    EXPECT_EQ(block[3], 0);
    EXPECT_EQ(std::vector<uint8_t>(block + 4, block + 4 + records.size()), records);
    unsigned shapes = 9, paths = 9;
    GMvSwfPathData::GetShapeAndPathCounts(block, &shapes, &paths);
    EXPECT_EQ(shapes, 1u);
    EXPECT_EQ(paths, 1u);
    // The block is all the allocation kept.
    EXPECT_EQ(Alloc.GetFreeBytes(), GMvPathAllocator::DefaultPageSize - size);

    const std::vector<WalkedPath> walk = WalkSwf(shape);
    ASSERT_EQ(walk.size(), 1u);
    EXPECT_EQ(walk[0].Fill0, 1u);
    EXPECT_EQ(walk[0].Fill1, 0u);
    EXPECT_EQ(walk[0].Line, 0u);
    const float expected[4][2] = {{1000, 0}, {1000, 1000}, {0, 1000}, {0, 0}};
    ASSERT_EQ(walk[0].Edges.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(walk[0].Edges[i].Curve);
        EXPECT_EQ(walk[0].Edges[i].Ax, expected[i][0]);
        EXPECT_EQ(walk[0].Edges[i].Ay, expected[i][1]);
    }
    EXPECT_EQ(shape.GetFillStyles().GetSize(), 1u);
    EXPECT_EQ(shape.GetRectBoundsLocal().Right, 2000.0f);  // bounds stand in for edge bounds
    EXPECT_TRUE(shape.HasValidBounds());
    EXPECT_FALSE(shape.GetFlags() & GMvShapeBase::Flags_ComplexFill);
}

TEST_F(SwfShapeRecords, StyleCountEscapes)
{
    struct Case {
        int tag;
        unsigned fills, lines;
    };
    // DefineShape's 255 is a count; later tags extend it; lines always extend.
    const Case cases[] = {{2, 255, 0}, {22, 300, 0}, {2, 0, 300}, {32, 255, 255}, {22, 254, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << c.tag << " fills " << c.fills << " lines " << c.lines);
        ShapeBody body;
        body.fills.assign(c.fills, Solid(1, 2, 3));
        body.lines.assign(c.lines, LineStyle{});
        Writer w;
        w.U16(1);
        w.Rect(0, 100, 0, 100);
        // DefineShape writes 255 fills as a plain count byte.
        if (c.tag == 2 && c.fills == 255) {
            w.U8(255);
            for (const FillStyle& f : body.fills) WriteFillStyle(w, f, c.tag);
        } else {
            WriteFillStyleArray(w, body.fills, c.tag);
        }
        WriteLineStyleArray(w, body.lines, c.tag);
        w.Raw(ShapeRecords(9, 9, c.tag).End());
        auto def = ReadDefineShape(c.tag, w.Take());
        EXPECT_EQ(def->GetShape().GetFillStyles().GetSize(), c.fills);
        EXPECT_EQ(def->GetShape().GetLineStyles().GetSize(), c.lines);
        EXPECT_TRUE(Log->Lines.empty()) << Log->Lines[0];
        const uint8_t* block = def->GetConstShape().GetSwfPathData();
        EXPECT_EQ(block[0] & 0x04, c.tag > 2 ? 0x04 : 0);
    }
}

TEST_F(SwfShapeRecords, DefineShape4ReadsEdgeBoundsAndSkipsFlags)
{
    ShapeBody body;
    body.bounds[0] = -20, body.bounds[1] = 2020, body.bounds[2] = -20, body.bounds[3] = 2020;
    body.edgeBounds[0] = 0, body.edgeBounds[1] = 2000, body.edgeBounds[2] = 0, body.edgeBounds[3] = 2000;
    body.flags = 0xFF;
    LineStyle ls;
    ls.width = 40;
    body.lines = {ls};
    body.fills = {Solid(0, 0, 255)};
    auto def = ReadDefineShape(83, DefineShapeBody(83, body, SquareRecords(1, 1, 83)));
    const GMvConstShapeWithStyles& shape = def->GetConstShape();
    EXPECT_EQ(shape.GetBounds().Left, -20.0f);
    EXPECT_EQ(shape.GetBounds().Right, 2020.0f);
    EXPECT_EQ(shape.GetRectBoundsLocal().Left, 0.0f);
    EXPECT_EQ(shape.GetRectBoundsLocal().Right, 2000.0f);
    const GMvStyleView<GMvLineStyle> l = shape.GetLineStyles();
    ASSERT_EQ(l.GetSize(), 1u);
    EXPECT_EQ(l[0].GetWidth(), 40);
    EXPECT_EQ(shape.GetSwfPathData()[0] & 0x07, 0x07);
    EXPECT_EQ(WalkSwf(shape).size(), 1u);
}

TEST_F(SwfShapeRecords, FillFlagWithoutFillBitsReadsNothingAndKeepsThePath)
{
    ShapeRecords r(0, 0);
    r.MoveTo(0, 0);
    r.Line(100, 0);
    ShapeRecords::Change c;
    c.fill0 = 0;  // flag set, zero bits
    r.StyleChange(c);
    r.Line(0, 100);
    auto shape = ReadRecords(2, r.End());
    unsigned shapes = 0, paths = 0;
    shape->GetShapeAndPathCounts(&shapes, &paths);
    EXPECT_EQ(paths, 1u);
    EXPECT_EQ(shapes, 1u);
    // Both edges are there, the second from where the first ended.
    const std::vector<WalkedPath> walk = WalkSwf(*shape);
    float lastX = 0, lastY = 0;
    unsigned edges = 0;
    for (const WalkedPath& p : walk)
        for (const auto& e : p.Edges) lastX = e.Ax, lastY = e.Ay, ++edges;
    EXPECT_EQ(edges, 2u);
    EXPECT_EQ(lastX, 100.0f);
    EXPECT_EQ(lastY, 100.0f);
}

TEST_F(SwfShapeRecords, NewStylesCountPendingPathIntoNewShapeAndDropStyleBodies)
{
    ShapeRecords r(1, 0, 22);
    ShapeRecords::Change c;
    c.move = std::make_pair(10, 10);
    c.fill0 = 1;
    r.StyleChange(c);
    r.Line(100, 0);
    r.Line(0, 100);
    FillStyle gradient;
    gradient.type = 0x10;
    gradient.records = {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 255}}};
    r.NewStyles({gradient, Solid(0, 255, 0)}, {LineStyle{}}, 2, 1);
    ShapeRecords::Change c2;
    c2.move = std::make_pair(-50, -50);
    c2.fill1 = 2;
    c2.line = 1;
    r.StyleChange(c2);
    r.Curve(10, -10, 10, 10);
    const std::vector<uint8_t> records = r.End();
    ShapeBody body;
    body.fills = {Solid(255, 255, 255)};
    const std::vector<uint8_t> tag = DefineShapeBody(22, body, records);
    auto def = ReadDefineShape(22, tag);
    const GMvConstShapeWithStyles& shape = def->GetConstShape();

    unsigned shapes = 0, paths = 0;
    shape.GetShapeAndPathCounts(&shapes, &paths);
    EXPECT_EQ(shapes, 1u);  // the first path closes into the new group
    EXPECT_EQ(paths, 2u);
    EXPECT_EQ(shape.GetFillStyles().GetSize(), 3u);
    EXPECT_EQ(shape.GetLineStyles().GetSize(), 1u);
    EXPECT_TRUE(shape.GetFlags() & GMvShapeBase::Flags_ComplexFill);
    // The gradient (2 records), solid and line style bodies are gone; their
    // counts stay.
    Writer bodies;
    WriteFillStyle(bodies, gradient, 22);
    WriteFillStyle(bodies, Solid(0, 255, 0), 22);
    WriteLineStyle(bodies, LineStyle{}, 22);
    const size_t styleBodies = bodies.Take().size();
    EXPECT_EQ(GMvSwfPathData::GetMemorySize(shape.GetSwfPathData()),
              1u + 1 + 2 + (records.size() - styleBodies) + 2);

    const std::vector<WalkedPath> walk = WalkSwf(shape);
    ASSERT_EQ(walk.size(), 3u);
    EXPECT_EQ(walk[0].Fill0, 1u);
    EXPECT_EQ(walk[0].X, 10.0f);
    EXPECT_EQ(walk[0].Edges.size(), 2u);
    EXPECT_TRUE(walk[1].Group);
    EXPECT_EQ(walk[2].Fill0, 0u);
    EXPECT_EQ(walk[2].Fill1, 3u);  // 2 in the group after 1 style
    EXPECT_EQ(walk[2].Line, 1u);
    EXPECT_EQ(walk[2].X, -50.0f);
    ASSERT_EQ(walk[2].Edges.size(), 1u);
    EXPECT_TRUE(walk[2].Edges[0].Curve);
    EXPECT_EQ(walk[2].Edges[0].Cx, -40.0f);
    EXPECT_EQ(walk[2].Edges[0].Ax, -30.0f);
    EXPECT_EQ(walk[2].Edges[0].Ay, -50.0f);
}

TEST_F(SwfShapeRecords, RecordLengthBoundary)
{
    // Records without an end record: the last edge ends exactly at the
    // length, which is accepted; one byte less and it overruns.
    ShapeRecords r(0, 0);
    r.MoveTo(0, 0);
    r.Line(300, 0);
    r.Line(0, 300);
    std::vector<uint8_t> records = r.Raw().Take();
    struct Case {
        int adjust;
        bool ok;
    };
    for (const Case& c : {Case{0, true}, Case{-1, false}}) {
        SCOPED_TRACE(c.adjust);
        Log->Lines.clear();
        bool ok = false;
        auto shape = ReadRecords(2, records, c.adjust, &ok);
        EXPECT_EQ(ok, c.ok);
        unsigned paths = 0;
        shape->GetShapeAndPathCounts(nullptr, &paths);
        EXPECT_EQ(paths, c.ok ? 1u : 0u);
        EXPECT_EQ(Log->Has("Corrupted shape detected"), !c.ok);
        if (!c.ok) {
            const uint8_t empty[6] = {0, 6, 0, 0, 0, 0};
            EXPECT_EQ(0, memcmp(shape->GetSwfPathData(), empty, 6));
            EXPECT_TRUE(WalkSwf(*shape).empty());
        }
    }
}

TEST_F(SwfShapeRecords, ShortOrOverlongTagsAreCorruptWithoutLargeAllocations)
{
    ShapeBody body;
    body.fills = {Solid(1, 1, 1)};
    const std::vector<uint8_t> tag = DefineShapeBody(2, body, SquareRecords());
    struct Case {
        const char* name;
        int adjust;
    };
    // Shorter than its bounds and styles: the record length would be negative.
    // Longer than the data: the records are not there.
    for (const Case& c : {Case{"negative", -int(tag.size()) + 4}, Case{"beyond the data", 0x7FFFFF00}}) {
        SCOPED_TRACE(c.name);
        Log->Lines.clear();
        bool ok = true;
        auto def = ReadDefineShape(2, tag, c.adjust, &ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(Log->Has("Corrupted shape detected"));
        EXPECT_EQ(GMvSwfPathData::GetMemorySize(def->GetConstShape().GetSwfPathData()), 6u);
        EXPECT_TRUE(WalkSwf(def->GetConstShape()).empty());
        GRect<float> r;
        def->GetShape().ComputeBound(&r);
        EXPECT_GT(r.Left, r.Right);
    }
    EXPECT_LT(Global->GetUsedSpace(), 1u << 20);
}

TEST_F(SwfShapeRecords, GlyphRecordsOfDefineFont3AreScaledByOneTwentieth)
{
    ShapeRecords r(1, 0);
    ShapeRecords::Change c;
    c.move = std::make_pair(200, 400);
    c.fill1 = 1;
    r.StyleChange(c);
    r.Line(100, 0);
    r.Curve(20, 20, -20, 20);
    const std::vector<uint8_t> records = r.End();
    auto glyph = ReadRecords(75, records);
    auto plain = ReadRecords(10, records);
    EXPECT_TRUE(glyph->GetFlags() & GMvShapeBase::Flags_Sfactor20);
    const std::vector<WalkedPath> g = WalkSwf(*glyph, true);
    const std::vector<WalkedPath> p = WalkSwf(*plain, true);
    ASSERT_EQ(g.size(), 1u);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_FLOAT_EQ(g[0].X, 10.0f);
    EXPECT_FLOAT_EQ(g[0].Y, 20.0f);
    EXPECT_EQ(p[0].X, 200.0f);
    ASSERT_EQ(g[0].Edges.size(), 2u);
    // The line read as a curve has its control at its middle.
    EXPECT_FLOAT_EQ(g[0].Edges[0].Cx, 12.5f);
    EXPECT_FLOAT_EQ(g[0].Edges[0].Ax, 15.0f);
    EXPECT_FLOAT_EQ(p[0].Edges[0].Cx, 250.0f);
    EXPECT_FLOAT_EQ(g[0].Edges[1].Cx, 16.0f);
    EXPECT_FLOAT_EQ(g[0].Edges[1].Ay, 22.0f);
    EXPECT_FLOAT_EQ(p[0].Edges[1].Ay, 440.0f);
}

TEST_F(SwfShapeRecords, TrailerWidthFollowsThePathCount)
{
    for (unsigned n : {255u, 256u}) {
        SCOPED_TRACE(n);
        ShapeRecords r(1, 0);
        for (unsigned i = 0; i < n; ++i) {
            ShapeRecords::Change c;
            c.move = std::make_pair(int32_t(i), 0);
            c.fill0 = 1;
            r.StyleChange(c);
            r.Line(0, 10);
        }
        auto shape = ReadRecords(2, r.End());
        const uint8_t* block = shape->GetSwfPathData();
        EXPECT_EQ((block[0] >> 5) & 3, n < 256 ? 0 : 1);
        unsigned shapes = 0, paths = 0;
        shape->GetShapeAndPathCounts(&shapes, &paths);
        EXPECT_EQ(paths, n);
        EXPECT_EQ(shapes, 1u);
        EXPECT_EQ(WalkSwf(*shape).size(), n);
    }
}

TEST_F(SwfShapeRecords, MaxStrokeExtent)
{
    struct Case {
        std::vector<LineStyle> lines;
        float extent;
    };
    LineStyle miter;
    miter.width = 20;
    miter.flags = 0x20;
    miter.miterLimit = 3 << 8;
    LineStyle thin;
    thin.width = 5;
    const Case cases[] = {{{}, 1.0f}, {{miter}, 6.0f}, {{thin}, 1.0f}};
    for (const Case& c : cases) {
        ShapeBody body;
        body.lines = c.lines;
        auto def = ReadDefineShape(83, DefineShapeBody(83, body, ShapeRecords(0, 1, 83).End()));
        EXPECT_FLOAT_EQ(def->GetShape().GetMaxStrokeExtent(), c.extent);
    }
}

TEST_F(SwfShapeRecords, StylesInAStyleLessShapeAreRefused)
{
    ShapeRecords r(0, 0);
    r.MoveTo(0, 0);
    r.Line(10, 10);
    r.NewStyles({Solid(1, 2, 3), Solid(4, 5, 6)}, {}, 1, 0);
    r.Line(10, 0);
    auto shape = ReadRecords(2, r.End());
    EXPECT_TRUE(Log->Has("Error: GMv_ReadFillStyles, trying to read 2 fillstyles into no-style shape"));
}

TEST_F(SwfShapeRecords, StyleCountBeyondTheDataIsCorrupt)
{
    // A new-styles record announcing 60000 fills in a few bytes.
    ShapeRecords r(1, 0, 22);
    r.MoveTo(0, 0);
    r.Line(10, 10);
    Writer& w = r.Raw();
    w.UB(6, 0x10);
    w.U8(0xFF);
    w.U16(60000);
    w.U8(0);
    bool ok = true;
    ShapeBody body;
    auto def = ReadDefineShape(22, DefineShapeBody(22, body, r.End()), 0, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Log->Has("Corrupted shape detected"));
    EXPECT_LT(Global->GetUsedSpace(), 1u << 20);
}

TEST_F(SwfShapeRecords, WriteAndReadUIntWidths)
{
    uint8_t buf[4];
    const std::pair<uint32_t, unsigned> cases[] = {{0xAB, 1}, {0xABCD, 2}, {0xABCDEF, 3}, {0x89ABCDEF, 4}};
    for (auto [v, w] : cases) {
        memset(buf, 0, sizeof buf);
        GMv_WriteUInt(buf, v, w);
        EXPECT_EQ(buf[0], v & 0xFF);
        EXPECT_EQ(GMv_ReadUInt(buf, w), v);
    }
}

// Random shapes of every record kind, field width and style group, written by
// the movie writer: the counts in the block follow the counting rules applied
// to what was written, and the block's walk gives back every edge written.
TEST_F(SwfShapeRecords, RandomShapesCountAndWalkAsWritten)
{
    std::mt19937 rng(67);
    auto range = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const int tag = round % 2 ? 22 : 2;
        int fillBits = range(0, 3), lineBits = range(0, 2);
        ShapeRecords r(fillBits, lineBits, tag);
        unsigned fillTotal = 1, lineTotal = 1;
        // The counting rules, applied to what is written.
        unsigned shapes = 0, paths = 0, pathsInShape = 0, edgesInPath = 0;
        auto close = [&] {
            if (edgesInPath) ++paths, ++pathsInShape, edgesInPath = 0;
        };
        struct Anchor {
            float x, y;
            bool curve;
        };
        std::vector<Anchor> anchors;
        int32_t penX = 0, penY = 0;
        const int records = range(0, 40);
        for (int i = 0; i < records; ++i) {
            const int kind = range(0, 9);
            if (kind < 4) {
                const int32_t dx = kind == 0 ? 0 : range(-5000, 5000), dy = kind == 1 ? 0 : range(-5000, 5000);
                if (dx == 0 && dy == 0) continue;
                r.Line(dx, dy, rng() % 4 ? -1 : 17);
                penX += dx, penY += dy;
                anchors.push_back({float(penX), float(penY), false});
                ++edgesInPath;
            } else if (kind < 6) {
                const int32_t cx = range(-3000, 3000), cy = range(-3000, 3000);
                const int32_t ax = range(-3000, 3000), ay = range(-3000, 3000);
                r.Curve(cx, cy, ax, ay);
                penX += cx + ax, penY += cy + ay;
                anchors.push_back({float(penX), float(penY), true});
                ++edgesInPath;
            } else if (kind < 9) {
                ShapeRecords::Change c;
                bool closes = false;
                if (rng() % 2) {
                    penX = range(-100000, 100000), penY = range(-100000, 100000);
                    c.move = std::make_pair(penX, penY);
                    closes = true;
                }
                // A style flag without style bits reads nothing and closes nothing.
                if (rng() % 2) c.fill0 = fillBits ? rng() % (1u << fillBits) : 0, closes |= fillBits > 0;
                if (rng() % 2) c.fill1 = fillBits ? rng() % (1u << fillBits) : 0, closes |= fillBits > 0;
                if (rng() % 2) c.line = lineBits ? rng() % (1u << lineBits) : 0, closes |= lineBits > 0;
                if (!c.move && !c.fill0 && !c.fill1 && !c.line) continue;
                r.StyleChange(c);
                if (closes) close();
            } else {
                std::vector<FillStyle> fills(size_t(range(0, 3)), Solid(9, 9, 9));
                std::vector<LineStyle> lines(size_t(range(0, 2)));
                fillBits = range(0, 3), lineBits = range(0, 2);
                r.NewStyles(fills, lines, fillBits, lineBits);
                if (pathsInShape) ++shapes, pathsInShape = 0;
                close();
                fillTotal += unsigned(fills.size()), lineTotal += unsigned(lines.size());
            }
        }
        close();
        if (pathsInShape) ++shapes;

        ShapeBody body;
        body.fills = {Solid(1, 2, 3)};
        body.lines = {LineStyle{}};
        bool ok = false;
        auto def = ReadDefineShape(tag, DefineShapeBody(tag, body, r.End()), 0, &ok);
        ASSERT_TRUE(ok);
        const GMvConstShapeWithStyles& shape = def->GetConstShape();
        unsigned gotShapes = 0, gotPaths = 0;
        shape.GetShapeAndPathCounts(&gotShapes, &gotPaths);
        EXPECT_EQ(gotShapes, shapes);
        EXPECT_EQ(gotPaths, paths);
        EXPECT_EQ(shape.GetFillStyles().GetSize(), fillTotal);
        EXPECT_EQ(shape.GetLineStyles().GetSize(), lineTotal);
        std::vector<Anchor> walked;
        for (const WalkedPath& p : WalkSwf(shape))
            for (const auto& e : p.Edges) walked.push_back({e.Ax, e.Ay, e.Curve});
        ASSERT_EQ(walked.size(), anchors.size());
        for (size_t i = 0; i < anchors.size(); ++i) {
            EXPECT_EQ(walked[i].x, anchors[i].x) << i;
            EXPECT_EQ(walked[i].y, anchors[i].y) << i;
            EXPECT_EQ(walked[i].curve, anchors[i].curve) << i;
        }
    }
}

// A curve's four deltas at every field width, the widest values of each sign:
// narrow curves are read from one window of bits, wide ones (past 12 bits)
// take a second read for the last delta. Each curve is followed by a line so
// that a slip in the bits taken shows in the next record too.
TEST_F(SwfShapeRecords, CurvesOfEveryFieldWidthWalkAsWritten)
{
    for (int width = 2; width <= 17; ++width) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        const int32_t high = (1 << (width - 1)) - 1, low = -(1 << (width - 1));
        const int32_t deltas[][4] = {{high, low, low, high}, {low, high, high, low}, {1, -1, high, high}};
        ShapeRecords r(1, 0, 22);
        ShapeRecords::Change c;
        c.move = std::make_pair(0, 0);
        c.fill0 = 1;
        r.StyleChange(c);
        std::vector<GMvPathData::EdgesIterator::Edge> expected;
        int32_t x = 0, y = 0;
        for (const auto& d : deltas) {
            r.Curve(d[0], d[1], d[2], d[3], width);
            expected.push_back({float(x + d[0]), float(y + d[1]), float(x + d[0] + d[2]), float(y + d[1] + d[3]), true});
            x += d[0] + d[2], y += d[1] + d[3];
            r.Line(3, -5);
            expected.push_back({float(x + 3), float(y - 5), float(x + 3), float(y - 5), false});
            x += 3, y -= 5;
        }
        ShapeBody body;
        body.fills = {Solid(7, 8, 9)};
        bool ok = false;
        auto def = ReadDefineShape(22, DefineShapeBody(22, body, r.End()), 0, &ok);
        ASSERT_TRUE(ok);
        const std::vector<WalkedPath> walk = WalkSwf(def->GetConstShape());
        ASSERT_EQ(walk.size(), 1u);
        ASSERT_EQ(walk[0].Edges.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const auto& e = walk[0].Edges[i];
            EXPECT_EQ(e.Cx, expected[i].Cx) << i;
            EXPECT_EQ(e.Cy, expected[i].Cy) << i;
            EXPECT_EQ(e.Ax, expected[i].Ax) << i;
            EXPECT_EQ(e.Ay, expected[i].Ay) << i;
            EXPECT_EQ(e.Curve, expected[i].Curve) << i;
        }
    }
}

// The end record's last bits may lie past the records, where they read as
// zero: cutting the final zero byte off the records changes nothing, before
// and after style bodies have been cut out of the copy.
TEST_F(SwfShapeRecords, RecordsEndingInTheirLastByteReadAlikeWithoutIt)
{
    int tried[2] = {};
    for (bool newStyles : {false, true}) {
        for (int width = 2; width <= 17; ++width) {
            SCOPED_TRACE(testing::Message() << "new styles " << newStyles << " width " << width);
            ShapeRecords r(1, 0, 22);
            ShapeRecords::Change c;
            c.move = std::make_pair(0, 0);
            c.fill0 = 1;
            r.StyleChange(c);
            r.Line(100, 0);
            if (newStyles) r.NewStyles({Solid(1, 2, 3), Solid(4, 5, 6)}, {LineStyle{}}, 2, 1);
            r.StyleChange(c);
            r.Line(1, 1, width);
            ShapeBody body;
            body.fills = {Solid(7, 8, 9)};
            const std::vector<uint8_t> tag = DefineShapeBody(22, body, r.End());
            // Only where the last byte holds nothing but end-record bits.
            if (tag.back() != 0) continue;
            ++tried[newStyles];
            bool okWhole = false, okCut = false;
            auto whole = ReadDefineShape(22, tag, 0, &okWhole);
            auto cut = ReadDefineShape(22, tag, -1, &okCut);
            EXPECT_TRUE(okWhole);
            EXPECT_TRUE(okCut);
            unsigned shapes[2] = {}, paths[2] = {};
            whole->GetShape().GetShapeAndPathCounts(&shapes[0], &paths[0]);
            cut->GetShape().GetShapeAndPathCounts(&shapes[1], &paths[1]);
            EXPECT_EQ(paths[0], 2u);
            EXPECT_EQ(paths[1], 2u);
            EXPECT_EQ(shapes[0], shapes[1]);
            const std::vector<WalkedPath> a = WalkSwf(whole->GetConstShape()), b = WalkSwf(cut->GetConstShape());
            ASSERT_EQ(a.size(), b.size());
            for (size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i].Edges.size(), b[i].Edges.size());
                EXPECT_EQ(a[i].Fill0, b[i].Fill0);
            }
        }
    }
    EXPECT_GE(tried[0], 4);
    EXPECT_GE(tried[1], 4);
}
