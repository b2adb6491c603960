#include "movieplayer/loader/edit_text_def.h"

#include <string>

#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/stream.h"

void GMvEditTextCharacterDef::InitEmptyTextDef()
{
    Flags |= Flags_EmptyTextDef;
    Color = GColor(0, 0, 0, 255);
    TextHeight = 12.0f * 20.0f;
    Flags |= Flags_ReadOnly | Flags_Selectable | Flags_UseDeviceFont | Flags_AdvancedAntiAliasing;
}

namespace {

// A zero-terminated string that must end inside the tag; false when the tag
// ends first.
bool ReadTagString(GMvStream* stream, GString* out)
{
    std::string bytes;
    for (;;) {
        if (stream->GetTagBytesLeft() == 0) return false;
        const uint8_t c = stream->ReadU8();
        if (c == 0) break;
        bytes.push_back(char(c));
    }
    out->AssignString(bytes.data(), unsigned(bytes.size()));
    return true;
}

}  // namespace

bool GMvEditTextCharacterDef::Read(GMvLoadProcess* process, int)
{
    GMvStream* stream = process->GetStream();
    auto cut = [process](const char* what) {
        process->LogError("Error: DefineEditText tag is cut short in its %s\n", what);
        return false;
    };

    // The rectangle: a 5-bit width, then four fields of that width.
    if (stream->GetTagBytesLeft() < 1) return cut("bounds");
    stream->Align();
    const int bits = int(stream->ReadUInt(5));
    // The first byte is already taken; the rest of the record must be here.
    const unsigned rectBytes = unsigned(5 + 4 * bits + 7) / 8;
    if (stream->GetTagBytesLeft() + 1 < rectBytes) return cut("bounds");
    const int32_t xMin = stream->ReadSInt(bits);
    const int32_t xMax = stream->ReadSInt(bits);
    const int32_t yMin = stream->ReadSInt(bits);
    const int32_t yMax = stream->ReadSInt(bits);
    TextRect = GRect<float>(float(xMin), float(yMin), float(xMax), float(yMax));

    if (stream->GetTagBytesLeft() < 2) return cut("flags");
    stream->Align();
    const bool hasText = stream->ReadUInt1();
    SetFlag(Flags_WordWrap, stream->ReadUInt1());
    SetFlag(Flags_Multiline, stream->ReadUInt1());
    SetFlag(Flags_Password, stream->ReadUInt1());
    SetFlag(Flags_ReadOnly, stream->ReadUInt1());
    const bool hasColor = stream->ReadUInt1();
    const bool hasMaxLength = stream->ReadUInt1();
    const bool hasFont = stream->ReadUInt1();
    stream->ReadUInt1();  // a font class: no class string follows in this player
    SetFlag(Flags_AutoSize, stream->ReadUInt1());
    const bool hasLayout = stream->ReadUInt1();
    SetFlag(Flags_Selectable, !stream->ReadUInt1());
    SetFlag(Flags_Border, stream->ReadUInt1());
    stream->ReadUInt1();  // was static
    SetFlag(Flags_Html, stream->ReadUInt1());
    SetFlag(Flags_UseDeviceFont, !stream->ReadUInt1());

    if (hasFont) {
        if (stream->GetTagBytesLeft() < 4) return cut("font");
        FontId = stream->ReadU16();
        TextHeight = float(stream->ReadU16());
        // A missing font is the field's to report when it builds its formats.
        GMvResourceHandle handle;
        if (process->GetLoadTaskData()->GetResourceHandle(&handle, FontId)) pFont = handle;
    }
    if (hasColor) {
        if (stream->GetTagBytesLeft() < 4) return cut("colour");
        const unsigned r = stream->ReadU8();
        const unsigned g = stream->ReadU8();
        const unsigned b = stream->ReadU8();
        const unsigned a = stream->ReadU8();
        Color = GColor(r, g, b, a);
    }
    if (hasMaxLength) {
        if (stream->GetTagBytesLeft() < 2) return cut("maximum length");
        MaxLength = stream->ReadU16();
    }
    if (hasLayout) {
        if (stream->GetTagBytesLeft() < 9) return cut("layout");
        SetFlag(Flags_HasLayout);
        Alignment = stream->ReadU8();
        LeftMargin = float(stream->ReadU16());
        RightMargin = float(stream->ReadU16());
        Indent = float(stream->ReadS16());
        Leading = float(stream->ReadS16());
    }
    if (!ReadTagString(stream, &VariableName)) return cut("variable name");
    if (hasText && !ReadTagString(stream, &DefaultText)) return cut("initial text");
    return true;
}
