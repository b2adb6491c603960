#include <string>

#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/script/as_builtin_names.h"
#include "movieplayer/script/as_object.h"
#include "movieplayer/script/as_string.h"

GASStringBuiltinManager* GASStringContext::GetBuiltinManager() const
{
    return pContext;
}

GASStringManager* GASStringContext::GetStringManager() const
{
    return pContext ? pContext->GetStringManager() : nullptr;
}

GASString GASStringContext::CreateConstString(const char* text) const
{
    return pContext->CreateConstString(text);
}

GASString GASStringContext::CreateString(const char* text) const
{
    return pContext->GetStringManager()->CreateString(text);
}

GASString GASStringContext::CreateString(const char* text, unsigned length) const
{
    return pContext->GetStringManager()->CreateString(text, length);
}

GASString GASStringContext::CreateCodeString(const char* text, unsigned length) const
{
    // Movies before version 6 wrote text in their 8-bit encoding: bytes that
    // are no UTF-8 are read as Latin-1.
    if (SWFVersion > 5 || GUTF8Util::IsValid(text, int(length))) return CreateString(text, length);
    std::string utf8;
    utf8.reserve(size_t(length) * 2);
    for (unsigned i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            utf8 += char(c);
        } else {
            utf8 += char(0xC0 | (c >> 6));
            utf8 += char(0x80 | (c & 0x3F));
        }
    }
    return CreateString(utf8.data(), unsigned(utf8.size()));
}

GASString GASStringContext::GetEmptyString() const
{
    return pContext->GetStringManager()->CreateEmptyString();
}

bool GASStringContext::CompareConstString_CaseCheck(const GASString& s, const char* text) const
{
    if (IsCaseSensitive()) return s == CreateConstString(text);
    return CompareConstString_CaseInsensitive(s, text);
}

bool GASStringContext::CompareConstString_CaseInsensitive(const GASString& s, const char* text) const
{
    const GASString other = CreateConstString(text);
    const GASStringNode* a = s.GetLowercaseNode();
    const GASStringNode* b = other.GetLowercaseNode();
    if (a && b) return a == b;
    // A twin that could not be made (no memory) must not make two texts equal.
    return s.LocaleCompare_CaseCheck(other.ToCStr(), other.GetSize(), false) == 0;
}

void GASStringContext::InvalidateOptAdvanceList() const
{
    if (pContext) pContext->InvalidateOptAdvanceList();
}
