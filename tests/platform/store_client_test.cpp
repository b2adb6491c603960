#include "platform/store_client.h"

#include <gtest/gtest.h>
#include <physfs.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class StoreClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/drask_store_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mDir = pattern;
        ASSERT_TRUE(Store::Init(Folder()));
    }
    void TearDown() override
    {
        Store::Shutdown();
        fs::remove_all(mDir);
    }
    std::string Folder() const { return mDir + "/store"; }

    static std::string ReadText(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string mDir;
};

TEST_F(StoreClient, RemoteFilesRoundTripThroughATemporaryName)
{
    Store::RemoteStorage* storage = Store::GetRemoteStorage();
    ASSERT_NE(storage, nullptr);
    const std::string bytes("\x01\x00\x02settings", 11);
    EXPECT_FALSE(storage->FileExists("users/controller_settings.bin"));
    ASSERT_TRUE(storage->FileWrite("users/controller_settings.bin", bytes.data(), int32_t(bytes.size())));
    EXPECT_TRUE(storage->FileExists("users/controller_settings.bin"));
    EXPECT_EQ(storage->GetFileSize("users/controller_settings.bin"), int32_t(bytes.size()));

    std::vector<char> out(64, 'z');
    EXPECT_EQ(storage->FileRead("users/controller_settings.bin", out.data(), 64), int32_t(bytes.size()));
    EXPECT_EQ(std::string(out.data(), bytes.size()), bytes);
    // A short buffer gets what fits.
    EXPECT_EQ(storage->FileRead("users/controller_settings.bin", out.data(), 3), 3);

    // Overwrite; no temporary file stays behind.
    ASSERT_TRUE(storage->FileWrite("users/controller_settings.bin", "ab", 2));
    EXPECT_EQ(storage->GetFileSize("users/controller_settings.bin"), 2);
    EXPECT_EQ(ReadText(fs::path(mDir) / "store/remote/users/controller_settings.bin"), "ab");
    for (const auto& entry : fs::recursive_directory_iterator(mDir))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();

    // An empty file is a file.
    ASSERT_TRUE(storage->FileWrite("empty.dat", nullptr, 0));
    EXPECT_TRUE(storage->FileExists("empty.dat"));
    EXPECT_EQ(storage->GetFileSize("empty.dat"), 0);
}

// A write killed before its rename leaves its temporary file: the next
// start removes it, and nothing else.
TEST_F(StoreClient, StaleTemporaryFilesOfAKilledWriteAreRemovedAtStart)
{
    Store::RemoteStorage* storage = Store::GetRemoteStorage();
    ASSERT_TRUE(storage->FileWrite("root.sav", "kept", 4));
    ASSERT_TRUE(storage->FileWrite("users/slot.bin", "kept", 4));
    const fs::path store = fs::path(mDir) / "store";
    const fs::path stale[] = {store / "remote/root.sav.tmp", store / "remote/users/slot.bin.tmp",
                              store / "stats.txt.tmp"};
    for (const fs::path& path : stale) std::ofstream(path) << "half";
    Store::Shutdown();
    ASSERT_TRUE(Store::Init(Folder()));
    for (const fs::path& path : stale) EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_EQ(ReadText(store / "remote/root.sav"), "kept");
    EXPECT_EQ(ReadText(store / "remote/users/slot.bin"), "kept");
}

TEST_F(StoreClient, RefusesNamesThatCouldLeaveTheRemoteFolder)
{
    Store::RemoteStorage* storage = Store::GetRemoteStorage();
    const char* bad[] = {"",      "/etc/passwd", "../escape.sav", "users/../../escape",
                         "a//b",  "a/./b",       "users\\x.bin",  "trailing/",
                         "c:evil"};
    for (const char* name : bad) {
        EXPECT_FALSE(storage->FileWrite(name, "x", 1)) << name;
        EXPECT_FALSE(storage->FileExists(name)) << name;
        char c;
        EXPECT_EQ(storage->FileRead(name, &c, 1), 0) << name;
    }
    EXPECT_FALSE(fs::exists(fs::path(mDir) / "escape.sav"));
    EXPECT_FALSE(fs::exists(fs::path(mDir) / "store/escape"));
    EXPECT_FALSE(storage->FileWrite(nullptr, "x", 1));
    EXPECT_FALSE(storage->FileWrite("neg.dat", "x", -1));

    // Single names, such as the account-named profile files.
    EXPECT_TRUE(Store::IsSafeSingleName("player.dat"));
    EXPECT_TRUE(Store::IsSafeSingleName("unknown.sav"));
    for (const char* name : {"", ".", "..", "a/b", "a\\b", "/abs", "tab\tname"})
        EXPECT_FALSE(Store::IsSafeSingleName(name)) << name;
    EXPECT_FALSE(Store::IsSafeSingleName(nullptr));
}

TEST_F(StoreClient, AccessorsAreNullWithoutAClient)
{
    Store::Shutdown();
    EXPECT_EQ(Store::GetClient(), nullptr);
    EXPECT_EQ(Store::GetUtils(), nullptr);
    EXPECT_EQ(Store::GetUser(), nullptr);
    EXPECT_EQ(Store::GetUserStats(), nullptr);
    EXPECT_EQ(Store::GetRemoteStorage(), nullptr);
    Store::RunCallbacks();  // harmless
    ASSERT_TRUE(Store::Init(Folder()));
    EXPECT_NE(Store::GetRemoteStorage(), nullptr);
}

struct RecordingCallback : Store::CallbackBase {
    void Run(const void* record) override
    {
        const auto* stats = static_cast<const Store::UserStatsReceived*>(record);
        results.push_back(stats->mResult);
        gameIds.push_back(stats->mGameId);
    }
    std::vector<int> results;
    std::vector<uint64_t> gameIds;
};

TEST_F(StoreClient, CallbacksRunOnlyInsideRunCallbacksForTheirId)
{
    RecordingCallback received;
    RecordingCallback stored;
    Store::RegisterCallback(&received, Store::kUserStatsReceived);
    Store::RegisterCallback(&stored, Store::kUserStatsStored);

    Store::UserStats* stats = Store::GetUserStats();
    ASSERT_TRUE(stats->RequestCurrentStats());
    ASSERT_TRUE(stats->StoreStats());
    EXPECT_TRUE(received.results.empty());
    EXPECT_TRUE(stored.results.empty());

    Store::RunCallbacks();
    EXPECT_EQ(received.results, std::vector<int>{1});
    EXPECT_EQ(stored.results, std::vector<int>{1});
    EXPECT_EQ(received.gameIds, std::vector<uint64_t>{Store::kGameId});

    Store::RunCallbacks();  // each notification runs once
    EXPECT_EQ(received.results.size(), 1u);

    Store::UnregisterCallback(&stored);
    stats->StoreStats();
    Store::RunCallbacks();
    EXPECT_EQ(stored.results.size(), 1u);
}

TEST_F(StoreClient, AchievementsPersistInTheStatisticsFile)
{
    Store::UserStats* stats = Store::GetUserStats();
    bool achieved = true;
    ASSERT_TRUE(stats->GetAchievement("ACH_FIRST_LEVEL", &achieved));
    EXPECT_FALSE(achieved);
    ASSERT_TRUE(stats->SetAchievement("ACH_FIRST_LEVEL"));
    EXPECT_FALSE(stats->SetAchievement("../bad name"));
    ASSERT_TRUE(stats->StoreStats());
    EXPECT_EQ(ReadText(fs::path(mDir) / "store/stats.txt"), "achievement ACH_FIRST_LEVEL\n");

    // A new session reads it back.
    Store::Shutdown();
    ASSERT_TRUE(Store::Init(Folder()));
    stats = Store::GetUserStats();
    ASSERT_TRUE(stats->GetAchievement("ACH_FIRST_LEVEL", &achieved));
    EXPECT_TRUE(achieved);

    EXPECT_TRUE(stats->ResetAllStats(true));
    ASSERT_TRUE(stats->GetAchievement("ACH_FIRST_LEVEL", &achieved));
    EXPECT_FALSE(achieved);
}

TEST_F(StoreClient, AGarbledStatisticsFileKeepsItsReadableLines)
{
    fs::create_directories(fs::path(mDir) / "store");
    std::ofstream(fs::path(mDir) / "store/stats.txt", std::ios::binary)
        << "achievement GOOD\nnonsense\x01\x02\nachievement ../../x\nachievement " << std::string(5000, 'A')
        << "\nachievement ALSO_GOOD";
    Store::Shutdown();
    ASSERT_TRUE(Store::Init(Folder()));
    bool achieved = false;
    ASSERT_TRUE(Store::GetUserStats()->GetAchievement("GOOD", &achieved));
    EXPECT_TRUE(achieved);
    ASSERT_TRUE(Store::GetUserStats()->GetAchievement("ALSO_GOOD", &achieved));
    EXPECT_TRUE(achieved);

    // Writing keeps the damaged file aside instead of losing it.
    const std::string damaged = ReadText(fs::path(mDir) / "store/stats.txt");
    ASSERT_TRUE(Store::GetUserStats()->StoreStats());
    EXPECT_EQ(ReadText(fs::path(mDir) / "store/stats.txt.damaged"), damaged);
    EXPECT_EQ(ReadText(fs::path(mDir) / "store/stats.txt"), "achievement ALSO_GOOD\nachievement GOOD\n");
}

// A write killed halfway, after a damaged file was read, must leave every
// achievement that could be read.
TEST_F(StoreClient, AKilledWriteAfterADamagedReadLosesNoAchievement)
{
    const fs::path file = fs::path(mDir) / "store/stats.txt";
    fs::create_directories(file.parent_path());
    const std::string damaged = "achievement GOOD\n\x01\x02\n";
    std::ofstream(file, std::ios::binary) << damaged;
    Store::Shutdown();
    ASSERT_TRUE(Store::Init(Folder()));
    Store::UserStats* userStats = Store::GetUserStats();
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(userStats->SetAchievement(("ACH_" + std::to_string(i)).c_str()));

    // The file size limit kills the child in the middle of the new file, as
    // a crash would; the copy of the damaged file fits below it.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        rlimit small{64, 64};
        setrlimit(RLIMIT_FSIZE, &small);
        userStats->StoreStats();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(ReadText(file), damaged);

    // The next run still reads it, and its next write carries it over.
    Store::Shutdown();
    ASSERT_TRUE(Store::Init(Folder()));
    bool achieved = false;
    ASSERT_TRUE(Store::GetUserStats()->GetAchievement("GOOD", &achieved));
    EXPECT_TRUE(achieved);
    ASSERT_TRUE(Store::GetUserStats()->SetAchievement("LATER"));
    ASSERT_TRUE(Store::GetUserStats()->StoreStats());
    EXPECT_EQ(ReadText(file), "achievement GOOD\nachievement LATER\n");
    EXPECT_EQ(ReadText(file.string() + ".damaged"), damaged);
}

TEST_F(StoreClient, AnUnreadableStatisticsFileIsNeverOverwritten)
{
    // A folder where the file should be: it exists but cannot be read.
    fs::create_directories(fs::path(mDir) / "store/stats.txt/inner");
    Store::Shutdown();
    ASSERT_TRUE(Store::Init(Folder()));
    Store::UserStats* stats = Store::GetUserStats();
    ASSERT_TRUE(stats->SetAchievement("ACH"));
    EXPECT_FALSE(stats->StoreStats());
    EXPECT_FALSE(stats->ResetAllStats(true));
    EXPECT_TRUE(fs::is_directory(fs::path(mDir) / "store/stats.txt/inner"));
}

// The "users/" mount of the virtual file system must not hide remote files
// whose names begin with "users/": remote storage never goes through it.
TEST_F(StoreClient, TheUsersMountCannotShadowRemoteFiles)
{
    Store::Shutdown();
    ASSERT_TRUE(Store::Init());  // the real write directory
    const fs::path writeDir = fs::path(mDir) / "write";
    const fs::path usersDir = fs::path(mDir) / "users";
    fs::create_directories(writeDir);
    fs::create_directories(usersDir);
    std::ofstream(usersDir / "controller_settings.bin") << "shipped";

    ASSERT_NE(PHYSFS_init(nullptr), 0);
    ASSERT_NE(PHYSFS_mount(usersDir.c_str(), "users/", 0), 0);
    ASSERT_NE(PHYSFS_setWriteDir(writeDir.c_str()), 0);
    ASSERT_NE(PHYSFS_mount(writeDir.c_str(), "/", 1), 0);

    Store::RemoteStorage* storage = Store::GetRemoteStorage();
    ASSERT_TRUE(storage->FileWrite("users/controller_settings.bin", "stored", 6));
    char out[16] = {};
    EXPECT_EQ(storage->FileRead("users/controller_settings.bin", out, sizeof out), 6);
    EXPECT_EQ(std::string(out), "stored");
    EXPECT_TRUE(fs::exists(writeDir / "store/remote/users/controller_settings.bin"));
    PHYSFS_deinit();
}

}  // namespace
