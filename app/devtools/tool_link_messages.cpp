#include "app/devtools/tool_link_messages.h"

#include "foundation/binary_stream.h"
#include "foundation/log.h"

namespace ToolLink {

std::shared_ptr<ToolMessage> UnpackToolMessage(int32_t type, const char* payload, size_t length)
{
    static const char kEmpty = 0;
    if (!payload || length > size_t(INT32_MAX)) {
        payload = &kEmpty;
        length = 0;
    }
    BinaryReaderChecked in(payload, int(length));
    switch (type) {
        case TOOL_ConsoleOutput: {
            auto message = std::make_shared<ConsoleOutputMessage>();
            message->mText = in.ReadString();
            return message;
        }
        case TOOL_SimpleCommand: {
            auto message = std::make_shared<SimpleCommandMessage>();
            message->mCommand = in.ReadInt32();
            in.ReadInt32();  // the argument: no command uses it
            return message;
        }
        case TOOL_FXSpawn: {
            // The effect image is parsed, with its own checks, by whoever installs it.
            auto message = std::make_shared<FXSpawnMessage>();
            message->mData.assign(payload, payload + length);
            return message;
        }
        case TOOL_FXReload: {
            std::string path = in.ReadString();
            if (!IsSafeToolPath(path)) {
                db::Log(db::GAME_ID, "ToolLink -- refused effect reload of unsafe path '%s'", path.c_str());
                return nullptr;
            }
            auto message = std::make_shared<FXReloadMessage>();
            message->mName = std::move(path);
            return message;
        }
        case TOOL_SandboxColour: {
            auto message = std::make_shared<ChangeSandboxColourMessage>();
            const uint32_t red = in.ReadByte();
            const uint32_t green = in.ReadByte();
            const uint32_t blue = in.ReadByte();
            message->mColour = 0xFF000000u + red * 0x10000u + green * 0x100u + blue;
            return message;
        }
        default:
            return std::make_shared<ToolMessage>(type);
    }
}

std::vector<char> PackToolMessage(const ToolMessage& message)
{
    BinaryWriter out;
    if (auto* console = dynamic_cast<const ConsoleOutputMessage*>(&message)) {
        out.Write(console->mText);
    } else if (auto* command = dynamic_cast<const SimpleCommandMessage*>(&message)) {
        out.Write(int32_t(command->mCommand));
        out.Write(int32_t(0));
    }
    return out.GetBuffer();
}

std::vector<char> MakeFrame(int32_t type, const std::vector<char>& payload)
{
    BinaryWriter out;
    out.Write(int32_t(payload.size() + 4));
    out.Write(type);
    out.WriteRaw(payload.data(), payload.size());
    return out.GetBuffer();
}

std::vector<char> MakeFrame(const ToolMessage& message)
{
    return MakeFrame(message.mType, PackToolMessage(message));
}

bool IsSafeToolPath(const std::string& path)
{
    if (path.empty() || path.front() == '/') return false;
    if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) return false;
    // No ".." component anywhere.
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace ToolLink
