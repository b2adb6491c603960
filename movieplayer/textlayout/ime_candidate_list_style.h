#pragma once

// The look of the input method's candidate list: ten values and a mask of
// which of them a movie set. Values the mask leaves clear mean "as before".

#include <cstdint>

class GMvIMECandidateListStyle {
public:
    // The values in record order.
    enum Value : unsigned {
        TextColor = 0,
        BackgroundColor,
        IndexBackgroundColor,
        SelectedTextColor,
        SelectedTextBackgroundColor,
        SelectedIndexBackgroundColor,
        ReadingWindowTextColor,
        ReadingWindowBackgroundColor,
        FontSize,
        ReadingWindowFontSize,
        ValueCount
    };

    // The mask bit of each value. The font size's bit sits before the
    // reading window's colours although its value comes after them.
    static uint16_t MaskBit(Value v)
    {
        static constexpr uint16_t bits[ValueCount] = {0x0001, 0x0002, 0x0004, 0x0008, 0x0010,
                                                      0x0020, 0x0080, 0x0100, 0x0040, 0x0200};
        return v < ValueCount ? bits[v] : 0;
    }

    bool IsSet(Value v) const { return (Mask & MaskBit(v)) != 0; }
    uint32_t Get(Value v) const { return v < ValueCount ? Values[v] : 0; }
    void Set(Value v, uint32_t value)
    {
        if (v >= ValueCount) return;
        Values[v] = value;
        Mask = uint16_t(Mask | MaskBit(v));
    }
    uint16_t GetMask() const { return Mask; }
    void Clear() { Mask = 0; }

private:
    uint32_t Values[ValueCount] = {};
    uint16_t Mask = 0;
};
