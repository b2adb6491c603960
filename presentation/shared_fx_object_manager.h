#pragma once

// The latest saved state of every effect that moves along a path, by effect
// id, so that a packet kept and drawn again can bring its effects' paths up
// to date. Owned by the application together with its packet ring.

#include <cstdint>
#include <vector>

#include "fx/fx_object.h"

namespace Replay {

class SharedFXObjectManager {
public:
    struct Entry {
        FX::FXObject mFXObject;
        uint32_t mFXID = 0;
        uint32_t mTick = 0;
    };

    // Stores or refreshes the entry of `id`; effects without a path are not kept.
    void SaveFX(unsigned id, unsigned tick, const FX::FXObject& fx);
    // Drops the entries last saved before `tick`.
    void ClearBeforeTick(unsigned tick);
    // Copies the saved path into `fx`; false (fx untouched) when `id` has no entry.
    bool RestoreFX(unsigned id, FX::FXObject& fx) const;

    const std::vector<Entry>& GetEntries() const { return mEntries; }

private:
    std::vector<Entry> mEntries;  // ascending id, one entry per id
};

}  // namespace Replay
