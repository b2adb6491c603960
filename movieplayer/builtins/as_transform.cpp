#include "movieplayer/builtins/as_transform.h"

#include <cstring>

#include "movieplayer/builtins/as_color_transform.h"
#include "movieplayer/builtins/as_geom_common.h"
#include "movieplayer/builtins/as_matrix.h"
#include "movieplayer/builtins/as_rectangle.h"
#include "movieplayer/kernel/float_convert.h"

namespace {

enum TfProperty { Tf_None, Tf_PixelBounds, Tf_ColorTransform, Tf_Matrix, Tf_ConcatColorTransform, Tf_ConcatMatrix };
enum { Tf_CachedMatrix = 0, Tf_CachedColorTransform = 1, Tf_CachedRectangle = 2 };

TfProperty TfPropertyOf(const GASString& name)
{
    static const struct {
        const char* Text;
        TfProperty Prop;
    } names[] = {{"pixelBounds", Tf_PixelBounds},
                 {"colorTransform", Tf_ColorTransform},
                 {"matrix", Tf_Matrix},
                 {"concatenatedColorTransform", Tf_ConcatColorTransform},
                 {"concatenatedMatrix", Tf_ConcatMatrix}};
    for (const auto& n : names)
        if (name.GetSize() == std::strlen(n.Text) && std::memcmp(name.ToCStr(), n.Text, name.GetSize()) == 0)
            return n.Prop;
    return Tf_None;
}

float TfTwipsToPixels(float twips)
{
    return twips / 20.0f;
}

float TfPixelsToTwips(float pixels)
{
    return pixels * 20.0f;
}

// new <type>() of the geometry package as a script would make it; null when the package
// holds no function there.
GPtr<GASObject> TfNewGeomObject(GASEnvironment* env, GASBuiltinType type)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    GASObject* pkg = gc ? gc->GetPackageObject(GASScriptClassTable::Pkg_Geom) : nullptr;
    GASValue v;
    if (!pkg || !pkg->GetMemberRaw(env->GetSC(), env->GetBuiltin(type), &v)) return GPtr<GASObject>();
    const GASFunctionRef ctor = v.ToFunction(env);
    if (!ctor.Function) return GPtr<GASObject>();
    GPtr<GASObject> obj = GPtr<GASObject>::Adopt(ctor.Function->CreateNewObject(env));
    if (!obj) {
        obj = GPtr<GASObject>::Adopt(new (gc->GetHeap()) GASObject(env));
        if (GASObject* proto = ctor.Function->GetPrototype(env->GetSC())) obj->Set__proto__(env->GetSC(), proto);
    }
    GASValue result;
    ctor.Function->Invoke(GASFnCall(&result, obj.GetPtr(), env, 0, env->GetTopIndex()));
    return obj;
}

}  // namespace

GASTransformObject::GASTransformObject(GASEnvironment* env, GMvASCharacter* target) : GASObject(env)
{
    SetTarget(target);
    GASGeom::LinkPrototype(this, env, GASBuiltin_Transform);
    const GASBuiltinType types[3] = {GASBuiltin_Matrix, GASBuiltin_ColorTransform, GASBuiltin_Rectangle};
    for (int i = 0; i < 3; ++i) {
        GPtr<GASObject> obj = TfNewGeomObject(env, types[i]);
        if (obj) {
            obj->AddRef();
            pCached[i] = obj.GetPtr();
        }
    }
}

GASTransformObject::~GASTransformObject()
{
    for (GASObject*& p : pCached) {
        if (p) p->Release();
        p = nullptr;
    }
}

void GASTransformObject::ExecuteForEachChild_GC(GASChildVisitor_GC& visitor) const
{
    GASObject::ExecuteForEachChild_GC(visitor);
    for (GASObject* p : pCached)
        if (p) visitor.Visit(p);
}

void GASTransformObject::Finalize_GC()
{
    // Forgotten, not released: the references were the collector's.
    for (GASObject*& p : pCached) p = nullptr;
    pMovieRoot = nullptr;
    pHandle = nullptr;
    GASObject::Finalize_GC();
}

void GASTransformObject::SetTarget(GMvASCharacter* target)
{
    if (!target) {
        pMovieRoot = nullptr;
        pHandle = nullptr;
        return;
    }
    pHandle = target->CreateCharacterHandle();
    pMovieRoot = target->GetMovieRoot();
}

GPtr<GMvASCharacter> GASTransformObject::Resolve() const
{
    // The handle carries its own way to the movie: a binding holds whenever
    // there is a handle, with or without a movie root recorded.
    return pHandle ? GPtr<GMvASCharacter>(pHandle->ResolveCharacter()) : GPtr<GMvASCharacter>();
}

GASObject* GASTransformObject::Cached(int index, ObjectType type) const
{
    GASObject* p = pCached[index];
    return p && p->GetObjectType() == type ? p : nullptr;
}

bool GASTransformObject::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    const TfProperty prop = TfPropertyOf(name);
    if (prop == Tf_None || !env) return GASObject::GetMember(env, name, out);
    const GPtr<GMvASCharacter> ch = Resolve();
    switch (prop) {
    case Tf_PixelBounds: {
        auto* rect = static_cast<GASRectangleObject*>(Cached(Tf_CachedRectangle, Object_Rectangle));
        if (!ch || !rect) break;
        const GRect<float> b = ch->GetBounds(ch->Matrix);
        auto whole = [](float twips) { return GSaturatingCast<int32_t>(double(TfTwipsToPixels(twips)) + 0.5); };
        const int32_t x = whole(b.Left), y = whole(b.Top);
        const int32_t w = whole(b.Right - b.Left), h = whole(b.Bottom - b.Top);
        rect->SetProperties(env, GRect<double>(x, y, double(x) + w, double(y) + h));
        out->SetAsObject(rect);
        return true;
    }
    case Tf_ColorTransform: {
        auto* ct = static_cast<GASColorTransformObject*>(Cached(Tf_CachedColorTransform, Object_ColorTransform));
        if (!ch || !ct) break;
        ct->ColorTransform = ch->Cxform;
        out->SetAsObject(ct);
        return true;
    }
    case Tf_Matrix: {
        auto* m = static_cast<GASMatrixObject*>(Cached(Tf_CachedMatrix, Object_Matrix));
        if (!ch || !m) break;
        m->SetMatrixTwips(env->GetSC(), ch->Matrix);
        out->SetAsObject(m);
        return true;
    }
    case Tf_ConcatColorTransform: {
        // In display order: each ancestor's transform acts on what its
        // children produced.
        GRenderer::Cxform acc;
        for (GMvCharacter* c = ch.GetPtr(); c; c = c->GetParent()) {
            GRenderer::Cxform outer = c->Cxform;
            outer.Concatenate(acc);
            acc = outer;
        }
        GPtr<GASColorTransformObject> ct = GASGeom::MakeObject<GASColorTransformObject>(env);
        ct->ColorTransform = acc;
        out->SetAsObject(ct.GetPtr());
        return true;
    }
    default: {
        // The world matrix display uses: root × … × parent × character.
        const GMatrix2D world = ch ? ch->GetWorldMatrix() : GMatrix2D::Identity;
        GPtr<GASMatrixObject> m = GASGeom::MakeObject<GASMatrixObject>(env);
        m->SetMatrixTwips(env->GetSC(), world);
        out->SetAsObject(m.GetPtr());
        return true;
    }
    }
    out->SetUndefined();
    return false;
}

bool GASTransformObject::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                                   const GASPropFlags& flags)
{
    const TfProperty prop = TfPropertyOf(name);
    if (prop == Tf_None || prop == Tf_ConcatColorTransform || prop == Tf_ConcatMatrix || !env)
        return GASObject::SetMember(env, name, value, flags);
    if (prop == Tf_PixelBounds) return true;
    const GPtr<GMvASCharacter> ch = Resolve();
    GASObject* obj = ch ? value.ToObject(env) : nullptr;
    if (prop == Tf_ColorTransform) {
        if (GASGeom::IsType(obj, Object_ColorTransform)) {
            ch->Cxform = static_cast<GASColorTransformObject*>(obj)->ColorTransform;
            ch->UpdateAlphaFlag();
            ch->SetAcceptAnimMoves(false);
        }
        return true;
    }
    if (GASGeom::IsType(obj, Object_Matrix)) {
        GMatrix2D m = static_cast<GASMatrixObject*>(obj)->GetMatrix(env);
        m.M[0][2] = TfPixelsToTwips(m.M[0][2]);
        m.M[1][2] = TfPixelsToTwips(m.M[1][2]);
        ch->Matrix = m;
        GMvGeomData geom;
        ch->GetGeomData(geom);
        geom.X = GSaturatingCast<int32_t>(m.M[0][2]);
        geom.Y = GSaturatingCast<int32_t>(m.M[1][2]);
        geom.Rotation = double(m.GetRotation()) * 180.0 / 3.141592653589793;
        geom.XScale = double(m.GetXScale()) * 100.0;
        geom.YScale = double(m.GetYScale()) * 100.0;
        ch->SetGeomData(geom);
    }
    return true;
}

GASTransformProto::GASTransformProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASTransformObject>(sc, prototype, constructor)
{
    const unsigned keep = GASPropFlags::PropFlag_DontDelete;
    const unsigned fixed = GASPropFlags::PropFlag_DontDelete | GASPropFlags::PropFlag_ReadOnly;
    SetConstMemberRaw(sc, "matrix", GASValue(), keep);
    SetConstMemberRaw(sc, "concatenatedMatrix", GASValue(), fixed);
    SetConstMemberRaw(sc, "colorTransform", GASValue(), keep);
    SetConstMemberRaw(sc, "concatenatedColorTransform", GASValue(), fixed);
    SetConstMemberRaw(sc, "pixelBounds", GASValue(), keep);
}

GASObject* GASTransformCtorFunction::CreateNewObject(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc ? new (gc->GetHeap()) GASTransformObject(env, nullptr) : new GASTransformObject(env, nullptr);
}

void GASTransformCtorFunction::GlobalCtor(const GASFnCall& fn)
{
    if (fn.NArgs < 1) return;
    GMvASCharacter* target = fn.Env ? fn.Env->FindTargetByValue(GASGeom::ArgValue(fn, 0)) : nullptr;
    if (!target) {
        fn.Result->SetUndefined();
        return;
    }
    GPtr<GASTransformObject> self;
    if (fn.CheckThisPtr(GASObjectInterface::Object_Transform) && !fn.ThisPtr->IsBuiltinPrototype())
        self = static_cast<GASTransformObject*>(fn.ThisPtr->ToASObject());
    else
        self = GASGeom::MakeObject<GASTransformObject>(fn.Env, static_cast<GMvASCharacter*>(nullptr));
    self->SetTarget(target);
    fn.Result->SetAsObject(self.GetPtr());
}

GASFunctionRef GASTransformCtorFunction::Register(GASGlobalContext* gc)
{
    return GASGeom::RegisterClass<GASTransformCtorFunction, GASTransformProto>(gc, GASBuiltin_Transform);
}
