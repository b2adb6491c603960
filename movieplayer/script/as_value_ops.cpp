// The interpreter's operators on values: equality, relational comparison,
// addition and division. Numbers follow IEEE 754: NaN equals nothing, and a
// division by a signed zero gives the correctly signed infinity.

#include <cmath>
#include <cstring>

#include "movieplayer/script/character/sprite.h"
#include "movieplayer/script/as_number_util.h"
#include "movieplayer/script/as_object.h"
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

}  // namespace

bool GASValue::NumericEqual(double x, GASEnvironment* env, const GASValue& other) const
{
    // IEEE equality: NaN equals nothing, +0 equals -0.
    return x == other.ToNumber(env);
}

bool GASValue::IsEqual(GASEnvironment* env, const GASValue& other) const
{
    if (IsNullish() || other.IsNullish()) return IsNullish() && other.IsNullish();
    const auto byPrimitive = [&]() {
        const GASValue p = other.ToPrimitive(env);
        return p.IsPrimitive() && IsEqual(env, p);
    };
    const type o = other.GetType();
    switch (T) {
    case BOOLEAN: return GASValue(ToNumber(env)).IsEqual(env, other);
    case NUMBER: return IsObjectLike(o) ? byPrimitive() : NumericEqual(NV, env, other);
    // An integer is the number it stands for (1 == "1.5" is false).
    case INTEGER: return GASValue(double(I32)).IsEqual(env, other);
    case STRING:
        if (o == NUMBER || o == INTEGER) return GASValue(ToNumber(env)).IsEqual(env, other);
        if (o == BOOLEAN) return IsEqual(env, GASValue(other.ToNumber(env)));
        if (IsObjectLike(o)) return byPrimitive();
        return pStringNode == other.ToString(env).GetNode();
    case OBJECT:
    case FUNCTION:
        if (o == BOOLEAN || o == NUMBER || o == INTEGER || o == STRING) {
            const GASValue p = ToPrimitive(env);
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
    const GASValue pa = ToPrimitive(env);
    const GASValue pb = other.ToPrimitive(env);
    if (pa.IsString() && pb.IsString()) {
        const int c = std::strcmp(pa.pStringNode->pData, pb.pStringNode->pData);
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
    const GASValue pa = ToPrimitive(env);
    const GASValue pb = other.ToPrimitive(env);
    if (pa.IsString() || pb.IsString()) {
        const unsigned v = env->GetVersion();
        SetString(pa.ToStringVersioned(env, v) + pb.ToStringVersioned(env, v));
        return;
    }
    const double a = pa.ToNumber(env);
    const double b = pb.ToNumber(env);
    SetNumber(a + b);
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
    const double x = ToNumber(env);
    const double y = other.ToNumber(env);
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
