#include "movieplayer/builtins/as_string_class.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/script/as_saturate.h"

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
    if (!fn.CheckThisPtr(GASObjectInterface::Object_String)) {
        fn.ThisPtrError("String", nullptr, 0);
        return nullptr;
    }
    return &static_cast<GASStringObject*>(fn.ThisPtr->ToASObject())->GetString();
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

// Whether the characters of t (all of them) follow at s.
enum class StringMatch { Full, Differs, TextEnded };
StringMatch StringMatchAt(const char* s, const char* sEnd, const char* t, const char* tEnd)
{
    for (;;) {
        const uint32_t tc = StringNextChar(&t, tEnd);
        if (tc == 0) return StringMatch::Full;
        const uint32_t sc = StringNextChar(&s, sEnd);
        if (sc == 0) return StringMatch::TextEnded;
        if (sc != tc) return StringMatch::Differs;
    }
}

int StringIndexOf(const GASString& s, const GASString& t, int from)
{
    if (t.IsEmpty()) return 0;
    const char* p = s.ToCStr();
    const char* end = StringTextEnd(s);
    const char* tp = t.ToCStr();
    const char* tEnd = StringTextEnd(t);
    const char* tRest = tp;
    const uint32_t first = StringNextChar(&tRest, tEnd);
    for (int i = 0;; ++i) {
        const uint32_t c = StringNextChar(&p, end);
        if (c == 0) return -1;
        if (i < from || c != first) continue;
        switch (StringMatchAt(p, end, tRest, tEnd)) {
            case StringMatch::Full:
                return i;
            case StringMatch::TextEnded:
                return -1;
            case StringMatch::Differs:
                break;
        }
    }
}

int StringLastIndexOf(const GASString& s, const GASString& t, int last)
{
    if (t.IsEmpty()) return int(s.GetLength());
    const char* p = s.ToCStr();
    const char* end = StringTextEnd(s);
    const char* tp = t.ToCStr();
    const char* tEnd = StringTextEnd(t);
    const char* tRest = tp;
    const uint32_t first = StringNextChar(&tRest, tEnd);
    int found = -1;
    // No match can start past last, so the walk ends there.
    for (int i = 0; i <= last; ++i) {
        const uint32_t c = StringNextChar(&p, end);
        if (c == 0) break;
        if (c != first) continue;
        const char* q = p;
        const char* tq = tRest;
        bool textEnded = false;
        for (;;) {
            const uint32_t tc = StringNextChar(&tq, tEnd);
            const char* peek = q;
            const uint32_t sc = StringNextChar(&peek, end);
            if (tc == 0) {
                found = i;
                textEnded = sc == 0;
                break;
            }
            if (sc == 0) {
                textEnded = true;
                break;
            }
            if (sc != tc) break;
            q = peek;
        }
        if (textEnded) break;
    }
    return found;
}

// The pieces of [p, end) between matches of a non-empty separator, in
// order, at most limit of them: onPiece(begin, end) for each, until it
// answers false. A match attempt starts at each character in turn; after a
// match the next piece starts behind it.
template <class OnPiece>
void StringSplitScan(const char* p, const char* end, const char* sep, const char* sepEnd, int limit,
                     const OnPiece& onPiece)
{
    int count = 0;
    const char* piece = p;
    if (StringIsAscii(sep, sepEnd)) {
        const size_t sepSize = size_t(sepEnd - sep);
        for (;;) {
            const void* hit = std::memchr(p, sep[0], size_t(end - p));
            if (!hit) break;
            const char* at = static_cast<const char*>(hit);
            if (size_t(end - at) < sepSize) break;
            // The first byte matched already.
            if (sepSize > 1 && std::memcmp(at + 1, sep + 1, sepSize - 1) != 0) {
                p = at + 1;
                continue;
            }
            if (count >= limit || !onPiece(piece, at)) return;
            ++count;
            p = piece = at + sepSize;
        }
    } else {
        while (p < end) {
            const char* at = p;
            const char* q = p;
            const char* s = sep;
            bool full = true;
            for (;;) {
                const uint32_t tc = StringNextChar(&s, sepEnd);
                if (tc == 0) break;
                if (StringNextChar(&q, end) != tc) {
                    full = false;
                    break;
                }
            }
            if (!full) {
                StringNextChar(&p, end);
                continue;
            }
            if (count >= limit || !onPiece(piece, at)) return;
            ++count;
            p = piece = q;
        }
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
        StringSplitScan(p, end, separator, sepEnd, limit, [&](const char*, const char*) {
            ++pieces;
            return true;
        });
    }
    if (pieces > 0 && array->SetPieceText(text) && array->ReservePieces(pieces)) {
        // Stored as pieces of the text: each becomes a string when read.
        const char* base = text.ToCStr();
        int stored = 0;
        StringSplitScan(p, end, separator, sepEnd, limit, [&](const char* from, const char* to) {
            array->PushPiece(unsigned(from - base), unsigned(to - from));
            return ++stored < pieces;
        });
        return array;
    }
    StringSplitScan(p, end, separator, sepEnd, limit, [&](const char* from, const char* to) {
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
    std::string text(s->ToCStr(), s->GetSize());
    for (int i = 0; i < fn.NArgs; ++i) {
        const GASValue* v = fn.Arg(i);
        if (v) text += StringTextArg(fn, *v).ToCStr();
    }
    fn.Result->SetString(fn.Env->GetSC()->CreateString(text.data(), unsigned(text.size())));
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
    GASNameFunction::AddConstMembers(
        this, sc, StaticFunctionTable,
        GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete | GASPropFlags::PropFlag_ReadOnly);
}

GASObject* GASStringCtorFunction::CreateNewObject(GASEnvironment* env)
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
    if (fn.ThisPtr && fn.ThisPtr->GetObjectType() == GASObjectInterface::Object_String &&
        !fn.ThisPtr->IsBuiltinPrototype()) {
        const GASValue v = arg ? *arg : empty;
        fn.ThisPtr->ToASObject()->SetValue(fn.Env, v);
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
    std::string text;
    uint32_t high = 0;  // a high surrogate waiting for its low half
    for (int i = 0; i < fn.NArgs; ++i) {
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
            else text += "\xEF\xBF\xBD";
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
        text.append(bytes, size_t(used));
    }
    fn.Result->SetString(fn.Env->GetSC()->CreateString(text.data(), unsigned(text.size())));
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
