// Replays fuzz inputs through a target's entry point, so that the corpus runs
// as regression inputs in the ordinary test build, without libFuzzer.
// Arguments: the target's name, then files or folders (every regular file
// below, in name order).
// A target reports a broken promise by aborting; finding no input at all also
// fails, so an emptied or misplaced corpus cannot pass unnoticed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstring>
#include <vector>

#include "fuzz/corpus_replay.h"

namespace fs = std::filesystem;

static const DraskFuzzReplayTarget* FindReplayTarget(const char* name)
{
    for (size_t i = 0; i < kDraskFuzzReplayTargetCount; ++i)
        if (std::strcmp(kDraskFuzzReplayTargets[i].Name, name) == 0) return &kDraskFuzzReplayTargets[i];
    return nullptr;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <target> <file or folder>...\n", argv[0]);
        return 2;
    }
    const DraskFuzzReplayTarget* target = FindReplayTarget(argv[1]);
    if (!target) {
        std::fprintf(stderr, "no fuzz target named %s; known:", argv[1]);
        for (size_t i = 0; i < kDraskFuzzReplayTargetCount; ++i)
            std::fprintf(stderr, " %s", kDraskFuzzReplayTargets[i].Name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    std::vector<fs::path> inputs;
    for (int i = 2; i < argc; ++i) {
        std::error_code error;
        const fs::path arg(argv[i]);
        if (fs::is_directory(arg, error)) {
            for (const auto& entry : fs::recursive_directory_iterator(arg, error))
                if (entry.is_regular_file()) inputs.push_back(entry.path());
        } else if (fs::is_regular_file(arg, error)) {
            inputs.push_back(arg);
        } else {
            std::fprintf(stderr, "no such input: %s\n", argv[i]);
            return 2;
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    std::sort(inputs.begin(), inputs.end());
    for (const fs::path& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.eof() && in.fail()) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 2;
        }
        std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
        std::fflush(stdout);  // the last name printed is the input that aborted
        static const uint8_t kNone = 0;
        target->TestOneInput(bytes.empty() ? &kNone : bytes.data(), bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
