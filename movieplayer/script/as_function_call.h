#pragma once

// The path of a call of a byte-code function that needs none of Invoke's
// general work, inline here so that the interpreter's calls by name
// (as_interpreter.cpp) run it without a call of their own; Invoke's other
// paths (as_function_object.cpp) share its pieces.

#include <algorithm>
#include <cstdint>

#include "movieplayer/script/as_function_object.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_interpreter.h"

namespace GASFunctionCall {

constexpr uint16_t MaxNestedCalls = 255;

// Whether one more call would nest too deep (as_function_object.cpp logs it
// and stops the running scripts).
bool CallDepthReachedSlow(GASEnvironment* env);

inline bool CallDepthReached(GASEnvironment* env)
{
    return env->CallNesting >= MaxNestedCalls && CallDepthReachedSlow(env);
}

// Register n of a call's count registers, the last ones of the file; end
// is one past its register 0, taken since the file last grew.
inline GASValue* FileRegister(GASEnvironment* env, GASValue* end, unsigned n, unsigned count)
{
    return n < count ? end - 1 - n : env->BadLocalRegister(n, count);
}

}  // namespace GASFunctionCall

// Inline: every call goes through it. Without a defining character (the
// target stays null) it is the caller's environment.
__attribute__((always_inline)) inline GASEnvironment* GASAsFunctionObject::CallEnvironment(const GASFnCall& fn,
                                                                                           GPtr<GMvASCharacter>* target)
{
    if (!(pMovieRoot && pTargetHandle)) return fn.Env;
    return DefinedCallEnvironment(fn.Env, fn.ThisPtr, target);
}

inline int GASAsFunctionObject::ArgumentsOnStack(const GASFnCall& fn)
{
    const int nargs = fn.NArgs < 0 ? 0 : fn.NArgs;
    return std::min(nargs, fn.Env ? std::max(fn.FirstArgBottomIndex + 1, 0) : 0);
}

__attribute__((always_inline)) inline void GASAsFunctionObject::ArgumentsToRegisters(GASEnvironment* env,
                                                                                     const GASFnCall& fn,
                                                                                     unsigned count)
{
    const int passed = std::min(ArgumentsOnStack(fn), int(Args.size()));
    GASValue* end = env->LocalRegisterEnd();
    for (int i = 0; i < passed; ++i) {
        GASValue* reg = GASFunctionCall::FileRegister(env, end, unsigned(Args[size_t(i)].Register), count);
        if (const GASValue* v = fn.Arg(i))
            *reg = *v;
        else
            reg->SetUndefined();
    }
}

__attribute__((always_inline)) inline void GASAsFunctionObject::ExecuteBody(GASEnvironment* env, GASValue* result,
                                                                            int registerCount, GASValue* stackRegisters)
{
    GASActionBuffer* buffer = pActionBuffer.GetPtr();
    if (!buffer) return;
    if (!buffer->IsCurrent(BodyRange)) [[unlikely]]
        BodyRange = buffer->ClampRange(StartPc, Length);
    // Functions came with version 5: a body in a version 4 movie runs by the
    // version 5 rules, its caller's code by its own again afterwards.
    const unsigned version = env->GetVersion();
    const bool raise = version >= 1 && version <= 4;
    if (raise) [[unlikely]]
        env->SetVersion(5);
    GASExecution::Run(buffer, env, BodyRange, result, BodyWithStack, ExecType, registerCount, stackRegisters);
    if (raise) [[unlikely]]
        env->SetVersion(version);
}

inline bool GASAsFunctionObject::TakeArgumentsInPlace(GASEnvironment* env, const GASFnCall& fn, RegisterCall* call)
{
    // Only the caller's own stack, with the first argument on top and every
    // parameter given: a missing one would read the caller's values.
    // With the first argument on top, the stack holds FirstArgBottomIndex + 1
    // values.
    const unsigned count = LocalRegisterCount;
    const int top = env->GetTopIndex();
    if (env != fn.Env || fn.FirstArgBottomIndex != top || std::min(fn.NArgs, top + 1) < int(count) - 1) return false;
    // Register n is the slot n below register 0: all on one page.
    GASValue* zero = env->PushSlotOnPage(count - 1);
    if (!zero) return false;
    call->StackRegisters = zero + 1;
    return true;
}

// Inline: both register-only call paths start and end with these.
__attribute__((always_inline)) inline bool GASAsFunctionObject::EnterRegisterCall(const GASFnCall& fn,
                                                                                  GASLocalFrame* frame,
                                                                                  GASValue* holder, bool argsOwned,
                                                                                  RegisterCall* call,
                                                                                  GPtr<GMvASCharacter>* target)
{
    GASEnvironment* env = CallEnvironment(fn, target);
    if (!env || GASFunctionCall::CallDepthReached(env)) return false;
    call->Env = env;
    ++env->CallNesting;
    // The code may drop the last reference to the function it runs: the
    // call stack's entry holds it (with the holder's count when there is
    // one), or the call when there was none (LeaveRegisterCall lets go).
    call->Pushed = holder ? env->PushCall(this, holder) : env->PushCall(this);
    if (!call->Pushed) AddRef();
    // Nothing goes into the frame by name: without a defining frame it is
    // made only when needed.
    if (frame) [[unlikely]] {
        call->Frames = env->GetLocalFrameCount();
        call->NewFrame = env->PushCallFrame(frame);
    } else {
        call->Frames = env->PushLazyCallFrame().Counts;
    }
    // A body run without its call stack entry reads past its own registers
    // into the file: it keeps them there.
    if (argsOwned && ArgsInPlace && call->Pushed && TakeArgumentsInPlace(env, fn, call)) [[likely]]
        return true;
    env->GrowLocalRegisters(LocalRegisterCount);
    // A body without parameters leaves the caller's stack unread.
    if (!Args.empty()) ArgumentsToRegisters(env, fn, LocalRegisterCount);
    return true;
}

__attribute__((always_inline)) inline void GASAsFunctionObject::PopRegisterFrame(const GASFnCall& fn,
                                                                                 const RegisterCall& call,
                                                                                 GASLocalFrame* frame)
{
    GASEnvironment* env = call.Env;
    if (frame) [[unlikely]]
        env->PopCallFrame(unsigned(call.Frames), call.NewFrame);
    else
        env->PopLazyCallFrame(GASEnvironment::LazyFrameMark{call.Frames});
    if (!call.StackRegisters) {
        env->ShrinkLocalRegisters(LocalRegisterCount);
        return;
    }
    // Register 0, pushed right above the first argument, goes; the
    // arguments stay for the caller to drop. The body mostly leaves nothing
    // above it: the top is then register 0's slot itself (slots never move,
    // and nothing the body runs pops below it).
    if (&env->StackTop() == call.StackRegisters - 1) [[likely]]
        return env->DropSlotOnPage();
    const int above = env->GetTopIndex() - (fn.FirstArgBottomIndex + 1);
    if (above > 0) env->Drop(unsigned(above) + 1);
}

__attribute__((always_inline)) inline void GASAsFunctionObject::LeaveRegisterCall(const RegisterCall& call)
{
    GASEnvironment* env = call.Env;
    // Either may let go of the function's last reference: nothing of it is
    // read after.
    if (call.Pushed)
        env->PopCall();
    else
        Release();
    --env->CallNesting;
}

__attribute__((always_inline)) inline void GASAsFunctionObject::InvokePlain(const GASFnCall& fn, GASLocalFrame* frame,
                                                                            GASValue* holder, bool argsOwned)
{
    GPtr<GMvASCharacter> target;
    RegisterCall call;
    if (!EnterRegisterCall(fn, frame, holder, argsOwned, &call, &target)) return;
    GASEnvironment* env = call.Env;
    const unsigned count = LocalRegisterCount;
    // Registers taken in place preload nothing (ArgsInPlace).
    if (!call.StackRegisters &&
        (Function2Flags & (Flag_PreloadThis | Flag_PreloadRoot | Flag_PreloadParent | Flag_PreloadGlobal))) {
        unsigned next = 1;
        // A plain body suppresses this: a preload only takes the register.
        if (Function2Flags & Flag_PreloadThis) ++next;
        PreloadTargetRegisters(env, next);
    }

    ExecuteBody(env, fn.Result, call.Pushed ? int(count) : -1, call.StackRegisters);

    // Nothing was made that the frame must forget: this and super are
    // suppressed.
    PopRegisterFrame(fn, call, frame);
    LeaveRegisterCall(call);
}

__attribute__((always_inline)) inline bool GASAsFunctionObject::InvokeIfPlain(const GASFnCall& fn, GASLocalFrame* frame,
                                                                              GASValue* holder)
{
    if (!IsPlainCall(fn)) return false;
    InvokePlain(fn, frame, holder, true);
    return true;
}
