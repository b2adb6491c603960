#pragma once

#include <cstdint>

#include "movieplayer/kernel/gfile.h"
#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/refcount.h"

class GMvLog;

// Opens files by URL (state type 10). Every opener call of the loader passes
// flags 0x21 (read, buffered) and mode 0666.
class GMvFileOpenerBase : public GMvState {
public:
    static constexpr GMvState::StateType StateTypeNumber = GMvState_FileOpener;

    GMvFileOpenerBase() : GMvState(StateTypeNumber) {}
    // An opened file with one reference for the caller, or null; it may be an
    // invalid file.
    virtual GFile* OpenFile(const char* url, int flags, int mode) = 0;
    // Modification time of the file, -1 when it cannot be read.
    virtual int64_t GetFileModifyTime(const char* url) = 0;
    // A valid open file, or null after one "Error: " line to the log (when given).
    virtual GFile* OpenFileEx(const char* url, GMvLog* log, int flags, int mode) = 0;

protected:
    // OpenFileEx's ending: the file when it opened, else null after the line.
    static GFile* CheckOpened(GFile* file, const char* url, GMvLog* log);
};

// The default opener: system files.
class GMvFileOpener : public GMvFileOpenerBase {
public:
    GFile* OpenFile(const char* url, int flags, int mode) override;
    int64_t GetFileModifyTime(const char* url) override;
    GFile* OpenFileEx(const char* url, GMvLog* log, int flags, int mode) override;
};

// Turns a file name as a movie names it into the URL to open (state type 11).
class GMvURLBuilder : public GMvState {
public:
    static constexpr GMvState::StateType StateTypeNumber = GMvState_URLBuilder;

    enum FileUse : uint32_t { File_Regular = 0, File_Import = 1, File_ImageImport = 2, File_Sound = 7 };

    struct LocationInfo {
        FileUse Purpose = File_Regular;
        GString RequestedName;
        GString BaseDir;
        LocationInfo() = default;
        LocationInfo(FileUse purpose, const GString& name, const GString& baseDir)
            : Purpose(purpose), RequestedName(name), BaseDir(baseDir)
        {
        }
    };

    GMvURLBuilder() : GMvState(StateTypeNumber) {}

    virtual void BuildURL(GString* result, const LocationInfo& location) { DefaultBuildURL(result, location); }

    // BaseDir joined with RequestedName, unless the name is absolute or there
    // is no base directory.
    static void DefaultBuildURL(GString* result, const LocationInfo& location);
    // Empty, rooted, or holding a scheme or drive (':' then a separator).
    static bool IsPathAbsolute(const char* path);
    // Cuts after the last separator (kept); false when there is none.
    static bool ExtractFilePath(GString* path);
    // A name from movie data that must stay below the movie's directory: not
    // absolute, no ':' before the first separator, no ".." segment.
    static bool IsSafeRelativeName(const char* name);
};
