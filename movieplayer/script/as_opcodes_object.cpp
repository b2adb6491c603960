// Objects and classes: new in its two forms, built-in constructors, the
// temporary wrappers of primitive values, and the class codes (extends,
// implements, instanceof, cast and the for-in enumeration).

#include <unordered_set>

#include "movieplayer/script/as_action_codes.h"
#include "movieplayer/script/as_object.h"
#include "movieplayer/script/as_function_object.h"
#include "movieplayer/script/as_interpreter.h"
#include "movieplayer/script/as_object_proto.h"
#include "movieplayer/script/character/as_character.h"

namespace {

bool ObjIsCallable(const GASValue& v)
{
    return v.IsFunction() || v.GetType() == GASValue::FUNCTIONNAME;
}

// The wrapper class of a primitive type; none for the others.
bool WrapperClassOf(const GASValue& v, GASBuiltinType* out)
{
    switch (v.GetType()) {
    case GASValue::BOOLEAN: *out = GASBuiltin_Boolean; return true;
    case GASValue::NUMBER:
    case GASValue::INTEGER: *out = GASBuiltin_Number; return true;
    case GASValue::STRING: *out = GASBuiltin_String; return true;
    default: return false;
    }
}

// ObjPrototypeOf for a function that holds no own "prototype" to read in place.
__attribute__((noinline)) GASObject* ObjPrototypeOfSlow(GASEnvironment* env, const GASFunctionRefBase& f,
                                                        const GASString& name)
{
    GASValue proto;
    if (!f->GetMemberRaw(env->GetSC(), name, &proto)) return nullptr;
    return proto.ToObject(env);
}

// The constructor's "prototype" (raw) as an object; null without one.
// Inline: every new reads it.
inline GASObject* ObjPrototypeOf(GASEnvironment* env, const GASFunctionRefBase& f)
{
    if (f.IsNull()) return nullptr;
    const GASString& name = env->GetGC()->GetBuiltinName(GASBuiltin_prototype);
    // A byte-code function holds its "prototype" itself, read in place.
    if (f->IsAsFunction()) {
        if (const GASMember* own =
                static_cast<const GASAsFunctionObject*>(f.Function)->FindClassMember(env->GetSC(), name))
            return own->Value.ToObject(env);
    }
    return ObjPrototypeOfSlow(env, f, name);
}

// The value's object interface; a character answers itself when the
// environment maps it to nothing else.
GASObjectInterface* ObjInterfaceOf(GASEnvironment* env, const GASValue& v)
{
    if (GMvASCharacter* c = v.ToASCharacter(env)) {
        GASObjectInterface* i = env->GetCharacterInterface(c);
        return i ? i : c;
    }
    return v.ToObjectInterface(env);
}

// Names pushed in visiting order; the loop pops them in reverse. A name
// that a nearer object of the chain holds is listed once, where that
// object lists it.
class ObjEnumeratePusher : public GASObjectInterface::MemberVisitor {
public:
    ObjEnumeratePusher(GASExecutionContext& ctx, bool exact) : Ctx(ctx), Exact(exact) {}
    void Visit(const GASString& name, const GASValue&, uint8_t) override
    {
        if (Failed) return;
        const GASStringNode* key = Exact ? name.GetNode() : name.GetLowercaseNode();
        if (!key) key = name.GetNode();
        if (!Seen.insert(key).second) return;
        Failed = !Ctx.Push(GASValue(name));
    }
    GASExecutionContext& Ctx;
    const bool Exact;
    // The names stay interned while the pushed values hold them.
    std::unordered_set<const GASStringNode*> Seen;
    bool Failed = false;
};

}  // namespace

// ---------------------------------------------------------------------------
// new

GASFunctionRef GASEnvironment::GetConstructor(GASBuiltinType classId)
{
    GASObject* global = pGlobalContext ? pGlobalContext->GetGlobal() : nullptr;
    GASValue ctor;
    if (!global || !global->GetMemberRaw(&SC, GetBuiltin(classId), &ctor) || !ObjIsCallable(ctor))
        return GASFunctionRef();
    return ctor.ToFunction(this);
}

GPtr<GASObject> GASEnvironment::OperatorNew(GASObjectInterface* container, const GASString& className, int count,
                                            int first)
{
    if (!container) return nullptr;
    // Read as any member read is: up the container's prototype chain, with
    // a getter found there run (each time a primitive is wrapped).
    GASValue ctor;
    if (!GetMember(container, className, &ctor) || !ObjIsCallable(ctor)) return nullptr;
    const GASFunctionRef f = ctor.ToFunction(this);
    if (f.IsNull()) return nullptr;
    return OperatorNew(f, count, first);
}

namespace {

// new Object(v, ...) of a value of an object type: true with v in out.
bool ObjectOfObject(GASEnvironment* env, const GASFunctionRefBase& ctor, int count, int first, GASValue* out)
{
    if (count < 1 || first < 0) return false;
    const GASValue& arg = env->Bottom(first);
    switch (arg.GetType()) {
    case GASValue::OBJECT:
    case GASValue::CHARACTER:
    case GASValue::FUNCTION:
    case GASValue::FUNCTIONNAME: break;
    default: return false;
    }
    // A null object is no object.
    if (!arg.ToObjectInterface(env)) return false;
    const GASFunctionRef objectCtor = env->GetConstructor(GASBuiltin_Object);
    if (objectCtor.IsNull() || objectCtor.Function != ctor.Function) return false;
    *out = arg;
    return true;
}

}  // namespace

bool GASEnvironment::NewValue(const GASFunctionRefBase& ctor, int count, int first, GASValue* out)
{
    if (first < 0) first = GetTopIndex();
    if (ObjectOfObject(this, ctor, count, first, out)) return true;
    GPtr<GASObject> made = OperatorNew(ctor, count, first);
    if (!made) return false;
    // The new object's count goes to the value, rather than one more added
    // and the maker's let go of.
    if (made->GetObjectType() == GASObjectInterface::Object_Function)
        *out = GASValue(made.GetPtr());
    else
        out->AdoptNonFunctionObject(made.Detach());
    return true;
}

GPtr<GASObject> GASEnvironment::OperatorNew(const GASFunctionRefBase& ctor, int count, int first, bool literal)
{
    if (ctor.IsNull() || !pGlobalContext) return nullptr;
    if (first < 0) first = GetTopIndex();
    GASStringContext* sc = &SC;

    // new Object(v, ...): an object is itself, a primitive its wrapper.
    if (GASValue same; ObjectOfObject(this, ctor, count, first, &same)) {
        // A character is no script object: it gets a plain object here.
        if (GASObject* o = same.ToObject(this)) return GPtr<GASObject>(o);
    } else if (count >= 1) {
        const GASFunctionRef objectCtor = GetConstructor(GASBuiltin_Object);
        GASBuiltinType wrapper;
        if (!objectCtor.IsNull() && objectCtor.Function == ctor.Function && WrapperClassOf(Bottom(first), &wrapper)) {
            GPtr<GASObject> made = OperatorNew(pGlobalContext->GetGlobal(), GetBuiltin(wrapper), 1, first);
            if (made) return made;
            // No wrapper class: a plain object, as for other values.
        }
    }

    GASObject* proto = ObjPrototypeOf(this, ctor);
    if (!proto) proto = pGlobalContext->GetPrototype(GASGlobalContext::Class_Object);
    // A prototype whose "constructor" names another function makes its
    // instances through that function's native class (held by the member's
    // value when it counts the function, else by lent).
    GASFunctionObject* maker = ctor.Function;
    GASFunctionRef lent;
    GASValue ctorMember;
    // Class prototypes answer in place, without a counted copy; the member
    // holds its function while nothing runs that could change it.
    const GASValue* ctorValue = nullptr;
    if (proto) {
        const GASString& ctorName = pGlobalContext->GetBuiltinName(GASBuiltin_constructor);
        GASFunctionObject* linked = nullptr;
        if (GASPrototypeBase::PeekConstructor(proto, sc, ctorName, &ctorValue, &linked)) {
            if (linked) maker = linked;
        } else if (proto->GetMemberRaw(sc, ctorName, &ctorMember)) {
            ctorValue = &ctorMember;
        }
    }
    if (ctorValue && ObjIsCallable(*ctorValue)) {
        const GASFunctionRefBase& held = ctorValue->GetFunctionRefRaw();
        if (ctorValue->IsFunction() && !(held.Flags & GASFunctionRefBase::FuncRef_Weak)) {
            if (held.Function) maker = held.Function;
        } else {
            lent = ctorValue->ToFunction(this);
            if (!lent.IsNull()) maker = lent.Function;
        }
    }
    // The object must outlive the constructor's return, which may drop the
    // prototype link that held it. A byte-code maker's object is plain: it
    // is made with its final link rather than linked twice.
    const bool plain = maker->IsAsFunction();
    // A native maker read in place is held while it makes the object.
    GPtr<GASObject> holdMaker(plain ? nullptr : maker);
    GPtr<GASObject> made = GPtr<GASObject>::Adopt(
        plain ? static_cast<GASAsFunctionObject*>(maker)->CreateNewObject(this, proto)
              : maker->CreateNewObject(this));
    if (!made) {
        const GASString makerName = pGlobalContext->FindClassName(this, maker);
        const GASString ctorName = pGlobalContext->FindClassName(this, ctor.Function);
        LogScriptError("Error: %s::CreateNewObject returned NULL during creation of %s class instance.\n",
                       makerName.ToCStr(), ctorName.ToCStr());
        return nullptr;
    }
    // A plain object holds its prototype through its link already.
    GPtr<GASObject> holdProto(plain ? nullptr : proto);
    if (plain && !literal) {
        // Fresh: it holds only the "__proto__" placeholder.
        made->AddNewMember(pGlobalContext->GetBuiltinName(GASBuiltin___constructor__), ctor,
                           GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete);
        // Only version 6 movies find the constructor on the object itself.
        if (GetVersion() == 6)
            made->AddNewMember(pGlobalContext->GetBuiltinName(GASBuiltin_constructor), ctor,
                               GASPropFlags::PropFlag_DontEnum);
    } else if (!plain) {
        made->Set__proto__(sc, proto);
        // An object literal has no constructor of its own to name.
        if (!literal) made->Set__constructor__(sc, ctor);
    }
    GASValue ignored;
    const GASFnCall call(&ignored, made.GetPtr(), this, count, first);
    if (ctor.Function->IsAsFunction())
        static_cast<GASAsFunctionObject*>(ctor.Function)->InvokeOnNewObject(call, ctor.pLocalFrame);
    else
        ctor.Function->Invoke(call, ctor.pLocalFrame, nullptr);
    return made;
}

GASValue GASEnvironment::PrimitiveToTempObject(int depth)
{
    const int index = GetTopIndex() - depth;
    GASBuiltinType wrapper;
    if (!pGlobalContext || index < 0 || !WrapperClassOf(Bottom(index), &wrapper)) return GASValue();
    GPtr<GASObject> made = OperatorNew(pGlobalContext->GetGlobal(), GetBuiltin(wrapper), 1, index);
    return made ? GASValue(made.GetPtr()) : GASValue();
}

GASValue GASEnvironment::PrimitiveToTempObject(const GASValue& value)
{
    GASBuiltinType wrapper;
    if (!WrapperClassOf(value, &wrapper)) return GASValue();
    if (!Push(value)) return GASValue();
    GASValue made = PrimitiveToTempObject(0);
    Drop(1);
    return made;
}

// ---------------------------------------------------------------------------
// The class codes

void GASExecutionContext::ExtendsOpCode()
{
    GASEnvironment* env = Env;
    GASStringContext* sc = env->GetSC();
    const GASFunctionRef superClass = Top(0).ToFunction(env);
    const GASFunctionRef subClass = Top(1).ToFunction(env);
    GASObject* superProto = ObjPrototypeOf(env, superClass);
    if (!superClass.IsNull() && !subClass.IsNull() && superProto) {
        GMemoryHeap* heap = env->GetGC()->GetHeap();
        GPtr<GASObject> proto = GPtr<GASObject>::Adopt(heap ? new (heap) GASObjectProto(sc, superProto)
                                                            : new GASObjectProto(sc, superProto));
        if (proto) {
            subClass->SetPrototype(sc, proto.GetPtr());
            proto->SetMemberRaw(sc, env->GetBuiltin(GASBuiltin___constructor__), GASValue(superClass),
                                GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete);
        } else {
            env->LogScriptError("Error: no memory for a subclass prototype\n");
        }
    }
    Pop(2);
}

void GASExecutionContext::ImplementsOpCode()
{
    GASEnvironment* env = Env;
    GASStringContext* sc = env->GetSC();
    const GASValue ctor = Top(0);
    const int count = Top(1).ToInt32(env);
    Pop(2);
    if (ObjIsCallable(ctor)) {
        const GASFunctionRef f = ctor.ToFunction(env);
        if (GASObject* proto = ObjPrototypeOf(env, f)) {
            GPtr<GASObject> hold(proto);
            proto->AddInterface(sc, count, nullptr);
            for (int i = 0; i < count && unsigned(i) < GetOwnValueCount(); ++i) {
                const GASValue& v = Top(unsigned(i));
                if (!ObjIsCallable(v)) continue;
                const GASFunctionRef iface = v.ToFunction(env);
                if (!iface.IsNull()) proto->AddInterface(sc, i, iface.Function);
            }
        }
    }
    if (count > 0) Pop(unsigned(count));
}

void GASExecutionContext::InstanceOfOpCode()
{
    GASEnvironment* env = Env;
    bool result = false;
    const GASValue& ctor = Top(0);
    if (ObjIsCallable(ctor)) {
        const GASFunctionRef f = ctor.ToFunction(env);
        GASObjectInterface* object = ObjInterfaceOf(env, Top(1));
        GASObject* proto = object ? ObjPrototypeOf(env, f) : nullptr;
        if (proto) result = object->InstanceOf(env, proto, true);
    }
    Pop(1);
    SetTop(GASValue(result));
}

void GASExecutionContext::CastObjectOpCode()
{
    GASEnvironment* env = Env;
    GASValue result = GASValue::Null();
    const GASValue& ctor = Top(1);
    if (ObjIsCallable(ctor)) {
        const GASFunctionRef f = ctor.ToFunction(env);
        GASObjectInterface* object = ObjInterfaceOf(env, Top(0));
        GASObject* proto = object ? ObjPrototypeOf(env, f) : nullptr;
        if (proto && object->InstanceOf(env, proto, true)) result.SetAsObjectInterface(object);
    }
    Pop(1);
    SetTop(result);
}

void GASExecutionContext::EnumerateOpCode(uint8_t op)
{
    GASEnvironment* env = Env;
    const GASValue top = Top(0);
    Pop(1);
    // The loop ends at undefined, which movies compare with.
    if (!Push(GASValue())) return;
    GASObjectInterface* object = nullptr;
    GASValue found;
    if (op == GASActionByte(GASAction::Enumerate2)) {
        object = ObjInterfaceOf(env, top);
    } else {
        const GASString name = top.ToString(env);
        if (GetVariable(name, &found, nullptr)) object = ObjInterfaceOf(env, found);
    }
    if (!object) return;
    // Held through the walk: a getter is never read, but a resolve
    // handler's object could still go.
    GASValueGuard guard(env, op == GASActionByte(GASAction::Enumerate2) ? top : found);
    ObjEnumeratePusher pusher(*this, env->GetSC()->IsCaseSensitive());
    object->VisitMembers(env->GetSC(), &pusher,
                         GASObjectInterface::VisitMember_Prototype | GASObjectInterface::VisitMember_ChildClips |
                             GASObjectInterface::VisitMember_NamesOnly,
                         nullptr);
}
