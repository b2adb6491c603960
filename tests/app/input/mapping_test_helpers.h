#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/input/gi_control.h"
#include "app/input/pad_control.h"

namespace input_test {

using Input::GIControl;
using Input::SDLGCControl;

inline GIControl Analog(int channel)
{
    return GIControl::Analog(channel);
}
inline GIControl Digital(int channel)
{
    return GIControl::Digital(channel);
}
inline GIControl Dir(int index, int flags)
{
    return GIControl::Directional(index, flags);
}
inline SDLGCControl Thumb(int axis, bool positive)
{
    return SDLGCControl::Thumb(axis, positive);
}
inline SDLGCControl Trigger(int trigger)
{
    return SDLGCControl::Trigger(trigger);
}
inline SDLGCControl Button(int button)
{
    return SDLGCControl::Button(button);
}

inline std::string Describe(const GIControl& c)
{
    std::ostringstream out;
    switch (c.mType) {
        case GIControl::GI_Analog:
            out << "analog " << c.mAnalogChannel;
            break;
        case GIControl::GI_Directional:
            out << "dir " << c.mDirectional.mIndex << "/" << c.mDirectional.mFlags;
            break;
        case GIControl::GI_Digital:
            out << "digital " << c.mDigitalChannel;
            break;
        default:
            out << "none(" << c.mType << ")";
    }
    return out.str();
}

inline std::string Describe(const SDLGCControl& c)
{
    std::ostringstream out;
    switch (c.mType) {
        case SDLGCControl::kThumb:
            out << "thumb " << c.mThumb.mAxis << (c.mThumb.mPositive ? "+" : "-");
            break;
        case SDLGCControl::kTrigger:
            out << "trigger " << c.mTrigger;
            break;
        case SDLGCControl::kButton:
            out << "button " << c.mButton;
            break;
        default:
            out << "none(" << c.mType << ")";
    }
    return out.str();
}

// A binding compared field by field: the kinds' used fields and the kinds
// themselves, so that "none" entries compare too.
struct PadEntry {
    GIControl mControl;
    SDLGCControl mDevice;

    bool operator==(const PadEntry& o) const
    {
        return mControl.mType == o.mControl.mType && mControl == o.mControl && mDevice.mType == o.mDevice.mType &&
               (mDevice == o.mDevice || mDevice.mType > 2);
    }
};
using PadList = std::vector<PadEntry>;

inline std::ostream& operator<<(std::ostream& out, const PadEntry& e)
{
    return out << "{" << Describe(e.mControl) << " -> " << Describe(e.mDevice) << "}";
}

inline Input::PadMapping Make(const PadList& list)
{
    Input::PadMapping mapping;
    for (const PadEntry& e : list) mapping.mMappings.push_back({e.mControl, e.mDevice});
    return mapping;
}

inline PadList ToList(const Input::PadMapping& mapping)
{
    PadList list;
    for (const auto& b : mapping.mMappings) list.push_back({b.mControl, b.mDevice});
    return list;
}

inline PadList Without(PadList list, const GIControl& control)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->mControl == control) {
            list.erase(it);
            break;
        }
    }
    return list;
}

// The pad's default bindings in the order in which a pad adds them.
inline PadList PadDefaults()
{
    return {
        {Analog(0), Thumb(0, true)}, {Analog(1), Thumb(1, true)}, {Analog(2), Thumb(2, true)},
        {Analog(3), Thumb(3, true)}, {Digital(2), Button(2)},     {Digital(1), Button(0)},
        {Digital(3), Button(1)},     {Digital(0), Button(3)},     {Digital(4), Button(9)},
        {Digital(6), Button(10)},    {Digital(5), Trigger(0)},    {Digital(7), Trigger(1)},
        {Digital(12), Button(4)},    {Digital(13), Button(6)},    {Digital(14), Button(7)},
        {Digital(15), Button(8)},    {Digital(8), Button(11)},    {Digital(11), Button(14)},
        {Digital(9), Button(12)},    {Digital(10), Button(13)},
    };
}

}  // namespace input_test
