#include "movieplayer/builtins/as_bitmap_data.h"

#include <cstring>

#include "movieplayer/builtins/as_package_new.h"
#include "movieplayer/builtins/as_rectangle.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/character/as_character.h"

namespace {

// Only names beginning with 'i' are copied and lowered for the test; a name
// shorter than a prefix is no URL.
bool IsHostImageUrl(const char* name, unsigned size)
{
    if (size == 0 || (name[0] != 'i' && name[0] != 'I')) return false;
    char lower[8];
    const unsigned n = size < 8 ? size : 8;
    for (unsigned i = 0; i < n; ++i) {
        const char c = name[i];
        lower[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    if (n >= 6 && std::memcmp(lower, "img://", 6) == 0) return true;
    return n >= 8 && std::memcmp(lower, "imgps://", 8) == 0;
}

GPtr<GASBitmapData> MakeBitmapData(GASEnvironment* env)
{
    GASGlobalContext* gc = env->GetGC();
    return GPtr<GASBitmapData>::Adopt(gc ? new (gc->GetHeap()) GASBitmapData(env) : new GASBitmapData(env));
}

GASBitmapData* LoadBitmapNamed(GASEnvironment* env, const char* name, unsigned size)
{
    if (!env || !env->GetGC() || !name) return nullptr;
    GASGlobalContext* gc = env->GetGC();
    GMvASCharacter* target = env->GetTarget();
    GMvMovieDefImpl* movieDef = target ? target->GetResourceMovieDef() : nullptr;
    if (!movieDef) return nullptr;
    const GASScriptClassTable* table = gc->GetClassTable();
    const GASHostImages* host = table ? table->Images : nullptr;

    if (IsHostImageUrl(name, size)) {
        // The URL goes to the host's loader as the script wrote it; without
        // a loader, or when it has no such image, the placeholder stands in.
        GPtr<GMvState> loader;
        if (host) loader = GPtr<GMvState>::Adopt(host->GetImageLoader(env->GetMovieRoot()));
        GPtr<GMvImageResource> image = GPtr<GMvImageResource>::Adopt(
            GMvLoaderImpl::LoadMovieImage(name, loader.GetPtr(), env->GetLog(), gc->GetHeap()));
        if (!image) {
            env->LogScriptWarning("GASBitmapData::LoadBitmap: LoadMovieImageCallback failed to load image \"%s\"\n",
                                  name);
            return nullptr;
        }
        GPtr<GASBitmapData> made = MakeBitmapData(env);
        if (!made) return nullptr;
        made->SetImage(env, image.GetPtr(), nullptr);
        made->AddRef();
        return made.GetPtr();
    }

    if (!host) return nullptr;
    GMvResource* ownerRaw = nullptr;
    GPtr<GMvResource> resource = GPtr<GMvResource>::Adopt(host->GetExportedResource(movieDef, name, &ownerRaw));
    GPtr<GMvResource> owner = GPtr<GMvResource>::Adopt(ownerRaw);
    if (!resource || (resource->GetResourceTypeCode() >> 8) != GMvResource::RT_Image) return nullptr;
    GPtr<GASBitmapData> made = MakeBitmapData(env);
    if (!made) return nullptr;
    made->SetImage(env, static_cast<GMvImageResource*>(resource.GetPtr()), owner.GetPtr());
    made->AddRef();
    return made.GetPtr();
}

bool NameIs(const GASString& name, const char* text)
{
    return std::strcmp(name.ToCStr(), text) == 0;
}

}  // namespace

GASBitmapData::GASBitmapData(GASEnvironment* env) : GASObject(env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    if (!gc) return;
    GASStringContext* sc = env->GetSC();
    Set__proto__(sc, gc->GetPrototype(GASBuiltin_BitmapData));
    GASValue unset;
    unset.SetUnset();
    SetMemberRaw(sc, env->CreateConstString("width"), unset, GASPropFlags(GASPropFlags::PropFlag_ReadOnly));
    SetMemberRaw(sc, env->CreateConstString("height"), unset, GASPropFlags(GASPropFlags::PropFlag_ReadOnly));
}

bool GASBitmapData::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    if (pImage) {
        const GImageInfoBase* info = pImage->GetImageInfo();
        if (NameIs(name, "width")) {
            out->SetNumber(info ? double(info->GetWidth()) : 0.0);
            return true;
        }
        if (NameIs(name, "height")) {
            out->SetNumber(info ? double(info->GetHeight()) : 0.0);
            return true;
        }
    }
    return GASObject::GetMember(env, name, out);
}

bool GASBitmapData::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                              const GASPropFlags& flags)
{
    // The size belongs to the image: writes are ignored but succeed.
    if (NameIs(name, "width") || NameIs(name, "height")) return true;
    return GASObject::SetMember(env, name, value, flags);
}

void GASBitmapData::Finalize_GC()
{
    pImage = nullptr;
    pMovieDef = nullptr;
    GASObject::Finalize_GC();
}

void GASBitmapData::SetImage(GASEnvironment* env, GMvImageResource* image, GMvResource* movieDef)
{
    pImage = image;
    pMovieDef = movieDef;
    if (!env || !image) return;
    const GImageInfoBase* info = image->GetImageInfo();
    const GRect<int> r = info ? info->GetRect() : GRect<int>(0, 0, 0, 0);
    GASValue values[4];
    values[0].SetInt(0);
    values[1].SetInt(0);
    values[2].SetNumber(double(r.Right) - double(r.Left));
    values[3].SetNumber(double(r.Bottom) - double(r.Top));
    GPtr<GASObject> rect = GASNewPackageInstance(env, GASScriptClassTable::Pkg_Geom, GASBuiltin_Rectangle);
    if (!rect) return;
    GASStringContext* sc = env->GetSC();
    if (rect->GetObjectType() == Object_Rectangle) {
        static_cast<GASRectangleObject*>(rect.GetPtr())->SetProperties(sc, values);
    } else {
        // A script replaced the class: its object still gets the four values.
        static const char* const names[] = {"x", "y", "width", "height"};
        for (int i = 0; i < 4; ++i) rect->SetMember(env, env->CreateConstString(names[i]), values[i]);
    }
    GASValue rectValue;
    rectValue.SetAsObject(rect.GetPtr());
    SetMemberRaw(sc, env->CreateConstString("rectangle"), rectValue, GASPropFlags(GASPropFlags::PropFlag_ReadOnly));
}

GASBitmapData* GASBitmapData::LoadBitmap(GASEnvironment* env, const GString& name)
{
    return LoadBitmapNamed(env, name.ToCStr(), name.GetSize());
}

GASBitmapData* GASBitmapData::LoadBitmap(GASEnvironment* env, const GASString& name)
{
    return LoadBitmapNamed(env, name.ToCStr(), name.GetSize());
}

const GASNameFunction GASBitmapDataProto::FunctionTable[] = {
    {"loadBitmap", GASBitmapDataProto::LoadBitmapStub},
    {nullptr, nullptr},
};

GASBitmapDataProto::GASBitmapDataProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASBitmapData>(sc, prototype, constructor)
{
    InitFunctionMembers(sc, FunctionTable, GASPropFlags(GASPropFlags::PropFlag_DontEnum));
}

void GASBitmapDataProto::LoadBitmapStub(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
}

const GASNameFunction GASBitmapDataCtorFunction::StaticFunctionTable[] = {
    {"loadBitmap", GASBitmapDataCtorFunction::LoadBitmap},
    {nullptr, nullptr},
};

GASBitmapDataCtorFunction::GASBitmapDataCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, GlobalCtor)
{
    GASNameFunction::AddConstMembers(this, sc, StaticFunctionTable,
                                     GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete |
                                         GASPropFlags::PropFlag_ReadOnly);
}

void GASBitmapDataCtorFunction::GlobalCtor(const GASFnCall& fn)
{
    if (!fn.Env) return;
    GPtr<GASBitmapData> made = MakeBitmapData(fn.Env);
    if (made) fn.Result->SetAsObject(made.GetPtr());
}

void GASBitmapDataCtorFunction::LoadBitmap(const GASFnCall& fn)
{
    fn.Result->SetNull();
    if (fn.NArgs < 1 || !fn.Env) return;
    const GASValue* arg = fn.Arg(0);
    if (!arg) return;
    GPtr<GASBitmapData> made = GPtr<GASBitmapData>::Adopt(GASBitmapData::LoadBitmap(fn.Env, arg->ToString(fn.Env)));
    if (made) fn.Result->SetAsObject(made.GetPtr());
}

GASFunctionRef GASBitmapDataCtorFunction::Register(GASGlobalContext* gc)
{
    if (!gc) return GASFunctionRef();
    GASStringContext sc(gc, 8);
    GMemoryHeap* heap = gc->GetHeap();
    GPtr<GASFunctionObject> ctor = GPtr<GASFunctionObject>::Adopt(new (heap) GASBitmapDataCtorFunction(&sc));
    if (!ctor) return GASFunctionRef();
    const GASFunctionRef ctorRef(ctor.GetPtr());
    GPtr<GASObject> proto =
        GPtr<GASObject>::Adopt(new (heap) GASBitmapDataProto(&sc, gc->GetPrototype(GASBuiltin_Object), ctorRef));
    if (!proto) return GASFunctionRef();
    gc->SetPrototype(GASBuiltin_BitmapData, proto.GetPtr());
    if (GASObject* package = gc->GetPackageObject(GASScriptClassTable::Pkg_Display))
        package->SetMemberRaw(&sc, gc->GetBuiltin(GASBuiltin_BitmapData), GASValue(ctorRef));
    return ctorRef;
}
