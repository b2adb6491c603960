#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/input/gi_control.h"

namespace Input {

// An ordered list of bindings of game controls G to device controls D.
// Bindings are replaced, never duplicated: a game control is bound at most
// once (counting overlaps) and a device control drives at most one game
// control. G needs `Overlaps`, D needs `operator==` and `DisplayString()`.
// Splitting and merging stick bindings needs a pad control D with a stick
// direction (`mType`, `mThumb.mAxis`, `mThumb.mPositive`, `Opposite()`).
template <class G, class D>
class ControlMapping {
public:
    struct Binding {
        G mControl;
        D mDevice;
    };
    using List = std::vector<Binding>;

    // Drops the first binding that overlaps `control` and the first that uses
    // `device`, then appends the pair unless one of either still remains.
    void AddMapping(const G& control, const D& device)
    {
        RemoveFirst([&](const Binding& b) { return b.mControl.Overlaps(control); });
        RemoveFirst([&](const Binding& b) { return b.mDevice == device; });
        if (IsTaken(control, device)) return;
        mMappings.push_back(Binding{control, device});
    }

    // Appends the pair unless a binding already overlaps `control` or uses
    // `device` (the rule for loaded and carried-over bindings).
    bool AppendIfFree(const G& control, const D& device)
    {
        if (IsTaken(control, device)) return false;
        mMappings.push_back(Binding{control, device});
        return true;
    }

    bool IsTaken(const G& control, const D& device) const
    {
        for (const Binding& b : mMappings) {
            if (b.mControl.Overlaps(control) || b.mDevice == device) return true;
        }
        return false;
    }

    // Removes the first binding that overlaps `control`.
    bool ClearMappedControl(const G& control)
    {
        return RemoveFirst([&](const Binding& b) { return b.mControl.Overlaps(control); });
    }

    // The first binding that overlaps `control`, or null.
    const Binding* FindMapping(const G& control) const
    {
        for (const Binding& b : mMappings) {
            if (b.mControl.Overlaps(control)) return &b;
        }
        return nullptr;
    }

    std::string GetMappedControlString(const G& control) const
    {
        const Binding* b = FindMapping(control);
        return b ? b->mDevice.DisplayString() : std::string();
    }

    // Turns every stick binding of an analogue channel 0-3 into its two
    // direction bindings, so each direction shows and rebinds on its own.
    void SplitAnalogIntoDirectionals()
    {
        ControlMapping split;
        for (const Binding& b : mMappings) {
            if (b.mControl.mType == GIControl::GI_Analog && b.mDevice.mType == D::kThumb) {
                const auto channel = static_cast<unsigned>(b.mControl.mAnalogChannel);
                if (channel <= 3) {
                    const int index = static_cast<int>(channel / 2);
                    const bool horizontal = channel % 2 == 0;
                    const int negativeFlag = horizontal ? DIR_Left : DIR_Down;
                    const int positiveFlag = horizontal ? DIR_Right : DIR_Up;
                    split.AddMapping(GIControl::Directional(index, negativeFlag), b.mDevice.Opposite());
                    split.AddMapping(GIControl::Directional(index, positiveFlag), b.mDevice);
                    continue;
                }
                if (channel > 5) continue;
            }
            split.AppendIfFree(b.mControl, b.mDevice);
        }
        mMappings.swap(split.mMappings);
    }

    // Joins two opposite direction bindings on one stick axis back into the
    // analogue binding, in the order of their right or up halves.
    void MergeDirectionalsIntoAnalog()
    {
        ControlMapping merged;
        for (const Binding& m : mMappings) {
            const Binding* partner = FindPartner(m);
            if (!partner) {
                merged.AppendIfFree(m.mControl, m.mDevice);
                continue;
            }
            const int index = m.mControl.mDirectional.mIndex;
            const int flags = m.mControl.mDirectional.mFlags;
            if (flags & DIR_Right)
                merged.AddMapping(GIControl::Analog(2 * index), m.mDevice);
            else if (flags & DIR_Up)
                merged.AddMapping(GIControl::Analog(2 * index + 1), m.mDevice);
            // The left or down half: its partner brings the pair in.
        }
        mMappings.swap(merged.mMappings);
    }

    void Clear() { mMappings.clear(); }
    std::size_t Size() const { return mMappings.size(); }
    const List& GetMappings() const { return mMappings; }

    List mMappings;

private:
    template <class Pred>
    bool RemoveFirst(Pred pred)
    {
        for (auto it = mMappings.begin(); it != mMappings.end(); ++it) {
            if (pred(*it)) {
                mMappings.erase(it);
                return true;
            }
        }
        return false;
    }

    const Binding* FindPartner(const Binding& m) const
    {
        if (m.mControl.mType != GIControl::GI_Directional || m.mDevice.mType != D::kThumb) return nullptr;
        for (const Binding& p : mMappings) {
            if (p.mControl.mType != GIControl::GI_Directional || p.mDevice.mType != D::kThumb) continue;
            if (p.mControl.mDirectional.mIndex != m.mControl.mDirectional.mIndex) continue;
            const int both = p.mControl.mDirectional.mFlags | m.mControl.mDirectional.mFlags;
            if (both != (DIR_Left | DIR_Right) && both != (DIR_Up | DIR_Down)) continue;
            if (p.mDevice.mThumb.mAxis == m.mDevice.mThumb.mAxis &&
                p.mDevice.mThumb.mPositive != m.mDevice.mThumb.mPositive)
                return &p;
        }
        return nullptr;
    }
};

}  // namespace Input
