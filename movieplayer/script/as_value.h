#pragma once

// The unit of data of the script machine: a one-byte tag and a payload that
// holds a number, an interned string or a counted reference to an object, a
// character handle, a function or a getter/setter pair. Copies and
// assignments only move counts, moves hand them over; conversions take the
// environment, whose SWF version decides the versioned rules.

#include <bit>
#include <cstdint>
#include <cstring>

#include "movieplayer/script/as_string.h"

class GASObject;
class GASObjectInterface;
class GASFunctionObject;
class GASLocalFrame;
class GASEnvironment;
class GASFnCall;
class GASValueProperty;
class GASRefCountCollector;
class GMemoryHeap;
class GMvASCharacter;
class GMvCharacterHandle;

using GASCFunctionPtr = void (*)(const GASFnCall& fn);

// A function and the local frame it closes over. Kept trivial so that it can
// sit in a value's payload; GASFunctionRef is the owning form.
struct GASFunctionRefBase {
    enum : uint8_t {
        FuncRef_Internal = 1,  // the frame is not counted
        FuncRef_Weak = 2,      // the function is not counted
    };
    GASFunctionObject* Function;
    GASLocalFrame* pLocalFrame;
    uint8_t Flags;

    // Starts from nothing: takes a count of function unless flags has bit 1.
    void Init(GASFunctionObject* function = nullptr, uint8_t flags = 0);
    // Starts from nothing as a copy of source: the function counted unless
    // flags has bit 1, the frame attached with the source's frame bit.
    void Init(const GASFunctionRefBase& source, uint8_t flags = 0);
    void SetLocalFrame(GASLocalFrame* frame, bool internal);
    // Takes source's function and frame, keeping this reference's ownership
    // bit for the function and source's for a frame it has.
    void Assign(const GASFunctionRefBase& source);
    // Drops the function and the frame by their ownership bits. Inline for
    // the empty reference that every call record and lookup carries.
    void DropRefs()
    {
        if (Function || pLocalFrame) DropHeldRefs();
    }
    void DropHeldRefs();
    // Nothing to mark: every reference made here owns what it holds.
    void SetInternal(bool) {}
    // Runs the function (nothing when empty) with the frame it was defined in.
    void Invoke(const GASFnCall& call, const char* methodName = nullptr) const;

    bool IsNull() const { return Function == nullptr; }
    GASFunctionObject* GetObjectPtr() const { return Function; }
    GASFunctionObject* operator->() const { return Function; }
    // Same function object; frames are not compared.
    bool operator==(const GASFunctionRefBase& other) const { return Function == other.Function; }
    // Against a null C function: whether a function is held.
    bool operator!=(GASCFunctionPtr f) const { return f ? true : Function != nullptr; }
    bool operator==(GASCFunctionPtr f) const { return !(*this != f); }
};

class GASFunctionRef : public GASFunctionRefBase {
public:
    // Inline when empty: every call record and lookup carries one.
    GASFunctionRef() : GASFunctionRefBase{nullptr, nullptr, 0} {}
    GASFunctionRef(GASFunctionObject* function) { Init(function); }
    GASFunctionRef(const GASFunctionRefBase& other) { Init(other); }
    GASFunctionRef(const GASFunctionRef& other) : GASFunctionRefBase() { Init(other); }
    GASFunctionRef& operator=(const GASFunctionRefBase& other)
    {
        if (static_cast<const GASFunctionRefBase*>(this) == &other) return *this;
        GASFunctionRefBase old = *this;
        Init(other);
        old.DropRefs();
        return *this;
    }
    GASFunctionRef& operator=(const GASFunctionRef& other)
    {
        return *this = static_cast<const GASFunctionRefBase&>(other);
    }
    ~GASFunctionRef() { DropRefs(); }
};

class GASValue {
public:
    enum type : uint8_t {
        UNDEFINED = 0,
        NULLTYPE = 1,
        BOOLEAN = 2,
        NUMBER = 3,
        INTEGER = 4,
        STRING = 5,
        OBJECT = 6,
        CHARACTER = 7,
        FUNCTION = 8,
        PROPERTY = 9,
        UNSET = 10,
        FUNCTIONNAME = 11,
        RESOLVEHANDLER = 12,
    };
    // For ToPrimitive: HintToNumber keeps an object that valueOf gives (a
    // comparison tells it apart), the others take the object's text then.
    enum Hint { NoHint, HintToNumber, HintToString };

    // Plain payloads are written and copied as one 8-byte word: a copy read
    // soon after a narrower store of the same bytes would wait for it.
    GASValue() : T(UNDEFINED) { SetWord(0); }
    // Texts become values only once interned (GASValue(GASString)).
    GASValue(const char*) = delete;
    explicit GASValue(bool b) : T(BOOLEAN) { SetWord(b ? 1 : 0); }
    explicit GASValue(double d) : T(NUMBER) { NV = d; }
    explicit GASValue(int i) : T(INTEGER) { SetWord(uint32_t(i)); }
    explicit GASValue(const GASString& s) : T(STRING) { pStringNode = s.GetNode(); pStringNode->AddRef(); }
    explicit GASValue(GASObject* object);
    explicit GASValue(GMvASCharacter* character);
    explicit GASValue(const GASFunctionRefBase& function);
    // A new native function object for the C function, from the global context's heap.
    GASValue(GASStringContext* sc, GASCFunctionPtr function);
    // A getter/setter pair, allocated from heap.
    GASValue(const GASFunctionRef& getter, const GASFunctionRef& setter, GMemoryHeap* heap,
             GASRefCountCollector* collector);
    // Plain payloads copy inline: the interpreter copies values on every action.
    GASValue(const GASValue& other)
    {
        if (other.T < STRING) {
            T = other.T;
            SetWord(other.GetWord());
        } else {
            CopyFrom(other);
        }
    }
    // Over a plain value nothing is released: a counted copy goes straight in.
    GASValue& operator=(const GASValue& other)
    {
        if (T >= STRING) return AssignCounted(other);
        if (other.T < STRING) {
            T = other.T;
            SetWord(other.GetWord());
        } else {
            CopyFrom(other);
        }
        return *this;
    }
    // A move hands over the source's counts and makes what a copy makes (a
    // function reference always counts its function). A counted source is
    // left undefined, a plain one as it was.
    GASValue(GASValue&& other) noexcept
    {
        if (other.T < STRING) {
            T = other.T;
            SetWord(other.GetWord());
        } else {
            TakeFrom(other);
        }
    }
    GASValue& operator=(GASValue&& other) noexcept
    {
        if (T < STRING && other.T < STRING) [[likely]] {
            T = other.T;
            SetWord(other.GetWord());
            return *this;
        }
        return AssignMoved(other);
    }
    ~GASValue()
    {
        if (T >= STRING) DropRefs();
    }

    static GASValue Null()
    {
        GASValue v;
        v.T = NULLTYPE;
        return v;
    }
    static GASValue Unset()
    {
        GASValue v;
        v.T = UNSET;
        return v;
    }
    // A function value over the references its maker has already counted
    // for it, as a copy would have (the function unless the reference is
    // weak, the frame unless it is internal): nothing is counted here.
    static GASValue AdoptFunction(const GASFunctionRefBase& counted)
    {
        GASValue v;
        v.T = FUNCTION;
        v.FunctionValue = counted;
        return v;
    }
    // A global function known by name, resolved when used.
    static GASValue FunctionName(const GASString& name)
    {
        GASValue v(name);
        v.T = FUNCTIONNAME;
        return v;
    }

    type GetType() const { return type(T); }
    bool IsUndefined() const { return T == UNDEFINED; }
    bool IsNull() const { return T == NULLTYPE; }
    bool IsString() const { return T == STRING; }
    bool IsNumber() const { return T == NUMBER || T == INTEGER; }
    bool IsObject() const { return T == OBJECT; }
    bool IsFunction() const { return T == FUNCTION; }
    bool IsCharacter() const { return T == CHARACTER; }
    bool IsProperty() const { return T == PROPERTY; }
    // Undefined, unset or null.
    bool IsNullish() const { return T == UNDEFINED || T == UNSET || T == NULLTYPE; }
    // Whether ToPrimitive has given a primitive.
    bool IsPrimitive() const { return T >= NULLTYPE && T <= STRING; }

    // Raw payload reads for the tag they name.
    bool GetBoolRaw() const { return BV; }
    double GetNumberRaw() const { return NV; }
    int32_t GetIntRaw() const { return I32; }
    GASStringNode* GetStringNodeRaw() const { return pStringNode; }
    // A string value's reference handed over to the string answered; the
    // value is left undefined. Only for a value of the string type.
    GASString TakeString() noexcept
    {
        GASString s = GASString::Adopt(pStringNode);
        T = UNDEFINED;
        SetWord(0);
        return s;
    }
    GMvCharacterHandle* GetCharacterHandleRaw() const { return pCharHandle; }
    GASValueProperty* GetPropertyRaw() const { return pProperty; }
    const GASFunctionRefBase& GetFunctionRefRaw() const { return FunctionValue; }

    void SetUndefined() { SetPlain(UNDEFINED); }
    void SetNull() { SetPlain(NULLTYPE); }
    void SetUnset() { SetPlain(UNSET); }
    void SetBool(bool b)
    {
        SetPlain(BOOLEAN);
        SetWord(b ? 1 : 0);
    }
    void SetNumber(double d)
    {
        SetPlain(NUMBER);
        NV = d;
    }
    void SetInt(int i)
    {
        SetPlain(INTEGER);
        SetWord(uint32_t(i));
    }
    void SetString(const GASString& s);
    // The same from an interned node the caller holds.
    void SetStringNode(GASStringNode* node)
    {
        node->AddRef();
        if (T >= STRING) DropRefs();
        T = STRING;
        pStringNode = node;
    }
    void SetAsObject(GASObject* object);
    // The same for an object known to be no function (whose value would be
    // a function value): no type test, inline.
    void SetAsNonFunctionObject(GASObject* object)
    {
        if (T == OBJECT && pObject == object) return;
        AddRefObject(object);
        if (T >= STRING) DropRefs();
        T = OBJECT;
        pObject = object;
    }
    // The same taking over a count the caller added (object may be null),
    // for callers that count it inline.
    void AdoptNonFunctionObject(GASObject* object)
    {
        if (T >= STRING) DropRefs();
        T = OBJECT;
        pObject = object;
    }
    void SetAsObjectInterface(GASObjectInterface* object);
    void SetAsFunction(const GASFunctionRefBase& function);
    void SetAsCharacterHandle(GMvCharacterHandle* handle);
    void SetAsCharacter(GMvASCharacter* character);
    void SetAsResolveHandler(const GASFunctionRefBase& function);
    // A function value (of a function: its caller has one to call) hands
    // its count of it to the caller, who releases it later; false, nothing
    // changed, when it counts none. The value is left undefined, or keeps
    // the frame it counts with its function no longer counted.
    bool HandOverFunctionCount() noexcept
    {
        if (FunctionValue.Flags & GASFunctionRefBase::FuncRef_Weak) return false;
        if (FunctionValue.pLocalFrame && !(FunctionValue.Flags & GASFunctionRefBase::FuncRef_Internal)) [[unlikely]] {
            FunctionValue.Flags |= GASFunctionRefBase::FuncRef_Weak;
        } else {
            T = UNDEFINED;
            SetWord(0);
        }
        return true;
    }
    // Releases what a tag of 5 or more holds (the tag stays).
    void DropRefs();

    // For the collector: the collected children to f (each an object, a
    // function, a frame or a property pointer, never null).
    template <class Functor>
    void ForEachChild_GC(Functor& f) const
    {
        switch (T) {
        case OBJECT:
            if (pObject) f(pObject);
            break;
        case FUNCTION:
            if (FunctionValue.Function) f(FunctionValue.Function);
            if (FunctionValue.pLocalFrame) f(FunctionValue.pLocalFrame);
            break;
        case PROPERTY: f(pProperty); break;
        default: break;
        }
    }
    // The owner is being finalised: strings, handles and tags from 10 up let
    // go; object, function and property references are the collector's.
    void Finalize_GC();

    // Conversions that make text need an environment with a global context
    // (its strings); the others accept a null one and read it as version 0.
    double ToNumber(GASEnvironment* env) const;
    int32_t ToInt32(GASEnvironment* env) const;
    uint32_t ToUInt32(GASEnvironment* env) const;
    GASString ToStringImpl(GASEnvironment* env, int precision, bool debug) const;
    // Inline for a string, the names of every member and variable code.
    GASString ToString(GASEnvironment* env) const
    {
        return T == STRING ? GASString(pStringNode) : ToStringImpl(env, -1, false);
    }
    GASString ToDebugString(GASEnvironment* env) const { return ToStringImpl(env, -1, true); }
    GASString ToStringVersioned(GASEnvironment* env, unsigned version) const;
    bool ToBool(const GASEnvironment* env) const;
    // Inline for an object value, the common one.
    GASObject* ToObject(const GASEnvironment* env) const { return T == OBJECT ? pObject : ToObjectSlow(env); }
    GASObjectInterface* ToObjectInterface(const GASEnvironment* env) const;
    GMvASCharacter* ToASCharacter(const GASEnvironment* env) const;
    GASString GetCharacterNamePath(GASEnvironment* env) const;
    GASValue ToPrimitive(GASEnvironment* env, Hint hint = NoHint) const;
    GASFunctionRef ToFunction(const GASEnvironment* env) const;
    GASFunctionRef ResolveFunctionName(const GASEnvironment* env) const;
    GASFunctionRef ToResolveHandler() const;

    void ConvertToNumber(GASEnvironment* env) { SetNumber(ToNumber(env)); }
    void ConvertToString(GASEnvironment* env) { SetString(ToString(env)); }
    void ConvertToStringVersioned(GASEnvironment* env, unsigned version)
    {
        SetString(ToStringVersioned(env, version));
    }
    void StringConcat(GASEnvironment* env, const GASString& s) { SetString(ToString(env) + s); }

    bool GetPropertyValue(GASEnvironment* env, GASObjectInterface* thisObject, GASValue* out) const;
    void SetPropertyValue(GASEnvironment* env, GASObjectInterface* thisObject, const GASValue& v) const;

    // Operators of the interpreter.
    bool IsEqual(GASEnvironment* env, const GASValue& other) const;
    // which 0: equality; < 0: this < other; > 0: this > other. A Boolean
    // value, or undefined when the comparison has no answer.
    GASValue Compare(GASEnvironment* env, const GASValue& other, int which) const;
    void Add(GASEnvironment* env, const GASValue& other);
    void Add(GASEnvironment* env, int n);
    void Div(GASEnvironment* env, const GASValue& other);

private:
    void SetPlain(type t)
    {
        if (T >= STRING) DropRefs();
        T = t;
    }
    // The first 8 bytes of the payload: all a plain value has (the Boolean
    // and the integer in its low bytes).
    void SetWord(uint64_t w) { Word = w; }
    uint64_t GetWord() const { return Word; }
    // Copies other's payload into this, whose references are already gone.
    void CopyFrom(const GASValue& other);
    GASValue& AssignCounted(const GASValue& other);
    // old (undefined) takes this payload with its counts as they are; this
    // is to be overwritten next.
    void HandPayloadTo(GASValue* old) const noexcept
    {
        old->T = T;
        std::memcpy(static_cast<void*>(&old->FunctionValue), &FunctionValue, sizeof(FunctionValue));
    }
    // Takes other's payload into this, whose references are already gone,
    // and leaves other undefined.
    void TakeFrom(GASValue& other) noexcept
    {
        T = other.T;
        std::memcpy(static_cast<void*>(&FunctionValue), &other.FunctionValue, sizeof(FunctionValue));
        if ((T == FUNCTION || T == RESOLVEHANDLER) && (FunctionValue.Flags & GASFunctionRefBase::FuncRef_Weak))
            CountTakenFunction();
        other.T = UNDEFINED;
        other.SetWord(0);
    }
    // A taken reference that did not count its function now does, as a copy's would.
    void CountTakenFunction() noexcept;
    GASValue& AssignMoved(GASValue& other) noexcept;
    void InitObject(GASObject* object);
    static void AddRefObject(GASObject* object);
    GASObject* ToObjectSlow(const GASEnvironment* env) const;
    bool NumericEqual(double x, GASEnvironment* env, const GASValue& other) const;

    // Of the enum's own type, not a byte: a store of it then tells the
    // compiler nothing else changed (a byte may alias any object).
    type T;
    union {
        uint64_t Word;  // the payload's first 8 bytes, read and written as one
        bool BV;
        double NV;
        int32_t I32;
        GASStringNode* pStringNode;
        GASObject* pObject;
        GMvCharacterHandle* pCharHandle;
        GASValueProperty* pProperty;
        GASFunctionRefBase FunctionValue;
    };
};

static_assert(std::endian::native == std::endian::little,
              "plain values keep their Boolean and integer in the low bytes");

// Keeps the character that a value names alive while the value is in use.
class GASValueGuard {
public:
    // Inline: the member codes guard their object on every access, and
    // only a character value needs more than the copy.
    GASValueGuard(const GASEnvironment* env, const GASValue& value) : pEnv(env), Value(value)
    {
        if (Value.IsCharacter()) Hold();
    }
    GASValueGuard& operator=(const GASValue& value);
    ~GASValueGuard()
    {
        if (pCharacter) DropCharacter();
    }
    GASValueGuard(const GASValueGuard&) = delete;
    GASValueGuard& operator=(const GASValueGuard&) = delete;

    const GASValue& GetValue() const { return Value; }
    GMvASCharacter* GetCharacter() const { return pCharacter; }

private:
    void Hold();
    void DropCharacter();

    const GASEnvironment* pEnv;
    GASValue Value;
    GMvASCharacter* pCharacter = nullptr;  // counted
};

// Sign of the comparison of two texts by their UTF-16 code units (a
// character above U+FFFF sorts by its surrogates), as scripts order text.
int GASCompareUtf16(const GASString& a, const GASString& b);

// Whether a value that ToPrimitive gave is still an object (a valueOf that
// gives one): the comparisons and additions treat that operand apart.
inline bool GASGivesNoPrimitive(const GASValue& v)
{
    return v.GetType() == GASValue::OBJECT || v.GetType() == GASValue::FUNCTION;
}
