#include "sim/debug_render.h"

namespace Sim {

Replay::sDebugRenderPacket& cDebugRender::GetPacket(unsigned id)
{
    if (id == kDefaultID) return mDefaultPacket;
    return mPackets[id];
}

}  // namespace Sim
