#include "movieplayer/builtins/as_bitmap_filter.h"

#include <algorithm>
#include <cstring>

#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_saturate.h"

namespace GASFilterUnits {

uint8_t BlurByte(double v)
{
    const float f = float(v);
    // The product's low 32 bits read unsigned: a negative count is large.
    const int64_t n = GASDoubleToInt64(double(f) * 16.0 + 0.5);
    return uint8_t(std::min<uint32_t>(uint32_t(uint64_t(n)), 255));
}

double BlurNumber(uint8_t byte)
{
    return byte * 0.0625;
}

}  // namespace GASFilterUnits

GASBitmapFilterObject::GASBitmapFilterObject(GASEnvironment* env, GMvFilterDesc::FilterType type) : GASObject(env)
{
    FilterDesc.Flags = type;
}

namespace {

GASObject* FilterPackage(GASGlobalContext* gc)
{
    return gc->GetPackageObject(GASScriptClassTable::Pkg_Filters);
}

bool FilterNameIs(const GASString& name, const char* text)
{
    return std::strcmp(name.ToCStr(), text) == 0;
}

const char BlurQualityWarning[] = "Warning: BlurFilter.quality property is not supported!\n";

template <class Proto>
GASObject* MakeFilterProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
{
    return new (sc->GetGC()->GetHeap()) Proto(sc, prototype, constructor);
}

}  // namespace

GASFunctionRef GASBitmapFilterCtorFunction::Register(GASGlobalContext* gc)
{
    if (!gc) return GASFunctionRef();
    GASStringContext sc(gc, 8);
    GMemoryHeap* heap = gc->GetHeap();
    GPtr<GASFunctionObject> ctor = GPtr<GASFunctionObject>::Adopt(new (heap) GASBitmapFilterCtorFunction(&sc));
    if (!ctor) return GASFunctionRef();
    const GASFunctionRef ctorRef(ctor.GetPtr());
    GPtr<GASObject> proto =
        GPtr<GASObject>::Adopt(new (heap) GASBitmapFilterProto(&sc, gc->GetPrototype(GASBuiltin_Object), ctorRef));
    if (!proto) return GASFunctionRef();
    gc->SetPrototype(GASBuiltin_BitmapFilter, proto.GetPtr());
    if (GASObject* package = FilterPackage(gc))
        package->SetMemberRaw(&sc, gc->GetBuiltin(GASBuiltin_BitmapFilter), GASValue(ctorRef));
    return ctorRef;
}

GASFunctionRef GASBitmapFilterCtorFunction::RegisterConcrete(GASGlobalContext* gc, GASBuiltinType type,
                                                             GASFunctionObject* made,
                                                             GASObject* (*makeProto)(GASStringContext*, GASObject*,
                                                                                     const GASFunctionRef&))
{
    GPtr<GASFunctionObject> ctor = GPtr<GASFunctionObject>::Adopt(made);
    if (!gc || !ctor) return GASFunctionRef();
    GASStringContext sc(gc, 8);
    // Looking up the base's prototype registers the base when needed.
    GASObject* base = gc->GetPrototype(GASBuiltin_BitmapFilter);
    const GASFunctionRef ctorRef(ctor.GetPtr());
    GPtr<GASObject> proto = GPtr<GASObject>::Adopt(makeProto(&sc, base, ctorRef));
    if (!proto) return GASFunctionRef();
    gc->SetPrototype(type, proto.GetPtr());
    if (GASObject* package = FilterPackage(gc)) package->SetMemberRaw(&sc, gc->GetBuiltin(type), GASValue(ctorRef));
    return ctorRef;
}

void GASBitmapFilterCtorFunction::CloneFilter(const GASFnCall& fn, GASObjectInterface::ObjectType type,
                                              GASBuiltinType classId, const char* className)
{
    if (!fn.CheckThisPtr(type)) {
        fn.ThisPtrError(className, nullptr, 0);
        return;
    }
    const GASBitmapFilterObject* self = static_cast<const GASBitmapFilterObject*>(fn.ThisPtr->ToASObject());
    GASGlobalContext* gc = fn.Env ? fn.Env->GetGC() : nullptr;
    GASObject* package = gc ? FilterPackage(gc) : nullptr;
    if (!package) return;
    // Made as a script's new on the package's current member would make it;
    // a member that no longer makes a filter of this class gives undefined.
    GASStringContext* sc = fn.Env->GetSC();
    GASValue ctorValue;
    package->GetMember(fn.Env, gc->GetBuiltin(classId), &ctorValue);
    const GASFunctionRef ctor = ctorValue.ToFunction(fn.Env);
    if (ctor.IsNull()) return;
    GPtr<GASObject> made = GPtr<GASObject>::Adopt(ctor->CreateNewObject(fn.Env));
    if (!made) return;
    GASValue protoValue;
    if (ctor->GetMemberRaw(sc, gc->GetBuiltin(GASBuiltin_prototype), &protoValue))
        made->Set__proto__(sc, protoValue.ToObject(fn.Env));
    GASValue ignored;
    ctor.Invoke(GASFnCall(&ignored, made.GetPtr(), fn.Env, 0, fn.Env->GetTopIndex()));
    if (made->GetObjectType() != type) return;
    static_cast<GASBitmapFilterObject*>(made.GetPtr())->SetFilterDesc(self->GetFilterDesc());
    fn.Result->SetAsObject(made.GetPtr());
}

bool GASBlurFilterObject::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    if (FilterNameIs(name, "blurX")) {
        out->SetNumber(GASFilterUnits::BlurNumber(FilterDesc.BlurX));
        return true;
    }
    if (FilterNameIs(name, "blurY")) {
        out->SetNumber(GASFilterUnits::BlurNumber(FilterDesc.BlurY));
        return true;
    }
    if (FilterNameIs(name, "quality")) {
        if (env) env->LogScriptWarning("%s", BlurQualityWarning);
        return true;
    }
    return GASObject::GetMember(env, name, out);
}

bool GASBlurFilterObject::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                                    const GASPropFlags& flags)
{
    if (FilterNameIs(name, "blurX")) {
        FilterDesc.BlurX = GASFilterUnits::BlurByte(value.ToNumber(env));
        return true;
    }
    if (FilterNameIs(name, "blurY")) {
        FilterDesc.BlurY = GASFilterUnits::BlurByte(value.ToNumber(env));
        return true;
    }
    if (FilterNameIs(name, "quality")) {
        if (env) env->LogScriptWarning("%s", BlurQualityWarning);
        return true;
    }
    return GASObject::SetMember(env, name, value, flags);
}

const GASNameFunction GASBlurFilterProto::FunctionTable[] = {
    {"clone", GASBlurFilterProto::Clone},
    {nullptr, nullptr},
};

GASBlurFilterProto::GASBlurFilterProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASBlurFilterObject>(sc, prototype, constructor)
{
    InitFunctionMembers(sc, FunctionTable, GASPropFlags());
}

void GASBlurFilterProto::Clone(const GASFnCall& fn)
{
    GASBitmapFilterCtorFunction::CloneFilter(fn, GASObjectInterface::Object_BlurFilter, GASBuiltin_BlurFilter,
                                             "BlurFilter");
}

GASObject* GASBlurFilterCtorFunction::CreateNewObject(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc ? new (gc->GetHeap()) GASBlurFilterObject(env) : new GASBlurFilterObject(env);
}

void GASBlurFilterCtorFunction::GlobalCtor(const GASFnCall& fn)
{
    GPtr<GASBlurFilterObject> filter;
    if (fn.ThisPtr && fn.ThisPtr->GetObjectType() == GASObjectInterface::Object_BlurFilter &&
        !fn.ThisPtr->IsBuiltinPrototype()) {
        filter = static_cast<GASBlurFilterObject*>(fn.ThisPtr->ToASObject());
    } else {
        // A plain call: the new filter keeps the Object prototype.
        GASGlobalContext* gc = fn.Env ? fn.Env->GetGC() : nullptr;
        filter = GPtr<GASBlurFilterObject>::Adopt(gc ? new (gc->GetHeap()) GASBlurFilterObject(fn.Env)
                                                     : new GASBlurFilterObject(fn.Env));
        if (!filter) return;
    }
    fn.Result->SetAsObject(filter.GetPtr());

    GMvFilterDesc desc = filter->GetFilterDesc();
    desc.Color = (desc.Color & 0x00FFFFFFu) | 0xFF000000u;
    desc.BlurX = 0x40;
    desc.BlurY = 0x40;
    desc.Strength = 0x10;
    filter->SetFilterDesc(desc);

    GASStringContext* sc = fn.Env->GetSC();
    static const char* const names[] = {"blurX", "blurY", "quality"};
    for (int i = 0; i < 2 && i < fn.NArgs; ++i) {
        if (const GASValue* arg = fn.Arg(i)) filter->SetMember(fn.Env, fn.Env->CreateString(names[i]), *arg);
    }
    // The names exist among the object's own members; their values are never
    // read, since the object answers these names itself.
    GASStringManager* strings = fn.Env->GetGC()->GetStringManager();
    for (const char* name : names) {
        GASValue unset;
        unset.SetUnset();
        filter->SetMemberRaw(sc, strings->CreateConstString(name, unsigned(std::strlen(name))), unset);
    }
}

GASFunctionRef GASBlurFilterCtorFunction::Register(GASGlobalContext* gc)
{
    if (!gc) return GASFunctionRef();
    GASStringContext sc(gc, 8);
    return GASBitmapFilterCtorFunction::RegisterConcrete(gc, GASBuiltin_BlurFilter,
                                                         new (gc->GetHeap()) GASBlurFilterCtorFunction(&sc),
                                                         &MakeFilterProto<GASBlurFilterProto>);
}
