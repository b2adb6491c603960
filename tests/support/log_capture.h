#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/log.h"

namespace test_support {

// Keeps the lines written to one channel while the capture lives. Creates the
// log for its own lifetime when none exists yet.
class LogCapture {
public:
    explicit LogCapture(uint32_t channel = db::GAME_ID) : mLines(std::make_shared<std::vector<std::string>>())
    {
        mOwnsSystem = db::LogSystem::s_instance == nullptr;
        if (mOwnsSystem) db::LogSystem::s_instance = new db::LogSystem();
        db::LogSystem::s_instance->CreateLog(channel, new Recorder(mLines), false);
    }
    ~LogCapture()
    {
        if (mOwnsSystem) {
            delete db::LogSystem::s_instance;
            db::LogSystem::s_instance = nullptr;
        }
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& Lines() const { return *mLines; }
    size_t Count() const { return mLines->size(); }
    // The number of lines that hold the text.
    int Count(const std::string& text) const
    {
        int n = 0;
        for (const std::string& line : *mLines) n += line.find(text) != std::string::npos;
        return n;
    }
    bool Contains(const std::string& text) const { return Count(text) > 0; }

private:
    struct Recorder : db::Logger {
        explicit Recorder(std::shared_ptr<std::vector<std::string>> lines) : mLines(std::move(lines)) {}
        void HandleInput(const char* line) override { mLines->push_back(line); }
        std::shared_ptr<std::vector<std::string>> mLines;
    };

    std::shared_ptr<std::vector<std::string>> mLines;
    bool mOwnsSystem = false;
};

}  // namespace test_support
