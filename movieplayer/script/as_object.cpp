#include "movieplayer/script/as_object.h"

#include <cmath>

#include "movieplayer/loader/log.h"

GASValue::GASValue(GASObject* object) : ValueType(object ? OBJECT : NULLTYPE), pObject(object)
{
    if (pObject) pObject->AddRef();
}

GASValue::GASValue(const GASValue& other)
    : ValueType(other.ValueType), BoolValue(other.BoolValue), NumberValue(other.NumberValue),
      StringValue(other.StringValue), pObject(other.pObject), pCharacter(other.pCharacter)
{
    if (pObject) pObject->AddRef();
}

GASValue& GASValue::operator=(const GASValue& other)
{
    if (this == &other) return *this;
    if (other.pObject) other.pObject->AddRef();
    GASObject* old = pObject;
    ValueType = other.ValueType;
    BoolValue = other.BoolValue;
    NumberValue = other.NumberValue;
    StringValue = other.StringValue;
    pObject = other.pObject;
    pCharacter = other.pCharacter;
    if (old) old->Release();
    return *this;
}

GASValue::~GASValue()
{
    if (pObject) pObject->Release();
}

double GASValue::ToNumber(GASEnvironment*) const
{
    switch (ValueType) {
    case BOOLEAN: return BoolValue ? 1.0 : 0.0;
    case NUMBER:
    case INTEGER: return NumberValue;
    case STRING: {
        char* end = nullptr;
        const double d = std::strtod(StringValue.c_str(), &end);
        return (end && *end == 0 && !StringValue.empty()) ? d : NAN;
    }
    case NULLTYPE: return 0.0;
    default: return NAN;
    }
}

int32_t GASValue::ToInt32(GASEnvironment* env) const
{
    const double d = ToNumber(env);
    if (!std::isfinite(d)) return 0;
    // Modulo 2^32, as script integers wrap.
    const double t = std::trunc(d);
    const double m = std::fmod(t, 4294967296.0);
    const uint32_t u = uint32_t(int64_t(m < 0 ? m + 4294967296.0 : m));
    return int32_t(u);
}

std::string GASValue::ToStringImpl(GASEnvironment* env) const
{
    switch (ValueType) {
    case UNDEFINED: return "undefined";
    case NULLTYPE: return "null";
    case BOOLEAN: return BoolValue ? "true" : "false";
    case INTEGER: return std::to_string(int64_t(NumberValue));
    case NUMBER: {
        const double d = ToNumber(env);
        if (std::isnan(d)) return "NaN";
        if (d == std::trunc(d) && std::fabs(d) < 1e15) return std::to_string(int64_t(d));
        char buffer[40];
        std::snprintf(buffer, sizeof(buffer), "%.15g", d);
        return buffer;
    }
    case STRING:
    case CLASSNAME: return StringValue;
    default: return "[object Object]";
    }
}

bool GASValue::ToBool(GASEnvironment* env) const
{
    switch (ValueType) {
    case BOOLEAN: return BoolValue;
    case NUMBER:
    case INTEGER: {
        const double d = ToNumber(env);
        return d != 0 && !std::isnan(d);
    }
    case STRING: return !StringValue.empty();
    case OBJECT:
    case CHARACTER: return true;
    default: return false;
    }
}

GMvASCharacter* GASValue::ToASCharacter(GASEnvironment*) const
{
    return ValueType == CHARACTER ? pCharacter : nullptr;
}

GASFunctionObject* GASValue::ToFunction(GASEnvironment*) const
{
    if (ValueType != OBJECT || !pObject || pObject->GetObjectType() != GASObject::Object_Function) return nullptr;
    return static_cast<GASFunctionObject*>(pObject);
}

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
        if (it->second.Value.GetType() == GASValue::CLASSNAME && sc && sc->pContext) {
            GASFunctionObject* ctor = sc->pContext->ResolveClass(it->second.Value.ToStringImpl(nullptr));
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

const GASValue& GASFnCall::Arg(int i) const
{
    static const GASValue undefined;
    if (!Env || i < 0 || i >= NArgs) return undefined;
    return Env->Bottom(FirstArgBottomIndex - i);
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
