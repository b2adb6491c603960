#include "movieplayer/script/as_object.h"


#include "movieplayer/loader/log.h"

bool GASObject::GetMember(GASEnvironment* env, const std::string& name, GASValue* value)
{
    return GetMemberRaw(env ? env->GetSC() : nullptr, name, value);
}

bool GASObject::GetMemberRaw(GASStringContext* sc, const std::string& name, GASValue* value)
{
    // The chain is walked with a bound, so a prototype cycle cannot hang.
    GASObject* o = this;
    for (int depth = 0; o && depth < 256; ++depth, o = o->pProto.GetPtr()) {
        auto it = o->Members.find(name);
        if (it == o->Members.end()) continue;
        // A class registered for making on first use.
        if (it->second.Value.GetType() == GASValue::FUNCTIONNAME && sc && sc->pContext) {
            GASFunctionObject* ctor = sc->pContext->ResolveClass(GASString(it->second.Value.GetStringNodeRaw()).ToCStr());
            if (value) *value = GASValue(static_cast<GASObject*>(ctor));
            return ctor != nullptr;
        }
        if (value) *value = it->second.Value;
        return true;
    }
    return false;
}

bool GASObject::SetMemberRaw(GASStringContext*, const std::string& name, const GASValue& value, unsigned flags)
{
    Member& m = Members[name];
    m.Value = value;
    m.Flags = flags;
    return true;
}

GASValue* GASFnCall::Arg(int i) const
{
    if (!Env) return nullptr;
    return Env->StackAt(FirstArgBottomIndex - i);
}

bool GASFnCall::CheckThisPtr(unsigned objectType) const
{
    return ThisPtr && unsigned(ThisPtr->GetObjectType()) == objectType;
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

GASValue* GASEnvironment::StackAt(int index)
{
    if (index < 0 || size_t(index) >= Stack.size()) return nullptr;
    return &Stack[size_t(index)];
}

GASString GASEnvironment::GetBuiltin(GASBuiltinType type) const
{
    return pGlobalContext->GetBuiltin(type);
}

const GASValue& GASEnvironment::Bottom(int index) const
{
    static const GASValue undefined;
    if (index < 0 || size_t(index) >= Stack.size()) return undefined;
    return Stack[size_t(index)];
}

void GASEnvironment::LogScriptError(const char* format, ...) const
{
    if (!pLog) return;
    va_list args;
    va_start(args, format);
    pLog->LogMessageVarg(GMvLog::Log_ScriptError, format, args);
    va_end(args);
}

GASGlobalContext::GASGlobalContext(GMemoryHeap* heap)
    : GASStringBuiltinManager(heap ? heap : GMemory::pGlobalHeap)
{
    pGlobal = GPtr<GASObject>::Adopt(new GASObject);
    SetPrototype(Class_Object, GPtr<GASObject>::Adopt(new GASObject).GetPtr());
}

GASGlobalContext::~GASGlobalContext()
{
    ReleaseTables();
    if (pGlobal) pGlobal->Finalize_GC();
}

void GASGlobalContext::ReleaseTables()
{
    // Objects may hold each other through members; clear before release.
    for (auto& [name, entry] : Registry)
        if (entry.Constructor) entry.Constructor->Finalize_GC();
    for (auto& [id, proto] : Prototypes)
        if (proto) proto->Finalize_GC();
}

void GASGlobalContext::Init(GMvMovieRoot* root)
{
    pMovieRoot = root;
    if (!pGlobal) pGlobal = GPtr<GASObject>::Adopt(new GASObject);
    if (!GetPrototype(Class_Object)) SetPrototype(Class_Object, GPtr<GASObject>::Adopt(new GASObject).GetPtr());
}

void GASGlobalContext::PreClean(bool rebuild)
{
    ReleaseTables();
    Registry.clear();
    Prototypes.clear();
    if (pGlobal) pGlobal->Finalize_GC();
    pGlobal = rebuild ? GPtr<GASObject>::Adopt(new GASObject) : nullptr;
}

GASObject* GASGlobalContext::GetPrototype(unsigned classId) const
{
    auto it = Prototypes.find(classId);
    return it == Prototypes.end() ? nullptr : it->second.GetPtr();
}

void GASGlobalContext::SetPrototype(unsigned classId, GASObject* proto)
{
    Prototypes[classId] = proto;
}

GASFunctionObject* GASGlobalContext::ResolveClass(const std::string& name)
{
    auto it = Registry.find(name);
    if (it == Registry.end()) return nullptr;
    ClassEntry& entry = it->second;
    if (!entry.Constructor && entry.Func) {
        ++entry.Creations;
        entry.Constructor = entry.Func(this);
    }
    return static_cast<GASFunctionObject*>(entry.Constructor.GetPtr());
}

unsigned GASGlobalContext::GetClassCreateCount(const std::string& name) const
{
    auto it = Registry.find(name);
    return it == Registry.end() ? 0 : it->second.Creations;
}
