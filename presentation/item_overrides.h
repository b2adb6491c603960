#pragma once

// A game item's symbol and colour overrides. The game-item packets copy them
// by value, so they live below the simulation that writes them.

#include <cstdint>

#include "foundation/colour.h"
#include "foundation/serializer.h"

namespace Sim {

// One animation symbol drawn in place of another.
struct sSymbolOverride : cSerializerAble {
    bool operator==(const sSymbolOverride& o) const
    {
        return mVisibilityPriority == o.mVisibilityPriority && mFileHash == o.mFileHash &&
               mReplacementRefAnim == o.mReplacementRefAnim && mOriginalRefAnim == o.mOriginalRefAnim;
    }
    void Serialize(Serializer& s) override
    {
        s.Serialize(mVisibilityPriority, "mVisibilityPriority");
        s.Serialize(mFileHash, "mFileHash");
        s.Serialize(mReplacementRefAnim, "mReplacementRefAnim");
        s.Serialize(mOriginalRefAnim, "mOriginalRefAnim");
    }

    int32_t mVisibilityPriority = 0;
    uint32_t mFileHash = 0;            // the animation file
    uint32_t mReplacementRefAnim = 0;  // the symbol drawn instead
    uint32_t mOriginalRefAnim = 0;     // the symbol replaced
};

// A tint for one animation symbol.
struct sColourOverride : cSerializerAble {
    bool operator==(const sColourOverride& o) const { return mAnimHash == o.mAnimHash && mColour == o.mColour; }
    void Serialize(Serializer& s) override
    {
        s.Serialize(mAnimHash, "mAnimHash");
        s.Serialize(mColour, "mColour");
    }

    uint32_t mAnimHash = 0;
    Colour mColour;
};

}  // namespace Sim
