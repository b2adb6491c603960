#pragma once

// Placeholder of the tool link's records until the tool link is built:
// the messages the application hands on, by type.

#include <cstdint>
#include <string>
#include <vector>

struct ToolMessage {
    explicit ToolMessage(int type) : mType(type) {}
    virtual ~ToolMessage() = default;
    int mType;
};

struct ConsoleOutputMessage : ToolMessage {
    ConsoleOutputMessage() : ToolMessage(1) {}
    std::string mText;
};

struct SimpleCommandMessage : ToolMessage {
    SimpleCommandMessage() : ToolMessage(2) {}
    int mCommand = 0;
};

struct FXSpawnMessage : ToolMessage {
    FXSpawnMessage() : ToolMessage(3) {}
    std::vector<char> mData;  // an effect file image
};

struct FXReloadMessage : ToolMessage {
    FXReloadMessage() : ToolMessage(4) {}
    std::string mName;
};

struct ChangeSandboxColourMessage : ToolMessage {
    ChangeSandboxColourMessage() : ToolMessage(5) {}
    uint32_t mColour = 0;  // 0xAARRGGBB
};
