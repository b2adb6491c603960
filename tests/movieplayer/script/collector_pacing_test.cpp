// When a movie's collector runs: the root threshold, its adaptation after
// each collection, the frame interval and the emergency reset, over root
// counts given by the test; and one real cycle freed by the frame step.
#include <memory>

#include "movieplayer/script/as_object.h"
#include "tests/movieplayer/script/string_fixture.h"

namespace {

struct PacingCase {
    const char* Name;
    unsigned Frames, MaxRoots;  // SetParams
    unsigned Roots, Freed;      // the frame's root count and what a collection frees
    bool Collects;
    unsigned Threshold, Peak;   // after the frame
};

TEST(CollectorPacingTest, ThresholdCases)
{
    const PacingCase cases[] = {
        {"1000 roots stay under the default", ~0u, ~0u, 1000, 0, false, 1000, 1000},
        {"1001 roots collect", ~0u, ~0u, 1001, 0, true, 1001, 1001},
        // 5000 - 100 survive: 4900; 70 % of it (3430) is under the peak.
        {"many survivors raise the threshold", ~0u, ~0u, 5000, 100, true, 4900, 5000},
        // Freed more than the preset: restart from it; 100 survivors keep 1000.
        {"a large harvest restarts from the preset", ~0u, ~0u, 1200, 1100, true, 1000, 1200},
        {"no root-count trigger with a zero preset", ~0u, 0, 5000, 0, false, 0, 5000},
    };
    for (const PacingCase& c : cases) {
        SCOPED_TRACE(c.Name);
        GASRefCountCollector collector;
        collector.SetParams(c.Frames, c.MaxRoots);
        unsigned runs = 0;
        collector.AdvanceFrame(c.Roots, [&] {
            ++runs;
            return c.Freed;
        });
        EXPECT_EQ(runs, c.Collects ? 1u : 0u);
        EXPECT_EQ(collector.RootThreshold, c.Threshold);
        EXPECT_EQ(collector.PeakRoots, c.Peak);
        EXPECT_EQ(collector.LastRoots, c.Roots);
        EXPECT_EQ(collector.FramesSinceCollect, c.Collects ? 0u : 1u);
    }
}

TEST(CollectorPacingTest, PeakWellUnderTheThresholdLowersItAndTheIntervalNeedsRoots)
{
    GASRefCountCollector collector;
    // The interval collects under a high threshold; a peak under 70 % of it
    // lowers the threshold.
    collector.SetParams(1, 1000);
    collector.AdvanceFrame(5000, [] { return 100u; });
    ASSERT_EQ(collector.RootThreshold, 4900u);
    collector.PeakRoots = 0;
    collector.AdvanceFrame(1500, [] { return 0u; });
    EXPECT_EQ(collector.LastCollectFrame, 2u);
    EXPECT_EQ(collector.RootThreshold, 3430u);
    // The emergency form resets threshold and peak even when nothing is freed.
    collector.ForceEmergencyCollect();
    EXPECT_EQ(collector.RootThreshold, 1000u);
    EXPECT_EQ(collector.PeakRoots, 0u);
    EXPECT_EQ(collector.FramesSinceCollect, 0u);

    // Every 30 frames, and only with roots pending.
    GASRefCountCollector paced;
    paced.SetParams(30, 0);
    unsigned runs = 0;
    auto count = [&] {
        ++runs;
        return 0u;
    };
    for (int i = 0; i < 29; ++i) paced.AdvanceFrame(5, count);
    EXPECT_EQ(runs, 0u);
    paced.AdvanceFrame(5, count);
    EXPECT_EQ(runs, 1u);
    for (int i = 0; i < 30; ++i) paced.AdvanceFrame(0, count);
    EXPECT_EQ(runs, 1u);
    paced.AdvanceFrame(1, count);
    EXPECT_EQ(runs, 2u);
}

class CollectorPacingCycleTest : public StringTest {};

TEST_F(CollectorPacingCycleTest, FrameStepFreesATwoObjectCycle)
{
    auto collector = std::make_unique<GASRefCountCollector>();
    collector->SetParams(~0u, 1);
    {
        auto gc = std::make_unique<GASGlobalContext>(Heap, collector.get());
        GASStringContext sc(gc.get(), 8);
        // Init's own objects may have left roots: start from an empty buffer.
        collector->ForceCollect();
        GPtr<GASObject> a = GPtr<GASObject>::Adopt(new GASObject(collector.get()));
        GPtr<GASObject> b = GPtr<GASObject>::Adopt(new GASObject(collector.get()));
        a->SetMemberRaw(&sc, "peer", GASValue(b.GetPtr()));
        b->SetMemberRaw(&sc, "peer", GASValue(a.GetPtr()));
        a = nullptr;
        b = nullptr;
        EXPECT_EQ(collector->GetRootCount(), 2u);
        collector->AdvanceFrame();
        EXPECT_EQ(collector->LastFreed, 2u);
        EXPECT_EQ(collector->GetRootCount(), 0u);
        gc.reset();
    }
    collector.reset();
}

}  // namespace
