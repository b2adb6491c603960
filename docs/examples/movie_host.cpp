// A complete host of the movie player: plays a movie for a number of frames
// on a clock of its own, so every run is the same, and prints the movie's
// trace lines on the standard output and the player's errors and warnings on
// the standard error.
//
//   movie_host --frames N file
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "movieplayer/binding/movie_def.h"     // GMvMovieDef: CreateInstance, MemoryParams
#include "movieplayer/kernel/gsystem.h"        // GSystem
#include "movieplayer/loader/file_opener.h"    // GMvFileOpener
#include "movieplayer/loader/log.h"            // GMvLog
#include "movieplayer/movie/movie_view.h"      // GMvMovieView, GMvMovieView::Clock
#include "movieplayer/player_setup.h"          // GMvPlayerConfig, GMvCreatePlayerLoader

namespace {

// Every message comes with its type: trace lines are script messages.
class HostLog : public GMvLog {
public:
    void LogMessageVarg(unsigned type, const char* format, va_list args) override
    {
        if (type == Log_ScriptMessage)
            std::vfprintf(stdout, format, args);
        else if (type == Log_Error || type == Log_Warning || type == Log_ScriptError || type == Log_ScriptWarning)
            std::vfprintf(stderr, format, args);
    }
};

// Time moves only when the host says so.
class HostClock : public GMvMovieView::Clock {
public:
    uint64_t GetTicks() override { return Micros; }
    uint64_t GetProfileTicks() override { return Micros; }
    uint64_t Micros = 0;
};

int Play(const char* file, unsigned frames)
{
    GMvPlayerConfig config;
    // Whatever the host makes comes back as an owning GPtr.
    config.Opener = GMakePtr<GMvFileOpener>();
    config.Log = GMakePtr<HostLog>();
    config.KeepImageData = true;  // no renderer: scripts may still read images
    std::unique_ptr<GMvPlayerLoader> loader = GMvCreatePlayerLoader(config);
    if (!loader) return 1;

    GPtr<GMvMovieDef> def = loader->CreateMovie(file, GMvLoader::LoadSynchronous);
    if (!def) return 1;  // the log has said why
    // Made without its first frame, so the clock is in place before any
    // script reads the timer.
    GPtr<GMvMovieView> view = def->CreateInstance(GMvMovieDef::MemoryParams(), false);
    if (!view) return 1;
    HostClock clock;
    view->SetClock(&clock);

    view->Advance(0.0f, 0);
    for (unsigned i = 1; i < frames; ++i) {
        const float interval = view->GetFrameInterval();
        clock.Micros += uint64_t(double(interval) * 1e6 + 0.5);
        view->Advance(interval, 0);
    }
    view = nullptr;  // before the clock it reads and the loader it came from
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const int frames = argc == 4 && std::strcmp(argv[1], "--frames") == 0 ? std::atoi(argv[2]) : 0;
    if (frames < 1) {
        std::fprintf(stderr, "usage: movie_host --frames N file\n");
        return 2;
    }
    // The player's memory from the default allocator; a host with its own
    // passes a GSysAlloc.
    GSystem::Init();
    const int status = Play(argv[3], unsigned(frames));
    GSystem::Destroy();
    std::fflush(stdout);
    return status;
}
