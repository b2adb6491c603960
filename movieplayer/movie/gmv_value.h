#pragma once

// A value passed between a movie and its host: the arguments of a script's
// external call, the host's answer to it, and the arguments and result of the
// host's Invoke. Strings, objects, arrays and display objects that the movie
// hands out are counted references, released through the value's object
// interface when the value is cleared or destroyed. Values the host makes
// itself (plain text pointers, numbers) hold no reference.

#include <cstdint>
#include <string>

class GMvValue {
public:
    enum ValueType : uint32_t {
        VT_Undefined = 0,
        VT_Null = 1,
        VT_Boolean = 2,
        VT_Number = 3,
        VT_String = 4,
        VT_StringW = 5,
        VT_Object = 6,
        VT_Array = 7,
        VT_DisplayObject = 8,
        VTC_TypeMask = 0x0F,
        VTC_ManagedBit = 0x40,  // holds a counted reference
        VTC_ConvertBit = 0x80,  // asks the movie for the type in the low bits
    };

    // Counts the references that managed values hold: each movie has its
    // own, so a value must be released before the movie it came from is
    // destroyed.
    class ObjectInterface {
    public:
        virtual ~ObjectInterface() = default;
        virtual void ObjectAddRef(GMvValue* value, void* object) = 0;
        virtual void ObjectRelease(GMvValue* value, void* object) = 0;
        // False once the movie the values came from is gone: they then read
        // as undefined and release nothing.
        virtual bool IsAlive() const { return true; }
        // The text of an object, array or display object value.
        virtual void ToString(std::string* out, const GMvValue& value) const
        {
            (void)value;
            *out = "[object]";
        }
    };

    GMvValue() { Value.pData = nullptr; }
    explicit GMvValue(bool b) : Type(VT_Boolean) { Value.BValue = b; }
    explicit GMvValue(double n) : Type(VT_Number) { Value.NValue = n; }
    explicit GMvValue(const char* text) : Type(text ? VT_String : VT_Null) { Value.pString = text; }
    explicit GMvValue(const wchar_t* text) : Type(text ? VT_StringW : VT_Null) { Value.pStringW = text; }
    GMvValue(const GMvValue& other) { CopyFrom(other); }
    GMvValue& operator=(const GMvValue& other)
    {
        if (this != &other) {
            Release();
            CopyFrom(other);
        }
        return *this;
    }
    ~GMvValue() { Release(); }

    static GMvValue Null()
    {
        GMvValue v;
        v.Type = VT_Null;
        return v;
    }

    // A managed value of a movie that is gone reads as undefined.
    ValueType GetType() const
    {
        if ((Type & VTC_ManagedBit) && pObjectInterface && !pObjectInterface->IsAlive()) return VT_Undefined;
        return ValueType(Type & VTC_TypeMask);
    }
    uint32_t GetTypeWord() const { return Type; }
    bool IsManaged() const { return (Type & VTC_ManagedBit) != 0 && pObjectInterface; }
    bool IsUndefined() const { return GetType() == VT_Undefined; }
    bool IsNull() const { return GetType() == VT_Null; }

    bool GetBool() const { return GetType() == VT_Boolean && Value.BValue; }
    double GetNumber() const { return GetType() == VT_Number ? Value.NValue : 0.0; }
    // The text of a string value (null for any other type).
    const char* GetString() const { return GetType() == VT_String ? Value.pString : nullptr; }
    // The text of any value: "undefined", "null", "true", numbers as scripts
    // print them, objects through their movie; "<bad type>" for an unknown
    // type.
    std::string ToString() const;
    // The text in 32-bit characters into buffer (size characters with the
    // terminating zero, which is always written; nothing for size 0).
    wchar_t* ToStringW(wchar_t* buffer, unsigned size) const;
    const wchar_t* GetStringW() const { return GetType() == VT_StringW ? Value.pStringW : nullptr; }
    // What a managed value holds counted (string node, object, character
    // handle); null for plain values.
    void* GetObjectPtr() const { return IsManaged() ? pObject : nullptr; }
    ObjectInterface* GetObjectInterface() const { return pObjectInterface; }

    void SetUndefined() { SetPlain(VT_Undefined); }
    void SetNull() { SetPlain(VT_Null); }
    void SetBoolean(bool b)
    {
        SetPlain(VT_Boolean);
        Value.BValue = b;
    }
    void SetNumber(double n)
    {
        SetPlain(VT_Number);
        Value.NValue = n;
    }
    // A plain text pointer: the caller keeps the text alive while the value is used.
    void SetString(const char* text)
    {
        SetPlain(text ? VT_String : VT_Null);
        Value.pString = text;
    }
    void SetStringW(const wchar_t* text)
    {
        SetPlain(text ? VT_StringW : VT_Null);
        Value.pStringW = text;
    }
    // Asks a conversion into this value for another type (VT_StringW: a
    // wide copy of a string).
    void SetConvertRequest(ValueType type)
    {
        SetPlain(VT_Undefined);
        Type = VTC_ConvertBit | (type & VTC_TypeMask);
    }
    // Takes one counted reference to object through oi; text is what a
    // string value reads (its node's characters), data what GetObjectPtr
    // answers otherwise.
    void SetManaged(ValueType type, void* object, const void* data, ObjectInterface* oi)
    {
        Release();
        if (!object || !oi) return;
        Type = VTC_ManagedBit | (type & VTC_TypeMask);
        pObjectInterface = oi;
        pObject = object;
        Value.pData = const_cast<void*>(data);
        oi->ObjectAddRef(this, object);
    }
    // Drops a counted reference; the value becomes undefined.
    void Release()
    {
        if (IsManaged() && pObject) pObjectInterface->ObjectRelease(this, pObject);
        pObjectInterface = nullptr;
        pObject = nullptr;
        Type = VT_Undefined;
        Value.pData = nullptr;
    }

private:
    void SetPlain(ValueType type)
    {
        Release();
        Type = type;
    }
    void CopyFrom(const GMvValue& other)
    {
        Type = other.Type;
        Value = other.Value;
        pObjectInterface = other.pObjectInterface;
        pObject = other.pObject;
        if (IsManaged() && pObject) pObjectInterface->ObjectAddRef(this, pObject);
    }

    ObjectInterface* pObjectInterface = nullptr;
    uint32_t Type = VT_Undefined;
    union {
        bool BValue;
        double NValue;
        const char* pString;
        const wchar_t* pStringW;
        void* pData;
    } Value;
    void* pObject = nullptr;
};
