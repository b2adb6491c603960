#pragma once

// Placeholder: the presentation hand-over is not built yet. Only what the
// application shell needs of the replay packets and the tint manager.

#include <cstdint>

#include "foundation/singleton.h"

namespace Replay {

// One step's visible state.
struct sReplayPacket {
    virtual ~sReplayPacket() = default;
    virtual void Clear()
    {
        mStep = 0;
        mDrawable = false;
    }

    uint32_t mStep = 0;
    bool mDrawable = false;  // the renderer draws and sounds a packet only when set
};

struct sDraskReplayPacket : sReplayPacket {};

// A per-tick store of effect objects owned by the application's packet ring.
class SharedFXObjectManager {};

}  // namespace Replay

// Reads "tints.lua". The placeholder only checks that the file is there.
class cTintManager : public cSingleton<cTintManager> {
public:
    cTintManager();
    bool IsLoaded() const { return mLoaded; }

private:
    bool mLoaded = false;
};
