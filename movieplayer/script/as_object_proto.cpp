#include "movieplayer/script/as_object_proto.h"

#include "movieplayer/script/character/sprite.h"

const GASNameFunction GAS_ObjectFunctionTable[] = {
    {"addProperty", GASObjectProto::AddProperty},
    {"hasOwnProperty", GASObjectProto::HasOwnProperty},
    {"watch", GASObjectProto::Watch},
    {"unwatch", GASObjectProto::Unwatch},
    {"isPropertyEnumerable", GASObjectProto::IsPropertyEnumerable},
    {"isPrototypeOf", GASObjectProto::IsPrototypeOf},
    {"toString", GASObjectProto::ToString},
    {"valueOf", GASObjectProto::ValueOf},
    {nullptr, nullptr},
};

const GASNameFunction GASObjectCtorFunction::StaticFunctionTable[] = {
    {"registerClass", GASObjectCtorFunction::RegisterClass},
    {nullptr, nullptr},
};

namespace {

// Argument i as a string; the empty string when the stack has no such slot.
GASString ObjectArgString(const GASFnCall& fn, int i)
{
    const GASValue* v = fn.Arg(i);
    return v ? v->ToString(fn.Env) : fn.Env->GetBuiltin(GASBuiltin_Empty);
}

GASValue ObjectArg(const GASFnCall& fn, int i)
{
    const GASValue* v = fn.Arg(i);
    return v ? *v : GASValue();
}

bool IsFunctionValue(const GASValue& v)
{
    return v.IsFunction() || v.GetType() == GASValue::FUNCTIONNAME;
}

GMemoryHeap* ObjectHeapOf(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc ? gc->GetStringManager()->GetHeap() : nullptr;
}

}  // namespace

GASObjectProto::GASObjectProto(GASStringContext* sc, const GASFunctionRef& constructor)
    : GASPrototype<GASObject>(sc, nullptr, constructor)
{
    InitFunctionMembers(sc, GAS_ObjectFunctionTable, GASPropFlags::PropFlag_DontEnum);
}

GASObjectProto::GASObjectProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASObject>(sc, prototype, constructor)
{
    InitFunctionMembers(sc, GAS_ObjectFunctionTable, GASPropFlags::PropFlag_DontEnum);
}

GASObjectProto::GASObjectProto(GASStringContext* sc, GASObject* prototype)
    : GASPrototype<GASObject>(sc, prototype, GASFunctionRef())
{
}

void GASObjectProto::AddProperty(const GASFnCall& fn)
{
    fn.Result->SetBool(false);
    if (!fn.ThisPtr || !fn.Env || fn.NArgs < 2) return;
    const GASFunctionRef getter = ObjectArg(fn, 1).ToFunction(fn.Env);
    if (getter.IsNull()) return;
    GASFunctionRef setter;
    if (fn.NArgs >= 3) {
        const GASValue s = ObjectArg(fn, 2);
        // Anything but a function leaves the property read-only.
        if (IsFunctionValue(s)) setter = s.ToFunction(fn.Env);
    }
    GASGlobalContext* gc = fn.Env->GetGC();
    const GASValue property(getter, setter, ObjectHeapOf(fn.Env), gc ? gc->GetCollector() : nullptr);
    const GASString name = ObjectArgString(fn, 0);
    // The value the pair replaces stays with it, for watchers.
    GASMember replaced;
    if (property.IsProperty() && fn.ThisPtr->FindMember(fn.Env->GetSC(), name, &replaced)) {
        const GASValue& was = replaced.Value;
        if (was.IsProperty())
            property.GetPropertyRaw()->Previous = was.GetPropertyRaw()->Previous;
        else if (was.GetType() != GASValue::UNSET)
            property.GetPropertyRaw()->Previous = was;
    }
    fn.ThisPtr->SetMemberRaw(fn.Env->GetSC(), name, property, GASPropFlags());
    fn.Result->SetBool(true);
}

void GASObjectProto::HasOwnProperty(const GASFnCall& fn)
{
    fn.Result->SetBool(false);
    if (!fn.ThisPtr || !fn.Env || fn.NArgs < 1) return;
    fn.Result->SetBool(fn.ThisPtr->HasMember(fn.Env->GetSC(), ObjectArgString(fn, 0), false));
}

void GASObjectProto::IsPropertyEnumerable(const GASFnCall& fn)
{
    fn.Result->SetBool(false);
    if (!fn.ThisPtr || !fn.Env || fn.NArgs < 1) return;
    GASStringContext* sc = fn.Env->GetSC();
    const GASString name = ObjectArgString(fn, 0);
    if (!fn.ThisPtr->HasMember(sc, name, false)) return;
    GASMember member;
    if (fn.ThisPtr->FindMember(sc, name, &member)) fn.Result->SetBool(!member.Flags.IsDontEnum());
}

void GASObjectProto::IsPrototypeOf(const GASFnCall& fn)
{
    fn.Result->SetBool(false);
    if (!fn.ThisPtr || !fn.Env || fn.NArgs < 1 || fn.ThisPtr->IsASCharacter()) return;
    const GASObject* self = fn.ThisPtr->ToASObject();
    GASObjectInterface* o = ObjectArg(fn, 0).ToObjectInterface(fn.Env);
    if (!self || !o) return;
    // The chain above the object: an object is no prototype of itself.
    if (const GASObject* plain = o->ToASObject()) {
        const GASObject* above = plain->Get__proto__();
        fn.Result->SetBool(above && above->InstanceOf(fn.Env, self, false));
    } else {
        fn.Result->SetBool(o->InstanceOf(fn.Env, self, false));
    }
}

void GASObjectProto::Watch(const GASFnCall& fn)
{
    fn.Result->SetBool(false);
    if (!fn.ThisPtr || !fn.Env || fn.NArgs < 2) return;
    const GASFunctionRef callback = ObjectArg(fn, 1).ToFunction(fn.Env);
    if (callback.IsNull()) return;
    const GASValue userData = fn.NArgs >= 3 ? ObjectArg(fn, 2) : GASValue();
    fn.Result->SetBool(fn.ThisPtr->Watch(fn.Env->GetSC(), ObjectArgString(fn, 0), callback, userData));
}

void GASObjectProto::Unwatch(const GASFnCall& fn)
{
    fn.Result->SetBool(false);
    if (!fn.ThisPtr || !fn.Env || fn.NArgs < 1) return;
    fn.Result->SetBool(fn.ThisPtr->Unwatch(fn.Env->GetSC(), ObjectArgString(fn, 0)));
}

void GASObjectProto::ToString(const GASFnCall& fn)
{
    if (!fn.ThisPtr || !fn.Env) return;
    if (fn.ThisPtr->GetObjectType() == GASObjectInterface::Object_Function) {
        fn.Result->SetString(fn.Env->GetBuiltin(GASBuiltin_typeFunction_));
    } else if (fn.ThisPtr->IsASCharacter()) {
        const GASValue character(fn.ThisPtr->ToASCharacter());
        fn.Result->SetString(character.GetCharacterNamePath(fn.Env));
    } else {
        fn.Result->SetString(fn.Env->GetBuiltin(GASBuiltin_objectObject_));
    }
}

void GASObjectProto::ValueOf(const GASFnCall& fn)
{
    if (!fn.ThisPtr) return;
    fn.Result->SetAsObjectInterface(fn.ThisPtr);
}

void GASObjectProto::GlobalCtor(const GASFnCall& fn)
{
    GASEnvironment* env = fn.Env;
    if (!env) return;
    if (fn.NArgs >= 1) {
        const GASValue arg = ObjectArg(fn, 0);
        GASValue primitive;
        switch (arg.GetType()) {
        case GASValue::BOOLEAN: primitive.SetBool(arg.ToBool(env)); break;
        case GASValue::NUMBER:
        case GASValue::INTEGER: primitive.SetNumber(arg.ToNumber(env)); break;
        case GASValue::STRING: primitive.SetString(arg.ToString(env)); break;
        case GASValue::OBJECT:
        case GASValue::CHARACTER:
        case GASValue::FUNCTION:
        case GASValue::FUNCTIONNAME: primitive = arg; break;
        default: break;
        }
        if (!primitive.IsUndefined() && primitive.GetType() != GASValue::UNSET) {
            // From version 6 a primitive gets a new wrapper each call;
            // version 5 answers the primitive itself.
            if (env->GetVersion() >= 6 && primitive.IsPrimitive()) {
                const GASValue wrapper = env->PrimitiveToTempObject(primitive);
                if (wrapper.IsObject()) primitive = wrapper;
            }
            *fn.Result = primitive;
            return;
        }
    }
    GPtr<GASObject> object(fn.ThisPtr ? fn.ThisPtr->ToASObject() : nullptr);
    if (!object) {
        GMemoryHeap* heap = ObjectHeapOf(env);
        object = GPtr<GASObject>::Adopt(heap ? new (heap) GASObject(env) : new GASObject(env));
        if (!object) return;
    }
    object->SetMemberRaw(env->GetSC(), env->GetBuiltin(GASBuiltin_constructor),
                         GASValue(env->GetConstructor(GASBuiltin_Object)),
                         GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete);
    fn.Result->SetAsObject(object.GetPtr());
}

GASObjectCtorFunction::GASObjectCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, GASObjectProto::GlobalCtor)
{
    GASPrototypeBase::InitFunctionMembers(this, sc, StaticFunctionTable,
                                          GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete |
                                              GASPropFlags::PropFlag_ReadOnly);
}

GASObject* GASObjectCtorFunction::CreateNewObject(GASEnvironment* env)
{
    GMemoryHeap* heap = ObjectHeapOf(env);
    return heap ? new (heap) GASObject(env) : new GASObject(env);
}

void GASObjectCtorFunction::RegisterClass(const GASFnCall& fn)
{
    fn.Result->SetBool(false);
    GASEnvironment* env = fn.Env;
    if (!env) return;
    if (fn.NArgs < 2) {
        env->LogScriptError("Error: Too few parameters for Object.registerClass (%d)", fn.NArgs);
        return;
    }
    GASGlobalContext* gc = env->GetGC();
    const GASString name = ObjectArgString(fn, 0);
    const GASValue ctor = ObjectArg(fn, 1);
    if (IsFunctionValue(ctor)) {
        if (gc) fn.Result->SetBool(gc->RegisterClass(env->GetSC(), name, ctor.ToFunction(env)));
    } else if (ctor.IsNull()) {
        // Unregistering is true whether or not the name was registered.
        if (gc) gc->UnregisterClass(env->GetSC(), name);
        fn.Result->SetBool(true);
    } else {
        env->LogScriptError("Error: Second parameter of Object.registerClass(%s, %s) should be function or null\n",
                            name.ToCStr(), ctor.ToString(env).ToCStr());
    }
}
