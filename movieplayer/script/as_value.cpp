#include "movieplayer/script/as_value.h"

#include <cmath>
#include <cstring>

#include "movieplayer/script/character/sprite.h"
#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/script/as_number_util.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/as_string_manager.h"

// ---------------------------------------------------------------------------
// Function references

void GASFunctionRefBase::Init(GASFunctionObject* function, uint8_t flags)
{
    Function = function;
    pLocalFrame = nullptr;
    Flags = uint8_t(flags & FuncRef_Weak);
    if (Function && !(Flags & FuncRef_Weak)) Function->AddRef();
}

namespace {

// Init's copy, inline here: every call by name copies the function value it
// found.
__attribute__((always_inline)) inline void InitCopy(GASFunctionRefBase& to, const GASFunctionRefBase& source,
                                                    uint8_t flags)
{
    const bool weak = (flags & GASFunctionRefBase::FuncRef_Weak) != 0;
    const bool internal = (source.Flags & GASFunctionRefBase::FuncRef_Internal) != 0;
    to.Function = source.Function;
    to.pLocalFrame = source.pLocalFrame;
    to.Flags = uint8_t((weak ? GASFunctionRefBase::FuncRef_Weak : 0) |
                       (internal ? GASFunctionRefBase::FuncRef_Internal : 0));
    if (to.Function && !weak) to.Function->AddRef();
    if (to.pLocalFrame && !internal) to.pLocalFrame->AddRef();
}

}  // namespace

void GASFunctionRefBase::Init(const GASFunctionRefBase& source, uint8_t flags)
{
    InitCopy(*this, source, flags);
}

void GASFunctionRefBase::SetLocalFrame(GASLocalFrame* frame, bool internal)
{
    if (frame && !internal) frame->AddRef();
    GASLocalFrame* old = pLocalFrame;
    const bool oldOwned = old && !(Flags & FuncRef_Internal);
    pLocalFrame = frame;
    Flags = uint8_t(internal ? (Flags | FuncRef_Internal) : (Flags & ~FuncRef_Internal));
    if (oldOwned) old->Release();
}

void GASFunctionRefBase::Assign(const GASFunctionRefBase& source)
{
    if (this == &source) return;
    GASFunctionObject* old = Function;
    if (old != source.Function) {
        const bool owned = !(Flags & FuncRef_Weak);
        if (source.Function && owned) source.Function->AddRef();
        Function = source.Function;
        if (old && owned) old->Release();
    }
    SetLocalFrame(source.pLocalFrame, source.pLocalFrame && (source.Flags & FuncRef_Internal));
}

void GASFunctionRefBase::DropHeldRefs()
{
    GASFunctionObject* function = Function;
    GASLocalFrame* frame = pLocalFrame;
    const uint8_t flags = Flags;
    Function = nullptr;
    pLocalFrame = nullptr;
    if (function && !(flags & FuncRef_Weak)) function->Release();
    if (frame && !(flags & FuncRef_Internal)) frame->Release();
}

namespace {

double ValueNaN() { return GASNumberUtil::NaN(); }

unsigned VersionOf(const GASEnvironment* env) { return env ? env->GetVersion() : 0; }

bool IsVersion4(const GASEnvironment* env)
{
    const unsigned v = VersionOf(env);
    return v >= 1 && v <= 4;
}

// One more nesting level of script code called by a conversion; refused
// once 255 are running. The count goes back down in every case.
class NestingScope {
public:
    explicit NestingScope(GASEnvironment* env) : Env(env), Allowed(env->CallNesting <= 254) { ++Env->CallNesting; }
    ~NestingScope() { --Env->CallNesting; }
    NestingScope(const NestingScope&) = delete;
    NestingScope& operator=(const NestingScope&) = delete;

    GASEnvironment* Env;
    const bool Allowed;
};

// Calls a conversion method with no arguments.
void CallMethod(GASEnvironment* env, const GASFunctionRef& f, GASObjectInterface* thisObject, GASValue* result)
{
    GASFnCall call(result, thisObject, env, 0, env->GetTopIndex());
    f.Invoke(call);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction, copy, assignment

GASValue::GASValue(GASObject* object)
{
    InitObject(object);
}

GASValue::GASValue(GMvASCharacter* character) : T(CHARACTER)
{
    pCharHandle = character ? character->CreateCharacterHandle() : nullptr;
    if (pCharHandle) pCharHandle->AddRef();
}

GASValue::GASValue(const GASFunctionRefBase& function) : T(FUNCTION)
{
    FunctionValue.Init(function);
}

GASValue::GASValue(GASStringContext* sc, GASCFunctionPtr function) : T(FUNCTION)
{
    GASFunctionObject* object = new GASCFunctionObject(function, GASObject::GetCollectorOf(sc));
    FunctionValue.Init(object);
    if (object) object->Release();  // the value's reference is now the only one
}

GASValue::GASValue(const GASFunctionRef& getter, const GASFunctionRef& setter, GMemoryHeap* heap,
                   GASRefCountCollector* collector)
    : T(PROPERTY)
{
    pProperty = heap ? new (heap) GASValueProperty(getter, setter, collector)
                     : new GASValueProperty(getter, setter, collector);
    // Out of memory: a value that refers to nothing rather than a null property.
    if (!pProperty) T = UNDEFINED;
}

GASValue& GASValue::AssignCounted(const GASValue& other)
{
    if (this == &other) return *this;
    // The old payload is released only after the copy: it may own other.
    GASValue old;
    HandPayloadTo(&old);
    CopyFrom(other);
    return *this;
}

void GASValue::CountTakenFunction() noexcept
{
    if (FunctionValue.Function) FunctionValue.Function->AddRef();
    FunctionValue.Flags &= GASFunctionRefBase::FuncRef_Internal;
}

GASValue& GASValue::AssignMoved(GASValue& other) noexcept
{
    if (this == &other) return *this;
    // As in AssignCounted: the old payload may own other, so it goes last.
    GASValue old;
    HandPayloadTo(&old);
    TakeFrom(other);
    return *this;
}

void GASValue::AddRefObject(GASObject* object)
{
    if (object) object->AddRef();
}

void GASValue::InitObject(GASObject* object)
{
    if (object && object->GetObjectType() == GASObjectInterface::Object_Function) {
        T = FUNCTION;
        FunctionValue.Init(static_cast<GASFunctionObject*>(object)->ToFunction());
        return;
    }
    T = OBJECT;
    pObject = object;
    if (pObject) pObject->AddRef();
}

void GASValue::CopyFrom(const GASValue& other)
{
    T = other.T;
    // Objects first, the most common counted payload: one test rather than
    // the switch's indirect jump.
    if (other.T == OBJECT) {
        // An object value never holds a function (those are made function
        // values): no type test.
        pObject = other.pObject;
        if (pObject) pObject->AddRef();
        return;
    }
    // Then functions, which every call by name copies from where it was
    // found.
    if (other.T == FUNCTION) {
        InitCopy(FunctionValue, other.FunctionValue, 0);
        return;
    }
    switch (other.T) {
    case STRING:
    case FUNCTIONNAME:
        pStringNode = other.pStringNode;
        pStringNode->AddRef();
        break;
    case CHARACTER:
        pCharHandle = other.pCharHandle;
        if (pCharHandle) pCharHandle->AddRef();
        break;
    case FUNCTION:
    case RESOLVEHANDLER: FunctionValue.Init(other.FunctionValue); break;
    case PROPERTY:
        pProperty = other.pProperty;
        pProperty->AddRef();
        break;
    default:
        std::memcpy(static_cast<void*>(&FunctionValue), &other.FunctionValue, sizeof(FunctionValue));
        break;
    }
}

void GASValue::DropRefs()
{
    // As in CopyFrom, objects first.
    if (T == OBJECT) {
        GASObject* object = pObject;
        T = UNDEFINED;
        NV = 0;
        if (object) object->Release();
        return;
    }
    switch (T) {
    case STRING:
    case FUNCTIONNAME: pStringNode->Release(); break;
    case CHARACTER:
        if (pCharHandle) pCharHandle->Release();
        break;
    case FUNCTION:
    case RESOLVEHANDLER: FunctionValue.DropRefs(); break;
    case PROPERTY: pProperty->Release(); break;
    default: return;
    }
    // Nothing refers to anything any more.
    T = UNDEFINED;
    NV = 0;
}

void GASValue::Finalize_GC()
{
    switch (T) {
    case STRING:
    case CHARACTER:
    case UNSET:
    case FUNCTIONNAME:
    case RESOLVEHANDLER: DropRefs(); break;
    default: break;
    }
    // Collected references are the collector's to free: forget them.
    if (T >= STRING) {
        T = UNDEFINED;
        NV = 0;
    }
}

void GASValue::SetString(const GASString& s)
{
    SetStringNode(s.GetNode());
}

void GASValue::SetAsObject(GASObject* object)
{
    if (object && object->GetObjectType() == GASObjectInterface::Object_Function) {
        SetAsFunction(static_cast<GASFunctionObject*>(object)->ToFunction());
        return;
    }
    SetAsNonFunctionObject(object);
}

void GASValue::SetAsObjectInterface(GASObjectInterface* object)
{
    if (object && object->IsASCharacter())
        SetAsCharacter(object->ToASCharacter());
    else
        SetAsObject(object ? object->ToASObject() : nullptr);
}

void GASValue::SetAsFunction(const GASFunctionRefBase& function)
{
    if (T == FUNCTION && FunctionValue.Function == function.Function) return;
    GASFunctionRefBase copy;
    copy.Init(function);
    if (T >= STRING) DropRefs();
    T = FUNCTION;
    FunctionValue = copy;
}

void GASValue::SetAsCharacterHandle(GMvCharacterHandle* handle)
{
    if (T == CHARACTER && pCharHandle == handle) return;
    if (handle) handle->AddRef();
    if (T >= STRING) DropRefs();
    T = CHARACTER;
    pCharHandle = handle;
}

void GASValue::SetAsCharacter(GMvASCharacter* character)
{
    SetAsCharacterHandle(character ? character->CreateCharacterHandle() : nullptr);
}

void GASValue::SetAsResolveHandler(const GASFunctionRefBase& function)
{
    GASFunctionRefBase copy;
    copy.Init(function);
    if (T >= STRING) DropRefs();
    T = RESOLVEHANDLER;
    FunctionValue = copy;
}

// ---------------------------------------------------------------------------
// Conversions

double GASValue::ToNumber(GASEnvironment* env) const
{
    switch (T) {
    case UNDEFINED:
    case UNSET: {
        const unsigned v = VersionOf(env);
        return (v >= 1 && v <= 6) ? 0.0 : ValueNaN();
    }
    case NULLTYPE: return VersionOf(env) <= 6 ? 0.0 : ValueNaN();
    case BOOLEAN: return BV ? 1.0 : 0.0;
    case NUMBER: return NV;
    case INTEGER: return double(I32);
    case STRING: {
        double d;
        // Parsing walks the text: a long one converted in a loop pays.
        pStringNode->GetManager()->PayForWalk(pStringNode->Size);
        return StringToNumber(&d, pStringNode->pData, VersionOf(env)) ? d : ValueNaN();
    }
    case CHARACTER: return ValueNaN();
    case OBJECT:
    case FUNCTION: {
        // No object to ask (a null object or a function value without a
        // function): a null object's 0.
        if (T == OBJECT ? !pObject : !FunctionValue.Function) return 0.0;
        GASObjectInterface* object = ToObjectInterface(env);
        GASValue member;
        if (env && object && object->GetMemberRaw(env->GetSC(), "valueOf", &member)) {
            NestingScope scope(env);
            if (!scope.Allowed) return ValueNaN();
            GASValue result;
            GASFunctionRef f = member.ToFunction(env);
            if (!f.IsNull()) CallMethod(env, f, object, &result);
            return result.IsPrimitive() ? result.ToNumber(env) : ValueNaN();
        }
        const char* text = object ? object->GetTextValue(env) : nullptr;
        return text ? G_strtod(text, nullptr) : 0.0;
    }
    default: return 0.0;
    }
}

int32_t GASValue::ToInt32(GASEnvironment* env) const
{
    if (T == INTEGER) return I32;
    const double d = ToNumber(env);
    if (!std::isfinite(d) || d == 0) return 0;
    if (d >= -2147483648.0 && d <= 2147483647.0) return int32_t(d);
    double m = std::fmod(std::floor(std::fabs(d)), 4294967296.0);
    if (d < 0) m = -m;
    return int32_t(uint32_t(int64_t(m)));
}

uint32_t GASValue::ToUInt32(GASEnvironment* env) const
{
    if (T == INTEGER) return uint32_t(I32);
    const double d = ToNumber(env);
    if (!std::isfinite(d) || d == 0) return 0;
    if (d > 0 && d <= 4294967295.0) return uint32_t(d);
    double m = std::fmod(std::floor(std::fabs(d)), 4294967296.0);
    if (d < 0) m = -m;
    return uint32_t(int64_t(m));
}

GASString GASValue::ToStringImpl(GASEnvironment* env, int precision, bool debug) const
{
    char buffer[64];
    switch (T) {
    case UNDEFINED:
    case UNSET: return env->GetBuiltin(GASBuiltin_undefined);
    case NULLTYPE: return env->GetBuiltin(GASBuiltin_null);
    case BOOLEAN:
        // Version 4 has no Boolean type of its own: its code prints digits.
        if (IsVersion4(env)) return env->GetBuiltin(BV ? GASBuiltin_1_ : GASBuiltin_0_);
        return env->GetBuiltin(BV ? GASBuiltin_true : GASBuiltin_false);
    case NUMBER: {
        // Version 4 code writes 15 significant digits, later code 14.
        const int radixOrPrecision = precision >= 0 ? -precision : (IsVersion4(env) ? -15 : 10);
        return env->CreateString(GASNumberUtil::ToString(NV, buffer, sizeof(buffer), radixOrPrecision));
    }
    case INTEGER: return env->CreateString(GASNumberUtil::IntToString(I32, buffer, sizeof(buffer)));
    case STRING: return GASString(pStringNode);
    case OBJECT:
    case CHARACTER: {
        GASObjectInterface* object = ToObjectInterface(env);
        GASValue member;
        if (!debug && object && env && object->GetMemberRaw(env->GetSC(), "toString", &member)) {
            NestingScope scope(env);
            if (!scope.Allowed) return env->GetBuiltin(GASBuiltin_typeObject_);
            GASValue result;
            GASFunctionRef f = member.ToFunction(env);
            if (!f.IsNull()) CallMethod(env, f, object, &result);
            // Only text counts: anything else (a missing or uncallable
            // toString included) is the text movies expect of an object.
            return result.IsString() ? result.TakeString() : env->GetBuiltin(GASBuiltin_typeObject_);
        }
        if (T == OBJECT && pObject) {
            if (const char* text = pObject->GetTextValue(env)) return env->CreateString(text);
            // No toString anywhere on its chain: the text movies expect.
            if (!debug) return env->GetBuiltin(GASBuiltin_typeObject_);
        }
        if (T == CHARACTER && pCharHandle) return GetCharacterNamePath(env);
        return env->GetBuiltin(GASBuiltin_objectObject_);
    }
    case FUNCTION:
    case FUNCTIONNAME: return env->GetBuiltin(GASBuiltin_typeFunction_);
    case PROPERTY: return env->CreateConstString("[property]");
    case RESOLVEHANDLER: return env->CreateConstString("[resolveHandler]");
    default: return env->GetBuiltin(GASBuiltin_badtype_);
    }
}

GASString GASValue::ToStringVersioned(GASEnvironment* env, unsigned version) const
{
    if (T == UNDEFINED || T == UNSET)
        return env->GetBuiltin((version >= 1 && version <= 6) ? GASBuiltin_Empty : GASBuiltin_undefined);
    return ToString(env);
}

bool GASValue::ToBool(const GASEnvironment* env) const
{
    switch (T) {
    case BOOLEAN: return BV;
    case NUMBER: return !(std::isnan(NV) || NV == 0);
    case INTEGER: return I32 != 0;
    case STRING: {
        if (pStringNode->Size == 0) return false;
        if (VersionOf(env) >= 7) return true;
        double d;
        pStringNode->GetManager()->PayForWalk(pStringNode->Size);
        return StringToNumber(&d, pStringNode->pData, VersionOf(env)) && !std::isnan(d) && d != 0;
    }
    case OBJECT: return pObject != nullptr;
    case FUNCTION: return FunctionValue.Function != nullptr;
    case CHARACTER: return ToASCharacter(env) != nullptr;
    case FUNCTIONNAME: return true;
    default: return false;
    }
}

GASObject* GASValue::ToObjectSlow(const GASEnvironment* env) const
{
    switch (T) {
    case OBJECT: return pObject;
    case FUNCTION: return FunctionValue.Function;
    case PROPERTY: {
        if (!env || !env->GetTarget()) return nullptr;
        GPtr<GMvASCharacter> target(env->GetTarget());
        auto* e = const_cast<GASEnvironment*>(env);
        GASValue result;
        if (!GetPropertyValue(e, env->GetCharacterInterface(target.GetPtr()), &result)) return nullptr;
        GASObject* object = result.ToObject(env);
        // No reference is handed out: an object that only the getter's
        // result holds would be gone on return.
        return object && object->GetRefCount() > 1 ? object : nullptr;
    }
    case FUNCTIONNAME: return ResolveFunctionName(env).Function;
    default: return nullptr;
    }
}

GASObjectInterface* GASValue::ToObjectInterface(const GASEnvironment* env) const
{
    if (T == CHARACTER) {
        GMvASCharacter* character = ToASCharacter(env);
        return character ? env->GetCharacterInterface(character) : nullptr;
    }
    return ToObject(env);
}

GMvASCharacter* GASValue::ToASCharacter(const GASEnvironment* env) const
{
    if (T != CHARACTER || !env || !pCharHandle) return nullptr;
    return pCharHandle->ResolveCharacter();
}

GASString GASValue::GetCharacterNamePath(GASEnvironment* env) const
{
    // A handle whose character has gone and left nothing at its path names
    // nothing.
    if (T == CHARACTER && pCharHandle && pCharHandle->ResolveCharacter()) return pCharHandle->GetNamePath();
    return env->GetBuiltin(GASBuiltin_Empty);
}

GASValue GASValue::ToPrimitive(GASEnvironment* env, Hint hint) const
{
    switch (T) {
    case OBJECT:
    case CHARACTER:
    case FUNCTION: {
        GASObjectInterface* object = ToObjectInterface(env);
        GASValue member;
        if (env && object && object->GetMemberRaw(env->GetSC(), "valueOf", &member)) {
            GASValue result;
            NestingScope scope(env);
            if (scope.Allowed) {
                GASFunctionRef f = member.ToFunction(env);
                if (!f.IsNull()) CallMethod(env, f, object, &result);
            }
            // A valueOf that gives an object leaves the text of this one.
            const bool objectResult = result.T == OBJECT || result.T == FUNCTION || result.T == CHARACTER;
            if (objectResult && hint != HintToNumber) return GASValue(ToString(env));
            return result;
        }
        if (T == CHARACTER && pCharHandle) return GASValue(GetCharacterNamePath(env));
        if (T == OBJECT && pObject) {
            if (const char* text = pObject->GetTextValue(env)) return GASValue(env->CreateString(text));
            // Nothing to convert by: undefined, as movies expect.
            return GASValue();
        }
        return GASValue(ToString(env));
    }
    case FUNCTIONNAME: {
        GASFunctionRef f = ResolveFunctionName(env);
        return f.IsNull() ? *this : GASValue(f);
    }
    default: return *this;
    }
}

GASFunctionRef GASValue::ToFunction(const GASEnvironment* env) const
{
    if (T == FUNCTION) return GASFunctionRef(FunctionValue);
    if (T == FUNCTIONNAME) return ResolveFunctionName(env);
    return GASFunctionRef();
}

GASFunctionRef GASValue::ResolveFunctionName(const GASEnvironment* env) const
{
    if (T != FUNCTIONNAME || !env || !env->GetGC()) return GASFunctionRef();
    return env->GetGC()->ResolveFunctionName(GASString(pStringNode));
}

GASFunctionRef GASValue::ToResolveHandler() const
{
    return T == RESOLVEHANDLER ? GASFunctionRef(FunctionValue) : GASFunctionRef();
}

namespace {

// Movies recorded accessors that re-enter their own property cut after 65
// nested calls of it: the innermost access does nothing, and the script
// goes on. The count is the property's, whichever object reached it.
class PropertyNesting {
public:
    explicit PropertyNesting(GASValueProperty* property) : Property(property)
    {
        Entered = Property->Nesting < Limit;
        if (Entered) ++Property->Nesting;
    }
    ~PropertyNesting()
    {
        if (Entered) --Property->Nesting;
    }
    PropertyNesting(const PropertyNesting&) = delete;
    PropertyNesting& operator=(const PropertyNesting&) = delete;
    bool IsEntered() const { return Entered; }

private:
    static constexpr uint8_t Limit = 65;
    GASValueProperty* Property;
    bool Entered;
};

}  // namespace

bool GASValue::GetPropertyValue(GASEnvironment* env, GASObjectInterface* thisObject, GASValue* out) const
{
    if (T != PROPERTY || !env) return false;
    // The getter may overwrite this value: the pair stays until the call ends.
    GPtr<GASValueProperty> property(pProperty);
    if (!property->GetterMethod.Function) {
        if (env->IsVerboseActionErrors()) env->LogScriptError("Error: getter method is null.");
        return false;
    }
    GASValue result;
    if (property->SlotDepth) {
        result = property->Stored;
    } else {
        GASFunctionRef getter = property->GetterMethod;
        GASFnCall call(&result, thisObject, env, 0, 0);
        const PropertyNesting nesting(property.GetPtr());
        // A cut recursion reads the value stored from outside it.
        if (nesting.IsEntered())
            getter.Invoke(call);
        else
            result = property->Stored;
    }
    if (out) *out = result;
    return true;
}

void GASValue::SetPropertyValue(GASEnvironment* env, GASObjectInterface* thisObject, const GASValue& v) const
{
    if (T != PROPERTY || !env) return;
    GPtr<GASValueProperty> property(pProperty);
    if (!property->SetterMethod.Function) {
        if (env->IsVerboseActionErrors()) env->LogScriptError("Error: setter method is null.");
        return;
    }
    if (property->SlotDepth) {
        property->Stored = v;
        return;
    }
    // A store from outside the pair's own calls is what a cut read gives.
    if (property->Nesting == 0) property->Stored = v;
    GASFunctionRef setter = property->SetterMethod;
    env->Push(v);
    GASValue result;
    {
        GASFnCall call(&result, thisObject, env, 1, env->GetTopIndex());
        const PropertyNesting nesting(property.GetPtr());
        if (nesting.IsEntered()) setter.Invoke(call);
    }
    env->Drop(1);
}

// ---------------------------------------------------------------------------
// Guard

GASValueGuard& GASValueGuard::operator=(const GASValue& value)
{
    Value = value;
    GMvASCharacter* old = pCharacter;
    Hold();
    if (old) old->Release();
    return *this;
}

void GASValueGuard::DropCharacter()
{
    pCharacter->Release();
}

void GASValueGuard::Hold()
{
    pCharacter = Value.ToASCharacter(pEnv);
    if (pCharacter) pCharacter->AddRef();
}
