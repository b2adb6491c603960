#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/log.h"

namespace input_test {

// Installs a log for the test's life and keeps the lines of one channel.
class LogCapture {
public:
    explicit LogCapture(uint32_t channel = db::GAME_ID) : mLines(std::make_shared<std::vector<std::string>>())
    {
        db::LogSystem::s_instance = new db::LogSystem();
        db::LogSystem::s_instance->CreateLog(channel, new Recorder(mLines), false);
    }
    ~LogCapture()
    {
        delete db::LogSystem::s_instance;
        db::LogSystem::s_instance = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& Lines() const { return *mLines; }

private:
    class Recorder : public db::Logger {
    public:
        explicit Recorder(std::shared_ptr<std::vector<std::string>> lines) : mLines(std::move(lines)) {}
        void HandleInput(const char* line) override { mLines->push_back(line); }

    private:
        std::shared_ptr<std::vector<std::string>> mLines;
    };

    std::shared_ptr<std::vector<std::string>> mLines;
};

}  // namespace input_test
