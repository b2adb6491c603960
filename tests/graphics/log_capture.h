#pragma once

// Collects the lines written to one log channel while the capture lives.

#include <memory>
#include <string>
#include <vector>

#include "foundation/log.h"

namespace gfxtest {

class LogCapture {
public:
    explicit LogCapture(uint32_t channel) : mLines(std::make_shared<std::vector<std::string>>())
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
    // Whether any captured line holds the text.
    bool Contains(const std::string& text) const
    {
        for (const std::string& l : *mLines) {
            if (l.find(text) != std::string::npos) return true;
        }
        return false;
    }
    size_t Count() const { return mLines->size(); }

private:
    struct Recorder : db::Logger {
        explicit Recorder(std::shared_ptr<std::vector<std::string>> lines) : mLines(std::move(lines)) {}
        void HandleInput(const char* line) override { mLines->push_back(line); }
        std::shared_ptr<std::vector<std::string>> mLines;
    };
    std::shared_ptr<std::vector<std::string>> mLines;
    bool mOwnsSystem = false;
};

}  // namespace gfxtest
