#include "movieplayer/script/as_function_object.h"

#include <algorithm>
#include <climits>

#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_function_call.h"
#include "movieplayer/script/as_object_proto.h"
#include "movieplayer/script/as_string_manager.h"
#include "movieplayer/script/as_super_object.h"

namespace GASFunctionCall {

// Whether one more call would nest too deep. Movies rely on the whole
// running action block ending there, not only the call: every execution
// of the movie stops at its next action (the next outermost one runs anew).
__attribute__((noinline)) bool CallDepthReachedSlow(GASEnvironment* env)
{
    GASGlobalContext* gc = env->GetGC();
    if (!gc) return true;
    GASGlobalContext::ExecutionGuard& guard = gc->GetExecutionGuard();
    if (guard.Depth > 0 && !guard.Exhausted) {
        env->LogScriptError("Error: script calls nested %u deep; the running scripts are stopped\n",
                            unsigned(env->CallNesting));
        guard.Exhausted = true;
        guard.ActionsLeft = 1;
    }
    return true;
}

}  // namespace GASFunctionCall

using GASFunctionCall::CallDepthReached;
using GASFunctionCall::FileRegister;

namespace {

GMemoryHeap* ScriptHeapOf(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc ? gc->GetStringManager()->GetHeap() : nullptr;
}

template <class T, class... A>
T* NewOnScriptHeap(GASEnvironment* env, A&&... args)
{
    GMemoryHeap* heap = ScriptHeapOf(env);
    return heap ? new (heap) T(std::forward<A>(args)...) : new T(std::forward<A>(args)...);
}

}  // namespace

// ---------------------------------------------------------------------------
// Byte-code functions

GASAsFunctionObject::GASAsFunctionObject(GASEnvironment* env, GASActionBuffer* buffer, unsigned start,
                                         unsigned length, const GASWithStackArray* withStack,
                                         GASActionBuffer::ExecuteType execType)
    : GASFunctionObject(env), pActionBuffer(buffer), StartPc(start > unsigned(INT_MAX) ? INT_MAX : int(start)),
      Length(length > unsigned(INT_MAX) ? INT_MAX : int(length)), ExecType(execType)
{
    AsFunction = true;
    if (buffer) BodyRange = buffer->ClampRange(StartPc, Length);
    NotePlainBody();
    if (withStack) WithStack = *withStack;
    if (!WithStack.empty()) BodyWithStack = &WithStack;
    if (execType != GASActionBuffer::Exec_Event && execType != GASActionBuffer::Exec_SpecialEvent) {
        if (GMvASCharacter* ch = env ? env->GetTarget() : nullptr) {
            pMovieRoot = ch->GetMovieRoot();
            pTargetHandle = ch->CreateCharacterHandle();
        }
    }
}

GASAsFunctionObject::~GASAsFunctionObject() = default;

GMvASCharacter* GASAsFunctionObject::GetTargetCharacter() const
{
    if (!pMovieRoot || !pTargetHandle) return nullptr;
    return pTargetHandle->ResolveCharacter();
}

GASEnvironment* GASAsFunctionObject::GetEnvironment(const GASFnCall& fn, GPtr<GMvASCharacter>* target)
{
    return DefiningEnvironment(fn.Env, target);
}

GASEnvironment* GASAsFunctionObject::DefiningEnvironment(GASEnvironment* callerEnv, GPtr<GMvASCharacter>* target)
{
    GMvASCharacter* ch = GetTargetCharacter();
    GASEnvironment* env = ch && callerEnv ? callerEnv->GetCharacterEnvironment(ch) : nullptr;
    if (target) *target = ch;
    return env ? env : callerEnv;
}

GASObject* GASAsFunctionObject::CreateNewObject(GASEnvironment* env)
{
    return NewOnScriptHeap<GASObject>(env, env);
}

GASObject* GASAsFunctionObject::CreateNewObject(GASEnvironment* env, GASObject* prototype)
{
    GMemoryHeap* heap = ScriptHeapOf(env);
    return heap ? GASObject::NewWithTable(heap, env->GetSC(), prototype) : new GASObject(env->GetSC(), prototype);
}

GASEnvironment* GASAsFunctionObject::Version5CallEnvironment(GASEnvironment* callerEnv, GASObjectInterface* thisPtr,
                                                             GPtr<GMvASCharacter>* target)
{
    GMvASCharacter* clip = thisPtr ? thisPtr->ToASCharacter() : nullptr;
    if (!clip && thisPtr)
        if (GASObject* o = thisPtr->ToASObject()) clip = o->GetASCharacter();
    GASEnvironment* env = clip ? callerEnv->GetCharacterEnvironment(clip) : nullptr;
    if (!env || (env->GetTarget() && env->IsCharacterUnloaded(env->GetTarget()))) return callerEnv;
    if (target) *target = clip;
    return env;
}

GASEnvironment* GASAsFunctionObject::RemovedDefinerEnvironment(GASEnvironment* callerEnv,
                                                               GASObjectInterface* thisPtr,
                                                               GPtr<GMvASCharacter>* target)
{
    // The clip the function is called on takes the defining clip's place;
    // without one, the root does.
    GMvASCharacter* base = thisPtr ? thisPtr->ToASCharacter() : nullptr;
    if (base && (base->IsUnloaded() || callerEnv->IsCharacterUnloaded(base))) base = nullptr;
    if (!base) base = callerEnv->GetCharacterRootMovie(callerEnv->GetTarget());
    GASEnvironment* env = base ? callerEnv->GetCharacterEnvironment(base) : nullptr;
    if (!env) return callerEnv;
    if (target) *target = base;
    return env;
}

GASEnvironment* GASAsFunctionObject::DefinedCallEnvironment(GASEnvironment* callerEnv, GASObjectInterface* thisPtr,
                                                            GPtr<GMvASCharacter>* target)
{
    GMvASCharacter* definer = GetTargetCharacter();
    GASEnvironment* env = DefiningEnvironment(callerEnv, target);
    if (callerEnv && (!definer || (env && env->GetTarget() && env->IsCharacterUnloaded(env->GetTarget()))))
        env = RemovedDefinerEnvironment(callerEnv, thisPtr, target);
    // Version 5 functions keep no defining clip: they run on the clip they
    // are a method of, else on the caller's target.
    if (env && callerEnv && env->GetVersion() < 6) return Version5CallEnvironment(callerEnv, thisPtr, target);
    return env;
}

void GASAsFunctionObject::Invoke(const GASFnCall& fn, GASLocalFrame* frame, const char* methodName)
{
    if (IsPlainCall(fn)) return InvokePlain(fn, frame);
    if (RegisterBody) return InvokeRegisterBody(fn, frame, methodName);
    // The code may drop the last reference to the function it runs: the
    // call stack's entry holds it until the end, or the context when there
    // was none.
    InvokeContext context(this, fn, frame, methodName);
    GASEnvironment* env = CallEnvironment(fn, &context.pTargetCharacter);
    if (!env) return;
    context.pEnv = env;

    if (CallDepthReached(env)) return;
    ++env->CallNesting;
    context.Setup();
    ExecuteBody(env, fn.Result);
    context.Cleanup();
    // Registers and locals have let go of super by now: unless something
    // kept it, the next call takes it.
    if (context.pSuper && !pSpareSuper && static_cast<GASSuperObject*>(context.pSuper.GetPtr())->Recycle())
        pSpareSuper.Swap(context.pSuper);
    if (context.CallPushed) env->PopCall();
    --env->CallNesting;
}






// Inline: TakeSuper's end, the super object reused or made.
__attribute__((always_inline)) inline void GASAsFunctionObject::SuperOn(GASEnvironment* env, GASObject* base,
                                                                        GASObject* thisObject,
                                                                        GASObjectInterface* thisPtr,
                                                                        GPtr<GASObject>* super)
{
    GASGlobalContext* gc = env->GetGC();
    // A base without a prototype still gives a super object: one with no
    // members (its text is that of an object without toString). Its
    // constructor is read when super() is called.
    GASObject* superProto = base->Get__proto__();
    GASObject* spare = pSpareSuper.GetPtr();
    if (spare && spare->GetCollector() == gc->GetCollector()) {
        // Mostly the object the call runs on, known without asking.
        GASObject* savedThisObject = thisPtr == thisObject ? thisObject : (thisPtr ? thisPtr->ToASObject() : nullptr);
        static_cast<GASSuperObject*>(spare)->Reuse(base, superProto, thisPtr, savedThisObject);
        super->Swap(pSpareSuper);
    } else {
        *super = GPtr<GASObject>::Adopt(NewOnScriptHeap<GASSuperObject>(env, env->GetSC(), base, superProto, thisPtr));
    }
}

// Inline: the calls of constructors that call super go through these.
inline void GASAsFunctionObject::TakeSuper(GASEnvironment* env, GASObject* thisObject, GASObjectInterface* thisPtr,
                                           const char* methodName, GPtr<GASObject>* super)
{
    GASGlobalContext* gc = env->GetGC();
    if (!thisObject || !thisObject->Get__proto__() || !gc) return;
    GASStringContext* sc = env->GetSC();
    GASObject* base = thisObject->Get__proto__();
    // A method the object holds itself stands on the object's prototype;
    // one it inherits, on the prototype that holds it.
    if (methodName && *methodName) {
        GASObject* owner = thisObject->FindOwner(sc, env->CreateString(methodName));
        if (owner && owner != thisObject) base = owner;
    }
    SuperOn(env, base, thisObject, thisPtr, super);
}

inline bool GASAsFunctionObject::SetThisValue(GASValue* out, GASObjectInterface* p, GASObjectInterface* thisPtr,
                                              GASObject* thisObject, bool thisIsFunction)
{
    // this is the script object already found unless super stood for it.
    // The call holds that object, or the super object that holds it.
    if (thisPtr && thisPtr == p && thisObject && !thisIsFunction) {
        thisObject->AddRef();
        out->AdoptNonFunctionObject(thisObject);
        return true;
    }
    if (thisPtr && thisPtr == p && thisObject) {
        out->SetAsObject(thisObject);
        return false;
    }
    if (thisPtr) {
        // Mostly the script object a super object stands for: one question
        // of its type.
        const GASObjectInterface::ObjectType type = thisPtr->GetObjectType();
        if (type >= GASObjectInterface::Object_ASObject && type <= GASObjectInterface::Object_SharedObject &&
            type != GASObjectInterface::Object_Function)
            out->SetAsNonFunctionObject(static_cast<GASObject*>(thisPtr));
        else
            out->SetAsObjectInterface(thisPtr);
        return thisPtr != p && out->GetType() == GASValue::OBJECT;
    }
    out->SetUndefined();
    return false;
}

void GASAsFunctionObject::InvokeRegisterBody(const GASFnCall& fn, GASLocalFrame* frame, const char* methodName,
                                             GASSuperObject* heldSuper)
{
    GPtr<GMvASCharacter> target;
    RegisterCall call;
    if (!EnterRegisterCall(fn, frame, nullptr, false, &call, &target)) return;
    GASEnvironment* env = call.Env;

    // this: a super object stands for the object its method runs on. The
    // code reaches a script object only through its register, which holds
    // it; a super object is held through the call (unless its caller holds
    // it), which ends its method call on it, and a character, which a super
    // object does not hold.
    GASObjectInterface* p = fn.ThisPtr;
    GASObjectInterface* thisPtr = p;
    GASObject* thisObject = nullptr;
    GASSuperObject* thisSuper = nullptr;
    bool thisIsFunction = false;
    GPtr<GASObject> holdSuper;
    GPtr<GMvASCharacter> holdCharacter;
    if (heldSuper) {
        thisObject = thisSuper = heldSuper;
        thisPtr = heldSuper->GetSavedThis();
    } else if (p) {
        const GASObjectInterface::ObjectType type = p->GetObjectType();
        if (type >= GASObjectInterface::Object_ASObject && type <= GASObjectInterface::Object_SharedObject) {
            thisObject = static_cast<GASObject*>(p);
            thisIsFunction = type == GASObjectInterface::Object_Function;
            if (thisObject->IsSuper()) {
                thisSuper = static_cast<GASSuperObject*>(thisObject);
                holdSuper = thisObject;
                thisPtr = thisSuper->GetSavedThis();
            }
        } else if (GMvASCharacter* character = p->ToASCharacter()) {
            holdCharacter = character;
        }
    }

    const unsigned count = LocalRegisterCount;
    const uint16_t flags = Function2Flags;
    // Suppressed and preloaded at once: the register is taken, left undefined.
    const bool preloadThis = (flags & (Flag_PreloadThis | Flag_SuppressThis)) == Flag_PreloadThis;
    const bool preloadSuper = (flags & (Flag_PreloadSuper | Flag_SuppressSuper)) == Flag_PreloadSuper;
    GPtr<GASObject> super;
    if (preloadSuper) TakeSuper(env, thisObject, thisPtr, methodName, &super);
    unsigned next = 1;
    // Taken after TakeSuper, which may run code that grows the file.
    GASValue* end = env->LocalRegisterEnd();
    if (preloadThis)
        SetThisValue(FileRegister(env, end, next, count), p, thisPtr, thisObject, thisIsFunction);
    if (flags & Flag_PreloadThis) ++next;
    if (preloadSuper) {
        if (super) super->AddRef();
        FileRegister(env, end, next, count)->AdoptNonFunctionObject(super.GetPtr());
    }
    if (flags & Flag_PreloadSuper) ++next;
    if (flags & (Flag_PreloadRoot | Flag_PreloadParent | Flag_PreloadGlobal)) PreloadTargetRegisters(env, next);

    ExecuteBody(env, fn.Result, call.Pushed ? int(count) : -1);

    if (thisSuper) thisSuper->ResetAltProto();
    PopRegisterFrame(fn, call, frame);
    // Registers and locals have let go of super by now: unless something
    // kept it, the next call takes it.
    if (super && !pSpareSuper && static_cast<GASSuperObject*>(super.GetPtr())->Recycle()) pSpareSuper.Swap(super);
    LeaveRegisterCall(call);
}

void GASAsFunctionObject::PreloadTargetRegisters(GASEnvironment* env, unsigned next) const
{
    GASGlobalContext* gc = env->GetGC();
    auto reg = [&](unsigned n) { return env->LocalRegisterPtr(n, LocalRegisterCount); };
    if (Function2Flags & Flag_PreloadRoot) {
        GASValue root;
        root.SetAsCharacter(env->GetCharacterRootMovie(env->GetTarget()));
        *reg(next++) = root;
    }
    // The clip's real parent, whatever a variable of that name holds; where
    // there is none (the root) it takes no register.
    if (Function2Flags & Flag_PreloadParent) {
        GMvASCharacter* target = env->GetTarget();
        if (GMvASCharacter* parent = target ? target->GetParent() : nullptr) reg(next++)->SetAsCharacter(parent);
    }
    if (Function2Flags & Flag_PreloadGlobal) *reg(next++) = GASValue(gc ? gc->GetGlobal() : nullptr);
}

void GASAsFunctionObject::ExecuteForEachChild_GC(GASChildVisitor_GC& visitor) const
{
    GASObject::ExecuteForEachChild_GC(visitor);
    for (const GASWithStackEntry& e : WithStack)
        if (e.pObject) visitor.Visit(e.pObject.GetPtr());
    if (pSpareSuper) visitor.Visit(pSpareSuper.GetPtr());
}

void GASAsFunctionObject::Finalize_GC()
{
    Args.clear();
    // The with-stack's objects were reported as children: the collector has
    // released them, so they are forgotten here, not released again.
    for (GASWithStackEntry& e : WithStack) new (&e.pObject) GPtr<GASObject>();
    WithStack.clear();
    BodyWithStack = nullptr;
    new (&pSpareSuper) GPtr<GASObject>();
    if (ClassMemberMemo.Name) ClassMemberMemo.Forget();
    pActionBuffer = nullptr;
    pTargetHandle = nullptr;
    GASObject::Finalize_GC();
}

// ---------------------------------------------------------------------------
// Activation

void GASAsFunctionObject::InvokeContext::Setup()
{
    GASEnvironment* env = pEnv;
    GASAsFunctionObject* f = pFunction;
    GASStringContext* sc = env->GetSC();
    GASGlobalContext* gc = env->GetGC();
    const bool function2 = f->IsFunction2();

    CallPushed = env->PushCall(f);
    if (!CallPushed) pSelf = f;
    LocalFrameCount = env->GetLocalFrameCount();
    GASLocalFrame* newFrame = nullptr;
    if (f->ExecType == GASActionBuffer::Exec_Function || function2) newFrame = env->CreateNewLocalFrame();
    if (newFrame) {
        pNewFrame = newFrame;
        // Taken frames have none: only a closure's call links one.
        if (pDefFrame || newFrame->GetPrevFrame()) newFrame->SetPrevFrame(pDefFrame);
    } else {
        env->PushNullLocalFrame();
    }

    // this: a super object stands for the object its method runs on.
    GASObjectInterface* p = Fn.ThisPtr;
    GASObjectInterface* thisPtr = nullptr;
    // Script objects (codes 6 to 42) are told by their code, asked once;
    // only the rest may be characters.
    bool thisIsFunction = false;
    if (p) {
        const GASObjectInterface::ObjectType type = p->GetObjectType();
        if (type >= GASObjectInterface::Object_ASObject && type <= GASObjectInterface::Object_SharedObject) {
            pThisObject = static_cast<GASObject*>(p);
            thisIsFunction = type == GASObjectInterface::Object_Function;
        } else if (GMvASCharacter* character = p->ToASCharacter()) {
            pThisCharacter = character;
        }
        ThisIsSuper = pThisObject && pThisObject->IsSuper();
        thisPtr = ThisIsSuper ? static_cast<GASSuperObject*>(pThisObject.GetPtr())->GetSavedThis() : p;
    }

    const int nargs = ArgumentsOnStack(Fn);
    auto argument = [&](int i) {
        const GASValue* v = Fn.Arg(i);
        return v ? *v : GASValue();
    };
    const int paramCount = int(f->Args.size());
    const int passed = std::min(nargs, paramCount);

    if (!function2) {
        GASValue thisValue;
        if (thisPtr) thisValue.SetAsObjectInterface(thisPtr);
        if (thisPtr && gc) env->AddLocal(gc->GetBuiltin(GASBuiltin_this), thisValue);
        if (env->GetVersion() >= 6 && newFrame) newFrame->SuperThis = p;
        if (newFrame && Fn.Env && env->GetVersion() >= 5) {
            if (Fn.Env != env) pCallerTarget = Fn.Env->GetTarget();
            newFrame->pCallEnv = Fn.Env;
            newFrame->NArgs = nargs;
            newFrame->FirstArgBottomIndex = Fn.FirstArgBottomIndex;
            newFrame->Callee = env->CallTop(0);
            newFrame->Caller = env->CallTop(1);
        }
        for (int i = 0; i < paramCount; ++i) env->AddLocal(f->Args[size_t(i)].Name, i < passed ? argument(i) : GASValue());
        return;
    }

    const uint16_t flags = f->Function2Flags;
    const unsigned registerCount = f->LocalRegisterCount;
    env->GrowLocalRegisters(registerCount);
    // Only this call's registers: a number past them would reach the
    // caller's.
    auto reg = [&](unsigned n) { return env->LocalRegisterPtr(n, registerCount); };

    for (int i = 0; i < paramCount; ++i) {
        const GASAsFunctionObject::Parameter& param = f->Args[size_t(i)];
        if (param.Register > 0) {
            if (i < passed) {
                const GASValue* v = Fn.Arg(i);
                *reg(unsigned(param.Register)) = v ? *v : GASValue();
            }
        } else {
            env->AddLocal(param.Name, i < passed ? argument(i) : GASValue());
        }
    }
    // Without named parameters the new frame is empty: this, arguments and
    // super, names it cannot hold yet, go in without a lookup.
    const bool emptyFrame = newFrame && f->ParamsInRegisters;
    auto addLocal = [&](GASBuiltinType name, const GASValue& value) {
        if (emptyFrame)
            newFrame->AddNewVariable(gc->GetBuiltin(name), value);
        else
            env->AddLocal(gc->GetBuiltin(name), value);
    };
    // Without "arguments" between them, this and super take the frame's
    // slots rather than variables.
    const bool callSlots = emptyFrame && (flags & GASAsFunctionObject::Flag_SuppressArguments) && gc;

    // Suppressed and preloaded at once: the register is taken, left undefined.
    const bool wantSuper = !(flags & GASAsFunctionObject::Flag_SuppressSuper);
    GASObject* thisObject = pThisObject.GetPtr();
    if (wantSuper) f->TakeSuper(env, thisObject, thisPtr, MethodName, &pSuper);

    // this and super are written straight into their registers, which the
    // locals then copy.
    unsigned next = 1;
    GASValue thisHeld;
    GASValue* thisValue = (flags & GASAsFunctionObject::Flag_PreloadThis) ? reg(next++) : &thisHeld;
    const bool thisHeldByCall = !(flags & GASAsFunctionObject::Flag_SuppressThis) &&
                                SetThisValue(thisValue, p, thisPtr, thisObject, thisIsFunction);
    // A preloaded value lives in its register only: its name reads on
    // through the scope chain as when suppressed.
    if (!(flags & (GASAsFunctionObject::Flag_SuppressThis | GASAsFunctionObject::Flag_PreloadThis)) && gc) {
        if (callSlots)
            newFrame->SetCallThis(gc->GetBuiltinNode(GASBuiltin_this), *thisValue, thisHeldByCall);
        else
            addLocal(GASBuiltin_this, *thisValue);
    }

    GPtr<GASArrayObject> args;
    if (!(flags & GASAsFunctionObject::Flag_SuppressArguments) || (flags & GASAsFunctionObject::Flag_PreloadArguments)) {
        args = GPtr<GASArrayObject>::Adopt(NewOnScriptHeap<GASArrayObject>(env, env));
        if (args) {
            args->Resize(nargs);
            for (int i = 0; i < nargs; ++i) args->SetElement(i, argument(i));
        }
    }
    if (flags & GASAsFunctionObject::Flag_PreloadArguments) *reg(next++) = GASValue(args.GetPtr());
    if (!(flags & (GASAsFunctionObject::Flag_SuppressArguments | GASAsFunctionObject::Flag_PreloadArguments)) && gc) {
        addLocal(GASBuiltin_arguments, GASValue(args.GetPtr()));
        if (args) {
            const GASPropFlags hidden(GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete |
                                      GASPropFlags::PropFlag_ReadOnly);
            args->SetMemberRaw(sc, gc->GetBuiltin(GASBuiltin_callee), env->CallTop(0), hidden);
            args->SetMemberRaw(sc, gc->GetBuiltin(GASBuiltin_caller), env->CallTop(1), hidden);
        }
    }

    constexpr uint16_t bothSuper = GASAsFunctionObject::Flag_PreloadSuper | GASAsFunctionObject::Flag_SuppressSuper;
    if ((flags & bothSuper) == bothSuper) ++next;
    if (wantSuper) {
        GASValue superHeld;
        GASValue* superValue = (flags & GASAsFunctionObject::Flag_PreloadSuper) ? reg(next++) : &superHeld;
        superValue->SetAsNonFunctionObject(pSuper.GetPtr());
        if (!(flags & (GASAsFunctionObject::Flag_SuppressSuper | GASAsFunctionObject::Flag_PreloadSuper)) && gc) {
            if (callSlots)
                newFrame->SetCallSuper(gc->GetBuiltinNode(GASBuiltin_super), *superValue, true);
            else
                addLocal(GASBuiltin_super, *superValue);
        }
    }
    if (flags & (Flag_PreloadRoot | Flag_PreloadParent | Flag_PreloadGlobal)) f->PreloadTargetRegisters(env, next);
}

void GASAsFunctionObject::InvokeContext::Cleanup()
{
    GASEnvironment* env = pEnv;
    GASAsFunctionObject* f = pFunction;
    GASGlobalContext* gc = env->GetGC();
    const bool function2 = f->IsFunction2();
    const uint16_t flags = function2 ? f->Function2Flags : 0;

    if (ThisIsSuper) static_cast<GASSuperObject*>(pThisObject.GetPtr())->ResetAltProto();
    if (pNewFrame) pNewFrame->ClearCallData();
    env->ShrinkLocalFrames(LocalFrameCount);
    if (!pNewFrame) return Finish(function2);
    // No closure kept the frame: the next call takes it, emptied.
    if (pNewFrame->GetRefCount() == 1) {
        env->KeepSpareFrame(std::move(pNewFrame));
        return Finish(function2);
    }
    // The frame lives on in closures: they no longer see this call's this
    // and super, nor its call data (which names objects it does not hold).
    pNewFrame->MoveCallSlots();
    if (gc) {
        GASStringContext* sc = env->GetSC();
        if (!(flags & (GASAsFunctionObject::Flag_SuppressThis | GASAsFunctionObject::Flag_PreloadThis)))
            pNewFrame->SetVariable(sc, gc->GetBuiltin(GASBuiltin_this), GASValue());
        if (!(flags & (GASAsFunctionObject::Flag_SuppressSuper | GASAsFunctionObject::Flag_PreloadSuper)))
            pNewFrame->SetVariable(sc, gc->GetBuiltin(GASBuiltin_super), GASValue());
    }
    Finish(function2);
}

void GASAsFunctionObject::InvokeContext::Finish(bool function2)
{
    GASEnvironment* env = pEnv;
    if (function2) env->ShrinkLocalRegisters(pFunction->LocalRegisterCount);
}
