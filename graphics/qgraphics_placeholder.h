#pragma once

// Placeholder of the graphics device until the graphics subsystem lands: a
// real SDL window with an OpenGL context, the SDL event pump with its
// registered processors, and fixed answers for the rest.

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>

extern SDL_Window* GSDLWindow;

namespace QGraphics {

struct MonitorAdapter {
    int mIndex = 0;
    std::string mName;
};
struct DisplayModeT {
    int mWidth = 1280;
    int mHeight = 720;
    int mRefresh = 60;
};
struct AspectRatio {
    int mWidth = 16;
    int mHeight = 9;
};

// A processor of SDL events: a function and its context, compared as a pair.
struct MessageProcessor {
    void (*mFunction)(void* context, const void* event) = nullptr;
    void* mContext = nullptr;
    bool operator==(const MessageProcessor& o) const { return mFunction == o.mFunction && mContext == o.mContext; }
};

bool DoSDLInit();
void SetWindowName(const char* name);
void Initialize(void* unused);
void Finalize();
void RunSDLEventPump();
int GetStatus();
void Reset();
bool ShutdownSignaled();
void HandleQuitEvent();
void DrawLoadingScreen();
void Suspend();
void Resume();
bool IsLoading();
void Present();

MonitorAdapter GetCurrentMonitorAdapter();
DisplayModeT GetCurrentDisplayMode();
AspectRatio GetNativeAspectRatio();
bool IsFullscreen();
bool SetMode(MonitorAdapter adapter, DisplayModeT mode, AspectRatio ratio, bool fullscreen);
void SaveSettings();

void RegisterMessageProcessor(MessageProcessor processor);
void UnRegisterMessageProcessor(MessageProcessor processor);

// How the event pump reaches the application queue (message id, first argument).
using MessagePoster = std::function<void(int32_t id, intptr_t arg1)>;
void SetMessagePoster(MessagePoster poster);

// Tests clear the shut-down flag between runs.
void ResetShutdownForTesting();

}  // namespace QGraphics
