#pragma once

// Script objects: the interface of everything scripts hold members on, and
// the object proper with its member flags, prototype link and resolve
// handler, and the function objects (the environment they run in is in
// as_environment.h).

#include <bit>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "movieplayer/kernel/containers.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/script/as_builtin_names.h"
#include "movieplayer/script/as_paged_stack.h"
#include "movieplayer/script/as_string.h"
#include "movieplayer/script/as_value.h"
#include "movieplayer/script/ref_count_collector.h"

class GASGlobalContext;
class GMvMovieRoot;
class GMvLog;
class GMvActionLogger;
class GASFunctionObject;
class GASEnvironment;
struct GASWithStackEntry;

// Member flags, set as a whole. The version bits hide a member from movies
// of the versions they name, as a movie's ASSetPropFlags may ask.
class GASPropFlags {
public:
    enum : uint16_t {
        PropFlag_DontEnum = 0x01,    // hidden from enumeration
        PropFlag_DontDelete = 0x02,  // delete refuses
        PropFlag_ReadOnly = 0x04,    // assignment refuses (raw stores do not look)
        PropFlag_HideBelow6 = 0x80,
        PropFlag_HideIn6 = 0x100,
        PropFlag_HideBelow7 = 0x400,
        PropFlag_HideBelow8 = 0x1000,
        PropFlag_HideBelow9 = 0x2000,
        PropFlag_HideAlways = 0x4000,
        PropFlag_VersionMask = 0x80 | 0x100 | 0x400 | 0x1000 | 0x2000 | 0x4000,
    };
    GASPropFlags(unsigned flags = 0) : Flags(uint16_t(flags)) {}
    uint16_t GetFlags() const { return Flags; }
    bool IsDontEnum() const { return (Flags & PropFlag_DontEnum) != 0; }
    bool IsDontDelete() const { return (Flags & PropFlag_DontDelete) != 0; }
    bool IsReadOnly() const { return (Flags & PropFlag_ReadOnly) != 0; }
    // Whether a movie of this version sees the member at all.
    bool IsHiddenFor(unsigned version) const
    {
        if (!(Flags & PropFlag_VersionMask)) return false;
        return ((Flags & PropFlag_HideBelow6) && version < 6) || ((Flags & PropFlag_HideIn6) && version == 6) ||
               ((Flags & PropFlag_HideBelow7) && version < 7) || ((Flags & PropFlag_HideBelow8) && version < 8) ||
               ((Flags & PropFlag_HideBelow9) && version < 9) || (Flags & PropFlag_HideAlways);
    }

    uint16_t Flags;
};

// A member: its value and its flags. The flags have a field of their own, so
// replacing the value never touches them.
struct GASMember {
    GASValue Value;
    GASPropFlags Flags;
    // When the member was added to its object: enumeration lists the
    // newest first (a replaced value keeps its place).
    uint32_t Order = 0;

    const GASValue& GetMemberValue() const { return Value; }
    uint16_t GetMemberFlags() const { return Flags.GetFlags(); }
};

// One row of an object's member table: the name as spelled and the member.
struct GASMemberEntry {
    // The table moves rows by their bytes: neither the name nor the value
    // points into the row, and a row's value never holds an uncounted
    // function (every store counts what it keeps).
    using TriviallyRelocatable = void;
    GASString Name;
    GASMember Member;
};

// What a look-up of one own member by name found (none: a null member),
// kept by the object that holds the member: good while that object's
// member stamp stays as it was. The name is held.
struct GASOwnMemberMemo {
    GASOwnMemberMemo() = default;
    GASOwnMemberMemo(const GASOwnMemberMemo&) = delete;
    GASOwnMemberMemo& operator=(const GASOwnMemberMemo&) = delete;
    ~GASOwnMemberMemo()
    {
        if (Name) Forget();
    }
    // Lets go of the name: nothing is remembered.
    void Forget();

    GASStringNode* Name = nullptr;
    const GASMember* Member = nullptr;
    uint64_t Stamp = 0;
    bool Exact = false;
};

// A name looked up by its lower-case form: every letter-case variant shares
// the case-insensitive hash, so they all sit in one chain.
struct GASLowerNameKey {
    uint32_t Hash;
    const GASStringNode* Lower;
};

// The string hash keeps in its low five bits only the XOR of the
// characters' (each step multiplies by 33), so names whose characters cancel
// there ("constructor" and "__constructor__") would share a slot in every
// table of up to 32; folding the next byte in brings the multiplication's
// carries to the slot index.
struct GASMemberHash {
    static size_t Mix(uint32_t h) { return h ^ (h >> 8); }
    size_t operator()(const GASMemberEntry& e) const { return Mix(e.Name.GetHash()); }
    size_t operator()(const GASString& s) const { return Mix(s.GetHash()); }
    size_t operator()(const GASLowerNameKey& k) const { return Mix(k.Hash); }
};
struct GASMemberEqual {
    bool operator()(const GASMemberEntry& a, const GASMemberEntry& b) const { return a.Name == b.Name; }
    bool operator()(const GASMemberEntry& a, const GASString& s) const { return a.Name == s; }
    bool operator()(const GASMemberEntry& a, const GASLowerNameKey& k) const
    {
        return a.Name.GetLowercaseNode() == k.Lower;
    }
};
// Tables come from the heap that holds their object (the global heap for an
// object outside every heap, such as one on the stack).
// An object made with its first table in its own block lends that storage,
// which goes with the object's block.
struct GASObjectHeapAlloc {
    GASObjectHeapAlloc() = default;
    // A copy lends nothing: the storage is the original's.
    GASObjectHeapAlloc(const GASObjectHeapAlloc&) {}
    GASObjectHeapAlloc& operator=(const GASObjectHeapAlloc&) { return *this; }
    void* Alloc(const void* owner, size_t size) const;
    void Lend(void* storage) { pLent = storage; }
    bool KeepsTable(const void* table) const { return table == pLent; }
    void* pLent = nullptr;
};
using GASMemberTable = GHashSetBase<GASMemberEntry, GASMemberHash, GASMemberEqual, GASObjectHeapAlloc>;

// What scripts can hold members on: script objects, prototypes, functions
// and script characters.
class GASObjectInterface {
public:
    // Codes 2 to 5 are script characters, 6 to 42 script objects.
    enum ObjectType {
        Object_Unknown = 0,
        Object_BaseCharacter = 1,
        Object_Sprite = 2,
        Object_Button = 3,
        Object_TextField = 4,
        // A shape placed with a name: scripts reach it, it has no class.
        Object_NamedShape = 5,
        Object_ASObject = 6,
        Object_Object = 6,
        Object_Array = 7,
        Object_String = 8,
        Object_Number = 9,
        Object_Boolean = 10,
        Object_MovieClipObject = 11,
        Object_ButtonASObject = 12,
        Object_TextFieldASObject = 13,
        Object_Matrix = 15,
        Object_Point = 16,
        Object_Rectangle = 17,
        Object_ColorTransform = 18,
        Object_Transform = 20,
        Object_Color = 21,
        Object_Key = 22,
        Object_Function = 23,
        Object_Stage = 24,
        Object_MovieClipLoader = 25,
        Object_BitmapData = 26,
        Object_LoadVars = 27,
        Object_TextFormat = 30,
        Object_StyleSheet = 31,
        Object_Sound = 32,
        Object_Date = 35,
        Object_AsBroadcaster = 36,
        Object_BitmapFilter = 37,
        Object_DropShadowFilter = 38,
        Object_GlowFilter = 39,
        Object_BlurFilter = 40,
        Object_TextSnapshot = 41,
        Object_SharedObject = 42,
    };

    // Visit flags of VisitMembers.
    enum : unsigned {
        VisitMember_Prototype = 0x01,   // go on along the prototype chain
        VisitMember_ChildClips = 0x02,  // sprites: also child characters
        VisitMember_DontEnum = 0x04,    // include hidden members
        VisitMember_NamesOnly = 0x08,   // do not compute Unset members
    };

    class MemberVisitor {
    public:
        virtual ~MemberVisitor() = default;
        virtual void Visit(const GASString& name, const GASValue& value, uint8_t flags) = 0;
    };

    virtual ~GASObjectInterface() = default;

    virtual const char* GetTextValue(GASEnvironment*) const { return nullptr; }
    virtual ObjectType GetObjectType() const { return Object_Unknown; }
    virtual bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                           const GASPropFlags& flags = GASPropFlags()) = 0;
    virtual bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) = 0;
    virtual bool FindMember(GASStringContext* sc, const GASString& name, GASMember* out) = 0;
    virtual bool DeleteMember(GASStringContext* sc, const GASString& name) = 0;
    virtual bool SetMemberFlags(GASStringContext* sc, const GASString& name, uint16_t flags) = 0;
    virtual void VisitMembers(GASStringContext* sc, MemberVisitor* visitor, unsigned visitFlags,
                              const GASObjectInterface* instance = nullptr) const = 0;
    virtual bool HasMember(GASStringContext* sc, const GASString& name, bool includePrototypes) = 0;
    virtual bool SetMemberRaw(GASStringContext* sc, const GASString& name, const GASValue& value,
                              const GASPropFlags& flags = GASPropFlags()) = 0;
    virtual bool GetMemberRaw(GASStringContext* sc, const GASString& name, GASValue* out) = 0;
    virtual GASFunctionRef ToFunction() { return GASFunctionRef(); }
    virtual void Set__proto__(GASStringContext* sc, GASObject* prototype) = 0;
    virtual GASFunctionRef Get__constructor__(GASStringContext* sc);
    virtual bool IsSuper() const { return false; }
    virtual bool IsBuiltinPrototype() const { return false; }
    virtual void AddInterface(GASStringContext*, int, GASFunctionObject*) {}
    virtual bool InstanceOf(GASEnvironment*, const GASObject*, bool) const { return false; }
    virtual bool Watch(GASStringContext*, const GASString&, const GASFunctionRef&, const GASValue&) { return false; }
    virtual bool Unwatch(GASStringContext*, const GASString&) { return false; }
    // Script characters answer themselves.
    virtual GMvASCharacter* ToASCharacter() { return nullptr; }

    // One virtual call each: values are converted through these on every call.
    bool IsASCharacter() const
    {
        const ObjectType t = GetObjectType();
        return t >= Object_Sprite && t <= 5;
    }
    bool IsASObject() const
    {
        const ObjectType t = GetObjectType();
        return t >= Object_ASObject && t <= Object_SharedObject;
    }
    // The script object, for codes 6 to 42.
    GASObject* ToASObject();
    const GASObject* ToASObject() const;
    // The first object of the chain (this one included) that holds the name
    // itself, exact comparison; script objects only.
    GASObject* FindOwner(GASStringContext* sc, const GASString& name);

    // Forms that take a C text, interned as a constant of the context.
    bool GetConstMemberRaw(GASStringContext* sc, const char* name, GASValue* out);
    bool SetConstMemberRaw(GASStringContext* sc, const char* name, const GASValue& value,
                           const GASPropFlags& flags = GASPropFlags());
    bool GetMemberRaw(GASStringContext* sc, const char* name, GASValue* out)
    {
        return GetConstMemberRaw(sc, name, out);
    }
    bool SetMemberRaw(GASStringContext* sc, const char* name, const GASValue& value,
                      const GASPropFlags& flags = GASPropFlags())
    {
        return SetConstMemberRaw(sc, name, value, flags);
    }
    bool GetMember(GASEnvironment* env, const char* name, GASValue* out);
    void Set__constructor__(GASStringContext* sc, const GASFunctionRefBase& ctor);
};

// The variables of one call of a script function, the frame of the call it
// is nested in, and what the call was made with (for DefineFunction code,
// which builds "arguments" and super from it on demand). The variables are
// a short list searched in order: a call defines few.
class GASLocalFrame : public GASRefCountBase<GASLocalFrame> {
public:
    explicit GASLocalFrame(GASRefCountCollector* collector = nullptr) : GASRefCountBase<GASLocalFrame>(collector) {}
    ~GASLocalFrame() override;
    GASLocalFrame(const GASLocalFrame&) = delete;
    GASLocalFrame& operator=(const GASLocalFrame&) = delete;

    // The variable's slot; null when the frame has none of that name. Names
    // compare by the context's rule (without case below version 7).
    GASValue* FindVariable(const GASStringContext* sc, const GASString& name)
    {
        // Inline: every name lookup asks each frame, most of them empty.
        return Variables.empty() && !CallSlots ? nullptr : FindOwnVariable(sc, name);
    }
    // Defines the variable or replaces its value.
    void SetVariable(const GASStringContext* sc, const GASString& name, const GASValue& value);
    // Defines a variable the frame is known not to hold: no lookup.
    void AddNewVariable(const GASString& name, const GASValue& value);
    unsigned GetVariableCount() const
    {
        return unsigned(Variables.size()) + (CallSlots & Slot_This ? 1 : 0) + (CallSlots & Slot_Super ? 1 : 0);
    }
    // A call's this and super in slots of their own, ahead of every other
    // variable: the frame must hold no variable yet. Lookups find them as
    // variables; they go at Clear, or into the variables at MoveCallSlots.
    // A lent value's references are the call's, which holds them while it
    // runs: the slot takes its own only when a lookup finds it.
    void SetCallThis(GASStringNode* name, const GASValue& value, bool lent)
    {
        SetCallSlot(&ThisSlot, value, lent, Slot_This, Slot_ThisLent);
        ThisName = name;
    }
    void SetCallSuper(GASStringNode* name, const GASValue& value, bool lent)
    {
        SetCallSlot(&SuperSlot, value, lent, Slot_Super, Slot_SuperLent);
        SuperName = name;
    }
    // The slots become the first variables, for a frame that outlives its call.
    void MoveCallSlots();

    GASLocalFrame* GetPrevFrame() const { return pPrevFrame; }
    void SetPrevFrame(GASLocalFrame* frame);
    // Back to a new frame's state: no variables, no previous frame, no call data.
    void Clear();
    // The same for a frame that holds nothing but lent call slots, the
    // common end of a call; false, nothing changed, for any other frame.
    bool ClearLentSlotsOnly()
    {
        // Each lent bit sits two places above its slot's bit.
        if ((CallSlots & (Slot_This | Slot_Super)) != (CallSlots >> 2) || !Variables.empty() || pPrevFrame ||
            !Callee.IsUndefined() || !Caller.IsUndefined())
            return false;
        // Forgotten, not released: the references were the call's.
        new (&ThisSlot) GASValue();
        new (&SuperSlot) GASValue();
        CallSlots = 0;
        ClearCallData();
        return true;
    }
    // In that state already.
    bool IsEmpty() const
    {
        return Variables.empty() && !CallSlots && !pPrevFrame && Callee.IsUndefined() && Caller.IsUndefined() &&
               !SuperThis && !pCallEnv && !NArgs && !FirstArgBottomIndex;
    }

    // The call's data: valid only while the call runs, and cleared when it
    // ends, since neither the this object nor the calling environment is held.
    void ClearCallData()
    {
        SuperThis = nullptr;
        pCallEnv = nullptr;
        NArgs = 0;
        FirstArgBottomIndex = 0;
    }
    GASObjectInterface* SuperThis = nullptr;  // not held
    GASEnvironment* pCallEnv = nullptr;       // not held
    int NArgs = 0;
    int FirstArgBottomIndex = 0;
    GASValue Callee;
    GASValue Caller;

    void ExecuteForEachChild_GC(GRefCountGCVisitor& visitor) const override;
    void Finalize_GC() override;

private:
    GASValue* FindOwnVariable(const GASStringContext* sc, const GASString& name);
    struct Variable {
        // Built in place: a copy would count the name and value twice more.
        Variable(const GASString& name, const GASValue& value) : Name(name), Value(value) {}
        GASString Name;
        GASValue Value;
    };
    std::vector<Variable> Variables;
    GASLocalFrame* pPrevFrame = nullptr;  // counted
    enum : uint8_t { Slot_This = 1, Slot_Super = 2, Slot_ThisLent = 4, Slot_SuperLent = 8 };
    void SetCallSlot(GASValue* slot, const GASValue& value, bool lent, uint8_t bit, uint8_t lentBit)
    {
        // An unused slot is undefined: a lent value is copied in without
        // its references.
        if (lent)
            std::memcpy(static_cast<void*>(slot), &value, sizeof(GASValue));
        else
            *slot = value;
        CallSlots |= lent ? uint8_t(bit | lentBit) : bit;
    }
    // The lent slots take references of their own.
    void OwnCallSlots();
    // Back to unused, lent values forgotten rather than released.
    void ClearCallSlots();
    // Set bits of unused slots are clear; an unused slot is undefined.
    uint8_t CallSlots = 0;
    // Built-in names, used only while the call runs.
    GASStringNode* ThisName = nullptr;
    GASStringNode* SuperName = nullptr;
    GASValue ThisSlot;
    GASValue SuperSlot;
};

// A getter/setter pair that a Property value refers to.
class GASValueProperty : public GASRefCountBase<GASValueProperty> {
public:
    GASValueProperty(const GASFunctionRef& getter, const GASFunctionRef& setter,
                     GASRefCountCollector* collector = nullptr)
        : GASRefCountBase<GASValueProperty>(collector), GetterMethod(getter), SetterMethod(setter)
    {
    }
    void ExecuteForEachChild_GC(GRefCountGCVisitor& visitor) const override;
    // The collector has released both methods: forget them.
    void Finalize_GC() override;

    GASFunctionRef GetterMethod;
    GASFunctionRef SetterMethod;
    // What the member held before the pair replaced it: a watcher's old value.
    GASValue Previous;
    // The value a cut accessor recursion gives: the last one stored from
    // outside the pair's own calls, or while the pair stands as a slot.
    GASValue Stored;
    // Accessor calls of this property now running, one inside another.
    uint8_t Nesting = 0;
    // Above 0 while the member's watcher runs at its deepest: the pair
    // then reads and stores Stored without calling either method.
    uint8_t SlotDepth = 0;
};

// The collector's traversal as an object sees it: one call per collected
// child it holds a counted reference to.
class GASChildVisitor_GC {
public:
    virtual ~GASChildVisitor_GC() = default;
    virtual void Visit(GASObject* child) = 0;
    virtual void Visit(GASLocalFrame* child) = 0;
    virtual void Visit(GASValueProperty* child) = 0;
};

// Prototype walks of lookups that recurse through computed members (a
// prototype answering "__constructor__" from its own chain) count their
// depth here, so that a chain linked into a cycle ends.
inline thread_local int GASObjectLookupDepth = 0;

// The script object: named members with flags in the kernel hash set, a
// prototype link, a resolve handler. It takes the collector of its global
// context; made without one it is plainly counted.
class GASObject : public GASRefCountBase<GASObject>, public GASObjectInterface {
public:
    // Longest prototype chain a lookup follows: a script can link a chain
    // into a cycle, which must not hang or overflow the stack.
    static constexpr int MaxPrototypeChain = 256;
    // What one new object costs a running script's budget, in bytes: the
    // object and its first member table.
    static constexpr unsigned ScriptObjectBytes = 256;

    GASObject() : GASRefCountBase<GASObject>(nullptr) {}
    explicit GASObject(GASRefCountCollector* collector) : GASRefCountBase<GASObject>(collector) {}
    // With the collector of the context's global context.
    explicit GASObject(GASStringContext* sc);
    // With the Object prototype of the environment's global context.
    explicit GASObject(GASEnvironment* env);
    GASObject(GASStringContext* sc, GASObject* prototype);
    // The same with storage for the first member table (see NewWithTable).
    GASObject(GASStringContext* sc, GASObject* prototype, void* firstTable);
    // A plain object of the second form, made on heap with its first member
    // table in the object's own block: one allocation rather than two.
    static GASObject* NewWithTable(GMemoryHeap* heap, GASStringContext* sc, GASObject* prototype);
    ~GASObject() override;
    GASObject(const GASObject&) = delete;
    GASObject& operator=(const GASObject&) = delete;

    using GASObjectInterface::GetMember;
    using GASObjectInterface::GetMemberRaw;
    using GASObjectInterface::SetMemberRaw;

    ObjectType GetObjectType() const override { return Object_Object; }
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                   const GASPropFlags& flags = GASPropFlags()) override;
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override;
    bool FindMember(GASStringContext* sc, const GASString& name, GASMember* out) override;
    bool DeleteMember(GASStringContext* sc, const GASString& name) override;
    bool SetMemberFlags(GASStringContext* sc, const GASString& name, uint16_t flags) override;
    void VisitMembers(GASStringContext* sc, MemberVisitor* visitor, unsigned visitFlags,
                      const GASObjectInterface* instance = nullptr) const override;
    bool HasMember(GASStringContext* sc, const GASString& name, bool includePrototypes) override;
    bool SetMemberRaw(GASStringContext* sc, const GASString& name, const GASValue& value,
                      const GASPropFlags& flags = GASPropFlags()) override;
    bool GetMemberRaw(GASStringContext* sc, const GASString& name, GASValue* out) override;
    void Set__proto__(GASStringContext* sc, GASObject* prototype) override;
    bool InstanceOf(GASEnvironment* env, const GASObject* prototype, bool includeInterfaces) const override;
    virtual bool DoesImplement(GASEnvironment*, const GASObject* prototype) const { return this == prototype; }
    virtual void SetValue(GASEnvironment*, const GASValue&) {}
    virtual GASValue GetValue() const { return GASValue(); }
    // The character whose script object this is (none for a plain object).
    virtual GMvASCharacter* GetASCharacter() { return nullptr; }
    virtual const GMvASCharacter* GetASCharacter() const { return nullptr; }
    virtual void CheckAndResetCtorRef(GASFunctionObject*) {}

    // The state a built-in class's constructor gave a plain object through
    // super(): an instance of that class whose value or elements the object
    // answers with and native methods work on. Null for every other object.
    GASObject* GetNativePart() const { return pNativePart; }
    // Holds part (counted) in place of an earlier one.
    void SetNativePart(GASObject* part);
    // Whether a native instance computes the member rather than keeps it
    // (an array's elements and length, a text's length): the plain object
    // that holds it as its part leaves reads, stores and deletes of such
    // names to it.
    virtual bool IsNativeMemberName(const GASStringContext*, const GASString&) const { return false; }

    // Watchpoints: a callback per member name that sees every ordinary
    // assignment of it and decides the value stored.
    struct Watchpoint {
        GASFunctionRef Callback;
        GASValue UserData;
        // Calls of the callback now running, one inside the other.
        uint8_t Nesting = 0;
    };
    bool Watch(GASStringContext* sc, const GASString& name, const GASFunctionRef& callback,
               const GASValue& userData) override;
    bool Unwatch(GASStringContext* sc, const GASString& name) override;
    // Calls the name's callback with (name, old, new, user data); false when
    // the name has none. result receives what the callback returned.
    // accessor: the member is a getter/setter pair (given when it is), which
    // the watcher at its deepest sees as a plain slot.
    bool InvokeWatchpoint(GASEnvironment* env, const GASString& name, const GASValue& newValue, GASValue* result,
                          GASValueProperty* accessor = nullptr);
    bool HasWatchpoints() const { return pWatchpoints != nullptr; }

    // A member a new object is known not to hold yet, stored without a
    // lookup; not for the names with rules of their own ("__proto__",
    // "__resolve", "onEnterFrame"). Inline: the common store ends here.
    __attribute__((always_inline)) bool AddNewMember(const GASString& name, const GASValue& value,
                                                     const GASPropFlags& flags)
    {
        if (value.IsProperty()) ArePropertiesSet = true;
        return Members.AddBuilt(
            name, [&]() __attribute__((always_inline)) {
                return GASMemberEntry{name, GASMember{value, flags, NextOrder()}};
            });
    }
    // The same with a function value, made in the table's slot (inline
    // below, where the function's type is complete).
    bool AddNewMember(const GASString& name, const GASFunctionRefBase& function, const GASPropFlags& flags);

    // The prototype link (no reference added).
    GASObject* Get__proto__() const { return pProto; }
    // Unchanged while no member is added, stored, deleted or reflagged and
    // the link stays: what was read from the table still holds.
    uint64_t GetMemberStamp() const { return ChangeStamp; }
    // For state a derived type keeps beside the table that readers take as
    // part of it.
    void NoteMembersChanged() { ++ChangeStamp; }
    // Moves the stamp, once, onto a range of its own that no other object's
    // stamps reach (they start at 0): a memo that keeps this object's address
    // with its stamp is then never fooled by another object made later at
    // that address. To memos that hold the old stamp it is a change.
    void SetStampApart();
    static constexpr uint64_t StampRange = uint64_t(1) << 32;
    // The built-in class's prototype, the class made on first use; null
    // when it has none. No reference is added.
    static GASObject* GetPrototype(GASGlobalContext* gc, GASBuiltinType classId);
    const GASFunctionRef& GetResolveHandler() const { return ResolveHandler; }
    bool HasPropertyMembers() const { return ArePropertiesSet; }
    // Whether name is the built-in name, exactly or by the context's
    // comparison mode (texts compared when there is no global context).
    // Inline (with the global context): the interned node answers most.
    static inline bool IsBuiltinName(const GASStringContext* sc, const GASString& name, GASBuiltinType type,
                                     bool exact);
    // The name's own member by the context's comparison mode, as
    // FindMember finds it; null when there is none.
    const GASMember* FindOwnMember(const GASStringContext* sc, const GASString& name) const
    {
        const GASMemberEntry* e = FindOwnEntry(sc, name);
        return e ? &e->Member : nullptr;
    }
    // The same through memo, which this object keeps: a repeated look-up of
    // one name answers from it while the members are unchanged.
    const GASMember* FindOwnMember(GASOwnMemberMemo& memo, const GASStringContext* sc, const GASString& name) const
    {
        const bool exact = !sc || sc->IsCaseSensitive();
        if (memo.Name == name.GetNode() && memo.Stamp == ChangeStamp && memo.Exact == exact) return memo.Member;
        return FindOwnMemberToMemo(memo, sc, name, exact);
    }

    // The collector of the context's global context; null without one.
    static GASRefCountCollector* GetCollectorOf(const GASStringContext* sc);

    // Collector hooks: every collected child (member values in slot order,
    // the resolve handler's function and frame, the prototype last). The
    // collector's walk goes through the typed one.
    void ExecuteForEachChild_GC(GRefCountGCVisitor& visitor) const override;
    virtual void ExecuteForEachChild_GC(GASChildVisitor_GC& visitor) const;
    // Frees the tables; collected references are forgotten, not released:
    // the collector has released them before it finalises.
    void Finalize_GC() override;
    // A plain object releases and frees each member in one pass.
    void ReleaseChildrenAndFinalize_GC() override;
    // Without a collector run: releases the collected children, then
    // finalises, as the collector does for a garbage object. Teardown of
    // tables that may hold cycles.
    void DropReferences_GC();

protected:
    // The own entry of the name by the context's comparison mode. Inline:
    // every member access asks it, nearly always with exact names.
    GASMemberEntry* FindOwnEntry(const GASStringContext* sc, const GASString& name)
    {
        if (Members.IsEmpty()) return nullptr;
        if (!sc || sc->IsCaseSensitive()) return Members.Get(name);
        return FindOwnEntryNoCase(name);
    }
    GASMemberEntry* FindOwnEntryNoCase(const GASString& name);
    __attribute__((noinline)) const GASMember* FindOwnMemberToMemo(GASOwnMemberMemo& memo, const GASStringContext* sc,
                                                                   const GASString& name, bool exact) const;
    const GASMemberEntry* FindOwnEntry(const GASStringContext* sc, const GASString& name) const
    {
        return const_cast<GASObject*>(this)->FindOwnEntry(sc, name);
    }
    // Members a derived type keeps outside the table, each with its place
    // in the member order (see GASMember::Order).
    struct OrderedRow {
        GASString Name;
        GASValue Value;
        uint32_t Order;
    };
    // The own members only, for VisitMembers; extra rows are listed among
    // them by their order.
    void VisitOwnMembers(GASStringContext* sc, MemberVisitor* visitor, unsigned visitFlags,
                         const GASObjectInterface* instance, std::vector<OrderedRow>* extra = nullptr) const;
    // VisitMembers with such rows among the own members.
    void VisitMembersWith(GASStringContext* sc, MemberVisitor* visitor, unsigned visitFlags,
                          const GASObjectInterface* instance, std::vector<OrderedRow>* extra) const;
    // The rules of the special names on assignment: the link, the handler,
    // the advance list. True when the name's slot keeps the unset
    // placeholder rather than the value.
    bool ApplySpecialName(GASStringContext* sc, GASEnvironment* env, const GASString& name, const GASValue& value);
    // False for a name none of those can be: they all start with '_' or
    // 'o' in any letter case, so one test passes most names by.
    static bool MayBeSpecialName(const GASString& name)
    {
        const char first = name.ToCStr()[0];
        return first == '_' || first == 'o' || first == 'O';
    }
    // The rest of SetMember: setters, read-only members, watchpoints, the
    // special names; own is the name's own entry (null for none).
    __attribute__((noinline)) bool SetMemberSlow(GASEnvironment* env, GASStringContext* sc, const GASString& name,
                                                 const GASValue& value, const GASPropFlags& flags,
                                                 GASMemberEntry* own);
    // The raw store after the special names' rules; absent: the caller has
    // just found no own member of the name.
    bool StoreMemberRaw(GASStringContext* sc, const GASString& name, const GASValue& value, const GASPropFlags& flags,
                        bool absent);
    // The prototype link of a new object, with its "__proto__" placeholder.
    void LinkNew(GASStringContext* sc, GASObject* prototype);
    // A store of value under name keeps the value as the member: a
    // "__proto__" that names no object.
    static bool KeepsProtoValue(const GASStringContext* sc, const GASString& name, const GASValue& value);
    // The rest of IsBuiltinName: letter-case variants, no global context.
    static bool IsBuiltinNameSlow(const GASStringContext* sc, const GASString& name, GASBuiltinType type, bool exact);

    struct WatchpointEntry {
        GASString Name;
        Watchpoint Point;
    };
    // Entries in the order they were made, found by name through the maps:
    // a store to a watched object finds its entry without walking the
    // others, however many names it watches.
    // Its storage comes from the object's heap, so that the movie's memory
    // limit counts watching many names.
    template <class T>
    struct WatchAllocator {
        using value_type = T;
        GMemoryHeap* pHeap;
        explicit WatchAllocator(GMemoryHeap* heap) : pHeap(heap) {}
        template <class U>
        WatchAllocator(const WatchAllocator<U>& other) : pHeap(other.pHeap)
        {
        }
        T* allocate(size_t n)
        {
            void* p = n <= 0xFFFFFFFFu / sizeof(T) ? pHeap->Alloc(unsigned(n * sizeof(T))) : nullptr;
            if (!p) throw std::bad_alloc();
            return static_cast<T*>(p);
        }
        void deallocate(T* p, size_t) { GMemoryHeap::Free(p); }
        template <class U>
        bool operator==(const WatchAllocator<U>& other) const
        {
            return pHeap == other.pHeap;
        }
    };
    using WatchIndex = std::unordered_map<const GASStringNode*, size_t, std::hash<const GASStringNode*>,
                                          std::equal_to<const GASStringNode*>,
                                          WatchAllocator<std::pair<const GASStringNode* const, size_t>>>;
    struct WatchpointTable {
        explicit WatchpointTable(GMemoryHeap* heap)
            : Entries(WatchAllocator<WatchpointEntry>(heap)), ByName(0, std::hash<const GASStringNode*>(),
                                                                     std::equal_to<const GASStringNode*>(),
                                                                     WatchIndex::allocator_type(heap)),
              ByLowercase(0, std::hash<const GASStringNode*>(), std::equal_to<const GASStringNode*>(),
                          WatchIndex::allocator_type(heap))
        {
        }
        std::vector<WatchpointEntry, WatchAllocator<WatchpointEntry>> Entries;
        WatchIndex ByName;
        // By lower-case form: the first entry of that form.
        WatchIndex ByLowercase;
        void Index(size_t i);
        void Reindex();
    };
    WatchpointEntry* FindWatchpoint(const GASStringContext* sc, const GASString& name);
    void FreeWatchpoints(bool forget);

    GASMemberTable Members;
    GASFunctionRef ResolveHandler;
    // Made by the first Watch, freed by the last Unwatch.
    WatchpointTable* pWatchpoints = nullptr;
    GASObject* pProto = nullptr;  // counted
    GASObject* pNativePart = nullptr;  // counted
    bool ArePropertiesSet = false;
    // "__resolve" holds an object that is no function: no handler answers.
    bool ResolveBlocked = false;
    // The Order of the newest member.
    uint32_t MemberStamp = 0;
    // Grows with every change of the members and of the link: equal stamps
    // mean an unchanged table. Memos keep pointers into the table, so it is
    // wide enough never to come round again.
    uint64_t ChangeStamp = 0;
    // An added member's Order, which is a change too.
    uint32_t NextOrder()
    {
        ++ChangeStamp;
        return ++MemberStamp;
    }
    // An element's Order, for a type that keeps elements beside the table:
    // no change of the table, whose readers never read an element.
    uint32_t NextElementOrder() { return ++MemberStamp; }
};

inline GASObject* GASObjectInterface::ToASObject()
{
    return IsASObject() ? static_cast<GASObject*>(this) : nullptr;
}
inline const GASObject* GASObjectInterface::ToASObject() const
{
    return IsASObject() ? static_cast<const GASObject*>(this) : nullptr;
}

// The call record of a native method: the result, this, the environment and
// where the arguments stand on its stack (at descending indices from the
// first).
class GASFnCall {
public:
    // Inline and without counted members: every call makes one.
    GASFnCall(GASValue* result, GASObjectInterface* thisPtr, GASEnvironment* env, int nargs, int firstArgBottomIndex)
        : Result(result), ThisPtr(thisPtr), Env(env), NArgs(nargs), FirstArgBottomIndex(firstArgBottomIndex)
    {
    }
    // Not copied: ThisFunction may point into the GASValueFnCall that holds
    // it, which a copy would outlive. A forwarded call is made afresh.
    GASFnCall(const GASFnCall&) = delete;
    GASFnCall& operator=(const GASFnCall&) = delete;

    // The stack slot of argument i; null when it lies above the stack's top
    // or below its bottom. i is not checked against the count.
    GASValue* Arg(int i) const;  // inline below the environment
    // Whether this is given and of the object type.
    bool CheckThisPtr(unsigned objectType) const;
    // This as a native object of the type: an instance of that class, or
    // the native part of a plain object; null for anything else.
    GASObject* ThisAs(unsigned objectType) const;
    // The native object a built-in class's constructor fills, of the type:
    // the instance new made, or, for super() on a script object, that
    // object when it is of the class already, else the native part make
    // gives it (a plain object only). Null: a call as a function. face
    // (optional) receives the object scripts see.
    GASObject* ConstructedThis(unsigned objectType, GASObject* (*make)(GASEnvironment*),
                               GASObject** face = nullptr) const;
    void ThisPtrError(const char* className, const char* = nullptr, int = 0) const;
    bool IsVerboseAction() const;
    bool IsVerboseActionErrors() const;
    GMvLog* GetLog() const;

    GASValue* Result;
    GASObjectInterface* ThisPtr;
    // The function itself when this is a function value (a function called
    // as an object), held by the GASValueFnCall that points here; null
    // otherwise.
    const GASFunctionRefBase* ThisFunction = nullptr;
    GASEnvironment* Env;
    int NArgs;
    int FirstArgBottomIndex;
};

// A call whose this is given as a value: its object interface, and the
// function itself when the value is a function (or a function name), which
// the call holds to its end.
class GASValueFnCall : public GASFnCall {
public:
    GASValueFnCall(GASValue* result, const GASValue& thisValue, GASEnvironment* env, int nargs,
                   int firstArgBottomIndex);
    GASValueFnCall(const GASValueFnCall&) = delete;
    GASValueFnCall& operator=(const GASValueFnCall&) = delete;

private:
    GASFunctionRef HeldThisFunction;
};

// Every function scripts can call: native, defined in byte code or by the
// host. Invoke runs it with the frame it was defined in (the function
// reference's) and, for method calls, the method's name.
class GASFunctionObject : public GASObject {
public:
    GASFunctionObject() = default;
    explicit GASFunctionObject(GASRefCountCollector* collector) : GASObject(collector) {}
    // Linked to Object.prototype.
    explicit GASFunctionObject(GASEnvironment* env) : GASObject(env) {}
    // No prototype link.
    explicit GASFunctionObject(GASStringContext* sc) : GASObject(sc) {}

    using GASObject::GetPrototype;
    ObjectType GetObjectType() const override { return Object_Function; }

    // The environment the function runs in; target receives the character
    // that environment belongs to (held; may be null).
    virtual GASEnvironment* GetEnvironment(const GASFnCall& fn, GPtr<GMvASCharacter>* target) = 0;
    virtual void Invoke(const GASFnCall& fn, GASLocalFrame* frame, const char* methodName) = 0;
    // Without a frame: callers that do not hold the function's reference.
    void Invoke(const GASFnCall& fn) { Invoke(fn, nullptr, nullptr); }
    virtual bool IsNull() const = 0;
    virtual bool IsEqual(const GASFunctionObject& other) const = 0;
    // A GASCFunctionObject: a field, as IsAsFunction, for the interpreter's
    // method calls, which call its native function without Invoke.
    bool IsCFunction() const { return CFunction; }
    // A byte-code function (GASAsFunctionObject). Every call by the
    // interpreter asks: a field, not a virtual call.
    bool IsAsFunction() const { return AsFunction; }
    // The object a derived class's constructor starts from; null: a plain object.
    virtual GASObject* CreateNewObject(GASEnvironment*) { return nullptr; }
    // The function as a value holds it: the function, no frame.
    GASFunctionRef ToFunction() override { return GASFunctionRef(this); }
    // -1: any number.
    virtual int GetNumArgs() const = 0;

    // The member "prototype" as an object; null when missing.
    GASObject* GetPrototype(GASStringContext* sc);

    void SetPrototype(GASStringContext* sc, GASObject* prototype);
    // Links the function to prototype and copies prototype's constructor
    // as the hidden member "constructor".
    void SetProtoAndCtor(GASStringContext* sc, GASObject* prototype);

protected:
    bool AsFunction = false;
    bool CFunction = false;
    // A built-in class's constructor that super() runs with the super
    // object as this (see GASFnCall::ConstructedThis) rather than the
    // object it stands for, as native methods are.
    bool ConstructsOnSuper = false;
};

// A new object's function members (the constructor's links on every new)
// take their counts inline, as GASValue(function) would.
inline bool GASObject::AddNewMember(const GASString& name, const GASFunctionRefBase& function,
                                    const GASPropFlags& flags)
{
    return Members.AddBuilt(name, [&] {
        const uint8_t internal = function.Flags & GASFunctionRefBase::FuncRef_Internal;
        if (function.Function) function.Function->AddRef();
        if (function.pLocalFrame && !internal) function.pLocalFrame->AddRef();
        return GASMemberEntry{
            name, GASMember{GASValue::AdoptFunction({function.Function, function.pLocalFrame, internal}), flags,
                            NextOrder()}};
    });
}

// A function backed by a native function (possibly none: then calling it
// does nothing).
class GASCFunctionObject : public GASFunctionObject {
public:
    explicit GASCFunctionObject(GASCFunctionPtr function, GASRefCountCollector* collector = nullptr)
        : GASFunctionObject(collector), Function(function)
    {
        CFunction = true;
    }
    // No function, no collector, no prototype link.
    explicit GASCFunctionObject(std::nullptr_t) : GASFunctionObject(static_cast<GASRefCountCollector*>(nullptr))
    {
        CFunction = true;
    }
    // Linked to the Function prototype of the context's global context.
    GASCFunctionObject(GASStringContext* sc, GASCFunctionPtr function);
    GASCFunctionObject(GASStringContext* sc, GASObject* prototype, GASCFunctionPtr function);
    // No function; linked to Object.prototype.
    explicit GASCFunctionObject(GASEnvironment* env) : GASFunctionObject(env) { CFunction = true; }
    // No function, no prototype link.
    explicit GASCFunctionObject(GASStringContext* sc) : GASFunctionObject(sc) { CFunction = true; }

    using GASFunctionObject::Invoke;
    GASEnvironment* GetEnvironment(const GASFnCall& fn, GPtr<GMvASCharacter>* target) override;
    // Final: the interpreter calls the native function of a method found
    // through a call site without it.
    void Invoke(const GASFnCall& fn, GASLocalFrame* frame, const char* methodName) final;
    bool IsNull() const override { return Function == nullptr; }
    bool IsEqual(const GASFunctionObject& other) const override;
    int GetNumArgs() const override { return -1; }
    GASCFunctionPtr GetFunction() const { return Function; }

private:
    GASCFunctionPtr Function = nullptr;
};

// A script function made of a C++ callable: for harnesses that drive the
// script machine from C++. Movies get host functions through the root's
// CreateFunction, which converts values for the host's handler.
class GASHostFunctionObject : public GASFunctionObject {
public:
    explicit GASHostFunctionObject(std::function<void(const GASFnCall&)> function,
                                   GASRefCountCollector* collector = nullptr)
        : GASFunctionObject(collector), Function(std::move(function))
    {
    }
    using GASFunctionObject::Invoke;
    GASEnvironment* GetEnvironment(const GASFnCall& fn, GPtr<GMvASCharacter>* target) override;
    void Invoke(const GASFnCall& fn, GASLocalFrame*, const char*) override
    {
        if (Function) Function(fn);
    }
    bool IsNull() const override { return !Function; }
    bool IsEqual(const GASFunctionObject& other) const override { return this == &other; }
    int GetNumArgs() const override { return -1; }
    // A script function: its instances start as plain objects.
    GASObject* CreateNewObject(GASEnvironment* env) override;

private:
    std::function<void(const GASFnCall&)> Function;
};

// The global context comes last: it derives objects declared above.
#include "movieplayer/script/as_global_context.h"
