#include <gtest/gtest.h>

#include "sim/deadline.h"
#include "sim/synch_flags.h"
#include "test_simulation.h"

namespace {

TEST(SynchFlagsTest, RaisedFromItsStampOn)
{
    cSynchFlags flags;
    for (uint32_t stamp : {0u, 1u, 1000u, 0xFFFFFFFEu}) EXPECT_FALSE(flags.IsRaised(cSynchFlags::SYNCH_FLAG_0, stamp));
    EXPECT_TRUE(flags.IsRaised(cSynchFlags::SYNCH_FLAG_0, 0xFFFFFFFFu));
    flags.RaiseFlag(cSynchFlags::SYNCH_FLAG_1, 50);
    EXPECT_FALSE(flags.IsRaised(cSynchFlags::SYNCH_FLAG_1, 49));
    EXPECT_TRUE(flags.IsRaised(cSynchFlags::SYNCH_FLAG_1, 50));
    EXPECT_TRUE(flags.IsRaised(cSynchFlags::SYNCH_FLAG_1, 51));
    EXPECT_FALSE(flags.IsRaised(cSynchFlags::SYNCH_FLAG_2, 51));
}

TEST(DeadlineTest, ExpiresAfterOneNormalDrawFromNow)
{
    SimTest::TestSimulation sim;
    sim.Reset();
    Sim::cDeadline deadline;
    EXPECT_FALSE(deadline.IsActive());
    EXPECT_FALSE(deadline.IsExpired(&sim));

    // Deviation 0: the draw is the mean, and it consumes one accepted pair.
    sim.GetRng().SetSeed(666);
    deadline.Set(&sim, 0.06f, 0.0f);
    EXPECT_EQ(sim.GetRng().GetSeed(), 0xB13E1678u);
    EXPECT_TRUE(deadline.IsActive());
    EXPECT_FALSE(deadline.IsExpired(&sim));
    for (int i = 0; i < 3; ++i) sim.Update(false);
    EXPECT_FALSE(deadline.IsExpired(&sim));  // 0.05 s in, the deadline is at 0.06
    sim.Update(false);
    EXPECT_TRUE(deadline.IsExpired(&sim));
    deadline.Reset();
    EXPECT_FALSE(deadline.IsExpired(&sim));
}

TEST(DeadlineTest, SerialisesActiveFlagAndTime)
{
    Sim::cDeadline deadline;
    deadline.mActive = true;
    deadline.mDeadline = Sim::sSimTime(12, 0.25f);
    std::vector<char> bytes;
    Serializer writer(bytes, nullptr);
    writer.Serialize(deadline);
    ASSERT_EQ(bytes.size(), 9u);
    Sim::cDeadline copy;
    Serializer reader{BinaryReaderChecked(bytes)};
    reader.Serialize(copy);
    EXPECT_FALSE(reader.Failed());
    EXPECT_TRUE(copy.mActive);
    EXPECT_EQ(copy.mDeadline.mTick, 12u);
    EXPECT_EQ(copy.mDeadline.mSubTickTime, 0.25f);
}

}  // namespace
