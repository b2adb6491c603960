#include "movieplayer/builtins/as_boolean.h"

const GASNameFunction GAS_BooleanFunctionTable[] = {
    {"toString", GAS_BooleanToString},
    {"valueOf", GAS_BooleanValueOf},
    {nullptr, nullptr},
};

GASBooleanObject::GASBooleanObject(GASEnvironment* env, bool value) : GASObject(env), Value(value)
{
    CommonInit(env);
}

void GASBooleanObject::CommonInit(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    if (gc) Set__proto__(env->GetSC(), gc->GetPrototype(GASBuiltin_Boolean));
}

GASBooleanProto::GASBooleanProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASBooleanObject>(sc, prototype, constructor)
{
    InitFunctionMembers(sc, GAS_BooleanFunctionTable, GASPropFlags::PropFlag_DontEnum);
}

void GAS_BooleanToString(const GASFnCall& fn)
{
    const GASObject* self = fn.ThisAs(GASObjectInterface::Object_Boolean);
    if (!self) {
        fn.ThisPtrError("Boolean", nullptr, 0);
        return;
    }
    fn.Result->SetString(self->GetValue().ToStringImpl(fn.Env, -1, false));
}

void GAS_BooleanValueOf(const GASFnCall& fn)
{
    const GASObject* self = fn.ThisAs(GASObjectInterface::Object_Boolean);
    if (!self) {
        fn.ThisPtrError("Boolean", nullptr, 0);
        return;
    }
    fn.Result->SetBool(self->GetValue().ToBool(fn.Env));
}

GASObject* GASBooleanCtorFunction::CreateNewObject(GASEnvironment* env)
{
    return MakeInstance(env);
}

GASObject* GASBooleanCtorFunction::MakeInstance(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc ? new (gc->GetHeap()) GASBooleanObject(env) : new GASBooleanObject(env);
}

void GASBooleanCtorFunction::GlobalCtor(const GASFnCall& fn)
{
    const GASValue* arg = fn.NArgs >= 1 ? fn.Arg(0) : nullptr;
    if (GASObject* self = fn.ConstructedThis(GASObjectInterface::Object_Boolean, MakeInstance)) {
        // new Boolean(v): the fresh instance takes v; the call answers v as given.
        const GASValue v = arg ? *arg : GASValue();
        self->SetValue(fn.Env, v);
        *fn.Result = v;
        return;
    }
    // Called without an argument it converts nothing: the result stays undefined.
    if (arg) fn.Result->SetBool(arg->ToBool(fn.Env));
}

GASFunctionRef GASBooleanCtorFunction::Register(GASGlobalContext* gc)
{
    if (!gc) return GASFunctionRef();
    GASStringContext sc(gc, 8);
    GMemoryHeap* heap = gc->GetHeap();
    GPtr<GASFunctionObject> ctor = GPtr<GASFunctionObject>::Adopt(new (heap) GASBooleanCtorFunction(&sc));
    if (!ctor) return GASFunctionRef();
    const GASFunctionRef ctorRef(ctor.GetPtr());
    GPtr<GASObject> proto = GPtr<GASObject>::Adopt(
        new (heap) GASBooleanProto(&sc, gc->GetPrototype(GASBuiltin_Object), ctorRef));
    if (!proto) return GASFunctionRef();
    gc->SetPrototype(GASBuiltin_Boolean, proto.GetPtr());
    if (GASObject* global = gc->GetGlobal()) global->SetMemberRaw(&sc, gc->GetBuiltin(GASBuiltin_Boolean), GASValue(ctorRef));
    return ctorRef;
}
