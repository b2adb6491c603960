#include "graphics/qgraphics_placeholder.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "foundation/log.h"

SDL_Window* GSDLWindow = nullptr;

namespace QGraphics {

namespace {

std::string gWindowName = "Drask";
SDL_GLContext gContext = nullptr;
std::atomic<bool> gShutdown{false};
std::recursive_mutex gProcessorLock;
std::vector<MessageProcessor> gProcessors;
std::mutex gPosterLock;
MessagePoster gPoster;

void Post(int32_t id, intptr_t arg)
{
    MessagePoster poster;
    {
        std::lock_guard<std::mutex> guard(gPosterLock);
        poster = gPoster;
    }
    if (poster) poster(id, arg);
}

}  // namespace

bool DoSDLInit()
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    if (SDL_GL_LoadLibrary(nullptr) != 0) {
        SDL_Quit();
        return false;
    }
    return true;
}

void SetWindowName(const char* name)
{
    gWindowName = name ? name : "";
    if (GSDLWindow) SDL_SetWindowTitle(GSDLWindow, gWindowName.c_str());
}

void Initialize(void*)
{
    GSDLWindow = SDL_CreateWindow(gWindowName.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!GSDLWindow) {
        db::Log(db::GAME_ID, "QGraphics::Initialize -- cannot open the window: %s", SDL_GetError());
        return;
    }
    gContext = SDL_GL_CreateContext(GSDLWindow);
    if (!gContext) db::Log(db::GAME_ID, "QGraphics::Initialize -- no OpenGL context: %s", SDL_GetError());
    db::Log(db::GAME_ID, "QGraphics: placeholder device (the graphics subsystem is not built yet)");
}

void Finalize()
{
    if (gContext) SDL_GL_DeleteContext(gContext);
    gContext = nullptr;
    if (GSDLWindow) SDL_DestroyWindow(GSDLWindow);
    GSDLWindow = nullptr;
    SDL_Quit();
}

void RunSDLEventPump()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) {
            HandleQuitEvent();
        } else if (event.type == SDL_WINDOWEVENT) {
            switch (event.window.event) {
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    Post(34, 0);
                    Post(71, 0);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    Post(34, 1);
                    Post(71, 1);
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    HandleQuitEvent();
                    break;
                default:
                    break;
            }
        }
        std::lock_guard<std::recursive_mutex> guard(gProcessorLock);
        for (const MessageProcessor& p : gProcessors) p.mFunction(p.mContext, &event);
    }
}

int GetStatus()
{
    return 0;
}
void Reset() {}
bool ShutdownSignaled()
{
    return gShutdown.load();
}

// The main loop sees the flag, so the game shuts down in order: application
// and boot finalisation run, the logs are flushed and the exit status is 0.
void HandleQuitEvent()
{
    if (!gShutdown.exchange(true)) db::Log(db::GAME_ID, "Quitting the game NOW!");
}

void DrawLoadingScreen() {}
void Suspend() {}
void Resume() {}
bool IsLoading()
{
    return false;
}

void Present()
{
    if (GSDLWindow && gContext) SDL_GL_SwapWindow(GSDLWindow);
}

MonitorAdapter GetCurrentMonitorAdapter()
{
    return MonitorAdapter{0, "Default"};
}
DisplayModeT GetCurrentDisplayMode()
{
    return DisplayModeT{};
}
AspectRatio GetNativeAspectRatio()
{
    return AspectRatio{};
}
bool IsFullscreen()
{
    return false;
}
bool SetMode(MonitorAdapter, DisplayModeT, AspectRatio, bool)
{
    return false;
}
void SaveSettings() {}

void RegisterMessageProcessor(MessageProcessor processor)
{
    std::lock_guard<std::recursive_mutex> guard(gProcessorLock);
    if (std::find(gProcessors.begin(), gProcessors.end(), processor) == gProcessors.end())
        gProcessors.push_back(processor);
}

void UnRegisterMessageProcessor(MessageProcessor processor)
{
    std::lock_guard<std::recursive_mutex> guard(gProcessorLock);
    gProcessors.erase(std::remove(gProcessors.begin(), gProcessors.end(), processor), gProcessors.end());
    if (gProcessors.empty()) gProcessors.shrink_to_fit();
}

void SetMessagePoster(MessagePoster poster)
{
    std::lock_guard<std::mutex> guard(gPosterLock);
    gPoster = std::move(poster);
}

void ResetShutdownForTesting()
{
    gShutdown = false;
}

}  // namespace QGraphics
