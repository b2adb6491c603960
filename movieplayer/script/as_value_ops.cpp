// The interpreter's operators on values: equality, relational comparison,
// addition and division. Movies rely on two number values that are both NaN
// being equal; a division by a signed zero gives the correctly signed
// infinity. Addition, Greater and division convert the right operand first
// (a valueOf that logs shows that order).

#include <cmath>
#include <cstring>

#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/script/as_number_util.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/as_string_manager.h"
#include "movieplayer/script/as_value.h"

namespace {

bool IsObjectLike(GASValue::type t)
{
    return t == GASValue::OBJECT || t == GASValue::FUNCTION || t == GASValue::FUNCTIONNAME;
}

bool IsUndefinedLike(const GASValue& v)
{
    return v.GetType() == GASValue::UNDEFINED || v.GetType() == GASValue::UNSET;
}

// The first UTF-16 unit of a code point and, for one above U+FFFF, its
// second.
uint32_t FirstUnit(uint32_t c)
{
    return c < 0x10000 ? c : 0xD800 + ((c - 0x10000) >> 10);
}

// An object with nothing to convert by becomes undefined, which equals
// undefined and null.
bool ConvertsToNullish(GASEnvironment* env, const GASValue& v)
{
    return v.GetType() == GASValue::OBJECT && v.ToObject(env) && v.ToPrimitive(env).IsNullish();
}

// The primitive an object compares by in equality. From version 7 on a
// valueOf that answers an object (Object's, an Array's, a function's)
// gives none, and the comparison is false without asking toString.
GASValue EqualityPrimitive(GASEnvironment* env, const GASValue& v)
{
    const bool keepsObject = env && env->GetVersion() >= 7;
    return v.ToPrimitive(env, keepsObject ? GASValue::HintToNumber : GASValue::NoHint);
}

}  // namespace

int GASCompareUtf16(const GASString& a, const GASString& b)
{
    const char* pa = a.ToCStr();
    const char* pb = b.ToCStr();
    const char* ea = pa + a.GetSize();
    const char* eb = pb + b.GetSize();
    while (pa < ea && pb < eb) {
        // A zero byte is a character of its own here; the decoder stops at it.
        const uint32_t ca = *pa ? GUTF8Util::DecodeNextCharBounded(&pa, ea) : uint32_t(*pa++);
        const uint32_t cb = *pb ? GUTF8Util::DecodeNextCharBounded(&pb, eb) : uint32_t(*pb++);
        if (ca == cb) continue;
        a.GetManager()->PayForWalk(uint64_t(pa - a.ToCStr()));
        const uint32_t ua = FirstUnit(ca), ub = FirstUnit(cb);
        if (ua != ub) return ua < ub ? -1 : 1;
        // Same first unit: both above U+FFFF (their second units order as
        // the code points do), or a lone surrogate against a pair.
        return ca < cb ? -1 : 1;
    }
    // What the comparison walked is paid for: texts of megabytes compared
    // in a loop meet the running script's budget.
    a.GetManager()->PayForWalk(uint64_t(pa - a.ToCStr()));
    if (pa < ea) return 1;
    return pb < eb ? -1 : 0;
}

bool GASValue::NumericEqual(double x, GASEnvironment* env, const GASValue& other) const
{
    // A NaN equals a number value that is NaN too, never a value that only
    // converts to NaN ("NaN" == NaN is false); +0 equals -0.
    if (std::isnan(x)) return other.GetType() == NUMBER && std::isnan(other.NV);
    return x == other.ToNumber(env);
}

bool GASValue::IsEqual(GASEnvironment* env, const GASValue& other) const
{
    if (IsNullish() || other.IsNullish()) {
        if (IsNullish() && other.IsNullish()) return true;
        return ConvertsToNullish(env, IsNullish() ? other : *this);
    }
    const auto byPrimitive = [&]() {
        const GASValue p = EqualityPrimitive(env, other);
        return p.IsPrimitive() && IsEqual(env, p);
    };
    const type o = other.GetType();
    switch (T) {
    case BOOLEAN: return GASValue(ToNumber(env)).IsEqual(env, other);
    case NUMBER: return IsObjectLike(o) ? byPrimitive() : NumericEqual(NV, env, other);
    // An integer is the number it stands for (1 == "1.5" is false).
    case INTEGER: return GASValue(double(I32)).IsEqual(env, other);
    case STRING:
        if (o == NUMBER || o == INTEGER) {
            const double d = ToNumber(env);
            return !std::isnan(d) && GASValue(d).IsEqual(env, other);
        }
        if (o == BOOLEAN) return IsEqual(env, GASValue(other.ToNumber(env)));
        if (IsObjectLike(o)) return byPrimitive();
        return pStringNode == other.ToString(env).GetNode();
    case OBJECT:
    case FUNCTION:
        if (o == BOOLEAN || o == NUMBER || o == INTEGER || o == STRING) {
            const GASValue p = EqualityPrimitive(env, *this);
            return p.IsPrimitive() && p.IsEqual(env, other);
        }
        if (T == OBJECT && o == OBJECT) return pObject == other.pObject;
        if (T == FUNCTION && o == FUNCTION) return FunctionValue.Function == other.FunctionValue.Function;
        return false;
    case CHARACTER: {
        if (o != CHARACTER) return false;
        if (!pCharHandle || !other.pCharHandle) return !pCharHandle && !other.pCharHandle;
        // Same path: until handles carry paths, the same live character, or
        // two characters both gone (whose paths are both empty).
        return ToASCharacter(env) == other.ToASCharacter(env);
    }
    default: return T == o;
    }
}

GASValue GASValue::Compare(GASEnvironment* env, const GASValue& other, int which) const
{
    if (which == 0) return GASValue(IsEqual(env, other));
    // An object that gives no primitive compares false, and what is left is
    // not converted.
    const GASValue pb = other.ToPrimitive(env, HintToNumber);
    if (GASGivesNoPrimitive(pb)) return GASValue(false);
    const GASValue pa = ToPrimitive(env, HintToNumber);
    if (GASGivesNoPrimitive(pa)) return GASValue(false);
    if (pa.IsString() && pb.IsString()) {
        const int c = GASCompareUtf16(GASString(pa.pStringNode), GASString(pb.pStringNode));
        return GASValue(which < 0 ? c < 0 : c > 0);
    }
    if (env && env->GetVersion() >= 7 && (IsUndefinedLike(pa) || IsUndefinedLike(pb))) return GASValue();
    double x, y;
    if (which < 0) {
        x = pa.ToNumber(env);
        y = pb.ToNumber(env);
    } else {
        y = pa.ToNumber(env);
        x = pb.ToNumber(env);
    }
    if (std::isnan(x) || std::isnan(y)) return GASValue();
    return GASValue(x < y);
}

void GASValue::Add(GASEnvironment* env, const GASValue& other)
{
    const GASValue pb = other.ToPrimitive(env, HintToNumber);
    const GASValue pa = ToPrimitive(env, HintToNumber);
    // An operand whose valueOf gives an object converts as it stands: its
    // valueOf runs again for a number, its toString for a text.
    const GASValue& a = GASGivesNoPrimitive(pa) ? *this : pa;
    const GASValue& b = GASGivesNoPrimitive(pb) ? other : pb;
    if (pa.IsString() || pb.IsString()) {
        const unsigned v = env->GetVersion();
        SetString(a.ToStringVersioned(env, v) + b.ToStringVersioned(env, v));
        return;
    }
    const double x = a.ToNumber(env);
    const double y = b.ToNumber(env);
    SetNumber(x + y);
}

void GASValue::Add(GASEnvironment* env, int n)
{
    const GASValue pa = ToPrimitive(env);
    if (pa.IsString()) {
        char buffer[64];
        SetString(pa.ToStringVersioned(env, env->GetVersion()) +
                  GASNumberUtil::IntToString(n, buffer, sizeof(buffer)));
        return;
    }
    SetNumber(double(n) + pa.ToNumber(env));
}

void GASValue::Div(GASEnvironment* env, const GASValue& other)
{
    const double y = other.ToNumber(env);
    const double x = ToNumber(env);
    double r;
    if (y != 0) {
        r = x / y;
    } else if (x == 0 || std::isnan(x)) {
        r = GASNumberUtil::NaN();
    } else {
        // The sign of the divisor counts: 1 / -0 is -Infinity.
        r = std::signbit(x) != std::signbit(y) ? GASNumberUtil::NEGATIVE_INFINITY() : GASNumberUtil::POSITIVE_INFINITY();
    }
    SetNumber(r);
}
