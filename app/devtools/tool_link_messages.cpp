#include "app/devtools/tool_link_messages.h"

#include "foundation/binary_stream.h"

namespace ToolLink {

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
    return MakeFrame(message.mType, message.mPayload);
}

std::vector<char> MakeFrame(int32_t type, const cSerializable& record)
{
    ToolMessage message(type, 0, {});
    message.Pack(record);
    return MakeFrame(message);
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
