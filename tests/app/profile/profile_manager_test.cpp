#include "app/profile/profile_manager.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "app/input/input_thread.h"
#include "tests/app/profile/profile_test_helpers.h"

using profile_test::Bytes;

namespace {

struct ProfileManagerPosted {
    int type;
    intptr_t arg1;
    intptr_t arg2;
    size_t payload;
    bool operator==(const ProfileManagerPosted&) const = default;
};

std::vector<ProfileManagerPosted> Summary(const std::vector<sMessage>& messages)
{
    std::vector<ProfileManagerPosted> out;
    for (const sMessage& m : messages) out.push_back({m.mType, m.mArg1, m.mArg2, m.mPayload.size()});
    return out;
}

std::vector<char> SaveWithCounter(uint32_t id, int value)
{
    ProfileSaveData data;
    data.SetCounter(id, value, ProfileSaveData::AGGREGATE_REPLACE);
    return WriteProfileBlob(data);
}

}  // namespace

class Profiles : public profile_test::StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
    }
    void TearDown() override
    {
        DestroyProfileManager(nullptr);
        StoreFixture::TearDown();
    }
    ProfileManagerInterface* Create(const std::string& account = "anna")
    {
        ProfileManagerInterface* manager = CreateProfileManager(account);
        EXPECT_EQ(manager, ProfileManager::s_instance);
        return manager;
    }
    int CountLines(const std::string& text) const
    {
        int n = 0;
        for (const std::string& line : mLog.Lines()) n += line.find(text) != std::string::npos;
        return n;
    }
};

TEST_F(Profiles, FirstRunWithoutFilesPostsStatusInOrder)
{
    ProfileManagerInterface* profiles = Create();
    EXPECT_EQ(Summary(TakeMessages()),
              (std::vector<ProfileManagerPosted>{
                  {50, 0, 0, 0}, {51, 0, 1, 0}, {50, 0, 0, 0}, {51, 0, 1, 0}, {106, 0, 0, 0}}));
    EXPECT_TRUE(profiles->GetUserProfile(0)->mSaveData.empty());
    EXPECT_TRUE(profiles->GetUserProfile(0)->mSettings.empty());
    EXPECT_TRUE(profiles->IsProfileSaveDataEmpty(0));
    EXPECT_STREQ(profiles->GetUserProfile(0)->GetName(), "anna");
}

TEST_F(Profiles, LoadsBothFilesAndPostsTheSettings)
{
    const std::vector<char> save = SaveWithCounter(3, 4);
    const std::vector<char> settings = WriteProfileBlob(ProfileSettings());
    WriteRemote("anna.sav", save);
    WriteRemote("anna.dat", settings);
    ProfileManagerInterface* profiles = Create();
    const std::vector<sMessage> posted = TakeMessages();
    EXPECT_EQ(Summary(posted),
              (std::vector<ProfileManagerPosted>{
                  {50, 0, 0, 0}, {51, 0, 0, 0}, {50, 0, 0, 0}, {51, 0, 0, 0}, {106, 0, 0, settings.size()}}));
    EXPECT_EQ(posted.back().mPayload, settings);
    EXPECT_EQ(profiles->GetUserProfile(0)->mSaveData, save);
    EXPECT_FALSE(profiles->IsProfileSaveDataEmpty(0));
    EXPECT_EQ(CountLines("ProfileManagerInterface::LoadSaveData -- loading data from 'anna.sav'"), 1);
    EXPECT_EQ(CountLines("\tLoaded 16 bytes."), 1);

    // An empty "V002" save counts as empty.
    profiles->GetUserProfile(0)->mSaveData = WriteProfileBlob(ProfileSaveData());
    EXPECT_TRUE(profiles->IsProfileSaveDataEmpty(0));
}

TEST_F(Profiles, AccountNamesBecomeSafeFileNames)
{
    struct Case {
        const char* account;
        const char* stem;
    };
    const std::string longName(300, 'x');
    const Case cases[] = {
        {"anna", "anna"},
        {"", "unknown"},
        {"../../etc/passwd", "_._.._etc_passwd"},
        {".hidden", "_hidden"},
        {"bob smith:\\x", "bob_smith__x"},
        {"\xC3\xA9l\xC3\xA8ve", "__l__ve"},
        {longName.c_str(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        DestroyProfileManager(nullptr);
        ProfileManagerInterface* profiles = Create(c.account);
        const std::string stem = c.stem ? c.stem : std::string(247, 'x');
        auto* main = static_cast<UserProfilePC*>(profiles->GetUserProfile(0));
        EXPECT_EQ(std::string(main->mSettingsFileName), stem + ".dat");
        EXPECT_EQ(std::string(main->mSaveFileName), stem + ".sav");
        EXPECT_TRUE(Store::IsSafeSingleName((std::string(main->mSaveFileName) + ".bak").c_str()));
        // The profile keeps the account name itself, cut to 254 characters.
        EXPECT_EQ(std::string(main->GetName()), *c.account ? std::string(c.account).substr(0, 254) : "unknown");
    }
    DestroyProfileManager(nullptr);
    EXPECT_STREQ(Create("")->GetUserName(3), "unknown");
}

TEST_F(Profiles, GuestIsMemoryOnlyAndMainUserChoosesTheProfile)
{
    ProfileManagerInterface* profiles = Create();
    UserProfile* main = profiles->GetUserProfile(0);
    EXPECT_EQ(profiles->GetUserProfile(3), main);
    profiles->SetMainProfile(0);
    UserProfile* guest = profiles->GetUserProfile(1);
    ASSERT_NE(guest, main);
    EXPECT_STREQ(guest->GetName(), "Guest");

    guest->mSaveData = SaveWithCounter(1, 1);
    guest->mSettings = WriteProfileBlob(ProfileSettings());
    TakeMessages();
    profiles->SaveSettings(1);
    profiles->SaveSaveData(1, 0);
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_FALSE(RemoteExists("anna.dat"));
    EXPECT_FALSE(RemoteExists("anna.sav"));
    EXPECT_FALSE(profiles->IsProfileSaveDataEmpty(1));
    EXPECT_TRUE(profiles->IsProfileSaveDataEmpty(0));
}

TEST_F(Profiles, DirtySetsDecideWhatIsWritten)
{
    ProfileManagerInterface* profiles = Create();
    TakeMessages();

    // Nothing flagged, nothing written; an empty save blob is never written.
    profiles->SaveAllSaveData(false);
    profiles->SaveAllSaveData(true);
    EXPECT_TRUE(TakeMessages().empty());

    // With the main user -1 both flags reach the main profile: two writes.
    profiles->GetUserProfile(0)->mSaveData = SaveWithCounter(9, 2);
    profiles->mSaveDataDirtyUsers = {2, 0};
    profiles->SaveAllSaveData(false);
    EXPECT_TRUE(profiles->mSaveDataDirtyUsers.empty());
    EXPECT_EQ(Summary(TakeMessages()), (std::vector<ProfileManagerPosted>{{48, 0, 0, 0}, {48, 0, 0, 0}}));
    EXPECT_EQ(ReadRemote("anna.sav"), SaveWithCounter(9, 2));
    EXPECT_EQ(CountLines("ProfileManagerInterface::SaveSaveData -- saving data (20 bytes) to 'anna.sav'"), 2);

    // Settings wait for Update; an empty settings blob is written as an empty file.
    profiles->mSettingsDirtyUsers = {0};
    EXPECT_FALSE(RemoteExists("anna.dat"));
    profiles->Update();
    EXPECT_TRUE(profiles->mSettingsDirtyUsers.empty());
    EXPECT_TRUE(RemoteExists("anna.dat"));
    EXPECT_TRUE(ReadRemote("anna.dat").empty());
    EXPECT_EQ(Summary(TakeMessages()), (std::vector<ProfileManagerPosted>{{48, 0, 0, 0}}));

    // A new run reads back what was saved.
    DestroyProfileManager(nullptr);
    EXPECT_EQ(Create()->GetUserProfile(0)->mSaveData, SaveWithCounter(9, 2));
}

TEST_F(Profiles, WithoutRemoteStorageNothingIsReadOrWritten)
{
    Store::Shutdown();
    ProfileManagerInterface* profiles = Create();
    EXPECT_EQ(Summary(TakeMessages()),
              (std::vector<ProfileManagerPosted>{
                  {50, 0, 0, 0}, {51, 0, 1, 0}, {50, 0, 0, 0}, {51, 0, 1, 0}, {106, 0, 0, 0}}));
    profiles->GetUserProfile(0)->mSaveData = SaveWithCounter(1, 1);
    profiles->SaveAllSaveData(true);
    EXPECT_EQ(TakeMessages().size(), 4u);  // four 48s
    Store::Init(mRoot);
    EXPECT_FALSE(RemoteExists("anna.sav"));
}

TEST_F(Profiles, UnreadableSaveIsKeptBackedUpAndNeverOverwritten)
{
    // A save cut short: the stored file must survive this run untouched.
    std::vector<char> stored = SaveWithCounter(5, 5);
    stored.erase(stored.end() - 3, stored.end());
    WriteRemote("anna.sav", stored);
    ProfileManagerInterface* profiles = Create();
    EXPECT_EQ(CountLines("'anna.sav' is unreadable (17 bytes); it is kept and not written"), 1);
    EXPECT_EQ(ReadRemote("anna.sav.bak"), stored);
    EXPECT_TRUE(profiles->IsProfileSaveDataEmpty(0));

    // A caller that took the unreadable blob for "no progress" and built a
    // new one cannot write it over the stored file.
    profiles->GetUserProfile(0)->mSaveData = SaveWithCounter(6, 1);
    profiles->mSaveDataDirtyUsers.insert(0);
    profiles->SaveAllSaveData(false);
    profiles->SaveAllSaveData(true);
    EXPECT_EQ(ReadRemote("anna.sav"), stored);
    EXPECT_GE(CountLines("SaveSaveData -- not writing: 'anna.sav' could not be read"), 1);

    // An older backup is not replaced by a later damaged file.
    DestroyProfileManager(nullptr);
    WriteRemote("anna.sav", Bytes({0x56, 0x30}));
    Create();
    EXPECT_EQ(ReadRemote("anna.sav.bak"), stored);
}

// Files the game cannot read whole are the player's all the same: each is
// kept, logged and never written over, and the run writes no save.
TEST_F(Profiles, SavesItCannotReadWholeAreKeptAndNeverOverwritten)
{
    std::vector<char> newer = SaveWithCounter(5, 5);
    newer[3] = '3';  // "V003", a form of a later build
    std::vector<char> trailing = SaveWithCounter(5, 5);
    trailing.push_back(1);
    std::vector<char> garbageTag = SaveWithCounter(5, 5);
    garbageTag[0] = 'X';
    const struct {
        const char* name;
        std::vector<char> stored;
        off_t sparseSize;  // grows the file without writing its bytes
        bool backedUp;
    } cases[] = {
        {"unknown version", newer, 0, true},
        {"bytes past the record", trailing, 0, true},
        {"unknown tag", garbageTag, 0, true},
        {"over 16 MiB", SaveWithCounter(5, 5), off_t(16) * 1024 * 1024 + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(mRoot + "/remote");
        WriteRemote("anna.sav", c.stored);
        if (c.sparseSize) std::filesystem::resize_file(RemotePath("anna.sav"), uintmax_t(c.sparseSize));
        const uintmax_t size = std::filesystem::file_size(RemotePath("anna.sav"));
        // The line gives the file's own size, read or not.
        const std::string unreadableLine = "'anna.sav' is unreadable (" + std::to_string(size) + " bytes)";
        const int unreadable = CountLines(unreadableLine);
        const int notWritten = CountLines("not writing: 'anna.sav' could not be read");
        ProfileManagerInterface* profiles = Create();
        EXPECT_EQ(CountLines(unreadableLine), unreadable + 1);
        EXPECT_EQ(RemoteExists("anna.sav.bak"), c.backedUp);
        if (c.backedUp) {
            EXPECT_EQ(ReadRemote("anna.sav.bak"), c.stored);
        }

        profiles->GetUserProfile(0)->mSaveData = SaveWithCounter(6, 1);
        profiles->SaveAllSaveData(true);
        EXPECT_EQ(std::filesystem::file_size(RemotePath("anna.sav")), size);
        if (!c.sparseSize) {
            EXPECT_EQ(ReadRemote("anna.sav"), c.stored);
        }
        EXPECT_GT(CountLines("not writing: 'anna.sav' could not be read"), notWritten);
        DestroyProfileManager(nullptr);
    }
}

// An empty file holds no progress: the run writes its save as usual.
TEST_F(Profiles, AnEmptySaveFileIsReplaced)
{
    WriteRemote("anna.sav", {});
    ProfileManagerInterface* profiles = Create();
    EXPECT_EQ(CountLines("is unreadable"), 0);
    profiles->GetUserProfile(0)->mSaveData = SaveWithCounter(6, 1);
    profiles->SaveAllSaveData(true);
    EXPECT_EQ(ReadRemote("anna.sav"), SaveWithCounter(6, 1));
}

TEST_F(Profiles, UnreadableBlobInMemoryIsNeverWritten)
{
    WriteRemote("anna.sav", SaveWithCounter(5, 5));
    ProfileManagerInterface* profiles = Create();
    profiles->GetUserProfile(0)->mSaveData.resize(10);
    profiles->SaveAllSaveData(true);
    EXPECT_EQ(ReadRemote("anna.sav"), SaveWithCounter(5, 5));
}

TEST_F(Profiles, UnreadableSettingsAreNotWrittenOver)
{
    const std::vector<char> shortSettings = Bytes({0x56, 0x30, 0x30, 0x32, 0, 0});
    WriteRemote("anna.dat", shortSettings);
    ProfileManagerInterface* profiles = Create();
    profiles->GetUserProfile(0)->mSettings = WriteProfileBlob(ProfileSettings());
    profiles->mSettingsDirtyUsers.insert(0);
    profiles->Update();
    EXPECT_EQ(ReadRemote("anna.dat"), shortSettings);
}

TEST_F(Profiles, InterruptedWriteLeavesThePreviousSave)
{
    const std::vector<char> previous = SaveWithCounter(1, 100);
    WriteRemote("anna.sav", previous);
    ProfileManagerInterface* profiles = Create();
    ProfileSaveData bigger;
    for (uint32_t id = 0; id < 64; ++id) bigger.SetCounter(id, int(id), ProfileSaveData::AGGREGATE_REPLACE);
    profiles->GetUserProfile(0)->mSaveData = WriteProfileBlob(bigger);

    // The child's file size limit stops the write after 20 bytes, killing the
    // process in the middle of writing, as a crash would.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        rlimit small{20, 20};
        setrlimit(RLIMIT_FSIZE, &small);
        profiles->mSaveDataDirtyUsers.insert(0);
        profiles->SaveAllSaveData(false);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

    EXPECT_EQ(ReadRemote("anna.sav"), previous);
    DestroyProfileManager(nullptr);
    ProfileManagerInterface* again = Create();
    EXPECT_EQ(again->GetUserProfile(0)->mSaveData, previous);
    EXPECT_FALSE(again->IsProfileSaveDataEmpty(0));
}

TEST_F(Profiles, FixedAnswers)
{
    ProfileManagerInterface* profiles = Create();
    EXPECT_TRUE(profiles->IsSignedIn(2));
    EXPECT_FALSE(profiles->IsOnline(0));
    EXPECT_EQ(profiles->GetSignInMask(), 15u);
    std::vector<uint32_t> users;
    profiles->GetSignInList(users);
    EXPECT_EQ(users, (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(profiles->GetSaveDevice(1), 0u);
    EXPECT_TRUE(profiles->IsSaveDeviceValid(0));
    EXPECT_FALSE(profiles->SaveFileExists(0, 0));
    EXPECT_EQ(profiles->GetSpaceRequired(), 0u);
}

TEST_F(Profiles, SetLoadedSaveDataReplacesTheMainBlob)
{
    ProfileManagerInterface* profiles = Create();
    profiles->SetMainProfile(0);
    profiles->SetLoadedSaveData(3, SaveWithCounter(2, 2));
    EXPECT_EQ(profiles->GetUserProfile(0)->mSaveData, SaveWithCounter(2, 2));
    EXPECT_TRUE(profiles->GetUserProfile(3)->mSaveData.empty());
}

// The input service's bindings file goes through the cloud files, read and
// written on the calling (main) thread with their loading and saving notices;
// the input thread itself never touches the store.
TEST_F(Profiles, ControllerSettingsGoThroughTheCloudFiles)
{
    const char* file = Input::cInputThreadPC::kControllerSettingsFile;
    auto* thread = static_cast<Input::cInputThreadPC*>(Input::CreateHWInputThread(120.0f));   // never started
    EXPECT_EQ(Summary(TakeMessages()),
              (std::vector<ProfileManagerPosted>{{50, 0, 0, 0}, {51, 0, 1, 0}}));  // no file yet
    EXPECT_TRUE(thread->GetControllerSettings().empty());

    thread->SetControllerBlob(0, {1, {}});  // no device: ignored
    Input::cInputThreadPC::SettingsMap map = {{0x1234u, {7, 8}}};
    std::filesystem::create_directories(RemotePath("users"));
    WriteRemote(file, Input::cInputThreadPC::WriteControllerSettings(map));
    Input::DestroyHWInputThread(thread);

    thread = static_cast<Input::cInputThreadPC*>(Input::CreateHWInputThread(120.0f));
    EXPECT_EQ(Summary(TakeMessages()), (std::vector<ProfileManagerPosted>{{50, 0, 0, 0}, {51, 0, 0, 0}}));
    EXPECT_EQ(thread->GetControllerSettings(), map);

    std::filesystem::remove(RemotePath(file));
    thread->SaveControllerSettings();
    EXPECT_EQ(Summary(TakeMessages()), (std::vector<ProfileManagerPosted>{{48, 0, 0, 0}}));
    EXPECT_EQ(ReadRemote(file), Input::cInputThreadPC::WriteControllerSettings(map));
    Input::DestroyHWInputThread(thread);
}
