#pragma once

// The game's graphics port with the read-back observer: renderers made with
// it leave each presented frame in gfxtest::Shown().
#include <memory>

#include "fx/graphics_port.h"
#include "support/gl_readback.h"

namespace gfxtest {

inline Rendering::GraphicsPort* CapturingGraphics()
{
    static const std::unique_ptr<Rendering::GraphicsPort> port = Rendering::MakeObservedGraphics(CaptureShown);
    return port.get();
}

}  // namespace gfxtest
