#pragma once

// The sink for debug drawing of simulation-side code. Requests are accepted
// and dropped: nothing draws from these packets, which are kept only so that
// a group's packet can be looked up and cleared.

#include <cstdint>
#include <map>

#include "foundation/colour.h"
#include "foundation/maths.h"
#include "presentation/debug_render_packet.h"

namespace Sim {

class cDebugRender {
public:
    static constexpr uint32_t kDefaultID = 0xFFFFFFFFu;

    cDebugRender() = default;
    virtual ~cDebugRender() = default;

    void Line(const Vect2&, const Vect2&, Colour, unsigned) {}
    void Box(const Vect2&, const Vect2&, Colour, unsigned) {}
    void Point(const Vect2&, float, Colour, unsigned) {}
    void FilledBox(const Vect2&, const Vect2&, Colour, unsigned) {}
    void FilledTriangle(const Vect2&, const Vect2&, const Vect2&, Colour, unsigned) {}
    // The format and its arguments are not evaluated.
    void Text(unsigned, Colour, const Vect2&, const char*, ...) {}
    void Text(Colour, const Vect2&, const char*, ...) {}
    void ScreenText(const Vect2&, const char*, ...) {}
    void ClearPacket() {}

    // The packet of a group; the default packet for kDefaultID, which adds no entry.
    Replay::sDebugRenderPacket& GetPacket(unsigned id);
    size_t GetPacketCount() const { return mPackets.size(); }

private:
    std::map<uint32_t, Replay::sDebugRenderPacket> mPackets;
    Replay::sDebugRenderPacket mDefaultPacket;
};

}  // namespace Sim
