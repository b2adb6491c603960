#pragma once

#include <string>
#include <vector>

#include "foundation/colour.h"
#include "foundation/maths.h"
#include "graphics/primitives.h"

namespace Replay {

// Debug lines, triangles and texts of one group.
struct sDebugRenderPacket {
    struct sDebugMessage {
        Vect2 mPosition;
        std::string mText;
        Colour mColour;
    };

    void Clear()
    {
        mLines.clear();
        mTriangles.clear();
        mMessages.clear();
    }

    QGraphics::PoolAllocatingVector<QGraphics::sLine> mLines;
    QGraphics::PoolAllocatingVector<QGraphics::sTriangle> mTriangles;
    std::vector<sDebugMessage> mMessages;
};

}  // namespace Replay
