#include "platform/store_client.h"

#include <fcntl.h>
#include <physfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include "foundation/log.h"

namespace Store {

namespace {

// Longest remote file accepted; the game's files are a few kilobytes.
constexpr int32_t kMaxRemoteFileSize = 16 * 1024 * 1024;
constexpr size_t kMaxStatsLine = 256;

struct Registration {
    CallbackBase* mCallback;
    int mId;
};

struct PendingCallback {
    int mId;
    UserStatsReceived mRecord;  // both records have the same layout
};

struct State {
    bool mStarted = false;
    WarningHook mHook = nullptr;
    int mOverlayPosition = 0;
    std::string mFolder;  // empty: under the write directory
    std::vector<Registration> mCallbacks;
    std::vector<PendingCallback> mPending;
    bool mStatsLoaded = false;
    bool mStatsUnreadable = false;  // the file exists but could not be read: never write over it
    bool mStatsDamaged = false;     // some lines were skipped: keep the old file aside before writing
    std::set<std::string> mAchieved;
    Client mClient;
    Utils mUtils;
    User mUser;
    UserStats mUserStats;
    RemoteStorage mRemoteStorage;
};

State& S()
{
    static State state;
    return state;
}

void Warn(const char* text)
{
    if (S().mHook)
        S().mHook(1, text);
    else
        db::Log(db::GAME_ID, "%s", text);
}

// The client's folder, or empty while there is no write directory.
std::string RootFolder()
{
    if (!S().mFolder.empty()) return S().mFolder;
    const char* writeDir = PHYSFS_isInit() ? PHYSFS_getWriteDir() : nullptr;
    if (!writeDir || !*writeDir) return std::string();
    std::string root = writeDir;
    if (root.back() != '/') root += '/';
    return root + "store";
}

bool MakeFolders(const std::string& path)
{
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty()) continue;
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Writes the bytes to "<path>.tmp" and renames it over `path`.
bool WriteWhole(const std::string& path, const void* data, size_t size)
{
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && !MakeFolders(path.substr(0, slash))) return false;
    const std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    ok = std::fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    // The rename itself must reach the disk, or a power cut may bring back
    // the old name's entry.
    const int dir = open(slash == std::string::npos ? "." : path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

// A write killed before its rename leaves "<name>.tmp" behind: never read,
// and replaced by the next write, it is removed when the store starts.
void RemoveStaleTemporaries()
{
    const std::string root = RootFolder();
    if (root.empty()) return;
    std::remove((root + "/stats.txt.tmp").c_str());
    std::error_code error;
    std::vector<std::filesystem::path> stale;
    for (auto it = std::filesystem::recursive_directory_iterator(root + "/remote", error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file(error) && it->path().extension() == ".tmp") stale.push_back(it->path());
    for (const std::filesystem::path& path : stale) std::filesystem::remove(path, error);
}

bool ReadWhole(const std::string& path, std::vector<char>& out)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        out.insert(out.end(), buffer, buffer + n);
        if (out.size() > size_t(kMaxRemoteFileSize)) {
            std::fclose(f);
            return false;
        }
    }
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// The real path of a remote file, or empty (with a warning) for a name
// that could step outside the remote folder.
std::string RemotePath(const char* name)
{
    if (!IsSafeRelativePath(name)) {
        Warn("RemoteStorage: refused an unsafe file name");
        return std::string();
    }
    const std::string root = RootFolder();
    if (root.empty()) {
        Warn("RemoteStorage: no write directory");
        return std::string();
    }
    return root + "/remote/" + name;
}

bool IsAchievementName(const std::string& name)
{
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// Reads "achievement <name>" lines; anything else is skipped with a warning.
void LoadStats()
{
    if (S().mStatsLoaded) return;
    S().mStatsLoaded = true;
    S().mAchieved.clear();
    const std::string root = RootFolder();
    if (root.empty()) return;
    std::vector<char> bytes;
    S().mStatsUnreadable = false;
    S().mStatsDamaged = false;
    struct stat st;
    const std::string path = root + "/stats.txt";
    if (stat(path.c_str(), &st) != 0) return;  // no statistics yet
    if (!ReadWhole(path, bytes)) {
        S().mStatsUnreadable = true;
        Warn("UserStats: the statistics file cannot be read; it will not be overwritten");
        return;
    }
    size_t start = 0;
    bool warned = false;
    while (start < bytes.size()) {
        size_t end = start;
        while (end < bytes.size() && bytes[end] != '\n') ++end;
        std::string line(bytes.begin() + start, bytes.begin() + end);
        start = end + 1;
        if (line.empty()) continue;
        static const char kPrefix[] = "achievement ";
        const size_t prefix = sizeof kPrefix - 1;
        if (line.size() <= kMaxStatsLine && line.compare(0, prefix, kPrefix) == 0 &&
            IsAchievementName(line.substr(prefix))) {
            S().mAchieved.insert(line.substr(prefix));
        } else if (!warned) {
            Warn("UserStats: skipped unreadable lines of the statistics file");
            warned = true;
            S().mStatsDamaged = true;
        }
    }
}

bool SaveStats()
{
    const std::string root = RootFolder();
    if (root.empty() || S().mStatsUnreadable) return false;
    const std::string path = root + "/stats.txt";
    if (S().mStatsDamaged) {
        // A copy of the damaged file stays beside the new one; the file itself
        // is only ever replaced whole, so a write cut short leaves it readable.
        // An older copy is kept.
        const std::string copy = path + ".damaged";
        struct stat st;
        std::vector<char> bytes;
        if (stat(copy.c_str(), &st) != 0 && (!ReadWhole(path, bytes) || !WriteWhole(copy, bytes.data(), bytes.size())))
            return false;
        S().mStatsDamaged = false;
    }
    std::string text;
    for (const std::string& name : S().mAchieved) text += "achievement " + name + "\n";
    return WriteWhole(path, text.data(), text.size());
}

void Queue(int id, int result)
{
    PendingCallback pending{id, UserStatsReceived{kGameId, result}};
    S().mPending.push_back(pending);
}

}  // namespace

bool IsSafeSingleName(const char* name)
{
    if (!name || !*name) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (const char* p = name; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F) return false;
    }
    return std::strlen(name) <= 255;
}

bool IsSafeRelativePath(const char* path)
{
    if (!path || !*path || path[0] == '/') return false;
    std::string rest = path;
    size_t start = 0;
    while (true) {
        const size_t slash = rest.find('/', start);
        const std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!IsSafeSingleName(part.c_str())) return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

void Client::SetWarningMessageHook(WarningHook hook)
{
    S().mHook = hook;
}

void Utils::SetOverlayNotificationPosition(int position)
{
    S().mOverlayPosition = position;
}
int Utils::GetOverlayNotificationPosition() const
{
    return S().mOverlayPosition;
}

bool UserStats::RequestCurrentStats()
{
    LoadStats();
    Queue(kUserStatsReceived, 1);
    return true;
}

bool UserStats::GetAchievement(const char* name, bool* achieved)
{
    if (!name || !IsAchievementName(name)) return false;
    LoadStats();
    if (achieved) *achieved = S().mAchieved.count(name) != 0;
    return true;
}

bool UserStats::SetAchievement(const char* name)
{
    if (!name || !IsAchievementName(name)) {
        Warn("UserStats: refused an unsafe achievement name");
        return false;
    }
    LoadStats();
    if (S().mAchieved.insert(name).second) {
        // Where a store platform would open its overlay, we leave a line.
        db::Log(db::GAME_ID, "Store overlay (corner %d): achievement unlocked: %s", S().mOverlayPosition, name);
    }
    return true;
}

bool UserStats::ClearAchievement(const char* name)
{
    if (!name || !IsAchievementName(name)) return false;
    LoadStats();
    S().mAchieved.erase(name);
    return true;
}

bool UserStats::StoreStats()
{
    LoadStats();
    const bool ok = SaveStats();
    if (!ok) Warn("UserStats: could not write the statistics file");
    Queue(kUserStatsStored, ok ? 1 : 2);
    return ok;
}

bool UserStats::ResetAllStats(bool achievementsToo)
{
    LoadStats();
    if (achievementsToo) S().mAchieved.clear();
    return SaveStats();
}

bool RemoteStorage::FileWrite(const char* name, const void* data, int32_t size)
{
    if (size < 0 || size > kMaxRemoteFileSize || (size > 0 && !data)) return false;
    const std::string path = RemotePath(name);
    if (path.empty()) return false;
    if (!WriteWhole(path, data, size_t(size))) {
        Warn("RemoteStorage: write failed");
        return false;
    }
    return true;
}

bool RemoteStorage::FileExists(const char* name)
{
    const std::string path = RemotePath(name);
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int32_t RemoteStorage::GetFileSize(const char* name)
{
    const int64_t size = GetStoredFileSize(name);
    if (size > kMaxRemoteFileSize) {
        Warn("RemoteStorage: a file is larger than 16 MiB and will not be read");
        return -1;
    }
    return int32_t(size);
}

int64_t RemoteStorage::GetStoredFileSize(const char* name)
{
    const std::string path = RemotePath(name);
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return int64_t(st.st_size);
}

int32_t RemoteStorage::FileRead(const char* name, void* data, int32_t size)
{
    if (size <= 0 || !data) return 0;
    const std::string path = RemotePath(name);
    std::vector<char> bytes;
    if (path.empty() || !ReadWhole(path, bytes)) return 0;
    const size_t n = std::min(bytes.size(), size_t(size));
    std::memcpy(data, bytes.data(), n);
    return int32_t(n);
}

bool Init(const std::string& folder)
{
    S().mStarted = true;
    S().mFolder = folder;
    S().mStatsLoaded = false;
    S().mPending.clear();
    RemoveStaleTemporaries();
    return true;
}

void Shutdown()
{
    S().mStarted = false;
    S().mFolder.clear();
    S().mHook = nullptr;
    S().mPending.clear();
    S().mCallbacks.clear();
    S().mStatsLoaded = false;
}

void RunCallbacks()
{
    if (!S().mStarted) return;
    std::vector<PendingCallback> pending;
    pending.swap(S().mPending);
    for (const PendingCallback& p : pending) {
        // A callback may register or unregister others: walk a copy.
        const std::vector<Registration> callbacks = S().mCallbacks;
        for (const Registration& r : callbacks) {
            if (r.mId != p.mId) continue;
            const auto& live = S().mCallbacks;
            const bool stillRegistered = std::any_of(live.begin(), live.end(), [&](const Registration& l) {
                return l.mCallback == r.mCallback && l.mId == r.mId;
            });
            if (stillRegistered) r.mCallback->Run(&p.mRecord);
        }
    }
}

void RegisterCallback(CallbackBase* callback, int id)
{
    if (callback) S().mCallbacks.push_back(Registration{callback, id});
}

void UnregisterCallback(CallbackBase* callback)
{
    auto& list = S().mCallbacks;
    for (auto it = list.begin(); it != list.end();) {
        it = it->mCallback == callback ? list.erase(it) : it + 1;
    }
}

Client* GetClient()
{
    return S().mStarted ? &S().mClient : nullptr;
}
Utils* GetUtils()
{
    return S().mStarted ? &S().mUtils : nullptr;
}
User* GetUser()
{
    return S().mStarted ? &S().mUser : nullptr;
}
UserStats* GetUserStats()
{
    return S().mStarted ? &S().mUserStats : nullptr;
}
RemoteStorage* GetRemoteStorage()
{
    return S().mStarted ? &S().mRemoteStorage : nullptr;
}

}  // namespace Store
