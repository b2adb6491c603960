#pragma once

// The TextFormat script class: character and paragraph formatting that
// scripts build, read back and hand to text fields. Each object keeps its
// script members and one native text and paragraph format in step: a known
// property assigned through SetMember is converted into the native formats
// and stored back normalised.

#include "movieplayer/script/as_prototypes.h"
#include "movieplayer/textlayout/text_format.h"

class GASScriptClassTable;

class GASTextFormatObject : public GASObject {
public:
    // A fresh object with the class's properties, all null, on TextFormat's
    // prototype.
    explicit GASTextFormatObject(GASEnvironment* env);
    // The prototype's own part: no properties, no link yet.
    explicit GASTextFormatObject(GASStringContext* sc);

    ObjectType GetObjectType() const override { return Object_TextFormat; }
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                   const GASPropFlags& flags = GASPropFlags()) override;
    void Finalize_GC() override;

    // Copy a native format in and rewrite the matching properties.
    void SetTextFormat(GASStringContext* sc, const GMvTextFormat& format);
    void SetParagraphFormat(GASStringContext* sc, const GMvTextParagraphFormat& format);
    // A constructor argument: numbers are kept as given, cut toward zero.
    void SetFromConstructor(GASEnvironment* env, const GASString& name, const GASValue& value);

    GMvTextFormat TextFormat;
    GMvTextParagraphFormat ParagraphFormat;

private:
    // tabStops from an array or array-like list: the native stops and, in
    // stored, the new array of whole numbers.
    void ConvertTabStops(GASEnvironment* env, GASObject* list, bool rounds, GASValue* stored);
    // True when name was a format property (its value then is stored).
    bool ConvertMember(GASEnvironment* env, const char* name, const GASValue& in, GASValue* stored,
                       bool constructing);
    bool ExtensionsOn(GASStringContext* sc) const;
};

class GASTextFormatProto : public GASPrototype<GASTextFormatObject> {
public:
    GASTextFormatProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
    static void GetTextExtent(const GASFnCall& fn);
};

class GASTextFormatCtorFunction : public GASCFunctionObject {
public:
    explicit GASTextFormatCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, GlobalCtor) {}
    GASObject* CreateNewObject(GASEnvironment* env) override;
    static void GlobalCtor(const GASFnCall& fn);
    static GASFunctionRef Register(GASGlobalContext* gc);
};

// Installs the class on a class table.
void GMvRegisterTextFormatClass(GASScriptClassTable& table);
