// Two requests for one file while it is being read: the second joins the
// first's read and answers its outcome. A gate holds the read open so the
// second request surely arrives during it. Run under ThreadSanitizer too.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "animation/animation.h"
#include "animation/animation_manager.h"
#include "foundation/hash.h"
#include "support/log_capture.h"
#include "tools/content/anim_writer.h"

namespace {

using Animation::cAnimationManager;
using Util::HashI;

// Serves one file's bytes, or fails to open it, once the gate opens.
class GatedSource : public Animation::AnimFileSource {
public:
    explicit GatedSource(std::vector<unsigned char> bytes) : mBytes(std::move(bytes)) {}
    bool Load(const char*, std::vector<unsigned char>& out) override
    {
        std::unique_lock<std::mutex> hold(mMutex);
        ++mReads;
        mChanged.notify_all();
        mChanged.wait(hold, [this] { return mOpen; });
        if (mFail) return false;
        out = mBytes;
        return true;
    }
    void Open(bool fail)
    {
        std::lock_guard<std::mutex> hold(mMutex);
        mFail = fail;
        mOpen = true;
        mChanged.notify_all();
    }
    bool WaitForReads(int n)
    {
        std::unique_lock<std::mutex> hold(mMutex);
        return mChanged.wait_for(hold, std::chrono::seconds(10), [&] { return mReads >= n; });
    }
    int Reads()
    {
        std::lock_guard<std::mutex> hold(mMutex);
        return mReads;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<unsigned char> mBytes;
    int mReads = 0;
    bool mOpen = false;
    bool mFail = false;
};

std::vector<unsigned char> RunFile()
{
    animwriter::AnimFile file;
    animwriter::SpriteAnim run;
    run.name = "run";
    run.frames.resize(2);
    for (animwriter::SpriteFrame& f : run.frames) f.texture = f.element = "hero";
    file.sprites.push_back(run);
    return animwriter::Write(file);
}

bool WaitUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 10000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(AnimJoinedLoad, SecondRequestDuringTheReadSharesItsOutcome)
{
    test_support::LogCapture load(db::LOAD_ID);
    test_support::LogCapture game(db::GAME_ID);
    const Animation::FileHash file = HashI("anims/hero.canim");
    for (const bool opens : {true, false}) {
        SCOPED_TRACE(opens ? "the file opens" : "the file does not open");
        GatedSource source(RunFile());
        cAnimationManager manager(&source);
        std::atomic<int> a{-1}, b{-1};
        std::thread first([&] { a = manager.LoadAnimDefs("A", "anims/hero.canim", false, nullptr, eAllocationType(8)); });
        ASSERT_TRUE(source.WaitForReads(1));
        EXPECT_TRUE(manager.IsLoading(file));
        std::thread second(
            [&] { b = manager.LoadAnimDefs("B", "anims/hero.canim", false, nullptr, eAllocationType(8)); });
        // The second request has joined: the file being read counts both.
        ASSERT_TRUE(WaitUntil([&] { return manager.GetLoadingRefCount(file) == 2; }));
        EXPECT_EQ(b.load(), -1);  // still waiting for the read
        source.Open(!opens);
        first.join();
        second.join();

        EXPECT_EQ(a.load(), opens ? 1 : 0);
        EXPECT_EQ(b.load(), opens ? 1 : 0);
        EXPECT_EQ(source.Reads(), 1);
        EXPECT_FALSE(manager.IsLoading(file));
        EXPECT_EQ(manager.IsLoaded(file), opens);
        EXPECT_EQ(manager.GetRefCount(file), opens ? 2 : 0);
        for (const char* bank : {"A", "B"})
            EXPECT_EQ(manager.GetAnimFromBank(HashI(bank), HashI("run")) != nullptr, opens) << bank;
    }
    EXPECT_EQ(game.Count("Unabled to open animation file anims/hero.canim"), 1);
}

}  // namespace
