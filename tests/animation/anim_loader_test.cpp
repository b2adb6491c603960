// Loading animation files into banks: synchronously and as worker jobs, with
// the texture definitions beside the file, and refusing damaged files without
// publishing anything.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "animation/anim_file.h"
#include "animation/anim_test_support.h"
#include "animation/animation_manager.h"
#include "foundation/hash.h"
#include "foundation/jobs.h"
#include "graphics/texture_manager.h"
#include "support/log_capture.h"
#include "tools/content/anim_writer.h"

using namespace Animation;

namespace {

constexpr eAllocationType kAnimAlloc = eAllocationType(8);

// Records the texture definitions asked for (from any thread); loads nothing.
class FakeTextures : public Rendering::TextureManager {
public:
    FakeTextures() { s_instance = this; }
    ~FakeTextures() override { s_instance = nullptr; }
    std::shared_ptr<JobInterface> LoadTextureDefs(const char* path, unsigned* outHash, eAllocationType, bool reload,
                                                  bool immediate) override
    {
        std::lock_guard<std::mutex> hold(mMutex);
        mRequests.push_back(path);
        mReloads.push_back(reload);
        EXPECT_FALSE(immediate);
        if (outHash) *outHash = Util::HashI(path);
        return ThreadManager::CreateDummyJob(JobInterface::Succeeded);
    }
    std::mutex mMutex;
    std::vector<std::string> mRequests;
    std::vector<bool> mReloads;
};

animwriter::AnimFile TwoAnims()
{
    animwriter::AnimFile f;
    f.sprites = {anim_test::Sprite("arm", 10.0f, 2), anim_test::Sprite("leg", 10.0f, 1)};
    animwriter::RefAnim body;
    body.name = "body";
    body.frames.resize(1);
    body.frames[0].references = {anim_test::Ref("arm"), anim_test::Ref("leg")};
    f.refs = {body};
    return f;
}

std::vector<unsigned char> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

bool WaitFinished(const std::shared_ptr<JobInterface>& job)
{
    for (int i = 0; i < 1000 && job->GetRunState() != JobInterface::Finished; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return job->GetRunState() == JobInterface::Finished;
}

class AnimLoaderTest : public ::testing::Test {
protected:
    FakeTextures mTextures;
    anim_test::InstalledManager mManager;
    const BankHash mBankA = Util::HashI("A");
    const BankHash mBankB = Util::HashI("B");
};

TEST_F(AnimLoaderTest, TheSampleHeroLoadsWithItsTextureDefinitions)
{
    const std::vector<unsigned char> bytes = ReadWholeFile(std::string(DRASK_FIXTURES_DIR) + "/../../data/anims/hero.canim");
    ASSERT_FALSE(bytes.empty());
    mManager.Source().PutBytes("anims/hero.canim", bytes);
    test_support::LogCapture load(db::LOAD_ID);
    FileHash file = 0;
    ASSERT_TRUE(mManager->LoadAnimDefs("hero", "anims/hero.canim", false, &file, kAnimAlloc));
    EXPECT_EQ(file, Util::HashI("anims/hero.canim"));
    EXPECT_TRUE(load.Contains("cAnimationManager::LoadAnimDefs hero ( anims/hero.canim = 0x"));
    ASSERT_EQ(mTextures.mRequests, std::vector<std::string>({"textures/hero/hero.xml"}));
    EXPECT_TRUE(mManager->IsLoaded(file));
    // The standing pose the character falls back to.
    const cAnimation* hero = mManager->GetAnimFromBank(Util::HashI("hero"), Util::HashI("idle"));
    ASSERT_TRUE(hero);
    EXPECT_EQ(hero->GetFileHash(), file);
    EXPECT_GT(hero->GetNumFrames(), 0u);
}

TEST_F(AnimLoaderTest, ASecondBankSharesTheLoadedFile)
{
    mManager.Source().Put("anims/f.canim", TwoAnims());
    FileHash file = 0;
    ASSERT_TRUE(mManager->LoadAnimDefs("A", "anims/f.canim", false, &file, kAnimAlloc));
    ASSERT_TRUE(mManager->LoadAnimDefs("B", "anims/f.canim", false, nullptr, kAnimAlloc));
    EXPECT_EQ(mManager.Source().Reads("anims/f.canim"), 1);
    EXPECT_EQ(mManager->GetRefCount(file), 2);
    for (BankHash bank : {mBankA, mBankB})
        for (const char* name : {"arm", "leg", "body"})
            EXPECT_EQ(mManager->GetAnimFromBank(bank, Util::HashI(name)),
                      mManager->GetAnimFromFile(file, Util::HashI(name)))
                << name;
    EXPECT_EQ(mTextures.mRequests.size(), 1u);

    // A reload reads the file again and asks for its textures again.
    ASSERT_TRUE(mManager->LoadAnimDefs("A", "anims/f.canim", true, nullptr, kAnimAlloc));
    EXPECT_EQ(mManager.Source().Reads("anims/f.canim"), 2);
    EXPECT_EQ(mTextures.mReloads, std::vector<bool>({false, true}));
}

// Damaged files: a "LOAD" line, false, and nothing published anywhere.
TEST_F(AnimLoaderTest, DamagedFilesPublishNothing)
{
    const std::vector<unsigned char> whole = animwriter::Write(TwoAnims());
    std::vector<unsigned char> hugeCount = whole;
    hugeCount[32] = 0xFF;  // sprite animation count
    hugeCount[35] = 0x7F;
    const std::pair<const char*, std::vector<unsigned char>> cases[] = {
        {"empty", {}},
        {"cut in the header", std::vector<unsigned char>(whole.begin(), whole.begin() + 20)},
        {"cut in the last record", std::vector<unsigned char>(whole.begin(), whole.end() - 3)},
        {"count beyond the bytes left", hugeCount},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        const std::string path = std::string("anims/") + what + ".canim";
        mManager.Source().PutBytes(path, bytes);
        test_support::LogCapture load(db::LOAD_ID);
        FileHash file = 0;
        EXPECT_FALSE(mManager->LoadAnimDefs("A", path.c_str(), false, &file, kAnimAlloc));
        EXPECT_TRUE(load.Contains("LoadAnimCANIMFile " + path));
        EXPECT_FALSE(mManager->IsLoaded(file));
        EXPECT_FALSE(mManager->IsLoading(file));
        EXPECT_EQ(mManager->GetRefCount(file), 0);
        EXPECT_EQ(mManager->GetAnimFromBankByIndex(mBankA, 0), nullptr);
    }
}

TEST_F(AnimLoaderTest, AMissingFileIsLoggedAndFails)
{
    test_support::LogCapture game(db::GAME_ID);
    FileHash file = 0;
    EXPECT_FALSE(mManager->LoadAnimDefs("A", "anims/none.canim", false, &file, kAnimAlloc));
    EXPECT_TRUE(game.Contains("Unabled to open animation file anims/none.canim"));
    EXPECT_FALSE(mManager->IsLoading(file));
    EXPECT_FALSE(mManager->IsLoaded(file));
    EXPECT_TRUE(mTextures.mRequests.empty());
}

class AnimJobTest : public AnimLoaderTest {
protected:
    void SetUp() override { ASSERT_TRUE(ThreadManager::Initialize()); }
    void TearDown() override { ThreadManager::Finalize(); }
};

TEST_F(AnimJobTest, JobsLoadOnWorkersAndReportFailure)
{
    mManager.Source().Put("anims/f.canim", TwoAnims());
    mManager.Source().PutBytes("anims/cut.canim", std::vector<unsigned char>(10, 0));
    auto good = mManager->LoadAnimDefsThreaded("A", "anims/f.canim", kAnimAlloc);
    auto missing = mManager->LoadAnimDefsThreaded("A", "anims/none.canim", kAnimAlloc);
    auto damaged = mManager->LoadAnimDefsThreaded("B", "anims/cut.canim", kAnimAlloc);
    EXPECT_EQ(good->GetDescription(), "LoadAnimDefs(A, anims/f.canim)");
    EXPECT_EQ(good->GetThreadType(), THREAD_TYPE_WORKER);
    for (const auto& job : {good, missing, damaged}) ASSERT_TRUE(WaitFinished(job));
    EXPECT_EQ(good->GetStatus(), JobInterface::Succeeded);
    EXPECT_EQ(missing->GetStatus(), JobInterface::Failed);
    EXPECT_EQ(damaged->GetStatus(), JobInterface::Failed);
    EXPECT_TRUE(mManager->GetAnimFromBank(mBankA, Util::HashI("body")));
    EXPECT_FALSE(mManager->IsLoaded(Util::HashI("anims/cut.canim")));
    EXPECT_GE(mManager->mLoadTimeMs, 0.0f);
}

}  // namespace
