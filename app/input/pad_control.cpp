#include "app/input/pad_control.h"

#include <cstdio>

namespace Input {

std::string SDLGC_Thumb::DisplayString() const
{
    const char* side = nullptr;
    const char* direction = nullptr;
    switch (mAxis) {
        case 0:
            side = "Left";
            direction = mPositive ? "Right" : "Left";
            break;
        case 1:
            side = "Left";
            direction = mPositive ? "Up" : "Down";
            break;
        case 2:
            side = "Right";
            direction = mPositive ? "Right" : "Left";
            break;
        case 3:
            side = "Right";
            direction = mPositive ? "Up" : "Down";
            break;
        default:
            return std::string();
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%s Thumb %s", side, direction);
    return text;
}

SDLGCControl SDLGCControl::Thumb(int32_t axis, bool positive)
{
    SDLGCControl c;
    c.mType = kThumb;
    c.mThumb = {axis, positive};
    return c;
}

SDLGCControl SDLGCControl::Trigger(int32_t trigger)
{
    SDLGCControl c;
    c.mType = kTrigger;
    c.mTrigger = trigger;
    return c;
}

SDLGCControl SDLGCControl::Button(int32_t button)
{
    SDLGCControl c;
    c.mType = kButton;
    c.mButton = button;
    return c;
}

SDLGCControl SDLGCControl::Opposite() const
{
    SDLGCControl c = *this;
    c.mThumb.mPositive = !mThumb.mPositive;
    return c;
}

bool SDLGCControl::operator==(const SDLGCControl& other) const
{
    if (mType != other.mType) return false;
    switch (mType) {
        case kThumb:
            return mThumb.mAxis == other.mThumb.mAxis && mThumb.mPositive == other.mThumb.mPositive;
        case kTrigger:
            return mTrigger == other.mTrigger;
        case kButton:
            return mButton == other.mButton;
        default:
            return false;
    }
}

std::string SDLGCControl::DisplayString() const
{
    switch (mType) {
        case kThumb:
            return mThumb.DisplayString();
        case kTrigger:
            if (mTrigger == 0) return "Left Trigger";
            if (mTrigger == 1) return "Right Trigger";
            return std::string();
        case kButton: {
            // SDL order; the guide button has no name and is never bound.
            static const char* const kButtonNames[15] = {
                "Button A",  "Button B",   "Button X",    "Button Y",      "Back",           "",
                "Start",     "Left Stick", "Right Stick", "Left Shoulder", "Right Shoulder", "DPad Up",
                "DPad Down", "DPad Left",  "DPad Right"};
            if (mButton < 0 || mButton >= 15) return std::string();
            return kButtonNames[mButton];
        }
        default:
            return std::string();
    }
}

}  // namespace Input
