#pragma once

// The TextField script class: the constructor with its static getFontList
// and the nested StyleSheet class, the prototype with the field methods and
// the input-method composition styles, and the script object a text field
// shows to scripts. The methods act on the field character that is their
// this; the field's properties are the character's own members.

#include <memory>

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/script/as_prototypes.h"
#include "movieplayer/textlayout/composition_string.h"

class GASScriptClassTable;
class GMvCharacter;
class GMvEditTextCharacter;

class GASTextFieldObject : public GASObject {
public:
    // The prototype's own part: no field, no link yet.
    explicit GASTextFieldObject(GASStringContext* sc);
    // What "new TextField" makes: no field, on TextField's prototype.
    explicit GASTextFieldObject(GASEnvironment* env);
    // A field's own object, on the field's prototype.
    GASTextFieldObject(GASStringContext* sc, GMvEditTextCharacter* field, GASObject* prototype);
    ~GASTextFieldObject() override;

    ObjectType GetObjectType() const override { return Object_TextFieldASObject; }
    GMvASCharacter* GetASCharacter() override;
    const GMvASCharacter* GetASCharacter() const override;
    void Finalize_GC() override;

    // The own styles, else those of the prototype chain's first TextField
    // object that has any; null when none has.
    const GMvTextIMEStyle* GetIMECompositionStringStyles() const;
    // Copies the styles in as this object's own.
    void SetIMECompositionStringStyles(const GMvTextIMEStyle& styles);
    bool HasOwnIMECompositionStringStyles() const { return pIMEStyles != nullptr; }

private:
    mutable GWeakPtr<GMvCharacter> pTextField;
    std::unique_ptr<GMvTextIMEStyle> pIMEStyles;
};

class GASTextFieldProto : public GASPrototype<GASTextFieldObject> {
public:
    GASTextFieldProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);

    static void GetTextFormat(const GASFnCall& fn);
    static void GetNewTextFormat(const GASFnCall& fn);
    static void SetTextFormat(const GASFnCall& fn);
    static void SetNewTextFormat(const GASFnCall& fn);
    static void ReplaceSel(const GASFnCall& fn);
    static void ReplaceText(const GASFnCall& fn);
    static void RemoveTextField(const GASFnCall& fn);

    static void AppendText(const GASFnCall& fn);
    static void AppendHtml(const GASFnCall& fn);
    static void CopyToClipboard(const GASFnCall& fn);
    static void CutToClipboard(const GASFnCall& fn);
    static void PasteFromClipboard(const GASFnCall& fn);
    static void GetCharBoundaries(const GASFnCall& fn);
    static void GetExactCharBoundaries(const GASFnCall& fn);
    static void GetCharIndexAtPoint(const GASFnCall& fn);
    static void GetLineIndexAtPoint(const GASFnCall& fn);
    static void GetFirstCharInParagraph(const GASFnCall& fn);
    static void GetLineIndexOfChar(const GASFnCall& fn);
    static void GetLineOffset(const GASFnCall& fn);
    static void GetLineLength(const GASFnCall& fn);
    static void GetLineMetrics(const GASFnCall& fn);
    static void GetLineText(const GASFnCall& fn);
    static void GetIMECompositionStringStyle(const GASFnCall& fn);
    static void SetIMECompositionStringStyle(const GASFnCall& fn);
    // Image substitution is not wired to fields yet: both answer false.
    static void SetImageSubstitutions(const GASFnCall& fn);
    static void UpdateImageSubstitution(const GASFnCall& fn);

    static const GASNameFunction FunctionTable[];
    static const GASNameFunction ExtensionFunctionTable[];
    // The property names the prototype holds a placeholder for, in order.
    static const char* const PropertyNames[];
};

class GASTextFieldCtorFunction : public GASCFunctionObject {
public:
    explicit GASTextFieldCtorFunction(GASStringContext* sc);
    GASObject* CreateNewObject(GASEnvironment* env) override;
    static void GlobalCtor(const GASFnCall& fn);
    static void GetFontList(const GASFnCall& fn);
    static GASFunctionRef Register(GASGlobalContext* gc);
};

// Installs the class on a class table.
void GMvRegisterTextFieldClass(GASScriptClassTable& table);
