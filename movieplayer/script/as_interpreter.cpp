#include "movieplayer/script/as_interpreter.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <typeinfo>

#include "movieplayer/script/as_action_rules.h"
#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_function_call.h"
#include "movieplayer/script/as_function_object.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_opcodes.h"
#include "movieplayer/script/as_opcodes_timeline.h"
#include "movieplayer/script/as_string_manager.h"
#include "movieplayer/script/as_super_object.h"
#include "movieplayer/script/character/as_character.h"

namespace {

bool IsCallable(const GASValue& v)
{
    return v.IsFunction() || v.GetType() == GASValue::FUNCTIONNAME;
}

bool IsUnsetOrUndefined(const GASValue& v)
{
    return v.IsUndefined() || v.GetType() == GASValue::UNSET;
}

GASSuperObject* AsSuper(GASEnvironment* env, const GASValue& v)
{
    if (!v.IsObject()) return nullptr;
    GASObject* o = v.ToObject(env);
    return o && o->IsSuper() ? static_cast<GASSuperObject*>(o) : nullptr;
}

void CheckPendingException(GASExecutionContext& ctx)
{
    ctx.ExceptionCheck();
}

void TerminationTest(GASExecutionContext& ctx)
{
    ctx.TerminationTest();
}

// ---------------------------------------------------------------------------
// Handlers; kept out of the loop so that nested executions use little stack.

// this for a call: plain values name no object.
GASObjectInterface* CallThis(GASEnvironment* env, const GASValue& v)
{
    return v.GetType() < GASValue::STRING ? nullptr : v.ToObjectInterface(env);
}

// The count of a call as pushed (null: count, a decoded integer) into
// declared, and the arguments it takes of those available.
inline int CallArgumentCount(GASEnvironment* env, const GASValue* countValue, int count, int available, int* declared)
{
    *declared = countValue ? GASActionCount(env, *countValue) : (count > 0 ? count : 0);
    return *declared < available ? *declared : (available > 0 ? available : 0);
}

// Byte-code functions most often take their plain path: asked directly,
// without Invoke's frame. holder (may be null): the function value that
// function lies in, which the plain path may take its count from.
// Inline: the plain path's call record then stays in registers; Invoke,
// which takes its address, gets a record of its own.
__attribute__((always_inline)) inline void InvokeCallee(GASEnvironment* env, const GASFunctionRefBase& function,
                                                        GASValue* result, const GASValue& owner, int nargs,
                                                        int firstArg, GASValue* holder = nullptr)
{
    GASObjectInterface* const thisPtr = CallThis(env, owner);
    GASFunctionObject* f = function.Function;
    GASLocalFrame* frame = function.pLocalFrame;
    if (f->IsAsFunction()) {
        const GASFnCall call(result, thisPtr, env, nargs, firstArg);
        if (static_cast<GASAsFunctionObject*>(f)->InvokeIfPlain(call, frame, holder)) return;
    }
    const GASFnCall call(result, thisPtr, env, nargs, firstArg);
    f->Invoke(call, frame, nullptr);
}

// A callee that holds no function, told when action errors are on.
__attribute__((noinline)) void ReportInvalidCallee(GASEnvironment* env)
{
    if (env->IsVerboseActionErrors()) env->LogScriptError("Error: CallFunction - attempt to call invalid function\n");
}

// CallFunction of anything but a function value found by name: a function
// value given, a super object, a function name, or nothing to call. got:
// the name was found, into found, with its owner.
__attribute__((noinline)) void CallOtherCallee(GASExecutionContext& ctx, bool byName, bool got, GASValue& found,
                                               GASValue& owner, const GASValue* value, const GASValue* countValue,
                                               int count, int available, int firstArg, int* declared, GASValue* result)
{
    GASEnvironment* env = ctx.Env;
    // A function value is called through its own reference: the caller or
    // the value found by name holds it through the call.
    const GASValue* calleeValue = value;
    GASFunctionRef super;
    bool haveCandidate = true;
    if (byName) {
        if (!got) {
            haveCandidate = false;
        } else if (IsCallable(found)) {
            calleeValue = &found;
        } else if (GASSuperObject* s = AsSuper(env, found)) {
            // super(...) calls the base constructor on the same this.
            super = s->ConstructorAtCall(env);
            owner = found;
        } else {
            haveCandidate = false;
        }
    }
    const GASFunctionRefBase* function = &super;
    if (calleeValue) {
        if (calleeValue->IsFunction())
            function = &calleeValue->GetFunctionRefRaw();
        else
            super = calleeValue->ToFunction(env);
    }
    const int nargs = CallArgumentCount(env, countValue, count, available, declared);
    if (!function->IsNull())
        InvokeCallee(env, *function, result, owner, nargs, firstArg);
    else if (haveCandidate)
        ReportInvalidCallee(env);
}

// CallFunction once its operands are known: the callee by name (looked up
// here) or as a value, the count as pushed (null: count, a decoded integer),
// and the arguments available from firstArg down. declared receives the
// count. Inline: one frame with its caller for the common call, a function
// found by name, which its value (or the call stack's entry, given the
// value's count) holds through the call.
__attribute__((always_inline)) inline void CallFunctionWith(GASExecutionContext& ctx, GASStringNode* name,
                                                            const GASValue* value, const GASValue* countValue,
                                                            int count, int available, int firstArg, int* declared,
                                                            GASValue* result)
{
    GASEnvironment* const env = ctx.Env;
    GASValue found;
    GASValue owner;
    bool got = false;
    bool function = false;
    if (name) {
        // Held through the lookup, which may run code that remakes the
        // decoded code holding it.
        const GASString held(name);
        if (held.GetHashFlags() & GASStringNode::Flag_IsNotPath) {
            got = ctx.GetVariableRaw(held, &found, &owner);
            // A function found needs no getter: asked first.
            function = got && found.IsFunction();
            if (!function && GASEnvironment::NeedsGetter(found)) env->ApplyGetter(held, &found, ctx.GetWithScopes());
        } else {
            got = ctx.GetVariable(held, &found, &owner) || GASFindPathMethod(env, held, &found, &owner);
            function = got && found.IsFunction();
        }
    }
    if (function) {
        const int nargs = CallArgumentCount(env, countValue, count, available, declared);
        if (!found.GetFunctionRefRaw().IsNull())
            InvokeCallee(env, found.GetFunctionRefRaw(), result, owner, nargs, firstArg, &found);
        else
            ReportInvalidCallee(env);
        return;
    }
    CallOtherCallee(ctx, name != nullptr, got, found, owner, value, countValue, count, available, firstArg, declared,
                    result);
}

// The end of CallFunction: its operands (the name, the count and the
// arguments; operands of them) replaced by the result, then the call's
// exception and termination checks. The lowest operand's slot takes the
// result once the others are popped, so the values go in the same order;
// the slot is one of this execution's values, never one below its base.
inline void EndCall(GASExecutionContext& ctx, unsigned operands, GASValue&& result)
{
    if (operands - 1u < ctx.GetOwnValueCount()) {
        if (operands > 1) ctx.Env->Drop(operands - 1);
        ctx.Env->StackTop() = std::move(result);
    } else {
        ctx.Pop(operands);
        if (!ctx.Push(std::move(result))) return;
    }
    CheckPendingException(ctx);
    TerminationTest(ctx);
}

// A call by name decoded from its Push records and CallFunction: the same
// call without the count and the name on the stack. Its values are copied
// from the record, which the call may move. text: the name; null when the
// name's pool entry gave callee, a value that is no text.
__attribute__((always_inline)) inline void DecodedCallWith(GASExecutionContext& ctx, GASStringNode* text,
                                                           const GASValue* callee, int32_t count)
{
    GASEnvironment* const env = ctx.Env;
    int declared;
    GASValue result;
    CallFunctionWith(ctx, text, text ? nullptr : callee, nullptr, count, int(ctx.GetOwnValueCount()),
                     env->GetTopIndex(), &declared, &result);
    // The count and the name were never pushed: only the arguments go.
    EndCall(ctx, unsigned(declared), std::move(result));
}

__attribute__((noinline)) void DoDecodedPoolCall(GASExecutionContext& ctx, int32_t pool, int32_t count)
{
    const GASValue callee = ctx.Buffer->GetDictEntry(ctx.Env->GetSC(), unsigned(pool));
    DecodedCallWith(ctx, callee.IsString() ? callee.GetStringNodeRaw() : nullptr, &callee, count);
}

// new of a callable value with the top nargs values: a function value's
// reference is used in place (the caller's copy holds it), a function name
// is resolved first.
inline bool NewOf(GASEnvironment* env, const GASValue& ctor, int nargs, GASValue* out)
{
    if (ctor.IsFunction()) return env->NewValue(ctor.GetFunctionRefRaw(), nargs, -1, out);
    return env->NewValue(ctor.ToFunction(env), nargs, -1, out);
}

}  // namespace

void GASRunDecodedCall(GASExecutionContext& ctx, bool nameInPool, GASStringNode* text, int32_t pool, int32_t count)
{
    if (nameInPool) return DoDecodedPoolCall(ctx, pool, count);
    // A text is held by the decoded code until the lookup, which holds it
    // itself before it can run code that would remake the decoded code.
    DecodedCallWith(ctx, text, nullptr, count);
}

// ---------------------------------------------------------------------------
// The handlers of the calls, With and the constant pool; the calls are kept
// out of the loop so that nested executions use little stack.

namespace GASOp {

__attribute__((noinline)) void CallFunction(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    // The slot stays put until the Pop below: nothing the call runs can
    // reach below its own entry height.
    const GASValue& callee = ctx.Top(0);
    const bool byName = callee.IsString();
    int declared;
    GASValue result;
    CallFunctionWith(ctx, byName ? callee.GetStringNodeRaw() : nullptr, byName ? nullptr : &callee, &ctx.Top(1), 0,
                     int(ctx.GetOwnValueCount()) - 2, env->GetTopIndex() - 2, &declared, &result);
    EndCall(ctx, unsigned(declared) + 2, std::move(result));
}

}  // namespace GASOp

namespace {

// super(...): the base constructor on the same this. The super object holds
// its constructor, which is not copied. run: the three operands as one run
// of this execution's own (count, super, name), whose super reference moves
// out of its slot and is let go of once the call is done; null: the slots
// hold theirs until the result replaces them.
__attribute__((noinline)) void CallSuperConstructor(GASExecutionContext& ctx, GASValue* run, GASSuperObject* super)
{
    GASEnvironment* env = ctx.Env;
    const unsigned own = ctx.GetOwnValueCount();
    int declared;
    const int nargs = CallArgumentCount(env, run ? &run[0] : &ctx.Top(2), 0, int(own) - 3, &declared);
    if (run) new (&run[1]) GASValue();
    GASValue result;
    // A byte-code constructor without a frame, read in place, is held by
    // the base's member (super holds the base) until its call's entry holds
    // it, before any code runs; any other is held here through the call.
    GASFunctionRef held;
    const GASFunctionRefBase* f = super->ConstructorInPlaceAtCall(env);
    if (!f || !f->Function || !f->Function->IsAsFunction() || f->pLocalFrame) {
        held = super->ConstructorAtCall(env);
        f = &held;
    }
    if (GASFunctionObject* callee = f->Function) {
        const GASFnCall call(&result, super, env, nargs, env->GetTopIndex() - 3);
        if (run && callee->IsAsFunction())
            static_cast<GASAsFunctionObject*>(callee)->InvokeOnHeldSuper(call, f->pLocalFrame, super);
        else
            callee->Invoke(call, f->pLocalFrame, nullptr);
    }
    // As Pop and SetTop: the name, super, the count and the arguments go,
    // the result takes the lowest slot left of this execution's.
    const unsigned popped = unsigned(declared) + 2;
    bool stored = true;
    if (popped < ctx.GetOwnValueCount() && env->DropWithinPage(popped)) {
        env->StackTop() = std::move(result);
    } else {
        ctx.Pop(popped);
        stored = ctx.SetTop(std::move(result));
    }
    if (run) super->Release();
    if (stored) CheckPendingException(ctx);
}

}  // namespace

namespace {

// The method name of iface called on it, its result in result: the method
// is read as a member is (getters run, __resolve answers). The value read
// holds the function through the call.
inline void InvokeMethodOf(GASEnvironment* env, GASObjectInterface* iface, const GASString& name, int nargs, int first,
                           GASValue* result)
{
    GASValue method;
    if (!env->GetMember(iface, name, &method)) return;
    if (method.IsFunction()) {
        const GASFunctionRefBase& f = method.GetFunctionRefRaw();
        if (f.Function) f.Function->Invoke(GASFnCall(result, iface, env, nargs, first), f.pLocalFrame, name.ToCStr());
    } else if (method.GetType() == GASValue::FUNCTIONNAME) {
        const GASFunctionRef f = method.ToFunction(env);
        if (!f.IsNull()) f.Invoke(GASFnCall(result, iface, env, nargs, first), name.ToCStr());
    }
}

// Whether the object's own type is GASObject or GASArrayObject (the two
// types' own type records: each has one): no other rules of a derived
// type's, and no super object.
inline bool IsPlainObjectType(const GASObject* object)
{
    const std::type_info& type = typeid(*object);
    return &type == &typeid(GASObject) || &type == &typeid(GASArrayObject);
}

// Whether a look-up of name reads through the plain member tables alone,
// for its name: no element, length, computed or special name.
inline bool PlainMethodName(const GASString& name)
{
    const char c = char(name.ToCStr()[0] | 0x20);
    return c >= 'a' && c <= 'z' && c != 'l';
}

// The same for the object, of a plain type: no native part, and the
// look-up not nested too deep to run.
inline bool PlainMethodObject(const GASObject* object)
{
    return !object->GetNativePart() && GASObjectLookupDepth < GASObject::MaxPrototypeChain;
}

// object, just found without an own member of the site's name, as the site's
// receiver.
inline void RememberReceiver(GASMethodSite& site, GASObject* object)
{
    object->SetStampApart();
    site.Receiver = object;
    site.ReceiverStamp = object->GetMemberStamp();
}

// The site made anew for name on object (its prototype proto): walked as
// GetMemberRaw walks; only a plain function found near the object is kept.
// Null, the site forgotten, for any other.
__attribute__((noinline)) const GASMember* MakeMethodSite(GASMethodSite& site, int pc, GASStringContext* sc,
                                                          GASObject* object, GASObject* proto, const GASString& name)
{
    site.Forget();
    GASObject* o = proto;
    for (unsigned level = 0; o && level < GASMethodSite::MaxLevels; ++level, o = o->Get__proto__()) {
        o->SetStampApart();
        site.Stamps[level] = o->GetMemberStamp();
        const GASMember* m = o->FindOwnMember(sc, name);
        if (!m) continue;
        if (m->Flags.IsHiddenFor(sc->GetVersion()) || m->Value.GetType() != GASValue::FUNCTION) return nullptr;
        name.GetNode()->AddRef();
        site.Name = name.GetNode();
        site.Pc = pc;
        site.Proto = proto;
        site.Member = m;
        site.Levels = uint8_t(level + 1);
        site.Version = sc->GetVersion();
        site.Exact = sc->IsCaseSensitive();
        RememberReceiver(site, object);
        return m;
    }
    return nullptr;
}

// The method the site remembers for name on object, of a plain type, when
// it still holds; else, when the look-up is one a site can keep, the site
// made anew. Null for a look-up the general path must make. A plain
// function member is what GetMember would read there.
__attribute__((noinline)) const GASMember* FindSiteMethod(GASMethodSite& site, int pc, GASStringContext* sc,
                                                          GASObject* object, const GASString& name)
{
    GASObject* proto = object->Get__proto__();
    if (!proto || !PlainMethodObject(object)) return nullptr;
    // The site's name passed PlainMethodName when the site was made.
    const bool same = site.Pc == pc && site.Name == name.GetNode() && site.Proto == proto &&
                      site.Exact == sc->IsCaseSensitive() && site.Version == sc->GetVersion();
    if (!same && !PlainMethodName(name)) return nullptr;
    // The object the site last found without the member, its table
    // unchanged since, needs no look-up (its elements are no members).
    if (!(same && site.Receiver == object && site.ReceiverStamp == object->GetMemberStamp())) {
        if (object->FindOwnMember(sc, name)) return nullptr;
        site.Receiver = nullptr;
    }
    if (same) {
        const GASObject* o = proto;
        unsigned i = 0;
        while (i < site.Levels && o->GetMemberStamp() == site.Stamps[i]) {
            o = o->Get__proto__();
            ++i;
        }
        if (i == site.Levels) {
            if (!site.Receiver) RememberReceiver(site, object);
            return site.Member;
        }
    }
    return MakeMethodSite(site, pc, sc, object, proto, name);
}

// The method name of object called on it through the site of the running
// CallMethod record, as InvokeMethodOf calls it; false, nothing done, where
// the general look-up must run.
inline bool InvokeSiteMethod(GASExecutionContext& ctx, GASObject* object, const GASString& name, int nargs,
                             int first, GASValue* result)
{
    GASDecodedCode* decoded = ctx.Decoded;
    if (!decoded) return false;
    GASEnvironment* env = ctx.Env;
    const GASMember* member = FindSiteMethod(decoded->MethodAt(ctx.Pc), ctx.Pc, env->GetSC(), object, name);
    if (!member) return false;
    // A native function runs on its pointer alone, read before the call:
    // nothing holds it then, for nothing reads it after; this is a plain
    // object or array here, no super object that Invoke would turn.
    GASFunctionObject* callee = member->Value.GetFunctionRefRaw().Function;
    if (callee && callee->IsCFunction()) {
        if (const GASCFunctionPtr native = static_cast<GASCFunctionObject*>(callee)->GetFunction())
            native(GASFnCall(result, object, env, nargs, first));
        return true;
    }
    // Held through the call, which may replace the member.
    const GASValue method(member->Value);
    const GASFunctionRefBase& f = method.GetFunctionRefRaw();
    if (f.Function) f.Function->Invoke(GASFnCall(result, object, env, nargs, first), f.pLocalFrame, name.ToCStr());
    return true;
}

// The end of CallMethod: the name, the object, the count and declared
// arguments replaced by the result, then the call's checks.
inline void EndMethodCall(GASExecutionContext& ctx, int declared, GASValue&& result, bool testTermination)
{
    ctx.Pop(unsigned(declared) + 2);
    if (!ctx.SetTop(std::move(result))) return;
    CheckPendingException(ctx);
    if (testTermination) TerminationTest(ctx);
}

// A method of a script object by a name that is a string, its operands a run
// of this execution's own (count, object, name): they are read in their
// slots, which stay until the call ends; the object's and the name's
// references move out of theirs, which are popped anyway, and are let go of
// once the call is done. own: the count of this execution's values. False,
// nothing done, for a call that takes the general path.
__attribute__((noinline)) bool CallObjectMethod(GASExecutionContext& ctx, GASValue* run, unsigned own)
{
    GASEnvironment* env = ctx.Env;
    GASObject* object = run[1].ToObject(env);
    if (!object || !run[2].GetStringNodeRaw()->Size) return false;
    const bool plain = IsPlainObjectType(object);
    if (!plain && object->IsSuper()) return false;
    int declared;
    const int nargs = CallArgumentCount(env, &run[0], 0, int(own) - 3, &declared);
    new (&run[1]) GASValue();
    const GASString name = run[2].TakeString();
    GASValue result;
    const int first = env->GetTopIndex() - 3;
    if (!plain || !InvokeSiteMethod(ctx, object, name, nargs, first, &result))
        InvokeMethodOf(env, object, name, nargs, first, &result);
    // As EndMethodCall, in one step where the operands lie on one page.
    const unsigned popped = unsigned(declared) + 2;
    if (popped < ctx.GetOwnValueCount() && env->DropWithinPage(popped)) {
        env->StackTop() = std::move(result);
        CheckPendingException(ctx);
        TerminationTest(ctx);
    } else {
        EndMethodCall(ctx, declared, std::move(result), true);
    }
    object->Release();
    return true;
}

}  // namespace

bool GASRunDecodedMethodCall(GASExecutionContext& ctx, GASGlobalContext::ExecutionGuard& guard,
                             const GASInstruction& in, GASObject* object, GASStringNode* text)
{
    // Super takes CallMethod's general path; no plain type is super.
    const bool plain = IsPlainObjectType(object);
    if (!plain && object->IsSuper()) return false;
    if (!GASOp::PushDecodedItems(ctx, guard, in)) return true;
    // What the rest needs of in, which the call may move by decoding more.
    const int32_t count = in.Branch;
    const bool dropResult = in.DropsResult;
    const int popPc = in.LastPc, next = in.Next;
    // Counted as the call alone, its Pop next, until the call takes the
    // Pop.
    ctx.Pc = dropResult ? popPc - 1 : popPc;
    if (dropResult) {
        ctx.LastPc = ctx.Pc;
        ctx.NextPc = popPc;
        ++guard.ActionsLeft;
    }
    GASEnvironment* env = ctx.Env;
    // Held through the call, which may store over the register or remake
    // the decoded code.
    object->AddRef();
    const GASString name(text);
    int declared;
    const int nargs = CallArgumentCount(env, nullptr, count, int(ctx.GetOwnValueCount()), &declared);
    GASValue result;
    const int first = env->GetTopIndex();
    // Only the plain types' look-ups are the site's to keep.
    if (!plain || !InvokeSiteMethod(ctx, object, name, nargs, first, &result))
        InvokeMethodOf(env, object, name, nargs, first, &result);
    // The Pop after the call, where the records would run it next: the
    // arguments go, and the result with them, never pushed; the Pop is
    // counted. Else the result is pushed as CallMethod pushes it, its tests
    // run once, and the Pop runs alone.
    if (dropResult && unsigned(declared) - 1u < ctx.GetOwnValueCount() && !env->IsExceptionPending()) {
        TerminationTest(ctx);
        const bool taken = ctx.NextPc == popPc && guard.ActionsLeft > 1;
        env->Drop(taken ? unsigned(declared) : unsigned(declared) - 1u);
        if (taken) {
            --guard.ActionsLeft;
            ctx.Pc = ctx.LastPc = popPc;
            ctx.NextPc = next;
        } else {
            env->StackTop() = std::move(result);
        }
    } else {
        EndCall(ctx, unsigned(declared), std::move(result));
    }
    object->Release();
    return true;
}

namespace GASOp {

static void CallNamedMethod(GASExecutionContext& ctx);

// super(...) and methods of script objects take their own paths;
// everything else the general one.
void CallMethod(GASExecutionContext& ctx)
{
    const unsigned own = ctx.GetOwnValueCount();
    if (GASValue* run = own >= 3 ? ctx.Env->StackTopRun(3) : nullptr) {
        if (run[2].IsString()) {
            if (run[1].IsObject() && CallObjectMethod(ctx, run, own)) return;
        } else if (IsUnsetOrUndefined(run[2])) {
            if (GASSuperObject* super = AsSuper(ctx.Env, run[1])) return CallSuperConstructor(ctx, run, super);
        }
    }
    CallNamedMethod(ctx);
}

__attribute__((noinline)) static void CallNamedMethod(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    GASStringContext* sc = env->GetSC();
    const GASValue nameValue = ctx.Top(0);
    // No name (a call of the object itself, super(...) among them) needs
    // no text.
    const bool named = !IsUnsetOrUndefined(nameValue);
    if (!named) {
        if (GASSuperObject* super = AsSuper(env, ctx.Top(1))) return CallSuperConstructor(ctx, nullptr, super);
    }
    const GASString name = named ? nameValue.ToString(env) : sc->GetEmptyString();
    // The object's slot is overwritten by the result: it stays alive
    // through the call.
    GASValueGuard guard(env, ctx.Top(1));
    const GASValue& object = guard.GetValue();
    int declared;
    const int nargs = CallArgumentCount(env, &ctx.Top(2), 0, int(ctx.GetOwnValueCount()) - 3, &declared);
    const int first = env->GetTopIndex() - 3;

    GASValue result;
    // A primitive's temporary wrapper lives until the call is done with.
    GASValue wrapper;
    bool testTermination = false;
    if (named && !name.IsEmpty()) {
        GASObjectInterface* iface = IsCallable(object) ? nullptr : object.ToObjectInterface(env);
        // A primitive's methods are its wrapper's, made for this call.
        if (!iface && object.IsPrimitive() && !object.IsNull()) {
            wrapper = env->PrimitiveToTempObject(object);
            iface = wrapper.ToObject(env);
        }
        if (iface) {
            bool call = true;
            if (iface->IsSuper()) {
                // The method's owner above super's prototype: nested super
                // calls inside the method then resolve one level higher.
                auto* super = static_cast<GASSuperObject*>(iface->ToASObject());
                GASObject* proto = super->GetSuperProto();
                GASObject* owner = proto ? proto->FindOwner(sc, name) : nullptr;
                if (!owner)
                    call = false;
                else if (owner != proto)
                    super->SetAltProto(sc, name);
            }
            if (call) {
                InvokeMethodOf(env, iface, name, nargs, first, &result);
                testTermination = true;
            }
        } else if (IsCallable(object)) {
            GASObject* o = object.ToObject(env);
            GASValue method;
            if (o && o->GetMember(env, name, &method) && IsCallable(method)) {
                const GASFunctionRef f = method.ToFunction(env);
                if (!f.IsNull()) f.Invoke(GASValueFnCall(&result, object, env, nargs, first), name.ToCStr());
            }
            testTermination = true;
        }
    } else if (GASSuperObject* super = AsSuper(env, object)) {
        const GASFunctionRef f = super->ConstructorAtCall(env);
        if (!f.IsNull()) f.Invoke(GASFnCall(&result, super, env, nargs, first), nullptr);
    } else {
        const GASFunctionRef f = object.ToFunction(env);
        if (!f.IsNull()) {
            // f[""]() runs f without a this; a call without a name runs it
            // on the timeline's.
            GASValue thisValue;
            if (!named && env->GetGC()) ctx.GetVariable(env->GetBuiltin(GASBuiltin_this), &thisValue, nullptr);
            f.Invoke(GASFnCall(&result, thisValue.ToObjectInterface(env), env, nargs, first), nullptr);
        }
    }
    EndMethodCall(ctx, declared, std::move(result), testTermination);
}

__attribute__((noinline)) void NewObject(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    // A name that is a string (all but odd code) moves out of its slot,
    // which is popped anyway.
    GASValue* run = ctx.OwnTopRun(2);
    const GASString name = run && run[1].IsString() ? run[1].TakeString() : ctx.Top(0).ToString(env);
    const int declared = GASActionCount(env, ctx.Top(1));
    ctx.Pop(2);
    const int nargs = declared < int(ctx.GetOwnValueCount()) ? declared : int(ctx.GetOwnValueCount());
    GASValue made;
    GASValue ctor;
    if (ctx.GetVariable(name, &ctor, nullptr) && IsCallable(ctor)) NewOf(env, ctor, nargs, &made);
    ctx.Pop(unsigned(declared));
    if (!ctx.Push(std::move(made))) return;
    CheckPendingException(ctx);
    TerminationTest(ctx);
}

__attribute__((noinline)) void NewMethod(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    const GASValue nameValue = ctx.Top(0);
    const GASValue object = ctx.Top(1);
    const int declared = GASActionCount(env, ctx.Top(2));
    ctx.Pop(3);
    const int nargs = declared < int(ctx.GetOwnValueCount()) ? declared : int(ctx.GetOwnValueCount());
    GASValue ctor;
    const GASString name = nameValue.ToString(env);
    if (IsUnsetOrUndefined(nameValue) || name.IsEmpty()) {
        ctor = object;
    } else if (GASObjectInterface* iface = object.ToObjectInterface(env)) {
        iface->GetMember(env, name, &ctor);
    }
    GASValue made;
    // None made: an object value that names no object.
    if (!IsCallable(ctor) || !NewOf(env, ctor, nargs, &made)) made = GASValue(static_cast<GASObject*>(nullptr));
    ctx.Pop(unsigned(declared));
    if (!ctx.Push(std::move(made))) return;
    CheckPendingException(ctx);
    TerminationTest(ctx);
}

__attribute__((noinline)) void With(GASExecutionContext& ctx)
{
    const uint8_t* p = ctx.Code + ctx.OperandsAt();
    if (ctx.NextPc - ctx.Pc < GASWithRecordBytes) {
        ctx.FailRecord("is too short for its block size");
        return;
    }
    const int blockEnd = ctx.NextPc + int(uint16_t(p[0] | (p[1] << 8)));
    if (!ctx.PushWith(ctx.Top(0), blockEnd))
        ctx.Env->LogScriptError("Error: with statements nested more than %u deep; the inner one adds no scope\n",
                                GASExecutionContext::MaxWithDepth);
    ctx.Pop(1);
}

__attribute__((noinline)) void ConstantPool(GASExecutionContext& ctx)
{
    if (!ctx.Buffer->ProcessDeclDict(ctx.Env->GetSC(), unsigned(ctx.Pc), unsigned(ctx.NextPc), ctx.Logger))
        ctx.Fail("no memory for the constant pool");
}

}  // namespace GASOp

int GASActionCount(GASEnvironment* env, const GASValue& v)
{
    if (v.GetType() == GASValue::INTEGER) return v.GetIntRaw() > 0 ? v.GetIntRaw() : 0;
    const double n = v.ToNumber(env);
    if (!std::isfinite(n) || n <= 0) return 0;
    return n >= double(INT_MAX) ? INT_MAX : int(n);
}

// ---------------------------------------------------------------------------
// Execution context

unsigned GASExecutionContext::RunningCallRegisterCount(GASEnvironment* env)
{
    // The function running this body is the top of the call stack.
    GASFunctionObject* f = env->CallTopFunction();
    if (f && f->IsAsFunction()) return static_cast<GASAsFunctionObject*>(f)->GetLocalRegisterCount();
    return ~0u;
}

const GASValue GASExecutionContext::UndefinedOperand;

bool GASExecutionContext::PushWith(const GASValue& scope, int blockEnd)
{
    if (WithCount >= MaxWithDepth) return false;
    GASWithStackEntry& e = *new (&WithStack[WithCount++]) GASWithStackEntry();
    e.BlockEndPc = blockEnd;
    if (GMvASCharacter* ch = scope.ToASCharacter(Env)) {
        e.pCharacter = ch;
        e.pObject = nullptr;
    } else {
        e.pCharacter = nullptr;
        e.pObject = scope.ToObject(Env);
    }
    return true;
}

void GASExecutionContext::CopyWithStack(const GASWithStackArray& from)
{
    for (const GASWithStackEntry& e : from) {
        if (WithCount >= MaxWithDepth) break;
        new (&WithStack[WithCount++]) GASWithStackEntry(e);
    }
}

__attribute__((noinline)) void GASExecutionContext::TargetTerminationTest()
{
    GMvASCharacter* target = Env->GetTarget();
    if (target && target != EntryTarget.GetPtr())
        if (GMvASCharacter* live = LiveTarget(target); live != target) {
            HeldTarget = live;
            Env->SetTarget(live, Env->IsInvalidTarget());
        }
    if (Env->NeedTermination(ExecType)) NextPc = EndPc;
}

GMvASCharacter* GASExecutionContext::LiveTarget(GMvASCharacter* ch) const
{
    const auto present = [this](GMvASCharacter* c) { return c && !c->IsUnloaded() && !Env->IsCharacterUnloaded(c); };
    if (!ch || present(ch)) return ch;
    GMvASCharacter* base = EntryTarget.GetPtr();
    if (present(base)) return base;
    GMvASCharacter* root = Env->GetCharacterRootMovie(base ? base : ch);
    return root ? root : ch;
}

void GASExecutionContext::SetTarget(GMvASCharacter* ch)
{
    HeldTarget = ch;
    Env->SetTarget(ch);
}

void GASExecutionContext::Fail(const char* what)
{
    Env->LogScriptError("Error: %s; the script is stopped\n", what);
    StopAsAtEnd();
}

void GASExecutionContext::FailRecord(const char* what)
{
    Env->LogScriptError("Error: %s action at %d %s; the script is stopped\n", GASActionName(Code[Pc]), Pc, what);
    StopAsAtEnd();
}

// ---------------------------------------------------------------------------
// The loop

namespace GASExecution {

__attribute__((noinline)) void LogSpentByMemory(GASEnvironment* env, GASGlobalContext::ExecutionGuard& guard)
{
    env->LogScriptError("Error: script made more string bytes and array slots than its budget of %llu "
                        "actions allows; it is stopped\n",
                        (unsigned long long)guard.Budget);
    guard.Exhausted = true;
}

__attribute__((noinline)) void LogFrameSpent(GASEnvironment* env, GASGlobalContext::ExecutionGuard& guard)
{
    env->LogScriptError("Error: scripts of one frame ran %llu actions; the frame's other scripts are not run\n",
                        (unsigned long long)guard.FrameBudget);
}

}  // namespace GASExecution

using GASExecution::LogFrameSpent;
using GASExecution::LogSpentByMemory;

__attribute__((noinline)) void GASBudgetSpent(GASExecutionContext& ctx, GASGlobalContext::ExecutionGuard& guard)
{
    if (guard.Exhausted == GASGlobalContext::ExecutionGuard::Exhausted_ByMemory) {
        LogSpentByMemory(ctx.Env, guard);
    } else if (!guard.Exhausted && guard.FrameLimited()) {
        LogFrameSpent(ctx.Env, guard);
        guard.FrameSpent = true;
    } else if (!guard.Exhausted) {
        ctx.Env->LogScriptError("Error: script ran %llu actions without finishing; it is stopped\n",
                                (unsigned long long)guard.Budget);
    }
    guard.Exhausted = true;
    // Every running execution meets this on its next action.
    guard.ActionsLeft = 1;
    ctx.StopAsAtEnd();
}

namespace GASExecution {

// Whether an execution that is not a running script's nested one may
// begin: the depth limit, the stops, and a frame's budget for the outermost
// one, whose budget starts here.
__attribute__((noinline)) bool MayBegin(GASEnvironment* env, GASGlobalContext::ExecutionGuard& guard)
{
    if (guard.Depth >= GASGlobalContext::ExecutionGuard::MaxDepth) {
        env->LogScriptError("Error: script executions nested %u deep; the inner one is not run\n", guard.Depth);
        return false;
    }
    if (guard.Stopped) return false;
    if (guard.Depth == 0) {
        // The frame's scripts have run all they may: its other ones wait.
        if (guard.IsFrameSpent()) return false;
        guard.ActionsLeft = guard.StartBudget();
        guard.Exhausted = false;
        return true;
    }
    return !guard.Exhausted;
}

__attribute__((noinline)) void BeginUncommon(GASExecutionContext& ctx, int registerCount,
                                             const GASWithStackArray* withStack)
{
    if (registerCount < 0) {
        ctx.CountRunningCallRegisters();
        // The code may drop the last reference to its buffer, unless the
        // function whose body this is holds it from the call stack (which
        // its count says).
        ctx.Buffer->AddRef();
        ctx.EndWork |= GASExecutionContext::End_HeldBuffer;
    }
    if (withStack) ctx.CopyWithStack(*withStack);
}

__attribute__((noinline)) void EndUncommon(GASExecutionContext& ctx)
{
    ctx.EndTryBlocks();
    // The section's caller returns too.
    if ((ctx.EndWork & GASExecutionContext::End_Section) && ctx.Returned) ctx.Env->SectionReturned = true;
    // Nothing reads the buffer from here on.
    if (ctx.EndWork & GASExecutionContext::End_HeldBuffer) ctx.Buffer->Release();
}

}  // namespace GASExecution

GASActionBuffer::RunRange GASActionBuffer::ClampRange(int start, int length) const
{
    // Only the part of [start, start + length) inside the block runs.
    RunRange range;
    const int64_t size = GetLength();
    const int64_t from = start < 0 ? 0 : start;
    int64_t stop = int64_t(start) + (length < 0 ? 0 : length);
    if (stop > size) stop = size;
    // No bytes, or End first: nothing runs (the code is the data's own bytes).
    const uint8_t* code = GetBufferPtr();
    if (!code || code[0] == 0) stop = 0;
    range.EndPc = int(stop);
    range.Pc = int(from < stop ? from : stop);
    range.Generation = pData ? pData->GetGeneration() : 0;
    return range;
}

void GASActionBuffer::Execute(GASEnvironment* env, int start, int length, GASValue* result,
                              const GASWithStackArray* withStack, ExecuteType execType, int registerCount,
                              GASValue* stackRegisters)
{
    if (env) ExecuteRange(env, ClampRange(start, length), result, withStack, execType, registerCount, stackRegisters);
}

void GASActionBuffer::ExecuteRange(GASEnvironment* env, RunRange range, GASValue* result,
                                   const GASWithStackArray* withStack, ExecuteType execType, int registerCount,
                                   GASValue* stackRegisters)
{
    GASExecution::Run(this, env, range, result, withStack, execType, registerCount, stackRegisters);
}
