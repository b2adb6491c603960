#include "app/input/gi_control.h"

namespace Input {

GIControl GIControl::Analog(int32_t channel)
{
    GIControl c;
    c.mType = GI_Analog;
    c.mAnalogChannel = static_cast<eAnalogChannels>(channel);
    return c;
}

GIControl GIControl::Digital(int32_t channel)
{
    GIControl c;
    c.mType = GI_Digital;
    c.mDigitalChannel = static_cast<eDigitalChannels>(channel);
    return c;
}

GIControl GIControl::Directional(int32_t index, int32_t flags)
{
    GIControl c;
    c.mType = GI_Directional;
    c.mDirectional = {index, flags};
    return c;
}

bool GIControl::operator==(const GIControl& other) const
{
    if (mType != other.mType) return false;
    switch (mType) {
        case GI_Analog:
            return mAnalogChannel == other.mAnalogChannel;
        case GI_Directional:
            return mDirectional.mIndex == other.mDirectional.mIndex && mDirectional.mFlags == other.mDirectional.mFlags;
        case GI_Digital:
            return mDigitalChannel == other.mDigitalChannel;
        default:
            return true;
    }
}

namespace {

// Analogue channel 2i+0 is stick i's x (left/right), 2i+1 its y (up/down).
bool AnalogCoversDirection(int32_t channel, const GI_Directional& dir)
{
    switch (channel) {
        case 0:
            return dir.mIndex == 0 && (dir.mFlags & (DIR_Left | DIR_Right)) != 0;
        case 1:
            return dir.mIndex == 0 && (dir.mFlags & (DIR_Up | DIR_Down)) != 0;
        case 2:
            return dir.mIndex == 1 && (dir.mFlags & (DIR_Left | DIR_Right)) != 0;
        case 3:
            return dir.mIndex == 1 && (dir.mFlags & (DIR_Up | DIR_Down)) != 0;
        default:
            return false;
    }
}

}  // namespace

bool GIControl::Overlaps(const GIControl& other) const
{
    if (mType == GI_None || other.mType == GI_None) return false;
    if (mType == other.mType) return *this == other;
    if (mType == GI_Analog && other.mType == GI_Directional)
        return AnalogCoversDirection(mAnalogChannel, other.mDirectional);
    if (mType == GI_Directional && other.mType == GI_Analog)
        return AnalogCoversDirection(other.mAnalogChannel, mDirectional);
    return false;
}

}  // namespace Input
