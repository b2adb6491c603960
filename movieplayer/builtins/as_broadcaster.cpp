#include "movieplayer/builtins/as_broadcaster.h"

#include "movieplayer/kernel/refcount.h"

const GASNameFunction GAS_AsBcFunctionTable[] = {
    {"addListener", GASAsBroadcasterProto::AddListener},
    {"broadcastMessage", GASAsBroadcasterProto::BroadcastMessage},
    {"removeListener", GASAsBroadcasterProto::RemoveListener},
    {nullptr, nullptr},
};

const GASNameFunction GASAsBroadcasterCtorFunction::StaticFunctionTable[] = {
    {"initialize", GASAsBroadcasterCtorFunction::Initialize},
    {nullptr, nullptr},
};

namespace {

GASString BroadcasterListenersName(GASStringContext* sc)
{
    GASGlobalContext* gc = sc ? sc->GetGC() : nullptr;
    return gc ? gc->GetBuiltin(GASBuiltin__listeners) : sc->CreateConstString("_listeners");
}

// Whether a list slot holds the listener.
bool BroadcasterSlotHolds(GASEnvironment* env, const GASValue* slot, GASObjectInterface* listener)
{
    return slot && slot->ToObjectInterface(env) == listener;
}

// Calls each listener's method with the arguments of the broadcastMessage
// call that sent it.
class BroadcasterLocalInvokeCallback : public GASAsBroadcaster::InvokeCallback {
public:
    BroadcasterLocalInvokeCallback(int nargs, int firstArgIndex) : NArgs(nargs), FirstArgIndex(firstArgIndex) {}
    void Invoke(GASEnvironment* env, GASObjectInterface* listener, const GASFunctionRef& method) override
    {
        GASValue result;
        method.Invoke(GASFnCall(&result, listener, env, NArgs, FirstArgIndex));
    }

private:
    int NArgs;
    int FirstArgIndex;
};

}  // namespace

GASAsBroadcaster::GASAsBroadcaster(GASEnvironment* env) : GASObject(env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    if (gc) Set__proto__(env->GetSC(), gc->GetPrototype(GASBuiltin_AsBroadcaster));
}

bool GASAsBroadcaster::Initialize(GASStringContext* sc, GASObjectInterface* obj)
{
    InitializeProto(sc, obj);
    return InitializeInstance(sc, obj);
}

bool GASAsBroadcaster::InitializeProto(GASStringContext* sc, GASObjectInterface* obj)
{
    if (!obj) return false;
    // Every broadcaster shares the very functions AsBroadcaster holds.
    GASGlobalContext* gc = sc ? sc->GetGC() : nullptr;
    const GASFunctionRef ctor = gc ? gc->ResolveFunctionName(gc->GetBuiltin(GASBuiltin_AsBroadcaster)) : GASFunctionRef();
    if (ctor.IsNull() || static_cast<GASObjectInterface*>(ctor.Function) == obj) {
        GASNameFunction::AddConstMembers(obj, sc, GAS_AsBcFunctionTable, GASPropFlags::PropFlag_DontEnum);
        return true;
    }
    for (const GASNameFunction* row = GAS_AsBcFunctionTable; row->Name; ++row) {
        const GASString name = sc->CreateConstString(row->Name);
        GASValue shared;
        if (ctor->GetMemberRaw(sc, name, &shared) && !shared.ToFunction(nullptr).IsNull()) {
            obj->SetMemberRaw(sc, name, shared, GASPropFlags::PropFlag_DontEnum);
        } else {
            const GASNameFunction own[] = {*row, {nullptr, nullptr}};
            GASNameFunction::AddConstMembers(obj, sc, own, GASPropFlags::PropFlag_DontEnum);
        }
    }
    return true;
}

bool GASAsBroadcaster::InitializeInstance(GASStringContext* sc, GASObjectInterface* obj)
{
    if (!obj) return false;
    GASGlobalContext* gc = sc ? sc->GetGC() : nullptr;
    GPtr<GASArrayObject> list =
        GPtr<GASArrayObject>::Adopt(gc ? new (gc->GetHeap()) GASArrayObject(sc) : new GASArrayObject(sc));
    if (!list) return false;
    obj->SetMemberRaw(sc, BroadcasterListenersName(sc), GASValue(static_cast<GASObject*>(list.GetPtr())),
                      GASPropFlags::PropFlag_DontEnum);
    return true;
}

GASArrayObject* GASAsBroadcaster::GetListeners(GASEnvironment* env, GASObjectInterface* broadcaster)
{
    if (!env || !broadcaster) return nullptr;
    GASValue v;
    if (!broadcaster->GetMemberRaw(env->GetSC(), BroadcasterListenersName(env->GetSC()), &v)) return nullptr;
    GASObject* obj = v.ToObject(env);
    return obj && obj->GetObjectType() == Object_Array ? static_cast<GASArrayObject*>(obj) : nullptr;
}

bool GASAsBroadcaster::AddListener(GASEnvironment* env, GASObjectInterface* broadcaster, GASObjectInterface* listener)
{
    if (!broadcaster || !listener) return false;
    GPtr<GASArrayObject> list(GetListeners(env, broadcaster));
    if (!list) return true;
    for (int i = 0; i < list->GetElementCount(); ++i)
        if (BroadcasterSlotHolds(env, list->ElementAt(i), listener)) return false;
    GASValue v;
    v.SetAsObjectInterface(listener);
    list->PushBack(v);
    return true;
}

bool GASAsBroadcaster::RemoveListener(GASEnvironment* env, GASObjectInterface* broadcaster,
                                      GASObjectInterface* listener)
{
    if (!broadcaster || !listener) return false;
    GPtr<GASArrayObject> list(GetListeners(env, broadcaster));
    if (!list) return false;
    for (int i = list->GetElementCount(); i-- > 0;) {
        if (BroadcasterSlotHolds(env, list->ElementAt(i), listener)) {
            list->RemoveElements(i, 1);
            return true;
        }
    }
    return false;
}

bool GASAsBroadcaster::BroadcastMessage(GASEnvironment* env, GASObjectInterface* broadcaster,
                                        const GASString& method, int nargs, int firstArgIndex)
{
    if (!broadcaster) return false;
    BroadcasterLocalInvokeCallback callback(nargs, firstArgIndex);
    return BroadcastMessageWithCallback(env, broadcaster, method, &callback);
}

bool GASAsBroadcaster::BroadcastMessageWithCallback(GASEnvironment* env, GASObjectInterface* broadcaster,
                                                    const GASString& method, InvokeCallback* callback)
{
    if (!broadcaster) return false;
    GASArrayObject* list = GetListeners(env, broadcaster);
    if (!list || list->GetElementCount() == 0 || !callback) return true;

    // Called methods may change the list: the broadcast runs over a copy.
    GASGlobalContext* gc = env->GetGC();
    GPtr<GASArrayObject> snapshot =
        GPtr<GASArrayObject>::Adopt(gc ? new (gc->GetHeap()) GASArrayObject(env) : new GASArrayObject(env));
    if (!snapshot || !snapshot->MakeDeepCopyFrom(*list)) return true;

    for (int i = 0; i < snapshot->GetElementCount(); ++i) {
        const GASValue* slot = snapshot->ElementAt(i);
        if (!slot) continue;
        // Held for the step: the guard keeps a character alive, the copy an object.
        GASValueGuard guard(env, *slot);
        GASObjectInterface* listener = guard.GetValue().ToObjectInterface(env);
        if (!listener) continue;
        GASValue member;
        if (!listener->GetMemberRaw(env->GetSC(), method, &member)) continue;
        const GASFunctionRef function = member.ToFunction(env);
        if (function.IsNull()) continue;
        callback->Invoke(env, listener, function);
    }
    return true;
}

GASAsBroadcasterProto::GASAsBroadcasterProto(GASStringContext* sc, GASObject* prototype,
                                             const GASFunctionRef& constructor)
    : GASPrototype<GASAsBroadcaster>(sc, prototype, constructor)
{
    InitFunctionMembers(sc, GAS_AsBcFunctionTable, GASPropFlags::PropFlag_DontEnum);
}

namespace {

// Script listeners may be any value (movies add null and numbers, which a
// broadcast passes over): objects match by identity, others by value.
bool BroadcasterSlotIs(GASEnvironment* env, const GASValue* slot, const GASValue& listener)
{
    if (!slot) return false;
    GASObjectInterface* object = listener.ToObjectInterface(env);
    if (object) return slot->ToObjectInterface(env) == object;
    if (slot->ToObjectInterface(env) || slot->GetType() != listener.GetType()) return false;
    return slot->IsEqual(env, listener);
}

}  // namespace

void GASAsBroadcasterProto::AddListener(const GASFnCall& fn)
{
    const GASValue* arg = fn.NArgs >= 1 ? fn.Arg(0) : nullptr;
    if (!arg || !fn.ThisPtr) return;
    fn.Result->SetBool(true);
    GPtr<GASArrayObject> list(GASAsBroadcaster::GetListeners(fn.Env, fn.ThisPtr));
    if (!list) return;
    for (int i = 0; i < list->GetElementCount(); ++i)
        if (BroadcasterSlotIs(fn.Env, list->ElementAt(i), *arg)) return;
    list->PushBack(*arg);
}

void GASAsBroadcasterProto::RemoveListener(const GASFnCall& fn)
{
    const GASValue* arg = fn.NArgs >= 1 ? fn.Arg(0) : nullptr;
    if (!arg || !fn.ThisPtr) return;
    fn.Result->SetBool(false);
    GPtr<GASArrayObject> list(GASAsBroadcaster::GetListeners(fn.Env, fn.ThisPtr));
    if (!list) return;
    for (int i = list->GetElementCount(); i-- > 0;) {
        if (BroadcasterSlotIs(fn.Env, list->ElementAt(i), *arg)) {
            list->RemoveElements(i, 1);
            fn.Result->SetBool(true);
            return;
        }
    }
}

void GASAsBroadcasterProto::BroadcastMessage(const GASFnCall& fn)
{
    const GASValue* arg = fn.NArgs >= 1 ? fn.Arg(0) : nullptr;
    if (!arg) return;
    const GASString name = arg->ToString(fn.Env);
    // The arguments after the name, from the call record: the same on every
    // route (method call, plain call, host call), unlike a fixed offset from
    // the stack's top.
    GASAsBroadcaster::BroadcastMessage(fn.Env, fn.ThisPtr, name, fn.NArgs - 1, fn.FirstArgBottomIndex - 1);
}

GASAsBroadcasterCtorFunction::GASAsBroadcasterCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, GlobalCtor)
{
    GASNameFunction::AddConstMembers(
        this, sc, StaticFunctionTable,
        GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete | GASPropFlags::PropFlag_ReadOnly);
    // The functions initialize gives every broadcaster, made once here.
    GASNameFunction::AddConstMembers(this, sc, GAS_AsBcFunctionTable, GASPropFlags::PropFlag_DontEnum);
}

GASObject* GASAsBroadcasterCtorFunction::CreateNewObject(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc ? new (gc->GetHeap()) GASAsBroadcaster(env) : new GASAsBroadcaster(env);
}

void GASAsBroadcasterCtorFunction::GlobalCtor(const GASFnCall& fn)
{
    if (fn.CheckThisPtr(GASObjectInterface::Object_AsBroadcaster) && !fn.ThisPtr->IsBuiltinPrototype())
        fn.Result->SetAsObject(fn.ThisPtr->ToASObject());
    else
        fn.Result->SetNull();
}

void GASAsBroadcasterCtorFunction::Initialize(const GASFnCall& fn)
{
    const GASValue* arg = fn.NArgs >= 1 ? fn.Arg(0) : nullptr;
    if (!arg) return;
    GASAsBroadcaster::Initialize(fn.Env->GetSC(), arg->ToObjectInterface(fn.Env));
}

GASFunctionRef GASAsBroadcasterCtorFunction::Register(GASGlobalContext* gc)
{
    if (!gc) return GASFunctionRef();
    GASStringContext sc(gc, 8);
    GMemoryHeap* heap = gc->GetHeap();
    GPtr<GASFunctionObject> ctor = GPtr<GASFunctionObject>::Adopt(new (heap) GASAsBroadcasterCtorFunction(&sc));
    if (!ctor) return GASFunctionRef();
    const GASFunctionRef ctorRef(ctor.GetPtr());
    GPtr<GASObject> proto = GPtr<GASObject>::Adopt(
        new (heap) GASAsBroadcasterProto(&sc, gc->GetPrototype(GASBuiltin_Object), ctorRef));
    if (!proto) return GASFunctionRef();
    gc->SetPrototype(GASBuiltin_AsBroadcaster, proto.GetPtr());
    if (GASObject* global = gc->GetGlobal())
        global->SetMemberRaw(&sc, gc->GetBuiltin(GASBuiltin_AsBroadcaster), GASValue(ctorRef));
    return ctorRef;
}
