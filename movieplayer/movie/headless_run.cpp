// The headless runner: a movie played on a virtual clock with its trace
// lines and errors handed to callbacks.
#include "movieplayer/movie/headless_run.h"

#include <cstdio>
#include <cstring>

#include "foundation/log.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/movie/movie_view.h"

namespace {

// Sorts the movie's messages: script messages to the trace callback, errors
// and warnings to the error callback, the rest dropped.
class HeadlessRunLog : public GMvLog {
public:
    explicit HeadlessRunLog(const GMvHeadlessRunParams& params) : Params(params) {}
    void LogMessageVarg(unsigned type, const char* format, va_list args) override
    {
        const bool trace = type == Log_ScriptMessage;
        const bool error =
            type == Log_Error || type == Log_Warning || type == Log_ScriptError || type == Log_ScriptWarning;
        if (!trace && !error) return;
        char buffer[2048];
        vsnprintf(buffer, sizeof buffer, format, args);
        size_t n = strlen(buffer);
        if (n > 0 && buffer[n - 1] == '\n') buffer[--n] = 0;
        if (trace) {
            if (Params.OnTrace) Params.OnTrace(buffer);
            if (Params.TraceToUIChannel)
                if (db::LogSystem* system = db::LogSystem::GetInstance())
                    system->Write(db::_UI__ID, db::LOG_LEVEL_DEFAULT, "%s", buffer);
        } else if (Params.OnError) {
            Params.OnError(buffer);
        }
    }

private:
    const GMvHeadlessRunParams& Params;
};

// Time stands still between advances and moves one frame interval with each.
class HeadlessClock : public GMvMovieView::Clock {
public:
    uint64_t GetTicks() override { return Micros; }
    uint64_t GetProfileTicks() override { return Micros; }
    uint64_t Micros = 0;
};

// Puts the loader's previous log state back however the run ends.
class LoaderLogSwap {
public:
    LoaderLogSwap(GMvLoaderImpl* loader, GMvLog* log) : pLoader(loader)
    {
        pPrevious = GPtr<GMvState>::Adopt(loader->GetStateAddRef(GMvState_Log));
        loader->SetState(GMvState_Log, log);
    }
    ~LoaderLogSwap() { pLoader->SetState(GMvState_Log, pPrevious.GetPtr()); }
    LoaderLogSwap(const LoaderLogSwap&) = delete;
    LoaderLogSwap& operator=(const LoaderLogSwap&) = delete;

private:
    GMvLoaderImpl* pLoader;
    GPtr<GMvState> pPrevious;
};

}  // namespace

bool GMvRunHeadless(GMvLoaderImpl* loader, const char* url, const GMvHeadlessRunParams& params)
{
    if (!loader || !url || !*url) {
        if (params.OnError) params.OnError("Error: headless run without a loader or a movie name");
        return false;
    }
    GPtr<HeadlessRunLog> log = GPtr<HeadlessRunLog>::Adopt(new HeadlessRunLog(params));
    LoaderLogSwap swap(loader, log.GetPtr());
    HeadlessClock clock;

    GPtr<GMvMovieDefImpl> def = loader->CreateMovie(url, GMvLoader::LoadSynchronous);
    if (!def) {
        log->LogError("Error: headless run could not load '%s'\n", url);
        return false;
    }
    GMvMovieDef::MemoryParams memory;
    if (params.MemoryLimit) memory.Desc.Limit = params.MemoryLimit;
    // Made without its first frame so that the virtual clock is in place
    // before any script reads the timer; the first frame then runs as the
    // first-frame flag would run it.
    GPtr<GMvMovieView> view = def->CreateInstance(memory, false);
    if (!view) {
        log->LogError("Error: headless run could not make an instance of '%s'\n", url);
        return false;
    }
    view->SetClock(&clock);
    view->Advance(0.0f, 0);
    const unsigned frames = params.Frames ? params.Frames : 1;
    for (unsigned i = 1; i < frames; ++i) {
        const float interval = view->GetFrameInterval();
        clock.Micros += uint64_t(double(interval) * 1e6 + 0.5);
        view->Advance(interval, 0);
    }
    // The root goes before the clock it reads.
    view = nullptr;
    return true;
}

bool GMvRunHeadless(GMvLoader* loader, const char* url, const GMvHeadlessRunParams& params)
{
    return GMvRunHeadless(loader ? loader->GetLoaderImpl() : nullptr, url, params);
}
