#include "movieplayer/vector/path_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"

namespace {

struct RefEdge {
    bool Curve;
    int32_t Cx, Cy, Ax, Ay; // relative, as the packer takes them
};

struct RefPath {
    uint32_t Fill0, Fill1, Line;
    int32_t MoveX, MoveY;
    std::vector<RefEdge> Edges;
    bool Marker = false;
};

class PathPacker : public GameHeapTest {
protected:
    static void Feed(GMvPathPacker& packer, const RefPath& path)
    {
        packer.NewShape = path.Marker;
        if (path.Marker) return;
        packer.Fill0 = path.Fill0;
        packer.Fill1 = path.Fill1;
        packer.Line = path.Line;
        packer.SetMoveTo(path.MoveX, path.MoveY);
        for (const RefEdge& e : path.Edges) {
            if (e.Curve)
                packer.AddCurve(e.Cx, e.Cy, e.Ax, e.Ay);
            else
                packer.AddLineTo(e.Cx, e.Cy);
        }
    }

    // Packs every path with one packer, as a shape's builder does.
    static GMvPathData::PathsInfo PackAll(GMvPathAllocator& alloc, const std::vector<RefPath>& paths)
    {
        GMvPathData::PathsInfo info;
        GMvPathPacker packer;
        for (const RefPath& p : paths) {
            Feed(packer, p);
            packer.Pack(&alloc, &info);
        }
        return info;
    }

    // Reads the records back through the edges iterator (plain edges) and
    // checks them against the paths that were packed.
    static void ExpectReadsBack(const GMvPathData::PathsInfo& info, const std::vector<RefPath>& paths)
    {
        ASSERT_EQ(info.PathCount, paths.size());
        GMvPathData::PathsIterator it(info, false);
        for (size_t i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_FALSE(it.IsFinished());
            const RefPath& ref = paths[i];
            if (ref.Marker) {
                ASSERT_TRUE(it.IsMarker());
                it.SkipMarker();
                continue;
            }
            unsigned f0 = ~0u, f1 = ~0u, ln = ~0u;
            it.GetStyles(&f0, &f1, &ln);
            EXPECT_EQ(f0, ref.Fill0);
            EXPECT_EQ(f1, ref.Fill1);
            EXPECT_EQ(ln, ref.Line);
            GMvPathData::EdgesIterator edges(it);
            ASSERT_EQ(edges.GetEdgeCount(), ref.Edges.size());
            float mx, my;
            edges.GetMoveXY(&mx, &my);
            EXPECT_EQ(mx, float(ref.MoveX));
            EXPECT_EQ(my, float(ref.MoveY));
            for (const RefEdge& e : ref.Edges) {
                ASSERT_FALSE(edges.IsFinished());
                GMvPathData::EdgesIterator::PlainEdge pe{};
                edges.GetPlainEdge(&pe);
                ASSERT_EQ(pe.Count, e.Curve ? 4u : 2u);
                EXPECT_EQ(pe.Data[0], e.Cx);
                EXPECT_EQ(pe.Data[1], e.Cy);
                if (e.Curve) {
                    EXPECT_EQ(pe.Data[2], e.Ax);
                    EXPECT_EQ(pe.Data[3], e.Ay);
                }
            }
            EXPECT_TRUE(edges.IsFinished());
            it.AdvanceBy(edges);
        }
        EXPECT_TRUE(it.IsFinished());

        // Skipping without decoding lands on the same records.
        GMvPathData::PathsIterator skip(info, false);
        for (const RefPath& ref : paths) {
            if (ref.Marker)
                skip.SkipMarker();
            else
                skip.SkipComplex();
        }
        EXPECT_TRUE(skip.IsFinished());
    }

    static RefPath Lines(uint32_t f0, uint32_t f1, uint32_t line, int32_t x, int32_t y, unsigned count, int32_t d = 10)
    {
        RefPath p{f0, f1, line, x, y, {}};
        for (unsigned i = 0; i < count; ++i) p.Edges.push_back({false, d, -d, d, -d});
        return p;
    }

    static uint16_t U16(const uint8_t* p)
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    static uint32_t U32(const uint8_t* p)
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
};

TEST_F(PathPacker, SingleLinePacksToCompactBytes)
{
    GMvPathAllocator alloc;
    GMvPathData::PathsInfo info;
    GMvPathPacker packer;
    packer.Fill1 = 1;
    packer.SetMoveTo(0, 0);
    packer.LineToAbs(100, 0);
    packer.Pack(&alloc, &info);

    ASSERT_NE(info.pFirstPath, nullptr);
    EXPECT_EQ(info.PathCount, 1u);
    EXPECT_EQ(info.ShapeCount, 0u);
    EXPECT_EQ(info.PageOffset, sizeof(GMvPathAllocator::PageHeader));
    const uint8_t* r = info.pFirstPath;
    const uint8_t head[4] = {0x01, 0, 1, 0};
    EXPECT_EQ(std::memcmp(r, head, 4), 0);
    const int16_t expect[4] = {0, 0, 100, 0};
    int16_t got[4];
    std::memcpy(got, r + 4, sizeof(got));
    EXPECT_EQ(std::memcmp(got, expect, sizeof(got)), 0);
    // Everything else in the page is still free.
    EXPECT_EQ(alloc.GetFreeBytes(), GMvPathAllocator::DefaultPageSize - 12);
    EXPECT_EQ(GMvPathAllocator::DefaultPageSize + sizeof(GMvPathAllocator::PageHeader), 8192u);
}

TEST_F(PathPacker, EdgeCountAndKindPickTheLayout)
{
    auto curves = [](unsigned n) {
        RefPath p{1, 0, 0, 5, 5, {}};
        for (unsigned i = 0; i < n; ++i) p.Edges.push_back({true, 3, 4, -5, 6});
        return p;
    };
    GMvPathAllocator alloc;
    std::vector<RefPath> paths = {curves(4), curves(5)};
    GMvPathData::PathsInfo info = PackAll(alloc, paths);
    const uint8_t* r = info.pFirstPath;
    EXPECT_EQ(r[0], 0x7F); // compact, 4 edges, all curves
    const uint8_t* second = r + 4 + 4 + 4 * 8;
    // General: one-byte styles (code 1), 16-bit coordinates, count 5 in the top bits.
    EXPECT_EQ(second[0], (5 << 4) | (1 << 1));
    EXPECT_EQ(U16(second + 4), 5); // start x
    EXPECT_EQ(U16(second + 8), 0x1F); // mask: five curves
    ExpectReadsBack(info, paths);
}

TEST_F(PathPacker, CoordinateMagnitudeChoosesWidth)
{
    struct Case {
        int32_t Value;
        unsigned Size;
        bool Wide;
    } cases[] = {
        {32767, 16, false}, {-32767, 16, false}, {-32768, 17, true}, {32768, 17, true},
        {0, 0, false},      {1, 2, false},       {INT32_MAX, 32, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(GMvPathPacker::CoordSize(c.Value, 0), c.Size);
        GMvPathAllocator alloc;
        std::vector<RefPath> paths = {{0, 1, 0, 0, 0, {{false, c.Value, 0, c.Value, 0}}}};
        GMvPathData::PathsInfo info = PackAll(alloc, paths);
        uint8_t h = info.pFirstPath[0];
        if (c.Wide) {
            EXPECT_EQ(h & 1, 0);
            EXPECT_EQ(h & 8, 8);
        } else {
            EXPECT_EQ(h & 1, 1);
        }
        ExpectReadsBack(info, paths);
    }
}

TEST_F(PathPacker, StyleIndexSizeChoosesWidthAtAlignedPositions)
{
    struct Case {
        uint32_t Style;
        int Code; // 0: compact
    } cases[] = {{255, 0}, {256, 2}, {65535, 2}, {65536, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Style);
        GMvPathAllocator alloc;
        // A one-byte raw block first puts the record at an odd address.
        alloc.AllocRawPath(1);
        std::vector<RefPath> paths = {Lines(c.Style, 0, c.Style, 0, 0, 1)};
        GMvPathData::PathsInfo info = PackAll(alloc, paths);
        const uint8_t* r = info.pFirstPath;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 2, 1u);
        if (c.Code == 0) {
            EXPECT_EQ(r[0] & 1, 1);
            EXPECT_EQ(r[1], 255);
        } else {
            EXPECT_EQ(r[0] & 1, 0);
            EXPECT_EQ((r[0] >> 1) & 3, c.Code);
            unsigned w = c.Code == 2 ? 2 : 4;
            uintptr_t a = (reinterpret_cast<uintptr_t>(r) + 1 + w - 1) / w * w;
            const uint8_t* s = reinterpret_cast<const uint8_t*>(a);
            EXPECT_EQ(w == 2 ? U16(s) : U32(s), c.Style);
            EXPECT_EQ(w == 2 ? U16(s + 2 * w) : U32(s + 2 * w), c.Style);
        }
        ExpectReadsBack(info, paths);
    }
}

TEST_F(PathPacker, MaskWordsStartEveryGroupAndCountFieldAboveFifteen)
{
    // 16-bit: 16 lines then a curve; the curve's bit is in a second mask word.
    GMvPathAllocator alloc;
    RefPath narrow = Lines(1, 0, 0, 7, 8, 16);
    narrow.Edges.push_back({true, 1, 2, 3, 4});
    std::vector<RefPath> paths = {narrow};
    GMvPathData::PathsInfo info = PackAll(alloc, paths);
    const uint8_t* r = info.pFirstPath;
    EXPECT_EQ(r[0] >> 4, 0);
    EXPECT_EQ(U16(r + 4), 17); // count field
    EXPECT_EQ(U16(r + 10), 0); // first mask: all lines
    EXPECT_EQ(U16(r + 12 + 16 * 4), 1); // second mask: edge 16 is a curve
    EXPECT_EQ(alloc.GetFreeBytes(), GMvPathAllocator::DefaultPageSize - 86);
    ExpectReadsBack(info, paths);

    // 32-bit: the second mask word comes at edge 32.
    GMvPathAllocator wideAlloc;
    RefPath wide = Lines(1, 0, 0, 70000, 8, 32);
    wide.Edges.push_back({true, 1, 2, 3, 4});
    paths = {wide};
    info = PackAll(wideAlloc, paths);
    r = info.pFirstPath;
    EXPECT_EQ(r[0], (1 << 1) | 8);
    EXPECT_EQ(U32(r + 4), 33u);
    EXPECT_EQ(U32(r + 16), 0u);
    EXPECT_EQ(U32(r + 20 + 32 * 8), 1u);
    ExpectReadsBack(info, paths);

    // Exactly 16 edges: explicit count, one mask word, nothing read past the record.
    GMvPathAllocator exact;
    paths = {Lines(1, 0, 0, 0, 0, 16), Lines(2, 0, 0, 0, 0, 1)};
    info = PackAll(exact, paths);
    EXPECT_EQ(info.pFirstPath[0] >> 4, 0);
    EXPECT_EQ(U16(info.pFirstPath + 4), 16);
    ExpectReadsBack(info, paths);
}

TEST_F(PathPacker, EdgesAsFloatsWithScaleAndMidpointControls)
{
    GMvPathAllocator alloc;
    std::vector<RefPath> paths = {{1, 0, 0, 20, 40, {{false, 100, -60, 100, -60}, {true, 10, 20, 30, 40}}}};
    GMvPathData::PathsInfo info = PackAll(alloc, paths);

    GMvPathData::PathsIterator it(info, true);
    GMvPathData::EdgesIterator edges(it);
    float x, y;
    edges.GetMoveXY(&x, &y);
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, 2.0f);
    GMvPathData::EdgesIterator::Edge e{};
    edges.GetEdge(&e, true);
    EXPECT_TRUE(e.Curve);
    EXPECT_FLOAT_EQ(e.Cx, 3.5f); // (20 + 50) / 20
    EXPECT_FLOAT_EQ(e.Cy, 0.5f); // (40 - 30) / 20
    EXPECT_FLOAT_EQ(e.Ax, 6.0f);
    EXPECT_FLOAT_EQ(e.Ay, -1.0f);
    edges.GetEdge(&e, false);
    EXPECT_TRUE(e.Curve);
    EXPECT_FLOAT_EQ(e.Cx, 6.5f);
    EXPECT_FLOAT_EQ(e.Cy, 0.0f);
    EXPECT_FLOAT_EQ(e.Ax, 8.0f);
    EXPECT_FLOAT_EQ(e.Ay, 2.0f);
    EXPECT_TRUE(edges.IsFinished());

    // A line not asked as a curve is flagged as a line, its control point
    // at its end.
    GMvPathData::PathsIterator again(info, false);
    GMvPathData::EdgesIterator plain(again);
    e = {-1, -1, -1, -1, true};
    plain.GetEdge(&e, false);
    EXPECT_FALSE(e.Curve);
    EXPECT_FLOAT_EQ(e.Ax, 120.0f);
    EXPECT_FLOAT_EQ(e.Ay, -20.0f);
    EXPECT_FLOAT_EQ(e.Cx, e.Ax);
    EXPECT_FLOAT_EQ(e.Cy, e.Ay);
}

TEST_F(PathPacker, MarkerIsOneByteCountedAsPathAndShape)
{
    GMvPathAllocator alloc;
    RefPath marker{};
    marker.Marker = true;
    std::vector<RefPath> paths = {Lines(1, 0, 0, 0, 0, 2), marker, Lines(0, 2, 1, 5, 5, 3)};
    GMvPathData::PathsInfo info = PackAll(alloc, paths);
    EXPECT_EQ(info.PathCount, 3u);
    EXPECT_EQ(info.ShapeCount, 1u);
    const uint8_t* m = info.pFirstPath + 4 + 4 + 2 * 4;
    EXPECT_EQ(m[0], 0);
    ExpectReadsBack(info, paths);

    // An empty path is never stored.
    GMvPathPacker packer;
    packer.SetMoveTo(1, 1);
    packer.Pack(&alloc, &info);
    EXPECT_EQ(info.PathCount, 3u);
}

TEST_F(PathPacker, PagesRollOverAndOversizeRecordsGetTheirOwnPage)
{
    GMvPathAllocator alloc(64);
    std::vector<RefPath> paths;
    for (unsigned i = 0; i < 12; ++i) paths.push_back(Lines(1, 0, 0, int32_t(i), 0, 1 + i % 4)); // 12..24 bytes
    paths.push_back(Lines(1, 0, 0, 0, 0, 40)); // larger than a page
    paths.push_back(Lines(1, 0, 0, 0, 0, 1));
    GMvPathData::PathsInfo info = PackAll(alloc, paths);

    unsigned pages = 0;
    bool sawOversize = false;
    for (const auto* p = alloc.GetFirstPage(); p; p = p->pNext) {
        ++pages;
        if (p->Size > 64) {
            sawOversize = true;
            // 1 + 3 + count + mask words + 41 pairs of 16-bit values.
            EXPECT_EQ(p->Size, 4u + 2 + 3 * 2 + 41 * 4);
        }
    }
    EXPECT_GT(pages, 3u);
    EXPECT_TRUE(sawOversize);
    ExpectReadsBack(info, paths);
}

TEST_F(PathPacker, RecordThatNeedsPaddingOpensAFreshPage)
{
    // 26 free bytes at an address 1 past a multiple of 4: a 24-byte 32-bit
    // record needs 3 padding bytes there, so it must go to a new page, not
    // into the tail without its padding.
    GMvPathAllocator alloc(63);
    uint8_t* raw = alloc.AllocRawPath(37);
    ASSERT_NE(raw, nullptr);
    ASSERT_EQ(alloc.GetFreeBytes(), 26);
    GMvPathData::PathsInfo info;
    GMvPathPacker packer;
    packer.Fill0 = 1;
    packer.SetMoveTo(100000, 0);
    packer.LineToAbs(0, 0);
    packer.Pack(&alloc, &info);
    EXPECT_EQ(info.pFirstPath, GMvPathAllocator::PageData(alloc.GetLastPage()));
    EXPECT_EQ(alloc.GetFirstPage()->Size, 37u);
    ExpectReadsBack(info, {{1, 0, 0, 100000, 0, {{false, -100000, 0, -100000, 0}}}});
}

TEST_F(PathPacker, AllocatorShrinkAndPageSizeRules)
{
    GMvPathAllocator alloc(100);
    uint8_t* a = alloc.AllocRawPath(10);
    uint8_t* b = alloc.AllocRawPath(20);
    EXPECT_EQ(b, a + 10);
    EXPECT_EQ(alloc.GetFreeBytes(), 70);

    struct Case {
        uint8_t* Block;
        uint32_t Old, New;
        uint16_t Free;
    } cases[] = {
        {a, 10, 5, 70},  // not the last block
        {b, 20, 25, 70}, // growing
        {b, 10, 5, 70},  // wrong old size
        {b, 20, 8, 82},  // shrinks
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(alloc.ReallocLastBlock(c.Block, c.Old, c.New));
        EXPECT_EQ(alloc.GetFreeBytes(), c.Free);
    }

    alloc.SetDefaultPageSize(500);
    EXPECT_EQ(alloc.GetDefaultPageSize(), 100);
    alloc.Clear();
    EXPECT_EQ(alloc.GetFirstPage(), nullptr);
    EXPECT_EQ(alloc.GetFreeBytes(), 0);
    alloc.SetDefaultPageSize(500);
    EXPECT_EQ(alloc.GetDefaultPageSize(), 500);
}

// A drawn path may hold millions of edges: the packer keeps them in blocks
// of its own, and one packer starts them afresh after each path.
TEST_F(PathPacker, PathsOfThousandsOfEdgesReadBackInOrder)
{
    RefPath longPath = Lines(1, 0, 2, 5, 5, 2500);
    for (size_t i = 0; i < longPath.Edges.size(); i += 7) longPath.Edges[i] = {true, 3, 4, -5, int32_t(i)};
    const std::vector<RefPath> paths = {longPath, Lines(2, 0, 0, 0, 0, 3), longPath};
    GMvPathAllocator alloc;
    ExpectReadsBack(PackAll(alloc, paths), paths);
}

// A path dropped by a reset, however many blocks it took, leaves nothing
// behind in the next one; the packer's first block is used again.
TEST_F(PathPacker, AResetDropsAnUnpackedPathWhateverItsLength)
{
    GMvPathAllocator alloc;
    GMvPathData::PathsInfo info;
    GMvPathPacker packer;
    std::vector<RefPath> kept;
    for (unsigned dropped : {0u, 1u, 16u, 17u, 100u}) {
        SCOPED_TRACE(dropped);
        Feed(packer, Lines(1, 0, 0, 3, 3, dropped, 40000));
        packer.Reset();
        EXPECT_EQ(packer.GetEdgeCount(), 0u);
        EXPECT_EQ(packer.GetCoordBits(), 0u);
        kept.push_back(Lines(2, 1, 0, -4, 4, dropped % 5 + 1));
        Feed(packer, kept.back());
        packer.Pack(&alloc, &info);
    }
    ExpectReadsBack(info, kept);
}

TEST_F(PathPacker, RandomPathsPackAndReadBack)
{
    std::mt19937 rng(65);
    auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    const int32_t ranges[] = {100, 32767, 40000, 1 << 20};
    const uint32_t styles[] = {0, 3, 255, 256, 70000};
    for (uint16_t pageSize : {uint16_t(256), GMvPathAllocator::DefaultPageSize}) {
        GMvPathAllocator alloc(pageSize);
        std::vector<RefPath> paths;
        for (int n = 0; n < 300; ++n) {
            if (pick(0, 15) == 0) {
                RefPath m{};
                m.Marker = true;
                paths.push_back(m);
                continue;
            }
            int32_t range = ranges[pick(0, 3)];
            RefPath p{styles[pick(0, 4)], styles[pick(0, 4)], styles[pick(0, 4)], pick(-range, range), pick(-range, range), {}};
            int edges = pick(0, 3) == 0 ? pick(1, 70) : pick(1, 5);
            for (int e = 0; e < edges; ++e) {
                int32_t r = pick(0, 7) == 0 ? ranges[pick(0, 3)] : 100;
                if (pick(0, 1)) {
                    p.Edges.push_back({true, pick(-r, r), pick(-r, r), pick(-r, r), pick(-r, r)});
                } else {
                    int32_t dx = pick(-r, r), dy = pick(-r, r);
                    p.Edges.push_back({false, dx, dy, dx, dy});
                }
            }
            paths.push_back(p);
        }
        // Each path on a fresh packer, so that widths follow that path alone...
        GMvPathData::PathsInfo info;
        for (const RefPath& p : paths) {
            GMvPathPacker packer;
            Feed(packer, p);
            packer.Pack(&alloc, &info);
        }
        ExpectReadsBack(info, paths);
        // ...and all on one packer, whose coordinate width only grows.
        GMvPathAllocator shared(pageSize);
        ExpectReadsBack(PackAll(shared, paths), paths);
    }
}

} // namespace
