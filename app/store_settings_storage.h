#pragma once

#include <vector>

#include "graphics/display_modes.h"

// Keeps the graphics settings in the store client's remote storage.
class StoreSettingsStorage : public QGraphics::SettingsStorage {
public:
    // False when there is no store client, no such file or it cannot be read whole.
    bool FileRead(const char* name, std::vector<char>& bytes) override;
    bool FileWrite(const char* name, const std::vector<char>& bytes) override;
};
