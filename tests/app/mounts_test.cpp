#include <gtest/gtest.h>
#include <physfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "foundation/command_line.h"
#include "foundation/file_util.h"

namespace fs = std::filesystem;

namespace {

void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void WriteZip(const fs::path& path, const char* entry, const std::string& text)
{
    fs::create_directories(path.parent_path());
    ZipSaver zip(path.c_str());
    ASSERT_TRUE(zip.IsOpen());
    ASSERT_TRUE(zip.AppendFile(static_cast<const void*>(text.data()), entry, unsigned(text.size()), true));
}

std::string ReadVfs(const char* path)
{
    std::vector<char> bytes;
    if (!Util::LoadFile(path, bytes)) return "<missing>";
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> SearchPath()
{
    std::vector<std::string> out;
    char** list = PHYSFS_getSearchPath();
    for (char** i = list; *i; ++i) out.push_back(*i);
    PHYSFS_freeList(list);
    return out;
}

// A program folder with its sibling data folders, the working directory
// while a test runs.
class Mounts : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/drask_mounts_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mRoot = pattern;
        fs::create_directories(mRoot / "bin");
        mOldCwd = fs::current_path();
        ASSERT_NE(PHYSFS_init(nullptr), 0);
    }
    void TearDown() override
    {
        PHYSFS_deinit();
        fs::current_path(mOldCwd);
        fs::remove_all(mRoot);
    }
    void EnterBin() { fs::current_path(mRoot / "bin"); }

    fs::path mRoot;
    fs::path mOldCwd;
};

TEST_F(Mounts, FollowTheDocumentedSearchOrder)
{
    WriteText(mRoot / "data/bootstrap/boot.txt", "data-boot");
    WriteText(mRoot / "data/bootstrap/only-data-boot.txt", "data-boot");
    WriteText(mRoot / "data-pc/bootstrap/boot.txt", "pc-boot");
    WriteText(mRoot / "users/boot.txt", "users");
    WriteText(mRoot / "users/profile.txt", "users");
    WriteText(mRoot / "data/shared.txt", "data");
    WriteText(mRoot / "data/only-data.txt", "data");
    WriteText(mRoot / "data-pc/shared.txt", "pc");
    WriteText(mRoot / "data/textures/readme.txt", "not an archive");
    WriteZip(mRoot / "data/textures/chars.zip", "a.txt", "data-zip");
    WriteZip(mRoot / "data/textures/other.zip", "b.txt", "other-zip");
    WriteZip(mRoot / "data-pc/textures/chars.ZIP", "a.txt", "pc-zip");
    const fs::path writeDir = mRoot / "xdg/Drask";
    EnterBin();

    ASSERT_TRUE(MountBootFileSystem(writeDir.string()));
    EXPECT_TRUE(fs::is_directory(writeDir));  // created with its parents
    EXPECT_EQ(std::string(PHYSFS_getWriteDir()), writeDir.string());
    WriteText(writeDir / "boot.txt", "write");
    WriteText(writeDir / "saved.txt", "write");

    EXPECT_EQ(ReadVfs("boot.txt"), "pc-boot");
    EXPECT_EQ(ReadVfs("only-data-boot.txt"), "data-boot");
    EXPECT_EQ(ReadVfs("users/profile.txt"), "users");
    EXPECT_EQ(ReadVfs("saved.txt"), "write");  // the write directory is consulted last
    EXPECT_EQ(ReadVfs("shared.txt"), "<missing>");

    ASSERT_TRUE(LoadBaseDraskResources::AppMountFullFileSystem());
    EXPECT_EQ(ReadVfs("shared.txt"), "pc");  // the platform folder shadows the common one
    EXPECT_EQ(ReadVfs("only-data.txt"), "data");
    EXPECT_EQ(ReadVfs("textures/chars/a.txt"), "pc-zip");  // upper-case .ZIP mounted, and first
    EXPECT_EQ(ReadVfs("textures/other/b.txt"), "other-zip");
    EXPECT_EQ(ReadVfs("boot.txt"), "pc-boot");

    const std::vector<std::string> order = SearchPath();
    const std::vector<std::string> tail = {"../data-pc",           "../data",           "../users",
                                           "../data-pc/bootstrap", "../data/bootstrap", writeDir.string()};
    ASSERT_EQ(order.size(), 3 + tail.size());
    EXPECT_EQ(order[0], "../data-pc/textures/chars.ZIP");
    // The two archives of the common folder, in the order the system listed them.
    EXPECT_TRUE((order[1] == "../data/textures/chars.zip" && order[2] == "../data/textures/other.zip") ||
                (order[2] == "../data/textures/chars.zip" && order[1] == "../data/textures/other.zip"));
    EXPECT_EQ(std::vector<std::string>(order.begin() + 3, order.end()), tail);
}

TEST_F(Mounts, MissingFoldersAreSimplyLeftOut)
{
    WriteText(mRoot / "data/shared.txt", "data");
    EnterBin();
    ASSERT_TRUE(MountBootFileSystem((mRoot / "write/Drask").string()));
    ASSERT_TRUE(LoadBaseDraskResources::AppMountFullFileSystem());
    EXPECT_EQ(ReadVfs("shared.txt"), "data");
    EXPECT_EQ(SearchPath(), (std::vector<std::string>{"../data", (mRoot / "write/Drask").string()}));
}

TEST(WriteDirectory, ComesFromXdgDataHomeElseTheHomeFolder)
{
    EXPECT_EQ(BuildWriteDirectoryPath("/x/xdg", "/home/u/"), "/x/xdg/Drask");
    EXPECT_EQ(BuildWriteDirectoryPath(nullptr, "/home/u/"), "/home/u/.local/share/Drask");
    EXPECT_EQ(BuildWriteDirectoryPath("", "/home/u"), "/home/u/.local/share/Drask");
}

// The application's own boot mount: the working directory becomes the test
// program's folder, whose siblings are the shipped sample data.
class AppMount : public ::testing::TestWithParam<bool> {};

TEST_P(AppMount, UsesTheEnvironmentAndTheProgramFolder)
{
    const bool withXdg = GetParam();
    char pattern[] = "/tmp/drask_appmount_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    const fs::path oldCwd = fs::current_path();
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", root.c_str(), 1);
    if (withXdg)
        setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");

    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    GArgv = argv;
    cApp app;
    // Earlier tests in this process may have left the file system started.
    if (PHYSFS_isInit()) PHYSFS_deinit();
    ASSERT_TRUE(app.AppMountFileSystem());
    const fs::path expected = withXdg ? root / "xdg/Drask" : root / ".local/share/Drask";
    EXPECT_EQ(std::string(PHYSFS_getWriteDir()), expected.string());
    EXPECT_TRUE(fs::is_directory(expected));
    EXPECT_EQ(fs::current_path(), fs::path(PHYSFS_getBaseDir()).lexically_normal().parent_path());
    EXPECT_TRUE(app.AppUnmountFileSystem());
    EXPECT_EQ(PHYSFS_isInit(), 0);

    GArgv = nullptr;
    fs::current_path(oldCwd);
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(XdgSetAndUnset, AppMount, ::testing::Bool());

}  // namespace
