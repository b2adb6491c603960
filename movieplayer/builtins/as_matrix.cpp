#include "movieplayer/builtins/as_matrix.h"

#include <cmath>
#include <string>

#include "movieplayer/builtins/as_geom_common.h"
#include "movieplayer/builtins/as_point.h"

namespace {

// Member names in storage order, with where each sits in the matrix.
const struct {
    const char* Name;
    int Row, Col;
    int Default;
} MatrixMembers[6] = {{"a", 0, 0, 1}, {"b", 1, 0, 0}, {"c", 0, 1, 0}, {"d", 1, 1, 1}, {"tx", 0, 2, 0}, {"ty", 1, 2, 0}};

GASMatrixObject* MatrixThis(const GASFnCall& fn)
{
    if (!fn.CheckThisPtr(GASObjectInterface::Object_Matrix)) {
        fn.ThisPtrError("Matrix", nullptr, 0);
        return nullptr;
    }
    return static_cast<GASMatrixObject*>(fn.ThisPtr->ToASObject());
}

float MatrixArg(const GASFnCall& fn, int i)
{
    return float(GASGeom::ArgNumber(fn, i));
}

// createBox and createGradientBox: scales, rotation and translation with
// absent optional arguments at 0.
GMatrix2D MatrixBox(const GASFnCall& fn, float sx, float sy)
{
    const float angle = fn.NArgs > 2 ? MatrixArg(fn, 2) : 0.0f;
    const float tx = fn.NArgs > 3 ? MatrixArg(fn, 3) : 0.0f;
    const float ty = fn.NArgs > 4 ? MatrixArg(fn, 4) : 0.0f;
    const float s = std::sin(angle), k = std::cos(angle);
    return GMatrix2D(sx * k, sx * -s, tx, sy * s, sy * k, ty);
}

// transformPoint and deltaTransformPoint.
void MatrixPoint(const GASFnCall& fn, bool translate)
{
    GASMatrixObject* self = MatrixThis(fn);
    if (!self || fn.NArgs < 1) return;
    GASObject* p = GASGeom::ArgObject(fn, 0);
    if (!GASGeom::IsType(p, GASObjectInterface::Object_Point)) return;
    GPoint<double> pt;
    static_cast<GASPointObject*>(p)->GetProperties(fn.Env, pt);
    const GMatrix2D m = self->GetMatrix(fn.Env);
    const double a = m.M[0][0], c = m.M[0][1], tx = m.M[0][2];
    const double b = m.M[1][0], d = m.M[1][1], ty = m.M[1][2];
    GPoint<double> r;
    if (translate)
        r = GPoint<double>((tx + a * pt.x) + c * pt.y, (ty + b * pt.x) + d * pt.y);
    else
        r = GPoint<double>(c * pt.y + a * pt.x, d * pt.y + b * pt.x);
    GPtr<GASPointObject> out = GASGeom::MakeObject<GASPointObject>(fn.Env);
    out->SetProperties(fn.Env, r);
    fn.Result->SetAsObject(out.GetPtr());
}

}  // namespace

GASMatrixObject::GASMatrixObject(GASEnvironment* env) : GASObject(env)
{
    GASGeom::LinkPrototype(this, env, GASBuiltin_Matrix);
    SetMatrix(env, GMatrix2D::Identity);
}

GMatrix2D GASMatrixObject::GetMatrix(GASEnvironment* env)
{
    GMatrix2D m;
    GASStringContext* sc = env ? env->GetSC() : nullptr;
    for (const auto& member : MatrixMembers) {
        GASValue v;
        if (GetConstMemberRaw(sc, member.Name, &v)) m.M[member.Row][member.Col] = float(v.ToNumber(env));
    }
    return m;
}

void GASMatrixObject::StoreMatrix(GASStringContext* sc, const GMatrix2D& m, double translationScale)
{
    for (const auto& member : MatrixMembers) {
        double v = m.M[member.Row][member.Col];
        if (member.Col == 2) v /= translationScale;
        SetConstMemberRaw(sc, member.Name, GASValue(v));
    }
}

void GASMatrixObject::SetMatrix(GASEnvironment* env, const GMatrix2D& m)
{
    StoreMatrix(env ? env->GetSC() : nullptr, m, 1.0);
}

void GASMatrixObject::SetMatrixTwips(GASStringContext* sc, const GMatrix2D& m)
{
    StoreMatrix(sc, m, 20.0);
}

GASValue (*GASMatrixObject::GetMatrixAsValuesArray(GASStringContext* sc, GASValue (*values)[6]))[6]
{
    for (int i = 0; i < 6; ++i) {
        if (!GetConstMemberRaw(sc, MatrixMembers[i].Name, &(*values)[i])) (*values)[i].SetInt(MatrixMembers[i].Default);
    }
    return values;
}

const GASNameFunction GAS_MatrixFunctionTable[] = {
    {"clone", GASMatrixProto::Clone},
    {"concat", GASMatrixProto::Concat},
    {"createBox", GASMatrixProto::CreateBox},
    {"createGradientBox", GASMatrixProto::CreateGradientBox},
    {"deltaTransformPoint", GASMatrixProto::DeltaTransformPoint},
    {"identity", GASMatrixProto::Identity},
    {"invert", GASMatrixProto::Invert},
    {"rotate", GASMatrixProto::Rotate},
    {"scale", GASMatrixProto::Scale},
    {"toString", GASMatrixProto::ToString},
    {"transformPoint", GASMatrixProto::TransformPoint},
    {"translate", GASMatrixProto::Translate},
    {"valueOf", GASMatrixProto::ToString},
    {nullptr, nullptr},
};

GASMatrixProto::GASMatrixProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASMatrixObject>(sc, prototype, constructor)
{
    InitFunctionMembers(sc, GAS_MatrixFunctionTable, GASPropFlags::PropFlag_DontEnum);
}

void GASMatrixProto::ToString(const GASFnCall& fn)
{
    GASMatrixObject* self = MatrixThis(fn);
    if (!self) return;
    GASValue values[6];
    self->GetMatrixAsValuesArray(fn.Env->GetSC(), &values);
    std::string text = "(";
    for (int i = 0; i < 6; ++i) {
        if (i) text += ", ";
        text += MatrixMembers[i].Name;
        text += "=";
        text += values[i].ToPrimitive(fn.Env).ToStringImpl(fn.Env, -1, false).ToCStr();
    }
    text += ")";
    fn.Result->SetString(fn.Env->CreateString(text.c_str()));
}

void GASMatrixProto::Clone(const GASFnCall& fn)
{
    GASMatrixObject* self = MatrixThis(fn);
    if (!self) return;
    GPtr<GASMatrixObject> copy = GASGeom::MakeObject<GASMatrixObject>(fn.Env);
    copy->SetMatrix(fn.Env, self->GetMatrix(fn.Env));
    fn.Result->SetAsObject(copy.GetPtr());
}

void GASMatrixProto::Concat(const GASFnCall& fn)
{
    GASMatrixObject* self = MatrixThis(fn);
    if (!self || fn.NArgs < 1) return;
    GASObject* other = GASGeom::ArgObject(fn, 0);
    if (!GASGeom::IsType(other, GASObjectInterface::Object_Matrix)) return;
    GMatrix2D m = self->GetMatrix(fn.Env);
    m.Append(static_cast<GASMatrixObject*>(other)->GetMatrix(fn.Env));
    self->SetMatrix(fn.Env, m);
}

void GASMatrixProto::CreateBox(const GASFnCall& fn)
{
    GASMatrixObject* self = MatrixThis(fn);
    if (!self || fn.NArgs < 2) return;
    self->SetMatrix(fn.Env, MatrixBox(fn, MatrixArg(fn, 0), MatrixArg(fn, 1)));
}

void GASMatrixProto::CreateGradientBox(const GASFnCall& fn)
{
    GASMatrixObject* self = MatrixThis(fn);
    if (!self || fn.NArgs < 2) return;
    // The gradient square is 1638.4 pixels wide, centred on the box.
    const float width = MatrixArg(fn, 0), height = MatrixArg(fn, 1);
    GMatrix2D m = MatrixBox(fn, width * 0.0006103515625f, height * 0.0006103515625f);
    m.M[0][2] += width * 0.5f;
    m.M[1][2] += height * 0.5f;
    self->SetMatrix(fn.Env, m);
}

void GASMatrixProto::DeltaTransformPoint(const GASFnCall& fn)
{
    MatrixPoint(fn, false);
}

void GASMatrixProto::TransformPoint(const GASFnCall& fn)
{
    MatrixPoint(fn, true);
}

void GASMatrixProto::Identity(const GASFnCall& fn)
{
    if (GASMatrixObject* self = MatrixThis(fn)) self->SetMatrix(fn.Env, GMatrix2D::Identity);
}

void GASMatrixProto::Invert(const GASFnCall& fn)
{
    GASMatrixObject* self = MatrixThis(fn);
    if (!self) return;
    GMatrix2D inverse;
    inverse.SetInverse(self->GetMatrix(fn.Env));
    self->SetMatrix(fn.Env, inverse);
}

void GASMatrixProto::Rotate(const GASFnCall& fn)
{
    GASMatrixObject* self = MatrixThis(fn);
    if (!self || fn.NArgs < 1) return;
    const float angle = MatrixArg(fn, 0);
    const float s = std::sin(angle), k = std::cos(angle);
    GMatrix2D m = self->GetMatrix(fn.Env);
    m.Append(GMatrix2D(k, -s, 0.0f, s, k, 0.0f));
    self->SetMatrix(fn.Env, m);
}

void GASMatrixProto::Scale(const GASFnCall& fn)
{
    GASMatrixObject* self = MatrixThis(fn);
    if (!self || fn.NArgs < 2) return;
    const float sx = MatrixArg(fn, 0), sy = MatrixArg(fn, 1);
    GMatrix2D m = self->GetMatrix(fn.Env);
    for (int col = 0; col < 3; ++col) {
        m.M[0][col] *= sx;
        m.M[1][col] *= sy;
    }
    self->SetMatrix(fn.Env, m);
}

void GASMatrixProto::Translate(const GASFnCall& fn)
{
    GASMatrixObject* self = MatrixThis(fn);
    if (!self || fn.NArgs < 2) return;
    GMatrix2D m = self->GetMatrix(fn.Env);
    m.M[0][2] += MatrixArg(fn, 0);
    m.M[1][2] += MatrixArg(fn, 1);
    self->SetMatrix(fn.Env, m);
}

GASObject* GASMatrixCtorFunction::CreateNewObject(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc ? new (gc->GetHeap()) GASMatrixObject(env) : new GASMatrixObject(env);
}

void GASMatrixCtorFunction::GlobalCtor(const GASFnCall& fn)
{
    GPtr<GASMatrixObject> m;
    if (fn.CheckThisPtr(GASObjectInterface::Object_Matrix) && !fn.ThisPtr->IsBuiltinPrototype())
        m = static_cast<GASMatrixObject*>(fn.ThisPtr->ToASObject());
    else
        m = GASGeom::MakeObject<GASMatrixObject>(fn.Env);
    // Only a matrix made without arguments is the identity: once any is
    // given, the missing ones are stored undefined.
    if (fn.NArgs > 0)
        for (int i = 0; i < 6; ++i)
            m->SetConstMemberRaw(fn.Env->GetSC(), MatrixMembers[i].Name, GASGeom::ArgValue(fn, i));
    fn.Result->SetAsObject(m.GetPtr());
}

GASFunctionRef GASMatrixCtorFunction::Register(GASGlobalContext* gc)
{
    return GASGeom::RegisterClass<GASMatrixCtorFunction, GASMatrixProto>(gc, GASBuiltin_Matrix);
}
