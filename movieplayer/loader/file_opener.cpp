#include "movieplayer/loader/file_opener.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/loader/log.h"

GFile* GMvFileOpener::OpenFile(const char* url, int flags, int mode)
{
    return new GSysFile(GString(url), flags, mode);
}

int64_t GMvFileOpener::GetFileModifyTime(const char* url)
{
    struct stat st;
    if (!url || stat(url, &st) != 0) return -1;
    return int64_t(st.st_mtime);
}

GFile* GMvFileOpenerBase::OpenFileEx(const char* url, GMvLog* log, int flags, int mode)
{
    return CheckOpened(OpenFile(url, flags, mode), url, log);
}

GFile* GMvFileOpenerBase::CheckOpened(GFile* file, const char* url, GMvLog* log)
{
    if (!file || file->GetErrorCode() != 0) {
        if (log) log->LogError("Error: GMvLoader failed to open '%s'\n", url);
        if (file) file->Release();
        return nullptr;
    }
    return file;
}

GFile* GMvFileOpener::OpenFileEx(const char* url, GMvLog* log, int flags, int mode)
{
    return GMvFileOpenerBase::OpenFileEx(url, log, flags, mode);
}

static bool IsSeparator(uint32_t c) { return c == '/' || c == '\\'; }

void GMvURLBuilder::DefaultBuildURL(GString* result, const LocationInfo& location)
{
    const char* name = location.RequestedName.ToCStr();
    const char* base = location.BaseDir.ToCStr();
    const size_t baseLength = std::strlen(base);
    if (!IsPathAbsolute(name) && baseLength > 0) {
        std::string url(base, baseLength);
        if (!IsSeparator(uint8_t(base[baseLength - 1]))) url += '/';
        url += name;
        *result = GString(url.c_str(), unsigned(url.size()));
        return;
    }
    *result = location.RequestedName;
}

bool GMvURLBuilder::IsPathAbsolute(const char* path)
{
    if (!path || !*path) return true;
    const char* p = path;
    uint32_t c = GUTF8Util::DecodeNextChar(&p);
    if (IsSeparator(c)) return true;
    while (c != 0) {
        if (IsSeparator(c)) return false;
        if (c == ':') {
            const uint32_t next = GUTF8Util::DecodeNextChar(&p);
            if (IsSeparator(next)) return true;
            if (next == 0) return false;
        }
        c = GUTF8Util::DecodeNextChar(&p);
    }
    return false;
}

bool GMvURLBuilder::ExtractFilePath(GString* path)
{
    const char* text = path->ToCStr();
    const char* cut = nullptr;
    for (const char* p = text; *p; ++p)
        if (IsSeparator(uint8_t(*p))) cut = p;
    if (!cut) return false;
    *path = GString(text, unsigned(cut - text + 1));
    return true;
}

bool GMvURLBuilder::IsSafeRelativeName(const char* name)
{
    if (!name || !*name || IsPathAbsolute(name)) return false;
    // A scheme or drive without a separator after it ("c:x", "res:a") still
    // leaves the movie's directory once joined by another opener.
    for (const char* p = name; *p && !IsSeparator(uint8_t(*p)); ++p)
        if (*p == ':') return false;
    const char* segment = name;
    for (const char* p = name;; ++p) {
        if (*p == 0 || IsSeparator(uint8_t(*p))) {
            if (p - segment == 2 && segment[0] == '.' && segment[1] == '.') return false;
            if (*p == 0) break;
            segment = p + 1;
        }
    }
    return true;
}
