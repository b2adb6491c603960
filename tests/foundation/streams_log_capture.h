#pragma once

#include <string>
#include <vector>

#include "foundation/log.h"

// Creates the log for the scope of a test and keeps every GAME line.
class GameLogCapture {
public:
    GameLogCapture()
    {
        db::LogSystem::s_instance = new db::LogSystem();
        db::LogSystem::s_instance->CreateLog(db::GAME_ID, new Sink(&mLines), false);
    }
    ~GameLogCapture()
    {
        delete db::LogSystem::s_instance;
        db::LogSystem::s_instance = nullptr;
    }
    GameLogCapture(const GameLogCapture&) = delete;
    GameLogCapture& operator=(const GameLogCapture&) = delete;

    const std::vector<std::string>& Lines() const { return mLines; }
    int Count(const std::string& text) const
    {
        int n = 0;
        for (const std::string& line : mLines) n += line.find(text) != std::string::npos;
        return n;
    }

private:
    class Sink : public db::Logger {
    public:
        explicit Sink(std::vector<std::string>* lines) : mLines(lines) {}
        void HandleInput(const char* line) override { mLines->push_back(line); }

    private:
        std::vector<std::string>* mLines;
    };
    std::vector<std::string> mLines;
};
