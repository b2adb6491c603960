#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/log.h"

namespace test_support {

// Keeps the lines written to one channel while the capture lives. Creates the
// log for its own lifetime when none exists yet.
//
// Worker threads read the log's instance without a lock, so a capture that
// creates (and later deletes) the log must be constructed before any worker
// starts and destroyed after they stop: make it a fixture member, or construct
// it in SetUp ahead of the thread start. Lines arrive under the log's lock on
// whichever thread writes them; reads take the same recorder lock, so a test
// may read while workers still log.
class LogCapture {
public:
    explicit LogCapture(uint32_t channel = db::GAME_ID) : mShared(std::make_shared<Shared>())
    {
        mOwnsSystem = db::LogSystem::s_instance == nullptr;
        if (mOwnsSystem) db::LogSystem::s_instance = new db::LogSystem();
        db::LogSystem::s_instance->CreateLog(channel, new Recorder(mShared), false);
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

    // A copy: workers may append while the caller looks at it.
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> lock(mShared->mMutex);
        return mShared->mLines;
    }
    size_t Count() const
    {
        std::lock_guard<std::mutex> lock(mShared->mMutex);
        return mShared->mLines.size();
    }
    // The number of lines that hold the text.
    int Count(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(mShared->mMutex);
        int n = 0;
        for (const std::string& line : mShared->mLines) n += line.find(text) != std::string::npos;
        return n;
    }
    bool Contains(const std::string& text) const { return Count(text) > 0; }

private:
    struct Shared {
        std::mutex mMutex;
        std::vector<std::string> mLines;
    };
    // Owned by the log; the shared lines outlive it when the log outlives the capture.
    struct Recorder : db::Logger {
        explicit Recorder(std::shared_ptr<Shared> shared) : mShared(std::move(shared)) {}
        void HandleInput(const char* line) override
        {
            std::lock_guard<std::mutex> lock(mShared->mMutex);
            mShared->mLines.push_back(line);
        }
        std::shared_ptr<Shared> mShared;
    };

    std::shared_ptr<Shared> mShared;
    bool mOwnsSystem = false;
};

}  // namespace test_support
