#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "movieplayer/textlayout/composition_string.h"
#include "movieplayer/textlayout/text_highlighter.h"

namespace {

using Info = GMvTextHighlightInfo;

GMvTextHighlightDesc MakeDesc(uint32_t start, uint32_t length, uint32_t id = 0)
{
    GMvTextHighlightDesc d(start, length);
    d.AdjStartPos = start;
    d.GlyphNum = length;
    d.Id = id;
    return d;
}

std::vector<std::pair<uint32_t, uint32_t>> Ranges(const GMvTextHighlighter& h)
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (auto it = h.GetRangeIterator(0, 0xFFFFFFFFu); !it.IsFinished(); ++it)
        out.emplace_back(it->AdjStartPos, it->AdjStartPos + it->GlyphNum);
    return out;
}

std::vector<std::pair<uint32_t, uint32_t>> Spans(const GMvTextHighlighter& h)
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (unsigned i = 0; i < h.GetSize(); ++i) out.emplace_back(h[i].StartPos, h[i].StartPos + h[i].Length);
    return out;
}

using SpanList = std::vector<std::pair<uint32_t, uint32_t>>;

TEST(TextHighlightInfo, PrependAppendAndMaskedEquality)
{
    Info a, b;
    a.SetTextColor(GColor(0xFF0000FFu));
    a.SetUnderlineStyle(Info::Underline_Dotted);
    b.SetTextColor(GColor(0xFF00FF00u));
    b.SetBackgroundColor(GColor(0xFF000000u));

    Info p = a;
    p.Prepend(b);  // b wins where it sets something
    EXPECT_EQ(p.TextColor.Raw, 0xFF00FF00u);
    EXPECT_EQ(p.BackgroundColor.Raw, 0xFF000000u);
    EXPECT_EQ(p.GetUnderlineStyle(), Info::Underline_Dotted);

    Info q = a;
    q.Append(b);  // b only fills the gaps
    EXPECT_EQ(q.TextColor.Raw, 0xFF0000FFu);
    EXPECT_TRUE(q.HasBackgroundColor());
    EXPECT_EQ(q.GetUnderlineStyle(), Info::Underline_Dotted);

    EXPECT_FALSE(p.IsEqualWithFlags(q, Info::Flag_TextColor));
    EXPECT_TRUE(p.IsEqualWithFlags(q, Info::Flag_BackgroundColor | Info::Flag_UnderlineStyleMask));
    Info none, onlyBg;
    onlyBg.SetBackgroundColor(GColor(0u));
    EXPECT_TRUE(none.IsEqualWithFlags(onlyBg, Info::Flag_TextColor | Info::Flag_UnderlineColor));
    EXPECT_FALSE(none.IsEqualWithFlags(onlyBg, Info::Flag_BackgroundColor));  // set vs unset, same value
}

TEST(TextHighlighter, IdsLookupAndFree)
{
    GMvTextHighlighter h;
    GMvTextHighlightDesc sel = MakeDesc(0, 4, 0x7FFFFFFF);
    h.CreateHighlighter(sel);
    GMvTextHighlightDesc a = MakeDesc(1, 1), b = MakeDesc(2, 1);
    h.CreateNewHighlighter(&a);
    h.CreateNewHighlighter(&b);
    EXPECT_EQ(a.Id, 1u);
    EXPECT_EQ(b.Id, 2u);
    ASSERT_EQ(h.GetSize(), 3u);
    EXPECT_EQ(h[0].Id, 1u);
    EXPECT_EQ(h[2].Id, 0x7FFFFFFFu);  // kept in id order

    // An existing id is returned unchanged.
    GMvTextHighlightDesc dup = MakeDesc(9, 9, 2);
    EXPECT_EQ(h.CreateHighlighter(dup)->StartPos, 2u);
    // Ids in use are skipped.
    GMvTextHighlightDesc three = MakeDesc(0, 0, 3);
    h.CreateHighlighter(three);
    GMvTextHighlightDesc c = MakeDesc(5, 1);
    h.CreateNewHighlighter(&c);
    EXPECT_EQ(c.Id, 4u);

    EXPECT_EQ(h.GetHighlighterPtr(77), nullptr);
    EXPECT_EQ(h.GetHighlighter(77).StartPos, 0xFFFFFFFFu);
    EXPECT_EQ(h.GetHighlighter(77).Offset, -1);
    Info style;
    style.SetUnderlineStyle(Info::Underline_Thick);
    EXPECT_FALSE(h.SetHighlighter(77, style));
    EXPECT_FALSE(h.HasUnderlineHighlight());
    h.SetValid();
    EXPECT_TRUE(h.SetHighlighter(2, style));
    EXPECT_FALSE(h.IsValid());
    EXPECT_TRUE(h.HasUnderlineHighlight());  // the cached "no" was dropped by the change
    EXPECT_TRUE(h.FreeHighlighter(2));
    EXPECT_FALSE(h.HasUnderlineHighlight());
    EXPECT_FALSE(h.FreeHighlighter(2));
    h.SetSelectColor(GColor(0xFF112233u));
    for (unsigned i = 0; i < h.GetSize(); ++i) EXPECT_EQ(h[i].Info.BackgroundColor.Raw, 0xFF112233u);

    EXPECT_TRUE(h.IsAnyCharSelected(3, 3));   // inside [0,4)
    EXPECT_TRUE(h.IsAnyCharSelected(4, 6));   // [5,6) starts within
    EXPECT_FALSE(h.IsAnyCharSelected(6, 50));
}

TEST(TextHighlighter, MergeByIdPerPosition)
{
    GMvTextHighlighter h;
    GMvTextHighlightDesc low = MakeDesc(0, 10, 1), high = MakeDesc(5, 10, 2);
    low.Info.SetTextColor(GColor(0xFFAA0000u));
    low.Info.SetBackgroundColor(GColor(0xFF0000AAu));
    high.Info.SetTextColor(GColor(0xFF00BB00u));
    high.Info.SetUnderlineStyle(Info::Underline_DitheredThick);
    h.CreateHighlighter(high);
    h.CreateHighlighter(low);

    struct Row {
        uint32_t pos;
        uint8_t flags;
        uint32_t text;
    };
    const Row rows[] = {
        {0, Info::Flag_TextColor | Info::Flag_BackgroundColor, 0xFFAA0000u},
        {4, Info::Flag_TextColor | Info::Flag_BackgroundColor, 0xFFAA0000u},
        {5, Info::Flag_TextColor | Info::Flag_BackgroundColor | 5, 0xFF00BB00u},
        {9, Info::Flag_TextColor | Info::Flag_BackgroundColor | 5, 0xFF00BB00u},
        {10, Info::Flag_TextColor | 5, 0xFF00BB00u},
        {14, Info::Flag_TextColor | 5, 0xFF00BB00u},
        {15, 0, 0},
    };
    auto it = h.GetPosIterator(0, 0xFFFFFFFFu);
    uint32_t at = 0;
    for (const Row& r : rows) {
        it += r.pos - at;
        at = r.pos;
        ASSERT_FALSE(it.IsFinished());
        EXPECT_EQ(it->Info.Flags, r.flags) << r.pos;
        if (r.flags & Info::Flag_TextColor) {
            EXPECT_EQ(it->Info.TextColor.Raw, r.text) << r.pos;
        }
        EXPECT_EQ(it->AdjStartPos, r.pos);
        EXPECT_EQ(it->GlyphNum, 1u);
    }
    auto bounded = h.GetPosIterator(3, 5);
    ++bounded;
    ++bounded;
    EXPECT_TRUE(bounded.IsFinished());
    EXPECT_EQ(bounded->GlyphNum, 0u);
    EXPECT_TRUE(bounded->Info.IsEmpty());
    EXPECT_TRUE(GMvTextHighlighterPosIterator().IsFinished());
}

TEST(TextHighlighter, RangeIterator)
{
    GMvTextHighlighter empty;
    EXPECT_TRUE(empty.GetRangeIterator(0, ~0u).IsFinished());
    EXPECT_TRUE(empty.GetPosIterator(0, ~0u)->Info.IsEmpty());

    GMvTextHighlighter h;
    GMvTextHighlightDesc a = MakeDesc(0, 10, 1), b = MakeDesc(5, 15, 2);
    a.Info.SetBackgroundColor(GColor(0xFF000001u));
    b.Info.SetTextColor(GColor(0xFF000002u));
    h.CreateHighlighter(a);
    h.CreateHighlighter(b);
    EXPECT_EQ(Ranges(h), (SpanList{{0, 5}, {5, 10}, {10, 20}}));
    auto it = h.GetRangeIterator(0, ~0u);
    ++it;
    EXPECT_TRUE(it->Info.HasBackgroundColor() && it->Info.HasTextColor()) << "both styles merged";
    EXPECT_EQ(it->Id, 1u) << "other fields from the first covering descriptor";

    // Gaps are skipped; a later start cuts an open range; a higher id
    // inside a lower one splits it in three.
    GMvTextHighlighter g;
    for (auto [s, l, id] : {std::tuple{30u, 5u, 1u}, {0u, 4u, 2u}, {10u, 10u, 3u}, {12u, 2u, 4u}}) {
        GMvTextHighlightDesc d = MakeDesc(s, l, id);
        d.Info.SetTextColor(GColor(id));
        g.CreateHighlighter(d);
    }
    EXPECT_EQ(Ranges(g), (SpanList{{0, 4}, {10, 12}, {12, 14}, {14, 20}, {30, 35}}));
    // Starting inside a range; a descriptor with no style is not considered.
    auto from = g.GetRangeIterator(16, ~0u);
    EXPECT_EQ(from->AdjStartPos, 16u);
    GMvTextHighlightDesc bare = MakeDesc(40, 5, 9);
    g.CreateHighlighter(bare);
    EXPECT_EQ(Ranges(g).back(), (std::pair<uint32_t, uint32_t>{30, 35}));
}

TEST(TextHighlighter, AddAndRemoveTable)
{
    struct Case {
        const char* name;
        bool add;
        SpanList before;
        uint32_t s, e;
        SpanList after;  // in id order
    };
    const Case cases[] = {
        {"add overlapping the end", true, {{0, 10}}, 5, 15, {{0, 15}}},
        {"add inside", true, {{0, 10}}, 2, 4, {{0, 10}, {2, 4}}},
        {"add touching the end", true, {{0, 10}}, 10, 12, {{0, 12}}},
        {"add over the start", true, {{5, 10}}, 2, 7, {{2, 10}}},
        {"add covering", true, {{5, 10}}, 2, 20, {{2, 20}}},
        {"add apart", true, {{5, 10}}, 20, 30, {{5, 10}, {20, 30}}},
        {"add touching the start stays apart", true, {{5, 10}}, 2, 5, {{5, 10}, {2, 5}}},
        {"add bridging two", true, {{0, 5}, {8, 12}}, 4, 9, {{0, 9}, {4, 12}}},
        {"remove middle", false, {{0, 10}}, 3, 6, {{0, 3}, {6, 10}}},
        {"remove covering", false, {{2, 8}}, 0, 10, {}},
        {"remove head", false, {{2, 8}}, 0, 5, {{5, 8}}},
        {"remove tail", false, {{2, 8}}, 5, 9, {{2, 5}}},
        {"remove apart", false, {{2, 8}}, 8, 9, {{2, 8}}},
        {"remove across two", false, {{0, 4}, {6, 10}, {12, 14}}, 2, 8, {{0, 2}, {8, 10}, {12, 14}}},
    };
    for (const Case& c : cases) {
        GMvTextHighlighter h;
        for (auto [b, f] : c.before) {
            GMvTextHighlightDesc d = MakeDesc(b, f - b);
            d.Info.SetBackgroundColor(GColor(0xFF0000FFu));
            h.CreateNewHighlighter(&d);
        }
        h.SetValid();
        GMvTextHighlightDesc d = MakeDesc(c.s, c.e - c.s);
        if (c.add)
            h.Add(d);
        else
            h.Remove(d);
        EXPECT_EQ(Spans(h), c.after) << c.name;
        EXPECT_FALSE(h.IsValid()) << c.name;
        for (unsigned i = 0; i < h.GetSize(); ++i) {
            EXPECT_EQ(h[i].AdjStartPos, h[i].StartPos) << c.name;
            EXPECT_EQ(h[i].GlyphNum, h[i].Length) << c.name;
        }
    }
    // A piece cut out of the middle gets a new id and keeps the style.
    GMvTextHighlighter h;
    GMvTextHighlightDesc d = MakeDesc(0, 10);
    d.Info.SetTextColor(GColor(0xFF123456u));
    d.Offset = 2;
    h.CreateNewHighlighter(&d);
    GMvTextHighlightDesc cut = MakeDesc(3, 3);
    h.Remove(cut);
    ASSERT_EQ(h.GetSize(), 2u);
    EXPECT_NE(h[0].Id, h[1].Id);
    EXPECT_EQ(h[1].Info.TextColor.Raw, 0xFF123456u);
    EXPECT_EQ(h[1].Offset, 2);
}

TEST(TextHighlighter, CompositionAdjustsPositions)
{
    GMvTextHighlighter h;
    GMvTextHighlightDesc after = MakeDesc(6, 2, 1), sel = MakeDesc(2, 5, 2), clause = MakeDesc(5, 1, 3),
                         before = MakeDesc(0, 2, 4), empty = MakeDesc(9, 0, 5);
    clause.Offset = 1;
    for (auto* d : {&after, &sel, &clause, &before, &empty}) h.CreateHighlighter(*d);
    h.SetValid();
    h.UpdateGlyphIndices(5, 3);  // three composed characters shown at 5
    EXPECT_FALSE(h.IsValid());
    struct Row {
        uint32_t id, adjStart, adjLen;
    };
    for (const Row& r : {Row{1, 9, 2}, Row{2, 2, 8}, Row{3, 6, 1}, Row{4, 0, 2}, Row{5, 12, 0}}) {
        const GMvTextHighlightDesc* d = h.GetHighlighterPtr(r.id);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->AdjStartPos, r.adjStart) << r.id;
        EXPECT_EQ(d->GlyphNum, r.adjLen) << r.id;
    }
    h.UpdateGlyphIndices(0, 0);  // back to plain positions
    EXPECT_EQ(h.GetHighlighterPtr(1)->AdjStartPos, 6u);
    EXPECT_EQ(h.GetHighlighterPtr(2)->GlyphNum, 5u);
    EXPECT_EQ(h.GetCompositionLength(), 0u);
}

// Brute force: the range iterator's pieces are the maximal runs of positions
// with the same non-empty set of covering highlights, and each piece's style
// is the per-position merged style.
TEST(TextHighlighter, RangesAgreeWithPerPositionScan)
{
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        GMvTextHighlighter h;
        const int count = int(rng() % 6);
        for (int i = 0; i < count; ++i) {
            const uint32_t start = rng() % 40, length = rng() % 12;
            GMvTextHighlightDesc d = MakeDesc(start, length, 1 + rng() % 50);
            switch (rng() % 3) {
            case 0:
                d.Info.SetTextColor(GColor(uint32_t(rng())));
                break;
            case 1:
                d.Info.SetBackgroundColor(GColor(uint32_t(rng())));
                break;
            default:
                d.Info.SetUnderlineStyle(Info::UnderlineStyle(1 + rng() % 5));
                d.Info.SetUnderlineColor(GColor(uint32_t(rng())));
            }
            h.CreateHighlighter(d);
        }
        auto covering = [&](uint32_t p) {
            std::set<uint32_t> ids;
            for (unsigned i = 0; i < h.GetSize(); ++i)
                if (h[i].GlyphNum && h[i].AdjStartPos <= p && p < h[i].AdjStartPos + h[i].GlyphNum) ids.insert(h[i].Id);
            return ids;
        };
        SpanList expected;
        for (uint32_t p = 0; p < 60; ++p) {
            const auto ids = covering(p);
            if (ids.empty()) continue;
            if (!expected.empty() && expected.back().second == p && covering(p - 1) == ids)
                expected.back().second = p + 1;
            else
                expected.emplace_back(p, p + 1);
        }
        ASSERT_EQ(Ranges(h), expected) << "round " << round;
        for (auto it = h.GetRangeIterator(0, ~0u); !it.IsFinished(); ++it) {
            const auto pos = h.GetPosIterator(it->AdjStartPos, ~0u);
            EXPECT_TRUE(it->Info.IsEqualWithFlags(pos->Info, 0x3F)) << "round " << round;
        }
    }
}

}  // namespace
