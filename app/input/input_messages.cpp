#include "app/input/input_messages.h"

#include <mutex>
#include <utility>

namespace Input {

namespace {

std::mutex& HandlerLock()
{
    static std::mutex lock;
    return lock;
}

InputMessageHandler& Handler()
{
    static InputMessageHandler handler;
    return handler;
}

}  // namespace

void SetInputMessageHandler(InputMessageHandler handler)
{
    std::lock_guard<std::mutex> guard(HandlerLock());
    Handler() = std::move(handler);
}

void PostInputMessage(uint32_t messageId, const InputEvent& event)
{
    InputMessageHandler handler;
    {
        std::lock_guard<std::mutex> guard(HandlerLock());
        handler = Handler();
    }
    // Called outside the lock, so a handler may post in turn.
    if (handler) handler(messageId, event);
}

}  // namespace Input
