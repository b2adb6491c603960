#include "foundation/debug.h"

#include <cstdio>

namespace {

// Nothing fills it on this platform, so it stays the empty text.
const char s_system_name[128] = {};

}  // namespace

bool Debug::Initialize()
{
    return false;
}

bool Debug::IsInitialized()
{
    return false;
}

const char* Debug::GetSystemName()
{
    return s_system_name;
}

std::string Debug::GetSymbolInfo(uint64_t address, bool full)
{
    char text[kSymbolInfoSize];
    GetSymbolInfo(text, address, full);
    return text;
}

void Debug::GetSymbolInfo(char* out, uint64_t address, bool /*full*/)
{
    std::snprintf(out, kSymbolInfoSize, "0x%08llx", static_cast<unsigned long long>(address));
}

int Debug::GetStackTrace(std::vector<uint64_t>& /*addresses*/, int /*skip*/, uint32_t /*max_frames*/)
{
    return 0;
}

int Debug::GetStackTrace(sMachineContext* /*context*/, std::vector<uint64_t>& /*addresses*/, int /*skip*/,
                         uint32_t /*max_frames*/)
{
    return 0;
}

int Debug::GetCallStack(sMachineContext* /*context*/, std::string& /*out*/)
{
    return 0;
}

void Debug::Translate(const std::vector<uint64_t>& /*addresses*/, std::string& /*out*/) {}

std::string Debug::GetExceptionInfo(sExceptionRecord* /*record*/)
{
    return std::string();
}

std::string Debug::WriteDump(sExceptionRecord* /*record*/, bool /*full*/)
{
    return std::string();
}

int Debug::GenerateDump(sExceptionRecord* /*record*/, const char* /*name*/)
{
    return 0;
}

void Debug::Buffer(std::string& /*out*/, const char* /*format*/, ...) {}

void Debug::PrintCurrentCallStack() {}

void Debug::FormatSystemErrorMessage(uint32_t /*error*/, std::string& /*out*/) {}

namespace Util {

void SpawnProcess(const char* /*command*/) {}

}  // namespace Util
