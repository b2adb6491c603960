#pragma once

// Where a script runs (GASEnvironment): its movie, target, stacks, registers,
// try blocks and pending exception.

#include "movieplayer/script/as_object.h"

// Where a script runs: its movie, its target character, its log, the SWF
// version of its code and its value stack.
class GASEnvironment {
public:
    // The operand stack takes its pages from stackPages (null: the heap that
    // holds the environment).
    GASEnvironment(GASGlobalContext* gc, GMvMovieRoot* root, GMvASCharacter* target, GMvLog* log,
                   unsigned version = 8, GASPageSource* stackPages = nullptr)
        : pGlobalContext(gc), pRoot(root), pTarget(target), pLog(log), SC(gc, version), Stack(stackPages, log),
          CallStack(nullptr, log)
    {
    }
    virtual ~GASEnvironment() = default;
    GASEnvironment(const GASEnvironment&) = delete;
    GASEnvironment& operator=(const GASEnvironment&) = delete;

    GMvMovieRoot* GetMovieRoot() const { return pRoot; }
    GMvASCharacter* GetTarget() const { return pTarget; }
    GASGlobalContext* GetGC() const { return pGlobalContext; }
    GASStringContext* GetSC() { return &SC; }
    const GASStringContext* GetSC() const { return &SC; }
    unsigned GetVersion() const { return SC.GetVersion(); }
    void SetVersion(unsigned version) { SC.SWFVersion = uint8_t(version); }
    GASString GetBuiltin(GASBuiltinType type) const;
    // The constructor of a built-in class: the global object's member of
    // its name (raw); empty when that is no function.
    GASFunctionRef GetConstructor(GASBuiltinType classId);
    GASString CreateString(const char* text) const { return SC.CreateString(text); }
    GASString CreateConstString(const char* text) const { return SC.CreateConstString(text); }
    // The movie's optimised advance list is out of date (nothing without a
    // global context).
    void InvalidateOptAdvanceList() { SC.InvalidateOptAdvanceList(); }

    // The interface scripts see of a character: a clip's environment answers
    // with the character itself; a bare environment, with none.
    virtual GASObjectInterface* GetCharacterInterface(GMvASCharacter*) const { return nullptr; }

    // Messages go to the running execution's logger when one is set, else
    // to the movie's log.
    void LogScriptError(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void LogScriptWarning(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void LogScriptMessage(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    GMvLog* GetLog() const { return pLog; }
    GMvActionLogger* GetActionLogger() const { return pActionLogger; }
    void SetActionLogger(GMvActionLogger* logger) { pActionLogger = logger; }
    // The movie root's switches, read from its flag word as they stand now:
    // without a root actions are quiet and errors reported.
    bool IsVerboseAction() const;
    bool IsVerboseActionErrors() const;

    // The operand stack: pages whose values never move, so a slot's address
    // holds while the slot is in use. Indices count from 0, the first value
    // pushed; -1 is the permanent slot below it, which reads undefined.
    // False (and one line logged) when no page could be had.
    __attribute__((always_inline)) bool Push(const GASValue& value) { return Stack.Push(value); }
    __attribute__((always_inline)) bool Push(GASValue&& value) { return Stack.Push(std::move(value)); }
    // An undefined value pushed to be filled in place; null as Push fails.
    __attribute__((always_inline)) GASValue* PushSlot() { return Stack.PushDefault(); }
    // The same when the slot and the n values below it lie in one run of
    // memory; null, nothing pushed or logged, otherwise.
    GASValue* PushSlotOnPage(unsigned n) { return Stack.PushDefaultOnPage(n); }
    // Drops the top, which stands at the index of a slot PushSlotOnPage
    // gave (the same slot, or one pushed there since).
    void DropSlotOnPage() { Stack.PopPastPageStart(); }
    __attribute__((always_inline)) void Drop(unsigned count) { Stack.Pop(count); }
    // The same for values that lie inside the top page; false, nothing
    // dropped, when they do not.
    bool DropWithinPage(unsigned count) { return Stack.PopWithinPage(count); }
    // Drop for numbers (or other values that hold nothing), which need no
    // destruction.
    __attribute__((always_inline)) void DropNumbers(unsigned count) { Stack.PopPlain(count); }
    // The value at an absolute stack index; undefined past either end.
    const GASValue& Bottom(int index) const;
    // The slot at an absolute stack index; null past either end.
    GASValue* StackAt(int index) { return index < 0 ? nullptr : Stack.At(index + 1); }
    // The slot n below the top; null past the bottom.
    GASValue* StackBelowTop(unsigned n) { return Stack.Below(n); }
    // The top slot, for a caller that knows a value was pushed there.
    GASValue& StackTop() { return Stack.GetTop(); }
    int GetTopIndex() const { return Stack.GetTopIndex() - 1; }
    // The top n slots as one run, lowest first, when they share a page; null
    // otherwise. The caller checks that they hold values (not the slot below).
    GASValue* StackTopRun(unsigned n) { return Stack.TopRun(n); }

    // What executions keep on the environment. The target is the character
    // names resolve against; an invalid target is still that character, but
    // timeline actions refuse it.
    void SetTarget(GMvASCharacter* target)
    {
        pTarget = target;
        InvalidTarget = false;
    }
    void SetInvalidTarget(GMvASCharacter* target)
    {
        pTarget = target;
        InvalidTarget = true;
    }
    void SetTarget(GMvASCharacter* target, bool invalid)
    {
        pTarget = target;
        InvalidTarget = invalid;
    }
    bool IsInvalidTarget() const { return InvalidTarget; }
    // Whether code of the execute type must stop: the target was unloaded,
    // or (top-level blocks and clip events) removed from its display list.
    bool NeedTermination(int execType) const { return pTarget && TargetNeedsTermination(execType); }
    // The character a path names from the target ("a/b", "../c", "/x",
    // "_level0.a"); null when none. flags: FindTargetFlag.
    virtual GMvASCharacter* FindTarget(const GASString& path, unsigned flags = 0) const;
    // new: an object made by the constructor's maker, linked to its
    // prototype and initialised by the constructor with count arguments
    // from stack index first (-1: the top; the arguments stay where they
    // are). Null when the maker made nothing. new Object(v) of a primitive
    // is its wrapper, of a script object the object itself (of a character
    // a plain object: NewValue answers the character).
    GPtr<GASObject> OperatorNew(const GASFunctionRefBase& ctor, int count, int first, bool literal = false);
    // What a script's new gives: new Object(v) of an object of any kind (a
    // clip, a function, an array, a built-in's instance) is v itself,
    // anything else the object OperatorNew makes; false when none was made.
    bool NewValue(const GASFunctionRefBase& ctor, int count, int first, GASValue* out);
    // The same with the constructor read (getters applying) as the member
    // className of container; null when that is no function.
    GPtr<GASObject> OperatorNew(GASObjectInterface* container, const GASString& className, int count, int first);
    // A new wrapper object (Boolean, Number, String) of the value depth
    // places below the top, or of value; undefined for other types.
    GASValue PrimitiveToTempObject(int depth);
    GASValue PrimitiveToTempObject(const GASValue& value);

    // Try statements in force, innermost last. Each execution counts the
    // records on top that are its own and removes only those.
    struct TryDescr {
        const uint8_t* Operands = nullptr;  // the record's flags byte, in the buffer's data
        int TryStart = 0;
        int StackTop = 0;
        // Read once from the record through the bounded reader.
        uint8_t Flags = 0;
        uint16_t TrySize = 0, CatchSize = 0, FinallySize = 0;
        uint8_t CatchRegister = 0;
        const char* CatchName = nullptr;  // in the buffer's data; null with a register
        unsigned CatchNameLength = 0;
    };
    bool PushTryBlock(const TryDescr& d);
    TryDescr PopTryBlock();
    unsigned GetTryBlockCount() const { return unsigned(TryBlocks.size()); }
    // Removes the counted records on top whose try section does not hold pc.
    void CheckTryBlocks(int pc, int* tryCount);
    // A catch or finally section that runs as an execution of its own ends
    // at a Return: the execution that ran it then returns too.
    bool SectionStarting = false;
    bool SectionReturned = false;
    // Set before an execution that shares its starter's operands: it
    // begins with the values above this height as its own and leaves what
    // it has on the stack (catch and finally sections, a frame's scripts).
    // The execution takes it at entry and clears it.
    static constexpr int NoSharedStack = -0x7fffffff - 1;
    int SharedStackBase = NoSharedStack;
    // An uncaught exception ended the outermost execution: its value goes
    // to the trace output as a warning line.
    void EndUncaughtException();
    bool ReportingUncaught = false;
    static constexpr unsigned NumGlobalRegisters = 4;
    GASValue GlobalRegisters[NumGlobalRegisters];
    // Executions running on this environment, nested included.
    int ExecutionNesting = 0;
    // The exception thrown and not yet caught; unset when none.
    GASValue ThrownValue = GASValue::Unset();
    bool IsExceptionPending() const { return ThrownValue.GetType() != GASValue::UNSET; }

    // Nested calls of script code, value conversions included (at most 255).
    uint16_t CallNesting = 0;

    // What the environment answers for characters (a clip's environment
    // asks the character): the environment its code runs in (null: none),
    // whether it has been unloaded, and the root movie "_root" names for it
    // (by default its topmost ancestor).
    virtual GASEnvironment* GetCharacterEnvironment(GMvASCharacter*) const { return nullptr; }
    virtual bool IsCharacterUnloaded(GMvASCharacter*) const { return false; }
    virtual GMvASCharacter* GetCharacterRootMovie(GMvASCharacter* character) const;
    // Name lookup (as_env_lookup.cpp). A request: the name or path, where
    // the value goes (may be null), the with-stack, the last character a
    // path passes (may be null), the object that held the name (may be
    // null) and what to leave out.
    using WithScopes = std::span<const GASWithStackEntry>;
    enum ExcludeFlag : unsigned {
        Exclude_Locals = 1,           // locals, "this", "arguments", "super"
        Exclude_GlobalAndLevels = 2,  // "_root", "_global", "_levelN"
        Exclude_NoLogging = 4,        // a failed path is not logged
    };
    struct GetVarParams {
        const GASString* Name = nullptr;
        GASValue* Result = nullptr;
        WithScopes WithStack;
        GMvASCharacter** NewTarget = nullptr;
        GASValue* Owner = nullptr;
        unsigned ExcludeFlags = 0;
    };
    // The full read: property getters and __resolve handlers applied.
    bool GetVariable(const GASString& name, GASValue* result, WithScopes withStack, GMvASCharacter** newTarget,
                     GASValue* owner, unsigned excludeFlags = 0);
    bool GetVariable(const GASString& name, GASValue* out) { return GetVariable(name, out, {}, nullptr, nullptr); }
    // The same read of a name or path given as text, outside any with scope
    // (the host's): a path is walked from its text, only its segments made
    // strings.
    bool GetVariable(std::string_view text, GASValue* result, GMvASCharacter** newTarget, GASValue* owner,
                     unsigned excludeFlags);
    // Its second half, for callers that made the raw lookup themselves: a
    // property's getter or a __resolve handler applied to what was found.
    // One bit test for the two tags: every lookup asks.
    static bool NeedsGetter(const GASValue& v)
    {
        constexpr uint32_t tags = (1u << GASValue::PROPERTY) | (1u << GASValue::RESOLVEHANDLER);
        return ((tags >> v.GetType()) & 1u) != 0;
    }
    void ApplyGetter(const GASString& name, GASValue* result, WithScopes withStack);
    // Paths through FindVariable, plain names through GetVariableRaw.
    bool FindAndGetVariableRaw(const GetVarParams& params);
    // A plain name: with-stack, locals, this/arguments/super, the target,
    // _root/_global/levels, the global object.
    virtual bool GetVariableRaw(const GetVarParams& params);
    // Walks a path; lastName (may be null) receives the last segment met.
    bool FindVariable(const GetVarParams& params, bool onlyTargets, GASString* lastName);
    // 0: no such name; 1: found; 2: a level that is not loaded.
    int CheckGlobalAndLevels(const GetVarParams& params);
    // The full assignment: a path stores on the object it names.
    bool SetVariable(const GASString& name, const GASValue& value, WithScopes withStack, bool logErrors);
    bool SetVariable(const GASString& name, const GASValue& value) { return SetVariable(name, value, {}, true); }
    // A plain name: a with scope that has it, a local, else the target.
    virtual void SetVariableRaw(const GASString& name, const GASValue& value, WithScopes withStack);
    // DefineLocal outside a function: SetVariable, but a with scope takes
    // only a name it holds itself.
    void DefineTimelineVariable(const GASString& name, const GASValue& value, WithScopes withStack);
    // Whether the text holds ':', '/' or '.'; cached on the string.
    static bool IsPath(const GASString& name);
    // Which of "_root", "_global" and "_parent" (as GASBuiltinType) name
    // is, compared as the movie compares names; -1: none.
    static int TimelineNameOf(const GASStringContext* sc, const GASString& name);
    // "a.b.c" -> path "a.b", variable "c"; false without a delimiter.
    static bool ParsePath(GASStringContext* sc, const GASString& varPath, GASString* path, GASString* var);
    GMvASCharacter* FindTargetByValue(const GASValue& value);
    // Whether the name or path exists, for the host.
    bool IsAvailable(const GASString& name, WithScopes withStack);
    // The scope that holds the name: with-stack, the target, the global object.
    bool FindOwnerOfMember(const GASString& name, GASValue* owner, WithScopes withStack);
    // A member read with its getter and __resolve handler applied.
    bool GetMember(GASObjectInterface* object, const GASString& name, GASValue* result);
    // Back to a fresh environment: stacks, registers, frames, try blocks,
    // no pending exception.
    void Reset();
    enum FindTargetFlag : unsigned { FindTarget_NoLogging = 4 };
    // A local of the top frame that holds undefined unless it exists already.
    void DeclareLocal(const GASString& name);

    // The movie's timer and host-command handler: a clip's environment asks
    // its root; a bare environment (no movie) has none. The loads go to the
    // target's root (nothing without one). Method: 0 none, 1 GET, 2 POST.
    virtual uint64_t GetASTimerMs() const { return 0; }
    virtual void AddLoadQueueEntry(const GASString& target, const GASString& url, int method);
    virtual void AddVarLoadQueueEntry(const GASString& target, const GASString& url, int method);
    // False when no handler is installed.
    virtual bool CallFSCommandHandler(const char* /*command*/, const char* /*args*/) { return false; }

    // Local registers: register n of the running call is the entry n places
    // below the top. Outside them: logged, and a scratch slot.
    GASValue* LocalRegisterPtr(unsigned n) { return LocalRegisterPtr(n, LocalRegisterTop); }
    // The same within the last count registers only (one call's).
    __attribute__((always_inline)) GASValue* LocalRegisterPtr(unsigned n, unsigned count)
    {
        if (GASValue* reg = FindLocalRegister(n, count)) return reg;
        const unsigned size = LocalRegisterTop;
        return BadLocalRegister(n, count < size ? count : size);
    }
    // The same without the fallback: null outside them.
    GASValue* FindLocalRegister(unsigned n, unsigned count)
    {
        const unsigned size = LocalRegisterTop;
        return n < count && n < size ? &LocalRegisters[size - 1 - n] : nullptr;
    }
    // The fallback alone: register n is not one of the running call's count.
    GASValue* BadLocalRegister(unsigned n, unsigned count);
    // One past the top register of the file, where a call that just grew it
    // finds its register 0 at [-1]; good until the file next grows.
    GASValue* LocalRegisterEnd() { return LocalRegisters.data() + LocalRegisterTop; }
    // The storage past the top holds undefined values only: a call's
    // registers are taken without a loop, and given back emptied.
    void GrowLocalRegisters(unsigned count)
    {
        const size_t top = size_t(LocalRegisterTop) + count;
        if (top > LocalRegisters.size()) LocalRegisters.resize(top);
        LocalRegisterTop = unsigned(top);
    }
    void ShrinkLocalRegisters(unsigned count)
    {
        // Topmost first, as the values were let go of when popped. An
        // object (a call's this and super) is let go of here, not in a call.
        for (unsigned n = count < LocalRegisterTop ? count : LocalRegisterTop; n; --n) {
            GASValue& r = LocalRegisters[--LocalRegisterTop];
            if (r.GetType() < GASValue::STRING || !r.IsObject()) {
                r.SetUndefined();
                continue;
            }
            GASObject* object = r.ToObject(nullptr);
            new (&r) GASValue();
            if (object) object->Release();
        }
    }
    unsigned GetLocalRegisterCount() const { return LocalRegisterTop; }

    // Local frames: one entry per running call, null for calls without
    // local variables, lazy for a call whose frame is made when first needed.
    // Inline when a spare frame is taken: every general call makes one.
    GASLocalFrame* CreateNewLocalFrame()
    {
        if (Counts.Lazy) MaterializeLazyFrames();
        if (SpareFrames.empty() || LocalFrames.size() == LocalFrames.capacity()) return CreateLocalFrameSlow();
        GASLocalFrame* frame = SpareFrames.back().GetPtr();
        LocalFrames.emplace_back(std::move(SpareFrames.back()));
        ++Counts.Frames;
        SpareFrames.pop_back();
        return frame;
    }
    void PushNullLocalFrame()
    {
        if (Counts.Lazy) MaterializeLazyFrames();
        LocalFrames.emplace_back();
        ++Counts.Frames;
    }
    // A plain call's frame, taken only when its code defines a local, reads
    // "arguments", closes over it or catches into it: until then the entry
    // stands for an empty frame without a previous one. Lazy entries on top
    // of the stack are only counted (nested plain calls push and pop them
    // by the thousand); they become entries when anything goes above them.
    // The call's mark: the counts before its entry, which its pop compares
    // with the counts it finds in one test.
    struct LazyFrameMark {
        uint64_t Counts;
    };
    LazyFrameMark PushLazyCallFrame()
    {
        const uint64_t before = CountsWord();
        SetCountsWord(before + LazyFrameStep());
        return {before};
    }
    // The entry the mark was had for: at once while it is the counted lazy
    // entry on top, as nested plain calls leave it.
    void PopLazyCallFrame(LazyFrameMark mark)
    {
        if (CountsWord() == mark.Counts + LazyFrameStep()) [[likely]]
            return SetCountsWord(mark.Counts);
        PopLazyCallFrameSlow(std::bit_cast<FrameCounts>(mark.Counts).Frames);
    }
    // A call's frame, linked to the frame its function was defined in; null
    // (and a null entry) when there was no memory for one. Inline when a
    // spare frame is taken: every call of a closure makes one.
    GASLocalFrame* PushCallFrame(GASLocalFrame* prev)
    {
        if (Counts.Lazy) MaterializeLazyFrames();
        if (SpareFrames.empty() || LocalFrames.size() == LocalFrames.capacity()) return PushNewCallFrame(prev);
        GASLocalFrame* frame = SpareFrames.back().GetPtr();
        LocalFrames.emplace_back(std::move(SpareFrames.back()));
        ++Counts.Frames;
        SpareFrames.pop_back();
        // Spare frames are empty: only a closure's call links one.
        if (prev) frame->SetPrevFrame(prev);
        return frame;
    }
    // The stack back to count entries, the call's frame (may be null) kept
    // for the next call when nothing else holds it. Inline when the frame
    // is left as it was taken.
    void PopCallFrame(unsigned count, GASLocalFrame* frame)
    {
        if (frame) frame->ClearCallData();
        if (frame && !Counts.Lazy && Counts.Frames == count + 1 && LocalFrames.back().Frame.GetPtr() == frame &&
            KeepsAsItIs(frame)) {
            SpareFrames.push_back(std::move(LocalFrames.back().Frame));
            LocalFrames.pop_back();
            --Counts.Frames;
            return;
        }
        PopChangedCallFrame(count, frame);
    }
    // A frame of an ended call, held by nothing but frame: emptied and kept
    // for the next CreateNewLocalFrame. Inline for a frame that held only
    // its call's lent this and super, while the spares have room.
    void KeepSpareFrame(GPtr<GASLocalFrame>&& frame)
    {
        if (frame && frame->GetRefCount() == 1 && SpareFrames.size() < MaxSpareFrames &&
            SpareFrames.size() < SpareFrames.capacity() && frame->ClearLentSlotsOnly()) {
            SpareFrames.push_back(std::move(frame));
            return;
        }
        KeepChangedSpareFrame(std::move(frame));
    }
    // The frame n entries below the top, a lazy one made now; null for a
    // null entry or none.
    GASLocalFrame* GetTopLocalFrame(unsigned n = 0)
    {
        if (Counts.Lazy) MaterializeLazyFrames();
        const size_t size = LocalFrames.size();
        if (n >= size) return nullptr;
        LocalFrameEntry& e = LocalFrames[size - 1 - n];
        return e.Lazy ? MakeLazyFrame(e) : e.Frame.GetPtr();
    }
    // The same without making one: null for a lazy entry, whose frame would
    // be empty (lookups find nothing there, and no frame behind it).
    GASLocalFrame* FindTopLocalFrame() const
    {
        return Counts.Lazy || LocalFrames.empty() ? nullptr : LocalFrames.back().Frame.GetPtr();
    }
    bool IsTopLocalFrameLazy() const { return Counts.Lazy || (!LocalFrames.empty() && LocalFrames.back().Lazy); }
    unsigned GetLocalFrameCount() const { return Counts.Frames; }
    void ShrinkLocalFrames(unsigned count)
    {
        while (Counts.Lazy && Counts.Frames > count) {
            --Counts.Lazy;
            --Counts.Frames;
        }
        while (LocalFrames.size() > count) LocalFrames.pop_back();
        RecountFrames();
    }
    // Defines or replaces a variable of the top frame (nothing when the top
    // entry is null or there is none).
    void AddLocal(const GASString& name, const GASValue& value);
    // Replaces the top frame's variable when present, else adds it.
    void SetLocal(const GASString& name, const GASValue& value);
    // The top frame's own variable; false when it has none.
    bool GetLocal(const GASString& name, GASValue* out) const;

    // The byte-code functions running here, innermost on top (each held).
    bool PushCall(GASFunctionObject* function) { return CallStack.Push(GPtr<GASFunctionObject>(function)); }
    // The same, the entry taking over the count holder (a function value of
    // function) has of it, when it has one, rather than one of its own.
    bool PushCall(GASFunctionObject* function, GASValue* holder)
    {
        // Made in its slot once that is had: a failed push leaves the holder
        // its count.
        return CallStack.PushMade([&] {
            return holder->HandOverFunctionCount() ? GPtr<GASFunctionObject>::Adopt(function)
                                                   : GPtr<GASFunctionObject>(function);
        }) != nullptr;
    }
    // Popping an empty stack leaves it empty.
    void PopCall() { CallStack.Pop1(); }
    unsigned GetCallDepth() const { return CallStack.GetSize(); }
    // The function n entries below the top as a value; null when the stack
    // holds n entries or fewer.
    GASValue CallTop(int n) const;
    // The innermost function being called, without a value's references.
    GASFunctionObject* CallTopFunction() const { return CallStack.IsEmpty() ? nullptr : CallStack.GetTop().GetPtr(); }

private:
    // A call that made no local and no closure leaves its frame as it took
    // it: kept as it is while the spares have room (without a reallocation).
    bool KeepsAsItIs(const GASLocalFrame* frame) const
    {
        return frame->GetRefCount() == 1 && frame->IsEmpty() && SpareFrames.size() < MaxSpareFrames &&
               SpareFrames.size() < SpareFrames.capacity();
    }
    // The rest of PushCallFrame and PopCallFrame: a frame made, a frame
    // changed by its call (or held elsewhere), entries left above it.
    GASLocalFrame* PushNewCallFrame(GASLocalFrame* prev);
    // The rest of CreateNewLocalFrame.
    GASLocalFrame* CreateLocalFrameSlow();
    // The rest of KeepSpareFrame.
    void KeepChangedSpareFrame(GPtr<GASLocalFrame>&& frame);
    void PopChangedCallFrame(unsigned count, GASLocalFrame* frame);
    // A new frame (its one reference the caller's); null (logged) when
    // there is no memory.
    GASLocalFrame* NewLocalFrame();
    struct LocalFrameEntry;
    GASLocalFrame* MakeLazyFrame(LocalFrameEntry& e);
    // The counted lazy entries made entries of the stack.
    void MaterializeLazyFrames();
    // The rest of PopLazyCallFrame.
    void PopLazyCallFrameSlow(unsigned count);
    bool TargetNeedsTermination(int execType) const;
    // FindAndGetVariableRaw's path branch, and FindVariable's walk, on the
    // path's text (params.Name is not read).
    bool ReadPath(std::string_view text, const GetVarParams& params);
    bool WalkPath(std::string_view text, const GetVarParams& params, bool onlyTargets, GASString* lastName);

    GASGlobalContext* pGlobalContext;
    GMvMovieRoot* pRoot;
    GMvASCharacter* pTarget;
    GMvLog* pLog;
    GMvActionLogger* pActionLogger = nullptr;  // not owned
    bool InvalidTarget = false;
    GASStringContext SC;
    GASPagedStack<GASValue, 32> Stack;
    std::vector<GASValue> LocalRegisters;
    unsigned LocalRegisterTop = 0;  // the registers in use: [0, top)
    GASValue ScratchRegister;
    struct LocalFrameEntry {
        // Constructors of its own: not every compiler makes an aggregate
        // from emplace_back's parentheses.
        LocalFrameEntry() = default;
        explicit LocalFrameEntry(GPtr<GASLocalFrame>&& frame, bool lazy = false)
            : Frame(std::move(frame)), Lazy(lazy) {}
        GPtr<GASLocalFrame> Frame;
        bool Lazy = false;  // no frame yet: made when something needs it
    };
    // The entries in all, LocalFrames' and the lazy ones (kept as they
    // change), and the lazy entries above LocalFrames' last one, counted
    // only: side by side, one word for a plain call's push and pop.
    struct FrameCounts {
        unsigned Frames = 0;
        unsigned Lazy = 0;
    };
    static_assert(sizeof(FrameCounts) == sizeof(uint64_t));
    FrameCounts Counts;
    uint64_t CountsWord() const { return std::bit_cast<uint64_t>(Counts); }
    void SetCountsWord(uint64_t word) { Counts = std::bit_cast<FrameCounts>(word); }
    // One more entry, a lazy one, as a word.
    static constexpr uint64_t LazyFrameStep() { return std::bit_cast<uint64_t>(FrameCounts{1, 1}); }
    // On the heap that holds the environment, the movie's, as its other parts.
    std::vector<LocalFrameEntry, GHolderHeapAllocator<LocalFrameEntry>> LocalFrames;
    void RecountFrames() { Counts.Frames = unsigned(LocalFrames.size()) + Counts.Lazy; }
    // Frames of calls that nothing else held when the calls ended, emptied,
    // for the next calls to take rather than make (a few: nested calls end
    // one after another).
    static constexpr unsigned MaxSpareFrames = 8;
    std::vector<GPtr<GASLocalFrame>, GHolderHeapAllocator<GPtr<GASLocalFrame>>> SpareFrames;
    GASPagedStack<GPtr<GASFunctionObject>, 32> CallStack;
    std::vector<TryDescr> TryBlocks;
};

// One line of the trace output, for the Trace action, the global trace
// function and uncaught exceptions alike: at most 1999 bytes of the text,
// carriage returns turned into line feeds, a marker when it was cut.
void GASTraceText(GASEnvironment* env, const GASString& text);

inline GASValue* GASFnCall::Arg(int i) const
{
    return Env ? Env->StackAt(FirstArgBottomIndex - i) : nullptr;
}

inline bool GASEnvironment::IsVerboseAction() const { return GASGlobalContext::IsVerboseAction(pGlobalContext); }

inline bool GASEnvironment::IsVerboseActionErrors() const
{
    return GASGlobalContext::IsVerboseActionErrors(pGlobalContext);
}
