#pragma once

#include <cstdint>
#include <functional>

#include "input_model/input_event.h"

namespace Input {

// Application messages that the input devices post.
constexpr uint32_t kMessageInputEvent = 107;       // carries an InputEvent
constexpr uint32_t kMessageCaptureFinished = 108;  // a binding capture ended

// Where device messages go. The application installs a handler that posts
// them to its queue; with none installed they are dropped. Any thread may post.
using InputMessageHandler = std::function<void(uint32_t messageId, const InputEvent& event)>;
void SetInputMessageHandler(InputMessageHandler handler);
void PostInputMessage(uint32_t messageId, const InputEvent& event);

}  // namespace Input
