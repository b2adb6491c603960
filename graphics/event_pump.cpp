#include "graphics/event_pump.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "foundation/log.h"
#include "foundation/threads.h"
#include "graphics/display_modes.h"

namespace QGraphics {

namespace {

cCriticalSection& CallbackLock()
{
    static cCriticalSection lock;
    return lock;
}

std::vector<MessageProcessor>& Processors()
{
    static std::vector<MessageProcessor> list;
    return list;
}

std::atomic<bool> gShutDownSignaled{false};
MessagePoster gPoster;

void Post(int32_t id, intptr_t arg)
{
    if (gPoster) gPoster(id, arg);
}

}  // namespace

void SetMessagePoster(MessagePoster poster)
{
    gPoster = std::move(poster);
}

void RegisterMessageProcessor(MessageProcessor processor)
{
    CriticalRegion region(&CallbackLock());
    auto& list = Processors();
    if (std::find(list.begin(), list.end(), processor) == list.end()) list.push_back(processor);
}

void UnRegisterMessageProcessor(MessageProcessor processor)
{
    CriticalRegion region(&CallbackLock());
    auto& list = Processors();
    auto it = std::find(list.begin(), list.end(), processor);
    if (it != list.end()) list.erase(it);
    if (list.empty()) std::vector<MessageProcessor>().swap(list);
}

void ResetEventPump()
{
    CriticalRegion region(&CallbackLock());
    std::vector<MessageProcessor>().swap(Processors());
    gShutDownSignaled = false;
}

bool ShutdownSignaled()
{
    return gShutDownSignaled.load();
}

void HandleQuitEvent()
{
    db::Log(db::GAME_ID, "Quitting the game NOW!");
    gShutDownSignaled = true;
}

bool IsFullscreenToggleKey(const void* event)
{
    const auto* e = static_cast<const SDL_Event*>(event);
    return e && e->type == SDL_KEYDOWN && !e->key.repeat && (e->key.keysym.mod & KMOD_ALT) != 0 &&
           (e->key.keysym.sym == SDLK_RETURN || e->key.keysym.sym == SDLK_KP_ENTER);
}

void RunSDLEventPump()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (IsFullscreenToggleKey(&event)) {
            const bool toFullscreen = !IsFullscreen();
            if (ToggleFullscreen()) {
                db::Log(db::GAME_ID, "Display: switched to %s", toFullscreen ? "full screen" : "a window");
                SaveSettings();
            }
            continue;
        }
        if (event.type == SDL_QUIT) {
            HandleQuitEvent();
        } else if (event.type == SDL_WINDOWEVENT) {
            switch (event.window.event) {
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    Post(kMessageWindowFocus, 0);
                    Post(kMessageSoundOutput, 0);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    Post(kMessageWindowFocus, 1);
                    Post(kMessageSoundOutput, 1);
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    HandleQuitEvent();
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    OnWindowResized(uint32_t(std::max(event.window.data1, 0)), uint32_t(std::max(event.window.data2, 0)));
                    break;
                default:
                    break;
            }
        }
        CriticalRegion region(&CallbackLock());
        // A processor may unregister itself or another during the call: walk
        // a copy, so removing one never shifts the next past the walk, and
        // skip any that left the list meanwhile. One registered during the
        // walk hears from the next event on.
        const std::vector<MessageProcessor> snapshot = Processors();
        for (const MessageProcessor& p : snapshot) {
            const auto& list = Processors();
            if (std::find(list.begin(), list.end(), p) != list.end()) p(&event);
        }
    }
}

void BeginProfileRegion(const wchar_t*) {}
void EndProfileRegion() {}
void AcquireThreadOwnership() {}
void ReleaseThreadOwnership() {}
void DrawLoadingScreen() {}
void Suspend() {}
void Resume() {}

}  // namespace QGraphics
