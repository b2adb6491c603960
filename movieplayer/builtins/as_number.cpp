#include "movieplayer/builtins/as_number.h"

#include <cmath>

#include "movieplayer/script/as_number_util.h"
#include "movieplayer/script/as_saturate.h"

const GASNameFunction GAS_NumberFunctionTable[] = {
    {"toString", GAS_NumberToString},
    {"valueOf", GAS_NumberValueOf},
    {nullptr, nullptr},
};

const GASNumberConstRow GASNumberConstTable[] = {
    {"MAX_VALUE", GASNumberUtil::MAX_VALUE},
    {"MIN_VALUE", GASNumberUtil::MIN_VALUE},
    {"NaN", GASNumberUtil::NaN},
    {"NEGATIVE_INFINITY", GASNumberUtil::NEGATIVE_INFINITY},
    {"POSITIVE_INFINITY", GASNumberUtil::POSITIVE_INFINITY},
    {nullptr, nullptr},
};

GASNumberObject::GASNumberObject(GASEnvironment* env, double value) : GASObject(env), Value(value)
{
    CommonInit(env);
}

void GASNumberObject::CommonInit(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    if (gc) Set__proto__(env->GetSC(), gc->GetPrototype(GASBuiltin_Number));
}

const char* GASNumberObject::ToString(int radix) const
{
    char buffer[64];
    TextCache = GASNumberUtil::ToString(Value, buffer, sizeof(buffer), radix);
    return TextCache.ToCStr();
}

void GASNumberObject::Finalize_GC()
{
    TextCache = "";
    GASObject::Finalize_GC();
}

GASNumberProto::GASNumberProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASNumberObject>(sc, prototype, constructor)
{
    InitFunctionMembers(sc, GAS_NumberFunctionTable, GASPropFlags::PropFlag_DontEnum);
}

void GAS_NumberToString(const GASFnCall& fn)
{
    const auto* self = static_cast<const GASNumberObject*>(fn.ThisAs(GASObjectInterface::Object_Number));
    if (!self) {
        fn.ThisPtrError("Number", nullptr, 0);
        return;
    }
    const int radix = fn.NArgs >= 1 ? GASDoubleToInt32(fn.Arg(0)->ToNumber(fn.Env)) : 10;
    fn.Result->SetString(fn.Env->CreateString(self->ToString(radix)));
}

void GAS_NumberValueOf(const GASFnCall& fn)
{
    const GASObject* self = fn.ThisAs(GASObjectInterface::Object_Number);
    if (!self) {
        fn.ThisPtrError("Number", nullptr, 0);
        return;
    }
    fn.Result->SetNumber(self->GetValue().ToNumber(fn.Env));
}

GASNumberCtorFunction::GASNumberCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, GlobalCtor)
{
    ConstructsOnSuper = true;
    const GASPropFlags constFlags(GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete |
                                  GASPropFlags::PropFlag_ReadOnly);
    for (const GASNumberConstRow* row = GASNumberConstTable; row->Name; ++row)
        SetMemberRaw(sc, row->Name, GASValue(row->Value()), constFlags);
}

GASObject* GASNumberCtorFunction::CreateNewObject(GASEnvironment* env)
{
    return MakeInstance(env);
}

GASObject* GASNumberCtorFunction::MakeInstance(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc ? new (gc->GetHeap()) GASNumberObject(env) : new GASNumberObject(env);
}

void GASNumberCtorFunction::GlobalCtor(const GASFnCall& fn)
{
    const GASValue* arg = fn.NArgs >= 1 ? fn.Arg(0) : nullptr;
    if (GASObject* self = fn.ConstructedThis(GASObjectInterface::Object_Number, MakeInstance)) {
        // new Number(v): the wrapper takes v's number; the call answers v as given.
        const GASValue v = arg ? *arg : GASValue();
        self->SetValue(fn.Env, v);
        *fn.Result = v;
        return;
    }
    fn.Result->SetNumber(arg ? arg->ToNumber(fn.Env) : 0.0);
}

GASFunctionRef GASNumberCtorFunction::Register(GASGlobalContext* gc)
{
    if (!gc) return GASFunctionRef();
    GASStringContext sc(gc, 8);
    GMemoryHeap* heap = gc->GetHeap();
    GPtr<GASFunctionObject> ctor = GPtr<GASFunctionObject>::Adopt(new (heap) GASNumberCtorFunction(&sc));
    if (!ctor) return GASFunctionRef();
    const GASFunctionRef ctorRef(ctor.GetPtr());
    GPtr<GASObject> proto =
        GPtr<GASObject>::Adopt(new (heap) GASNumberProto(&sc, gc->GetPrototype(GASBuiltin_Object), ctorRef));
    if (!proto) return GASFunctionRef();
    gc->SetPrototype(GASBuiltin_Number, proto.GetPtr());
    if (GASObject* global = gc->GetGlobal())
        global->SetMemberRaw(&sc, gc->GetBuiltin(GASBuiltin_Number), GASValue(ctorRef));
    return ctorRef;
}
