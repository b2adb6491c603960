#pragma once

// The movie player's file opener over the virtual file system (state 10),
// the player's default file access. Movie names come from code and from
// movie data (imports, loads), so only relative names that stay inside the
// file system are opened.

#include "movieplayer/loader/file_opener.h"

class GMvVfsFileOpener : public GMvFileOpener {
public:
    // Files larger than this are refused rather than read into memory.
    static constexpr int64_t kMaxFileSize = 256 << 20;

    // The whole file read from the virtual file system into memory, or null
    // with a line on "_UI_" for a refused name; a missing file is null too
    // (the loader then logs that it failed to open it).
    GFile* OpenFile(const char* url, int flags, int mode) override;
    // The same for a load: why a file is refused goes to the load's log (the
    // movie's limited log), then the failure line; a silent load (no log)
    // reports the failure itself, so nothing is written here.
    GFile* OpenFileEx(const char* url, GMvLog* log, int flags, int mode) override;

    // Relative, no "..", no backslash, no scheme or drive, not empty.
    static bool IsAllowedName(const char* url);
};
