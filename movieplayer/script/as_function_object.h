#pragma once

// Functions defined in byte code (DefineFunction, DefineFunction2 and clip
// event handlers) and the activation record of one call of them.

#include <cstdint>
#include <vector>

#include "movieplayer/script/character/sprite.h"
#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/script/as_environment.h"

class GASSuperObject;

class GASAsFunctionObject : public GASFunctionObject {
public:
    // DefineFunction2's flags.
    enum : uint16_t {
        Flag_PreloadThis = 0x0001,
        Flag_SuppressThis = 0x0002,
        Flag_PreloadArguments = 0x0004,
        Flag_SuppressArguments = 0x0008,
        Flag_PreloadSuper = 0x0010,
        Flag_SuppressSuper = 0x0020,
        Flag_PreloadRoot = 0x0040,
        Flag_PreloadParent = 0x0080,
        Flag_PreloadGlobal = 0x0100,
    };
    // One declared argument: a register (DefineFunction2), or 0 for a named
    // local variable.
    struct Parameter {
        int Register = 0;
        GASString Name;
    };

    // The code is [start, start + length) of buffer. Functions (kinds 0 to
    // 2) remember the character of env's target, in whose environment they
    // later run; event handlers (kinds 3 and 4) run where they are called.
    GASAsFunctionObject(GASEnvironment* env, GASActionBuffer* buffer, unsigned start, unsigned length,
                        const GASWithStackArray* withStack,
                        GASActionBuffer::ExecuteType execType = GASActionBuffer::Exec_Function);
    ~GASAsFunctionObject() override;

    using GASFunctionObject::Invoke;
    GASEnvironment* GetEnvironment(const GASFnCall& fn, GPtr<GMvASCharacter>* target) override;
    void Invoke(const GASFnCall& fn, GASLocalFrame* frame, const char* methodName) override;
    bool IsNull() const override { return false; }
    // Two script functions never compare equal by their code.
    bool IsEqual(const GASFunctionObject&) const override { return false; }
    int GetNumArgs() const override { return int(Args.size()); }
    GASObject* CreateNewObject(GASEnvironment* env) override;
    // Invoke's own path for a call that needs none of its general work;
    // false, nothing run, for any other call. holder (may be null): the
    // caller's function value of this, which keeps it through the call; its
    // count may be handed to the call, leaving it without one. The
    // arguments are the caller's operands, which it drops unread once the
    // call returns: the body may take them in place as its registers.
    // Inline (as_function_call.h): the interpreter's calls by name run it.
    inline bool InvokeIfPlain(const GASFnCall& fn, GASLocalFrame* frame, GASValue* holder = nullptr);
    // Invoke for a call on super, the call's this, which the caller holds
    // through it (super(...) does): a register body neither holds it again
    // nor asks its type. fn's this is super: never a plain call.
    void InvokeOnHeldSuper(const GASFnCall& fn, GASLocalFrame* frame, GASSuperObject* super)
    {
        if (RegisterBody) return InvokeRegisterBody(fn, frame, nullptr, super);
        Invoke(fn, frame, nullptr);
    }
    // Invoke for new, on the object just made: a register body that is not
    // plain is called straight, as Invoke would call it.
    void InvokeOnNewObject(const GASFnCall& fn, GASLocalFrame* frame)
    {
        if (RegisterBody && !PlainBody) return InvokeRegisterBody(fn, frame, nullptr);
        Invoke(fn, frame, nullptr);
    }
    // The same object, linked to prototype from the start.
    GASObject* CreateNewObject(GASEnvironment* env, GASObject* prototype);
    // The own member of the name through the function's one memo, which is
    // meant for the member its class reads on every new ("prototype").
    const GASMember* FindClassMember(const GASStringContext* sc, const GASString& name) const
    {
        return FindOwnMember(ClassMemberMemo, sc, name);
    }

    // The character the function was defined on, while it lives; null when
    // none was stored or it is gone.
    GMvASCharacter* GetTargetCharacter() const;

    // Set by the define actions after construction.
    void AddArg(int reg, const GASString& name)
    {
        Args.push_back(Parameter{reg, name});
        if (reg <= 0) ParamsInRegisters = false;
        if (size_t(reg) != Args.size()) ParamsInOrder = false;
        NotePlainBody();
    }
    void SetFunction2Flags(uint16_t flags)
    {
        Function2Flags = flags;
        NotePlainBody();
    }
    void SetLocalRegisterCount(uint8_t count)
    {
        LocalRegisterCount = count;
        NotePlainBody();
    }

    const std::vector<Parameter>& GetArgs() const { return Args; }
    uint16_t GetFunction2Flags() const { return Function2Flags; }
    uint8_t GetLocalRegisterCount() const { return LocalRegisterCount; }
    GASActionBuffer::ExecuteType GetExecType() const { return ExecType; }
    GASActionBuffer* GetActionBuffer() const { return pActionBuffer.GetPtr(); }
    const GASWithStackArray& GetWithStack() const { return WithStack; }
    bool IsFunction2() const { return ExecType == GASActionBuffer::Exec_Function2; }

    // The with-stack's objects are held, and reported, as children.
    using GASObject::ExecuteForEachChild_GC;
    void ExecuteForEachChild_GC(GASChildVisitor_GC& visitor) const override;
    void Finalize_GC() override;

    // One running call: the frame, registers, this, arguments and super it
    // is given, and their removal when it returns.
    class InvokeContext;

private:

    GMvMovieRoot* pMovieRoot = nullptr;  // not held
    GPtr<GMvCharacterHandle> pTargetHandle;
    GPtr<GASActionBuffer> pActionBuffer;
    GASWithStackArray WithStack;
    // What the body starts in: null when the function was defined outside
    // any with scope (most are), so that no execution copies an empty one.
    const GASWithStackArray* BodyWithStack = nullptr;
    // The code's place, as Execute takes it, and clamped to the block once
    // rather than at every call (again when the block is read anew).
    int StartPc;
    int Length;
    GASActionBuffer::RunRange BodyRange;
    std::vector<Parameter> Args;
    uint16_t Function2Flags = 0;
    GASActionBuffer::ExecuteType ExecType;
    uint8_t LocalRegisterCount = 0;
    // The super object of the last call that let go of it, without its
    // instance: the next call takes it rather than making one.
    GPtr<GASObject> pSpareSuper;
    mutable GASOwnMemberMemo ClassMemberMemo;
    // No parameter is a named local.
    bool ParamsInRegisters = true;
    // Parameter i is register i + 1.
    bool ParamsInOrder = true;
    // A DefineFunction2 body that makes no local: this, arguments and super
    // suppressed, every parameter in a register. Kept as they change, not
    // worked out at every call.
    bool PlainBody = false;
    // The same with this and super each preloaded or suppressed: the call
    // names no local, whatever this is, but may need a super object.
    bool RegisterBody = false;
    void NotePlainBody()
    {
        constexpr uint16_t suppressed = Flag_SuppressThis | Flag_SuppressArguments | Flag_SuppressSuper;
        constexpr uint16_t made = Flag_PreloadArguments | Flag_PreloadSuper;
        const bool function2 = ExecType == GASActionBuffer::Exec_Function2 && ParamsInRegisters;
        PlainBody = function2 && (Function2Flags & (suppressed | made)) == suppressed;
        RegisterBody = function2 && (Function2Flags & (Flag_SuppressArguments | Flag_PreloadArguments)) ==
                                        Flag_SuppressArguments &&
                       (Function2Flags & (Flag_SuppressThis | Flag_PreloadThis)) &&
                       (Function2Flags & (Flag_SuppressSuper | Flag_PreloadSuper));
        constexpr uint16_t preloads = Flag_PreloadThis | Flag_PreloadRoot | Flag_PreloadParent | Flag_PreloadGlobal;
        ArgsInPlace = PlainBody && ParamsInOrder && !(Function2Flags & preloads) &&
                      size_t(LocalRegisterCount) == Args.size() + 1;
    }
    // A plain body whose registers are register 0 and its parameters, in
    // order, and nothing preloaded: the caller's operands can be them.
    bool ArgsInPlace = false;

    // A call of a plain body on a this that is no super object: the invoke
    // context's general work is not needed.
    // Inline: the interpreter's calls ask it.
    bool IsPlainCall(const GASFnCall& fn) const { return PlainBody && !(fn.ThisPtr && fn.ThisPtr->IsSuper()); }
    // argsOwned: the caller gives up its arguments (InvokeIfPlain).
    inline void InvokePlain(const GASFnCall& fn, GASLocalFrame* frame, GASValue* holder = nullptr,
                            bool argsOwned = false);
    // A call of a register body (this may be a super object): Invoke's
    // work without the frame made up front, names or "arguments".
    // heldSuper (may be null): the call's this, a super object the caller
    // holds through the call.
    void InvokeRegisterBody(const GASFnCall& fn, GASLocalFrame* frame, const char* methodName,
                            GASSuperObject* heldSuper = nullptr);
    // The super object of a call on thisObject (this, or a super object
    // standing for thisPtr), the spare one taken when there is one; super
    // stays empty when thisObject has no prototype.
    void TakeSuper(GASEnvironment* env, GASObject* thisObject, GASObjectInterface* thisPtr, const char* methodName,
                   GPtr<GASObject>* super);
    // The same once the base prototype is known.
    void SuperOn(GASEnvironment* env, GASObject* base, GASObject* thisObject, GASObjectInterface* thisPtr,
                 GPtr<GASObject>* super);
    // this as a value: p is the call's this, thisPtr the object it stands
    // for (p unless p is a super object), thisObject p as a script object.
    // True when the value's object is one the call holds.
    static bool SetThisValue(GASValue* out, GASObjectInterface* p, GASObjectInterface* thisPtr, GASObject* thisObject,
                             bool thisIsFunction);
    // The preloads of _root, _parent and _global from register next on.
    void PreloadTargetRegisters(GASEnvironment* env, unsigned next) const;
    // The environment a call runs in: the defining clip's; once that clip
    // is unloaded, the clip called on, else the root; null when none.
    GASEnvironment* CallEnvironment(const GASFnCall& fn, GPtr<GMvASCharacter>* target);
    // Its work for a function with a defining character, called from
    // callerEnv on thisPtr (may be null); GetEnvironment's part, which
    // takes no call record.
    GASEnvironment* DefinedCallEnvironment(GASEnvironment* callerEnv, GASObjectInterface* thisPtr,
                                           GPtr<GMvASCharacter>* target);
    GASEnvironment* DefiningEnvironment(GASEnvironment* callerEnv, GPtr<GMvASCharacter>* target);
    // The environment of a call whose defining clip was removed.
    static GASEnvironment* RemovedDefinerEnvironment(GASEnvironment* callerEnv, GASObjectInterface* thisPtr,
                                                     GPtr<GMvASCharacter>* target);
    static GASEnvironment* Version5CallEnvironment(GASEnvironment* callerEnv, GASObjectInterface* thisPtr,
                                                   GPtr<GMvASCharacter>* target);
    // The arguments on the caller's stack: never more than it holds.
    static int ArgumentsOnStack(const GASFnCall& fn);
    // A register-only body's parameters from the caller's stack, within its
    // count registers.
    void ArgumentsToRegisters(GASEnvironment* env, const GASFnCall& fn, unsigned count);
    // What both register-only call paths take on entry and give back at the
    // end: the call stack's entry, the frame (lazy without a defining one)
    // and the registers, the parameters copied in.
    // Set by EnterRegisterCall as it takes them (NewFrame only with a
    // defining frame), and read only once it has.
    struct RegisterCall {
        GASEnvironment* Env;
        GASLocalFrame* NewFrame = nullptr;
        // The frame count before the call's entry with a defining frame;
        // without, the lazy entry's mark.
        uint64_t Frames;
        bool Pushed;
        // One past register 0 when the registers are the arguments in
        // place; null when they are in the register file.
        GASValue* StackRegisters = nullptr;
    };
    // False, nothing taken, without an environment or at the depth limit.
    // The function is held through the call: by the call stack's entry, or
    // by a count of its own when the entry could not be had.
    // target: where the defining clip is held through the call (apart from
    // call, which then stays in registers).
    bool EnterRegisterCall(const GASFnCall& fn, GASLocalFrame* frame, GASValue* holder, bool argsOwned,
                           RegisterCall* call, GPtr<GMvASCharacter>* target);
    // The arguments on top of the caller's stack taken as registers 1 up,
    // with register 0 pushed above them; false, nothing taken, when they
    // are not all there on one page.
    bool TakeArgumentsInPlace(GASEnvironment* env, const GASFnCall& fn, RegisterCall* call);
    // The frame and registers back; then the call stack's entry.
    void PopRegisterFrame(const GASFnCall& fn, const RegisterCall& call, GASLocalFrame* frame);
    void LeaveRegisterCall(const RegisterCall& call);
    // Runs the body on env, its result (may be null) into result; the call's
    // register count when it is on top of the call stack, else -1, and
    // where its registers are when on the operand stack (as Execute).
    void ExecuteBody(GASEnvironment* env, GASValue* result, int registerCount = -1,
                     GASValue* stackRegisters = nullptr);
};

// One running call of a byte-code function: the frame, registers, this,
// arguments and super it is given, and their removal when it returns.
class GASAsFunctionObject::InvokeContext {
public:
    InvokeContext(GASAsFunctionObject* function, const GASFnCall& fn, GASLocalFrame* frame, const char* methodName)
        : pFunction(function), Fn(fn), pDefFrame(frame), MethodName(methodName)
    {
    }
    InvokeContext(const InvokeContext&) = delete;
    InvokeContext& operator=(const InvokeContext&) = delete;

    void Setup();
    void Cleanup();
    // The registers go (the call stack's entry is the caller's to pop,
    // once it is done with the function).
    void Finish(bool function2);

    GASAsFunctionObject* pFunction;
    GASEnvironment* pEnv = nullptr;
    const GASFnCall& Fn;
    GASLocalFrame* pDefFrame;  // the frame the function was defined in
    const char* MethodName;
    // The function, when the call stack could not hold it (let go of last).
    GPtr<GASObject> pSelf;
    GPtr<GMvASCharacter> pTargetCharacter;
    GPtr<GMvASCharacter> pCallerTarget;
    GPtr<GMvASCharacter> pThisCharacter;
    GPtr<GASObject> pThisObject;
    GPtr<GASLocalFrame> pNewFrame;
    GPtr<GASObject> pSuper;
    unsigned LocalFrameCount = 0;
    bool CallPushed = false;
    bool ThisIsSuper = false;  // this is pThisObject, a super object
};
