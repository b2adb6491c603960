#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Opaque machine state handed to the crash handlers; only pointers travel.
struct sMachineContext;
struct sExceptionRecord;

// Platform debug services. On this platform only the symbol text does
// anything; the rest are stubs.
class Debug {
public:
    // Longest symbol text: "0x" and 16 digits plus the terminator.
    static constexpr size_t kSymbolInfoSize = 19;

    static bool Initialize();
    static bool IsInitialized();
    static const char* GetSystemName();

    static std::string GetSymbolInfo(uint64_t address, bool full);
    // `out` must hold kSymbolInfoSize bytes.
    static void GetSymbolInfo(char* out, uint64_t address, bool full);

    static int GetStackTrace(std::vector<uint64_t>& addresses, int skip, uint32_t max_frames);
    static int GetStackTrace(sMachineContext* context, std::vector<uint64_t>& addresses, int skip, uint32_t max_frames);
    static int GetCallStack(sMachineContext* context, std::string& out);
    static void Translate(const std::vector<uint64_t>& addresses, std::string& out);

    static std::string GetExceptionInfo(sExceptionRecord* record);
    static std::string WriteDump(sExceptionRecord* record, bool full);
    static int GenerateDump(sExceptionRecord* record, const char* name);

    static void Buffer(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void PrintCurrentCallStack();
    static void FormatSystemErrorMessage(uint32_t error, std::string& out);
};

namespace Util {

// Would run `command` as a separate process; on this platform it starts
// nothing, and the text never reaches a shell.
void SpawnProcess(const char* command);

}  // namespace Util
