#pragma once

#include <cstdint>
#include <string>

#include "app/input/gi_control.h"
#include "app/input/input_control_mapping_interface.h"

class BinaryReader;
class BinaryWriter;

namespace Input {

// Controls of an SDL game controller, the device side of a pad binding. The
// pad device class names them as its own nested types.

// One direction of a stick axis: axis 0 left X, 1 left Y, 2 right X, 3 right
// Y. Positive is right on a horizontal axis, up on a vertical one.
struct SDLGC_Thumb {
    int32_t mAxis = 0;
    bool mPositive = false;

    std::string DisplayString() const;
};

struct SDLGCControl {
    enum eType : int32_t { kThumb = 0, kTrigger = 1, kButton = 2, kNone = 3 };

    int32_t mType = kNone;
    SDLGC_Thumb mThumb;
    int32_t mTrigger = 0;  // 0 left, 1 right
    int32_t mButton = 0;   // SDL game-controller button 0-14

    static SDLGCControl Thumb(int32_t axis, bool positive);
    static SDLGCControl Trigger(int32_t trigger);
    static SDLGCControl Button(int32_t button);

    // The same stick axis in the other direction.
    SDLGCControl Opposite() const;

    // Equal kinds with equal used fields; controls of any other kind are
    // never equal, not even to themselves.
    bool operator==(const SDLGCControl& other) const;

    std::string DisplayString() const;
};

using PadMapping = ControlMapping<GIControl, SDLGCControl>;

// The stored form of a pad's bindings: the tag "SDL2 Controller Mapping", a
// 32-bit count, then per binding 7-bit-group integers.
extern const char* const kPadMappingTag;
void SavePadMappings(const PadMapping& mapping, BinaryWriter& out);
// Leaves the bindings unchanged when the tag differs or the data ends early.
void LoadPadMappings(PadMapping& mapping, BinaryReader& in);

}  // namespace Input
