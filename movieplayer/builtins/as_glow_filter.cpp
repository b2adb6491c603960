#include "movieplayer/builtins/as_glow_filter.h"

#include <iterator>

namespace {

const GASFilterProperty GlowProperties[] = {
    {"alpha", GASFilterField::Alpha},       {"blurX", GASFilterField::BlurX},
    {"blurY", GASFilterField::BlurY},       {"color", GASFilterField::Color},
    {"inner", GASFilterField::Inner},       {"knockout", GASFilterField::Knockout},
    {"quality", GASFilterField::Quality},   {"strength", GASFilterField::Strength},
};
// Quality and inner are taken without the properties' warnings.
const GASFilterArgument GlowArguments[] = {
    {GASFilterField::Color},    {GASFilterField::Alpha},         {GASFilterField::BlurX},
    {GASFilterField::BlurY},    {GASFilterField::Strength},      {GASFilterField::Quality, true},
    {GASFilterField::Inner, true}, {GASFilterField::Knockout},
};
const char* const GlowDeclared[] = {"color", "alpha", "blurX", "blurY", "strength", "knockout", "inner", "quality"};

}  // namespace

const GASFilterClassInfo GASGlowFilterObject::Info = {
    "GlowFilter",
    GlowProperties,
    unsigned(std::size(GlowProperties)),
    GlowArguments,
    unsigned(std::size(GlowArguments)),
    GlowDeclared,
    unsigned(std::size(GlowDeclared)),
};

bool GASGlowFilterObject::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    return GetClassMember(env, Info, name, out);
}

bool GASGlowFilterObject::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                                    const GASPropFlags& flags)
{
    return SetClassMember(env, Info, name, value, flags);
}

const GASNameFunction GASGlowFilterProto::FunctionTable[] = {
    {"clone", GASGlowFilterProto::Clone},
    {nullptr, nullptr},
};

GASGlowFilterProto::GASGlowFilterProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASGlowFilterObject>(sc, prototype, constructor)
{
    InitFunctionMembers(sc, FunctionTable, GASPropFlags());
}

void GASGlowFilterProto::Clone(const GASFnCall& fn)
{
    GASBitmapFilterCtorFunction::CloneFilter(fn, GASObjectInterface::Object_GlowFilter, GASBuiltin_GlowFilter,
                                             "GlowFilter");
}

GASObject* GASGlowFilterCtorFunction::CreateNewObject(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc ? new (gc->GetHeap()) GASGlowFilterObject(env) : new GASGlowFilterObject(env);
}

void GASGlowFilterCtorFunction::GlobalCtor(const GASFnCall& fn)
{
    GPtr<GASGlowFilterObject> filter =
        GASConstructedFilter<GASGlowFilterObject>(fn, GASObjectInterface::Object_GlowFilter);
    if (!filter) return;
    // Opaque red, blur 6, strength 2, no offset; the type and the pass bit stay.
    GMvFilterDesc desc = filter->GetFilterDesc();
    desc.Distance = 0;
    desc.Angle = 0;
    desc.Color = 0xFFFF0000u;
    desc.BlurX = 0x60;
    desc.BlurY = 0x60;
    desc.Strength = 0x20;
    desc.Flags &= uint8_t(~(GMvFilterDesc::KnockOut | GMvFilterDesc::HideObject));
    filter->SetFilterDesc(desc);
    filter->ApplyArguments(fn, GASGlowFilterObject::Info);
}

GASFunctionRef GASGlowFilterCtorFunction::Register(GASGlobalContext* gc)
{
    if (!gc) return GASFunctionRef();
    GASStringContext sc(gc, 8);
    return GASBitmapFilterCtorFunction::RegisterConcrete(gc, GASBuiltin_GlowFilter,
                                                         new (gc->GetHeap()) GASGlowFilterCtorFunction(&sc),
                                                         &GASMakeFilterProto<GASGlowFilterProto>);
}
