// movie_run: plays a movie headless for a number of frames and prints every
// trace line in order, one per line, on the standard output; errors and
// warnings go to the standard error. The movie's folder is mounted read-only
// through the virtual file system and is all the movie can read.
//
//   movie_run [--frames N] [--memory-limit MiB] [--ui-log] file
//
// --memory-limit lowers or raises the movie's memory limit (the player's
// default otherwise), so that tests reach it in little time. --ui-log also
// writes the trace lines to the "_UI_" log channel (shown on the standard
// error). Exit status: 0 played, 1 the movie could not be
// loaded, 2 bad arguments or file system.
#include <physfs.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "movieplayer/kernel/gsystem.h"
#include "movieplayer/movie/headless_run.h"
#include "movieplayer/player_setup.h"

namespace {

// The "_UI_" channel shown on the standard error.
class StderrLogger : public db::Logger {
public:
    void HandleInput(const char* line) override { std::fputs(line, stderr); }
};

int Usage()
{
    std::fprintf(stderr, "usage: movie_run [--frames N] [--memory-limit MiB] [--ui-log] file\n");
    return 2;
}

int Run(const std::string& name, unsigned frames, unsigned memoryLimit, bool uiLog)
{
    // The game's set-up: files from the mounted folder, its fonts, text
    // factories and script classes, and a silent sound renderer. Without a
    // renderer, images keep their data for scripts.
    GMvPlayerConfig config;
    config.KeepImageData = true;
    std::unique_ptr<GMvPlayerLoader> loader = GMvCreatePlayerLoader(config);
    if (!loader) {
        std::fprintf(stderr, "movie_run: the movie player could not start\n");
        return 1;
    }

    GMvHeadlessRunParams params;
    params.Frames = frames;
    params.OnTrace = [](const char* line) { std::printf("%s\n", line); };
    params.OnError = [](const char* line) { std::fprintf(stderr, "%s\n", line); };
    params.TraceToUIChannel = uiLog;
    params.MemoryLimit = memoryLimit;
    const bool ok = GMvRunHeadless(loader.get(), name.c_str(), params);
    std::fflush(stdout);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    unsigned frames = 1;
    unsigned memoryLimit = 0;
    bool uiLog = false;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long n = std::strtoul(argv[++i], &end, 10);
            if (!end || *end || n == 0 || n > 1000000) return Usage();
            frames = unsigned(n);
        } else if (std::strcmp(argv[i], "--memory-limit") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long mib = std::strtoul(argv[++i], &end, 10);
            // The heap's limit is 32 bits wide.
            if (!end || *end || mib == 0 || mib > 4095) return Usage();
            memoryLimit = unsigned(mib << 20);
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

    // The game's file opener reads lower-case names only, as its data are named.
    for (const char c : name) {
        if (c >= 'A' && c <= 'Z') {
            std::fprintf(stderr, "movie_run: '%s' has upper-case letters; movies are opened by lower-case names\n",
                         name.c_str());
            return 2;
        }
    }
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
    GMemoryHeap::HeapDesc desc;
    desc.Granularity = 0x4000;
    desc.Reserve = 0x4000;
    GSystem::Init(desc);
    const int status = Run(name, frames, memoryLimit, uiLog);
    GSystem::Destroy();
    if (logs) {
        db::LogSystem::s_instance = nullptr;
        logs.reset();
    }
    PHYSFS_deinit();
    return status;
}
