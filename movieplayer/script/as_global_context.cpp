#include "movieplayer/script/as_environment.h"

#include <cstring>

#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_function_proto.h"
#include "movieplayer/script/as_object_proto.h"
#include "movieplayer/script/as_prototypes.h"

namespace {

// Longest part of a dotted package name.
constexpr size_t MaxPackagePart = 255;

// Own members of an object in table order, values included.
class GlobalRowsVisitor : public GASObjectInterface::MemberVisitor {
public:
    struct Row {
        GASString Name;
        GASValue Value;
    };
    void Visit(const GASString& name, const GASValue& value, uint8_t) override { Rows.push_back({name, value}); }
    std::vector<Row> Rows;
};

}  // namespace

// ---------------------------------------------------------------------------
// Native function tables

void GASNameFunction::AddConstMembers(GASObjectInterface* obj, GASStringContext* sc, const GASNameFunction* table,
                                      unsigned char flags)
{
    if (!obj || !sc || !sc->pContext) return;
    GASGlobalContext* gc = sc->pContext;
    GASObject* functionProto = gc->GetPrototype(GASGlobalContext::Class_Function);
    for (; table && table->Name; ++table) {
        GPtr<GASObject> f = GPtr<GASObject>::Adopt(new (gc->GetHeap())
                                                       GASCFunctionObject(sc, functionProto, table->Function));
        if (!f) continue;
        obj->SetMemberRaw(sc, sc->CreateConstString(table->Name), GASValue(f.GetPtr()), GASPropFlags(flags));
    }
}

// ---------------------------------------------------------------------------
// _global

void GASGlobalObject::AddFlagsToAllMembers(uint8_t flags)
{
    Members.ForEach([flags](GASMemberEntry& e) { e.Member.Flags = GASPropFlags(e.Member.Flags.GetFlags() | flags); });
}

bool GASGlobalObject::GetMemberRaw(GASStringContext* sc, const GASString& name, GASValue* out)
{
    if (pOwner && name.GetNode() == pOwner->GetBuiltinNode(GASBuiltin_gmvExtensions)) {
        switch (pOwner->GetExtensionsState()) {
        case GASGlobalContext::Extensions_On:
            if (out) out->SetBool(true);
            return true;
        case GASGlobalContext::Extensions_Off:
            if (out) out->SetBool(false);
            return true;
        default:
            if (out) out->SetUndefined();
            return false;
        }
    }
    return GASObject::GetMemberRaw(sc, name, out);
}

bool GASGlobalObject::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                                const GASPropFlags& flags)
{
    GASStringContext* sc = env ? env->GetSC() : nullptr;
    if (pOwner && name.GetNode() == pOwner->GetBuiltinNode(GASBuiltin_gmvExtensions)) {
        const bool on = value.ToBool(env);
        pOwner->SetExtensionsState(on ? GASGlobalContext::Extensions_On : GASGlobalContext::Extensions_Off);
        GASStringContext own(pOwner, 8);
        GASStringContext* use = sc ? sc : &own;
        if (on)
            SetConstMemberRaw(use, "gmvVersion", GASValue(use->CreateConstString("3.1.86")));
        else
            DeleteMember(use, use->CreateConstString("gmvVersion"));
        // The member exists; GetMemberRaw answers its value.
        return GASObject::SetMember(env, name, GASValue::Unset(), flags);
    }
    if (pOwner && name.GetNode() == pOwner->GetBuiltinNode(GASBuiltin_noInvisibleAdvance) &&
        pOwner->GetExtensionsState() == GASGlobalContext::Extensions_On) {
        if (uint32_t* rootFlags = pOwner->GetRootFlags()) {
            if (value.ToBool(env))
                *rootFlags |= GASGlobalContext::RootFlag_NoInvisibleAdvance;
            else
                *rootFlags &= ~GASGlobalContext::RootFlag_NoInvisibleAdvance;
        }
    }
    return GASObject::SetMemberRaw(sc, name, value, flags);
}

// ---------------------------------------------------------------------------
// Context

GASGlobalContext::GASGlobalContext(GMemoryHeap* heap, GASRefCountCollector* collector,
                                   const GASScriptClassTable* classes, GMvMovieRoot* root)
    : GASStringBuiltinManager(heap ? heap : GMemory::pGlobalHeap),
      pClasses(classes ? classes : &GASScriptClassTable::Placeholders()), pCollector(collector)
{
    GetStringManager()->SetExecutionGuard(&ExecGuard);
    Init(root);
}

GASGlobalContext::~GASGlobalContext()
{
    GetStringManager()->SetExecutionGuard(nullptr);
    ReleaseTables();
    if (pGlobal) pGlobal->DropReferences_GC();
    pGlobal = nullptr;
    // Garbage cycles still hold this context's strings: they go while the
    // strings' manager is alive.
    if (pCollector) pCollector->Collect();
}

GASObject* GASGlobalContext::NewGlobalObject()
{
    return new (GetHeap()) GASGlobalObject(pCollector, this);
}

void GASGlobalContext::BuildObjectAndFunction(GASStringContext* sc)
{
    // The Function prototype comes first so that the Object constructor and
    // Object.prototype's methods link to it; it then links to Object.prototype.
    GMemoryHeap* heap = GetHeap();
    GPtr<GASFunctionObject> functionCtor = GPtr<GASFunctionObject>::Adopt(new (heap) GASFunctionCtorFunction(sc));
    GPtr<GASObject> functionProto = GPtr<GASObject>::Adopt(
        new (heap) GASFunctionProto(sc, nullptr, GASFunctionRef(functionCtor.GetPtr()), true));
    SetPrototype(Class_Function, functionProto.GetPtr());
    GPtr<GASObject> objectCtor = GPtr<GASObject>::Adopt(new (heap) GASObjectCtorFunction(sc));
    GPtr<GASObject> objectProto = GPtr<GASObject>::Adopt(
        new (heap) GASObjectProto(sc, GASFunctionRef(static_cast<GASFunctionObject*>(objectCtor.GetPtr()))));
    SetPrototype(Class_Object, objectProto.GetPtr());
    if (functionProto) functionProto->Set__proto__(sc, objectProto.GetPtr());
    if (functionCtor) functionCtor->Set__proto__(sc, functionProto.GetPtr());
    if (objectCtor) objectCtor->Set__proto__(sc, functionProto.GetPtr());
}

GASFunctionRef GASGlobalContext::ExistingConstructor(GASStringContext* sc, unsigned classId)
{
    auto it = Prototypes.find(classId);
    GASValue ctor;
    if (it == Prototypes.end() || !it->second ||
        !it->second->GetMemberRaw(sc, GetBuiltin(GASBuiltin_constructor), &ctor))
        return GASFunctionRef();
    return ctor.ToFunction(nullptr);
}

void GASGlobalContext::Init(GMvMovieRoot* root)
{
    pMovieRoot = root;
    if (!pGlobal) pGlobal = GPtr<GASObject>::Adopt(NewGlobalObject());
    if (!pGlobal) return;
    GASStringContext sc(this, 8);
    GASObject* global = pGlobal.GetPtr();
    // The packages of an earlier Init went with its _global.
    for (GASObject*& p : Packages) p = nullptr;
    Packages[GASScriptClassTable::Pkg_Global] = global;

    // A second Init without PreClean keeps the classes it finds.
    if (!Prototypes.count(Class_Object) || !Prototypes.count(Class_Function)) BuildObjectAndFunction(&sc);
    const GASScriptClassTable& classes = *pClasses;
    GASFunctionRef movieClip = ExistingConstructor(&sc, Class_MovieClip);
    if (movieClip.IsNull() && classes.MovieClipBuilder) movieClip = classes.MovieClipBuilder(this);
    GASNameFunction::AddConstMembers(global, &sc, classes.GetGlobalFunctions(), 0);

    GASValue objectCtor, functionCtor;
    GetPrototype(Class_Object)->GetMemberRaw(&sc, GetBuiltin(GASBuiltin_constructor), &objectCtor);
    GetPrototype(Class_Function)->GetMemberRaw(&sc, GetBuiltin(GASBuiltin_constructor), &functionCtor);
    global->SetMemberRaw(&sc, GetBuiltin(GASBuiltin_Object), objectCtor);
    global->SetMemberRaw(&sc, GetBuiltin(GASBuiltin_Function), functionCtor);
    global->SetMemberRaw(&sc, GetBuiltin(GASBuiltin_MovieClip), GASValue(movieClip));

    GASObject* objectProto = GetPrototype(Class_Object);
    const GASScriptClassTable::LazyRow* rows = classes.GetLazyRows();
    BuiltinClassesRegistry.reserve(GASScriptClassTable::LazyRowCount + 8);
    for (unsigned i = 0; i < GASScriptClassTable::LazyRowCount; ++i) {
        const unsigned pkg = rows[i].Holder;
        if (pkg >= GASScriptClassTable::Pkg_Count_) continue;
        if (!Packages[pkg])
            Packages[pkg] = AddPackage(&sc, global, objectProto,
                                       GASScriptClassTable::GetPackageName(GASScriptClassTable::Package(pkg)));
        if (!Packages[pkg]) continue;
        AddBuiltinClassRegistrar(GetBuiltin(rows[i].Type), rows[i].Register, Packages[pkg]);
    }
    // The built-in objects after the lazy classes: they share AsBroadcaster's
    // functions. A second Init keeps those it finds.
    const GASScriptClassTable::ObjectRow* objects = classes.GetObjectRows();
    for (unsigned i = 0; i < GASScriptClassTable::ObjectRowCount; ++i) {
        const GASString& name = GetBuiltin(objects[i].Type);
        GASValue existing;
        if (global->GetMemberRaw(&sc, name, &existing) && existing.IsObject()) continue;
        GPtr<GASObject> made = GPtr<GASObject>::Adopt(objects[i].Build ? objects[i].Build(this) : nullptr);
        global->SetMemberRaw(&sc, name, made ? GASValue(made.GetPtr()) : GASValue());
    }
    // Standard member names come with script characters; nothing to fill yet.

    // Everything made so far is hidden from for-in; values a registrar
    // stores later keep the flags.
    static_cast<GASGlobalObject*>(global)->AddFlagsToAllMembers(GASPropFlags::PropFlag_DontEnum);
}

void GASGlobalContext::ReleaseTables()
{
    // Objects may hold each other through members; break the links before
    // the tables let go.
    for (auto& [node, entry] : BuiltinClassesRegistry)
        if (entry.ResolvedFunc) entry.ResolvedFunc->DropReferences_GC();
    for (auto& [id, proto] : Prototypes)
        if (proto) proto->DropReferences_GC();
    BuiltinClassesRegistry.clear();
    RegisteredClasses.clear();
    Prototypes.clear();
}

void GASGlobalContext::PreClean(bool keepGlobal)
{
    // Values a frame's scripts left behind hold objects too.
    std::vector<GASValue>().swap(FrameOperands);
    GPtr<GASObject> old = pGlobal;
    pGlobal = nullptr;
    if (keepGlobal) {
        pGlobal = GPtr<GASObject>::Adopt(NewGlobalObject());
        GASStringContext sc(this, 8);
        for (const char* name : {"gmvPlayer", "gmvLanguage", "gmvArg"}) {
            GASValue v;
            // Each keeps its own value; a missing one stays missing.
            if (old && pGlobal && old->GetConstMemberRaw(&sc, name, &v)) pGlobal->SetConstMemberRaw(&sc, name, v);
        }
    }
    if (old) old->DropReferences_GC();
    old = nullptr;
    ReleaseTables();
    pMovieRoot = nullptr;
}

GASObject* GASGlobalContext::GetPrototype(unsigned classId)
{
    auto it = Prototypes.find(classId);
    if (it != Prototypes.end()) return it->second.GetPtr();
    if (classId < GASBuiltinConst_BeginClasses_ || classId >= GASBuiltinConst_EndClasses_) return nullptr;
    ResolveFunctionName(GetBuiltin(GASBuiltinType(classId)));
    it = Prototypes.find(classId);
    return it == Prototypes.end() ? nullptr : it->second.GetPtr();
}

void GASGlobalContext::SetPrototype(unsigned classId, GASObject* proto)
{
    Prototypes[classId] = proto;
}

GASObject* GASGlobalContext::GetActualPrototype(GASEnvironment* env, GASBuiltinType type)
{
    GASObject* proto = GetPrototype(unsigned(type));
    if (!pGlobal || unsigned(type) >= GASBuiltinConst_EndClasses_) return proto;
    GASStringContext own(this, 8);
    GASStringContext* sc = env ? env->GetSC() : &own;
    GASValue ctor;
    if (!pGlobal->GetMemberRaw(sc, GetBuiltin(type), &ctor)) return proto;
    GASObject* ctorObject = ctor.ToObject(env);
    GASValue p;
    if (ctorObject && ctorObject->GetMemberRaw(sc, GetBuiltin(GASBuiltin_prototype), &p)) proto = p.ToObject(env);
    return proto;
}

void GASGlobalContext::AddBuiltinClassRegistrar(const GASString& name, ClassRegistrar registrar, GASObject* holder)
{
    if (BuiltinClassesRegistry.count(name.GetNode())) return;
    BuiltinClassesRegistry.emplace(name.GetNode(), ClassRegEntry{name, registrar, nullptr, nullptr, 0});
    if (holder) {
        GASStringContext sc(this, 8);
        holder->SetMemberRaw(&sc, name, GASValue::FunctionName(name));
    }
}

void GASGlobalContext::AddBuiltinClassRegistry(const std::string& name, ClassRegisterFunc func)
{
    // The registrar itself publishes its constructor and function-name value.
    const GASString key = GetStringManager()->CreateString(name.c_str());
    if (BuiltinClassesRegistry.count(key.GetNode())) return;
    BuiltinClassesRegistry.emplace(key.GetNode(), ClassRegEntry{key, nullptr, func, nullptr, 0});
}

GASGlobalContext::ClassRegEntry* GASGlobalContext::GetBuiltinClassRegistrar(const GASString& name)
{
    auto it = BuiltinClassesRegistry.find(name.GetNode());
    return it == BuiltinClassesRegistry.end() ? nullptr : &it->second;
}

bool GASGlobalContext::IsClassRegistered(const std::string& name)
{
    return GetBuiltinClassRegistrar(GetStringManager()->CreateString(name.c_str())) != nullptr;
}

GASFunctionRef GASGlobalContext::ResolveFunctionName(const GASString& name)
{
    ClassRegEntry* entry = GetBuiltinClassRegistrar(name);
    if (!entry) return GASFunctionRef();
    if (!entry->ResolvedFunc) {
        ++entry->Creations;
        GPtr<GASObject> made;
        if (entry->RegistrarFunc)
            made = entry->RegistrarFunc(this).Function;
        else if (entry->ObjectRegistrarFunc)
            made = entry->ObjectRegistrarFunc(this);
        // The registrar may have added entries (a base class) meanwhile.
        entry = GetBuiltinClassRegistrar(name);
        if (!entry) return GASFunctionRef();
        // A registrar that registered this class through another path keeps
        // the constructor it stored first.
        if (!entry->ResolvedFunc) entry->ResolvedFunc = made;
    }
    GASObject* f = entry->ResolvedFunc.GetPtr();
    return f && f->GetObjectType() == GASObjectInterface::Object_Function
               ? GASFunctionRef(static_cast<GASFunctionObject*>(f))
               : GASFunctionRef();
}

GASFunctionObject* GASGlobalContext::ResolveClass(const std::string& name)
{
    return ResolveFunctionName(GetStringManager()->CreateString(name.c_str())).Function;
}

unsigned GASGlobalContext::GetClassCreateCount(const std::string& name)
{
    ClassRegEntry* entry = GetBuiltinClassRegistrar(GetStringManager()->CreateString(name.c_str()));
    return entry ? entry->Creations : 0;
}

GASGlobalContext::RegisteredClass* GASGlobalContext::FindRegistered(const GASStringContext* sc, const GASString& name)
{
    const bool caseSensitive = !sc || sc->IsCaseSensitive();
    const GASStringNode* lower = caseSensitive ? nullptr : name.GetLowercaseNode();
    for (RegisteredClass& r : RegisteredClasses) {
        if (r.Name == name) return &r;
        if (lower && r.Name.GetLowercaseNode() == lower) return &r;
    }
    return nullptr;
}

bool GASGlobalContext::RegisterClass(GASStringContext* sc, const GASString& name, const GASFunctionRef& ctor)
{
    if (RegisteredClass* r = FindRegistered(sc, name)) {
        r->Ctor = ctor;
        return true;
    }
    RegisteredClasses.push_back(RegisteredClass{name, ctor});
    return true;
}

bool GASGlobalContext::UnregisterClass(GASStringContext* sc, const GASString& name)
{
    RegisteredClass* r = FindRegistered(sc, name);
    if (!r) return false;
    RegisteredClasses.erase(RegisteredClasses.begin() + (r - RegisteredClasses.data()));
    return true;
}

bool GASGlobalContext::FindRegisteredClass(GASStringContext* sc, const GASString& name, GASFunctionRef* ctor)
{
    RegisteredClass* r = FindRegistered(sc, name);
    if (!r) return false;
    if (ctor) *ctor = r->Ctor;
    return true;
}

GASObject* GASGlobalContext::AddPackage(GASStringContext* sc, GASObject* parent, GASObject* objectProto,
                                        const char* packageName)
{
    if (!sc || !parent || !packageName) return nullptr;
    GASObject* current = parent;
    const char* p = packageName;
    while (current) {
        const char* dot = std::strchr(p, '.');
        const size_t length = dot ? size_t(dot - p) : std::strlen(p);
        const std::string part(p, length < MaxPackagePart ? length : MaxPackagePart);
        const GASString name = sc->CreateString(part.c_str());
        GASValue v;
        if (current->GetMemberRaw(sc, name, &v)) {
            // A part that holds no object ends the chain.
            current = v.ToObject(nullptr);
        } else {
            GPtr<GASObject> made = GPtr<GASObject>::Adopt(new (GetHeap()) GASObject(sc, objectProto));
            if (!made) return nullptr;
            current->SetMemberRaw(sc, name, GASValue(made.GetPtr()));
            current = made.GetPtr();
        }
        if (!dot) break;
        p = dot + 1;
    }
    return current;
}

GASObject* GASGlobalContext::GetPackageObject(unsigned package) const
{
    return package < GASScriptClassTable::Pkg_Count_ ? Packages[package] : nullptr;
}

void GASGlobalContext::RunFrameScript(GASEnvironment* env, GASActionBuffer* buffer)
{
    // Each clip has a stack of its own: the values carried from the
    // scripts before go on top of this one's, and what it leaves comes back.
    const int base = env->GetTopIndex();
    for (GASValue& v : FrameOperands)
        if (!env->Push(std::move(v))) break;
    FrameOperands.clear();
    env->SharedStackBase = base;
    buffer->Execute(env);
    env->SharedStackBase = GASEnvironment::NoSharedStack;
    const int left = env->GetTopIndex() - base;
    if (left <= 0) return;
    FrameOperands.reserve(unsigned(left));
    for (int i = left - 1; i >= 0; --i)
        if (GASValue* v = env->StackBelowTop(unsigned(i))) FrameOperands.push_back(*v);
    env->Drop(unsigned(left));
}

GASString GASGlobalContext::FindClassName(GASEnvironment* env, GASObjectInterface* obj)
{
    const GASString unknown = GetBuiltin(GASBuiltin_unknown_);
    if (!obj || !pGlobal) return unknown;
    GASStringContext own(this, 8);
    GASStringContext* sc = env ? env->GetSC() : &own;
    // A character is named by its script object, which no class member holds.
    if (obj->IsASCharacter()) return unknown;
    GlobalRowsVisitor rows;
    pGlobal->VisitMembers(sc, &rows, GASObjectInterface::VisitMember_DontEnum);
    const bool isFunction = obj->GetObjectType() == GASObjectInterface::Object_Function;
    for (const GlobalRowsVisitor::Row& row : rows.Rows) {
        GASObject* f = nullptr;
        if (row.Value.IsFunction()) {
            f = row.Value.ToFunction(env).Function;
        } else if (row.Value.GetType() == GASValue::FUNCTIONNAME) {
            // A class not made yet has neither constructor nor prototype.
            ClassRegEntry* entry = GetBuiltinClassRegistrar(GASString(row.Value.GetStringNodeRaw()));
            f = entry ? entry->ResolvedFunc.GetPtr() : nullptr;
        }
        if (isFunction) {
            if (f && f == obj) return row.Name;
            continue;
        }
        if (row.Value.IsObject() && row.Value.ToObject(env) == obj) return row.Name;
        if (f) {
            GASValue proto;
            if (f->GetMemberRaw(sc, GetBuiltin(GASBuiltin_prototype), &proto) && proto.IsObject() &&
                proto.ToObject(env) == obj)
                return row.Name + sc->CreateConstString(".prototype");
        }
    }
    return unknown;
}
