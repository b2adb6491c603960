#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "foundation/binary_stream.h"
#include "foundation/serializer.h"
#include "level/moving_platform_path.h"
#include "tests/foundation/streams_log_capture.h"

using namespace Sim;
using Seg = cMovingPlatformPathSegment;
using Path = cMovingPlatformPath;

namespace {

Path MakePath(int32_t mode, const std::vector<Seg>& segs)
{
    Path p;
    p.mPlayMode = mode;
    for (const Seg& s : segs) p.AddPathSeg(s);
    p.Start(false);
    return p;
}

Seg Linear(float x, float y, float duration)
{
    return Seg::CreateLinearPath(Vect2(x, y), duration);
}

void ExpectNear(Vect2 got, Vect2 want, float tol = 1e-4f)
{
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
}

std::vector<char> Save(cSerializerAble& object)
{
    std::vector<char> bytes;
    Serializer out(bytes, nullptr);
    object.Serialize(out);
    return bytes;
}

}  // namespace

TEST(MovingPlatformPath, PingPongTurnsAtTheEndAndBackAtTheStart)
{
    Path p = MakePath(Path::kPingPong, {Linear(100, 0, 2)});
    p.Update(1.0f);
    ExpectNear(p.GetCurrentPosition(), {50, 0});
    ExpectNear(p.GetCurrentSpeed(), {50, 0});

    p.Update(2.0f);  // 3 s: past the end by 1 s, on the way back
    EXPECT_TRUE(p.mReverse);
    ExpectNear(p.GetCurrentPosition(), {50, 0});
    ExpectNear(p.GetCurrentSpeed(), {-50, 0});

    p.Update(1.0f);  // 4 s: exactly back at the start, not yet turned
    EXPECT_TRUE(p.mReverse);
    EXPECT_EQ(p.mCurrentSegmentIndex, 0);
    EXPECT_EQ(p.mCurrentSegmentNormTime, 0.0f);
    ExpectNear(p.GetCurrentPosition(), {0, 0});

    p.Update(0.5f);
    EXPECT_FALSE(p.mReverse);
    ExpectNear(p.GetCurrentPosition(), {25, 0});
    EXPECT_FLOAT_EQ(p.mElapsedTime, 4.5f);
}

TEST(MovingPlatformPath, LoopAndOnceOverTwoSegments)
{
    Path loop = MakePath(Path::kLoop, {Linear(100, 0, 1), Linear(0, 50, 1)});
    loop.Update(2.5f);
    EXPECT_EQ(loop.mCurrentSegmentIndex, 0);
    EXPECT_FLOAT_EQ(loop.mCurrentSegmentNormTime, 0.5f);
    EXPECT_FALSE(loop.mReverse);

    Path once = MakePath(Path::kOnce, {Linear(100, 0, 1), Linear(0, 50, 1)});
    once.Update(5.0f);
    EXPECT_EQ(once.mCurrentSegmentIndex, 1);
    EXPECT_EQ(once.mCurrentSegmentNormTime, 1.0f);
    ExpectNear(once.GetCurrentPosition(), {100, 50});
    ExpectNear(once.GetCurrentSpeed(), {0, 50});
    once.Update(1.0f);
    EXPECT_EQ(once.mCurrentSegmentNormTime, 1.0f);
    EXPECT_FLOAT_EQ(once.mElapsedTime, 6.0f);

    // Backwards "Once" stops at the chain's start.
    Path back = MakePath(Path::kOnce, {Linear(100, 0, 1), Linear(0, 50, 1)});
    back.Start(true);
    ExpectNear(back.GetCurrentPosition(), {100, 50});
    back.Update(1.5f);
    EXPECT_EQ(back.mCurrentSegmentIndex, 0);
    ExpectNear(back.GetCurrentPosition(), {50, 0});
    back.Update(9.0f);
    EXPECT_EQ(back.mCurrentSegmentNormTime, 0.0f);
    ExpectNear(back.GetCurrentPosition(), {0, 0});
}

// Many uneven steps agree with the position worked out from the total time
// alone: time modulo the cycle for "Loop", folded for "Ping-Pong".
TEST(MovingPlatformPath, UnevenStepsFollowTheClosedFormPosition)
{
    const std::vector<Seg> segs = {Linear(100, 0, 1.5f), Linear(0, 60, 0.5f), Linear(-40, -20, 2.0f)};
    const float total = 4.0f;
    auto reference = [&](double t) {
        Vect2 pos;
        for (const Seg& s : segs) {
            if (t <= s.mDuration) return pos + s.mTotalMovement * float(t / s.mDuration);
            t -= s.mDuration;
            pos += s.mTotalMovement;
        }
        return pos;
    };
    for (int32_t mode : {Path::kLoop, Path::kPingPong}) {
        Path p = MakePath(mode, segs);
        double time = 0.0;
        for (int i = 0; i < 400; ++i) {
            const float dt = 0.01f + 0.37f * float((i * 7919) % 13) / 13.0f;
            p.Update(dt);
            time += dt;
            double phase = std::fmod(time, mode == Path::kLoop ? total : 2.0 * total);
            if (phase > total) phase = 2.0 * total - phase;
            ExpectNear(p.GetCurrentPosition(), reference(phase), 0.02f);
        }
    }
}

TEST(MovingPlatformPath, AppendingChainsSegmentsEndToEnd)
{
    Path p;
    Seg first = Linear(100, 0, 1.5f);
    first.mStartPoint = Vect2(5, 5);
    p.AddPathSeg(first);
    Seg second = Linear(0, 50, 2.0f);
    second.mStartPoint = Vect2(999, 999);  // replaced by the chain
    p.AddPathSeg(second);
    p.AddPathSeg(Seg::CreatePause(0.25f));
    ASSERT_EQ(p.mSegs.size(), 3u);
    ExpectNear(p.mSegs[0].mStartPoint, {5, 5});
    ExpectNear(p.mSegs[1].mStartPoint, {105, 5});
    ExpectNear(p.mSegs[1].GetPosition(1.0f), {105, 55});
    ExpectNear(p.mSegs[2].GetPosition(0.3f), {105, 55});
    EXPECT_FLOAT_EQ(p.GetDuration(), 3.75f);
}

TEST(MovingPlatformPath, EasingShapesEachHalfAndSpeedIsItsDerivative)
{
    Seg s = Linear(100, 0, 2);
    s.mEaseIn = 1.0f;
    EXPECT_FLOAT_EQ(s.GetEasedTime(0.0f), 0.00315f);
    EXPECT_FLOAT_EQ(s.GetEasedTime(-3.0f), 0.00315f);
    EXPECT_FLOAT_EQ(s.GetEasedTime(1.0f), 1.0f);

    Seg plain = Linear(100, 0, 2);
    for (float t : {0.0f, 0.2f, 0.5f, 0.9f, 1.0f}) EXPECT_FLOAT_EQ(plain.GetEasedTime(t), t);

    // Speed against a central difference of the position, for ease-in,
    // ease-out, half strength and the arc.
    Seg easeOut = Linear(30, -80, 0.5f);
    easeOut.mEaseOut = 0.6f;
    Seg both = Linear(-10, 40, 3.0f);
    both.mEaseIn = 0.5f;
    both.mEaseOut = 1.0f;
    Seg arc = Seg::CreateCircularPath(10.0f, 0.3f, -2.0f, 1.25f);
    arc.mEaseIn = 0.8f;
    for (const Seg* seg : {&s, &easeOut, &both, &arc}) {
        for (float t : {0.1f, 0.3f, 0.45f, 0.6f, 0.8f, 0.95f}) {
            const float h = 1e-3f;
            const Vect2 diff = (seg->GetPosition(t + h) - seg->GetPosition(t - h)) / (2.0f * h * seg->mDuration);
            const Vect2 speed = seg->GetSpeed(t);
            EXPECT_NEAR(speed.x, diff.x, 0.02f * (1.0f + std::fabs(diff.x))) << t;
            EXPECT_NEAR(speed.y, diff.y, 0.02f * (1.0f + std::fabs(diff.y))) << t;
        }
    }
}

TEST(MovingPlatformPath, CircularPauseAndOtherSegments)
{
    Seg arc = Seg::CreateCircularPath(10.0f, 0.0f, std::numbers::pi_v<float> / 2.0f, 1.0f);
    arc.mStartPoint = Vect2(3, 4);
    ExpectNear(arc.GetPosition(0.0f), {3, 4});
    ExpectNear(arc.GetPosition(1.0f), {-7, 14});
    // Halfway round the quarter circle about (-7, 4).
    const float c = 10.0f * std::cos(std::numbers::pi_v<float> / 4.0f);
    ExpectNear(arc.GetPosition(0.5f), {-7 + c, 4 + c});

    Seg pause = Seg::CreatePause(2.0f);
    pause.mStartPoint = Vect2(8, 9);
    ExpectNear(pause.GetPosition(0.7f), {8, 9});
    ExpectNear(pause.GetSpeed(0.7f), {0, 0});

    Seg odd = Linear(10, 0, 1);
    odd.mSegType = 9;
    ExpectNear(odd.GetPosition(0.5f), {0, 0});
    ExpectNear(odd.GetSpeed(0.5f), {0, 0});

    Seg still = Linear(10, 0, 0);
    ExpectNear(still.GetSpeed(0.5f), {0, 0});

    Path empty;
    empty.Update(1.0f);
    ExpectNear(empty.GetCurrentPosition(), {0, 0});
    ExpectNear(empty.GetCurrentSpeed(), {0, 0});
    EXPECT_EQ(empty.mElapsedTime, 0.0f);
}

TEST(MovingPlatformPath, ResetKeepsDirectionAndClearKeepsName)
{
    Path p = MakePath(Path::kPingPong, {Linear(100, 0, 2)});
    p.Update(3.0f);
    ASSERT_TRUE(p.mReverse);
    p.Reset();
    EXPECT_TRUE(p.mReverse);
    EXPECT_EQ(p.mCurrentSegmentIndex, 0);
    EXPECT_EQ(p.mCurrentSegmentNormTime, 0.0f);
    EXPECT_EQ(p.mElapsedTime, 0.0f);
    p.Update(0.5f);
    EXPECT_FALSE(p.mReverse);
    ExpectNear(p.GetCurrentPosition(), {25, 0});

    p.mName = "lift";
    p.mPlayMode = Path::kLoop;
    p.Clear();
    EXPECT_TRUE(p.mSegs.empty());
    EXPECT_EQ(p.mPlayMode, Path::kPingPong);
    EXPECT_EQ(p.mDuration, 0.0f);
    EXPECT_FALSE(p.mReverse);
    EXPECT_EQ(p.mName, "lift");
}

TEST(MovingPlatformPath, PlayModeNames)
{
    EXPECT_EQ(Path::PlayModeFromName("Once"), Path::kOnce);
    EXPECT_EQ(Path::PlayModeFromName("Ping-Pong"), Path::kPingPong);
    EXPECT_EQ(Path::PlayModeFromName("Loop"), Path::kLoop);
    EXPECT_EQ(Path::PlayModeFromName("loop"), Path::kPingPong);
    EXPECT_EQ(Path::PlayModeFromName(""), Path::kPingPong);
}

// Segments without a positive duration are passed at once, in either
// direction, and no path can spin forever.
TEST(MovingPlatformPath, ZeroAndNegativeDurationsAreInstantaneous)
{
    Path once = MakePath(Path::kOnce, {Linear(100, 0, 1), Linear(0, 50, 0), Linear(-100, 0, 1)});
    once.Update(1.5f);
    EXPECT_EQ(once.mCurrentSegmentIndex, 2);
    ExpectNear(once.GetCurrentPosition(), {50, 50});

    Path pingPong = MakePath(Path::kPingPong, {Linear(100, 0, 1), Linear(0, 50, -2)});
    pingPong.Update(1.25f);  // through the jump, turned, 0.25 s back
    EXPECT_TRUE(pingPong.mReverse);
    EXPECT_EQ(pingPong.mCurrentSegmentIndex, 0);
    ExpectNear(pingPong.GetCurrentPosition(), {75, 0});

    // A jump first: the platform sits at its end from the first step on.
    Path jumpFirst = MakePath(Path::kOnce, {Linear(0, 30, 0), Linear(10, 0, 1)});
    ExpectNear(jumpFirst.GetCurrentPosition(), {0, 0});
    jumpFirst.Update(0.5f);
    ExpectNear(jumpFirst.GetCurrentPosition(), {5, 30});

    // Paths that never end a step: each says so once, however many steps it runs.
    for (int32_t mode : {Path::kOnce, Path::kPingPong, Path::kLoop}) {
        GameLogCapture log;
        Path allZero = MakePath(mode, {Linear(10, 0, 0), Linear(0, 10, -1), Seg::CreatePause(0)});
        for (int step = 0; step < 50; ++step) {
            allZero.Update(1.0f / 60.0f);
            ASSERT_GE(allZero.mCurrentSegmentNormTime, 0.0f);
            ASSERT_LE(allZero.mCurrentSegmentNormTime, 1.0f);
            ASSERT_TRUE(std::isfinite(allZero.GetCurrentPosition().x));
            ExpectNear(allZero.GetCurrentSpeed(), {0, 0});
        }
        EXPECT_EQ(log.Count("crosses too many segments"), mode == Path::kOnce ? 0 : 1) << mode;
    }

    // A huge step on a fine loop is cut short but leaves a valid state.
    Path fine = MakePath(Path::kLoop, {Linear(1, 0, 0.001f), Linear(-1, 0, 0.001f)});
    fine.Update(1e6f);
    EXPECT_GE(fine.mCurrentSegmentNormTime, 0.0f);
    EXPECT_LE(fine.mCurrentSegmentNormTime, 1.0f);
    EXPECT_GE(fine.mCurrentSegmentIndex, 0);
    EXPECT_LE(fine.mCurrentSegmentIndex, 1);
}

TEST(MovingPlatformPath, SerialiseRoundTripKeepsChainAndPlaybackButNotName)
{
    Path p;
    p.mName = "ferry";
    p.mPlayMode = Path::kLoop;
    Seg eased = Linear(100, 0, 2);
    eased.mEaseIn = 0.5f;
    eased.mEaseOut = 0.25f;
    p.AddPathSeg(eased);
    p.AddPathSeg(Seg::CreateCircularPath(20, 1, -3, 1.5f));
    p.AddPathSeg(Seg::CreatePause(0.75f));
    p.Start(false);
    p.Update(2.7f);

    SerializerMetaData meta;
    std::vector<char> bytes;
    Serializer out(bytes, &meta);
    p.Serialize(out);
    std::vector<std::string> names;
    for (const auto& r : meta.GetRecords()) names.push_back(r.Name());
    EXPECT_NE(std::find(names.begin(), names.end(), "_0002"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "mCurrentSegmentNormTime"), names.end());

    Path back;
    back.mSegs.resize(7);
    Serializer in(BinaryReaderChecked(bytes.data(), int(bytes.size())));
    back.Serialize(in);
    ASSERT_FALSE(in.Failed());
    EXPECT_EQ(back.mName, "");
    ASSERT_EQ(back.mSegs.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const Seg& a = p.mSegs[i];
        const Seg& b = back.mSegs[i];
        EXPECT_EQ(a.mSegType, b.mSegType);
        EXPECT_EQ(a.mStartPoint, b.mStartPoint);
        EXPECT_EQ(a.mDuration, b.mDuration);
        EXPECT_EQ(a.mEaseIn, b.mEaseIn);
        EXPECT_EQ(a.mEaseOut, b.mEaseOut);
        EXPECT_EQ(a.mTotalMovement, b.mTotalMovement);
        EXPECT_EQ(a.mRadius, b.mRadius);
        EXPECT_EQ(a.mStartAngle, b.mStartAngle);
        EXPECT_EQ(a.mRadialDistance, b.mRadialDistance);
    }
    EXPECT_EQ(back.mPlayMode, p.mPlayMode);
    EXPECT_EQ(back.mCurrentSegmentIndex, p.mCurrentSegmentIndex);
    EXPECT_EQ(back.mCurrentSegmentNormTime, p.mCurrentSegmentNormTime);
    EXPECT_EQ(back.mElapsedTime, p.mElapsedTime);
    EXPECT_EQ(back.mDuration, p.mDuration);
    EXPECT_EQ(back.mReverse, p.mReverse);
    EXPECT_EQ(Save(back), bytes);

    for (int i = 0; i < 20; ++i) {
        p.Update(0.3f);
        back.Update(0.3f);
        EXPECT_EQ(p.GetCurrentPosition(), back.GetCurrentPosition());
    }
}

TEST(MovingPlatformPath, DamagedStreamsFailAndLeaveAPlayablePath)
{
    Path p = MakePath(Path::kOnce, {Linear(100, 0, 1), Linear(0, 50, 1)});
    p.Update(1.5f);
    const std::vector<char> good = Save(p);
    // Layout: count 4, two segments of 4 + 8 + 4 + 8 + 5 * 4 = 44 bytes, then
    // elapsed 4, play mode 4, index 4, fraction 4, reverse 1, duration 4.
    const size_t modeAt = 4 + 2 * 44 + 4;
    const size_t indexAt = modeAt + 4;
    ASSERT_EQ(good.size(), indexAt + 4 + 4 + 1 + 4);

    struct Case {
        const char* name;
        size_t at;
        int32_t value;
        const char* log;
    } cases[] = {
        {"mode 3", modeAt, 3, "unknown play mode 3"},
        {"mode -1", modeAt, -1, "unknown play mode -1"},
        {"index 2", indexAt, 2, "segment index 2"},
        {"index -5", indexAt, -5, "segment index -5"},
    };
    for (const Case& c : cases) {
        std::vector<char> bad = good;
        std::memcpy(bad.data() + c.at, &c.value, 4);
        GameLogCapture log;
        Path back;
        Serializer in(BinaryReaderChecked(bad.data(), int(bad.size())));
        back.Serialize(in);
        EXPECT_TRUE(in.Failed()) << c.name;
        EXPECT_EQ(log.Count(c.log), 1) << c.name;
        EXPECT_GE(back.mPlayMode, Path::kOnce);
        EXPECT_LE(back.mPlayMode, Path::kLoop);
        EXPECT_EQ(back.mCurrentSegmentIndex, c.at == indexAt ? 0 : 1) << c.name;
        back.Update(0.7f);
        (void)back.GetCurrentPosition();
    }

    // Cut anywhere: the read fails and the path stays usable.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        std::vector<char> part(good.begin(), good.begin() + cut);
        Path back;
        Serializer in(BinaryReaderChecked(part.data(), int(part.size())));
        back.Serialize(in);
        EXPECT_TRUE(in.Failed()) << cut;
        back.Update(0.5f);
        (void)back.GetCurrentSpeed();
    }
}
