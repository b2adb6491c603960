#include "movieplayer/builtins/as_color.h"

#include <cstdint>

#include "movieplayer/builtins/as_geom_common.h"
#include "movieplayer/builtins/as_transform.h"
#include "movieplayer/script/as_saturate.h"

namespace {

// Transform-object members in lookup order, with their cells.
const struct {
    const char* Name;
    int Channel, Cell;
} ColorMembers[8] = {
    {"ba", GRenderer::Cxform::B, 0}, {"ga", GRenderer::Cxform::G, 0}, {"ra", GRenderer::Cxform::R, 0},
    {"aa", GRenderer::Cxform::A, 0}, {"bb", GRenderer::Cxform::B, 1}, {"gb", GRenderer::Cxform::G, 1},
    {"rb", GRenderer::Cxform::R, 1}, {"ab", GRenderer::Cxform::A, 1},
};

// Truncation to 64 bits; NaN, infinities and magnitudes from 2^63 give the
// indefinite pattern.
int64_t ColorToInt64(double d)
{
    if (d > -9223372036854775808.0 && d < 9223372036854775808.0) return int64_t(d);
    return INT64_MIN;
}

// this checked, then its character; null after logging or when unbound.
GPtr<GMvASCharacter> ColorTarget(const GASFnCall& fn)
{
    if (!fn.CheckThisPtr(GASObjectInterface::Object_Color)) {
        fn.ThisPtrError("Color", nullptr, 0);
        return GPtr<GMvASCharacter>();
    }
    return static_cast<GASColorObject*>(fn.ThisPtr->ToASObject())->LockTarget();
}

void ColorChanged(GMvASCharacter* ch)
{
    ch->UpdateAlphaFlag();
    ch->SetAcceptAnimMoves(false);
}

}  // namespace

GASColorObject::GASColorObject(GASEnvironment* env, GMvASCharacter* target) : GASObject(env)
{
    GASGeom::LinkPrototype(this, env, GASBuiltin_Color);
    SetTarget(target);
}

GPtr<GMvASCharacter> GASColorObject::LockTarget()
{
    GPtr<GMvCharacter> c = Target.Lock();
    if (!c) {
        Target = GWeakPtr<GMvCharacter>();
        return GPtr<GMvASCharacter>();
    }
    return GPtr<GMvASCharacter>(static_cast<GMvASCharacter*>(c.GetPtr()));
}

void GASColorObject::Finalize_GC()
{
    Target = GWeakPtr<GMvCharacter>();
    GASObject::Finalize_GC();
}

const GASNameFunction GAS_ColorFunctionTable[] = {
    {"setTransform", GASColorProto::SetTransform},
    {"getTransform", GASColorProto::GetTransform},
    {"setRGB", GASColorProto::SetRGB},
    {"getRGB", GASColorProto::GetRGB},
    {nullptr, nullptr},
};

GASColorProto::GASColorProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASColorObject>(sc, prototype, constructor)
{
    InitFunctionMembers(sc, GAS_ColorFunctionTable, GASPropFlags::PropFlag_DontEnum);
}

void GASColorProto::SetRGB(const GASFnCall& fn)
{
    const GPtr<GMvASCharacter> ch = ColorTarget(fn);
    if (!ch || fn.NArgs < 1) return;
    const int64_t n = ColorToInt64(GASGeom::ArgNumber(fn, 0));
    auto& m = ch->Cxform.M;
    m[GRenderer::Cxform::R][0] = m[GRenderer::Cxform::G][0] = m[GRenderer::Cxform::B][0] = 0.0f;
    m[GRenderer::Cxform::R][1] = float((n >> 16) & 0xFF);
    m[GRenderer::Cxform::G][1] = float((n >> 8) & 0xFF);
    m[GRenderer::Cxform::B][1] = float(n & 0xFF);
    ColorChanged(ch.GetPtr());
}

void GASColorProto::GetRGB(const GASFnCall& fn)
{
    const GPtr<GMvASCharacter> ch = ColorTarget(fn);
    if (!ch) return;
    const auto& m = ch->Cxform.M;
    const int64_t r = ColorToInt64(m[GRenderer::Cxform::R][1]);
    const int64_t g = ColorToInt64(m[GRenderer::Cxform::G][1]);
    const int64_t b = ColorToInt64(m[GRenderer::Cxform::B][1]);
    fn.Result->SetInt(int((r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF)));
}

void GASColorProto::GetTransform(const GASFnCall& fn)
{
    const GPtr<GMvASCharacter> ch = ColorTarget(fn);
    if (!ch) return;
    GASGlobalContext* gc = fn.Env->GetGC();
    GPtr<GASObject> obj = GPtr<GASObject>::Adopt(gc ? new (gc->GetHeap()) GASObject(fn.Env) : new GASObject(fn.Env));
    for (const auto& member : ColorMembers) {
        double v = ch->Cxform.M[member.Channel][member.Cell];
        if (member.Cell == 0) v *= 100.0;
        obj->SetConstMemberRaw(fn.Env->GetSC(), member.Name, GASValue(v));
    }
    fn.Result->SetAsObject(obj.GetPtr());
}

void GASColorProto::SetTransform(const GASFnCall& fn)
{
    const GPtr<GMvASCharacter> ch = ColorTarget(fn);
    if (!ch || fn.NArgs < 1) return;
    GASObjectInterface* src = GASGeom::ArgValue(fn, 0).ToObjectInterface(fn.Env);
    if (!src) return;
    GRenderer::Cxform cx = ch->Cxform;
    for (const auto& member : ColorMembers) {
        GASValue v;
        if (!src->GetConstMemberRaw(fn.Env->GetSC(), member.Name, &v)) continue;
        const double d = v.ToNumber(fn.Env);
        cx.M[member.Channel][member.Cell] = member.Cell == 0 ? GASPercentToCxformMultiply(d) : float(d);
    }
    ch->Cxform = cx;
    ColorChanged(ch.GetPtr());
}

GASObject* GASColorCtorFunction::CreateNewObject(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc ? new (gc->GetHeap()) GASColorObject(env, nullptr) : new GASColorObject(env, nullptr);
}

void GASColorCtorFunction::GlobalCtor(const GASFnCall& fn)
{
    GMvASCharacter* target = fn.NArgs >= 1 ? (fn.Env ? fn.Env->FindTargetByValue(GASGeom::ArgValue(fn, 0)) : nullptr) : nullptr;
    if (fn.CheckThisPtr(GASObjectInterface::Object_Color)) {
        auto* self = static_cast<GASColorObject*>(fn.ThisPtr->ToASObject());
        self->SetTarget(target);
        fn.Result->SetAsObject(self);
        return;
    }
    GPtr<GASColorObject> obj = GASGeom::MakeObject<GASColorObject>(fn.Env, target);
    fn.Result->SetAsObject(obj.GetPtr());
}

GASFunctionRef GASColorCtorFunction::Register(GASGlobalContext* gc)
{
    if (!gc) return GASFunctionRef();
    GASStringContext sc(gc, 8);
    GMemoryHeap* heap = gc->GetHeap();
    GPtr<GASFunctionObject> ctor = GPtr<GASFunctionObject>::Adopt(new (heap) GASColorCtorFunction(&sc));
    if (!ctor) return GASFunctionRef();
    const GASFunctionRef ctorRef(ctor.GetPtr());
    GPtr<GASObject> proto =
        GPtr<GASObject>::Adopt(new (heap) GASColorProto(&sc, gc->GetPrototype(GASBuiltin_Object), ctorRef));
    if (!proto) return GASFunctionRef();
    gc->SetPrototype(GASBuiltin_Color, proto.GetPtr());
    if (GASObject* global = gc->GetGlobal())
        global->SetMemberRaw(&sc, gc->GetBuiltin(GASBuiltin_Color), GASValue(ctorRef));
    return ctorRef;
}
