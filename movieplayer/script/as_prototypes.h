#pragma once

// Built-in prototypes: a class's instance type with a mix-in that links the
// class's constructor, lists the interfaces the class implements and fills
// the prototype with native methods. "constructor" is answered from the link
// rather than stored.

#include <type_traits>
#include <utility>

#include "movieplayer/script/as_environment.h"

// One row of a method table; tables end with a row whose name is null.
struct GASNameFunction {
    const char* Name;
    GASCFunctionPtr Function;

    // A native function object per row, on the Function prototype, set on
    // obj with flags.
    static void AddConstMembers(GASObjectInterface* obj, GASStringContext* sc, const GASNameFunction* table,
                                unsigned char flags);
};

class GASPrototypeBase {
public:
    GASPrototypeBase() = default;
    virtual ~GASPrototypeBase();
    GASPrototypeBase(const GASPrototypeBase&) = delete;
    GASPrototypeBase& operator=(const GASPrototypeBase&) = delete;

    // Links the prototype p and its constructor both ways.
    void Init(GASObject* p, GASStringContext* sc, const GASFunctionRef& constructor);
    // The constructor link, and the hidden "constructor" placeholder on p.
    bool SetConstructor(GASObject* p, GASStringContext* sc, const GASValue& constructor);
    // A native function object per row, with the Function prototype.
    static void InitFunctionMembers(GASObject* target, GASStringContext* sc, const GASNameFunction* table,
                                    const GASPropFlags& flags);
    // "constructor" (dunderName false) or "__constructor__" of p.
    bool GetMemberRawConstructor(GASObject* p, GASStringContext* sc, const GASString& name, GASValue* out,
                                 bool dunderName);
    // What "constructor" (name, the built-in) reads as on prototype, found
    // in place while the chain holds Object class prototypes: *value the
    // stored member, or *linked the class's constructor link; both null for
    // undefined. False when another kind of object, or a chain too long,
    // would answer: a read of the member then decides.
    // Defined inline in as_object_proto.h: its type test needs GASObjectProto, a class built on this one.
    static inline bool PeekConstructor(GASObject* prototype, GASStringContext* sc, const GASString& name,
                                       const GASValue** value, GASFunctionObject** linked);
    // With a null constructor and no list yet: sizes the list to index
    // entries. Otherwise sets entry index from the constructor's "prototype".
    GASPrototypeBase* AddInterface(GASStringContext* sc, int index, GASFunctionObject* constructor);
    bool DoesImplementInterfaces(GASEnvironment* env, const GASObject* prototype) const;

    const GASFunctionRef& GetConstructor() const { return Constructor; }
    // The own member of p (this prototype) of the name through the
    // prototype's memo, which is meant for the base class a super object
    // reads on every call ("__constructor__").
    const GASMember* FindBaseClassMember(const GASObject* p, const GASStringContext* sc, const GASString& name)
    {
        return p->FindOwnMember(BaseClassMemo, sc, name);
    }
    // -1 while the list does not exist.
    int GetInterfaceCount() const { return pInterfaces ? InterfaceCount : -1; }
    GASObject* GetInterface(int index) const
    {
        return pInterfaces && index >= 0 && index < InterfaceCount ? pInterfaces[index] : nullptr;
    }

protected:
    void VisitChildren_GC(GASChildVisitor_GC& visitor) const;
    // The collector has released the references: forget them.
    void Finalize_GC();

    GASFunctionRef Constructor;
    GASObject** pInterfaces = nullptr;  // counted entries, may be null
    int InterfaceCount = 0;

private:
    // PeekConstructor's last answer from this prototype, for its name (held)
    // and comparison mode: good while each level it read keeps the member
    // stamp it had (none while Levels is 0). new asks it for every object.
    struct ConstructorMemo {
        static constexpr unsigned MaxLevels = 4;
        GASStringNode* Name = nullptr;
        const GASValue* Value = nullptr;
        GASFunctionObject* Linked = nullptr;
        uint64_t Stamps[MaxLevels] = {};
        uint8_t Levels = 0;
        bool Exact = false;
    };
    // PeekConstructor's walk from prototype (an Object class prototype),
    // kept in its memo.
    __attribute__((noinline)) static bool FindConstructor(GASObject* prototype, GASStringContext* sc,
                                                          const GASString& name, const GASValue** value,
                                                          GASFunctionObject** linked);
    void SetMemoName(GASStringNode* name);
    ConstructorMemo Memo;
    GASOwnMemberMemo BaseClassMemo;
};

template <class T, class Environment = GASEnvironment>
class GASPrototype : public T, public GASPrototypeBase {
public:
    using FunctionDef = GASNameFunction;

    // Extra arguments go to T's constructor.
    template <class... Args>
        requires(sizeof...(Args) > 0 || !std::is_constructible_v<T, GASStringContext*>)
    GASPrototype(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor, Args&&... args)
        : T(std::forward<Args>(args)...)
    {
        this->Set__proto__(sc, prototype);
        Init(this, sc, constructor);
    }
    // A T made from the context takes its collector.
    GASPrototype(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
        requires std::is_constructible_v<T, GASStringContext*>
        : T(sc)
    {
        this->Set__proto__(sc, prototype);
        Init(this, sc, constructor);
    }

    using T::GetMember;
    using T::GetMemberRaw;

    bool GetMember(Environment* env, const GASString& name, GASValue* out) override
    {
        return GetMemberRaw(env ? env->GetSC() : nullptr, name, out);
    }
    bool GetMemberRaw(GASStringContext* sc, const GASString& name, GASValue* out) override
    {
        if (IsName(sc, name, GASBuiltin___constructor__)) return GetMemberRawConstructor(this, sc, name, out, true);
        if (IsName(sc, name, GASBuiltin_constructor)) return GetMemberRawConstructor(this, sc, name, out, false);
        return T::GetMemberRaw(sc, name, out);
    }
    bool DoesImplement(GASEnvironment* env, const GASObject* prototype) const override
    {
        return static_cast<const GASObject*>(this) == prototype || DoesImplementInterfaces(env, prototype);
    }
    void AddInterface(GASStringContext* sc, int index, GASFunctionObject* constructor) override
    {
        GASPrototypeBase::AddInterface(sc, index, constructor);
    }
    bool IsBuiltinPrototype() const override { return true; }

    using T::ExecuteForEachChild_GC;
    void ExecuteForEachChild_GC(GASChildVisitor_GC& visitor) const override
    {
        T::ExecuteForEachChild_GC(visitor);
        VisitChildren_GC(visitor);
    }
    void Finalize_GC() override
    {
        GASPrototypeBase::Finalize_GC();
        T::Finalize_GC();
    }

    void InitFunctionMembers(GASStringContext* sc, const GASNameFunction* table, const GASPropFlags& flags)
    {
        GASPrototypeBase::InitFunctionMembers(this, sc, table, flags);
    }

private:
    // The name by the context's comparison mode.
    static bool IsName(GASStringContext* sc, const GASString& name, GASBuiltinType type)
    {
        return GASObject::IsBuiltinName(sc, name, type, false);
    }
};
