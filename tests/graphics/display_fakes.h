#pragma once

// Fakes behind the display and settings-storage seams.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "graphics/display_modes.h"

namespace gfxtest {

class FakeDisplay : public QGraphics::DisplaySource {
public:
    bool GetDesktopMode(uint32_t& width, uint32_t& height) override
    {
        if (!mHasDesktop) return false;
        width = mDesktopW;
        height = mDesktopH;
        return true;
    }
    void GetModes(std::vector<std::pair<uint32_t, uint32_t>>& modes) override { modes = mModes; }

    bool mHasDesktop = true;
    uint32_t mDesktopW = 1920, mDesktopH = 1080;
    std::vector<std::pair<uint32_t, uint32_t>> mModes;
};

class MemoryStorage : public QGraphics::SettingsStorage {
public:
    bool FileRead(const char* name, std::vector<char>& bytes) override
    {
        auto it = mFiles.find(name);
        if (it == mFiles.end() || it->second.empty()) return false;
        bytes = it->second;
        return true;
    }
    bool FileWrite(const char* name, const std::vector<char>& bytes) override
    {
        mFiles[name] = bytes;
        return true;
    }
    std::map<std::string, std::vector<char>> mFiles;
};

}  // namespace gfxtest
