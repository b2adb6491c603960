#include "movieplayer/builtins/as_rectangle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "movieplayer/builtins/as_geom_common.h"
#include "movieplayer/builtins/as_point.h"

namespace {

const double RectNaN = std::numeric_limits<double>::quiet_NaN();
const char* const RectMemberNames[4] = {"x", "y", "width", "height"};
// toString's short labels for the same members.
const char* const RectTextNames[4] = {"x", "y", "w", "h"};

enum RectEdge { Edge_None, Edge_Left, Edge_Top, Edge_Right, Edge_Bottom, Edge_TopLeft, Edge_BottomRight, Edge_Size };

// Byte for byte, whatever the movie's case rule.
RectEdge RectEdgeOf(const GASString& name)
{
    static const struct {
        const char* Text;
        RectEdge Edge;
    } edges[] = {{"left", Edge_Left},       {"top", Edge_Top},
                 {"right", Edge_Right},     {"bottom", Edge_Bottom},
                 {"topLeft", Edge_TopLeft}, {"bottomRight", Edge_BottomRight},
                 {"size", Edge_Size}};
    for (const auto& e : edges)
        if (name.GetSize() == std::strlen(e.Text) && std::memcmp(name.ToCStr(), e.Text, name.GetSize()) == 0)
            return e.Edge;
    return Edge_None;
}

GASRectangleObject* RectThis(const GASFnCall& fn)
{
    if (!fn.CheckThisPtr(GASObjectInterface::Object_Rectangle)) {
        fn.ThisPtrError("Rectangle", nullptr, 0);
        return nullptr;
    }
    return static_cast<GASRectangleObject*>(fn.ThisPtr->ToASObject());
}

// x, y, width, height of any object.
void RectRawOf(GASEnvironment* env, GASObject* obj, GASValue* values)
{
    for (int i = 0; i < 4; ++i) obj->GetConstMemberRaw(env->GetSC(), RectMemberNames[i], &values[i]);
}

struct RectNums {
    double x, y, w, h;
};
RectNums RectNumsOf(GASEnvironment* env, GASObject* obj)
{
    GASValue v[4];
    RectRawOf(env, obj, v);
    return {v[0].ToNumber(env), v[1].ToNumber(env), v[2].ToNumber(env), v[3].ToNumber(env)};
}

bool RectMissing(const GASValue& v)
{
    return v.GetType() == GASValue::UNDEFINED || v.GetType() == GASValue::UNSET;
}

// Left and top edges inside, right and bottom outside.
bool RectContains(const GRect<double>& r, double px, double py)
{
    if (px == r.Right) px += 1;
    if (py == r.Bottom) py += 1;
    return r.Right >= px && px >= r.Left && r.Bottom >= py && py >= r.Top;
}

bool RectOverlapBounds(const GRect<double>& r, const RectNums& o)
{
    return r.Bottom >= o.y && o.y + o.h >= r.Top && o.x + o.w >= r.Left && r.Right >= o.x;
}

GPtr<GASRectangleObject> RectResult(const GASFnCall& fn)
{
    GPtr<GASRectangleObject> r = GASGeom::MakeObject<GASRectangleObject>(fn.Env);
    fn.Result->SetAsObject(r.GetPtr());
    return r;
}

// x and y moved by (dx, dy); width and height written back as they were.
void RectMoveCorner(GASEnvironment* env, GASRectangleObject* self, double dx, double dy)
{
    GASValue v[4];
    self->GetProperties(env->GetSC(), v);
    v[0] = GASValue(v[0].ToNumber(env) + dx);
    v[1] = GASValue(v[1].ToNumber(env) + dy);
    self->SetProperties(env->GetSC(), v);
}

void RectInflate(GASEnvironment* env, GASRectangleObject* self, double dx, double dy)
{
    GRect<double> r;
    self->GetProperties(env, r);
    self->SetProperties(env, GRect<double>(r.Left - dx, r.Top - dy, r.Right + dx, r.Bottom + dy));
}

}  // namespace

GASRectangleObject::GASRectangleObject(GASEnvironment* env) : GASObject(env)
{
    GASGeom::LinkPrototype(this, env, GASBuiltin_Rectangle);
    const GASValue zero[4] = {GASValue(0), GASValue(0), GASValue(0), GASValue(0)};
    SetProperties(env ? env->GetSC() : nullptr, zero);
}

void GASRectangleObject::GetProperties(GASStringContext* sc, GASValue* values)
{
    for (int i = 0; i < 4; ++i) GetConstMemberRaw(sc, RectMemberNames[i], &values[i]);
}

void GASRectangleObject::SetProperties(GASStringContext* sc, const GASValue* values)
{
    for (int i = 0; i < 4; ++i) SetConstMemberRaw(sc, RectMemberNames[i], values[i]);
}

void GASRectangleObject::GetProperties(GASEnvironment* env, GRect<double>& r)
{
    GASValue v[4];
    GetProperties(env ? env->GetSC() : nullptr, v);
    r.Left = v[0].ToNumber(env);
    r.Top = v[1].ToNumber(env);
    r.Right = r.Left + v[2].ToNumber(env);
    r.Bottom = r.Top + v[3].ToNumber(env);
}

void GASRectangleObject::SetProperties(GASEnvironment* env, const GRect<double>& r)
{
    const GASValue v[4] = {GASValue(r.Left), GASValue(r.Top), GASValue(r.Right - r.Left), GASValue(r.Bottom - r.Top)};
    SetProperties(env ? env->GetSC() : nullptr, v);
}

bool GASRectangleObject::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    const RectEdge edge = RectEdgeOf(name);
    if (edge == Edge_None || !env) return GASObject::GetMember(env, name, out);
    GRect<double> r;
    GetProperties(env, r);
    GPoint<double> pt;
    switch (edge) {
    case Edge_Left: out->SetNumber(r.Left); return true;
    case Edge_Top: out->SetNumber(r.Top); return true;
    case Edge_Right: out->SetNumber(r.Right); return true;
    case Edge_Bottom: out->SetNumber(r.Bottom); return true;
    case Edge_TopLeft: pt = GPoint<double>(r.Left, r.Top); break;
    case Edge_BottomRight: pt = GPoint<double>(r.Right, r.Bottom); break;
    default: pt = GPoint<double>(r.Right - r.Left, r.Bottom - r.Top); break;
    }
    GPtr<GASPointObject> p = GASGeom::MakeObject<GASPointObject>(env);
    p->SetProperties(env, pt);
    out->SetAsObject(p.GetPtr());
    return true;
}

bool GASRectangleObject::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                                   const GASPropFlags& flags)
{
    if (flags.IsReadOnly()) return false;
    const RectEdge edge = RectEdgeOf(name);
    if (edge == Edge_None || !env) return GASObject::SetMember(env, name, value, flags);
    GRect<double> r;
    GetProperties(env, r);
    GPoint<double> pt;
    GASObject* obj = nullptr;
    if (edge >= Edge_TopLeft) {
        obj = value.ToObject(env);
        if (obj) GMvObject_GetPointProperties(env, obj, pt);
    }
    switch (edge) {
    case Edge_Left: r.Left = value.ToNumber(env); break;
    case Edge_Top: r.Top = value.ToNumber(env); break;
    case Edge_Right: r.Right = value.ToNumber(env); break;
    case Edge_Bottom: r.Bottom = value.ToNumber(env); break;
    case Edge_TopLeft:
        if (obj) r.Left = pt.x, r.Top = pt.y;
        break;
    case Edge_BottomRight:
        if (obj) r.Right = pt.x, r.Bottom = pt.y;
        break;
    default:
        if (obj) r.Right = r.Left + pt.x, r.Bottom = r.Top + pt.y;
        break;
    }
    SetProperties(env, r);
    return true;
}

const GASNameFunction GASRectangleProto::FunctionTable[] = {
    {"clone", GASRectangleProto::Clone},
    {"contains", GASRectangleProto::Contains},
    {"containsPoint", GASRectangleProto::ContainsPoint},
    {"containsRectangle", GASRectangleProto::ContainsRectangle},
    {"equals", GASRectangleProto::Equals},
    {"inflate", GASRectangleProto::Inflate},
    {"inflatePoint", GASRectangleProto::InflatePoint},
    {"intersection", GASRectangleProto::Intersection},
    {"intersects", GASRectangleProto::Intersects},
    {"isEmpty", GASRectangleProto::IsEmpty},
    {"offset", GASRectangleProto::Offset},
    {"offsetPoint", GASRectangleProto::OffsetPoint},
    {"setEmpty", GASRectangleProto::SetEmpty},
    {"toString", GASRectangleProto::ToString},
    {"union", GASRectangleProto::Union},
    {nullptr, nullptr},
};

GASRectangleProto::GASRectangleProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASRectangleObject>(sc, prototype, constructor)
{
    InitFunctionMembers(sc, FunctionTable, GASPropFlags::PropFlag_DontDelete | GASPropFlags::PropFlag_ReadOnly);
    const char* edges[] = {"left", "top", "right", "bottom", "topLeft", "bottomRight", "size"};
    for (const char* e : edges) SetConstMemberRaw(sc, e, GASValue(0), GASPropFlags::PropFlag_DontDelete);
}

void GASRectangleProto::Clone(const GASFnCall& fn)
{
    GASRectangleObject* self = RectThis(fn);
    if (!self) return;
    GASValue v[4];
    self->GetProperties(fn.Env->GetSC(), v);
    RectResult(fn)->SetProperties(fn.Env->GetSC(), v);
}

void GASRectangleProto::Contains(const GASFnCall& fn)
{
    if (fn.NArgs < 2) {
        fn.Result->SetBool(false);
        return;
    }
    GASRectangleObject* self = RectThis(fn);
    if (!self) return;
    GRect<double> r;
    self->GetProperties(fn.Env, r);
    fn.Result->SetBool(RectContains(r, GASGeom::ArgNumber(fn, 0), GASGeom::ArgNumber(fn, 1)));
}

void GASRectangleProto::ContainsPoint(const GASFnCall& fn)
{
    GASObject* p = GASGeom::ArgObject(fn, 0);
    if (!p) return;
    GASRectangleObject* self = RectThis(fn);
    if (!self) return;
    GASValue v[2];
    GMvObject_GetPointProperties(fn.Env, p, v);
    if (!GASGeom::IsType(p, GASObjectInterface::Object_Point) && (RectMissing(v[0]) || RectMissing(v[1]))) return;
    GRect<double> r;
    self->GetProperties(fn.Env, r);
    fn.Result->SetBool(RectContains(r, v[0].ToNumber(fn.Env), v[1].ToNumber(fn.Env)));
}

void GASRectangleProto::ContainsRectangle(const GASFnCall& fn)
{
    GASObject* o = GASGeom::ArgObject(fn, 0);
    if (!o) return;
    GASRectangleObject* self = RectThis(fn);
    if (!self) return;
    GASValue v[4];
    RectRawOf(fn.Env, o, v);
    for (const GASValue& m : v)
        if (RectMissing(m)) return;
    GRect<double> r;
    self->GetProperties(fn.Env, r);
    const RectNums n = RectNumsOf(fn.Env, o);
    fn.Result->SetBool(n.x + n.w <= r.Right && n.y + n.h <= r.Bottom && n.x >= r.Left && n.y >= r.Top);
}

void GASRectangleProto::Equals(const GASFnCall& fn)
{
    GASObject* o = GASGeom::ArgObject(fn, 0);
    if (!GASGeom::IsType(o, GASObjectInterface::Object_Rectangle)) {
        fn.Result->SetBool(false);
        return;
    }
    GASRectangleObject* self = RectThis(fn);
    if (!self) return;
    GRect<double> a, b;
    self->GetProperties(fn.Env, a);
    static_cast<GASRectangleObject*>(o)->GetProperties(fn.Env, b);
    fn.Result->SetBool(a.Left == b.Left && a.Right == b.Right && a.Top == b.Top && a.Bottom == b.Bottom);
}

void GASRectangleProto::Inflate(const GASFnCall& fn)
{
    const double dx = GASGeom::ArgNumber(fn, 0), dy = GASGeom::ArgNumber(fn, 1);
    if (GASRectangleObject* self = RectThis(fn)) RectInflate(fn.Env, self, dx, dy);
}

void GASRectangleProto::InflatePoint(const GASFnCall& fn)
{
    if (fn.NArgs < 1) return;
    GASRectangleObject* self = RectThis(fn);
    if (!self) return;
    GASObject* p = GASGeom::ArgObject(fn, 0);
    if (!p) {
        self->SetProperties(fn.Env, GRect<double>(RectNaN, RectNaN, RectNaN, RectNaN));
        return;
    }
    GPoint<double> pt;
    GMvObject_GetPointProperties(fn.Env, p, pt);
    RectInflate(fn.Env, self, pt.x, pt.y);
}

void GASRectangleProto::Intersection(const GASFnCall& fn)
{
    GASRectangleObject* self = RectThis(fn);
    if (!self) return;
    GRect<double> out;
    if (GASObject* o = GASGeom::ArgObject(fn, 0)) {
        GRect<double> r;
        self->GetProperties(fn.Env, r);
        const RectNums n = RectNumsOf(fn.Env, o);
        if (RectOverlapBounds(r, n)) {
            out = GRect<double>(std::max(r.Left, n.x), std::max(r.Top, n.y), std::min(r.Right, n.x + n.w),
                                std::min(r.Bottom, n.y + n.h));
            if (out.Right - out.Left == 0 || out.Bottom - out.Top == 0) out = GRect<double>();
        }
    }
    RectResult(fn)->SetProperties(fn.Env, out);
}

void GASRectangleProto::Intersects(const GASFnCall& fn)
{
    GASRectangleObject* self = RectThis(fn);
    if (!self) return;
    GASObject* o = GASGeom::ArgObject(fn, 0);
    if (!o) {
        fn.Result->SetBool(false);
        return;
    }
    GRect<double> r;
    self->GetProperties(fn.Env, r);
    const RectNums n = RectNumsOf(fn.Env, o);
    const double w = std::min(r.Right, n.x + n.w) - std::max(r.Left, n.x);
    const double h = std::min(r.Bottom, n.y + n.h) - std::max(r.Top, n.y);
    fn.Result->SetBool(RectOverlapBounds(r, n) && w != 0 && h != 0);
}

void GASRectangleProto::IsEmpty(const GASFnCall& fn)
{
    GASRectangleObject* self = RectThis(fn);
    if (!self) return;
    GASValue v[4];
    self->GetProperties(fn.Env->GetSC(), v);
    const double w = v[2].ToNumber(fn.Env), h = v[3].ToNumber(fn.Env);
    fn.Result->SetBool(!(w > 0) || !(h > 0));
}

void GASRectangleProto::Offset(const GASFnCall& fn)
{
    GASRectangleObject* self = RectThis(fn);
    if (!self) return;
    RectMoveCorner(fn.Env, self, GASGeom::ArgNumber(fn, 0), GASGeom::ArgNumber(fn, 1));
}

void GASRectangleProto::OffsetPoint(const GASFnCall& fn)
{
    if (fn.NArgs < 1) return;
    GASRectangleObject* self = RectThis(fn);
    if (!self) return;
    GASObject* p = GASGeom::ArgObject(fn, 0);
    GASValue v[2];
    if (p) GMvObject_GetPointProperties(fn.Env, p, v);
    const bool usable =
        p && (GASGeom::IsType(p, GASObjectInterface::Object_Point) || (!RectMissing(v[0]) && !RectMissing(v[1])));
    if (usable)
        RectMoveCorner(fn.Env, self, v[0].ToNumber(fn.Env), v[1].ToNumber(fn.Env));
    else
        RectMoveCorner(fn.Env, self, RectNaN, RectNaN);
}

void GASRectangleProto::SetEmpty(const GASFnCall& fn)
{
    if (GASRectangleObject* self = RectThis(fn)) self->SetProperties(fn.Env, GRect<double>());
}

void GASRectangleProto::ToString(const GASFnCall& fn)
{
    GASRectangleObject* self = RectThis(fn);
    if (!self) return;
    GASValue v[4];
    self->GetProperties(fn.Env->GetSC(), v);
    std::string text = "(";
    for (int i = 0; i < 4; ++i) {
        if (i) text += ", ";
        text += RectTextNames[i];
        text += "=";
        text += v[i].ToStringImpl(fn.Env, -1, false).ToCStr();
    }
    text += ")";
    fn.Result->SetString(fn.Env->CreateString(text.c_str()));
}

void GASRectangleProto::Union(const GASFnCall& fn)
{
    GASRectangleObject* self = RectThis(fn);
    if (!self) return;
    GPtr<GASRectangleObject> result = RectResult(fn);
    GRect<double> out(RectNaN, RectNaN, RectNaN, RectNaN);
    GASObject* o = GASGeom::ArgObject(fn, 0);
    if (fn.NArgs >= 1 && o) {
        GRect<double> r;
        self->GetProperties(fn.Env, r);
        const RectNums n = RectNumsOf(fn.Env, o);
        out.Left = r.Left > n.x ? n.x : r.Left;
        out.Right = r.Right > n.x + n.w ? r.Right : n.x + n.w;
        out.Top = r.Top > n.y ? n.y : r.Top;
        out.Bottom = r.Bottom > n.y + n.h ? r.Bottom : n.y + n.h;
        if (std::isnan(n.x)) out.Left = RectNaN;
        if (std::isnan(n.y)) out.Top = RectNaN;
    }
    result->SetProperties(fn.Env, out);
}

GASObject* GASRectangleCtorFunction::CreateNewObject(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc ? new (gc->GetHeap()) GASRectangleObject(env) : new GASRectangleObject(env);
}

void GASRectangleCtorFunction::GlobalCtor(const GASFnCall& fn)
{
    GPtr<GASRectangleObject> r;
    if (fn.CheckThisPtr(GASObjectInterface::Object_Rectangle) && !fn.ThisPtr->IsBuiltinPrototype())
        r = static_cast<GASRectangleObject*>(fn.ThisPtr->ToASObject());
    else
        r = GASGeom::MakeObject<GASRectangleObject>(fn.Env);
    if (fn.NArgs >= 1) {
        const GASValue v[4] = {GASGeom::ArgValue(fn, 0), GASGeom::ArgValue(fn, 1), GASGeom::ArgValue(fn, 2),
                               GASGeom::ArgValue(fn, 3)};
        r->SetProperties(fn.Env->GetSC(), v);
    }
    fn.Result->SetAsObject(r.GetPtr());
}

GASFunctionRef GASRectangleCtorFunction::Register(GASGlobalContext* gc)
{
    return GASGeom::RegisterClass<GASRectangleCtorFunction, GASRectangleProto>(gc, GASBuiltin_Rectangle);
}
