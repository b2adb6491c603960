// The text forms of host values.
#include "movieplayer/movie/gmv_value.h"

#include <cstring>

#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/script/as_number_util.h"

std::string GMvValue::ToString() const
{
    if ((Type & VTC_ConvertBit) || (Type & VTC_TypeMask) > VT_DisplayObject) return "<bad type>";
    switch (GetType()) {
    case VT_Undefined: return "undefined";
    case VT_Null: return "null";
    case VT_Boolean: return Value.BValue ? "true" : "false";
    case VT_Number: {
        char buffer[64];
        return GASNumberUtil::ToString(Value.NValue, buffer, sizeof buffer, 10);
    }
    case VT_String: return Value.pString ? Value.pString : "";
    case VT_StringW: {
        if (!Value.pStringW) return "";
        std::string out(size_t(GUTF8Util::GetEncodeStringSize(Value.pStringW)) + 1, '\0');
        out.resize(size_t(GUTF8Util::EncodeString(out.data(), Value.pStringW)));
        return out;
    }
    default: {
        std::string out;
        if (pObjectInterface) pObjectInterface->ToString(&out, *this);
        return out;
    }
    }
}

wchar_t* GMvValue::ToStringW(wchar_t* buffer, unsigned size) const
{
    if (!buffer || size == 0) return buffer;
    if (GetType() == VT_StringW && !(Type & VTC_ConvertBit)) {
        unsigned i = 0;
        for (const wchar_t* s = Value.pStringW; s && *s && i + 1 < size; ++s) buffer[i++] = *s;
        buffer[i] = 0;
        return buffer;
    }
    const std::string text = ToString();
    const char* cursor = text.c_str();
    const char* end = cursor + text.size();
    unsigned i = 0;
    while (cursor < end && i + 1 < size) {
        uint32_t code = GUTF8Util::DecodeNextCharBounded(&cursor, end);
        if (code > 0xFFFE) code = 0xFFFD;
        buffer[i++] = wchar_t(code);
    }
    buffer[i] = 0;
    return buffer;
}
