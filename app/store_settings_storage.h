#pragma once

#include <set>
#include <string>
#include <vector>

#include "graphics/display_modes.h"

// Keeps the graphics settings in the store client's remote storage.
class StoreSettingsStorage : public QGraphics::SettingsStorage {
public:
    // False when there is no store client, no such file or it cannot be read
    // whole. A file that exists but cannot be read (larger than the store
    // reads, or read short) is logged and never written over afterwards.
    bool FileRead(const char* name, std::vector<char>& bytes) override;
    // False, with a log line, for a file that could not be read.
    bool FileWrite(const char* name, const std::vector<char>& bytes) override;

private:
    std::set<std::string> mProtected;
};
