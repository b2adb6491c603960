#pragma once

// The SDL event pump that the application loop runs between frames, and the
// processors that receive every SDL event on the main thread.

#include <cstdint>
#include <functional>

namespace QGraphics {

// Receives a pointer to the SDL_Event, valid only during the call. Two
// processors are equal when both the function and the context are.
struct MessageProcessor {
    void (*mFunction)(void* context, const void* event) = nullptr;
    void* mContext = nullptr;

    bool operator==(const MessageProcessor& o) const { return mFunction == o.mFunction && mContext == o.mContext; }
    void operator()(const void* event) const { mFunction(mContext, event); }

    // A processor calling `Method` on `object`.
    template <class T, void (T::*Method)(const void*)>
    static MessageProcessor Bind(T* object)
    {
        return MessageProcessor{[](void* o, const void* e) { (static_cast<T*>(o)->*Method)(e); }, object};
    }
};

// Application message ids the pump posts.
constexpr int32_t kMessageWindowFocus = 34;  // first argument: 1 lost, 0 regained
constexpr int32_t kMessageSoundOutput = 71;  // first argument: 1 off, 0 on

// How the pump reaches the application's message queue: the message id and
// its first argument (pointer-sized); every other field keeps its default.
// The application shell connects it; until then the messages go nowhere.
using MessagePoster = std::function<void(int32_t id, intptr_t arg1)>;
void SetMessagePoster(MessagePoster poster);

void RunSDLEventPump();
// Alt+Enter (either Alt, first press only): the pump switches between window
// and full screen and keeps the choice in the settings; the processors do
// not hear that press. `event` points to an SDL_Event.
bool IsFullscreenToggleKey(const void* event);
void RegisterMessageProcessor(MessageProcessor processor);
void UnRegisterMessageProcessor(MessageProcessor processor);
// The graphics' shut-down: empties the processor list and forgets a quit
// request, so that graphics started again later begin afresh.
void ResetEventPump();
// True once the window was closed or the system asked to quit, until the
// graphics shut down. The application loop polls it and then shuts down in
// order (input thread, settings, saves, logs); the process is never ended
// inside the graphics.
bool ShutdownSignaled();

// Logs and raises the shut-down flag; returns.
void HandleQuitEvent();

// Empty on this platform.
void BeginProfileRegion(const wchar_t* name);
void EndProfileRegion();
void AcquireThreadOwnership();
void ReleaseThreadOwnership();
void DrawLoadingScreen();
void Suspend();
void Resume();

}  // namespace QGraphics
