#pragma once

// A value passed between a movie and its host: the arguments of a script's
// external call, the host's answer to it, and the arguments and result of the
// host's Invoke. Strings, objects, arrays and display objects that the movie
// hands out are counted references, released through the value's object
// interface when the value is cleared or destroyed. Values the host makes
// itself (plain text pointers, numbers) hold no reference.

#include <cstdint>
#include <string>

#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/renderer/renderer.h"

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

    // What the host reads and writes of a display object in one go: pixels,
    // degrees and percent. SetFlags says which fields count.
    struct DisplayInfo {
        enum : uint8_t {
            V_X = 0x01,
            V_Y = 0x02,
            V_Rotation = 0x04,
            V_XScale = 0x08,
            V_YScale = 0x10,
            V_Alpha = 0x20,
            V_Visible = 0x40,
            V_All = 0x7F,
        };
        double X = 0;
        double Y = 0;
        double Rotation = 0;
        double XScale = 100;
        double YScale = 100;
        double Alpha = 100;
        bool Visible = true;
        uint8_t SetFlags = 0;
    };

    // Counts the references that managed values hold: each movie has its
    // own, so a value must be released before the movie it came from is
    // destroyed. It also works on the objects the values refer to; "data"
    // is what the value holds (an object, or the handle of a display
    // object). The defaults fail: an interface that only counts has
    // nothing to work on.
    class ObjectInterface {
    public:
        class ObjVisitor {
        public:
            virtual ~ObjVisitor() = default;
            virtual void Visit(const char* name, const GMvValue& value) = 0;
        };
        class ArrVisitor {
        public:
            virtual ~ArrVisitor() = default;
            virtual void Visit(unsigned index, const GMvValue& value) = 0;
        };
        virtual bool HasMember(void*, const char*, bool) const { return false; }
        virtual bool GetMember(void*, const char*, GMvValue* out, bool) const
        {
            if (out) out->SetUndefined();
            return false;
        }
        virtual bool SetMember(void*, const char*, const GMvValue&, bool) { return false; }
        virtual bool DeleteMember(void*, const char*, bool) { return false; }
        // False when name is no member (result untouched) or no function
        // (result undefined).
        virtual bool Invoke(void*, GMvValue*, const char*, const GMvValue*, unsigned, bool) { return false; }
        virtual void VisitMembers(void*, ObjVisitor*, bool) const {}
        virtual unsigned GetArraySize(void*) const { return 0; }
        virtual bool SetArraySize(void*, unsigned) { return false; }
        virtual bool GetElement(void*, unsigned, GMvValue* out) const
        {
            if (out) out->SetUndefined();
            return false;
        }
        virtual bool SetElement(void*, unsigned, const GMvValue&) { return false; }
        // count < 0: to the end.
        virtual void VisitElements(void*, ArrVisitor*, unsigned, int) const {}
        virtual bool PushBack(void*, const GMvValue&) { return false; }
        virtual bool PopBack(void*, GMvValue* out)
        {
            if (out) out->SetUndefined();
            return false;
        }
        virtual bool RemoveElements(void*, unsigned, int) { return false; }
        virtual bool GetDisplayInfo(void*, DisplayInfo*) const { return false; }
        virtual bool SetDisplayInfo(void*, const DisplayInfo&) { return false; }
        // Translations in pixels.
        virtual bool GetDisplayMatrix(void*, GMatrix2D*) const { return false; }
        virtual bool SetDisplayMatrix(void*, const GMatrix2D&) { return false; }
        virtual bool GetCxform(void*, GRenderer::Cxform*) const { return false; }
        virtual bool SetCxform(void*, const GRenderer::Cxform&) { return false; }
        virtual bool GetText(void*, GMvValue*, bool) const { return false; }
        virtual bool SetText(void*, const char*, bool) { return false; }
        virtual bool SetText(void*, const wchar_t*, bool) { return false; }
        // Frame numbers start at 1; stop picks the play state after the jump.
        virtual bool GotoAndPlay(void*, const char*, bool) { return false; }
        virtual bool GotoAndPlay(void*, unsigned, bool) { return false; }
        // depth is a script depth; a negative one means just above the topmost child.
        virtual bool CreateEmptyMovieClip(void*, GMvValue*, const char*, int) { return false; }
        virtual bool AttachMovie(void*, GMvValue*, const char*, const char*, int, const GMvValue*) { return false; }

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

    // The object operations on what this value refers to; all fail on a
    // plain value or one whose movie is gone.
    bool HasMember(const char* name) const { return Oi() && Oi()->HasMember(pObject, name, IsDisplay()); }
    bool GetMember(const char* name, GMvValue* out) const
    {
        if (Oi()) return Oi()->GetMember(pObject, name, out, IsDisplay());
        if (out) out->SetUndefined();
        return false;
    }
    bool SetMember(const char* name, const GMvValue& v) { return Oi() && Oi()->SetMember(pObject, name, v, IsDisplay()); }
    bool DeleteMember(const char* name) { return Oi() && Oi()->DeleteMember(pObject, name, IsDisplay()); }
    bool Invoke(const char* name, GMvValue* result, const GMvValue* args = nullptr, unsigned count = 0)
    {
        return Oi() && Oi()->Invoke(pObject, result, name, args, count, IsDisplay());
    }
    void VisitMembers(ObjectInterface::ObjVisitor* visitor) const
    {
        if (Oi() && visitor) Oi()->VisitMembers(pObject, visitor, IsDisplay());
    }
    unsigned GetArraySize() const { return IsArray() ? Oi()->GetArraySize(pObject) : 0; }
    bool SetArraySize(unsigned size) { return IsArray() && Oi()->SetArraySize(pObject, size); }
    bool GetElement(unsigned index, GMvValue* out) const
    {
        if (IsArray()) return Oi()->GetElement(pObject, index, out);
        if (out) out->SetUndefined();
        return false;
    }
    bool SetElement(unsigned index, const GMvValue& v) { return IsArray() && Oi()->SetElement(pObject, index, v); }
    void VisitElements(ObjectInterface::ArrVisitor* visitor, unsigned index = 0, int count = -1) const
    {
        if (IsArray() && visitor) Oi()->VisitElements(pObject, visitor, index, count);
    }
    bool PushBack(const GMvValue& v) { return IsArray() && Oi()->PushBack(pObject, v); }
    bool PopBack(GMvValue* out = nullptr)
    {
        if (IsArray()) return Oi()->PopBack(pObject, out);
        if (out) out->SetUndefined();
        return false;
    }
    bool RemoveElements(unsigned index, int count = -1) { return IsArray() && Oi()->RemoveElements(pObject, index, count); }
    bool GetDisplayInfo(DisplayInfo* out) const { return IsDisplay() && out && Oi()->GetDisplayInfo(pObject, out); }
    bool SetDisplayInfo(const DisplayInfo& info) { return IsDisplay() && Oi()->SetDisplayInfo(pObject, info); }
    bool GetDisplayMatrix(GMatrix2D* out) const { return IsDisplay() && out && Oi()->GetDisplayMatrix(pObject, out); }
    bool SetDisplayMatrix(const GMatrix2D& m) { return IsDisplay() && Oi()->SetDisplayMatrix(pObject, m); }
    bool GetColorTransform(GRenderer::Cxform* out) const { return IsDisplay() && out && Oi()->GetCxform(pObject, out); }
    bool SetColorTransform(const GRenderer::Cxform& cx) { return IsDisplay() && Oi()->SetCxform(pObject, cx); }
    bool GetText(GMvValue* out, bool html = false) const { return IsDisplay() && out && Oi()->GetText(pObject, out, html); }
    bool SetText(const char* text, bool html = false) { return IsDisplay() && text && Oi()->SetText(pObject, text, html); }
    bool SetText(const wchar_t* text, bool html = false)
    {
        return IsDisplay() && text && Oi()->SetText(pObject, text, html);
    }
    bool GotoAndPlay(const char* frame) { return IsDisplay() && frame && Oi()->GotoAndPlay(pObject, frame, false); }
    bool GotoAndStop(const char* frame) { return IsDisplay() && frame && Oi()->GotoAndPlay(pObject, frame, true); }
    bool GotoAndPlay(unsigned frame) { return IsDisplay() && Oi()->GotoAndPlay(pObject, frame, false); }
    bool GotoAndStop(unsigned frame) { return IsDisplay() && Oi()->GotoAndPlay(pObject, frame, true); }
    bool CreateEmptyMovieClip(GMvValue* out, const char* name, int depth = -1)
    {
        return IsDisplay() && Oi()->CreateEmptyMovieClip(pObject, out, name, depth);
    }
    bool AttachMovie(GMvValue* out, const char* symbol, const char* name, int depth = -1,
                     const GMvValue* initObject = nullptr)
    {
        return IsDisplay() && symbol && Oi()->AttachMovie(pObject, out, symbol, name, depth, initObject);
    }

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
    // The interface to work through: null for plain values and values of a
    // movie that is gone.
    ObjectInterface* Oi() const
    {
        return (Type & VTC_ManagedBit) && pObjectInterface && pObject && pObjectInterface->IsAlive() &&
                       (Type & VTC_TypeMask) >= VT_Object
                   ? pObjectInterface
                   : nullptr;
    }
    bool IsDisplay() const { return Oi() && (Type & VTC_TypeMask) == VT_DisplayObject; }
    bool IsArray() const { return Oi() && (Type & VTC_TypeMask) == VT_Array; }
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
