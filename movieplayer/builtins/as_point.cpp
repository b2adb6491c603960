#include "movieplayer/builtins/as_point.h"

#include <cmath>
#include <limits>
#include <string>

#include "movieplayer/builtins/as_geom_common.h"

namespace {

const double PointNaN = std::numeric_limits<double>::quiet_NaN();

// "x" or "y": the context's built-in names, interned once, when it has them.
GASString PointName(GASStringContext* sc, GASBuiltinType type)
{
    if (GASStringBuiltinManager* names = sc->GetBuiltinManager()) return names->GetBuiltin(type);
    return sc->CreateConstString(GASStringBuiltinManager::GetBuiltinCStr(type));
}

void PointSetNaN(GASPointObject* p, GASEnvironment* env)
{
    p->SetProperties(env, GPoint<double>(PointNaN, PointNaN));
}

// A new Point as the call's result, given its numbers.
void PointResult(const GASFnCall& fn, const GPoint<double>& pt)
{
    GPtr<GASPointObject> p = GASGeom::MakeObject<GASPointObject>(fn.Env, pt);
    fn.Result->SetAsObject(p.GetPtr());
}

GASPointObject* PointThis(const GASFnCall& fn)
{
    if (!fn.CheckThisPtr(GASObjectInterface::Object_Point)) {
        fn.ThisPtrError("Point", nullptr, 0);
        return nullptr;
    }
    return static_cast<GASPointObject*>(fn.ThisPtr->ToASObject());
}

// add and subtract: the NaN Point without a usable argument, this unchecked.
void PointAddSub(const GASFnCall& fn, double sign)
{
    GASObject* v = GASGeom::ArgObject(fn, 0);
    if (!v) {
        PointResult(fn, GPoint<double>(PointNaN, PointNaN));
        return;
    }
    GASPointObject* self = PointThis(fn);
    if (!self) return;
    GPoint<double> a, b;
    self->GetProperties(fn.Env, a);
    GMvObject_GetPointProperties(fn.Env, v, b);
    PointResult(fn, sign > 0 ? GPoint<double>(a.x + b.x, a.y + b.y) : GPoint<double>(a.x - b.x, a.y - b.y));
}

}  // namespace

GASPointObject::GASPointObject(GASEnvironment* env) : GASObject(env)
{
    GASGeom::LinkPrototype(this, env, GASBuiltin_Point);
    const GASValue zero[2] = {GASValue(0), GASValue(0)};
    SetProperties(env ? env->GetSC() : nullptr, zero);
}

GASPointObject::GASPointObject(GASEnvironment* env, const GPoint<double>& pt) : GASObject(env)
{
    GASGeom::LinkPrototype(this, env, GASBuiltin_Point);
    SetProperties(env, pt);
}

GASPointObject::GASPointObject(GASEnvironment* env, GASPointObject* src) : GASPointObject(env)
{
    if (!src) return;
    GASValue values[2];
    src->GetProperties(env ? env->GetSC() : nullptr, values);
    SetProperties(env ? env->GetSC() : nullptr, values);
}

bool GASPointObject::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    if (env && name == env->GetBuiltin(GASBuiltin_length)) {
        GPoint<double> pt;
        GetProperties(env, pt);
        out->SetNumber(std::sqrt(pt.x * pt.x + pt.y * pt.y));
        return true;
    }
    return GASObject::GetMember(env, name, out);
}

void GASPointObject::GetProperties(GASStringContext* sc, GASValue* values)
{
    if (!sc) return;
    GetMemberRaw(sc, PointName(sc, GASBuiltin_x), &values[0]);
    GetMemberRaw(sc, PointName(sc, GASBuiltin_y), &values[1]);
}

void GASPointObject::SetProperties(GASStringContext* sc, const GASValue* values)
{
    if (!sc) return;
    SetMemberRaw(sc, PointName(sc, GASBuiltin_x), values[0]);
    SetMemberRaw(sc, PointName(sc, GASBuiltin_y), values[1]);
}

void GASPointObject::GetProperties(GASEnvironment* env, GPoint<double>& pt)
{
    GASValue values[2];
    GetProperties(env ? env->GetSC() : nullptr, values);
    pt.x = values[0].ToNumber(env);
    pt.y = values[1].ToNumber(env);
}

void GASPointObject::SetProperties(GASEnvironment* env, const GPoint<double>& pt)
{
    const GASValue values[2] = {GASValue(pt.x), GASValue(pt.y)};
    SetProperties(env ? env->GetSC() : nullptr, values);
}

void GMvObject_GetPointProperties(GASEnvironment* env, GASObject* obj, GASValue* values)
{
    GASStringContext* sc = env ? env->GetSC() : nullptr;
    if (!obj || !sc) return;
    obj->GetMemberRaw(sc, PointName(sc, GASBuiltin_x), &values[0]);
    obj->GetMemberRaw(sc, PointName(sc, GASBuiltin_y), &values[1]);
}

void GMvObject_GetPointProperties(GASEnvironment* env, GASObject* obj, GPoint<double>& pt)
{
    GASValue values[2];
    GMvObject_GetPointProperties(env, obj, values);
    pt.x = values[0].ToNumber(env);
    pt.y = values[1].ToNumber(env);
}

const GASNameFunction GASPointProto::FunctionTable[] = {
    {"add", GASPointProto::Add},
    {"clone", GASPointProto::Clone},
    {"equals", GASPointProto::Equals},
    {"normalize", GASPointProto::Normalize},
    {"offset", GASPointProto::Offset},
    {"subtract", GASPointProto::Subtract},
    {"toString", GASPointProto::ToString},
    {nullptr, nullptr},
};

GASPointProto::GASPointProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASPointObject>(sc, prototype, constructor)
{
    InitFunctionMembers(sc, FunctionTable, GASPropFlags::PropFlag_DontDelete | GASPropFlags::PropFlag_ReadOnly);
    SetConstMemberRaw(sc, "length", GASValue(0), GASPropFlags::PropFlag_DontDelete);
}

void GASPointProto::Add(const GASFnCall& fn)
{
    PointAddSub(fn, 1);
}

void GASPointProto::Subtract(const GASFnCall& fn)
{
    PointAddSub(fn, -1);
}

void GASPointProto::Clone(const GASFnCall& fn)
{
    GASPointObject* self = PointThis(fn);
    if (!self) return;
    GPtr<GASPointObject> p = GASGeom::MakeObject<GASPointObject>(fn.Env, self);
    fn.Result->SetAsObject(p.GetPtr());
}

void GASPointProto::Equals(const GASFnCall& fn)
{
    GASObject* other = GASGeom::ArgObject(fn, 0);
    if (!GASGeom::IsType(other, GASObjectInterface::Object_Point)) {
        fn.Result->SetBool(false);
        return;
    }
    GASPointObject* self = PointThis(fn);
    if (!self) return;
    GPoint<double> a, b;
    self->GetProperties(fn.Env, a);
    static_cast<GASPointObject*>(other)->GetProperties(fn.Env, b);
    fn.Result->SetBool(a.x == b.x && a.y == b.y);
}

void GASPointProto::Normalize(const GASFnCall& fn)
{
    GASPointObject* self = PointThis(fn);
    if (!self) return;
    if (fn.NArgs < 1) {
        PointSetNaN(self, fn.Env);
        return;
    }
    const double len = GASGeom::ArgNumber(fn, 0);
    GPoint<double> pt;
    self->GetProperties(fn.Env, pt);
    const double f = len / std::sqrt(pt.x * pt.x + pt.y * pt.y);
    self->SetProperties(fn.Env, GPoint<double>(pt.x * f, pt.y * f));
}

void GASPointProto::Offset(const GASFnCall& fn)
{
    GASPointObject* self = PointThis(fn);
    if (!self) return;
    GPoint<double> pt;
    self->GetProperties(fn.Env, pt);
    const double dx = GASGeom::ArgNumber(fn, 0);
    const double dy = GASGeom::ArgNumber(fn, 1);
    self->SetProperties(fn.Env, GPoint<double>(pt.x + dx, pt.y + dy));
}

void GASPointProto::ToString(const GASFnCall& fn)
{
    GASPointObject* self = PointThis(fn);
    if (!self) return;
    GASValue values[2];
    self->GetProperties(fn.Env->GetSC(), values);
    std::string text = "(x=";
    text += values[0].ToStringImpl(fn.Env, 6, false).ToCStr();
    text += ", y=";
    text += values[1].ToStringImpl(fn.Env, 6, false).ToCStr();
    text += ")";
    fn.Result->SetString(fn.Env->CreateString(text.c_str()));
}

const GASNameFunction GASPointCtorFunction::StaticFunctionTable[] = {
    {"interpolate", GASPointCtorFunction::Interpolate},
    {"distance", GASPointCtorFunction::Distance},
    {"polar", GASPointCtorFunction::Polar},
    {nullptr, nullptr},
};

GASPointCtorFunction::GASPointCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, GlobalCtor)
{
    GASNameFunction::AddConstMembers(
        this, sc, StaticFunctionTable,
        GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete | GASPropFlags::PropFlag_ReadOnly);
}

GASObject* GASPointCtorFunction::CreateNewObject(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc ? new (gc->GetHeap()) GASPointObject(env) : new GASPointObject(env);
}

void GASPointCtorFunction::GlobalCtor(const GASFnCall& fn)
{
    GPtr<GASPointObject> p;
    if (fn.CheckThisPtr(GASObjectInterface::Object_Point) && !fn.ThisPtr->IsBuiltinPrototype())
        p = static_cast<GASPointObject*>(fn.ThisPtr->ToASObject());
    else
        p = GASGeom::MakeObject<GASPointObject>(fn.Env);
    if (fn.NArgs >= 1) {
        const GASValue values[2] = {GASGeom::ArgValue(fn, 0), GASGeom::ArgValue(fn, 1)};
        p->SetProperties(fn.Env->GetSC(), values);
    }
    fn.Result->SetAsObject(p.GetPtr());
}

GASFunctionRef GASPointCtorFunction::Register(GASGlobalContext* gc)
{
    return GASGeom::RegisterClass<GASPointCtorFunction, GASPointProto>(gc, GASBuiltin_Point);
}

void GASPointCtorFunction::Interpolate(const GASFnCall& fn)
{
    GPtr<GASPointObject> p = GASGeom::MakeObject<GASPointObject>(fn.Env);
    fn.Result->SetAsObject(p.GetPtr());
    GASObject* p1 = GASGeom::ArgObject(fn, 0);
    GASObject* p2 = GASGeom::ArgObject(fn, 1);
    if (fn.NArgs < 3 || !p1 || !p2) {
        PointSetNaN(p.GetPtr(), fn.Env);
        return;
    }
    GPoint<double> a, b;
    GMvObject_GetPointProperties(fn.Env, p1, a);
    GMvObject_GetPointProperties(fn.Env, p2, b);
    const double f = GASGeom::ArgNumber(fn, 2);
    p->SetProperties(fn.Env, GPoint<double>(b.x + f * (a.x - b.x), b.y + f * (a.y - b.y)));
}

void GASPointCtorFunction::Distance(const GASFnCall& fn)
{
    fn.Result->SetNumber(PointNaN);
    GASObject* p1 = GASGeom::ArgObject(fn, 0);
    GASObject* p2 = GASGeom::ArgObject(fn, 1);
    if (fn.NArgs < 2 || !p1 || !p2) return;
    if (!GASGeom::IsType(p1, GASObjectInterface::Object_Point) &&
        !GASGeom::IsType(p2, GASObjectInterface::Object_Point)) {
        fn.Result->SetUndefined();
        return;
    }
    GPoint<double> a, b;
    GMvObject_GetPointProperties(fn.Env, p1, a);
    GMvObject_GetPointProperties(fn.Env, p2, b);
    const double dx = b.x - a.x, dy = b.y - a.y;
    fn.Result->SetNumber(std::sqrt(dx * dx + dy * dy));
}

void GASPointCtorFunction::Polar(const GASFnCall& fn)
{
    if (fn.NArgs < 2) {
        PointResult(fn, GPoint<double>(PointNaN, PointNaN));
        return;
    }
    const double len = GASGeom::ArgNumber(fn, 0);
    const double angle = GASGeom::ArgNumber(fn, 1);
    PointResult(fn, GPoint<double>(len * std::cos(angle), len * std::sin(angle)));
}
