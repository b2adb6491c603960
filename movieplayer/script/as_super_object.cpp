#include "movieplayer/script/as_super_object.h"

#include <typeinfo>

#include "movieplayer/script/as_object_proto.h"

GASSuperObject::GASSuperObject(GASStringContext* sc, GASObject* base, GASObject* superProto,
                               GASObjectInterface* savedThis)
    : GASObject(GetCollectorOf(sc)), SavedThis(savedThis)
{
    Replace(&pBase, base);
    Replace(&pSuperProto, superProto);
    if (savedThis) Replace(&pSavedThisObject, savedThis->ToASObject());
    // No "__proto__" placeholder: reads of it go to the super prototype.
    GASObject::Set__proto__(nullptr, superProto);
}

const GASFunctionRefBase* GASSuperObject::ConstructorInPlace(GASEnvironment* env, GASObject* base)
{
    GASStringContext* sc = env ? env->GetSC() : nullptr;
    if (!base || !sc || !sc->pContext || typeid(*base) != typeid(GASObjectProto) ||
        GASObjectLookupDepth >= GASObject::MaxPrototypeChain)
        return nullptr;
    const GASMember* own = static_cast<GASObjectProto*>(base)->FindBaseClassMember(
        base, sc, sc->pContext->GetBuiltinName(GASBuiltin___constructor__));
    return own && own->Value.IsFunction() ? &own->Value.GetFunctionRefRaw() : nullptr;
}

GASFunctionRef GASSuperObject::ConstructorOf(GASEnvironment* env, GASObject* base, GASObjectInterface* thisPtr)
{
    if (const GASFunctionRefBase* f = ConstructorInPlace(env, base)) return GASFunctionRef(*f);
    GASStringContext* sc = env ? env->GetSC() : nullptr;
    if (!base || !sc || !sc->pContext) return GASFunctionRef();
    // A super object as a base answers with its own base's constructor;
    // a chain of them is followed only so far.
    for (int depth = 0; base->IsSuper(); ++depth) {
        GASObject* next = static_cast<GASSuperObject*>(base)->pBase;
        if (!next || depth >= 64) return GASFunctionRef();
        base = next;
    }
    GASValue v;
    if (!base->GetMemberRaw(sc, sc->pContext->GetBuiltinName(GASBuiltin___constructor__), &v)) return GASFunctionRef();
    if (v.IsProperty()) {
        GASValue got;
        v.GetPropertyValue(env, thisPtr ? thisPtr : base, &got);
        v = got;
    }
    return v.ToFunction(env);
}

GASObject* GASSuperObject::BaseAfterRelink(GASObject* proto) const
{
    GASObject* o = proto;
    for (int depth = 0; o && o != pBase && depth < MaxPrototypeChain; ++depth) o = o->Get__proto__();
    return o == pBase ? pBase : proto;
}

void GASSuperObject::ReuseProto(GASObject* superProto)
{
    Replace(&pSuperProto, superProto);
    GASObject::Set__proto__(nullptr, superProto);
}

GASSuperObject::~GASSuperObject()
{
    Replace(&pBase, nullptr);
    Replace(&pSavedThisObject, nullptr);
    Replace(&pSavedProto, nullptr);
    Replace(&pSuperProto, nullptr);
}

void GASSuperObject::SetAltProto(GASStringContext* sc, const GASString& methodName)
{
    if (!pSuperProto) return;
    GASObject* owner = pSuperProto->FindOwner(sc, methodName);
    if (!owner || owner == pSuperProto) return;
    Replace(&pSavedProto, pSuperProto);
    Replace(&pSuperProto, owner);
    GASObject::Set__proto__(nullptr, owner);
}

void GASSuperObject::RestoreProto()
{
    Replace(&pSuperProto, pSavedProto);
    Replace(&pSavedProto, nullptr);
    GASObject::Set__proto__(nullptr, pSuperProto);
}

bool GASSuperObject::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                               const GASPropFlags& flags)
{
    return pSuperProto && pSuperProto->SetMember(env, name, value, flags);
}

bool GASSuperObject::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    return pSuperProto && pSuperProto->GetMember(env, name, out);
}

bool GASSuperObject::FindMember(GASStringContext* sc, const GASString& name, GASMember* out)
{
    return pSuperProto && pSuperProto->FindMember(sc, name, out);
}

bool GASSuperObject::DeleteMember(GASStringContext* sc, const GASString& name)
{
    return pSuperProto && pSuperProto->DeleteMember(sc, name);
}

bool GASSuperObject::SetMemberFlags(GASStringContext* sc, const GASString& name, uint16_t flags)
{
    return pSuperProto && pSuperProto->SetMemberFlags(sc, name, flags);
}

void GASSuperObject::VisitMembers(GASStringContext* sc, MemberVisitor* visitor, unsigned visitFlags,
                                  const GASObjectInterface* instance) const
{
    if (pSuperProto) pSuperProto->VisitMembers(sc, visitor, visitFlags, instance);
}

bool GASSuperObject::HasMember(GASStringContext* sc, const GASString& name, bool includePrototypes)
{
    return pSuperProto && pSuperProto->HasMember(sc, name, includePrototypes);
}

bool GASSuperObject::SetMemberRaw(GASStringContext* sc, const GASString& name, const GASValue& value,
                                  const GASPropFlags& flags)
{
    return pSuperProto && pSuperProto->SetMemberRaw(sc, name, value, flags);
}

bool GASSuperObject::GetMemberRaw(GASStringContext* sc, const GASString& name, GASValue* out)
{
    return pSuperProto && pSuperProto->GetMemberRaw(sc, name, out);
}

void GASSuperObject::ExecuteForEachChild_GC(GASChildVisitor_GC& visitor) const
{
    GASObject::ExecuteForEachChild_GC(visitor);
    if (pSuperProto) visitor.Visit(pSuperProto);
    if (pSavedProto) visitor.Visit(pSavedProto);
    if (pSavedThisObject) visitor.Visit(pSavedThisObject);
    if (pBase) visitor.Visit(pBase);
}

void GASSuperObject::Finalize_GC()
{
    GASObject::Finalize_GC();
    // The collector has released these: forget them without a release.
    pSuperProto = nullptr;
    pSavedProto = nullptr;
    pSavedThisObject = nullptr;
    pBase = nullptr;
    SavedThis = nullptr;
}
