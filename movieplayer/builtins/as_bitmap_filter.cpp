#include "movieplayer/builtins/as_bitmap_filter.h"

#include <algorithm>
#include <cstring>

#include "movieplayer/builtins/as_package_new.h"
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

uint16_t BlurSixteenths(double v)
{
    const float f = float(v);
    const int64_t n = GASDoubleToInt64(double(f) * 16.0 + 0.5);
    return uint16_t(std::min<uint32_t>(uint32_t(uint64_t(n)), 255u * 16u));
}

double BlurNumber(uint8_t byte)
{
    return byte * 0.0625;
}

uint8_t AlphaByte(double v)
{
    const float f = float(v) * 255.0f;
    return uint8_t(uint16_t(GASDoubleToInt16(double(f))));
}

double AlphaNumber(uint8_t byte)
{
    return double(float(byte) / 255.0f);
}

int16_t AngleField(int32_t degrees)
{
    return int16_t(uint16_t(uint32_t(degrees) * 10u));
}

int16_t DistanceField(int32_t pixels)
{
    return int16_t(uint16_t(uint32_t(pixels) * 20u));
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
    // A package member that no longer makes a filter of this class gives
    // undefined.
    GPtr<GASObject> made = GASNewPackageInstance(fn.Env, GASScriptClassTable::Pkg_Filters, classId);
    if (!made) return;
    if (made->GetObjectType() != type) return;
    static_cast<GASBitmapFilterObject*>(made.GetPtr())->CopyFilterFrom(*self);
    fn.Result->SetAsObject(made.GetPtr());
}

const GASFilterProperty* GASBitmapFilterObject::FindProperty(const GASFilterClassInfo& info, const GASString& name)
{
    for (unsigned i = 0; i < info.PropertyCount; ++i)
        if (FilterNameIs(name, info.Properties[i].Name)) return &info.Properties[i];
    return nullptr;
}

void GASBitmapFilterObject::GetField(GASEnvironment* env, const GASFilterClassInfo& info, GASFilterField field,
                                     GASValue* out) const
{
    const GMvFilterDesc& d = FilterDesc;
    switch (field) {
    case GASFilterField::Alpha: out->SetNumber(GASFilterUnits::AlphaNumber(uint8_t(d.Color >> 24))); break;
    case GASFilterField::Angle: out->SetInt(d.Angle / 10); break;
    case GASFilterField::BlurX:
        out->SetNumber(info.WideBlurs ? BlurX * 0.0625 : GASFilterUnits::BlurNumber(d.BlurX));
        break;
    case GASFilterField::BlurY:
        out->SetNumber(info.WideBlurs ? BlurY * 0.0625 : GASFilterUnits::BlurNumber(d.BlurY));
        break;
    case GASFilterField::Color: out->SetInt(int(d.Color & 0xFFFFFFu)); break;
    case GASFilterField::Distance: out->SetInt(d.Distance / 20); break;
    case GASFilterField::HideObject: out->SetBool((d.Flags & GMvFilterDesc::HideObject) != 0); break;
    case GASFilterField::Knockout: out->SetBool((d.Flags & GMvFilterDesc::KnockOut) != 0); break;
    case GASFilterField::Strength: out->SetNumber(GASFilterUnits::BlurNumber(d.Strength)); break;
    case GASFilterField::Quality:
        if (info.KeepsQuality) {
            out->SetInt(Quality);
            break;
        }
        [[fallthrough]];
    case GASFilterField::Inner:
        // The out value stays as the caller set it.
        if (env)
            env->LogScriptWarning("Warning: %s.%s property is not supported!\n", info.ClassName,
                                  field == GASFilterField::Inner ? "inner" : "quality");
        break;
    }
}

void GASBitmapFilterObject::SetField(GASEnvironment* env, const GASFilterClassInfo& info, GASFilterField field,
                                     const GASValue& value)
{
    GMvFilterDesc& d = FilterDesc;
    const auto setFlag = [&](uint8_t bit) {
        d.Flags = value.ToBool(env) ? uint8_t(d.Flags | bit) : uint8_t(d.Flags & ~bit);
    };
    switch (field) {
    case GASFilterField::Alpha:
        d.Color = (d.Color & 0x00FFFFFFu) | (uint32_t(GASFilterUnits::AlphaByte(value.ToNumber(env))) << 24);
        break;
    case GASFilterField::Angle: d.Angle = GASFilterUnits::AngleField(value.ToInt32(env)); break;
    case GASFilterField::BlurX:
        if (!info.WideBlurs) {
            d.BlurX = GASFilterUnits::BlurByte(value.ToNumber(env));
            break;
        }
        BlurX = GASFilterUnits::BlurSixteenths(value.ToNumber(env));
        d.BlurX = uint8_t(std::min<uint16_t>(BlurX, 255));
        break;
    case GASFilterField::BlurY:
        if (!info.WideBlurs) {
            d.BlurY = GASFilterUnits::BlurByte(value.ToNumber(env));
            break;
        }
        BlurY = GASFilterUnits::BlurSixteenths(value.ToNumber(env));
        d.BlurY = uint8_t(std::min<uint16_t>(BlurY, 255));
        break;
    case GASFilterField::Color: d.Color = (d.Color & 0xFF000000u) | (value.ToUInt32(env) & 0x00FFFFFFu); break;
    case GASFilterField::Distance: d.Distance = GASFilterUnits::DistanceField(value.ToInt32(env)); break;
    case GASFilterField::HideObject: setFlag(GMvFilterDesc::HideObject); break;
    case GASFilterField::Knockout: setFlag(GMvFilterDesc::KnockOut); break;
    case GASFilterField::Strength: d.Strength = GASFilterUnits::BlurByte(value.ToNumber(env)); break;
    case GASFilterField::Quality:
        if (info.KeepsQuality) {
            Quality = value.ToInt32(env);
            break;
        }
        [[fallthrough]];
    case GASFilterField::Inner: {
        GASValue ignored;
        GetField(env, info, field, &ignored);  // the same warning, nothing changes
        break;
    }
    }
}

bool GASBitmapFilterObject::GetClassMember(GASEnvironment* env, const GASFilterClassInfo& info,
                                           const GASString& name, GASValue* out)
{
    if (const GASFilterProperty* p = FindProperty(info, name)) {
        if (Constructed)
            GetField(env, info, p->Field, out);
        else
            out->SetUndefined();
        return true;
    }
    return GASObject::GetMember(env, name, out);
}

bool GASBitmapFilterObject::SetClassMember(GASEnvironment* env, const GASFilterClassInfo& info,
                                           const GASString& name, const GASValue& value, const GASPropFlags& flags)
{
    if (const GASFilterProperty* p = FindProperty(info, name)) {
        SetField(env, info, p->Field, value);
        return true;
    }
    return GASObject::SetMember(env, name, value, flags);
}

void GASBitmapFilterObject::ApplyArguments(const GASFnCall& fn, const GASFilterClassInfo& info)
{
    if (!fn.Env || !fn.Env->GetGC()) return;
    // An argument counts only when every one before it was given too.
    for (unsigned i = 0; i < info.ArgumentCount && int(i) < fn.NArgs; ++i) {
        const GASFilterArgument& a = info.Arguments[i];
        if (a.Ignored) continue;
        if (const GASValue* arg = fn.Arg(int(i))) SetField(fn.Env, info, a.Field, *arg);
    }
    // The names exist among the object's own members; their values are
    // never read, since the object answers these names itself.
    GASStringContext* sc = fn.Env->GetSC();
    GASStringManager* strings = fn.Env->GetGC()->GetStringManager();
    for (unsigned i = 0; i < info.DeclaredCount; ++i) {
        const char* name = info.Declared[i];
        GASValue unset;
        unset.SetUnset();
        SetMemberRaw(sc, strings->CreateConstString(name, unsigned(std::strlen(name))), unset);
    }
    Constructed = true;
}

namespace {

const GASFilterProperty BlurProperties[] = {
    {"blurX", GASFilterField::BlurX},
    {"blurY", GASFilterField::BlurY},
    {"quality", GASFilterField::Quality},
};
const GASFilterArgument BlurArguments[] = {{GASFilterField::BlurX}, {GASFilterField::BlurY}, {GASFilterField::Quality}};
const char* const BlurDeclared[] = {"blurX", "blurY", "quality"};
const GASFilterClassInfo BlurInfo = {
    "BlurFilter", BlurProperties, 3, BlurArguments, 3, BlurDeclared, 3, true, true,
};

}  // namespace

bool GASBlurFilterObject::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    return GetClassMember(env, BlurInfo, name, out);
}

bool GASBlurFilterObject::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                                    const GASPropFlags& flags)
{
    return SetClassMember(env, BlurInfo, name, value, flags);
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
    GPtr<GASBlurFilterObject> filter = GASConstructedFilter<GASBlurFilterObject>(fn, GASObjectInterface::Object_BlurFilter);
    if (!filter) return;
    GMvFilterDesc desc = filter->GetFilterDesc();
    desc.Color = (desc.Color & 0x00FFFFFFu) | 0xFF000000u;
    desc.BlurX = 0x40;
    desc.BlurY = 0x40;
    desc.Strength = 0x10;
    filter->SetFilterDesc(desc);
    filter->SetQuality(1);
    filter->ApplyArguments(fn, BlurInfo);
}

GASFunctionRef GASBlurFilterCtorFunction::Register(GASGlobalContext* gc)
{
    if (!gc) return GASFunctionRef();
    GASStringContext sc(gc, 8);
    return GASBitmapFilterCtorFunction::RegisterConcrete(gc, GASBuiltin_BlurFilter,
                                                         new (gc->GetHeap()) GASBlurFilterCtorFunction(&sc),
                                                         &GASMakeFilterProto<GASBlurFilterProto>);
}
