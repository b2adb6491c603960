// movie_run: plays a movie headless for a number of frames and prints every
// trace line in order, one per line, on the standard output; errors and
// warnings go to the standard error. The movie's folder is mounted read-only
// through the virtual file system and is all the movie can read.
//
//   movie_run [--frames N] [--ui-log] file
//
// --ui-log also writes the trace lines to the "_UI_" log channel (shown on
// the standard error). Exit status: 0 played, 1 the movie could not be
// loaded, 2 bad arguments or file system.
#include <physfs.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/file_util.h"
#include "foundation/log.h"
#include "movieplayer/globals/player_class_table.h"
#include "movieplayer/hostclasses/host_classes.h"
#include "movieplayer/kernel/gfile.h"
#include "movieplayer/kernel/gsystem.h"
#include "movieplayer/loader/file_opener.h"
#include "movieplayer/loader/image_creator.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/loader/zlib_support.h"
#include "movieplayer/movie/headless_run.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/tags/tag_loaders.h"

namespace {

class RunHost : public GSysAlloc {
public:
    void GetInfo(Info* info) const override
    {
        info->MinAlign = 16;
        info->Granularity = 0x100000;
    }
    void* Alloc(unsigned size, unsigned align) override
    {
        void* p = nullptr;
        return posix_memalign(&p, align < 16 ? 16 : align, size) == 0 ? p : nullptr;
    }
    bool Free(void* p, unsigned, unsigned) override
    {
        std::free(p);
        return true;
    }
};

// A whole file read from the virtual file system, served from memory.
class RunMemFile : public GFile {
public:
    RunMemFile(std::vector<unsigned char> bytes, std::string path) : Bytes(std::move(bytes)), Path(std::move(path)) {}
    const char* GetFilePath() override { return Path.c_str(); }
    bool IsValid() override { return true; }
    bool IsWritable() override { return false; }
    int32_t Tell() override { return int32_t(Pos); }
    int64_t LTell() override { return Pos; }
    int32_t GetLength() override { return int32_t(Bytes.size()); }
    int64_t LGetLength() override { return int64_t(Bytes.size()); }
    int32_t GetErrorCode() override { return 0; }
    int32_t Write(const uint8_t*, int32_t) override { return -1; }
    int32_t Read(uint8_t* buffer, int32_t count) override
    {
        if (count <= 0) return 0;
        const int64_t left = int64_t(Bytes.size()) - Pos;
        const int32_t n = int32_t(count < left ? count : left);
        if (n > 0) memcpy(buffer, Bytes.data() + Pos, size_t(n));
        Pos += n;
        return n;
    }
    int32_t SkipBytes(int32_t count) override
    {
        const int64_t before = Pos;
        LSeek(count, Seek_Cur);
        return int32_t(Pos - before);
    }
    int32_t BytesAvailable() override { return int32_t(int64_t(Bytes.size()) - Pos); }
    bool Flush() override { return true; }
    int32_t Seek(int32_t offset, int origin) override { return int32_t(LSeek(offset, origin)); }
    int64_t LSeek(int64_t offset, int origin) override
    {
        int64_t base = origin == Seek_Cur ? Pos : origin == Seek_End ? int64_t(Bytes.size()) : 0;
        int64_t to = base + offset;
        if (to < 0) to = 0;
        if (to > int64_t(Bytes.size())) to = int64_t(Bytes.size());
        Pos = to;
        return Pos;
    }
    bool ChangeSize(int32_t) override { return false; }
    int32_t CopyFromStream(GFile*, int32_t) override { return -1; }
    bool Close() override { return true; }

private:
    std::vector<unsigned char> Bytes;
    std::string Path;
    int64_t Pos = 0;
};

// Opens names of the mounted folder only: anything that could leave it is refused.
class RunOpener : public GMvFileOpenerBase {
public:
    GFile* OpenFile(const char* url, int, int) override
    {
        if (!url || !Util::IsUsableDataName(url, "movie file")) return nullptr;
        std::vector<unsigned char> bytes;
        if (!Util::LoadFile(url, bytes)) return nullptr;
        return new RunMemFile(std::move(bytes), url);
    }
    int64_t GetFileModifyTime(const char*) override { return -1; }
    GFile* OpenFileEx(const char* url, GMvLog* log, int flags, int mode) override
    {
        return GMvFileOpenerBase::OpenFileEx(url, log, flags, mode);
    }
};

// The "_UI_" channel shown on the standard error.
class StderrLogger : public db::Logger {
public:
    void HandleInput(const char* line) override { std::fputs(line, stderr); }
};

const GASScriptClassTable& RunClassTable()
{
    static const GASScriptClassTable table = [] {
        GASScriptClassTable t = GMvPlayerClassTable();
        GMvRegisterHostClasses(t);
        return t;
    }();
    return table;
}

int Usage()
{
    std::fprintf(stderr, "usage: movie_run [--frames N] [--ui-log] file\n");
    return 2;
}

int Run(const std::string& name, unsigned frames, bool uiLog)
{
    GPtr<GMvResourceLib> lib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib(false));
    GPtr<GMvLoaderImpl> loader = GPtr<GMvLoaderImpl>::Adopt(new GMvLoaderImpl(lib.GetPtr(), false));
    GPtr<RunOpener> opener = GPtr<RunOpener>::Adopt(new RunOpener);
    loader->SetState(GMvState_FileOpener, opener.GetPtr());
    GPtr<GMvZlibSupport> zlib = GPtr<GMvZlibSupport>::Adopt(new GMvZlibSupport);
    loader->SetState(GMvState_ZlibSupport, zlib.GetPtr());
    GPtr<GMvImageCreator> creator = GPtr<GMvImageCreator>::Adopt(new GMvImageCreator(true));
    loader->SetState(GMvState_ImageCreator, creator.GetPtr());
    loader->SetTagLoaderTables(&GMvMovieTagLoaders());
    GMvInstallMovieInstances(loader.GetPtr(), &RunClassTable());

    GMvHeadlessRunParams params;
    params.Frames = frames;
    params.OnTrace = [](const char* line) { std::printf("%s\n", line); };
    params.OnError = [](const char* line) { std::fprintf(stderr, "%s\n", line); };
    params.TraceToUIChannel = uiLog;
    const bool ok = GMvRunHeadless(loader.GetPtr(), name.c_str(), params);
    std::fflush(stdout);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    unsigned frames = 1;
    bool uiLog = false;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long n = std::strtoul(argv[++i], &end, 10);
            if (!end || *end || n == 0 || n > 1000000) return Usage();
            frames = unsigned(n);
        } else if (std::strcmp(argv[i], "--ui-log") == 0) {
            uiLog = true;
        } else if (argv[i][0] == '-' || file) {
            return Usage();
        } else {
            file = argv[i];
        }
    }
    if (!file) return Usage();

    char resolved[PATH_MAX];
    if (!realpath(file, resolved)) {
        std::fprintf(stderr, "movie_run: cannot find '%s'\n", file);
        return 1;
    }
    const std::string full(resolved);
    const size_t slash = full.rfind('/');
    const std::string folder = slash == 0 ? "/" : full.substr(0, slash);
    const std::string name = full.substr(slash + 1);

    // No write folder is set: the mount can only be read.
    if (!PHYSFS_init(argv[0]) || !PHYSFS_mount(folder.c_str(), "/", 0)) {
        std::fprintf(stderr, "movie_run: cannot mount '%s'\n", folder.c_str());
        return 2;
    }
    std::unique_ptr<db::LogSystem> logs;
    if (uiLog) {
        logs = std::make_unique<db::LogSystem>();
        db::LogSystem::s_instance = logs.get();
        logs->CreateLog(db::_UI__ID, new StderrLogger, false);
    }
    static RunHost host;
    GMemoryHeap::HeapDesc desc;
    desc.Granularity = 0x4000;
    desc.Reserve = 0x4000;
    GSystem::Init(desc, &host);
    const int status = Run(name, frames, uiLog);
    GSystem::Destroy();
    if (logs) {
        db::LogSystem::s_instance = nullptr;
        logs.reset();
    }
    PHYSFS_deinit();
    return status;
}
