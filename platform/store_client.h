#pragma once

#include <cstdint>
#include <map>
#include <string>

// Our own store client: the calls the game makes of a store platform, with
// real behaviour on this machine. Remote storage is a folder of the write
// directory ("store/remote"), outside every name the virtual file system's
// search path can shadow; statistics and achievements are kept in
// "store/stats.txt". Files are written to a temporary name and renamed.
// Main thread only.
namespace Store {

// Ids of the callbacks the game registers.
constexpr int kUserStatsReceived = 1101;
constexpr int kUserStatsStored = 1102;

// The game identifier carried in statistics notifications.
constexpr uint64_t kGameId = 0x4452534Bull;

struct UserStatsReceived {
    uint64_t mGameId;
    int mResult;  // 1: ok
};
struct UserStatsStored {
    uint64_t mGameId;
    int mResult;
};

// A registered callback; `Run` gets a pointer to the record of its id.
class CallbackBase {
public:
    virtual ~CallbackBase() = default;
    virtual void Run(const void* record) = 0;
};

using WarningHook = void (*)(int severity, const char* text);

class Client {
public:
    void SetWarningMessageHook(WarningHook hook);
};

class Utils {
public:
    // 0 top left, 1 top right, 2 bottom left, 3 bottom right.
    void SetOverlayNotificationPosition(int position);
    int GetOverlayNotificationPosition() const;
};

class User {
public:
    bool IsLoggedOn() const { return true; }
};

class UserStats {
public:
    // Queues kUserStatsReceived for the next RunCallbacks.
    bool RequestCurrentStats();
    bool GetAchievement(const char* name, bool* achieved);
    // Marks it achieved (a notice stands in for the overlay the first time).
    bool SetAchievement(const char* name);
    bool ClearAchievement(const char* name);
    // Writes the statistics file and queues kUserStatsStored.
    bool StoreStats();
    bool ResetAllStats(bool achievementsToo);
};

class RemoteStorage {
public:
    // Names are relative paths of safe single names joined by '/'.
    bool FileWrite(const char* name, const void* data, int32_t size);
    bool FileExists(const char* name);
    // 0 for a missing file; -1 for one too large to read, which is there
    // all the same and must not be taken for absent.
    int32_t GetFileSize(const char* name);
    // The size on disk, however large (0 for a missing file): what a message
    // about a file too large to read should give.
    int64_t GetStoredFileSize(const char* name);
    // The count read, at most `size`; 0 on failure.
    int32_t FileRead(const char* name, void* data, int32_t size);
};

// Starts the client; true when it is available. Accessors answer null before
// Init and after Shutdown. The client's files go to `folder`; empty, the
// default, is the folder "store" of the file system's write directory,
// looked up at each use since the game sets that directory after the client
// started.
bool Init(const std::string& folder = std::string());
void Shutdown();
void RunCallbacks();
void RegisterCallback(CallbackBase* callback, int id);
void UnregisterCallback(CallbackBase* callback);

Client* GetClient();
Utils* GetUtils();
User* GetUser();
UserStats* GetUserStats();
RemoteStorage* GetRemoteStorage();

// A name that can stand alone as one file name: not empty, not "." or "..",
// no separator, no control character.
bool IsSafeSingleName(const char* name);
// A relative path of safe single names joined by '/': no absolute path, no
// "..", no backslash, no empty component.
bool IsSafeRelativePath(const char* path);

}  // namespace Store
