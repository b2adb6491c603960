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

// A whole frame: length, type and payload.
std::vector<char> MakeFrame(const ToolMessage& message);
std::vector<char> MakeFrame(int32_t type, const std::vector<char>& payload);
// The frame of a record packed as a message of that type.
std::vector<char> MakeFrame(int32_t type, const cSerializable& record);

// A path that a tool may name: relative, without "..", backslashes or NULs.
bool IsSafeToolPath(const std::string& path);

}  // namespace ToolLink
