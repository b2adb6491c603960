// The compacted font bytes, exactly; the compactor's outline normalisation and
// sharing; the reader's lookups and its refusal of broken blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "movieplayer/fonts/compacted_font_format.h"
#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/loader/stream_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;


// One contour as the walk gives it: the start, then absolute edges (2 values
// for a line, 4 for a curve).
struct WalkedContour {
    int x, y;
    std::vector<std::vector<int>> edges;
    bool operator==(const WalkedContour&) const = default;
};

std::vector<WalkedContour> Walk(const GMvCompactedFont& font, unsigned glyph)
{
    std::vector<WalkedContour> out;
    GMvGlyphPathIterator it;
    EXPECT_TRUE(font.GetGlyphShape(glyph, &it));
    int e[5];
    while (it.ContoursLeft > 0) {
        WalkedContour c{it.CurX, it.CurY, {}};
        while (it.EdgesLeft > 0 && it.ReadEdge(e))
            c.edges.push_back(e[0] == 2 ? std::vector<int>{e[1], e[2]} : std::vector<int>{e[1], e[2], e[3], e[4]});
        out.push_back(c);
        it.NextContour();
    }
    EXPECT_FALSE(it.IsBroken());
    return out;
}

}  // namespace

class CompactedFormatTest : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Log = GPtr<RecordingLog>::Adopt(new RecordingLog);
    }
    void TearDown() override
    {
        Log = nullptr;
        GameHeapTest::TearDown();
    }
    unsigned Errors() const
    {
        return unsigned(std::count_if(Log->Entries.begin(), Log->Entries.end(),
                                      [](const RecordingLog::Entry& e) { return e.Type == 16; }));
    }
    GPtr<RecordingLog> Log;
};

TEST_F(CompactedFormatTest, IntegersAndEdgesHaveTheirExactBytes)
{
    const struct {
        const char* name;
        int kind;  // 0 UInt30, 1 SInt15, 2 hline, 3 vline, 4 line, 5 quad
        std::vector<int> args;
        Bytes expect;
    } cases[] = {
        {"u30 63", 0, {63}, {0xFC}},
        {"u30 64", 0, {64}, {0x01, 0x01}},
        {"u30 16383", 0, {16383}, {0xFD, 0xFF}},
        {"u30 16384", 0, {16384}, {0x02, 0x00, 0x01}},
        {"u30 4194303", 0, {4194303}, {0xFE, 0xFF, 0xFF}},
        {"u30 4194304", 0, {4194304}, {0x03, 0x00, 0x00, 0x01}},
        {"s15 63", 1, {63}, {0x7E}},
        {"s15 -64", 1, {-64}, {0x80}},
        {"s15 64", 1, {64}, {0x81, 0x00}},
        {"s15 -65", 1, {-65}, {0x7F, 0xFF}},
        {"s15 16383", 1, {16383}, {0xFF, 0x7F}},
        {"s15 -16383", 1, {-16383}, {0x03, 0x80}},
        {"line 3,4", 4, {3, 4}, {0x34, 0x10}},
        {"hline 32", 2, {32}, {0x00, 0x02}},
        {"hline 2048", 2, {2048}, {0x01, 0x80, 0x00}},
        {"step 0,0", 3, {0}, {0x02, 0x00}},
        {"quad 1,-1,2,0", 5, {1, -1, 2, 0}, {0x18, 0xBE, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        GMvPathDataEncoder enc(&out);
        unsigned n = 0;
        switch (c.kind) {
        case 0: n = enc.WriteUInt30(unsigned(c.args[0])); break;
        case 1: n = enc.WriteSInt15(c.args[0]); break;
        case 2: n = enc.WriteHLine(c.args[0]); break;
        case 3: n = enc.WriteVLine(c.args[0]); break;
        case 4: n = enc.WriteLine(c.args[0], c.args[1]); break;
        default: n = enc.WriteQuad(c.args[0], c.args[1], c.args[2], c.args[3]); break;
        }
        EXPECT_EQ(out, c.expect);
        EXPECT_EQ(n, c.expect.size());
        // And back.
        GMvPathDataDecoder dec(&out);
        if (c.kind == 0) {
            unsigned v = 0;
            EXPECT_EQ(dec.ReadUInt30(0, &v), out.size());
            EXPECT_EQ(int(v), c.args[0]);
        } else if (c.kind == 1) {
            int v = 0;
            EXPECT_EQ(dec.ReadSInt15(0, &v), out.size());
            EXPECT_EQ(v, c.args[0]);
        } else {
            int e[5] = {};
            EXPECT_EQ(dec.ReadEdge(0, e), out.size());
            const int kinds[] = {0, 0, 0, 1, 2, 3};
            EXPECT_EQ(e[0], kinds[c.kind]);
            for (size_t i = 0; i < c.args.size(); ++i) EXPECT_EQ(e[1 + i], c.args[i]) << i;
        }
        // One byte short reads nothing.
        out.pop_back();
        int e[5];
        unsigned u;
        const unsigned got = c.kind == 0   ? dec.ReadUInt30(0, &u)
                             : c.kind == 1 ? dec.ReadSInt15(0, e)
                                           : dec.ReadEdge(0, e);
        EXPECT_EQ(got, 0u);
    }
}

TEST_F(CompactedFormatTest, EveryEdgeCodeRoundTripsItsExtremes)
{
    // The widest and narrowest values of each size class come back exactly.
    const int limits[] = {15, 16, 31, 32, 63, 64, 255, 256, 511, 512, 1023, 1024, 2047, 2048, 4095, 4096, 8191, 8192,
                          16383, 16384, 65535, 65536, 131071};
    for (int m : limits)
        for (int sign : {1, -1}) {
            const int v = sign > 0 ? m : -m - 1;
            Bytes out;
            GMvPathDataEncoder enc(&out);
            enc.WriteHLine(v);
            enc.WriteVLine(v);
            enc.WriteLine(v, -v / 3);
            enc.WriteQuad(v, 1, -v / 2, 0);
            GMvPathDataDecoder dec(&out);
            int e[5];
            size_t pos = 0;
            pos += dec.ReadEdge(pos, e);
            EXPECT_EQ(e[1], v);
            pos += dec.ReadEdge(pos, e);
            EXPECT_EQ(e[1], v);
            pos += dec.ReadEdge(pos, e);
            EXPECT_EQ(e[1], v);
            EXPECT_EQ(e[2], -v / 3);
            pos += dec.ReadEdge(pos, e);
            EXPECT_EQ(e[1], v);
            EXPECT_EQ(e[3], -v / 2);
            EXPECT_EQ(pos, out.size()) << v;
        }
}

TEST_F(CompactedFormatTest, EmptyGlyphIsNineBytesAndSquareRestartsAtOrigin)
{
    Bytes data;
    GMvFontCompactor c(&data);
    ASSERT_TRUE(c.StartFont("F", 0, 1024, 0, 0, 0));
    const size_t glyphStart = data.size() + 0;
    c.StartGlyph();
    c.EndGlyph(false);
    const Bytes empty(data.begin() + long(glyphStart), data.end());
    EXPECT_EQ(empty, (Bytes{0xFF, 0x7F, 0xFF, 0x7F, 0x03, 0x80, 0x03, 0x80, 0x00}));

    c.StartGlyph();
    c.MoveTo(10, 0);
    c.LineTo(10, 10);
    c.LineTo(0, 10);
    c.LineTo(0, 0);
    c.LineTo(10, 0);
    c.EndGlyph(false);
    // A contour whose only on-curve point is its start keeps the start.
    c.StartGlyph();
    c.MoveTo(0, 0);
    c.QuadTo(100, -100, 200, 0);
    c.QuadTo(100, 100, 0, 0);
    c.EndGlyph(false);
    c.AssignGlyphCode(0, 32);
    c.AssignGlyphCode(1, 65);
    c.AssignGlyphCode(2, 66);
    ASSERT_TRUE(c.EndFont());

    GMvCompactedFont font(&data);
    ASSERT_EQ(font.AcquireFont(0), data.size());
    EXPECT_TRUE(Walk(font, 0).empty());
    EXPECT_EQ(Walk(font, 1), (std::vector<WalkedContour>{{0, 0, {{10, 0}, {10, 10}, {0, 10}}}}));
    EXPECT_EQ(Walk(font, 2), (std::vector<WalkedContour>{{0, 0, {{100, -100, 200, 0}, {100, 100, 0, 0}}}}));
    int b[4];
    ASSERT_TRUE(font.GetGlyphBounds(1, &b[0], &b[1], &b[2], &b[3]));
    EXPECT_EQ(std::vector<int>(b, b + 4), (std::vector<int>{0, 0, 10, 10}));
    // The curves' extremes, not their control points, bound the glyph; an
    // extreme is floored, then rounded toward zero from half a unit above.
    ASSERT_TRUE(font.GetGlyphBounds(2, &b[0], &b[1], &b[2], &b[3]));
    EXPECT_EQ(std::vector<int>(b, b + 4), (std::vector<int>{0, -49, 200, 50}));
}

TEST_F(CompactedFormatTest, DegenerateContoursCollapse)
{
    const struct {
        const char* name;
        std::vector<std::vector<int>> steps;  // {x, y} LineTo, {cx, cy, ax, ay} QuadTo, after MoveTo(0, 0)
        size_t contours;
    } cases[] = {
        {"one line", {{5, 5}}, 0},
        {"there and back", {{5, 5}, {0, 0}}, 0},
        {"pen stays", {{0, 0}, {0, 0}}, 0},
        {"flat curve is a line", {{5, 5}, {12, 12, 20, 20}, {0, 20}}, 1},
        {"triangle", {{5, 5}, {0, 9}}, 1},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        Bytes data;
        GMvFontCompactor c(&data);
        c.StartFont("", 0, 1024, 0, 0, 0);
        c.StartGlyph();
        c.MoveTo(0, 0);
        for (const auto& s : cs.steps)
            if (s.size() == 2)
                c.LineTo(s[0], s[1]);
            else
                c.QuadTo(s[0], s[1], s[2], s[3]);
        c.EndGlyph(true);
        c.EndFont();
        GMvCompactedFont font(&data);
        ASSERT_NE(font.AcquireFont(0), 0u);
        const auto walked = Walk(font, 0);
        ASSERT_EQ(walked.size(), cs.contours);
        for (const auto& e : walked.empty() ? std::vector<std::vector<int>>{} : walked[0].edges)
            EXPECT_EQ(e.size(), 2u);  // the flat curve came out a line
    }
}

TEST_F(CompactedFormatTest, MergeSharesContoursAndGlyphsAcrossFonts)
{
    auto glyph = [](GMvFontCompactor& c, int dx, bool merge) {
        c.StartGlyph();
        c.MoveTo(dx, 0);
        c.LineTo(dx + 100, 0);
        c.LineTo(dx + 100, 300);
        c.LineTo(dx, 300);
        c.MoveTo(dx + 10, 10);
        c.QuadTo(dx + 50, 90, dx + 90, 10);
        c.EndGlyph(merge);
    };
    for (bool merge : {true, false}) {
        SCOPED_TRACE(merge);
        Bytes data;
        GMvFontCompactor c(&data);
        c.StartFont("A", 0, 1024, 0, 0, 0);
        glyph(c, 0, merge);
        glyph(c, 0, merge);
        glyph(c, 0, merge);
        glyph(c, 7, merge);  // the same shape moved: its edges are shared, not its start points
        for (unsigned i = 0; i < 4; ++i) c.AssignGlyphCode(i, 65 + i);
        c.EndFont();
        const size_t second = data.size();
        c.StartFont("B", 0, 1024, 0, 0, 0);
        glyph(c, 0, merge);
        c.AssignGlyphCode(0, 65);
        c.EndFont();

        GMvCompactedFont a(&data), b(&data);
        ASSERT_EQ(a.AcquireFont(0), second);
        ASSERT_EQ(b.AcquireFont(unsigned(second)), data.size() - second);
        const std::vector<WalkedContour> expect = Walk(a, 0);
        ASSERT_EQ(expect.size(), 2u);
        for (unsigned i = 1; i < 3; ++i) EXPECT_EQ(Walk(a, i), expect);
        EXPECT_EQ(Walk(b, 0), expect);
        EXPECT_EQ(Walk(a, 3)[0].x, 7);
        EXPECT_EQ(Walk(a, 3)[0].edges[0], (std::vector<int>{107, 0}));

        const uint32_t p0 = a.GetGlyphPos(0), p1 = a.GetGlyphPos(1), p2 = a.GetGlyphPos(2);
        if (merge) {
            // One inline record, one of references, then the second shared.
            EXPECT_LT(p0, p1);
            EXPECT_EQ(p2, p1);
            EXPECT_EQ(b.GetGlyphPos(0), p1);
            // Bounds, count, per contour a start and an odd reference.
            EXPECT_LT(a.GetGlyphPos(3) - p1, 20u);
        } else {
            EXPECT_LT(p0, p1);
            EXPECT_LT(p1, p2);
            EXPECT_EQ(p2 - p1, p1 - p0);
            EXPECT_GT(b.GetGlyphPos(0), a.GetGlyphTablePos());
        }
    }
}

TEST_F(CompactedFormatTest, TablesAndKerningAreOrderedAndLookedUp)
{
    Bytes data;
    GMvFontCompactor c(&data);
    c.StartFont("Kern", 0x2000, 512, 10, 20, 30);
    for (unsigned code : {65u, 66u, 68u}) {
        c.StartGlyph();
        c.EndGlyph(code, int(code) * 2, true);
    }
    EXPECT_TRUE(c.AddKerningPair(66, 65, -3));
    EXPECT_TRUE(c.AddKerningPair(65, 66, 4));
    EXPECT_TRUE(c.AddKerningPair(65, 65, 5));
    EXPECT_FALSE(c.AddKerningPair(65, 67, 6));  // no glyph carries 67
    EXPECT_TRUE(c.UpdateMetrics(-100, 200, -300));
    c.EndFont();

    // The last 19 bytes: the pair count and three pairs in (first, second) order.
    const Bytes tail(data.end() - 19, data.end());
    EXPECT_EQ(tail, (Bytes{0x0C, 65, 0, 65, 0, 5, 0, 65, 0, 66, 0, 4, 0, 66, 0, 65, 0, 0xFD, 0xFF}));

    GMvCompactedFont font(&data);
    ASSERT_EQ(font.AcquireFont(0, Log.GetPtr()), data.size());
    EXPECT_STREQ(font.GetName(), "Kern");
    EXPECT_EQ(font.GetFlags(), 0x2000u);
    EXPECT_EQ(font.GetNominalSize(), 512u);
    EXPECT_EQ(font.GetAscent(), -100.0f);
    EXPECT_EQ(font.GetLeading(), -300.0f);
    EXPECT_EQ(font.GetGlyphCount(), 3u);
    const struct {
        unsigned code;
        unsigned index;
    } lookups[] = {{65, 0}, {66, 1}, {68, 2}, {67, 0xFFFFFFFFu}, {0, 0xFFFFFFFFu}, {0xFFFF, 0xFFFFFFFFu}};
    for (const auto& l : lookups) EXPECT_EQ(font.GetGlyphIndex(l.code), l.index) << l.code;
    EXPECT_EQ(font.GetGlyphAdvance(2), 136);
    int adj = 0;
    EXPECT_TRUE(font.GetKerning(66, 65, &adj));
    EXPECT_EQ(adj, -3);
    EXPECT_TRUE(font.GetKerning(65, 65, &adj));
    EXPECT_EQ(adj, 5);
    EXPECT_FALSE(font.GetKerning(65, 67, &adj));
    EXPECT_TRUE(Log->Entries.empty());
}

TEST_F(CompactedFormatTest, WritersRefuseValuesTheFormatCannotHold)
{
    Bytes data;
    GMvFontCompactor c(&data, Log.GetPtr());
    EXPECT_FALSE(c.StartFont("", 0, 0, 0, 0, 0));
    EXPECT_FALSE(c.StartFont("", 0x10000, 256, 0, 0, 0));
    EXPECT_FALSE(c.StartFont("", 0, 256, 40000, 0, 0));
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(Errors(), 3u);
    ASSERT_TRUE(c.StartFont("", 0, 256, 0, 0, 0));
    c.StartGlyph();
    c.MoveTo(0, 0);
    c.LineTo(20000, 0);  // past 15 bits
    c.LineTo(0, 50);
    EXPECT_FALSE(c.EndGlyph(66, 10, true));
    c.StartGlyph();
    c.MoveTo(0, 0);
    c.LineTo(16383, 0);
    c.LineTo(0, -16384);
    EXPECT_TRUE(c.EndGlyph(67, 10, true));
    EXPECT_FALSE(c.AssignGlyphAdvance(0, 40000));
    EXPECT_FALSE(c.AssignGlyphCode(1, 0x10000));
    EXPECT_FALSE(c.AddKerningPair(66, 67, -40000));
    EXPECT_FALSE(c.UpdateMetrics(0, 0, 99999));
    EXPECT_TRUE(c.EndFont());
    EXPECT_EQ(Errors(), 3u + 5u);
    EXPECT_EQ(c.GetErrorCount(), 8u);

    GMvCompactedFont font(&data);
    ASSERT_NE(font.AcquireFont(0), 0u);
    // The refused glyph is kept as an empty one; nothing else changed.
    EXPECT_TRUE(Walk(font, 0).empty());
    EXPECT_EQ(font.GetGlyphAdvance(0), 10);
    EXPECT_EQ(font.GetGlyphCode(1), 67);
    EXPECT_EQ(Walk(font, 1), (std::vector<WalkedContour>{{0, -16384, {{0, 0}, {16383, 0}}}}));
    EXPECT_EQ(font.GetKerningPairCount(), 0u);
}

TEST_F(CompactedFormatTest, AcquireRefusesBlocksThatLeaveTheBytes)
{
    Bytes good;
    {
        GMvFontCompactor c(&good);
        c.StartFont("Name", 0, 1024, 1, 2, 3);
        c.StartGlyph();
        c.MoveTo(0, 0);
        c.LineTo(10, 0);
        c.LineTo(0, 10);
        c.EndGlyph(65, 5, true);
        c.AddKerningPair(65, 65, 1);
        c.EndFont();
    }
    const size_t header = 5;  // "Name" and its zero
    auto withU32 = [&](size_t at, uint32_t v) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
        return b;
    };
    const struct {
        const char* name;
        Bytes bytes;
        bool logged;
    } cases[] = {
        {"14 bytes", Bytes(good.begin(), good.begin() + 14), false},
        {"no name end", Bytes(20, 'x'), true},
        {"cut header", Bytes(good.begin(), good.begin() + long(header) + 12), true},
        {"path size past the end", withU32(header + 14, 0xFFFFFF00u), true},
        {"glyph count past the end", withU32(header + 10, 0x20000000u), true},
        {"cut kerning", Bytes(good.begin(), good.end() - 1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Log->Entries.clear();
        GMvCompactedFont font(&c.bytes);
        EXPECT_EQ(font.AcquireFont(0, Log.GetPtr()), 0u);
        EXPECT_EQ(font.GetGlyphCount(), 0u);
        EXPECT_EQ(font.GetNominalSize(), 0u);
        EXPECT_EQ(font.GetName(), nullptr);
        EXPECT_EQ(Errors(), c.logged ? 1u : 0u);
        GMvGlyphPathIterator it;
        EXPECT_FALSE(font.GetGlyphShape(0, &it));
    }
    GMvCompactedFont font(&good);
    EXPECT_EQ(font.AcquireFont(0), good.size());
}

TEST_F(CompactedFormatTest, WalkStopsAtBrokenRecords)
{
    // A glyph record by hand after an 18-byte header; the glyph table entry
    // points at it.
    auto block = [](const Bytes& record) {
        Bytes b = {0};  // empty name
        const Bytes header = {0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
        b.insert(b.end(), header.begin(), header.end());
        const uint32_t size = uint32_t(record.size());
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(size >> (8 * i)));
        b.insert(b.end(), record.begin(), record.end());
        const Bytes entry = {65, 0, 0, 0, 19, 0, 0, 0, 0};  // code, advance, position, no kerning
        b.insert(b.end(), entry.begin(), entry.end());
        return b;
    };
    const Bytes box = {0, 0, 20, 20};  // SInt15 0, 0, 10, 10
    auto record = [&](const Bytes& contours) {
        Bytes r = box;
        r.insert(r.end(), contours.begin(), contours.end());
        return r;
    };
    const struct {
        const char* name;
        Bytes record;
        bool ok;
    } cases[] = {
        {"one line", record({2, 0, 0, 2 << 2, 0x00, 0x02}), true},
        {"edge count past the records", record({2, 0, 0, 60 << 2, 0x00, 0x02}), false},
        {"cut edge", record({2, 0, 0, 2 << 2, 0x01, 0x80}), false},
        // The second contour's reference sits at 31; 40 lies ahead of it.
        {"reference forward", record({4, 0, 0, 2 << 2, 0x00, 0x02, 0, 0, 0x45, 0x01}), false},
        // x = 2 at 24 reads as the odd value 1.
        {"reference to an odd value", record({4, 0x04, 0, 2 << 2, 0x00, 0x02, 0, 0, 0xC4}), false},
        {"reference back", record({4, 0, 0, 2 << 2, 0x00, 0x02, 0, 0, 0xD4}), true},
        {"contour count past the records", record({40, 0, 0, 2 << 2, 0x00, 0x02}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes data = block(c.record);
        GMvCompactedFont font(&data);
        ASSERT_NE(font.AcquireFont(0), 0u);
        GMvGlyphPathIterator it;
        bool ok = font.GetGlyphShape(0, &it);
        int e[5];
        unsigned edges = 0;
        while (ok && it.ContoursLeft > 0) {
            while (it.EdgesLeft > 0 && it.ReadEdge(e)) ++edges;
            it.NextContour();
        }
        EXPECT_EQ(ok && !it.IsBroken(), c.ok);
        EXPECT_LE(edges, 2u);
    }
}

namespace {

// The outline the walk should give for what was drawn, worked out from the
// rules: the pen's own point and flat curves are not edges, the closing
// segment is implicit, contours of two points or fewer vanish, and a contour
// starts at its lowest, then leftmost, on-curve point.
struct DrawnSegment {
    bool quad;
    int cx, cy, x, y;  // cx, cy for curves only
};
struct DrawnContour {
    int x, y;
    std::vector<DrawnSegment> segs;
};

std::vector<WalkedContour> Predict(const std::vector<DrawnContour>& drawn)
{
    std::vector<WalkedContour> out;
    for (const DrawnContour& d : drawn) {
        std::vector<DrawnSegment> segs;
        int px = d.x, py = d.y;
        for (DrawnSegment s : d.segs) {
            if (s.quad) {
                const long long cross = (long long)(px - s.x) * (s.cy - s.y) + (long long)(s.y - py) * (s.cx - s.x);
                if (std::llabs(cross) <= 5) s.quad = false;
            }
            if (!s.quad && s.x == px && s.y == py) continue;
            segs.push_back(s);
            px = s.x, py = s.y;
        }
        if (!segs.empty() && !segs.back().quad && segs.back().x == d.x && segs.back().y == d.y) segs.pop_back();
        size_t points = 1;
        for (const auto& s : segs) points += s.quad ? 2 : 1;
        if (points <= 2) continue;
        // Candidates: the start (-1) and the ends of lines.
        int best = -1, bx = d.x, by = d.y;
        for (size_t i = 0; i < segs.size(); ++i)
            if (!segs[i].quad && (segs[i].y < by || (segs[i].y == by && segs[i].x < bx)))
                best = int(i), bx = segs[i].x, by = segs[i].y;
        std::vector<DrawnSegment> order;
        if (best < 0) {
            order = segs;
        } else {
            // After the chosen point: the rest, the old start, then the
            // segments before it; the one ending at the chosen point closes.
            for (size_t i = size_t(best) + 1; i < segs.size(); ++i) order.push_back(segs[i]);
            order.push_back(DrawnSegment{false, 0, 0, d.x, d.y});
            for (int i = 0; i < best; ++i) order.push_back(segs[size_t(i)]);
        }
        WalkedContour w{bx, by, {}};
        int lx = bx, ly = by;
        for (const auto& s : order) {
            if (!s.quad && s.x == lx && s.y == ly) continue;
            w.edges.push_back(s.quad ? std::vector<int>{s.cx, s.cy, s.x, s.y} : std::vector<int>{s.x, s.y});
            lx = s.x, ly = s.y;
        }
        out.push_back(w);
    }
    return out;
}

}  // namespace

TEST_F(CompactedFormatTest, RandomOutlinesComeBackNormalised)
{
    std::mt19937 rng(20261214);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const bool merge = round % 2 == 0;
        Bytes data;
        GMvFontCompactor c(&data);
        c.StartFont("R", 0, 1024, 0, 0, 0);
        std::vector<std::vector<DrawnContour>> glyphs(3);
        for (auto& glyph : glyphs) {
            c.StartGlyph();
            // Small grids make repeats, flat curves and returns to the start likely.
            const int span = (rng() % 3 == 0) ? 4 : 300;
            auto coord = [&] { return int(rng() % unsigned(2 * span + 1)) - span; };
            const int contours = int(rng() % 4);
            for (int k = 0; k < contours; ++k) {
                DrawnContour d{coord(), coord(), {}};
                c.MoveTo(d.x, d.y);
                const int n = int(rng() % 7);
                for (int i = 0; i < n; ++i) {
                    DrawnSegment s{};
                    s.quad = rng() % 2 == 0;
                    if (rng() % 5 == 0) {
                        s.x = d.x, s.y = d.y;  // back to the start
                    } else {
                        s.x = coord(), s.y = coord();
                    }
                    if (s.quad) {
                        s.cx = coord(), s.cy = coord();
                        c.QuadTo(s.cx, s.cy, s.x, s.y);
                    } else {
                        c.LineTo(s.x, s.y);
                    }
                    d.segs.push_back(s);
                }
                glyph.push_back(d);
            }
            c.EndGlyph(merge);
        }
        for (unsigned i = 0; i < 3; ++i) c.AssignGlyphCode(i, 100 + i);
        c.EndFont();
        GMvCompactedFont font(&data);
        ASSERT_EQ(font.AcquireFont(0), data.size());
        for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(Walk(font, i), Predict(glyphs[i])) << "glyph " << i;
    }
}

// Records of every length, short ones and the long ones of wide quads, read
// back wherever they lie, the last right before the glyph table.
TEST_F(CompactedFormatTest, WideOutlinesWalkBackExactly)
{
    std::mt19937 rng(4417);
    const int spans[] = {30, 200, 2000, 16383};
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        Bytes data;
        GMvFontCompactor c(&data);
        c.StartFont("W", 0, 1024, 0, 0, 0);
        std::vector<std::vector<DrawnContour>> glyphs(2);
        for (auto& glyph : glyphs) {
            c.StartGlyph();
            const int contours = 1 + int(rng() % 3);
            for (int k = 0; k < contours; ++k) {
                // Each segment takes its own span: short and long records mix.
                auto coord = [&] {
                    const int span = spans[rng() % 4];
                    return int(rng() % unsigned(2 * span + 1)) - span;
                };
                DrawnContour d{coord(), coord(), {}};
                c.MoveTo(d.x, d.y);
                int px = d.x, py = d.y;
                const int n = 2 + int(rng() % 10);
                for (int i = 0; i < n; ++i) {
                    DrawnSegment s{};
                    s.quad = rng() % 2 == 0;
                    s.x = coord(), s.y = coord();
                    // Horizontal and vertical lines have records of their own.
                    if (!s.quad && rng() % 3 == 0) (rng() % 2 ? s.y : s.x) = (rng() % 2 ? py : px);
                    if (s.quad) {
                        s.cx = coord(), s.cy = coord();
                        c.QuadTo(s.cx, s.cy, s.x, s.y);
                    } else {
                        c.LineTo(s.x, s.y);
                    }
                    px = s.x, py = s.y;
                    d.segs.push_back(s);
                }
                glyph.push_back(d);
            }
            c.EndGlyph(false);
        }
        for (unsigned i = 0; i < glyphs.size(); ++i) c.AssignGlyphCode(i, 40 + i);
        c.EndFont();
        ASSERT_EQ(c.GetErrorCount(), 0u);
        GMvCompactedFont font(&data);
        ASSERT_EQ(font.AcquireFont(0), data.size());
        for (unsigned i = 0; i < glyphs.size(); ++i) EXPECT_EQ(Walk(font, i), Predict(glyphs[i])) << "glyph " << i;
    }
}
