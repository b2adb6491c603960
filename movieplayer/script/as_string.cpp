#include "movieplayer/script/as_string.h"

#include <cstring>
#include <string>

#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/script/as_string_manager.h"

namespace {

// Wide comparisons see every character at or above U+FFFF as U+FFFD.
uint32_t NextWideChar(const char** p, const char* end)
{
    const uint32_t c = GUTF8Util::DecodeNextCharBounded(p, end);
    return c >= 0xFFFF ? 0xFFFD : c;
}

// Scripts count text in 16-bit units: a character past U+FFFF is two, a
// pair of surrogates.
unsigned UnitsOf(uint32_t c)
{
    return c >= 0x10000 ? 2u : 1u;
}
uint32_t HighSurrogate(uint32_t c)
{
    return 0xD800u + (((c - 0x10000u) >> 10) & 0x3FFu);
}
uint32_t LowSurrogate(uint32_t c)
{
    return 0xDC00u + ((c - 0x10000u) & 0x3FFu);
}
const char* const ReplacementText = "\xEF\xBF\xBD";  // U+FFFD

bool IsAllAscii(const char* text, unsigned size)
{
    for (unsigned i = 0; i < size; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    return true;
}

uint32_t AsciiFoldedHash(const char* text, size_t length)
{
    uint32_t h = 5381;
    for (size_t i = length; i-- > 0;) {
        uint32_t c = static_cast<unsigned char>(text[i]);
        if (c - 'A' <= uint32_t('Z' - 'A')) c += 'a' - 'A';
        h = (h * 33u) ^ c;
    }
    return h;
}

// Names that differ only in case beyond ASCII ("\u00C4", "\u00E4") must land
// together too: the hash of the lower-case text. Out of line, so that the
// common ASCII name pays for no frame.
[[gnu::noinline]] int NonAsciiHash(const char* text, unsigned length)
{
    std::string lower;
    lower.reserve(length);
    const char* end = text + length;
    for (const char* p = text; p < end;) {
        if (*p == 0) {
            // The decoder stops at a zero byte: the rest as it stands.
            lower.append(p, size_t(end - p));
            break;
        }
        char bytes[8];
        int used = 0;
        GUTF8Util::EncodeChar(bytes, &used, GASLowerNameChar(GUTF8Util::DecodeNextCharBounded(&p, end)));
        lower.append(bytes, size_t(used));
    }
    return int(AsciiFoldedHash(lower.data(), lower.size()) & GASStringNode::HashMask);
}

}  // namespace

uint32_t GASLowerNameChar(uint32_t c)
{
    return G_NameLowerChar(c);
}

int GASString::HashFunction(const char* text, unsigned length)
{
    // The ASCII hash and the check that the text is ASCII in one pass.
    uint32_t h = 5381;
    uint32_t seen = 0;
    for (unsigned i = length; i-- > 0;) {
        uint32_t c = static_cast<unsigned char>(text[i]);
        seen |= c;
        if (c - 'A' <= uint32_t('Z' - 'A')) c += 'a' - 'A';
        h = (h * 33u) ^ c;
    }
    if (seen >= 0x80) [[unlikely]]
        return NonAsciiHash(text, length);
    return int(h & GASStringNode::HashMask);
}

uint32_t GASStringNode::ResolveHash() const
{
    // Nodes are shared by handles and never truly constant.
    auto* self = const_cast<GASStringNode*>(this);
    self->HashFlags = (HashFlags & ~(HashMask | Flag_HashPending)) | uint32_t(GASString::HashFunction(pData, Size));
    return HashFlags & HashMask;
}

GASString& GASString::operator=(const char* text)
{
    AssignNode(GetManager()->CreateStringNode(text));
    return *this;
}

unsigned GASString::GetLength() const
{
    GASStringNode* node = pNode;
    if (node->HashFlags & GASStringNode::Flag_LengthIsSize) return node->Size;
    GetManager()->PayForWalk(node->Size);
    const char* p = node->pData;
    const char* end = p + node->Size;
    unsigned length = 0;
    for (uint32_t c; (c = GUTF8Util::DecodeNextCharBounded(&p, end)) != 0;) length += UnitsOf(c);
    // Only pure ASCII takes the byte path: a stray byte of 0x80 or more is one
    // character too, but must read as U+FFFD, not as itself.
    if (length == node->Size && IsAllAscii(node->pData, node->Size))
        node->HashFlags |= GASStringNode::Flag_LengthIsSize;
    return length;
}

unsigned GASString::GetCharAt(unsigned index) const
{
    const GASStringNode* node = pNode;
    if (node->HashFlags & GASStringNode::Flag_LengthIsSize)
        return index < node->Size ? static_cast<unsigned char>(node->pData[index]) : 0;
    const char* p = node->pData;
    const char* end = p + node->Size;
    for (unsigned i = 0;;) {
        const uint32_t c = GUTF8Util::DecodeNextCharBounded(&p, end);
        if (c == 0) {
            GetManager()->PayForWalk(uint64_t(p - node->pData));
            return 0;
        }
        if (UnitsOf(c) == 2) {
            if (i == index || i + 1 == index) {
                GetManager()->PayForWalk(uint64_t(p - node->pData));
                return i == index ? HighSurrogate(c) : LowSurrogate(c);
            }
            i += 2;
            continue;
        }
        if (i == index) {
            GetManager()->PayForWalk(uint64_t(p - node->pData));
            return c;
        }
        ++i;
    }
}

GASString GASString::SubstringOfLength(int start, int length) const
{
    if (length == 0) return Substring(0, 0);
    if (start < 0) start = 0;
    const int64_t size = GetLength();
    if (start >= size) return Substring(0, 0);
    if (length < 0 || int64_t(start) + length > size) length = int(size - start);
    return Substring(start, start + length);
}

GASString GASString::Substring(int start, int end) const
{
    GASStringManager* manager = GetManager();
    if (start < 0) start = 0;
    if (end <= start) return GASString(manager->GetEmptyStringNode());
    const GASStringNode* node = pNode;
    const char* text = node->pData;
    if (node->HashFlags & GASStringNode::Flag_LengthIsSize) {
        if (unsigned(start) >= node->Size) return GASString(manager->GetEmptyStringNode());
        const unsigned stop = unsigned(end) < node->Size ? unsigned(end) : node->Size;
        return GASString(manager->CreateStringNode(text + start, stop - unsigned(start)));
    }
    const char* textEnd = text + node->Size;
    const char* p = text;
    const char* from = nullptr;
    // A cut through a character of two units leaves half of it, which a
    // text cannot hold: that half reads as U+FFFD.
    bool halfFirst = false, halfLast = false;
    for (int i = 0; i < end;) {
        const char* at = p;
        const uint32_t c = GUTF8Util::DecodeNextCharBounded(&p, textEnd);
        if (c == 0) {
            p = at;
            break;
        }
        const int units = int(UnitsOf(c));
        if (!from && i + units > start) {
            from = i < start ? p : at;
            halfFirst = i < start;
        }
        if (i + units > end) {
            p = at;
            halfLast = true;
            break;
        }
        i += units;
    }
    manager->PayForWalk(uint64_t(p - text));
    if (!from) return GASString(manager->GetEmptyStringNode());
    if (!halfFirst && !halfLast) {
        if (p <= from) return GASString(manager->GetEmptyStringNode());
        return GASString(manager->CreateStringNode(from, unsigned(p - from)));
    }
    std::string out;
    if (halfFirst) out += ReplacementText;
    if (p > from) out.append(from, size_t(p - from));
    if (halfLast) out += ReplacementText;
    return GASString(manager->CreateStringNode(out.data(), unsigned(out.size())));
}

GASString GASString::ToUpper() const
{
    return GASString(GetManager()->CreateCaseMappedNode(pNode->pData, pNode->Size, true));
}

GASString GASString::ToLower() const
{
    GASStringNode* lower = pNode->ResolveLowercase();
    return GASString(lower ? lower : GetManager()->GetEmptyStringNode());
}

GASString GASString::operator+(const GASString& other) const
{
    return GASString(GetManager()->CreateStringNode(ToCStr(), GetSize(), other.ToCStr(), other.GetSize()));
}

GASString GASString::operator+(const char* text) const
{
    // An impossible length is clamped so that the join fails as too long.
    const size_t length = text ? strlen(text) : 0;
    const unsigned clamped = length < 0xFFFFFFFFu ? unsigned(length) : 0xFFFFFFFFu;
    return GASString(GetManager()->CreateStringNode(ToCStr(), GetSize(), text, clamped));
}

GASString& GASString::operator+=(const GASString& other)
{
    return *this = *this + other;
}

GASString& GASString::operator+=(const char* text)
{
    return *this = *this + text;
}

GASString GASString::AppendChar(unsigned code) const
{
    char bytes[8];
    int used = 0;
    // Half of a two-unit character has no text of its own.
    GUTF8Util::EncodeChar(bytes, &used, code >= 0xD800 && code <= 0xDFFF ? 0xFFFDu : code);
    return GASString(GetManager()->CreateStringNode(ToCStr(), GetSize(), bytes, unsigned(used)));
}

void GASString::Clear()
{
    AssignNode(GetManager()->GetEmptyStringNode());
}

bool GASString::operator==(const char* text) const
{
    return strcmp(ToCStr(), text ? text : "") == 0;
}

int GASString::LocaleCompare_CaseCheck(const char* other, unsigned otherLength, bool caseSensitive) const
{
    // Both texts are walked as wide characters side by side: the same signs as
    // G_wcscmp and G_wcsicmp over fully decoded copies, without the copies.
    if (!other) other = "";
    if (otherLength == unsigned(-1)) otherLength = unsigned(strlen(other));
    const char* a = pNode->pData;
    const char* aEnd = a + pNode->Size;
    const char* b = other;
    const char* bEnd = other + otherLength;
    for (;;) {
        uint32_t x = NextWideChar(&a, aEnd), y = NextWideChar(&b, bEnd);
        if (!caseSensitive) {
            x = uint32_t(G_towlower(wchar_t(x)));
            y = uint32_t(G_towlower(wchar_t(y)));
        }
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}
