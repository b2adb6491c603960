#pragma once

// super inside a method: an object that stands for the running call's this
// and forwards every member access to the prototype above the one that
// defines the running method: its members, its constructor and the
// alternative prototype a method call through super moves it to.

#include "movieplayer/script/as_environment.h"

class GASSuperObject : public GASObject {
public:
    // Collected with superProto's collector (that of sc's global context).
    // base: the prototype whose "__constructor__" super() calls (superProto
    // is the one above it).
    GASSuperObject(GASStringContext* sc, GASObject* base, GASObject* superProto, GASObjectInterface* savedThis);
    ~GASSuperObject() override;

    // Lets go of the object it stands for, so that the next call of its
    // method can take it; false, and nothing changed, when it is held
    // elsewhere or has state of its own. Inline, as Reuse: every call of a
    // constructor that calls super ends with one and starts with the other.
    bool Recycle()
    {
        if (GetRefCount() != 1 || !Members.IsEmpty() || pWatchpoints || ResolveHandler.Function ||
            ResolveHandler.pLocalFrame)
            return false;
        ResetAltProto();
        // The instance goes; the base and super prototypes stay, as the
        // next call of the method most likely stands on the same ones.
        SavedThis = nullptr;
        Replace(&pSavedThisObject, nullptr);
        return true;
    }
    // Stands for a new call, as if just made. savedThisObject: savedThis as
    // a script object (null for anything else), which the caller knows.
    void Reuse(GASObject* base, GASObject* superProto, GASObjectInterface* savedThis, GASObject* savedThisObject)
    {
        SavedThis = savedThis;
        if (pBase != base) Replace(&pBase, base);
        if (pSuperProto != superProto || Get__proto__() != superProto) ReuseProto(superProto);
        Replace(&pSavedThisObject, savedThisObject);
    }

    // The constructor super() calls for a base: its "__constructor__"
    // through the base's chain, a getter's answer included; no __resolve
    // handler is asked.
    static GASFunctionRef ConstructorOf(GASEnvironment* env, GASObject* base, GASObjectInterface* thisPtr);
    // The same read in place where the base is a class prototype (made with
    // its function or by extends) that holds a function as its own
    // "__constructor__", as most bases do: the member's reference, found
    // through the prototype's memo, which its member stamp keeps true. Null
    // where ConstructorOf reads it the long way.
    static const GASFunctionRefBase* ConstructorInPlace(GASEnvironment* env, GASObject* base);
    // The constructor super() calls, read when it is called (a getter for
    // it runs then, once per call): its base's "__constructor__", or, where
    // the base is a super object itself, that one's. A method that linked
    // its object away from the base (its prototype no longer inherits from
    // it) reaches the constructor of the object's prototype as it is now.
    // Inline: every super() asks it, mostly of an object still on its base.
    GASFunctionRef ConstructorAtCall(GASEnvironment* env) const { return ConstructorOf(env, BaseAtCall(), SavedThis); }
    // ConstructorInPlace for the base ConstructorAtCall reads: uncounted,
    // so only for a caller that holds super and whose callee holds itself
    // before it runs any code.
    const GASFunctionRefBase* ConstructorInPlaceAtCall(GASEnvironment* env) const
    {
        return ConstructorInPlace(env, BaseAtCall());
    }

    bool IsSuper() const override { return true; }
    // The object the method runs on.
    GASObjectInterface* GetSavedThis() const { return SavedThis; }
    GASObject* GetSuperProto() const { return pSuperProto; }

    // For a call super.m(): member access starts above the object that
    // holds m, until the call ends (ResetAltProto).
    void SetAltProto(GASStringContext* sc, const GASString& methodName);
    // Inline: every method call on a super object ends with it.
    void ResetAltProto()
    {
        if (pSavedProto) RestoreProto();
    }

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

    using GASObject::ExecuteForEachChild_GC;
    void ExecuteForEachChild_GC(GASChildVisitor_GC& visitor) const override;
    void Finalize_GC() override;

private:
    // Counted; raw so that the collector can take them over.
    static void Replace(GASObject** slot, GASObject* object)
    {
        if (object) object->AddRef();
        GASObject* old = *slot;
        *slot = object;
        if (old) old->Release();
    }
    void ReuseProto(GASObject* superProto);
    void RestoreProto();
    // The base for an object whose prototype is proto (not the base): the
    // base while proto inherits from it, else proto.
    GASObject* BaseAfterRelink(GASObject* proto) const;
    GASObject* BaseAtCall() const
    {
        GASObject* proto = pSavedThisObject ? pSavedThisObject->Get__proto__() : nullptr;
        return proto && proto != pBase ? BaseAfterRelink(proto) : pBase;
    }
    GASObject* pSuperProto = nullptr;
    GASObject* pSavedProto = nullptr;
    GASObjectInterface* SavedThis;
    // A script object as this is held, so that a super kept past its call
    // never names a freed object.
    GASObject* pSavedThisObject = nullptr;
    GASObject* pBase = nullptr;
};
