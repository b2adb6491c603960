#include <optional>
#include <random>
#include <string>
#include <vector>

#include "movieplayer/textlayout/range_data_array.h"
#include "movieplayer/textlayout/text_fixture.h"

namespace {

using Array = GRangeDataArray<int>;

struct Span {
    int Start, End, Data;
    bool operator==(const Span& o) const { return Start == o.Start && End == o.End && Data == o.Data; }
};

std::vector<Span> RunsOf(const Array& a)
{
    std::vector<Span> runs;
    for (unsigned i = 0; i < a.Count(); ++i) runs.push_back({a[i].Index, a[i].NextIndex(), a[i].Data});
    return runs;
}

std::string Show(const std::vector<Span>& runs)
{
    std::string s;
    for (const Span& r : runs)
        s += "[" + std::to_string(r.Start) + "," + std::to_string(r.End) + ")" + std::to_string(r.Data) + " ";
    return s;
}

Array Make(const std::vector<Span>& runs)
{
    Array a;
    for (const Span& r : runs) a.Append(GRangeData<int>(r.Start, uint32_t(r.End - r.Start), r.Data));
    return a;
}

class RangeDataArrayTest : public TextHeapTest {};

TEST_F(RangeDataArrayTest, OperationsSplitShrinkGrowAndMerge)
{
    enum Op { Set, Remove, Expand, Clear };
    struct Case {
        const char* Name;
        std::vector<Span> Before;
        Op Kind;
        int Pos, Count, Data;
        std::vector<Span> After;
    };
    const Case cases[] = {
        {"set across a boundary", {{0, 5, 1}, {5, 10, 2}}, Set, 3, 4, 3, {{0, 3, 1}, {3, 7, 3}, {7, 10, 2}}},
        {"set the same data inside", {{0, 10, 1}}, Set, 2, 3, 1, {{0, 10, 1}}},
        {"set other data inside", {{0, 10, 1}}, Set, 2, 3, 2, {{0, 2, 1}, {2, 5, 2}, {5, 10, 1}}},
        {"set at a run's start", {{0, 10, 1}}, Set, 0, 4, 2, {{0, 4, 2}, {4, 10, 1}}},
        {"set a run's end", {{0, 10, 1}}, Set, 6, 4, 2, {{0, 6, 1}, {6, 10, 2}}},
        {"set a whole run", {{0, 4, 1}, {4, 8, 2}, {8, 12, 1}}, Set, 4, 4, 1, {{0, 12, 1}}},
        {"set over several runs",
         {{0, 2, 1}, {2, 4, 2}, {4, 6, 3}, {6, 8, 4}},
         Set,
         1,
         6,
         5,
         {{0, 1, 1}, {1, 7, 5}, {7, 8, 4}}},
        {"set into an empty array", {}, Set, 3, 2, 7, {{3, 5, 7}}},
        {"set in a gap", {{0, 2, 1}, {6, 8, 1}}, Set, 3, 2, 1, {{0, 2, 1}, {3, 5, 1}, {6, 8, 1}}},
        {"set bridging a gap", {{0, 2, 1}, {6, 8, 1}}, Set, 2, 4, 1, {{0, 8, 1}}},
        {"set before every run", {{4, 6, 1}}, Set, 0, 2, 2, {{0, 2, 2}, {4, 6, 1}}},
        {"set from a run's end", {{0, 5, 1}, {5, 10, 2}}, Set, 5, 2, 3, {{0, 5, 1}, {5, 7, 3}, {7, 10, 2}}},
        // The run cut down to nothing must not keep the equal runs apart.
        {"set from a run's start past its end", {{0, 5, 1}, {5, 7, 3}, {7, 8, 2}}, Set, 5, 3, 1, {{0, 8, 1}}},
        {"set beyond the last", {{0, 5, 1}}, Set, 3, 6, 2, {{0, 3, 1}, {3, 9, 2}}},
        {"remove the middle run", {{0, 3, 1}, {3, 6, 2}, {6, 9, 1}}, Remove, 3, 3, 0, {{0, 6, 1}}},
        {"remove inside a run", {{0, 10, 1}}, Remove, 2, 3, 0, {{0, 7, 1}}},
        {"remove across runs", {{0, 5, 1}, {5, 10, 2}}, Remove, 3, 4, 0, {{0, 3, 1}, {3, 6, 2}}},
        {"remove to the end", {{0, 5, 1}, {5, 10, 2}}, Remove, 4, -1, 0, {{0, 4, 1}}},
        {"remove in a gap", {{0, 2, 1}, {6, 8, 2}}, Remove, 3, 2, 0, {{0, 2, 1}, {4, 6, 2}}},
        {"expand at a run's end", {{0, 5, 1}}, Expand, 5, 2, 0, {{0, 7, 1}}},
        {"expand at the start", {{0, 5, 1}}, Expand, 0, 2, 0, {{0, 7, 1}}},
        {"expand before a gap", {{2, 5, 1}}, Expand, 0, 2, 0, {{4, 7, 1}}},
        {"expand in a gap", {{0, 2, 1}, {6, 8, 2}}, Expand, 4, 3, 0, {{0, 2, 1}, {9, 11, 2}}},
        {"expand inside", {{0, 4, 1}, {4, 8, 2}}, Expand, 1, 2, 0, {{0, 6, 1}, {6, 10, 2}}},
        {"expand an empty array", {}, Expand, 0, 2, 0, {}},
        {"clear inside a run", {{0, 10, 1}}, Clear, 2, 3, 0, {{0, 2, 1}, {5, 10, 1}}},
        {"clear across runs", {{0, 5, 1}, {5, 10, 2}}, Clear, 3, 4, 0, {{0, 3, 1}, {7, 10, 2}}},
        {"clear a whole run", {{0, 5, 1}, {5, 10, 2}}, Clear, 5, 5, 0, {{0, 5, 1}}},
        {"clear to the end", {{0, 5, 1}, {5, 10, 2}}, Clear, 2, -1, 0, {{0, 2, 1}}},
    };
    for (const Case& c : cases) {
        Array a = Make(c.Before);
        switch (c.Kind) {
            case Set:
                a.SetRange(c.Pos, uint32_t(c.Count), c.Data);
                break;
            case Remove:
                a.RemoveRange(c.Pos, c.Count);
                break;
            case Expand:
                a.ExpandRange(c.Pos, uint32_t(c.Count));
                break;
            case Clear:
                a.ClearRange(c.Pos, c.Count);
                break;
        }
        EXPECT_EQ(RunsOf(a), c.After) << c.Name << ": got " << Show(RunsOf(a));
    }
}

TEST_F(RangeDataArrayTest, NearestRangeSearch)
{
    const Array a = Make({{2, 4, 1}, {4, 6, 2}, {8, 10, 3}, {20, 30, 4}});
    struct Case {
        int Pos;
        std::vector<int> Allowed;
    };
    // Contains pos or ends at it (either of two touching ranges), else the
    // last range that ends before pos, else 0.
    const Case cases[] = {{0, {0}}, {2, {0}},  {3, {0}},  {4, {0, 1}}, {5, {1}},  {6, {1}},  {7, {1}},
                          {8, {2}}, {10, {2}}, {11, {2}}, {19, {2}},   {25, {3}}, {30, {3}}, {99, {3}}};
    for (const Case& c : cases) {
        const int i = a.FindNearestRangeIndex(c.Pos);
        bool ok = false;
        for (int allowed : c.Allowed) ok |= i == allowed;
        EXPECT_TRUE(ok) << "pos " << c.Pos << " gave " << i;
    }
    EXPECT_EQ(Array().FindNearestRangeIndex(5), 0);
}

// The search against a linear scan, over arrays of even and very uneven runs
// with gaps: the range that reaches pos first when it contains or ends at pos,
// else the last range that ends before pos, else 0.
TEST_F(RangeDataArrayTest, NearestRangeSearchMatchesALinearScan)
{
    std::mt19937 rng(55);
    for (int round = 0; round < 200; ++round) {
        Array a;
        const unsigned count = 1 + rng() % (round < 100 ? 12 : 400);
        int32_t at = int32_t(rng() % 5);
        for (unsigned i = 0; i < count; ++i) {
            // Mostly short runs, now and then a very long one, sometimes gaps.
            const uint32_t length = rng() % 10 == 0 ? 1 + rng() % 5000 : 1 + rng() % 4;
            a.Append(GRangeData<int>(at, length, int(i)));
            at += int32_t(length) + (rng() % 3 == 0 ? int32_t(rng() % 7) : 0);
        }
        for (int32_t pos = -2; pos <= at + 2; pos += 1 + int32_t(rng() % 3)) {
            unsigned j = 0;
            while (j < count && int64_t(a[j].Index) + a[j].Length < pos) ++j;
            int want;
            if (j == count)
                want = int(count) - 1;
            else if (a[j].Index <= pos)
                want = int(j);
            else
                want = j > 0 ? int(j) - 1 : 0;
            ASSERT_EQ(a.FindNearestRangeIndex(pos), want) << "round " << round << " pos " << pos;
        }
    }
}

// A position-by-position model of the same operations.
struct Model {
    std::vector<std::optional<int>> Cells;

    void Set(int pos, int count, int data)
    {
        Grow(pos + count);
        for (int i = pos; i < pos + count; ++i) Cells[size_t(i)] = data;
    }
    void Remove(int pos, int count)
    {
        if (size_t(pos) >= Cells.size()) return;
        const size_t end = std::min(Cells.size(), size_t(pos + count));
        Cells.erase(Cells.begin() + pos, Cells.begin() + long(end));
    }
    void Clear(int pos, int count)
    {
        for (int i = pos; i < pos + count && size_t(i) < Cells.size(); ++i) Cells[size_t(i)].reset();
    }
    std::optional<int> At(int pos) const
    {
        return pos >= 0 && size_t(pos) < Cells.size() ? Cells[size_t(pos)] : std::nullopt;
    }
    void Grow(int n)
    {
        if (Cells.size() < size_t(n)) Cells.resize(size_t(n));
    }
    std::vector<Span> Runs() const
    {
        std::vector<Span> runs;
        for (size_t i = 0; i < Cells.size(); ++i) {
            if (!Cells[i]) continue;
            if (!runs.empty() && runs.back().End == int(i) && runs.back().Data == *Cells[i])
                ++runs.back().End;
            else
                runs.push_back({int(i), int(i) + 1, *Cells[i]});
        }
        return runs;
    }
};

TEST_F(RangeDataArrayTest, MatchesAPerPositionModelOverRandomOperations)
{
    std::mt19937 rng(1020);
    Array a;
    Model m;
    for (int step = 0; step < 10000; ++step) {
        const std::string before = Show(RunsOf(a));
        SCOPED_TRACE("before " + before);
        const int op = int(rng() % 4);
        const int pos = int(rng() % 60);
        const int count = 1 + int(rng() % 12);
        const int data = 1 + int(rng() % 3);
        if (op == 0) {
            a.SetRange(pos, uint32_t(count), data);
            m.Set(pos, count, data);
        } else if (op == 1) {
            a.RemoveRange(pos, count);
            m.Remove(pos, count);
        } else if (op == 2) {
            a.ClearRange(pos, count);
            m.Clear(pos, count);
        } else {
            // New positions take the data of a range that contains pos or ends
            // at it; which of two touching ranges is the array's choice.
            const std::optional<int> left = m.At(pos - 1), right = m.At(pos);
            a.ExpandRange(pos, uint32_t(count));
            std::optional<int> got;
            for (unsigned i = 0; i < a.Count(); ++i)
                if (a[i].Contains(pos)) got = a[i].Data;
            if (size_t(pos) <= m.Cells.size()) {
                for (int i = pos + 1; i < pos + count; ++i) {
                    std::optional<int> same;
                    for (unsigned k = 0; k < a.Count(); ++k)
                        if (a[k].Contains(i)) same = a[k].Data;
                    ASSERT_EQ(same, got) << "step " << step;
                }
                if (got) {
                    ASSERT_TRUE(got == left || got == right) << "step " << step;
                } else {
                    ASSERT_FALSE(left || right) << "step " << step;
                }
                m.Cells.insert(m.Cells.begin() + pos, size_t(count), got);
            } else {
                ASSERT_FALSE(got) << "step " << step;
            }
        }
        SCOPED_TRACE("op " + std::to_string(op) + " pos " + std::to_string(pos) + " count " + std::to_string(count) +
                     " data " + std::to_string(data) + ": " + Show(RunsOf(a)));
        // Sorted, no overlap, no empty range, touching equal neighbours merged.
        for (unsigned i = 0; i < a.Count(); ++i) {
            ASSERT_GT(a[i].Length, 0u) << "step " << step;
            if (i > 0) {
                ASSERT_LE(a[i - 1].NextIndex(), a[i].Index) << "step " << step;
                ASSERT_FALSE(a[i - 1].NextIndex() == a[i].Index && a[i - 1].Data == a[i].Data) << "step " << step;
            }
        }
        while (!m.Cells.empty() && !m.Cells.back()) m.Cells.pop_back();
        ASSERT_EQ(RunsOf(a), m.Runs()) << "step " << step << " op " << op << " pos " << pos << " count " << count
                                       << "\n got  " << Show(RunsOf(a)) << "\n want " << Show(m.Runs());
    }
}

}  // namespace
