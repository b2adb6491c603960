#include "movieplayer/script/as_environment.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <typeinfo>

#include "movieplayer/loader/log.h"
#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/script/as_object_proto.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/script/as_prototypes.h"
#include "movieplayer/script/as_super_object.h"

void* GASObjectHeapAlloc::Alloc(const void* owner, size_t size) const
{
    if (size > 0xFFFFFFFFu) return nullptr;
    GMemoryHeap* heap = GMemoryHeap::GetAllocHeap(owner);
    if (!heap) heap = GMemory::pGlobalHeap;
    return heap ? heap->Alloc(unsigned(size)) : nullptr;
}

namespace {

struct ASObjectDepthGuard {
    ASObjectDepthGuard() { ++GASObjectLookupDepth; }
    ~ASObjectDepthGuard() { --GASObjectLookupDepth; }
    bool TooDeep() const { return GASObjectLookupDepth > GASObject::MaxPrototypeChain; }
};

class ASObjectReleaseVisitor : public GASChildVisitor_GC {
public:
    void Visit(GASObject* child) override { child->Release(); }
    void Visit(GASLocalFrame* child) override { child->Release(); }
    void Visit(GASValueProperty* child) override { child->Release(); }
};

// The collector's walk as the typed walk of a script object.
class ASObjectGCAdapter : public GASChildVisitor_GC {
public:
    explicit ASObjectGCAdapter(GRefCountGCVisitor& visitor) : Visitor(visitor) {}
    void Visit(GASObject* child) override { Visitor(child); }
    void Visit(GASLocalFrame* child) override { Visitor(child); }
    void Visit(GASValueProperty* child) override { Visitor(child); }

private:
    GRefCountGCVisitor& Visitor;
};

// Hands a value's children to a visitor.
struct ASObjectChildForwarder {
    GASChildVisitor_GC& Visitor;
    void operator()(GASObject* p) { Visitor.Visit(p); }
    void operator()(GASFunctionObject* p) { Visitor.Visit(static_cast<GASObject*>(p)); }
    void operator()(GASLocalFrame* p) { Visitor.Visit(p); }
    void operator()(GASValueProperty* p) { Visitor.Visit(p); }
};

}  // namespace

// ---------------------------------------------------------------------------
// Interface

GASFunctionRef GASObjectInterface::Get__constructor__(GASStringContext* sc)
{
    GASValue v;
    if (!sc || !sc->pContext) return GASFunctionRef();
    if (!GetMemberRaw(sc, sc->pContext->GetBuiltin(GASBuiltin___constructor__), &v)) return GASFunctionRef();
    return v.ToFunction(nullptr);
}

GASObject* GASObjectInterface::FindOwner(GASStringContext* sc, const GASString& name)
{
    GASObject* o = ToASObject();
    for (int depth = 0; o && depth < GASObject::MaxPrototypeChain; ++depth, o = o->Get__proto__())
        if (o->HasMember(sc, name, false)) return o;
    return nullptr;
}

bool GASObjectInterface::GetConstMemberRaw(GASStringContext* sc, const char* name, GASValue* out)
{
    if (!sc || !sc->pContext || !name) return false;
    return GetMemberRaw(sc, sc->CreateConstString(name), out);
}

bool GASObjectInterface::SetConstMemberRaw(GASStringContext* sc, const char* name, const GASValue& value,
                                           const GASPropFlags& flags)
{
    if (!sc || !sc->pContext || !name) return false;
    return SetMemberRaw(sc, sc->CreateConstString(name), value, flags);
}

bool GASObjectInterface::GetMember(GASEnvironment* env, const char* name, GASValue* out)
{
    if (!env || !env->GetGC() || !name) return false;
    return GetMember(env, env->CreateConstString(name), out);
}

void GASObjectInterface::Set__constructor__(GASStringContext* sc, const GASFunctionRefBase& ctor)
{
    if (!sc || !sc->pContext) return;
    SetMemberRaw(sc, sc->pContext->GetBuiltin(GASBuiltin___constructor__), GASValue(ctor),
                 GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete);
}

// ---------------------------------------------------------------------------
// Object

// Inline into the constructors: every new object is linked here.
__attribute__((always_inline)) inline void GASObject::LinkNew(GASStringContext* sc, GASObject* prototype)
{
    // Objects a script makes are paid from its action budget, as its
    // strings and array slots are: endless creation stops with the script.
    if (sc && sc->pContext) sc->pContext->GetExecutionGuard().PayForBytes(ScriptObjectBytes);
    // What Set__proto__ does on a fresh object: the placeholder goes into
    // the empty table without the lookups of a store.
    if (sc && sc->pContext) {
        const GASString& name = sc->pContext->GetBuiltinName(GASBuiltin___proto__);
        // Made in the table's slot: a placeholder copied in would be a
        // counted copy and a release.
        Members.AddBuilt(name, [&] {
            return GASMemberEntry{
                name, GASMember{GASValue::Unset(), GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete,
                                NextOrder()}};
        });
    }
    if (prototype) prototype->AddRef();
    pProto = prototype;
}

GASObject::GASObject(GASStringContext* sc) : GASRefCountBase<GASObject>(GetCollectorOf(sc)) {}

GASObject::GASObject(GASEnvironment* env)
    : GASRefCountBase<GASObject>(env && env->GetGC() ? env->GetGC()->GetCollector() : nullptr)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    if (gc) LinkNew(env->GetSC(), gc->GetPrototype(GASGlobalContext::Class_Object));
}

GASObject::GASObject(GASStringContext* sc, GASObject* prototype) : GASRefCountBase<GASObject>(GetCollectorOf(sc))
{
    LinkNew(sc, prototype);
}

GASObject::GASObject(GASStringContext* sc, GASObject* prototype, void* firstTable)
    : GASRefCountBase<GASObject>(GetCollectorOf(sc))
{
    Members.UseLentTable(firstTable);
    LinkNew(sc, prototype);
}

// Flattened: the allocation, the constructor and the link in one body.
__attribute__((flatten)) GASObject* GASObject::NewWithTable(GMemoryHeap* heap, GASStringContext* sc,
                                                            GASObject* prototype)
{
    constexpr size_t align = GASMemberTable::TableAlign;
    constexpr size_t offset = (sizeof(GASObject) + align - 1) & ~(align - 1);
    void* block = GASObject::operator new(offset + GASMemberTable::FirstTableBytes, heap);
    if (!block) return nullptr;
    return ::new (block) GASObject(sc, prototype, static_cast<char*>(block) + offset);
}

GASObject::~GASObject()
{
    if (pWatchpoints) FreeWatchpoints(false);
    // Already empty after the collector's finaliser, the common way here.
    if (ResolveHandler.Function || ResolveHandler.pLocalFrame) ResolveHandler = GASFunctionRef();
    Members.Clear();
    if (pProto) pProto->Release();
    if (pNativePart) pNativePart->Release();
}

void GASObject::SetNativePart(GASObject* part)
{
    if (part) part->AddRef();
    GASObject* old = pNativePart;
    pNativePart = part;
    if (old) old->Release();
    ++ChangeStamp;
}

namespace {

// A memo's name: slot holds name (may be null) counted, and lets go of the
// one it held.
void HoldMemoName(GASStringNode*& slot, GASStringNode* name)
{
    if (slot == name) return;
    if (name) name->AddRef();
    GASStringNode* old = slot;
    slot = name;
    if (old) old->Release();
}

}  // namespace

void GASOwnMemberMemo::Forget()
{
    Member = nullptr;
    HoldMemoName(Name, nullptr);
}

const GASMember* GASObject::FindOwnMemberToMemo(GASOwnMemberMemo& memo, const GASStringContext* sc,
                                                const GASString& name, bool exact) const
{
    const GASMember* found = FindOwnMember(sc, name);
    HoldMemoName(memo.Name, name.GetNode());
    memo.Member = found;
    memo.Stamp = ChangeStamp;
    memo.Exact = exact;
    return found;
}

bool GASObject::IsBuiltinNameSlow(const GASStringContext* sc, const GASString& name, GASBuiltinType type, bool exact)
{
    if (sc && sc->pContext) {
        GASStringNode* builtin = sc->pContext->GetBuiltinNode(type);
        if (name.GetNode() == builtin) return true;
        if (exact || sc->IsCaseSensitive() || name.GetHash() != builtin->GetHash()) return false;
        const GASStringNode* lower = name.GetLowercaseNode();
        // The built-in names are lower case where they hold letters that matter.
        return lower ? lower == builtin->ResolveLowercase()
                     : strcasecmp(name.ToCStr(), GASStringBuiltinManager::GetBuiltinCStr(type)) == 0;
    }
    const char* text = GASStringBuiltinManager::GetBuiltinCStr(type);
    const bool caseSensitive = exact || !sc || sc->IsCaseSensitive();
    return caseSensitive ? std::strcmp(name.ToCStr(), text) == 0 : strcasecmp(name.ToCStr(), text) == 0;
}

GASMemberEntry* GASObject::FindOwnEntryNoCase(const GASString& name)
{
    const GASStringNode* lower = name.GetLowercaseNode();
    // Without a lower-case twin (memory ran out) only the exact name matches.
    if (!lower) return Members.Get(name);
    return Members.Get(GASLowerNameKey{name.GetHash(), lower});
}

bool GASObject::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    return GetMemberRaw(env ? env->GetSC() : nullptr, name, out);
}

bool GASObject::GetMemberRaw(GASStringContext* sc, const GASString& name, GASValue* out)
{
    if (pNativePart && pNativePart->IsNativeMemberName(sc, name)) [[unlikely]]
        return pNativePart->GetMemberRaw(sc, name, out);
    ASObjectDepthGuard guard;
    if (guard.TooDeep()) return false;
    // Both names start with '_', which has no letter case: one test passes
    // most names by.
    const bool underscore = name.ToCStr()[0] == '_';
    const bool isProto = underscore && IsBuiltinName(sc, name, GASBuiltin___proto__, false);
    const bool isResolve = underscore && !isProto && IsBuiltinName(sc, name, GASBuiltin___resolve, false);
    bool handlerSeen = false;
    GASObject* o = this;
    for (int depth = 0; o && depth < MaxPrototypeChain; ++depth, o = o->pProto) {
        if (isProto) {
            if (!out) return true;
            // A value that names no object is kept as it was stored.
            const GASMemberEntry* own = o->FindOwnEntry(sc, name);
            if (own && own->Member.Value.GetType() != GASValue::UNSET)
                *out = own->Member.Value;
            else if (o->pProto)
                out->SetAsObject(o->pProto);
            else
                out->SetUndefined();
            return true;
        }
        if (isResolve) {
            if (!out) return true;
            if (!o->ResolveHandler.IsNull())
                out->SetAsFunction(o->ResolveHandler);
            else
                out->SetUndefined();
            return true;
        }
        const GASMemberEntry* e = o->FindOwnEntry(sc, name);
        // A member hidden from this movie's version reads as absent.
        if (e && sc && e->Member.Flags.IsHiddenFor(sc->GetVersion())) e = nullptr;
        if (e) {
            // Computed members (a prototype's "constructor") are answered by
            // the object that holds the placeholder.
            if (e->Member.Value.GetType() == GASValue::UNSET && o != this) return o->GetMemberRaw(sc, name, out);
            if (out) *out = e->Member.Value;
            return true;
        }
        // An array on the chain holds its elements apart from its members:
        // it answers their names itself.
        if (o != this && unsigned(name.ToCStr()[0] - '0') <= 9u && o->GetObjectType() == Object_Array) {
            if (!handlerSeen) return o->GetMemberRaw(sc, name, out);
            GASValue element;
            if (!o->GetMemberRaw(sc, name, &element)) return false;
            if (out) *out = element;
            return true;
        }
        if (!handlerSeen && !o->ResolveHandler.IsNull()) {
            if (out) out->SetAsResolveHandler(o->ResolveHandler);
            handlerSeen = true;
        }
        // An object that is no function, stored as the handler, hides the
        // handlers further up the chain.
        if (o->ResolveBlocked) handlerSeen = true;
    }
    return false;
}

bool GASObject::FindMember(GASStringContext* sc, const GASString& name, GASMember* out)
{
    const GASMemberEntry* e = FindOwnEntry(sc, name);
    if (e && out) *out = e->Member;
    return e != nullptr;
}

bool GASObject::HasMember(GASStringContext* sc, const GASString& name, bool includePrototypes)
{
    if (pNativePart && pNativePart->IsNativeMemberName(sc, name)) [[unlikely]]
        return pNativePart->HasMember(sc, name, false);
    if (Members.Get(name)) return true;
    if (!includePrototypes) return false;
    GASObject* o = pProto;
    for (int depth = 1; o && depth < MaxPrototypeChain; ++depth, o = o->pProto)
        if (o->HasMember(sc, name, false)) return true;
    return false;
}

// Inline here, its only home: most stores meet none of the names.
inline bool GASObject::ApplySpecialName(GASStringContext* sc, GASEnvironment* env, const GASString& name,
                                        const GASValue& value)
{
    if (!MayBeSpecialName(name)) return false;
    if (IsBuiltinName(sc, name, GASBuiltin___proto__, false)) {
        // Undefined is kept as the member and leaves the chain as it is (a
        // class looked up on _global's chain is still found through it);
        // another value that is no object links nothing: no wrapper is made.
        if (value.GetType() != GASValue::UNSET && value.GetType() != GASValue::UNDEFINED) {
            Set__proto__(sc, value.ToObject(env));
            if (env)
                env->InvalidateOptAdvanceList();
            else if (sc)
                sc->InvalidateOptAdvanceList();
        }
        return true;
    }
    if (IsBuiltinName(sc, name, GASBuiltin___resolve, false)) {
        if (value.GetType() != GASValue::UNSET) {
            ResolveHandler = value.ToFunction(env);
            ResolveBlocked = ResolveHandler.IsNull() && value.IsObject();
        }
        return true;
    }
    if (IsBuiltinName(sc, name, GASBuiltin_onEnterFrame, true)) {
        if (env)
            env->InvalidateOptAdvanceList();
        else if (sc)
            sc->InvalidateOptAdvanceList();
    }
    return false;
}

bool GASObject::StoreMemberRaw(GASStringContext* sc, const GASString& name, const GASValue& value,
                               const GASPropFlags& flags, bool absent)
{
    static const GASValue placeholder = GASValue::Unset();
    // Linking may add the "__proto__" placeholder: the name is then there.
    const bool link = ApplySpecialName(sc, nullptr, name, value);
    const GASValue& stored = link && !KeepsProtoValue(sc, name, value) ? placeholder : value;
    if (stored.IsProperty()) ArePropertiesSet = true;
    if (!absent || link) {
        if (GASMemberEntry* e = FindOwnEntry(sc, name)) {
            e->Member.Value = stored;
            ++ChangeStamp;
            return true;
        }
    }
    return Members.AddBuilt(name, [&] { return GASMemberEntry{name, GASMember{stored, flags, NextOrder()}}; });
}

bool GASObject::SetMemberRaw(GASStringContext* sc, const GASString& name, const GASValue& value,
                             const GASPropFlags& flags)
{
    return StoreMemberRaw(sc, name, value, flags, false);
}

bool GASObject::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                          const GASPropFlags& flags)
{
    GASStringContext* sc = env ? env->GetSC() : nullptr;
    if (pNativePart && pNativePart->IsNativeMemberName(sc, name)) [[unlikely]]
        return pNativePart->SetMember(env, name, value, flags);
    GASMemberEntry* own = FindOwnEntry(sc, name);
    // A member hidden from this version is replaced as a new one would be:
    // the store makes it visible again.
    if (own && sc && own->Member.Flags.IsHiddenFor(sc->GetVersion())) {
        own->Member.Flags = flags;
        ++ChangeStamp;
    }
    // The common store, a new member of an ordinary name on an object whose
    // chain holds no getter/setter pair and that no one watches, goes
    // straight in without the rest's bookkeeping.
    if (!own && !pWatchpoints && !MayBeSpecialName(name)) {
        bool chainHasProperties = false;
        GASObject* o = pProto;
        for (int depth = 1; o && depth < MaxPrototypeChain; ++depth, o = o->pProto) {
            if (o->ArePropertiesSet) {
                chainHasProperties = true;
                break;
            }
        }
        if (!chainHasProperties) return AddNewMember(name, value, flags);
    }
    return SetMemberSlow(env, sc, name, value, flags, own);
}

bool GASObject::SetMemberSlow(GASEnvironment* env, GASStringContext* sc, const GASString& name,
                              const GASValue& value, const GASPropFlags& flags, GASMemberEntry* own)
{
    const GASValue* target = nullptr;
    if (own) {
        target = &own->Member.Value;
    } else {
        // Only prototypes that ever held a getter/setter pair are searched;
        // the first that holds the name decides.
        GASObject* o = pProto;
        for (int depth = 1; o && depth < MaxPrototypeChain; ++depth, o = o->pProto) {
            if (!o->ArePropertiesSet) continue;
            // A member hidden from this version is not there: the store
            // makes an ordinary member of this object.
            if (const GASMemberEntry* e = o->FindOwnEntry(sc, name);
                e && !(sc && e->Member.Flags.IsHiddenFor(sc->GetVersion()))) {
                target = &e->Member.Value;
                break;
            }
        }
    }
    if (target && target->IsProperty()) {
        // A copy: the setter may change any table, this one included.
        const GASValue property = *target;
        GASObjectInterface* self = this;
        if (GMvASCharacter* c = GetASCharacter()) {
            if (GASObjectInterface* ci = env ? env->GetCharacterInterface(c) : nullptr) self = ci;
        }
        // A pair, own or inherited, passes the object's watcher first,
        // which chooses the value the setter gets.
        GASValue watched;
        if (env && pWatchpoints) {
            GPtr<GASObject> keep(this);
            if (InvokeWatchpoint(env, name, value, &watched, property.GetPropertyRaw())) {
                property.SetPropertyValue(env, self, watched);
                return true;
            }
        }
        property.SetPropertyValue(env, self, value);
        return true;
    }
    if (own && own->Member.Flags.IsReadOnly()) return false;
    const GASValue* assigned = &value;
    GASValue replaced;
    if (env && pWatchpoints) {
        // The callback may run any script, this object's table included:
        // keep the object and look the member up again afterwards.
        GPtr<GASObject> keep(this);
        if (InvokeWatchpoint(env, name, value, &replaced)) assigned = &replaced;
        own = FindOwnEntry(sc, name);
        if (own && own->Member.Flags.IsReadOnly()) return false;
    }
    if (own) {
        // The special names link or install the assigned value itself.
        const bool link = ApplySpecialName(sc, env, name, value);
        const GASValue stored = !link ? *assigned : KeepsProtoValue(sc, name, value) ? value : GASValue::Unset();
        // Re-linking may add the "__proto__" placeholder, which can move
        // the table's entries: look the member up again.
        own = FindOwnEntry(sc, name);
        if (!own) return SetMemberRaw(sc, name, stored, flags);
        own->Member.Value = stored;
        ++ChangeStamp;
        if (stored.IsProperty()) ArePropertiesSet = true;
        return true;
    }
    // A new member of an ordinary name goes straight in.
    if (!MayBeSpecialName(name)) return AddNewMember(name, *assigned, flags);
    return StoreMemberRaw(sc, name, *assigned, flags, true);
}

bool GASObject::DeleteMember(GASStringContext* sc, const GASString& name)
{
    if (pNativePart && pNativePart->IsNativeMemberName(sc, name)) [[unlikely]]
        return pNativePart->DeleteMember(sc, name);
    GASMemberEntry* e = FindOwnEntry(sc, name);
    if (!e || e->Member.Flags.IsDontDelete()) return false;
    if (IsBuiltinName(sc, name, GASBuiltin_onEnterFrame, true) && sc) sc->InvalidateOptAdvanceList();
    const GASString exact = e->Name;
    ++ChangeStamp;
    // The link goes with its member.
    if (pProto && IsBuiltinName(sc, name, GASBuiltin___proto__, false)) {
        GASObject* old = pProto;
        pProto = nullptr;
        old->Release();
    }
    return Members.Remove(exact);
}

bool GASObject::SetMemberFlags(GASStringContext* sc, const GASString& name, uint16_t flags)
{
    if (!FindMember(sc, name, nullptr)) return false;
    GASMemberEntry* e = FindOwnEntry(sc, name);
    if (!e) return false;
    e->Member.Flags = GASPropFlags(flags);
    ++ChangeStamp;
    return true;
}

void GASObject::VisitOwnMembers(GASStringContext* sc, MemberVisitor* visitor, unsigned visitFlags,
                                const GASObjectInterface* instance, std::vector<OrderedRow>* extra) const
{
    // The table must not change while it is walked: a computed read may run
    // nothing that stores, but the visitor might; names are copied first.
    struct Row {
        GASStringNode* Name;
        GASValue Value;
        uint16_t Flags;
        uint32_t Order;
    };
    std::vector<Row> rows;
    rows.reserve(Members.GetSize() + (extra ? extra->size() : 0));
    if (extra)
        for (OrderedRow& e : *extra) {
            rows.push_back({e.Name.GetNode(), e.Value, 0, e.Order});
            rows.back().Name->AddRef();
        }
    Members.ForEach([&](const GASMemberEntry& e) {
        if (e.Member.Flags.IsDontEnum() && !(visitFlags & VisitMember_DontEnum)) return;
        // A member hidden from this version is still an own member: it is
        // listed, reading undefined.
        const bool hidden = sc && e.Member.Flags.IsHiddenFor(sc->GetVersion());
        rows.push_back(
            {e.Name.GetNode(), hidden ? GASValue() : e.Member.Value, e.Member.Flags.GetFlags(), e.Member.Order});
        rows.back().Name->AddRef();
    });
    // Oldest first: for-in pops the names in reverse, newest first.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.Order < b.Order; });
    for (Row& r : rows) {
        GASString name(r.Name);
        r.Name->Release();
        if (r.Value.GetType() == GASValue::UNSET) {
            GASValue v;
            if (!(visitFlags & VisitMember_NamesOnly)) {
                auto* reader = const_cast<GASObjectInterface*>(instance ? instance : this);
                reader->GetMemberRaw(sc, name, &v);
            }
            visitor->Visit(name, v, uint8_t(r.Flags));
        } else {
            visitor->Visit(name, r.Value, uint8_t(r.Flags));
        }
    }
}

void GASObject::VisitMembers(GASStringContext* sc, MemberVisitor* visitor, unsigned visitFlags,
                             const GASObjectInterface* instance) const
{
    VisitMembersWith(sc, visitor, visitFlags, instance, nullptr);
}

void GASObject::VisitMembersWith(GASStringContext* sc, MemberVisitor* visitor, unsigned visitFlags,
                                 const GASObjectInterface* instance, std::vector<OrderedRow>* extra) const
{
    if (!visitor) return;
    VisitOwnMembers(sc, visitor, visitFlags, instance, extra);
    if (!(visitFlags & VisitMember_Prototype)) return;
    // Computed members of prototypes are read through the object that
    // started the walk.
    const GASObjectInterface* start = instance ? instance : this;
    const GASObject* o = pProto;
    for (int depth = 1; o && depth < MaxPrototypeChain; ++depth, o = o->pProto)
        o->VisitOwnMembers(sc, visitor, visitFlags, start);
}

bool GASObject::KeepsProtoValue(const GASStringContext* sc, const GASString& name, const GASValue& value)
{
    const GASValue::type t = value.GetType();
    return t != GASValue::OBJECT && t != GASValue::FUNCTION && t != GASValue::CHARACTER && t != GASValue::UNSET &&
           IsBuiltinName(sc, name, GASBuiltin___proto__, false);
}

// Once per object a call site keeps (cold): out of line, so that the header
// everything includes needs no atomics.
void GASObject::SetStampApart()
{
    static std::atomic<uint64_t> ranges{1};
    if (ChangeStamp < StampRange) ChangeStamp += ranges.fetch_add(1, std::memory_order_relaxed) * StampRange;
}

void GASObject::Set__proto__(GASStringContext* sc, GASObject* prototype)
{
    if (sc && sc->pContext) {
        const GASString& name = sc->pContext->GetBuiltinName(GASBuiltin___proto__);
        if (GASMemberEntry* e = FindOwnEntry(sc, name)) {
            // A value kept in place of a link gives way to the link.
            if (e->Member.Value.GetType() != GASValue::UNSET) e->Member.Value = GASValue::Unset();
        } else if (prototype) {
            SetMemberRaw(sc, name, GASValue::Unset(),
                         GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete);
        }
    }
    if (prototype) prototype->AddRef();
    GASObject* old = pProto;
    pProto = prototype;
    ++ChangeStamp;
    if (old) old->Release();
}

bool GASObject::InstanceOf(GASEnvironment* env, const GASObject* prototype, bool includeInterfaces) const
{
    ASObjectDepthGuard guard;
    if (guard.TooDeep()) return false;
    const GASObject* o = this;
    for (int depth = 0; o && depth < MaxPrototypeChain; ++depth, o = o->pProto) {
        if (includeInterfaces ? o->DoesImplement(env, prototype) : o == prototype) return true;
    }
    return false;
}

GASObject* GASObject::GetPrototype(GASGlobalContext* gc, GASBuiltinType classId)
{
    return gc ? gc->GetPrototype(unsigned(classId)) : nullptr;
}

GASRefCountCollector* GASObject::GetCollectorOf(const GASStringContext* sc)
{
    return sc && sc->pContext ? sc->pContext->GetCollector() : nullptr;
}

void GASObject::ExecuteForEachChild_GC(GRefCountGCVisitor& visitor) const
{
    ASObjectGCAdapter adapter(visitor);
    ExecuteForEachChild_GC(adapter);
}

void GASObject::ExecuteForEachChild_GC(GASChildVisitor_GC& visitor) const
{
    ASObjectChildForwarder forward{visitor};
    Members.ForEach([&](const GASMemberEntry& e) { e.Member.Value.ForEachChild_GC(forward); });
    if (ResolveHandler.Function) visitor.Visit(static_cast<GASObject*>(ResolveHandler.Function));
    if (ResolveHandler.pLocalFrame) visitor.Visit(ResolveHandler.pLocalFrame);
    if (pWatchpoints) {
        for (const WatchpointEntry& w : pWatchpoints->Entries) {
            if (w.Point.Callback.Function) visitor.Visit(static_cast<GASObject*>(w.Point.Callback.Function));
            if (w.Point.Callback.pLocalFrame) visitor.Visit(w.Point.Callback.pLocalFrame);
            w.Point.UserData.ForEachChild_GC(forward);
        }
    }
    if (pProto) visitor.Visit(pProto);
    if (pNativePart) visitor.Visit(pNativePart);
}

void GASObject::Finalize_GC()
{
    // Values below strings hold nothing to let go.
    Members.Clear([](GASMemberEntry& e) {
        if (e.Member.Value.GetType() >= GASValue::STRING) e.Member.Value.Finalize_GC();
    });
    if (pWatchpoints) FreeWatchpoints(true);
    // Forgotten, not released: the references were the collector's.
    ResolveHandler.Function = nullptr;
    ResolveHandler.pLocalFrame = nullptr;
    pProto = nullptr;
    pNativePart = nullptr;
    ++ChangeStamp;
}

void GASObject::ReleaseChildrenAndFinalize_GC()
{
    // Derived types hold more, and may walk and finalise their own way.
    if (typeid(*this) != typeid(GASObject)) return GRefCountBaseGCCore::ReleaseChildrenAndFinalize_GC();
    // What the walk and the finaliser do to the members, member by member:
    // its children released, then the value finalised and the entry freed.
    auto release = [](auto* child) { child->Release(); };
    Members.Clear([&](GASMemberEntry& e) {
        GASValue& v = e.Member.Value;
        const GASValue::type t = v.GetType();
        if (t < GASValue::STRING) return;
        // A placeholder holds nothing, but its type would take the entry's
        // release the long way.
        if (t == GASValue::UNSET) {
            new (&v) GASValue();
            return;
        }
        v.ForEachChild_GC(release);
        // An object's, a function's or a property's references are the
        // children: the value only forgets them.
        if (t == GASValue::OBJECT || t == GASValue::FUNCTION || t == GASValue::PROPERTY)
            new (&v) GASValue();
        else
            v.Finalize_GC();
    });
    // The handler, the watchpoints and the prototype as before; most
    // objects hold only the prototype.
    if (ResolveHandler.Function || ResolveHandler.pLocalFrame || pWatchpoints || pNativePart) {
        ASObjectReleaseVisitor rest;
        GASObject::ExecuteForEachChild_GC(rest);
        GASObject::Finalize_GC();
        return;
    }
    if (GASObject* proto = pProto) {
        pProto = nullptr;
        proto->Release();
    }
}

void GASObject::DropReferences_GC()
{
    // The object may be among its own descendants: keep it until done.
    GPtr<GASObject> self(this);
    ASObjectReleaseVisitor release;
    ExecuteForEachChild_GC(release);
    Finalize_GC();
}

// ---------------------------------------------------------------------------
// Property values

void GASValueProperty::ExecuteForEachChild_GC(GRefCountGCVisitor& visitor) const
{
    visitor(static_cast<GASObject*>(GetterMethod.Function));
    visitor(GetterMethod.pLocalFrame);
    visitor(static_cast<GASObject*>(SetterMethod.Function));
    visitor(SetterMethod.pLocalFrame);
    Previous.ForEachChild_GC(visitor);
    Stored.ForEachChild_GC(visitor);
}

void GASValueProperty::Finalize_GC()
{
    GetterMethod.Function = nullptr;
    GetterMethod.pLocalFrame = nullptr;
    SetterMethod.Function = nullptr;
    SetterMethod.pLocalFrame = nullptr;
    Previous.Finalize_GC();
    Stored.Finalize_GC();
}

// ---------------------------------------------------------------------------
// Prototypes

GASPrototypeBase::~GASPrototypeBase()
{
    SetMemoName(nullptr);
    for (int i = InterfaceCount; i-- > 0;)
        if (pInterfaces && pInterfaces[i]) pInterfaces[i]->Release();
    if (pInterfaces) GMemoryHeap::Free(pInterfaces);
}

void GASPrototypeBase::Init(GASObject* p, GASStringContext* sc, const GASFunctionRef& constructor)
{
    SetConstructor(p, sc, GASValue(constructor));
    // A prototype made before its class has a constructor links one way only.
    if (constructor.Function && sc && sc->pContext)
        constructor.Function->SetMemberRaw(sc, sc->pContext->GetBuiltin(GASBuiltin_prototype), GASValue(p),
                                           GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete);
}

bool GASPrototypeBase::SetConstructor(GASObject* p, GASStringContext* sc, const GASValue& constructor)
{
    Constructor = constructor.ToFunction(nullptr);
    // Readers of the table take the link as part of it.
    if (p) p->NoteMembersChanged();
    if (sc && sc->pContext)
        p->SetMemberRaw(sc, sc->pContext->GetBuiltin(GASBuiltin_constructor), GASValue::Unset(),
                        GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete);
    return true;
}

void GASPrototypeBase::InitFunctionMembers(GASObject* target, GASStringContext* sc, const GASNameFunction* table,
                                           const GASPropFlags& flags)
{
    if (!target || !sc || !sc->pContext) return;
    GASObject* functionProto = sc->pContext->GetPrototype(GASGlobalContext::Class_Function);
    for (; table && table->Name; ++table) {
        GPtr<GASObject> f = GPtr<GASObject>::Adopt(new GASCFunctionObject(table->Function, GASObject::GetCollectorOf(sc)));
        if (!f) continue;
        if (functionProto) f->Set__proto__(sc, functionProto);
        target->SetMemberRaw(sc, sc->CreateConstString(table->Name), GASValue(f.GetPtr()), flags);
    }
}

bool GASPrototypeBase::GetMemberRawConstructor(GASObject* p, GASStringContext* sc, const GASString& name,
                                               GASValue* out, bool dunderName)
{
    ASObjectDepthGuard guard;
    if (guard.TooDeep()) return false;
    const GASMember* own = p->FindOwnMember(sc, name);
    if (own && own->Value.GetType() != GASValue::UNSET) {
        if (out) *out = own->Value;
        return true;
    }
    if (!dunderName && Constructor.Function) {
        if (out) out->SetAsFunction(Constructor);
        return true;
    }
    if (out) out->SetUndefined();
    GASObject* proto = p->Get__proto__();
    return proto ? proto->GetMemberRaw(sc, name, out) : true;
}

bool GASPrototypeBase::FindConstructor(GASObject* prototype, GASStringContext* sc, const GASString& name,
                                       const GASValue** value, GASFunctionObject** linked)
{
    GASPrototypeBase* holder = static_cast<GASObjectProto*>(prototype);
    ConstructorMemo& memo = holder->Memo;
    const bool exact = !sc || sc->IsCaseSensitive();
    const int depth = GASObjectLookupDepth;
    uint64_t stamps[ConstructorMemo::MaxLevels];
    unsigned levels = 0;
    int level = depth;
    for (GASObject* o = prototype; o; o = o->Get__proto__()) {
        if (++level > GASObject::MaxPrototypeChain || typeid(*o) != typeid(GASObjectProto)) return false;
        if (levels < ConstructorMemo::MaxLevels) stamps[levels] = o->GetMemberStamp();
        ++levels;
        const GASMember* own = o->FindOwnMember(sc, name);
        if (own && own->Value.GetType() != GASValue::UNSET) {
            *value = &own->Value;
            break;
        }
        const GASFunctionRef& ctor = static_cast<GASObjectProto*>(o)->GetConstructor();
        if (ctor.Function) {
            *linked = ctor.Function;
            break;
        }
    }
    // Longer chains are read level by level every time.
    if (levels > ConstructorMemo::MaxLevels) return true;
    holder->SetMemoName(name.GetNode());
    memo.Exact = exact;
    memo.Value = *value;
    memo.Linked = *linked;
    for (unsigned i = 0; i < levels; ++i) memo.Stamps[i] = stamps[i];
    memo.Levels = uint8_t(levels);
    return true;
}

void GASPrototypeBase::SetMemoName(GASStringNode* name)
{
    HoldMemoName(Memo.Name, name);
}

GASPrototypeBase* GASPrototypeBase::AddInterface(GASStringContext* sc, int index, GASFunctionObject* constructor)
{
    if (!pInterfaces && !constructor) {
        // A count that no list can hold leaves the list unmade.
        if (index < 0 || index > 0xFFFF) return nullptr;
        const unsigned capacity = unsigned(index + index / 4);
        const size_t bytes = size_t(capacity ? capacity : 1) * sizeof(GASObject*);
        auto* list = static_cast<GASObject**>(GMemoryHeap::AllocAutoHeap(this, unsigned(bytes)));
        if (!list && GMemory::pGlobalHeap) list = static_cast<GASObject**>(GMemory::pGlobalHeap->Alloc(unsigned(bytes)));
        if (!list) return nullptr;
        for (unsigned i = 0; i < (capacity ? capacity : 1); ++i) list[i] = nullptr;
        pInterfaces = list;
        InterfaceCount = index;
        return this;
    }
    // Entries outside the sized list are refused rather than written past it.
    if (!constructor || !pInterfaces || index < 0 || index >= InterfaceCount || !sc || !sc->pContext) return nullptr;
    GASValue proto;
    if (!constructor->GetMemberRaw(sc, sc->pContext->GetBuiltin(GASBuiltin_prototype), &proto)) return nullptr;
    GASObject* object = proto.ToObject(nullptr);
    if (object) object->AddRef();
    GASObject* old = pInterfaces[index];
    pInterfaces[index] = object;
    if (old) old->Release();
    return nullptr;
}

bool GASPrototypeBase::DoesImplementInterfaces(GASEnvironment* env, const GASObject* prototype) const
{
    for (int i = 0; pInterfaces && i < InterfaceCount; ++i)
        if (pInterfaces[i] && pInterfaces[i]->InstanceOf(env, prototype, true)) return true;
    return false;
}

void GASPrototypeBase::VisitChildren_GC(GASChildVisitor_GC& visitor) const
{
    if (Constructor.Function) visitor.Visit(static_cast<GASObject*>(Constructor.Function));
    if (Constructor.pLocalFrame) visitor.Visit(Constructor.pLocalFrame);
    for (int i = 0; pInterfaces && i < InterfaceCount; ++i)
        if (pInterfaces[i]) visitor.Visit(pInterfaces[i]);
}

void GASPrototypeBase::Finalize_GC()
{
    Memo.Levels = 0;
    SetMemoName(nullptr);
    if (BaseClassMemo.Name) BaseClassMemo.Forget();
    if (pInterfaces) GMemoryHeap::Free(pInterfaces);
    pInterfaces = nullptr;
    InterfaceCount = 0;
    Constructor.Function = nullptr;
    Constructor.pLocalFrame = nullptr;
}

// ---------------------------------------------------------------------------
// Local frames

namespace {

bool SameLocalName(const GASStringContext* sc, GASStringNode* a, GASStringNode* b)
{
    if (a == b) return true;
    if (!sc || sc->IsCaseSensitive()) return false;
    const GASStringNode* la = a->ResolveLowercase();
    return la && la == b->ResolveLowercase();
}

}  // namespace

GASLocalFrame::~GASLocalFrame()
{
    if (CallSlots) ClearCallSlots();
    Variables.clear();
    Callee = GASValue();
    Caller = GASValue();
    if (pPrevFrame) pPrevFrame->Release();
}

GASValue* GASLocalFrame::FindOwnVariable(const GASStringContext* sc, const GASString& name)
{
    GASStringNode* node = name.GetNode();
    if (CallSlots) {
        // The slot found may be stored into or outlive the call: it holds
        // its value from now on.
        if ((CallSlots & Slot_This) && SameLocalName(sc, ThisName, node)) {
            OwnCallSlots();
            return &ThisSlot;
        }
        if ((CallSlots & Slot_Super) && SameLocalName(sc, SuperName, node)) {
            OwnCallSlots();
            return &SuperSlot;
        }
    }
    for (Variable& v : Variables)
        if (SameLocalName(sc, v.Name.GetNode(), node)) return &v.Value;
    return nullptr;
}

void GASLocalFrame::OwnCallSlots()
{
    // A copy constructed over the lent value and never destroyed: the
    // reference it takes is the slot's.
    alignas(GASValue) unsigned char raw[sizeof(GASValue)];
    if (CallSlots & Slot_ThisLent) new (raw) GASValue(ThisSlot);
    if (CallSlots & Slot_SuperLent) new (raw) GASValue(SuperSlot);
    CallSlots &= uint8_t(~(Slot_ThisLent | Slot_SuperLent));
}

void GASLocalFrame::ClearCallSlots()
{
    if (CallSlots & Slot_ThisLent)
        new (&ThisSlot) GASValue();
    else
        ThisSlot.SetUndefined();
    if (CallSlots & Slot_SuperLent)
        new (&SuperSlot) GASValue();
    else
        SuperSlot.SetUndefined();
    CallSlots = 0;
}

void GASLocalFrame::MoveCallSlots()
{
    if (!CallSlots) return;
    OwnCallSlots();
    std::vector<Variable> slots;
    slots.reserve(2);
    if (CallSlots & Slot_This) slots.emplace_back(GASString(ThisName), ThisSlot);
    if (CallSlots & Slot_Super) slots.emplace_back(GASString(SuperName), SuperSlot);
    Variables.insert(Variables.begin(), slots.begin(), slots.end());
    ClearCallSlots();
}

void GASLocalFrame::SetVariable(const GASStringContext* sc, const GASString& name, const GASValue& value)
{
    if (GASValue* slot = FindVariable(sc, name)) {
        *slot = value;
        return;
    }
    AddNewVariable(name, value);
}

void GASLocalFrame::AddNewVariable(const GASString& name, const GASValue& value)
{
    // A call's frame takes its this, super and parameters: room for a few
    // at once rather than a reallocation for each.
    if (Variables.empty()) Variables.reserve(4);
    Variables.emplace_back(name, value);
}

void GASLocalFrame::SetPrevFrame(GASLocalFrame* frame)
{
    if (frame) frame->AddRef();
    GASLocalFrame* old = pPrevFrame;
    pPrevFrame = frame;
    if (old) old->Release();
}

void GASLocalFrame::Clear()
{
    // In the order the variables would have been let go of: the slots first.
    if (CallSlots) ClearCallSlots();
    Variables.clear();
    Callee.SetUndefined();
    Caller.SetUndefined();
    if (pPrevFrame) SetPrevFrame(nullptr);
    ClearCallData();
}

void GASLocalFrame::ExecuteForEachChild_GC(GRefCountGCVisitor& visitor) const
{
    // Lent values are the call's children, not the frame's.
    if ((CallSlots & (Slot_This | Slot_ThisLent)) == Slot_This) ThisSlot.ForEachChild_GC(visitor);
    if ((CallSlots & (Slot_Super | Slot_SuperLent)) == Slot_Super) SuperSlot.ForEachChild_GC(visitor);
    for (const Variable& v : Variables) v.Value.ForEachChild_GC(visitor);
    Callee.ForEachChild_GC(visitor);
    Caller.ForEachChild_GC(visitor);
    visitor(pPrevFrame);
}

void GASLocalFrame::Finalize_GC()
{
    if ((CallSlots & (Slot_This | Slot_ThisLent)) == Slot_This) ThisSlot.Finalize_GC();
    if ((CallSlots & (Slot_Super | Slot_SuperLent)) == Slot_Super) SuperSlot.Finalize_GC();
    ClearCallSlots();
    for (Variable& v : Variables) v.Value.Finalize_GC();
    Variables.clear();
    Callee.Finalize_GC();
    Caller.Finalize_GC();
    // Forgotten, not released: the references were the collector's.
    pPrevFrame = nullptr;
    ClearCallData();
}

// ---------------------------------------------------------------------------
// Function objects

void GASFunctionRefBase::Invoke(const GASFnCall& call, const char* methodName) const
{
    if (Function) Function->Invoke(call, pLocalFrame, methodName);
}

GASObject* GASFunctionObject::GetPrototype(GASStringContext* sc)
{
    GASValue v;
    if (!GetConstMemberRaw(sc, "prototype", &v)) return nullptr;
    return v.ToObject(nullptr);
}

void GASFunctionObject::SetPrototype(GASStringContext* sc, GASObject* prototype)
{
    SetConstMemberRaw(sc, "prototype", GASValue(prototype),
                      GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete);
}

void GASFunctionObject::SetProtoAndCtor(GASStringContext* sc, GASObject* prototype)
{
    Set__proto__(sc, prototype);
    if (!prototype || !sc || !sc->pContext) return;
    GASValue ctor;
    if (!prototype->GetMemberRaw(sc, sc->pContext->GetBuiltin(GASBuiltin_constructor), &ctor)) return;
    const GASFunctionRef f = ctor.ToFunction(nullptr);
    if (f.IsNull()) return;
    SetMemberRaw(sc, sc->pContext->GetBuiltin(GASBuiltin_constructor), GASValue(f),
                 GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete);
}

GASCFunctionObject::GASCFunctionObject(GASStringContext* sc, GASCFunctionPtr function)
    : GASFunctionObject(sc), Function(function)
{
    CFunction = true;
    if (sc && sc->pContext) Set__proto__(sc, sc->pContext->GetPrototype(GASGlobalContext::Class_Function));
}

GASCFunctionObject::GASCFunctionObject(GASStringContext* sc, GASObject* prototype, GASCFunctionPtr function)
    : GASFunctionObject(sc), Function(function)
{
    CFunction = true;
    Set__proto__(sc, prototype);
}

GASEnvironment* GASCFunctionObject::GetEnvironment(const GASFnCall& fn, GPtr<GMvASCharacter>* target)
{
    if (target) *target = nullptr;
    return fn.Env;
}

void GASCFunctionObject::Invoke(const GASFnCall& fn, GASLocalFrame*, const char*)
{
    if (!Function) return;
    if (fn.ThisPtr && !ConstructsOnSuper && fn.ThisPtr->IsSuper()) {
        // A native method called through super runs on the real object.
        GASSuperObject* super = static_cast<GASSuperObject*>(fn.ThisPtr->ToASObject());
        GPtr<GASObject> keep(super);
        GASFnCall call(fn.Result, super->GetSavedThis(), fn.Env, fn.NArgs, fn.FirstArgBottomIndex);
        Function(call);
        // A method that answers its object (valueOf) answers super: turning
        // the result into text goes on through the super prototype.
        if (fn.Result && fn.Result->IsObject() && fn.Result->ToObject(fn.Env) == super->GetSavedThis() &&
            super->GetSavedThis())
            fn.Result->SetAsObject(super);
        super->ResetAltProto();
        return;
    }
    Function(fn);
}

bool GASCFunctionObject::IsEqual(const GASFunctionObject& other) const
{
    return other.IsCFunction() && static_cast<const GASCFunctionObject&>(other).Function == Function;
}

GASEnvironment* GASHostFunctionObject::GetEnvironment(const GASFnCall& fn, GPtr<GMvASCharacter>* target)
{
    if (target) *target = nullptr;
    return fn.Env;
}

GASObject* GASHostFunctionObject::CreateNewObject(GASEnvironment* env)
{
    GMemoryHeap* heap = env && env->GetGC() ? env->GetGC()->GetHeap() : nullptr;
    return heap ? new (heap) GASObject(env) : new GASObject(env);
}

// ---------------------------------------------------------------------------
// Calls and environment

GASValueFnCall::GASValueFnCall(GASValue* result, const GASValue& thisValue, GASEnvironment* env, int nargs,
                               int firstArgBottomIndex)
    : GASFnCall(result, thisValue.ToObjectInterface(env), env, nargs, firstArgBottomIndex)
{
    if (thisValue.IsFunction() || thisValue.GetType() == GASValue::FUNCTIONNAME) {
        HeldThisFunction = thisValue.ToFunction(env);
        ThisFunction = &HeldThisFunction;
    }
}

GMvASCharacter* GASEnvironment::GetCharacterRootMovie(GMvASCharacter* character) const
{
    while (character && character->GetParent()) character = character->GetParent();
    return character;
}

GASValue* GASEnvironment::BadLocalRegister(unsigned n, unsigned count)
{
    LogScriptError("Invalid local register %u, stack only has %u entries\n", n, count);
    ScratchRegister.SetUndefined();
    return &ScratchRegister;
}

void GASEnvironment::KeepChangedSpareFrame(GPtr<GASLocalFrame>&& frame)
{
    if (!frame || frame->GetRefCount() != 1) return;
    frame->Clear();
    // Clearing may have let go of objects that held the frame no longer;
    // only a frame still held by nothing else is kept.
    if (frame->GetRefCount() != 1 || SpareFrames.size() >= MaxSpareFrames) return;
    try {
        SpareFrames.push_back(std::move(frame));
    } catch (const std::bad_alloc&) {
    }
}

GASLocalFrame* GASEnvironment::NewLocalFrame()
{
    GMemoryHeap* heap = pGlobalContext ? pGlobalContext->GetStringManager()->GetHeap() : nullptr;
    GASRefCountCollector* collector = pGlobalContext ? pGlobalContext->GetCollector() : nullptr;
    GASLocalFrame* frame = heap ? new (heap) GASLocalFrame(collector) : new GASLocalFrame(collector);
    if (!frame) LogScriptError("Error: no memory for a local frame\n");
    return frame;
}

GASLocalFrame* GASEnvironment::MakeLazyFrame(LocalFrameEntry& e)
{
    // Without memory the entry becomes a null one, as a call whose frame
    // could not be made at its start.
    e.Lazy = false;
    if (SpareFrames.empty()) {
        e.Frame = GPtr<GASLocalFrame>::Adopt(NewLocalFrame());
    } else {
        e.Frame = std::move(SpareFrames.back());
        SpareFrames.pop_back();
    }
    return e.Frame.GetPtr();
}

GASLocalFrame* GASEnvironment::PushNewCallFrame(GASLocalFrame* prev)
{
    GASLocalFrame* frame = CreateNewLocalFrame();
    if (!frame) {
        PushNullLocalFrame();
        return nullptr;
    }
    // Spare frames are empty: only a closure's call links one.
    if (prev) frame->SetPrevFrame(prev);
    return frame;
}

void GASEnvironment::MaterializeLazyFrames()
{
    for (; Counts.Lazy; --Counts.Lazy) LocalFrames.emplace_back(GPtr<GASLocalFrame>(), true);
}

void GASEnvironment::PopLazyCallFrameSlow(unsigned count)
{
    MaterializeLazyFrames();
    PopChangedCallFrame(count, LocalFrames.size() > count ? LocalFrames[count].Frame.GetPtr() : nullptr);
}

void GASEnvironment::PopChangedCallFrame(unsigned count, GASLocalFrame* frame)
{
    MaterializeLazyFrames();
    while (LocalFrames.size() > size_t(count) + 1) LocalFrames.pop_back();
    if (LocalFrames.size() != size_t(count) + 1) return RecountFrames();
    GPtr<GASLocalFrame> top = std::move(LocalFrames.back().Frame);
    LocalFrames.pop_back();
    RecountFrames();
    if (!top || top.GetPtr() != frame) return;
    if (KeepsAsItIs(frame)) {
        SpareFrames.push_back(std::move(top));
        return;
    }
    KeepSpareFrame(std::move(top));
}

void GASEnvironment::AddLocal(const GASString& name, const GASValue& value)
{
    if (GASLocalFrame* frame = GetTopLocalFrame()) frame->SetVariable(&SC, name, value);
}

void GASEnvironment::SetLocal(const GASString& name, const GASValue& value)
{
    // Replacing or adding give the same result in a frame that holds a name once.
    AddLocal(name, value);
}

bool GASEnvironment::GetLocal(const GASString& name, GASValue* out) const
{
    GASLocalFrame* frame = FindTopLocalFrame();
    GASValue* v = frame ? frame->FindVariable(&SC, name) : nullptr;
    if (!v) return false;
    if (out) *out = *v;
    return true;
}

GASValue GASEnvironment::CallTop(int n) const
{
    const int top = CallStack.GetTopIndex();
    if (n < 0 || top <= n) return GASValue::Null();
    auto& stack = const_cast<GASPagedStack<GPtr<GASFunctionObject>, 32>&>(CallStack);
    GPtr<GASFunctionObject>* entry = stack.At(top - n);
    if (!entry || !*entry) return GASValue::Null();
    return GASValue(GASFunctionRef(entry->GetPtr()));
}

bool GASFnCall::CheckThisPtr(unsigned objectType) const
{
    return ThisPtr && unsigned(ThisPtr->GetObjectType()) == objectType;
}

GASObject* GASFnCall::ThisAs(unsigned objectType) const
{
    if (!ThisPtr) return nullptr;
    const unsigned type = unsigned(ThisPtr->GetObjectType());
    if (type == objectType) return ThisPtr->ToASObject();
    if (type != GASObjectInterface::Object_Object) return nullptr;
    GASObject* part = static_cast<GASObject*>(ThisPtr)->GetNativePart();
    return part && unsigned(part->GetObjectType()) == objectType ? part : nullptr;
}

GASObject* GASFnCall::ConstructedThis(unsigned objectType, GASObject* (*make)(GASEnvironment*),
                                      GASObject** face) const
{
    if (face) *face = nullptr;
    GASObject* self = ThisPtr ? ThisPtr->ToASObject() : nullptr;
    if (!self || self->IsBuiltinPrototype()) return nullptr;
    if (unsigned(self->GetObjectType()) != objectType) {
        // super() runs the constructor on the object its method runs on.
        if (!self->IsSuper()) return nullptr;
        GASObjectInterface* saved = static_cast<GASSuperObject*>(self)->GetSavedThis();
        self = saved ? saved->ToASObject() : nullptr;
        if (!self || self->IsBuiltinPrototype() || self->IsSuper()) return nullptr;
        if (unsigned(self->GetObjectType()) != objectType) {
            // Only a plain object takes a native part: every other kind
            // keeps the state of its own class.
            if (typeid(*self) != typeid(GASObject) || !make) return nullptr;
            GPtr<GASObject> part = GPtr<GASObject>::Adopt(make(Env));
            if (!part || unsigned(part->GetObjectType()) != objectType) return nullptr;
            self->SetNativePart(part.GetPtr());
            if (face) *face = self;
            return part.GetPtr();
        }
    }
    if (face) *face = self;
    return self;
}

void GASFnCall::ThisPtrError(const char* className, const char*, int) const
{
    if (Env) Env->LogScriptError("Error: Null or invalid 'this' is used for a method of %s class.\n", className);
}

bool GASFnCall::IsVerboseAction() const
{
    return Env && Env->IsVerboseAction();
}

bool GASFnCall::IsVerboseActionErrors() const
{
    return Env && Env->IsVerboseActionErrors();
}

GMvLog* GASFnCall::GetLog() const
{
    return Env ? Env->GetLog() : nullptr;
}


GASString GASEnvironment::GetBuiltin(GASBuiltinType type) const
{
    return pGlobalContext->GetBuiltin(type);
}

const GASValue& GASEnvironment::Bottom(int index) const
{
    static const GASValue undefined;
    const GASValue* v = index < 0 ? nullptr : const_cast<GASPagedStack<GASValue, 32>&>(Stack).At(index + 1);
    return v ? *v : undefined;
}

void GASEnvironment::LogScriptError(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    if (pActionLogger)
        pActionLogger->LogScriptMessageVarg(GMvLog::Log_ScriptError, format, args);
    else if (pLog)
        pLog->LogMessageVarg(GMvLog::Log_ScriptError, format, args);
    va_end(args);
}

void GASEnvironment::LogScriptWarning(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    if (pActionLogger)
        pActionLogger->LogScriptMessageVarg(GMvLog::Log_ScriptWarning, format, args);
    else if (pLog)
        pLog->LogMessageVarg(GMvLog::Log_ScriptWarning, format, args);
    va_end(args);
}

void GASEnvironment::LogScriptMessage(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    if (pActionLogger)
        pActionLogger->LogScriptMessageVarg(GMvLog::Log_ScriptMessage, format, args);
    else if (pLog)
        pLog->LogMessageVarg(GMvLog::Log_ScriptMessage, format, args);
    va_end(args);
}
