#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/file_util.h"
#include "foundation/hash.h"
#include "foundation/jobs.h"
#include "level/level_data_manager.h"
#include "tests/level/level_test_env.h"

namespace {

using leveltest::LevelEnv;
using leveltest::RecordingServices;
using leveltest::SampleLevel;

class LevelManagerTest : public LevelEnv {
protected:
    void SetUp() override
    {
        LevelEnv::SetUp();
        mManager = std::make_unique<cDraskLevelDataManager>(&mServices);
        mManager->SetArchiveRoot(mDir + "/archives/");
    }
    void TearDown() override
    {
        mManager.reset();
        LevelEnv::TearDown();
    }
    // Packs the level into its two archives under the archive root.
    void Pack(const levelwriter::Level& level)
    {
        const std::string folder = mDir + "/archives/" + level.name;
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(levelwriter::WriteArchives(level, folder));
    }

    RecordingServices mServices;
    std::unique_ptr<cDraskLevelDataManager> mManager;
};

TEST_F(LevelManagerTest, LevelLoadsFromItsArchivesAndIsCachedByNameHash)
{
    levelwriter::Level description = SampleLevel("archived");
    description.tiles["rock.dds"] = "DDS tile";
    Pack(description);
    ASSERT_TRUE(mManager->LoadLevel("archived", "ignored", false));

    std::shared_ptr<Sim::LevelData> level = mManager->GetLevel("archived");
    ASSERT_TRUE(level);
    EXPECT_EQ(level->mLayers.size(), 2u);
    EXPECT_EQ(level->GetTutorials().size(), 3u);
    // Both archives are visible below the level's folder.
    EXPECT_TRUE(Util::FileExists("levels/archived/rock.dds"));
    EXPECT_TRUE(Util::FileExists("levels/archived/archived.slev"));
    // The hash folds case.
    EXPECT_EQ(mManager->GetLevel("ARCHIVED"), level);
    EXPECT_EQ(mManager->GetLevelByHash(Util::HashI("Archived")), level);
    EXPECT_FALSE(mManager->GetLevel("other"));

    // Cached: the files are not read again, but the archives are mounted again.
    ASSERT_EQ(mServices.mVBPaths.size(), 1u);
    EXPECT_TRUE(mManager->LoadLevel("archived", "", false));
    EXPECT_EQ(mServices.mVBPaths.size(), 1u);
    EXPECT_EQ(mManager->GetLevel("archived"), level);
    EXPECT_TRUE(Util::FileExists("levels/archived/archived.vlev"));

    // Reload runs the presentation script only.
    WriteRoot("defaultpresentation.lua", "Events = { { event = \"OnWindow\", actions = {} } }\n");
    LuaObjectManager::s_instance->ClearCache();
    EXPECT_TRUE(mManager->LoadLevel("archived", "", true));
    EXPECT_EQ(mServices.mVBPaths.size(), 1u);
    EXPECT_NE(level->mPresentation.FindEventHandler(Util::HashI("OnWindow")), nullptr);
    EXPECT_EQ(level->mPresentation.FindEventHandler(Util::HashI("OnDoor")), nullptr);

    // Unload drops the cache's reference only.
    EXPECT_TRUE(mManager->UnloadLevel("Archived"));
    EXPECT_FALSE(mManager->GetLevel("archived"));
    EXPECT_EQ(level->mLayers.size(), 2u);
    EXPECT_TRUE(mManager->UnloadLevel("archived"));
    EXPECT_TRUE(mManager->UnloadLevel("neverloaded"));
}

TEST_F(LevelManagerTest, FailedLoadsAreNotCached)
{
    EXPECT_FALSE(mManager->LoadLevel("missing", "", false));
    EXPECT_FALSE(mManager->GetLevel("missing"));

    levelwriter::Level description = SampleLevel("badversion");
    description.simVersion = 8;
    Pack(description);
    EXPECT_FALSE(mManager->LoadLevel("badversion", "", false));
    EXPECT_FALSE(mManager->GetLevel("badversion"));
}

TEST_F(LevelManagerTest, UnsafeNamesAreRefusedBeforeAnyMount)
{
    for (const char* name : {"../root", "a/b", "", ".."}) {
        EXPECT_FALSE(mManager->LoadLevel(name, "", false)) << name;
        EXPECT_TRUE(Log().Contains("refused level name"));
    }
    EXPECT_TRUE(mServices.mVBPaths.empty());
}

// A data.zip of a few bytes whose one entry, <level>.slev, claims `claimed`
// bytes: a final stored deflate block of three bytes is all it holds.
std::string LyingDataZip(const std::string& level, uint32_t claimed)
{
    const std::string name = level + ".slev";
    const std::string data = std::string("\x01\x03\x00\xFC\xFF", 5) + "abc";
    std::string out;
    auto u16 = [&out](uint32_t v) { out += char(v & 0xFF), out += char((v >> 8) & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    auto entry = [&](bool central) {
        u32(0), u32(uint32_t(data.size())), u32(claimed);  // crc, sizes
        u16(uint32_t(name.size())), u16(0);
        if (central) u16(0), u16(0), u16(0), u32(0), u32(0);  // comment, disk, attributes, offset
        out += name;
    };
    u32(0x04034b50), u16(20), u16(0), u16(8), u16(0), u16(0);
    entry(false);
    out += data;
    const uint32_t central = uint32_t(out.size());
    u32(0x02014b50), u16(20), u16(20), u16(0), u16(8), u16(0), u16(0);
    entry(true);
    const uint32_t centralSize = uint32_t(out.size()) - central;
    u32(0x06054b50), u16(0), u16(0), u16(1), u16(1), u32(centralSize), u32(central), u16(0);
    return out;
}

long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// An archive entry's header may claim any size: the load fails with a line
// and the process never grows by what was claimed.
TEST_F(LevelManagerTest, ArchiveEntriesClaimingHugeSizesAreRefusedWithoutTheMemory)
{
    const struct {
        uint32_t claimed;
        const char* line;
    } cases[] = {
        {0xC0000000u, "above the 256 MiB a reader takes whole"},
        {0x40000000u, "above the 256 MiB a reader takes whole"},
        {200u << 20, "Short read of file levels/lying/lying.slev"},  // below the limit: read as it arrives
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.claimed);
        std::filesystem::create_directories(mDir + "/archives/lying");
        std::ofstream(mDir + "/archives/lying/data.zip", std::ios::binary) << LyingDataZip("lying", c.claimed);

        // A child's peak starts at its own size, whatever the tests before
        // this one used.
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            const long before = PeakKiB();
            const bool loaded = mManager->LoadLevel("lying", "", false);
            _exit(!loaded && PeakKiB() - before < 32 * 1024 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "loaded, or grew by 32 MiB or more";

        const int lines = Log().Count(c.line);
        EXPECT_FALSE(mManager->LoadLevel("lying", "", false));
        EXPECT_EQ(Log().Count(c.line), lines + 1);
        EXPECT_TRUE(Log().Contains("lying.slev could not be read"));
    }
}

// The loader worker asks the main thread for the vertex buffers; the main
// thread serves its job queue and may look levels up meanwhile.
class ThreadedLevelManagerTest : public LevelManagerTest {
protected:
    void SetUp() override
    {
        LevelManagerTest::SetUp();
        ASSERT_TRUE(ThreadManager::Initialize());
        ThreadManager::i()->CreateWorkerThread(THREAD_TYPE_WORKER, 0);
    }
    void TearDown() override
    {
        ThreadManager::Finalize();
        LevelManagerTest::TearDown();
    }
    // Serves the main queue until the job has finished; false after 20 s.
    bool Pump(const std::shared_ptr<JobInterface>& job)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (job->GetRunState() != JobInterface::Finished) {
            ThreadManager::i()->ProcessJobs(1.0, THREAD_TYPE_MAIN);
            // Lookups from the main thread never wait on a running load.
            mManager->GetLevel("threaded");
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

TEST_F(ThreadedLevelManagerTest, WorkerLoadsRunTheirGraphicsPartOnTheMainThread)
{
    Pack(SampleLevel("threaded"));
    // While the worker waits for the main thread, the main thread looks
    // levels up: the cache lock must not be held across that wait.
    std::atomic<int> lookups{0};
    mServices.mOnGraphics = [&] {
        mManager->GetLevel("threaded");
        mManager->GetLevelByHash(0);
        ++lookups;
    };
    std::shared_ptr<JobInterface> load = mManager->LoadLevelThreaded("threaded", "second", false);
    ASSERT_TRUE(load);
    ASSERT_TRUE(Pump(load));
    EXPECT_EQ(load->GetStatus(), JobInterface::Succeeded);
    ASSERT_TRUE(mManager->GetLevel("threaded"));
    ASSERT_EQ(mServices.mVBThreads.size(), 1u);
    EXPECT_EQ(mServices.mVBThreads[0], cThread::GetCurrentThreadID());

    // Unloading on the worker destroys the level there; its cache clearing
    // comes back to the main thread too.
    const int clears = mServices.mClears;
    std::shared_ptr<JobInterface> unload = mManager->UnloadLevelThreaded("threaded");
    ASSERT_TRUE(Pump(unload));
    EXPECT_EQ(unload->GetStatus(), JobInterface::Succeeded);
    EXPECT_FALSE(mManager->GetLevel("threaded"));
    EXPECT_EQ(mServices.mClears, clears + 1);
    EXPECT_GE(lookups.load(), 2);
    mServices.mOnGraphics = nullptr;

    std::shared_ptr<JobInterface> again = mManager->UnloadLevelThreaded("threaded");
    ASSERT_TRUE(Pump(again));
    EXPECT_EQ(again->GetStatus(), JobInterface::Succeeded);
}

TEST_F(ThreadedLevelManagerTest, FailedWorkerLoadFinishesAsFailed)
{
    std::shared_ptr<JobInterface> load = mManager->LoadLevelThreaded("nothere", "", false);
    ASSERT_TRUE(Pump(load));
    EXPECT_EQ(load->GetStatus(), JobInterface::Failed);
    std::shared_ptr<JobInterface> refused = mManager->LoadLevelThreaded("../x", "", false);
    ASSERT_TRUE(Pump(refused));
    EXPECT_EQ(refused->GetStatus(), JobInterface::Failed);
}

}  // namespace
