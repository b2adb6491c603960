#include "movieplayer/builtins/as_color_transform.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "movieplayer/builtins/as_geom_common.h"

namespace {

// The channel properties in constructor order, with their cells.
const struct {
    const char* Name;
    int Channel, Cell;
} CxChannels[8] = {
    {"redMultiplier", GRenderer::Cxform::R, 0}, {"greenMultiplier", GRenderer::Cxform::G, 0},
    {"blueMultiplier", GRenderer::Cxform::B, 0}, {"alphaMultiplier", GRenderer::Cxform::A, 0},
    {"redOffset", GRenderer::Cxform::R, 1},     {"greenOffset", GRenderer::Cxform::G, 1},
    {"blueOffset", GRenderer::Cxform::B, 1},     {"alphaOffset", GRenderer::Cxform::A, 1},
};
const char CxRgbName[] = "rgb";

bool CxNameIs(const GASString& name, const char* text)
{
    return name.GetSize() == std::strlen(text) && std::memcmp(name.ToCStr(), text, name.GetSize()) == 0;
}

// The channel index of the name, 8 for "rgb", -1 for anything else.
int CxPropertyOf(const GASString& name)
{
    for (int i = 0; i < 8; ++i)
        if (CxNameIs(name, CxChannels[i].Name)) return i;
    return CxNameIs(name, CxRgbName) ? 8 : -1;
}

// An offset's low byte after truncation to 16 bits; out of range, NaN and
// the infinities give the pattern 0x8000, whose low byte is 0.
unsigned CxOffsetByte(float offset)
{
    const double t = std::trunc(double(offset));
    if (!(t >= -32768.0 && t <= 32767.0)) return 0;
    return unsigned(int(t)) & 0xFF;
}

}  // namespace

GASColorTransformObject::GASColorTransformObject(GASEnvironment* env) : GASObject(env)
{
    GASGeom::LinkPrototype(this, env, GASBuiltin_ColorTransform);
}

bool GASColorTransformObject::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    const int prop = CxPropertyOf(name);
    if (prop < 0) return GASObject::GetMember(env, name, out);
    if (prop < 8) {
        out->SetNumber(ColorTransform.M[CxChannels[prop].Channel][CxChannels[prop].Cell]);
        return true;
    }
    const unsigned rgb = CxOffsetByte(ColorTransform.M[GRenderer::Cxform::R][1]) << 16 |
                         CxOffsetByte(ColorTransform.M[GRenderer::Cxform::G][1]) << 8 |
                         CxOffsetByte(ColorTransform.M[GRenderer::Cxform::B][1]);
    out->SetNumber(double(rgb));
    return true;
}

bool GASColorTransformObject::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                                        const GASPropFlags& flags)
{
    const int prop = CxPropertyOf(name);
    if (prop < 0) return GASObject::SetMember(env, name, value, flags);
    const double d = value.ToNumber(env);
    if (prop < 8) {
        ColorTransform.M[CxChannels[prop].Channel][CxChannels[prop].Cell] = float(d);
        return true;
    }
    float* m = &ColorTransform.M[0][0];
    m[GRenderer::Cxform::R * 2] = m[GRenderer::Cxform::G * 2] = m[GRenderer::Cxform::B * 2] = 0.0f;
    // Beyond 64 bits (and NaN) the conversion gives the indefinite pattern,
    // whose colour bytes are all 0.
    int64_t n = INT64_MIN;
    if (d > -9223372036854775808.0 && d < 9223372036854775808.0) n = int64_t(d);
    ColorTransform.M[GRenderer::Cxform::R][1] = float((n >> 16) & 0xFF);
    ColorTransform.M[GRenderer::Cxform::G][1] = float((n >> 8) & 0xFF);
    ColorTransform.M[GRenderer::Cxform::B][1] = float(n & 0xFF);
    return true;
}

void GMvObject_GetColorTransformProperties(GASEnvironment* env, GASObject* obj, GASValue* out)
{
    if (!obj) return;
    for (int i = 0; i < 8; ++i) obj->GetConstMemberRaw(env ? env->GetSC() : nullptr, CxChannels[i].Name, &out[i]);
}

const GASNameFunction GASColorTransformProto::FunctionTable[] = {
    {"concat", GASColorTransformProto::Concat},
    {"toString", GASColorTransformProto::ToString},
    {nullptr, nullptr},
};

GASColorTransformProto::GASColorTransformProto(GASStringContext* sc, GASObject* prototype,
                                               const GASFunctionRef& constructor)
    : GASPrototype<GASColorTransformObject>(sc, prototype, constructor)
{
    InitFunctionMembers(sc, FunctionTable, GASPropFlags::PropFlag_DontDelete | GASPropFlags::PropFlag_ReadOnly);
    for (const auto& c : CxChannels) SetConstMemberRaw(sc, c.Name, GASValue(0), GASPropFlags::PropFlag_DontDelete);
    SetConstMemberRaw(sc, CxRgbName, GASValue(0), GASPropFlags::PropFlag_DontDelete);
}

void GASColorTransformProto::Concat(const GASFnCall& fn)
{
    if (fn.NArgs < 1) return;
    GASObject* arg = GASGeom::ArgObject(fn, 0);
    if (!arg) return;
    if (!fn.CheckThisPtr(GASObjectInterface::Object_ColorTransform)) {
        fn.ThisPtrError("ColorTransform", nullptr, 0);
        return;
    }
    auto* self = static_cast<GASColorTransformObject*>(fn.ThisPtr->ToASObject());
    GRenderer::Cxform second;
    if (GASGeom::IsType(arg, GASObjectInterface::Object_ColorTransform)) {
        second = static_cast<GASColorTransformObject*>(arg)->ColorTransform;
    } else {
        GASValue values[8];
        GMvObject_GetColorTransformProperties(fn.Env, arg, values);
        for (int i = 0; i < 8; ++i)
            second.M[CxChannels[i].Channel][CxChannels[i].Cell] = float(values[i].ToNumber(fn.Env));
    }
    self->ColorTransform.Concatenate(second);
}

void GASColorTransformProto::ToString(const GASFnCall& fn)
{
    if (!fn.CheckThisPtr(GASObjectInterface::Object_ColorTransform)) {
        fn.ThisPtrError("ColorTransform", nullptr, 0);
        return;
    }
    const auto* self = static_cast<GASColorTransformObject*>(fn.ThisPtr->ToASObject());
    std::string text = "(";
    for (int i = 0; i < 8; ++i) {
        if (i) text += ", ";
        text += CxChannels[i].Name;
        text += "=";
        const GASValue v(double(self->ColorTransform.M[CxChannels[i].Channel][CxChannels[i].Cell]));
        text += v.ToStringImpl(fn.Env, -1, false).ToCStr();
    }
    text += ")";
    fn.Result->SetString(fn.Env->CreateString(text.c_str()));
}

GASObject* GASColorTransformCtorFunction::CreateNewObject(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc ? new (gc->GetHeap()) GASColorTransformObject(env) : new GASColorTransformObject(env);
}

void GASColorTransformCtorFunction::GlobalCtor(const GASFnCall& fn)
{
    if (!fn.CheckThisPtr(GASObjectInterface::Object_ColorTransform)) return;
    auto* self = static_cast<GASColorTransformObject*>(fn.ThisPtr->ToASObject());
    fn.Result->SetAsObject(self);
    if (fn.NArgs < 8) return;
    for (int i = 0; i < 8; ++i)
        self->ColorTransform.M[CxChannels[i].Channel][CxChannels[i].Cell] = float(GASGeom::ArgNumber(fn, i));
}

GASFunctionRef GASColorTransformCtorFunction::Register(GASGlobalContext* gc)
{
    return GASGeom::RegisterClass<GASColorTransformCtorFunction, GASColorTransformProto>(gc, GASBuiltin_ColorTransform);
}
