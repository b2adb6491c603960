#include "sim/guid_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Sim::cGameItem;
using Sim::cGuidIndex;

// Stand-ins for items: only their addresses are kept.
cGameItem* ItemNo(uint32_t n)
{
    static std::vector<char> storage(4096);
    return reinterpret_cast<cGameItem*>(storage.data() + (n % 4096));
}

// The plain version the index replaces: a map, erasing only the item it holds.
struct PlainIndex {
    std::unordered_map<uint32_t, cGameItem*> map;
    bool Insert(uint32_t guid, cGameItem* item) { return map.emplace(guid, item).second; }
    cGameItem* Find(uint32_t guid) const
    {
        const auto it = map.find(guid);
        return it == map.end() ? nullptr : it->second;
    }
    bool Erase(uint32_t guid, const cGameItem* item)
    {
        const auto it = map.find(guid);
        if (it == map.end() || it->second != item) return false;
        map.erase(it);
        return true;
    }
};

struct Op {
    char kind;  // 'i' insert, 'e' erase, 'x' erase with another item
    uint32_t guid;
};

// Applies the ops to both and checks every answer and, after each op, every
// GUID in the range.
void CrossCheck(const std::vector<Op>& ops, uint32_t probeLimit, const std::string& what)
{
    cGuidIndex index;
    PlainIndex plain;
    std::vector<uint32_t> probes;
    for (const Op& op : ops) probes.push_back(op.guid);
    for (uint32_t g = 0; g < probeLimit; ++g) probes.push_back(g);
    std::sort(probes.begin(), probes.end());
    probes.erase(std::unique(probes.begin(), probes.end()), probes.end());
    for (size_t n = 0; n < ops.size(); ++n) {
        const Op& op = ops[n];
        cGameItem* item = ItemNo(op.guid + 1);
        switch (op.kind) {
            case 'i':
                ASSERT_EQ(index.Insert(op.guid, item), plain.Insert(op.guid, item)) << what << " op " << n;
                break;
            case 'e':
                ASSERT_EQ(index.Erase(op.guid, item), plain.Erase(op.guid, item)) << what << " op " << n;
                break;
            default:
                ASSERT_EQ(index.Erase(op.guid, ItemNo(op.guid + 2)), plain.Erase(op.guid, ItemNo(op.guid + 2)))
                    << what << " op " << n;
                break;
        }
        ASSERT_EQ(index.Size(), plain.map.size()) << what << " op " << n;
        for (uint32_t g : probes) ASSERT_EQ(index.Find(g), plain.Find(g)) << what << " op " << n << " guid " << g;
    }
}

TEST(GuidIndex, AnswersAsTheMapItReplaces)
{
    struct Case {
        const char* what;
        std::vector<Op> ops;
        uint32_t probeLimit;
    };
    std::vector<Case> cases = {
        {"empty", {{'e', 3}, {'x', 0}}, 4},
        {"insert twice keeps the first", {{'i', 5}, {'i', 5}, {'e', 5}, {'i', 5}}, 8},
        {"erase with another item keeps the entry", {{'i', 7}, {'x', 7}, {'e', 7}, {'e', 7}}, 8},
        {"the no-GUID value is a key like any other", {{'i', 0xFFFFFFFFu}, {'i', 0}, {'e', 0xFFFFFFFFu}}, 2},
    };
    // GUIDs handed out in sequence, through several growths, then taken out
    // from the front, the back and every third.
    {
        Case c{"sequence", {}, 300};
        for (uint32_t g = 0; g < 200; ++g) c.ops.push_back({'i', g});
        for (uint32_t g = 0; g < 200; g += 3) c.ops.push_back({'e', g});
        for (uint32_t g = 199; g > 150; --g) c.ops.push_back({'e', g});
        for (uint32_t g = 0; g < 250; ++g) c.ops.push_back({'i', g});
        cases.push_back(c);
    }
    // Keys whose homes collide in a table of 16 and 32 slots (equal low bits
    // after the multiply are likelier among multiples of a large power of
    // two), so probe runs wrap round the end and erasing shifts entries back.
    {
        Case c{"colliding", {}, 0};
        for (uint32_t k = 0; k < 7; ++k) c.ops.push_back({'i', k << 28});
        for (uint32_t k = 0; k < 7; ++k) c.ops.push_back({'i', (k << 27) | 1u});
        for (uint32_t k = 0; k < 7; k += 2) c.ops.push_back({'e', k << 28});
        for (uint32_t k = 0; k < 7; ++k) c.ops.push_back({'i', (k << 26) | 2u});
        for (uint32_t k = 1; k < 7; k += 2) c.ops.push_back({'e', (k << 27) | 1u});
        for (uint32_t k = 0; k < 7; ++k) c.ops.push_back({'i', k << 28});
        cases.push_back(c);
    }
    // A long mixed run from a fixed generator.
    {
        Case c{"mixed", {}, 0};
        uint32_t state = 12345;
        for (int n = 0; n < 3000; ++n) {
            state = state * 1664525u + 1013904223u;
            const uint32_t guid = (state >> 8) % 97;
            const uint32_t pick = (state >> 24) % 10;
            c.ops.push_back({pick < 5 ? 'i' : pick < 9 ? 'e' : 'x', guid * 64u});
        }
        cases.push_back(c);
    }
    for (const Case& c : cases) CrossCheck(c.ops, c.probeLimit, c.what);
}

TEST(GuidIndex, KeepsNoNullItem)
{
    cGuidIndex index;
    EXPECT_TRUE(index.Insert(4, nullptr));
    EXPECT_EQ(index.Size(), 0u);
    EXPECT_EQ(index.Find(4), nullptr);
    EXPECT_TRUE(index.Insert(4, ItemNo(1)));
    EXPECT_EQ(index.Find(4), ItemNo(1));
}

}  // namespace
