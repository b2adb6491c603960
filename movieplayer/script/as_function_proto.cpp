#include "movieplayer/script/as_function_proto.h"

#include <algorithm>
#include <string>

#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/character/sprite.h"

const GASNameFunction GAS_FunctionObjectTable[] = {
    {"apply", GASFunctionProto::Apply},
    {"call", GASFunctionProto::Call},
    {"toString", GASFunctionProto::ToString},
    {"valueOf", GASFunctionProto::ValueOf},
    {nullptr, nullptr},
};

namespace {

GMemoryHeap* FunctionHeapOf(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc ? gc->GetHeap() : nullptr;
}

// The this of a call or apply: argument 0 as an object interface, held for
// the call (a script object, or a character for the character types).
class FunctionCallThis {
public:
    explicit FunctionCallThis(const GASFnCall& fn)
    {
        const GASValue* a0 = fn.NArgs >= 1 ? fn.Arg(0) : nullptr;
        pThis = a0 ? a0->ToObjectInterface(fn.Env) : nullptr;
        // Movies call with null or undefined for "no object": the global
        // object stands in; a primitive is seen through its wrapper.
        if (!pThis && fn.Env) {
            if (!a0 || a0->IsNullish()) {
                GASGlobalContext* gc = fn.Env->GetGC();
                pThis = gc ? gc->GetGlobal() : nullptr;
            } else {
                const GASValue wrapper = fn.Env->PrimitiveToTempObject(*a0);
                pObject = wrapper.ToObject(fn.Env);
                pThis = pObject.GetPtr();
                // No class to wrap it with: the global object, as for none.
                if (!pThis) {
                    GASGlobalContext* gc = fn.Env->GetGC();
                    pThis = gc ? gc->GetGlobal() : nullptr;
                }
            }
        }
        if (!pThis) return;
        if (GMvASCharacter* ch = pThis->ToASCharacter())
            pCharacter = ch;
        else
            pObject = pThis->ToASObject();
    }
    GASObjectInterface* Get() const { return pThis; }

private:
    GASObjectInterface* pThis = nullptr;
    GPtr<GASObject> pObject;
    GPtr<GMvASCharacter> pCharacter;
};

// Runs the function call or apply was called on with count arguments that
// lie on top of the stack, then drops them; the result goes to fn's.
void RunWithPushedArgs(const GASFnCall& fn, GASObjectInterface* newThis, int count)
{
    GASEnvironment* env = fn.Env;
    GASValue local;
    const GASFnCall call(&local, newThis, env, count, env->GetTopIndex());
    if (fn.ThisFunction && !fn.ThisFunction->IsNull()) {
        // A function value: its own frame goes with it.
        fn.ThisFunction->Invoke(call, nullptr);
    } else if (fn.ThisPtr && fn.ThisPtr->GetObjectType() == GASObjectInterface::Object_Function) {
        GASObject* o = fn.ThisPtr->ToASObject();
        GPtr<GASObject> hold = o;
        if (o) static_cast<GASFunctionObject*>(o)->Invoke(call, nullptr, nullptr);
    }
    env->Drop(unsigned(count));
    *fn.Result = local;
}

}  // namespace

GASFunctionProto::GASFunctionProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor,
                                   bool withMethods)
    : GASPrototype<GASObject>(sc, prototype, constructor)
{
    if (!withMethods) return;
    // Function.prototype is made before the global context knows it: its
    // methods link to it directly.
    for (const GASNameFunction* row = GAS_FunctionObjectTable; row->Name; ++row) {
        GPtr<GASObject> f =
            GPtr<GASObject>::Adopt(new GASCFunctionObject(row->Function, GASObject::GetCollectorOf(sc)));
        if (!f) continue;
        f->Set__proto__(sc, this);
        SetMemberRaw(sc, sc->CreateConstString(row->Name), GASValue(f.GetPtr()),
                     GASPropFlags(GASPropFlags::PropFlag_DontEnum));
    }
}

void GASFunctionProto::Call(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    GASEnvironment* env = fn.Env;
    if (!env) return;
    const FunctionCallThis self(fn);
    const int count = fn.NArgs > 1 ? fn.NArgs - 1 : 0;
    // Arguments count down to 1, so that argument 1 ends on top.
    int pushed = 0;
    for (int i = count; i >= 1; --i) {
        const GASValue* a = fn.Arg(i);
        const GASValue v = a ? *a : GASValue();
        if (!env->Push(v)) break;
        ++pushed;
    }
    if (pushed != count) {
        env->Drop(unsigned(pushed));
        return;
    }
    RunWithPushedArgs(fn, self.Get(), count);
}

void GASFunctionProto::Apply(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    GASEnvironment* env = fn.Env;
    if (!env) return;
    const FunctionCallThis self(fn);
    int count = 0;
    const GASValue* a1 = fn.NArgs >= 2 ? fn.Arg(1) : nullptr;
    GASObject* list = a1 ? a1->ToObject(env) : nullptr;
    if (list && list->GetObjectType() == GASObjectInterface::Object_Array) {
        GPtr<GASObject> hold = list;
        auto* array = static_cast<GASArrayObject*>(list);
        const int m = array->GetElementCount();
        // The last element first, so that element 0 ends on top; a hole
        // goes as undefined.
        for (int i = m - 1; i >= 0; --i) {
            const GASValue* e = array->ElementAt(i);
            if (!env->Push(e ? *e : GASValue())) {
                env->Drop(unsigned(count));
                return;
            }
            ++count;
        }
    } else if (list) {
        // An array-like object: its length and its numbered members.
        GPtr<GASObject> hold = list;
        GASValue lengthValue;
        env->GetMember(list, env->GetBuiltin(GASBuiltin_length), &lengthValue);
        const double length = lengthValue.ToNumber(env);
        // No more arguments than an array could hold, each paid from the
        // script's action budget as an array's slots are: a length alone
        // costs nothing to fake.
        const int m = length > 0 ? int(std::min(length, double(GASArrayObject::DefaultMaxLength))) : 0;
        GASGlobalContext* gc = env->GetGC();
        if (m > 0 && gc &&
            !gc->GetExecutionGuard().PayForBytes(uint64_t(m) * GASGlobalContext::ExecutionGuard::BytesPerAction)) {
            env->LogScriptError("Error: Function.apply of %d arguments is more than the script may run\n", m);
            return;
        }
        for (int i = m - 1; i >= 0; --i) {
            GASValue e;
            env->GetMember(list, env->CreateString(std::to_string(i).c_str()), &e);
            if (!env->Push(e)) {
                env->Drop(unsigned(count));
                return;
            }
            ++count;
        }
    }
    RunWithPushedArgs(fn, self.Get(), count);
}

void GASFunctionProto::ToString(const GASFnCall& fn)
{
    if (fn.Env) fn.Result->SetString(fn.Env->GetBuiltin(GASBuiltin_typeFunction_));
}

void GASFunctionProto::ValueOf(const GASFnCall& fn)
{
    GASObject* o = fn.ThisPtr ? fn.ThisPtr->ToASObject() : nullptr;
    if (o)
        fn.Result->SetAsObject(o);
    else
        fn.Result->SetNull();
}

void GASFunctionProto::GlobalCtor(const GASFnCall& fn)
{
    GASEnvironment* env = fn.Env;
    if (!env) return;
    // Called as a function: the first argument as it is, or with none a new
    // object that has no prototype at all.
    if (fn.NArgs >= 1) {
        const GASValue* a = fn.Arg(0);
        if (a) *fn.Result = *a;
        return;
    }
    GMemoryHeap* heap = FunctionHeapOf(env);
    GASStringContext* sc = env->GetSC();
    GPtr<GASObject> o = GPtr<GASObject>::Adopt(heap ? new (heap) GASObject(sc) : new GASObject(sc));
    fn.Result->SetAsObject(o.GetPtr());
}

GASFunctionCtorFunction::GASFunctionCtorFunction(GASStringContext* sc)
    : GASCFunctionObject(sc, static_cast<GASObject*>(nullptr), GASFunctionProto::GlobalCtor)
{
}

GASObject* GASFunctionCtorFunction::CreateNewObject(GASEnvironment* env)
{
    GMemoryHeap* heap = FunctionHeapOf(env);
    GASStringContext* sc = env ? env->GetSC() : nullptr;
    return heap ? new (heap) GASCFunctionObject(sc) : new GASCFunctionObject(sc);
}
