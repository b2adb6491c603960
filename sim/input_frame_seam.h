#pragma once

// Placeholder of the input frame until the input model lands: one controller
// slot's input for one step, serialised as its digital and directional bytes.

#include "foundation/serializer.h"

namespace Sim {

class tInputFrameSeam : public cSerializerAble {
public:
    void Serialize(Serializer& s) override
    {
        s.Serialize(digital, "mDigitalChannelData");
        s.Serialize(directional, "mData");
    }

    unsigned char digital[2] = {};
    unsigned char directional[2] = {};
    float analog[6] = {};
    unsigned char sticks[2] = {};
};

using tSimInputFrame = tInputFrameSeam;

}  // namespace Sim
