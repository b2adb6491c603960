#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "foundation/debug.h"

namespace {

TEST(Debug, SymbolInfoIsTheHexAddress)
{
    struct Case {
        uint64_t address;
        const char* text;
    };
    for (const Case& c : {Case{0, "0x00000000"}, Case{0x1234, "0x00001234"}, Case{0xDEADBEEF, "0xdeadbeef"},
                          Case{0x123456789AULL, "0x123456789a"}, Case{~0ULL, "0xffffffffffffffff"}}) {
        EXPECT_EQ(Debug::GetSymbolInfo(c.address, true), c.text);
        char out[Debug::kSymbolInfoSize];
        Debug::GetSymbolInfo(out, c.address, false);
        EXPECT_STREQ(out, c.text);
    }
}

TEST(Debug, StubsReportNothingAndTouchNothing)
{
    EXPECT_FALSE(Debug::Initialize());
    EXPECT_FALSE(Debug::IsInitialized());
    EXPECT_STREQ(Debug::GetSystemName(), "");

    std::vector<uint64_t> frames{1, 2};
    EXPECT_EQ(Debug::GetStackTrace(frames, 0, 16), 0);
    EXPECT_EQ(Debug::GetStackTrace(nullptr, frames, 0, 16), 0);
    EXPECT_EQ(frames, (std::vector<uint64_t>{1, 2}));

    std::string text = "kept";
    EXPECT_EQ(Debug::GetCallStack(nullptr, text), 0);
    Debug::Translate(frames, text);
    Debug::Buffer(text, "%d", 5);
    Debug::FormatSystemErrorMessage(2, text);
    EXPECT_EQ(text, "kept");

    EXPECT_EQ(Debug::GetExceptionInfo(nullptr), "");
    EXPECT_EQ(Debug::WriteDump(nullptr, true), "");
    EXPECT_EQ(Debug::GenerateDump(nullptr, "dump"), 0);
    Debug::PrintCurrentCallStack();
}

// The command must never reach a shell.
TEST(Debug, SpawnProcessRunsNothing)
{
    const std::string marker = testing::TempDir() + "drask_spawn_marker";
    unlink(marker.c_str());
    Util::SpawnProcess(("touch " + marker).c_str());
    Util::SpawnProcess(nullptr);
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
}

}  // namespace
