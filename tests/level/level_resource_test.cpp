#include "level/level_resource.h"

#include <gtest/gtest.h>

#include <memory>

#include "level/level.h"
#include "level/level_data.h"

namespace {

using Sim::LevelResource;
using Sim::LevelResourceTracker;

TEST(LevelResourceTest, IdsStartAtOneInTrackingOrder)
{
    LevelResourceTracker tracker;
    LevelResource a, b, c;
    EXPECT_EQ(a.mResourceID, -1);
    EXPECT_EQ(tracker.TrackLevelResource(a), 1);
    EXPECT_EQ(tracker.TrackLevelResource(b), 2);
    EXPECT_EQ(tracker.TrackLevelResource(c), 3);
    EXPECT_EQ(a.mResourceID, 1);
    EXPECT_EQ(b.mResourceID, 2);
    EXPECT_EQ(c.mResourceID, 3);
    EXPECT_EQ(tracker.FindLevelResource(1), &a);
    EXPECT_EQ(tracker.FindLevelResource(2), &b);
    EXPECT_EQ(tracker.FindLevelResource(3), &c);
}

TEST(LevelResourceTest, UnknownIdsFindNothing)
{
    LevelResourceTracker tracker;
    LevelResource a;
    EXPECT_EQ(tracker.FindLevelResource(1), nullptr);
    tracker.TrackLevelResource(a);
    for (int id : {0, -1, 2, 1000}) EXPECT_EQ(tracker.FindLevelResource(id), nullptr) << id;
}

TEST(LevelResourceTest, TwoTrackersNumberIndependently)
{
    // Each level numbers its own resources, so a reload gives the same ids.
    LevelResourceTracker first, second;
    LevelResource a, b;
    EXPECT_EQ(first.TrackLevelResource(a), 1);
    EXPECT_EQ(second.TrackLevelResource(b), 1);
    EXPECT_EQ(first.FindLevelResource(1), &a);
    EXPECT_EQ(second.FindLevelResource(1), &b);
}

TEST(LevelResourceTest, AResourceGoneBeforeItsTrackerIsNotFound)
{
    // A load that fails half-way destroys what it had tracked; a restore
    // naming such an id must find nothing, not a freed object.
    LevelResourceTracker tracker;
    LevelResource kept;
    tracker.TrackLevelResource(kept);
    const LevelResource* gonePointer = nullptr;
    {
        LevelResource gone;
        EXPECT_EQ(tracker.TrackLevelResource(gone), 2);
        gonePointer = &gone;
    }
    EXPECT_EQ(tracker.FindLevelResource(2), nullptr);
    EXPECT_FALSE(tracker.Owns(gonePointer));
    EXPECT_EQ(tracker.GetCount(), 1u);
    EXPECT_EQ(tracker.FindLevelResource(1), &kept);
    // Ids are not given again.
    LevelResource later;
    EXPECT_EQ(tracker.TrackLevelResource(later), 3);
}

TEST(LevelResourceTest, AResourceMayOutliveItsTracker)
{
    auto resource = std::make_unique<LevelResource>();
    {
        LevelResourceTracker tracker;
        tracker.TrackLevelResource(*resource);
    }
    resource.reset();  // must not reach the tracker that is gone
    SUCCEED();
}

TEST(LevelResourceTest, LevelKeepsItsLevelData)
{
    Sim::LevelData data;
    data.mName = "test";
    Sim::Level level(data);
    level.Init();
    EXPECT_EQ(&level.GetLevelData(), &data);
}

}  // namespace
