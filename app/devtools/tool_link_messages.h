#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/tool_message.h"

// The byte forms of tool-link messages. A frame on the wire is a little-endian
// i32 length L (the bytes after it), an i32 type and L - 4 payload bytes.
namespace ToolLink {

enum eToolMessageType : int32_t {
    TOOL_ConsoleOutput = 1,
    TOOL_SimpleCommand = 2,
    TOOL_FXSpawn = 3,
    TOOL_FXReload = 4,
    TOOL_SandboxColour = 5,
};

// The record of a received message, decoded by its type with a checked reader:
// a payload shorter than its record gives zeros and empty texts for the rest.
// Types without a record give a bare ToolMessage of that type, which the
// application ignores. Null when the message is refused (an unsafe path).
std::shared_ptr<ToolMessage> UnpackToolMessage(int32_t type, const char* payload, size_t length);

// The payload of a record. The sandbox's messages are only ever received, so
// they write nothing.
std::vector<char> PackToolMessage(const ToolMessage& message);

// A whole frame: length, type and the packed payload.
std::vector<char> MakeFrame(const ToolMessage& message);
std::vector<char> MakeFrame(int32_t type, const std::vector<char>& payload);

// A path that a tool may name: relative, without "..", backslashes or NULs.
bool IsSafeToolPath(const std::string& path);

}  // namespace ToolLink
