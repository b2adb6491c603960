#pragma once

#include <cstdint>

#include "movieplayer/kernel/gcolor.h"
#include "movieplayer/kernel/gstring.h"
#include "movieplayer/loader/character_def.h"
#include "movieplayer/loader/movie_data_def.h"

class GMvLoadProcess;

// A text field's definition, read from a DefineEditText tag and shared,
// read-only, by every field placed from it. It lives with the loader because
// every movie's load data makes the empty one that scripts' fields use.
class GMvEditTextCharacterDef : public GMvCharacterDef {
public:
    enum FlagBits : uint16_t {
        Flags_WordWrap = 0x0001,
        Flags_Multiline = 0x0002,
        Flags_Password = 0x0004,
        Flags_ReadOnly = 0x0008,
        Flags_AutoSize = 0x0010,
        Flags_Selectable = 0x0020,
        Flags_Border = 0x0040,
        Flags_Html = 0x0080,
        Flags_UseDeviceFont = 0x0100,
        Flags_HasLayout = 0x0200,
        Flags_AdvancedAntiAliasing = 0x0400,
        Flags_EmptyTextDef = 0x0800,
    };
    // Alignment codes of the tag (not those of paragraph formats).
    enum AlignCode : uint32_t { Align_Left = 0, Align_Right = 1, Align_Center = 2, Align_Justify = 3 };

    unsigned GetResourceTypeCode() const override { return MakeTypeCode(RT_EditTextDef); }

    // The empty text definition: read-only, selectable, device-font black
    // 12 px text with no bounds, font, text or variable.
    void InitEmptyTextDef();
    // Reads the body of a DefineEditText tag after the character id. Every
    // read stays inside the tag: false (with one log line) when the body is
    // cut short, and the definition must then be dropped.
    bool Read(GMvLoadProcess* process, int tagType);

    bool IsFlag(uint16_t f) const { return (Flags & f) != 0; }
    void SetFlag(uint16_t f, bool on = true) { Flags = uint16_t(on ? (Flags | f) : (Flags & ~f)); }
    bool IsEmptyTextDef() const { return IsFlag(Flags_EmptyTextDef); }

    GMvResourceHandle pFont;
    uint32_t FontId = 0;
    GRect<float> TextRect = GRect<float>(0, 0, 0, 0);
    float TextHeight = 1.0f;
    GColor Color = GColor(0, 0, 0, 255);
    int32_t MaxLength = 0;
    float LeftMargin = 0;
    float RightMargin = 0;
    float Indent = 0;
    float Leading = 0;
    GString DefaultText;
    GString VariableName;
    uint16_t Flags = 0;
    uint32_t Alignment = Align_Left;
};
