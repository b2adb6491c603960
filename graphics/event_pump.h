#pragma once

// The SDL event pump that the application loop runs between frames, and the
// processors that receive every SDL event on the main thread.

#include <cstdint>

#include "graphics/delegate.h"

namespace QGraphics {

// Receives a pointer to the SDL_Event, valid only during the call.
using MessageProcessor = Delegate<const void*>;

// Application message ids the pump posts.
constexpr uint32_t kMessageWindowFocus = 34;  // first argument: 1 lost, 0 regained
constexpr uint32_t kMessageSoundOutput = 71;  // first argument: 1 off, 0 on

// The application's side of the pump. The application shell connects its
// message queue and its orderly shut-down here; until it does, messages go
// nowhere and a quit only raises ShutdownSignaled().
class AppMessageSink {
public:
    virtual ~AppMessageSink() = default;
    // An application message with its first argument; all other fields default.
    virtual void PostAppMessage(uint32_t id, uint32_t firstArgument) = 0;
    // The window was closed or the system asked to quit: end the main loop
    // and shut down in order (input thread, settings, saves, logs).
    virtual void RequestShutdown() = 0;
};
void SetAppMessageSink(AppMessageSink* sink);

void RunSDLEventPump();
void RegisterMessageProcessor(MessageProcessor processor);
void UnRegisterMessageProcessor(MessageProcessor processor);
// Empties the processor list (start-up and shut-down of the graphics).
void ClearMessageProcessors();
int CountMessageProcessors();
bool ShutdownSignaled();
// Back to the start value (tests only; the flag otherwise stays set).
void ClearShutdownSignal();

// Logs, raises the shut-down flag and asks the application to shut down in
// order. Returns: the process is never ended here.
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
