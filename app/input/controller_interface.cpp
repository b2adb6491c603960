#include "app/input/controller_interface.h"

#include "foundation/hash.h"

namespace Input {

void ControllerInterface::ProcessAnalogChannels(tInputFrame& frame)
{
    constexpr float kEngagedSq = 0.8f * 0.8f;
    for (int s = 0; s < STICK_COUNT; ++s) {
        const float x = frame.analog.m_analog[2 * s];
        const float y = frame.analog.m_analog[2 * s + 1];
        if (x * x + y * y >= kEngagedSq) frame.directional.mData[s] |= DIR_Engaged;
    }
    frame.sticks.SetFromAnalog(STICK_0, frame.analog.m_analog[AC_Stick0X], frame.analog.m_analog[AC_Stick0Y]);
    frame.sticks.SetFromAnalog(STICK_1, frame.analog.m_analog[AC_Stick1X], frame.analog.m_analog[AC_Stick1Y]);
}

uint32_t ControllerInterface::GetDeviceGUID() const
{
    return Util::Hash(GetDeviceInstanceName().c_str());
}

}  // namespace Input
