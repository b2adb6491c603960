#include "movieplayer/vfs_file_opener.h"

#include <physfs.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/file_util.h"
#include "foundation/log.h"
#include "movieplayer/loader/log.h"

namespace {

// A file read whole from the virtual file system, served from memory.
class VfsMemoryFile : public GFile {
public:
    VfsMemoryFile(std::vector<uint8_t> bytes, std::string path) : mBytes(std::move(bytes)), mPath(std::move(path))
    {
    }
    const char* GetFilePath() override { return mPath.c_str(); }
    bool IsValid() override { return true; }
    bool IsWritable() override { return false; }
    int32_t Tell() override { return int32_t(mPos); }
    int64_t LTell() override { return mPos; }
    int32_t GetLength() override { return int32_t(mBytes.size()); }
    int64_t LGetLength() override { return int64_t(mBytes.size()); }
    int32_t GetErrorCode() override { return 0; }
    int32_t Write(const uint8_t*, int32_t) override { return -1; }
    int32_t Read(uint8_t* buffer, int32_t count) override
    {
        if (count <= 0 || !buffer) return 0;
        const int64_t left = int64_t(mBytes.size()) - mPos;
        const int32_t n = int32_t(count < left ? count : left);
        if (n > 0) std::memcpy(buffer, mBytes.data() + mPos, size_t(n));
        if (n > 0) mPos += n;
        return n > 0 ? n : 0;
    }
    int32_t SkipBytes(int32_t count) override
    {
        const int64_t before = mPos;
        LSeek(count, Seek_Cur);
        return int32_t(mPos - before);
    }
    int32_t BytesAvailable() override { return int32_t(int64_t(mBytes.size()) - mPos); }
    bool Flush() override { return true; }
    int32_t Seek(int32_t offset, int origin) override { return int32_t(LSeek(offset, origin)); }
    int64_t LSeek(int64_t offset, int origin) override
    {
        const int64_t size = int64_t(mBytes.size());
        const int64_t base = origin == Seek_Cur ? mPos : origin == Seek_End ? size : 0;
        int64_t to = base + offset;
        if (to < 0) to = 0;
        if (to > size) to = size;
        mPos = to;
        return mPos;
    }
    bool ChangeSize(int32_t) override { return false; }
    int32_t CopyFromStream(GFile*, int32_t) override { return -1; }
    bool Close() override { return true; }

private:
    std::vector<uint8_t> mBytes;
    std::string mPath;
    int64_t mPos = 0;
};

// Where the opener says why it serves no file: the log of the load that
// asked (a movie's limited log), the "_UI_" channel for the host's own
// opens, or nowhere for a silent load, which reports the failure itself.
struct Reasons {
    GMvLog* Log = nullptr;
    bool ToChannel = false;
    void operator()(const char* format, ...) const __attribute__((format(printf, 2, 3)))
    {
        if (!Log && !ToChannel) return;
        char line[512];
        va_list args;
        va_start(args, format);
        vsnprintf(line, sizeof line, format, args);
        va_end(args);
        if (Log)
            Log->LogError("%s\n", line);
        else
            db::Log(db::_UI__ID, "%s", line);
    }
};

bool ReadVfsFile(const char* lower, std::vector<uint8_t>& out, const Reasons& why)
{
    if (!PHYSFS_isInit()) {
        why("Movie file '%s': the file system is not started", lower);
        return false;
    }
    PHYSFS_File* file = PHYSFS_openRead(lower);
    if (!file) return false;
    const PHYSFS_sint64 length = PHYSFS_fileLength(file);
    bool ok = length >= 0 && length <= GMvVfsFileOpener::kMaxFileSize;
    if (!ok) {
        why("Movie file '%s': size %lld is unknown or above the limit", lower, static_cast<long long>(length));
    } else {
        out.resize(size_t(length));
        ok = length == 0 || PHYSFS_readBytes(file, out.data(), PHYSFS_uint64(length)) == length;
        if (!ok) why("Movie file '%s': short read", lower);
    }
    PHYSFS_close(file);
    if (!ok) out.clear();
    return ok;
}

GFile* OpenVfsFile(const char* url, const Reasons& why)
{
    if (!GMvVfsFileOpener::IsAllowedName(url)) {
        why("Movie file name refused: '%s'", url ? url : "(null)");
        return nullptr;
    }
    char lower[Util::kMaxPathBuffer];
    if (!Util::LowerCasePath(url, lower)) {
        why("Movie file name refused (too long): '%.256s'", url);
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    if (!ReadVfsFile(lower, bytes, why)) return nullptr;
    return new VfsMemoryFile(std::move(bytes), url);
}

}  // namespace

bool GMvVfsFileOpener::IsAllowedName(const char* url)
{
    if (!url || !*url) return false;
    if (url[0] == '/') return false;
    if (std::strchr(url, '\\')) return false;
    // A scheme or a drive ("c:", "file:") is never a file of ours.
    if (std::strchr(url, ':')) return false;
    // ".." as a whole segment anywhere; names such as "a..b" are harmless but
    // refused as well: no movie of ours is named that way.
    if (std::strstr(url, "..")) return false;
    return true;
}

GFile* GMvVfsFileOpener::OpenFile(const char* url, int /*flags*/, int /*mode*/)
{
    return OpenVfsFile(url, Reasons{nullptr, true});
}

GFile* GMvVfsFileOpener::OpenFileEx(const char* url, GMvLog* log, int /*flags*/, int /*mode*/)
{
    return CheckOpened(OpenVfsFile(url, Reasons{log, false}), url, log);
}
