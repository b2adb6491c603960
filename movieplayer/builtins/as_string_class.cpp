#include "movieplayer/builtins/as_string_class.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/script/as_saturate.h"
#include "movieplayer/script/as_string_manager.h"

const GASNameFunction GAS_StringFunctionTable[] = {
    {"charAt", GASStringProto::CharAt},
    {"charCodeAt", GASStringProto::CharCodeAt},
    {"concat", GASStringProto::Concat},
    {"indexOf", GASStringProto::IndexOf},
    {"lastIndexOf", GASStringProto::LastIndexOf},
    {"localeCompare", GASStringProto::LocaleCompare},
    {"slice", GASStringProto::Slice},
    {"split", GASStringProto::Split},
    {"substr", GASStringProto::Substr},
    {"substring", GASStringProto::Substring},
    {"toLowerCase", GASStringProto::ToLowerCase},
    {"toString", GASStringProto::ToStringMethod},
    {"toUpperCase", GASStringProto::ToUpperCase},
    {"valueOf", GASStringProto::ValueOf},
    {nullptr, nullptr},
};

const GASNameFunction GASStringCtorFunction::StaticFunctionTable[] = {
    {"fromCharCode", GASStringCtorFunction::FromCharCode},
    {nullptr, nullptr},
};

namespace {

// The default last start of lastIndexOf.
constexpr int StringLastIndexDefault = 0x7FFFFFF;
// The default limit of split.
constexpr int StringSplitNoLimit = 0x3FFFFFFF;

GASStringManager* StringManagerOf(const GASFnCall& fn)
{
    return fn.Env->GetGC()->GetStringManager();
}

const GASValue* StringArg(const GASFnCall& fn, int i)
{
    return i < fn.NArgs ? fn.Arg(i) : nullptr;
}

// Version 5 movies have rules of their own for the String methods.
bool StringVersion5(const GASFnCall& fn)
{
    return fn.Env && fn.Env->GetVersion() <= 5;
}

// Argument i truncated to 32 bits (NaN and out of range: INT32_MIN; in
// version 5 wrapped, NaN 0); def when missing.
int StringArgInt(const GASFnCall& fn, int i, int def)
{
    const GASValue* v = StringArg(fn, i);
    if (!v) return def;
    return StringVersion5(fn) ? v->ToInt32(fn.Env) : GASDoubleToInt32(v->ToNumber(fn.Env));
}

// A count or an end: in version 5 an explicit undefined counts as left out.
const GASValue* StringLimitArg(const GASFnCall& fn, int i)
{
    const GASValue* v = StringArg(fn, i);
    return v && v->IsUndefined() && StringVersion5(fn) ? nullptr : v;
}

// Version 5 answers undefined to a call without any argument.
bool StringNoArgsUndefined(const GASFnCall& fn)
{
    return fn.NArgs <= 0 && StringVersion5(fn);
}

// The text to find: in version 5 undefined is the empty text.
GASString StringTextArg(const GASFnCall& fn, const GASValue& v)
{
    if (v.IsUndefined() && StringVersion5(fn)) return fn.Env->GetBuiltin(GASBuiltin_Empty);
    return v.ToStringImpl(fn.Env, -1, false);
}

int StringClampInt(int64_t v)
{
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return int(v);
}

// The object's string, after the this check (logged on failure).
const GASString* StringSelf(const GASFnCall& fn)
{
    GASObject* self = fn.ThisAs(GASObjectInterface::Object_String);
    if (!self) {
        fn.ThisPtrError("String", nullptr, 0);
        return nullptr;
    }
    return &static_cast<GASStringObject*>(self)->GetString();
}

// Where decoding of a string ends: its size, or an embedded zero byte
// before it, as the decoder reads text.
const char* StringTextEnd(const GASString& s)
{
    const char* p = s.ToCStr();
    const void* zero = std::memchr(p, 0, s.GetSize());
    return zero ? static_cast<const char*>(zero) : p + s.GetSize();
}

uint32_t StringNextChar(const char** p, const char* end)
{
    return GUTF8Util::DecodeNextCharBounded(p, end);
}

// An ASCII byte is always a character of its own to the decoder, so a
// separator of ASCII bytes is found by a plain byte search.
bool StringIsAscii(const char* p, const char* end)
{
    for (; p < end; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80) return false;
    return true;
}

// A needle's characters (or bytes) and their failure table, in the movie's
// heap: a search with it reads each character of the text once, where
// trying a match at every character took the text's length times the
// needle's. The running script pays for what a search walks and stops it
// once its budget is spent.
class StringNeedle {
public:
    // Characters decoded from [p, end) up to a zero; bytes when asBytes.
    StringNeedle(GASStringManager* strings, const char* p, const char* end, bool asBytes)
        : pStrings(strings), Bytes(asBytes)
    {
        const size_t most = size_t(end - p);
        const uint64_t bytes = uint64_t(most) * 3 * sizeof(uint32_t);
        GASExecutionGuard* guard = strings->GetExecutionGuard();
        if (most == 0 || bytes >= 0xFFFFFFFFu || (guard && !guard->AllowsBlock(bytes))) return;
        pUnits = most <= InlineLength
                     ? Inline
                     : static_cast<uint32_t*>(strings->GetHeap()->Alloc(unsigned(bytes)));
        if (!pUnits) return;
        pFail = pUnits + most;
        pStarts = pFail + most;
        while (Length < most) {
            const uint32_t c = Next(&p, end);
            if (c == 0) break;
            pUnits[Length++] = c;
        }
        pFail[0] = 0;
        for (unsigned i = 1, k = 0; i < Length; ++i) {
            while (k > 0 && pUnits[i] != pUnits[k]) k = pFail[k - 1];
            if (pUnits[i] == pUnits[k]) ++k;
            pFail[i] = k;
        }
        strings->PayForWalk(uint64_t(Length) * 2 * GASStringManager::BytesPerWalkUnit);
    }
    ~StringNeedle()
    {
        if (pUnits && pUnits != Inline) GMemoryHeap::Free(pUnits);
    }
    StringNeedle(const StringNeedle&) = delete;
    StringNeedle& operator=(const StringNeedle&) = delete;

    bool IsReady() const { return pUnits && Length > 0; }
    unsigned GetLength() const { return Length; }
    uint32_t Next(const char** p, const char* end) const
    {
        if (!Bytes) return StringNextChar(p, end);
        if (*p >= end || **p == 0) return 0;
        return static_cast<unsigned char>(*(*p)++);
    }
    // Feeds the text's next character, which began at offset; true when
    // the needle ends with it (MatchStart() then tells where it began).
    bool Step(uint32_t c, uint32_t offset)
    {
        pStarts[Walked++ % Length] = offset;
        while (State > 0 && pUnits[State] != c) State = pFail[State - 1];
        if (pUnits[State] == c) ++State;
        if (State < Length) return false;
        State = pFail[Length - 1];
        return true;
    }
    uint32_t MatchStart() const { return pStarts[(Walked - Length) % Length]; }
    // Forgets a partial match: the next match starts afresh.
    void Restart() { State = 0; }
    // Pays for the characters walked since the last call; true when the
    // script's budget is spent and the search should end.
    bool PayAndCheck()
    {
        // A search step is a work unit of its own.
        pStrings->PayForWalk((Walked - PaidWalk) * GASStringManager::BytesPerWalkUnit);
        PaidWalk = Walked;
        const GASExecutionGuard* guard = pStrings->GetExecutionGuard();
        return guard && guard->IsSpent();
    }
    uint64_t GetWalked() const { return Walked; }

    // Characters fed between payments.
    static constexpr uint64_t PayEvery = 1u << 16;

private:
    // Short needles, the common case, need no block of their own.
    static constexpr size_t InlineLength = 16;
    uint32_t Inline[InlineLength * 3];
    GASStringManager* pStrings;
    uint32_t* pUnits = nullptr;
    uint32_t* pFail = nullptr;
    uint32_t* pStarts = nullptr;
    unsigned Length = 0;
    unsigned State = 0;
    uint64_t Walked = 0;
    uint64_t PaidWalk = 0;
    bool Bytes;
};

// Where t first occurs in s at a character index of from or later; -1 when
// nowhere (or when the script's budget ends the search).
int StringIndexOf(const GASString& s, const GASString& t, int from)
{
    if (t.IsEmpty()) return 0;
    StringNeedle needle(s.GetManager(), t.ToCStr(), StringTextEnd(t), false);
    if (!needle.IsReady()) return -1;
    const char* base = s.ToCStr();
    const char* p = base;
    const char* end = StringTextEnd(s);
    int found = -1;
    for (int i = 0;; ++i) {
        const char* at = p;
        const uint32_t c = StringNextChar(&p, end);
        if (c == 0) break;
        if (i < from) continue;
        if (needle.Step(c, uint32_t(at - base))) {
            found = i - int(needle.GetLength()) + 1;
            break;
        }
        if (needle.GetWalked() % StringNeedle::PayEvery == 0 && needle.PayAndCheck()) break;
    }
    needle.PayAndCheck();
    return found;
}

// Where t last occurs in s at a character index of last or earlier.
int StringLastIndexOf(const GASString& s, const GASString& t, int last)
{
    if (t.IsEmpty()) return int(s.GetLength());
    StringNeedle needle(s.GetManager(), t.ToCStr(), StringTextEnd(t), false);
    if (!needle.IsReady()) return -1;
    const char* base = s.ToCStr();
    const char* p = base;
    const char* end = StringTextEnd(s);
    const int64_t length = needle.GetLength();
    int found = -1;
    // A match ending at i starts at i - length + 1: none past last can count.
    for (int64_t i = 0; i - length + 1 <= last; ++i) {
        const char* at = p;
        const uint32_t c = StringNextChar(&p, end);
        if (c == 0) break;
        if (needle.Step(c, uint32_t(at - base))) found = int(i - length + 1);
        if (needle.GetWalked() % StringNeedle::PayEvery == 0 && needle.PayAndCheck()) break;
    }
    needle.PayAndCheck();
    return found;
}

// The pieces of [p, end) between matches of a non-empty separator, in
// order, at most limit of them: onPiece(begin, end) for each, until it
// answers false. A match attempt starts at each character in turn; after a
// match the next piece starts behind it.
template <class OnPiece>
void StringSplitScan(GASStringManager* strings, const char* p, const char* end, const char* sep, const char* sepEnd,
                     int limit, const OnPiece& onPiece)
{
    int count = 0;
    const char* const start = p;
    const char* piece = p;
    const bool ascii = StringIsAscii(sep, sepEnd);
    if (ascii && sepEnd - sep == 1) {
        for (;;) {
            const void* hit = std::memchr(p, sep[0], size_t(end - p));
            if (!hit) break;
            const char* at = static_cast<const char*>(hit);
            if (count >= limit || !onPiece(piece, at)) {
                strings->PayForWalk(uint64_t(at - start));
                return;
            }
            ++count;
            p = piece = at + 1;
        }
        strings->PayForWalk(uint64_t(end - start));
    } else {
        StringNeedle needle(strings, sep, sepEnd, ascii);
        if (!needle.IsReady()) return;
        const char* base = p;
        bool stopped = false;
        while (p < end && !stopped) {
            const char* at = p;
            const uint32_t c = needle.Next(&p, end);
            if (c == 0) break;
            if (needle.Step(c, uint32_t(at - base))) {
                // Matches do not overlap: the next starts behind this one.
                needle.Restart();
                if (count >= limit || !onPiece(piece, base + needle.MatchStart())) {
                    stopped = true;
                    break;
                }
                ++count;
                piece = p;
            }
            if (needle.GetWalked() % StringNeedle::PayEvery == 0 && needle.PayAndCheck()) stopped = true;
        }
        needle.PayAndCheck();
        if (stopped) return;
    }
    // The rest: empty when the text ended with a separator.
    if (count < limit) onPiece(piece, end);
}

}  // namespace

// ---------------------------------------------------------------------------
// Instances

GASStringObject::GASStringObject(GASEnvironment* env) : GASObject(env), Value(env->GetBuiltin(GASBuiltin_Empty))
{
    CommonInit(env);
}

GASStringObject::GASStringObject(GASEnvironment* env, const GASString& value) : GASObject(env), Value(value)
{
    CommonInit(env);
}

GASStringObject::GASStringObject(GASStringContext* sc) : GASObject(sc), Value(sc->GetEmptyString()) {}

void GASStringObject::CommonInit(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    if (gc) Set__proto__(env->GetSC(), gc->GetPrototype(GASBuiltin_String));
}

void GASStringObject::SetValue(GASEnvironment* env, const GASValue& v)
{
    const GASString text = v.ToStringImpl(env, -1, false);
    Value = env->CreateString(text.ToCStr());
}

bool GASStringObject::GetMemberRaw(GASStringContext* sc, const GASString& name, GASValue* out)
{
    if (!IsBuiltinName(sc, name, GASBuiltin_length, false)) return GASObject::GetMemberRaw(sc, name, out);
    GASValue stored;
    if (GASObject::GetMemberRaw(sc, name, &stored) && stored.GetType() != GASValue::UNSET) {
        if (out) *out = stored;
        return true;
    }
    if (out) out->SetInt(int(Value.GetLength()));
    return true;
}

void GASStringObject::Finalize_GC()
{
    Value.Clear();
    GASObject::Finalize_GC();
}

// ---------------------------------------------------------------------------
// Prototype and its methods

GASStringProto::GASStringProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASStringObject>(sc, prototype, constructor)
{
    InitFunctionMembers(sc, GAS_StringFunctionTable, GASPropFlags::PropFlag_DontEnum);
    if (GASGlobalContext* gc = sc->GetGC()) Value = gc->GetBuiltin(GASBuiltin_typeObject_);
}

GASString GASStringProto::StringSubstring(const GASString& text, int start, int length)
{
    return text.SubstringOfLength(start, length);
}

GASString GASStringProto::CreateStringFromCStr(GASStringContext* sc, const char* begin, const char* end)
{
    if (!begin) return sc->GetEmptyString();
    const size_t length = end ? (end > begin ? size_t(end - begin) : 0) : std::strlen(begin);
    if (length == 0) return sc->GetEmptyString();
    return sc->CreateString(begin, unsigned(length));
}

GPtr<GASArrayObject> GASStringProto::StringSplit(GASEnvironment* env, const GASString& text, const char* separator,
                                                 int limit)
{
    GASGlobalContext* gc = env->GetGC();
    GPtr<GASArrayObject> array =
        GPtr<GASArrayObject>::Adopt(gc ? new (gc->GetHeap()) GASArrayObject(env) : new GASArrayObject(env));
    if (!array) return array;
    if (limit < 0) limit = 0;
    if (!separator) {
        array->PushBack(GASValue(text));
        return array;
    }
    GASStringContext* sc = env->GetSC();
    const char* p = text.ToCStr();
    const char* end = StringTextEnd(text);
    const char* sepEnd = separator + std::strlen(separator);
    int count = 0;
    if (separator == sepEnd) {
        // Every character on its own, re-encoded.
        while (count < limit) {
            const uint32_t c = StringNextChar(&p, end);
            if (c == 0) break;
            char bytes[8];
            int used = 0;
            GUTF8Util::EncodeChar(bytes, &used, c);
            if (!array->PushBack(GASValue(sc->CreateString(bytes, unsigned(used))))) break;
            ++count;
        }
        return array;
    }
    // Counted first, so the array's slots are allocated once. A one-byte
    // separator is counted without the scan's calls.
    int pieces = 0;
    if (sepEnd - separator == 1 && static_cast<unsigned char>(separator[0]) < 0x80) {
        const int64_t matches = std::count(p, end, separator[0]);
        pieces = int(std::min<int64_t>(matches + 1, limit));
    } else {
        StringSplitScan(sc->GetGC()->GetStringManager(), p, end, separator, sepEnd, limit, [&](const char*, const char*) {
            ++pieces;
            return true;
        });
    }
    if (pieces > 0 && array->SetPieceText(text) && array->ReservePieces(pieces)) {
        // Stored as pieces of the text: each becomes a string when read.
        const char* base = text.ToCStr();
        int stored = 0;
        StringSplitScan(sc->GetGC()->GetStringManager(), p, end, separator, sepEnd, limit, [&](const char* from, const char* to) {
            array->PushPiece(unsigned(from - base), unsigned(to - from));
            return ++stored < pieces;
        });
        return array;
    }
    StringSplitScan(sc->GetGC()->GetStringManager(), p, end, separator, sepEnd, limit, [&](const char* from, const char* to) {
        return array->PushBack(GASValue(CreateStringFromCStr(sc, from, to)));
    });
    return array;
}

void GASStringProto::CharAt(const GASFnCall& fn)
{
    const GASString* s = StringSelf(fn);
    if (!s) return;
    // A finite index wraps to 32 bits in every version; later versions
    // read NaN and infinities as no index.
    int i = -1;
    if (const GASValue* arg = StringArg(fn, 0); arg && StringVersion5(fn)) {
        i = arg->ToInt32(fn.Env);
    } else if (arg) {
        const double d = arg->ToNumber(fn.Env);
        if (std::isfinite(d)) i = int32_t(uint32_t(uint64_t(GASDoubleToInt64(std::fmod(d, 4294967296.0)))));
    }
    const GASString empty = fn.Env->GetBuiltin(GASBuiltin_Empty);
    if (i < 0 || unsigned(i) >= s->GetLength()) {
        fn.Result->SetString(empty);
        return;
    }
    fn.Result->SetString(s->Substring(i, i + 1));
}

void GASStringProto::CharCodeAt(const GASFnCall& fn)
{
    const GASString* s = StringSelf(fn);
    if (!s) return;
    // No index reads the first character.
    const int i = StringArgInt(fn, 0, 0);
    if (i < 0 || unsigned(i) >= s->GetLength()) {
        // Version 5 answers 0 past the end where later versions have no
        // number; before the start no version has one.
        fn.Result->SetNumber(StringVersion5(fn) && i >= 0 ? 0.0 : std::numeric_limits<double>::quiet_NaN());
        return;
    }
    fn.Result->SetNumber(double(s->GetCharAt(unsigned(i))));
}

void GASStringProto::Concat(const GASFnCall& fn)
{
    const GASString* s = StringSelf(fn);
    if (!s) return;
    // Built and paid for in the movie's heap as it grows.
    GASStringBuilder text(StringManagerOf(fn));
    text.Append(*s);
    for (int i = 0; i < fn.NArgs && !text.IsRefused(); ++i) {
        const GASValue* v = fn.Arg(i);
        if (!v) continue;
        const GASString arg = StringTextArg(fn, *v);
        text.Append(arg.ToCStr(), std::strlen(arg.ToCStr()));
    }
    fn.Result->SetString(text.Finish());
}

void GASStringProto::IndexOf(const GASFnCall& fn)
{
    const GASString* s = StringSelf(fn);
    if (!s || StringNoArgsUndefined(fn)) return;
    const GASValue* t = StringArg(fn, 0);
    if (!t) {
        fn.Result->SetInt(-1);
        return;
    }
    const GASString text = StringTextArg(fn, *t);
    const int from = StringArgInt(fn, 1, 0);
    // Version 5 finds the empty text where the search starts, if that is
    // inside the text or at its end.
    if (text.IsEmpty() && StringVersion5(fn)) {
        fn.Result->SetInt(from <= 0 ? 0 : (unsigned(from) <= s->GetLength() ? from : -1));
        return;
    }
    fn.Result->SetInt(StringIndexOf(*s, text, from));
}

void GASStringProto::LastIndexOf(const GASFnCall& fn)
{
    const GASString* s = StringSelf(fn);
    if (!s || StringNoArgsUndefined(fn)) return;
    const GASValue* t = StringArg(fn, 0);
    if (!t) {
        fn.Result->SetInt(-1);
        return;
    }
    const GASString text = StringTextArg(fn, *t);
    const int last = StringLimitArg(fn, 1) ? StringArgInt(fn, 1, 0) : StringLastIndexDefault;
    // Version 5 finds the empty text at the last start allowed, the text's
    // end at most.
    if (text.IsEmpty() && StringVersion5(fn)) {
        const int length = int(s->GetLength());
        fn.Result->SetInt(last < 0 ? -1 : std::min(last, length));
        return;
    }
    fn.Result->SetInt(StringLastIndexOf(*s, text, last));
}

void GASStringProto::LocaleCompare(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    GASGlobalContext* gc = fn.Env ? fn.Env->GetGC() : nullptr;
    if (!gc || gc->GetExtensionsState() != GASGlobalContext::Extensions_On) return;
    const GASValue* other = StringArg(fn, 0);
    if (!other) return;
    const GASString* s = StringSelf(fn);
    if (!s) return;
    const GASValue* ignoreCase = StringArg(fn, 1);
    const bool caseSensitive = ignoreCase ? !ignoreCase->ToBool(fn.Env) : true;
    const GASString text = other->ToStringImpl(fn.Env, -1, false);
    // Bounded by the other text's bytes: a character count would cut a
    // text with multi-byte characters short.
    fn.Result->SetNumber(double(s->LocaleCompare_CaseCheck(text.ToCStr(), text.GetSize(), caseSensitive)));
}

void GASStringProto::Slice(const GASFnCall& fn)
{
    const GASString* s = StringSelf(fn);
    if (!s || StringNoArgsUndefined(fn)) return;
    const int64_t size = s->GetLength();
    int64_t start = StringArgInt(fn, 0, 0);
    if (start < 0) start += size;
    int64_t length = -1;
    if (StringLimitArg(fn, 1)) {
        int64_t end = StringArgInt(fn, 1, 0);
        if (end < 0) end += size;
        if (end < start) {
            fn.Result->SetString(fn.Env->GetBuiltin(GASBuiltin_Empty));
            return;
        }
        length = end - start;
    }
    if (start < 0) start = 0;
    fn.Result->SetString(StringSubstring(*s, StringClampInt(start), StringClampInt(length)));
}

void GASStringProto::Split(const GASFnCall& fn)
{
    const GASString* s = StringSelf(fn);
    if (!s) return;
    const GASValue* sep = StringArg(fn, 0);
    GASString sepText = sep ? sep->ToStringImpl(fn.Env, -1, false) : fn.Env->GetBuiltin(GASBuiltin_Empty);
    const char* separator = sep ? sepText.ToCStr() : nullptr;
    if (StringVersion5(fn)) {
        // Version 5 splits at commas without a separator, and keeps the
        // text whole for an empty one.
        if (!sep || sep->IsUndefined())
            separator = ",";
        else if (sepText.IsEmpty())
            separator = nullptr;
    }
    int limit = StringLimitArg(fn, 1) ? StringArgInt(fn, 1, 0) : StringSplitNoLimit;
    if (limit < 0) limit = 0;
    GPtr<GASArrayObject> parts = StringSplit(fn.Env, *s, separator, limit);
    if (parts) fn.Result->SetAsObject(parts.GetPtr());
}

void GASStringProto::Substr(const GASFnCall& fn)
{
    const GASString* s = StringSelf(fn);
    if (!s || StringNoArgsUndefined(fn)) return;
    const int64_t size = s->GetLength();
    // A null or undefined start reads 0.
    const GASValue* startArg = StringArg(fn, 0);
    int64_t start = startArg && !startArg->IsNullish() ? StringArgInt(fn, 0, 0) : 0;
    if (start < 0) start += size;
    if (start < 0) start = 0;
    int64_t length = -1;
    if (StringLimitArg(fn, 1)) {
        length = StringArgInt(fn, 1, 0);
        // A negative length counts from the text's length, and a span that
        // reaches the end that way gives nothing ("abc".substr(1, -1) is "").
        if (length < 0) {
            length += size;
            if (start + length >= size) length = 0;
        }
        if (length <= 0) {
            fn.Result->SetString(fn.Env->GetBuiltin(GASBuiltin_Empty));
            return;
        }
    }
    fn.Result->SetString(StringSubstring(*s, StringClampInt(start), StringClampInt(length)));
}

void GASStringProto::Substring(const GASFnCall& fn)
{
    const GASString* s = StringSelf(fn);
    if (!s || StringNoArgsUndefined(fn)) return;
    int64_t start = StringArgInt(fn, 0, 0);
    if (!StringLimitArg(fn, 1)) {
        fn.Result->SetString(StringSubstring(*s, StringClampInt(start), -1));
        return;
    }
    int64_t end = StringArgInt(fn, 1, 0);
    if (end < start) {
        if (start >= int64_t(s->GetLength())) {
            fn.Result->SetString(fn.Env->GetBuiltin(GASBuiltin_Empty));
            return;
        }
        std::swap(start, end);
    }
    if (start < 0) start = 0;
    fn.Result->SetString(StringSubstring(*s, StringClampInt(start), StringClampInt(end - start)));
}

void GASStringProto::ToLowerCase(const GASFnCall& fn)
{
    if (const GASString* s = StringSelf(fn)) fn.Result->SetString(s->ToLower());
}

void GASStringProto::ToUpperCase(const GASFnCall& fn)
{
    if (const GASString* s = StringSelf(fn)) fn.Result->SetString(s->ToUpper());
}

void GASStringProto::ToStringMethod(const GASFnCall& fn)
{
    if (const GASString* s = StringSelf(fn)) fn.Result->SetString(*s);
}

void GASStringProto::ValueOf(const GASFnCall& fn)
{
    if (const GASString* s = StringSelf(fn)) fn.Result->SetString(*s);
}

// ---------------------------------------------------------------------------
// Constructor

GASStringCtorFunction::GASStringCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, GlobalCtor)
{
    ConstructsOnSuper = true;
    GASNameFunction::AddConstMembers(
        this, sc, StaticFunctionTable,
        GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete | GASPropFlags::PropFlag_ReadOnly);
}

GASObject* GASStringCtorFunction::CreateNewObject(GASEnvironment* env)
{
    return MakeInstance(env);
}

GASObject* GASStringCtorFunction::MakeInstance(GASEnvironment* env)
{
    // The text needs the environment's strings.
    if (!env) return nullptr;
    GASGlobalContext* gc = env->GetGC();
    GASStringObject* obj = gc ? new (gc->GetHeap()) GASStringObject(env) : new GASStringObject(env);
    // length answers from the text; for-in does not list it and delete
    // cannot take it (a value written over it stays).
    if (obj)
        obj->SetMemberRaw(env->GetSC(), env->GetBuiltin(GASBuiltin_length), GASValue::Unset(),
                          GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete);
    return obj;
}

void GASStringCtorFunction::GlobalCtor(const GASFnCall& fn)
{
    const GASValue* arg = StringArg(fn, 0);
    const GASValue empty(fn.Env->GetBuiltin(GASBuiltin_Empty));
    if (GASObject* self = fn.ConstructedThis(GASObjectInterface::Object_String, MakeInstance)) {
        const GASValue v = arg ? *arg : empty;
        self->SetValue(fn.Env, v);
        *fn.Result = v;
        return;
    }
    if (arg)
        fn.Result->SetString(arg->ToStringImpl(fn.Env, -1, false));
    else
        *fn.Result = empty;
}

void GASStringCtorFunction::FromCharCode(const GASFnCall& fn)
{
    GASStringBuilder text(StringManagerOf(fn));
    uint32_t high = 0;  // a high surrogate waiting for its low half
    for (int i = 0; i < fn.NArgs && !text.IsRefused(); ++i) {
        const GASValue* v = fn.Arg(i);
        const double d = v ? v->ToNumber(fn.Env) : std::numeric_limits<double>::quiet_NaN();
        // Each code is a 16-bit unit: the low 16 bits of the truncation.
        // NaN and values past 64 bits give nothing.
        const int64_t whole = GASDoubleToInt64(d);
        if (whole == std::numeric_limits<int64_t>::min()) continue;
        uint32_t code = uint32_t(uint64_t(whole)) & 0xFFFFu;
        // A surrogate pair is the one character it stands for; a lone half
        // reads as U+FFFD.
        if (high) {
            if (code >= 0xDC00u && code <= 0xDFFFu) code = 0x10000u + ((high - 0xD800u) << 10) + (code - 0xDC00u);
            else text.Append("\xEF\xBF\xBD", 3);
            high = 0;
        }
        if (code >= 0xD800u && code <= 0xDBFFu && i + 1 < fn.NArgs) {
            high = code;
            continue;
        }
        if (code >= 0xD800u && code <= 0xDFFFu) code = 0xFFFDu;
        char bytes[8];
        int used = 0;
        GUTF8Util::EncodeChar(bytes, &used, code);
        text.Append(bytes, size_t(used));
    }
    fn.Result->SetString(text.Finish());
}

GASFunctionRef GASStringCtorFunction::Register(GASGlobalContext* gc)
{
    if (!gc) return GASFunctionRef();
    GASStringContext sc(gc, 8);
    GMemoryHeap* heap = gc->GetHeap();
    GPtr<GASFunctionObject> ctor = GPtr<GASFunctionObject>::Adopt(new (heap) GASStringCtorFunction(&sc));
    if (!ctor) return GASFunctionRef();
    const GASFunctionRef ctorRef(ctor.GetPtr());
    GPtr<GASObject> proto =
        GPtr<GASObject>::Adopt(new (heap) GASStringProto(&sc, gc->GetPrototype(GASBuiltin_Object), ctorRef));
    if (!proto) return GASFunctionRef();
    gc->SetPrototype(GASBuiltin_String, proto.GetPtr());
    if (GASObject* global = gc->GetGlobal())
        global->SetMemberRaw(&sc, gc->GetBuiltin(GASBuiltin_String), GASValue(ctorRef));
    return ctorRef;
}
