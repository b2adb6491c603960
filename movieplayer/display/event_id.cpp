#include "movieplayer/display/event_id.h"

namespace {

// Index 0 is no event; clip-event bit b names entry b + 1, and the codes
// above the bits continue the list from entry 20.
const char* const kEventHandlerNames[] = {
    nullptr,       "onLoad",           "onEnterFrame", "onUnload",    "onMouseMove",    "onMouseDown",
    "onMouseUp",   "onKeyDown",        "onKeyUp",      "onData",      "@initialize@",   "onPress",
    "onRelease",   "onReleaseOutside", "onRollOver",   "onRollOut",   "onDragOver",     "onDragOut",
    "@keyPress@",  "onConstruct",      "onLoadStart",  "onLoadError", "onLoadProgress", "onLoadInit",
    "onSockClose", "onSockConnect",    "onSockData",   "onSockXML",   "onXMLLoad",      "onXMLData",
};
constexpr uint32_t kEventHandlerNameCount = sizeof(kEventHandlerNames) / sizeof(kEventHandlerNames[0]);
constexpr uint32_t kFirstCodeAboveBits = 0x7FFEC;  // Event_LoadStart lands on entry 20

}  // namespace

const char* GMvEventId::GetFunctionNameText() const
{
    uint32_t index = 0;
    if (Id != Event_Invalid && Id <= Event_LastClipEvent) {
        uint32_t bit = 0;
        for (uint32_t code = Id; code > 1; code >>= 1) ++bit;
        index = bit + 1;
    } else if (Id > Event_LastClipEvent) {
        index = Id - kFirstCodeAboveBits;  // wraps far past the list below it
    }
    if (index == 0 || index >= kEventHandlerNameCount) return "<unknown>";
    return kEventHandlerNames[index];
}

uint8_t GMvEventId::ConvertToButtonKeyCode() const
{
    struct KeyMap {
        int16_t Key;
        uint8_t Button;
    };
    // left, right, home, end, insert, delete, backspace, enter, up, down,
    // page up, page down, tab, escape
    static const KeyMap kKeys[] = {{37, 1},  {39, 2},  {36, 3},  {35, 4},  {45, 5},  {46, 6}, {8, 8},
                                   {13, 13}, {38, 14}, {40, 15}, {33, 16}, {34, 17}, {9, 18}, {27, 19}};
    for (const KeyMap& k : kKeys)
        if (k.Key == KeyCode) return k.Button;
    // Codes past 127 match no condition, which is right: masking them would
    // make them other keys.
    return AsciiCode >= 32 ? AsciiCode : 0;
}
