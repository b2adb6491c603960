#include "movieplayer/builtins/as_math.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "movieplayer/kernel/mv_random.h"
#include "movieplayer/script/as_class_table.h"

namespace {

const char MathRandomParam[] = "random";

// An absent argument converts like undefined under the movie's version.
double MathArg(const GASFnCall& fn, int i)
{
    if (i < fn.NArgs) {
        if (const GASValue* v = fn.Arg(i)) return v->ToNumber(fn.Env);
    }
    return GASValue().ToNumber(fn.Env);
}

template <double (*F)(double)>
void MathUnary(const GASFnCall& fn)
{
    fn.Result->SetNumber(F(MathArg(fn, 0)));
}

}  // namespace

uint32_t GASMath::GetNextRandom(GMvMovieRoot*)
{
    return GetNextRandom(static_cast<GMvRecordPlaybackState*>(nullptr));
}

uint32_t GASMath::GetNextRandom(GMvRecordPlaybackState* state)
{
    if (!state) return GMvRandom::NextRandom();
    if (state->GetMode() != 0) {
        GString text;
        if (!state->GetParam(MathRandomParam, &text)) return 0;
        // unsigned long is 64-bit here: keep the low 32 bits as the 32-bit
        // platform's parse would wrap them.
        return uint32_t(std::strtoul(text.ToCStr(), nullptr, 10));
    }
    const uint32_t value = GMvRandom::NextRandom();
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%u", unsigned(value));
    state->SetParam(MathRandomParam, buffer);
    return value;
}

const GASNameFunction GASMathCtorFunction::StaticFunctionTable[] = {
    {"abs", GASMathCtorFunction::Abs},
    {"acos", GASMathCtorFunction::Acos},
    {"asin", GASMathCtorFunction::Asin},
    {"atan", GASMathCtorFunction::Atan},
    {"atan2", GASMathCtorFunction::Atan2},
    {"ceil", GASMathCtorFunction::Ceil},
    {"cos", GASMathCtorFunction::Cos},
    {"exp", GASMathCtorFunction::Exp},
    {"floor", GASMathCtorFunction::Floor},
    {"log", GASMathCtorFunction::Log},
    {"max", GASMathCtorFunction::Max},
    {"min", GASMathCtorFunction::Min},
    {"pow", GASMathCtorFunction::Pow},
    {"random", GASMathCtorFunction::Random},
    {"round", GASMathCtorFunction::Round},
    {"sin", GASMathCtorFunction::Sin},
    {"sqrt", GASMathCtorFunction::Sqrt},
    {"tan", GASMathCtorFunction::Tan},
    {nullptr, nullptr},
};

GASMathCtorFunction::GASMathCtorFunction(GASStringContext* sc, GASObject* objectProto) : GASObject(sc, objectProto)
{
    static const struct {
        const char* Name;
        double Value;
    } constants[] = {
        {"E", 2.718281828459045},        {"LN2", 0.6931471805599453},    {"LOG2E", 1.4426950408889634},
        {"LN10", 2.302585092994046},     {"LOG10E", 0.4342944819032518}, {"PI", 3.141592653589793},
        {"SQRT1_2", 0.7071067811865476}, {"SQRT2", 1.4142135623730951},
    };
    for (const auto& c : constants) SetMemberRaw(sc, c.Name, GASValue(c.Value));
    GASNameFunction::AddConstMembers(
        this, sc, StaticFunctionTable,
        GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete | GASPropFlags::PropFlag_ReadOnly);
}

GASObject* GASMathCtorFunction::Make(GASGlobalContext* gc)
{
    if (!gc) return nullptr;
    GASStringContext sc(gc, 8);
    return new (gc->GetHeap()) GASMathCtorFunction(&sc, gc->GetPrototype(GASGlobalContext::Class_Object));
}

void GASMathCtorFunction::Abs(const GASFnCall& fn)
{
    MathUnary<std::fabs>(fn);
}
void GASMathCtorFunction::Acos(const GASFnCall& fn)
{
    MathUnary<std::acos>(fn);
}
void GASMathCtorFunction::Asin(const GASFnCall& fn)
{
    MathUnary<std::asin>(fn);
}
void GASMathCtorFunction::Atan(const GASFnCall& fn)
{
    MathUnary<std::atan>(fn);
}
void GASMathCtorFunction::Ceil(const GASFnCall& fn)
{
    MathUnary<std::ceil>(fn);
}
void GASMathCtorFunction::Cos(const GASFnCall& fn)
{
    MathUnary<std::cos>(fn);
}
void GASMathCtorFunction::Exp(const GASFnCall& fn)
{
    MathUnary<std::exp>(fn);
}
void GASMathCtorFunction::Floor(const GASFnCall& fn)
{
    MathUnary<std::floor>(fn);
}
void GASMathCtorFunction::Log(const GASFnCall& fn)
{
    MathUnary<std::log>(fn);
}
void GASMathCtorFunction::Sin(const GASFnCall& fn)
{
    MathUnary<std::sin>(fn);
}
void GASMathCtorFunction::Sqrt(const GASFnCall& fn)
{
    MathUnary<std::sqrt>(fn);
}
void GASMathCtorFunction::Tan(const GASFnCall& fn)
{
    MathUnary<std::tan>(fn);
}

void GASMathCtorFunction::Atan2(const GASFnCall& fn)
{
    const double y = MathArg(fn, 0);
    fn.Result->SetNumber(std::atan2(y, MathArg(fn, 1)));
}

void GASMathCtorFunction::Pow(const GASFnCall& fn)
{
    const double base = MathArg(fn, 0);
    fn.Result->SetNumber(std::pow(base, MathArg(fn, 1)));
}

void GASMathCtorFunction::Max(const GASFnCall& fn)
{
    const double a = MathArg(fn, 0);
    const double b = MathArg(fn, 1);
    fn.Result->SetNumber(a > b ? a : b);
}

void GASMathCtorFunction::Min(const GASFnCall& fn)
{
    const double a = MathArg(fn, 0);
    const double b = MathArg(fn, 1);
    fn.Result->SetNumber(b > a ? a : b);
}

void GASMathCtorFunction::Round(const GASFnCall& fn)
{
    // Halves go up, also below zero.
    fn.Result->SetNumber(std::floor(MathArg(fn, 0) + 0.5));
}

void GASMathCtorFunction::Random(const GASFnCall& fn)
{
    // Over 2^32, not 2^32 - 1: the largest generator value stays below 1.
    GMvMovieRoot* root = fn.Env ? fn.Env->GetMovieRoot() : nullptr;
    const GASGlobalContext* gc = fn.Env ? fn.Env->GetGC() : nullptr;
    const GASScriptClassTable* table = gc ? gc->GetClassTable() : nullptr;
    const uint32_t r = table && table->GetNextRandom ? table->GetNextRandom(root) : GASMath::GetNextRandom(root);
    fn.Result->SetNumber(double(r) / 4294967296.0);
}
