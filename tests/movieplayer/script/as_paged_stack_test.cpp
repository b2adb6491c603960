#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/as_object.h"
#include "movieplayer/script/as_paged_stack.h"
#include "string_fixture.h"

namespace {

// Memory from the C heap, counted; refuses every allocation past Budget.
class CountingPageSource : public GASPageSource {
public:
    void* Alloc(const void*, unsigned bytes) override
    {
        if (Allocs >= Budget) {
            ++Refusals;
            return nullptr;
        }
        ++Allocs;
        return std::malloc(bytes);
    }
    void Free(void* block) override
    {
        if (block) ++Frees;
        std::free(block);
    }
    unsigned Budget = ~0u;
    unsigned Allocs = 0, Frees = 0, Refusals = 0;
};

// An element that counts the live instances of its kind.
struct StackProbe {
    static inline int Live = 0;
    int Value;
    StackProbe(int v = -1) : Value(v) { ++Live; }
    StackProbe(const StackProbe& o) : Value(o.Value) { ++Live; }
    ~StackProbe() { --Live; }
};

using ValueStack = GASPagedStack<GASValue, 32>;

TEST(PagedStack, SecondPageComesOnThe32ndPushAndIsReused)
{
    CountingPageSource source;
    {
        ValueStack stack(&source);
        ASSERT_TRUE(stack.IsValid());
        EXPECT_EQ(source.Allocs, 2u);  // the page table and the first page
        EXPECT_TRUE(stack.IsEmpty());
        EXPECT_EQ(stack.GetTopIndex(), 0);

        for (int i = 1; i <= 31; ++i) ASSERT_TRUE(stack.Push(GASValue(i)));
        EXPECT_EQ(stack.GetPageCount(), 1u);
        ASSERT_TRUE(stack.Push(GASValue(32)));
        EXPECT_EQ(stack.GetPageCount(), 2u);
        EXPECT_EQ(source.Allocs, 3u);
        EXPECT_EQ(stack.GetTopIndex(), 32);
        EXPECT_EQ(stack.GetTop().GetIntRaw(), 32);
        EXPECT_EQ(stack.Below(1)->GetIntRaw(), 31);  // across the page boundary
        EXPECT_EQ(stack.Below(31)->GetIntRaw(), 1);
        EXPECT_EQ(stack.Below(32), nullptr);  // the sentinel is not an element

        stack.Pop(32);
        EXPECT_TRUE(stack.IsEmpty());
        EXPECT_TRUE(stack.GetTop().IsUndefined());
        EXPECT_EQ(stack.GetPageCount(), 1u);
        EXPECT_EQ(stack.GetFreePageCount(), 1u);

        const unsigned allocs = source.Allocs;  // the table may have shrunk
        for (int i = 1; i <= 32; ++i) ASSERT_TRUE(stack.Push(GASValue(i)));
        EXPECT_EQ(source.Allocs, allocs);
        EXPECT_EQ(stack.GetPageCount(), 2u);
        EXPECT_EQ(stack.GetFreePageCount(), 0u);
    }
    EXPECT_EQ(source.Frees, source.Allocs);
}

TEST(PagedStack, PopOnEmptyResetsTheSentinel)
{
    CountingPageSource source;
    ValueStack stack(&source);
    stack.GetTop() = GASValue(7);  // a caller scribbling on the sentinel
    stack.Pop(5);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_TRUE(stack.GetTop().IsUndefined());
    EXPECT_EQ(stack.GetSize(), 0u);
    ASSERT_TRUE(stack.Push(GASValue(1)));
    stack.Pop(5);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST(PagedStack, PageTableGrowsAndShrinksByTheArrayPolicy)
{
    CountingPageSource source;
    GASPagedStack<int, 32> stack(&source);
    EXPECT_EQ(stack.GetTableSize(), 16u);
    for (int i = 1; i <= 16 * 32; ++i) ASSERT_TRUE(stack.Push(i));
    EXPECT_EQ(stack.GetPageCount(), 17u);
    EXPECT_EQ(stack.GetTableSize(), 24u);  // (17 + 4 + 3) & ~3
    stack.Pop(6 * 32);
    EXPECT_EQ(stack.GetPageCount(), 11u);
    EXPECT_EQ(stack.GetTableSize(), 12u);  // fewer than half used: (11 + 3) & ~3
    EXPECT_EQ(stack.GetTop(), 10 * 32);
}

TEST(PagedStack, PushWithoutAPageFailsAndKeepsTheStack)
{
    RecordingLog log;
    CountingPageSource source;
    source.Budget = 2;  // the table and the first page only
    ValueStack stack(&source, &log);
    for (int i = 1; i <= 31; ++i) ASSERT_TRUE(stack.Push(GASValue(i)));
    EXPECT_FALSE(stack.Push(GASValue(99)));
    ASSERT_EQ(log.Lines.size(), 1u);
    EXPECT_EQ(log.Lines[0].Type, unsigned(GMvLog::Log_ScriptError));
    EXPECT_EQ(stack.GetSize(), 31u);
    EXPECT_EQ(stack.GetTop().GetIntRaw(), 31);
    EXPECT_EQ(stack.Below(30)->GetIntRaw(), 1);

    // A page that comes but finds no room in the table goes to the free list
    // and serves the next push.
    CountingPageSource tableSource;
    GASPagedStack<int, 32> ints(&tableSource, &log);
    for (int i = 1; i < 16 * 32; ++i) ASSERT_TRUE(ints.Push(i));
    tableSource.Budget = tableSource.Allocs + 1;
    EXPECT_FALSE(ints.Push(-1));
    EXPECT_EQ(ints.GetTop(), 16 * 32 - 1);
    EXPECT_EQ(ints.GetFreePageCount(), 1u);
    tableSource.Budget = ~0u;
    const unsigned allocs = tableSource.Allocs;
    EXPECT_TRUE(ints.Push(-1));
    EXPECT_EQ(tableSource.Allocs, allocs + 1);  // only the table
    EXPECT_EQ(log.Lines.size(), 2u);

    // No first page: unusable, never crashes.
    CountingPageSource none;
    none.Budget = 0;
    ValueStack dead(&none, &log);
    EXPECT_FALSE(dead.IsValid());
    EXPECT_FALSE(dead.Push(GASValue(1)));
    dead.Pop(3);
    dead.Pop1();
    EXPECT_EQ(dead.GetTopIndex(), -1);
    EXPECT_EQ(dead.At(0), nullptr);
    EXPECT_EQ(log.Lines.size(), 3u);
    EXPECT_EQ(dead.PushDefault(), nullptr);
    bool made = false;
    EXPECT_EQ(dead.PushMade([&] {
        made = true;
        return GASValue(2);
    }),
              nullptr);
    EXPECT_FALSE(made);
    EXPECT_EQ(log.Lines.size(), 5u);
    // Not logged: the caller takes another way.
    EXPECT_EQ(dead.PushDefaultOnPage(0), nullptr);
    EXPECT_EQ(log.Lines.size(), 5u);
    EXPECT_EQ(dead.GetTopIndex(), -1);
}

// PushMade makes its element in the slot only once the slot is had: a push
// that gets no page leaves what make would take untouched.
TEST(PagedStack, PushMadeRunsMakeOnlyOnceTheSlotIsHad)
{
    RecordingLog log;
    CountingPageSource source;
    source.Budget = 2;  // the table and the first page only
    {
        GASPagedStack<StackProbe, 32> stack(&source, &log);
        int makes = 0;
        auto make = [&] { return StackProbe(++makes); };
        for (int i = 1; i <= 31; ++i) {
            StackProbe* p = stack.PushMade(make);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p, &stack.GetTop());
            EXPECT_EQ(p->Value, i);
        }
        EXPECT_EQ(stack.PushMade(make), nullptr);
        EXPECT_EQ(makes, 31);
        EXPECT_EQ(stack.GetSize(), 31u);
        EXPECT_EQ(log.Lines.size(), 1u);
        EXPECT_EQ(StackProbe::Live, 32);  // and the sentinel
        // Room a pop leaves serves the next one.
        stack.Pop(1);
        ASSERT_NE(stack.PushMade(make), nullptr);
        EXPECT_EQ(stack.GetTop().Value, 32);
    }
    EXPECT_EQ(StackProbe::Live, 0);
    EXPECT_EQ(source.Frees, source.Allocs);
}

TEST(PagedStack, ElementsNeverMoveAndAllAreDestroyed)
{
    CountingPageSource source;
    {
        GASPagedStack<StackProbe, 32> stack(&source);
        std::vector<StackProbe*> where;
        std::vector<int> model;
        std::mt19937 rng(88);
        unsigned maxPages = 1;
        for (int step = 0; step < 10000; ++step) {
            if (step % 1000 == 999) {
                // Now and then most of it goes, so pages come back to be reused.
                const unsigned n = unsigned(model.size() * 3 / 4);
                stack.Pop(n);
                model.resize(model.size() - n);
                where.resize(model.size());
            } else if (rng() % 100 < 60) {
                const int v = int(rng());
                ASSERT_TRUE(stack.Push(StackProbe(v)));
                model.push_back(v);
                where.push_back(&stack.GetTop());
            } else {
                const unsigned n = std::min<unsigned>(unsigned(rng() % 3), unsigned(model.size()));
                stack.Pop(n);
                model.resize(model.size() - n);
                where.resize(model.size());
            }
            maxPages = std::max(maxPages, stack.GetPageCount());
            ASSERT_EQ(stack.GetSize(), model.size());
            if (step % 97 == 0) {
                for (size_t i = 0; i < model.size(); ++i) {
                    ASSERT_EQ(stack.At(int(i) + 1), where[i]);
                    ASSERT_EQ(where[i]->Value, model[i]);
                }
            }
        }
        EXPECT_GT(maxPages, 3u);
        // Pages given back by pops stay until the stack goes.
        EXPECT_EQ(stack.GetPageCount() + stack.GetFreePageCount(), maxPages);
        EXPECT_EQ(StackProbe::Live, int(model.size()) + 1);  // and the sentinel
    }
    EXPECT_EQ(StackProbe::Live, 0);
    EXPECT_EQ(source.Frees, source.Allocs);
}

// PopWithinPage pops only what lies above the current page's first slot,
// destroying each element, and leaves the stack as it was otherwise; the
// rest of the stack reads as Pop would have left it.
TEST(PagedStack, PopWithinPageStopsShortOfThePagesFirstSlot)
{
    CountingPageSource source;
    {
        GASPagedStack<StackProbe, 32> stack(&source);
        for (int i = 1; i <= 34; ++i) ASSERT_TRUE(stack.Push(StackProbe(i)));
        ASSERT_EQ(stack.GetPageCount(), 2u);  // 32 to 34 on the second page
        struct Step {
            unsigned Count;
            bool Popped;
            unsigned SizeAfter;
        };
        const Step steps[] = {
            {3, false, 34},  // would take 32, the second page's first slot
            {2, true, 32},   // 34 and 33
            {1, false, 32},  // 32 heads its page
            {0, true, 32},
        };
        for (const Step& s : steps) {
            EXPECT_EQ(stack.PopWithinPage(s.Count), s.Popped) << s.Count;
            ASSERT_EQ(stack.GetSize(), s.SizeAfter) << s.Count;
            EXPECT_EQ(stack.GetTopIndex(), int(s.SizeAfter)) << s.Count;
            EXPECT_EQ(stack.GetTop().Value, int(s.SizeAfter)) << s.Count;
            EXPECT_EQ(StackProbe::Live, int(s.SizeAfter) + 1) << s.Count;  // and the sentinel
        }
        stack.Pop(1);
        EXPECT_EQ(stack.GetPageCount(), 1u);
        // The first page's first slot is the sentinel: all 31 go.
        EXPECT_FALSE(stack.PopWithinPage(32));
        EXPECT_TRUE(stack.PopWithinPage(31));
        EXPECT_TRUE(stack.IsEmpty());
        EXPECT_EQ(StackProbe::Live, 1);
        EXPECT_FALSE(stack.PopWithinPage(1));
        ASSERT_TRUE(stack.Push(StackProbe(5)));
        EXPECT_EQ(stack.GetTop().Value, 5);
        EXPECT_EQ(stack.Below(1), nullptr);
    }
    EXPECT_EQ(StackProbe::Live, 0);
    EXPECT_EQ(source.Frees, source.Allocs);
}

// A slot PushDefaultOnPage gives is never its page's first, at whatever
// depth: PopPastPageStart takes it (or what stands at its index since) as
// Pop would, around page boundaries too.
TEST(PagedStack, ASlotPushedOnPagePopsPastItsPageStart)
{
    CountingPageSource source;
    {
        GASPagedStack<StackProbe, 32> stack(&source);
        for (int depth = 0; depth < 70; ++depth) {
            SCOPED_TRACE(depth);
            ASSERT_EQ(stack.GetSize(), unsigned(depth));
            for (unsigned below = 0; below < 3; ++below) {
                StackProbe* slot = stack.PushDefaultOnPage(below);
                if (!slot) continue;
                ASSERT_NE(stack.GetTopIndex() % 32, 0);
                // Popped and pushed again: the same index, the same slot.
                stack.Pop(1);
                ASSERT_TRUE(stack.Push(StackProbe(-2)));
                ASSERT_EQ(&stack.GetTop(), slot);
                stack.PopPastPageStart();
                ASSERT_EQ(stack.GetSize(), unsigned(depth));
                if (depth > 0) {
                    EXPECT_EQ(stack.GetTop().Value, depth);
                }
                EXPECT_EQ(StackProbe::Live, depth + 1);  // and the sentinel
            }
            ASSERT_TRUE(stack.Push(StackProbe(depth + 1)));
        }
        // At a page's end no slot is given.
        while (stack.GetTopIndex() % 32 != 31) ASSERT_TRUE(stack.Push(StackProbe(0)));
        EXPECT_EQ(stack.PushDefaultOnPage(0), nullptr);
    }
    EXPECT_EQ(StackProbe::Live, 0);
    EXPECT_EQ(source.Frees, source.Allocs);
}

}  // namespace
