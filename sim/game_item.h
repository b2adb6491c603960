#pragma once

// Placeholder of the game item until game items are built: only what the
// simulation core and its events ask of one. The issue that builds game items
// replaces it.

#include <cstdint>

#include "foundation/maths.h"
#include "foundation/value_store.h"

namespace Sim {

class cGameItem : public cValStore {
public:
    explicit cGameItem(uint32_t guid) : mGUID(guid) {}

    uint32_t GetGUID() const { return mGUID; }
    // Its physics object's position and facing.
    Vect2 GetPosition() const { return mPosition; }
    bool IsFacingRight() const { return mFacingRight; }

    uint32_t mGUID;
    Vect2 mPosition;
    bool mFacingRight = true;
};

}  // namespace Sim
