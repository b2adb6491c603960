#pragma once

// The String class: a wrapper object holding one interned string, the
// constructor (a conversion when called as a function), fromCharCode, and
// the prototype's methods. Positions and lengths count UTF-8 characters,
// never bytes. The substring and split cores serve the interpreter and the
// global functions too.

#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_prototypes.h"

class GASStringObject : public GASObject {
public:
    // Linked to String.prototype (made first if needed).
    explicit GASStringObject(GASEnvironment* env);
    GASStringObject(GASEnvironment* env, const GASString& value);
    // The prototype's own instance part: no link yet.
    explicit GASStringObject(GASStringContext* sc);

    ObjectType GetObjectType() const override { return Object_String; }
    const char* GetTextValue(GASEnvironment*) const override { return Value.ToCStr(); }
    GASValue GetValue() const override { return GASValue(Value); }
    // The value's text up to its first zero byte.
    void SetValue(GASEnvironment* env, const GASValue& v) override;
    const GASString& GetString() const { return Value; }
    void SetString(const GASString& s) { Value = s; }

    // "length": a value a script stored wins; otherwise the text's length
    // in characters, and the lookup always succeeds.
    using GASObject::GetMemberRaw;
    bool GetMemberRaw(GASStringContext* sc, const GASString& name, GASValue* out) override;
    // The text's "length".
    bool IsNativeMemberName(const GASStringContext* sc, const GASString& name) const override
    {
        return IsBuiltinName(sc, name, GASBuiltin_length, false);
    }
    void Finalize_GC() override;

protected:
    void CommonInit(GASEnvironment* env);

    GASString Value;
};

class GASStringProto : public GASPrototype<GASStringObject> {
public:
    GASStringProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);

    // The core of substr, substring and slice: length characters from start
    // (a negative start counts as 0; a negative length or one past the end
    // means the rest); empty for a length of 0 or a start at or past the end.
    static GASString StringSubstring(const GASString& text, int start, int length);
    // [begin, end), or up to the zero when end is null; empty when the
    // range is empty or reversed.
    static GASString CreateStringFromCStr(GASStringContext* sc, const char* begin, const char* end);
    // A new Array of the pieces of text between separators (null: the whole
    // text as one element; empty: every character), at most limit of them.
    // Null only when no array could be made.
    static GPtr<GASArrayObject> StringSplit(GASEnvironment* env, const GASString& text, const char* separator,
                                            int limit);

    static void CharAt(const GASFnCall& fn);
    static void CharCodeAt(const GASFnCall& fn);
    static void Concat(const GASFnCall& fn);
    static void IndexOf(const GASFnCall& fn);
    static void LastIndexOf(const GASFnCall& fn);
    static void LocaleCompare(const GASFnCall& fn);
    static void Slice(const GASFnCall& fn);
    static void Split(const GASFnCall& fn);
    static void Substr(const GASFnCall& fn);
    static void Substring(const GASFnCall& fn);
    static void ToLowerCase(const GASFnCall& fn);
    static void ToStringMethod(const GASFnCall& fn);
    static void ToUpperCase(const GASFnCall& fn);
    static void ValueOf(const GASFnCall& fn);
};

extern const GASNameFunction GAS_StringFunctionTable[];

class GASStringCtorFunction : public GASCFunctionObject {
public:
    // With the class function "fromCharCode" (hidden, permanent, read-only).
    explicit GASStringCtorFunction(GASStringContext* sc);

    static const GASNameFunction StaticFunctionTable[];

    // An empty String object with its own "length" placeholder.
    GASObject* CreateNewObject(GASEnvironment* env) override;
    // The same, for a caller without the constructor at hand.
    static GASObject* MakeInstance(GASEnvironment* env);
    static void GlobalCtor(const GASFnCall& fn);
    static void FromCharCode(const GASFnCall& fn);
    static GASFunctionRef Register(GASGlobalContext* gc);
};
