#include "movieplayer/builtins/as_drop_shadow_filter.h"

#include <iterator>

namespace {

const GASFilterProperty DropShadowProperties[] = {
    {"alpha", GASFilterField::Alpha},
    {"angle", GASFilterField::Angle},
    {"blurX", GASFilterField::BlurX},
    {"blurY", GASFilterField::BlurY},
    {"color", GASFilterField::Color},
    {"distance", GASFilterField::Distance},
    {"hideObject", GASFilterField::HideObject},
    {"inner", GASFilterField::Inner},
    {"knockout", GASFilterField::Knockout},
    {"quality", GASFilterField::Quality},
    {"strength", GASFilterField::Strength},
};
// Quality and inner are taken without the properties' warnings.
const GASFilterArgument DropShadowArguments[] = {
    {GASFilterField::Distance}, {GASFilterField::Angle},         {GASFilterField::Color},
    {GASFilterField::Alpha},    {GASFilterField::BlurX},         {GASFilterField::BlurY},
    {GASFilterField::Strength}, {GASFilterField::Quality, true}, {GASFilterField::Inner, true},
    {GASFilterField::Knockout}, {GASFilterField::HideObject},
};
const char* const DropShadowDeclared[] = {"distance", "angle",    "color",      "alpha", "blurX",  "blurY",
                                          "strength", "knockout", "hideObject", "inner", "quality"};

}  // namespace

const GASFilterClassInfo GASDropShadowFilterObject::Info = {
    "DropShadowFilter",
    DropShadowProperties,
    unsigned(std::size(DropShadowProperties)),
    DropShadowArguments,
    unsigned(std::size(DropShadowArguments)),
    DropShadowDeclared,
    unsigned(std::size(DropShadowDeclared)),
};

bool GASDropShadowFilterObject::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    return GetClassMember(env, Info, name, out);
}

bool GASDropShadowFilterObject::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                                          const GASPropFlags& flags)
{
    return SetClassMember(env, Info, name, value, flags);
}

const GASNameFunction GASDropShadowFilterProto::FunctionTable[] = {
    {"clone", GASDropShadowFilterProto::Clone},
    {nullptr, nullptr},
};

GASDropShadowFilterProto::GASDropShadowFilterProto(GASStringContext* sc, GASObject* prototype,
                                                   const GASFunctionRef& constructor)
    : GASPrototype<GASDropShadowFilterObject>(sc, prototype, constructor)
{
    InitFunctionMembers(sc, FunctionTable, GASPropFlags());
}

void GASDropShadowFilterProto::Clone(const GASFnCall& fn)
{
    GASBitmapFilterCtorFunction::CloneFilter(fn, GASObjectInterface::Object_DropShadowFilter,
                                             GASBuiltin_DropShadowFilter, "DropShadowFilter");
}

GASObject* GASDropShadowFilterCtorFunction::CreateNewObject(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc ? new (gc->GetHeap()) GASDropShadowFilterObject(env) : new GASDropShadowFilterObject(env);
}

void GASDropShadowFilterCtorFunction::GlobalCtor(const GASFnCall& fn)
{
    GPtr<GASDropShadowFilterObject> filter =
        GASConstructedFilter<GASDropShadowFilterObject>(fn, GASObjectInterface::Object_DropShadowFilter);
    if (!filter) return;
    // Opaque black, 4 pixels at 45 degrees; the type and the pass bit stay.
    GMvFilterDesc desc = filter->GetFilterDesc();
    desc.Distance = 80;
    desc.Angle = 450;
    desc.Color = 0xFF000000u;
    desc.BlurX = 0x40;
    desc.BlurY = 0x40;
    desc.Strength = 0x10;
    desc.Flags &= uint8_t(~(GMvFilterDesc::KnockOut | GMvFilterDesc::HideObject));
    filter->SetFilterDesc(desc);
    filter->ApplyArguments(fn, GASDropShadowFilterObject::Info);
}

GASFunctionRef GASDropShadowFilterCtorFunction::Register(GASGlobalContext* gc)
{
    if (!gc) return GASFunctionRef();
    GASStringContext sc(gc, 8);
    return GASBitmapFilterCtorFunction::RegisterConcrete(gc, GASBuiltin_DropShadowFilter,
                                                         new (gc->GetHeap()) GASDropShadowFilterCtorFunction(&sc),
                                                         &GASMakeFilterProto<GASDropShadowFilterProto>);
}
