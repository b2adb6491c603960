#include "presentation/fade_manager.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "presentation/replay_packet.h"
#include "support/log_capture.h"

namespace {

sMessage FadeMessage(bool fadeIn, float seconds)
{
    sMessage m(MSG_FullScreenEffect);
    m.mFlag = fadeIn;
    m.mValue = std::bit_cast<int32_t>(seconds);
    return m;
}

struct FadeTest : ::testing::Test {
    cMessageQueue<sMessage> queue;
    FadeManager fades{queue};

    void Post(const sMessage& m)
    {
        queue.PostMessage(m);
        queue.ProcessMessages();
    }
    float Step()
    {
        fades.Update(1.0f / 60.0f);
        Replay::sReplayPacket packet;
        packet.mFade = -5.0f;
        fades.SaveToPacket(packet);
        return packet.mFade;
    }
};

TEST_F(FadeTest, StartsClearAndListensUntilDestroyed)
{
    EXPECT_EQ(Step(), 0.0f);
    EXPECT_EQ(queue.CountListeners(), 1u);
    {
        FadeManager second(queue);
        EXPECT_EQ(queue.CountListeners(), 2u);
    }
    EXPECT_EQ(queue.CountListeners(), 1u);
}

TEST_F(FadeTest, HalfSecondFadeOutStepsInThirtieths)
{
    Post(FadeMessage(false, 0.5f));
    for (int i = 0; i < 30; ++i) EXPECT_NEAR(Step(), i / 30.0f, 1e-5f) << "step " << i;
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(Step(), 1.0f, 1e-5f);
    EXPECT_EQ(Step(), 1.0f);
}

TEST_F(FadeTest, NonFiniteDurationsAreRefusedWithOneLineAndTheFadeGoesOn)
{
    test_support::LogCapture log;
    Post(FadeMessage(false, 0.5f));
    for (int i = 0; i < 3; ++i) Step();
    for (float seconds : {INFINITY, -INFINITY, std::nanf("")}) {
        const size_t before = log.Count();
        Post(FadeMessage(true, seconds));
        EXPECT_EQ(log.Count(), before + 1) << seconds;
    }
    EXPECT_EQ(log.Count("FadeManager: a fade of inf seconds refused"), 1);
    for (int i = 3; i < 30; ++i) EXPECT_NEAR(Step(), i / 30.0f, 1e-5f) << "step " << i;
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(Step(), 1.0f, 1e-5f);
    EXPECT_EQ(Step(), 1.0f);
}

TEST_F(FadeTest, HalfSecondFadeInStartsAtOne)
{
    Post(FadeMessage(false, 0.0f));
    Post(FadeMessage(true, 0.5f));
    for (int i = 0; i < 30; ++i) EXPECT_NEAR(Step(), 1.0f - i / 30.0f, 1e-5f) << "step " << i;
    Step();
    EXPECT_EQ(Step(), 0.0f);
}

TEST_F(FadeTest, ZeroTimeJumpsToTheEnd)
{
    Post(FadeMessage(false, 0.0f));
    EXPECT_EQ(Step(), 1.0f);
    Post(FadeMessage(true, 0.0f));
    EXPECT_EQ(Step(), 0.0f);
}

TEST_F(FadeTest, FadeInDuringFadeOutRestartsAtOne)
{
    Post(FadeMessage(false, 1.0f));
    for (int i = 0; i < 10; ++i) Step();
    EXPECT_LT(fades.GetFadeAmount(), 0.5f);
    Post(FadeMessage(true, 1.0f));
    EXPECT_EQ(Step(), 1.0f);
}

TEST_F(FadeTest, OtherMessagesAreIgnored)
{
    sMessage other = FadeMessage(false, 0.5f);
    other.mType = MSG_PlayCinematic;
    Post(other);
    EXPECT_EQ(Step(), 0.0f);
    EXPECT_EQ(Step(), 0.0f);
}

} // namespace
