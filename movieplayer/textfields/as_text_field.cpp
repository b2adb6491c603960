// The TextField class: its script object, prototype and constructor, the
// static getFontList and the input-method composition styles.
#include "movieplayer/textfields/as_text_field.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "movieplayer/binding/font_lib.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/builtins/as_broadcaster.h"
#include "movieplayer/fonts/font_provider.h"
#include "movieplayer/fonts/font_resource.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/character/as_character.h"
#include "movieplayer/textfields/as_style_sheet.h"
#include "movieplayer/textfields/edit_text_character.h"

const GASNameFunction GASTextFieldProto::FunctionTable[] = {
    {"getDepth", &GMvASCharacter::CharacterGetDepth},
    {"getTextFormat", &GASTextFieldProto::GetTextFormat},
    {"getNewTextFormat", &GASTextFieldProto::GetNewTextFormat},
    {"setTextFormat", &GASTextFieldProto::SetTextFormat},
    {"setNewTextFormat", &GASTextFieldProto::SetNewTextFormat},
    {"replaceSel", &GASTextFieldProto::ReplaceSel},
    {"replaceText", &GASTextFieldProto::ReplaceText},
    {"removeTextField", &GASTextFieldProto::RemoveTextField},
    {nullptr, nullptr},
};

const GASNameFunction GASTextFieldProto::ExtensionFunctionTable[] = {
    {"appendText", &GASTextFieldProto::AppendText},
    {"appendHtml", &GASTextFieldProto::AppendHtml},
    {"copyToClipboard", &GASTextFieldProto::CopyToClipboard},
    {"cutToClipboard", &GASTextFieldProto::CutToClipboard},
    {"getCharBoundaries", &GASTextFieldProto::GetCharBoundaries},
    {"getCharIndexAtPoint", &GASTextFieldProto::GetCharIndexAtPoint},
    {"getExactCharBoundaries", &GASTextFieldProto::GetExactCharBoundaries},
    {"getFirstCharInParagraph", &GASTextFieldProto::GetFirstCharInParagraph},
    {"getIMECompositionStringStyle", &GASTextFieldProto::GetIMECompositionStringStyle},
    {"getLineIndexAtPoint", &GASTextFieldProto::GetLineIndexAtPoint},
    {"getLineIndexOfChar", &GASTextFieldProto::GetLineIndexOfChar},
    {"getLineOffset", &GASTextFieldProto::GetLineOffset},
    {"getLineMetrics", &GASTextFieldProto::GetLineMetrics},
    {"getLineText", &GASTextFieldProto::GetLineText},
    {"getLineLength", &GASTextFieldProto::GetLineLength},
    {"pasteFromClipboard", &GASTextFieldProto::PasteFromClipboard},
    {"setIMECompositionStringStyle", &GASTextFieldProto::SetIMECompositionStringStyle},
    {"setImageSubstitutions", &GASTextFieldProto::SetImageSubstitutions},
    {"updateImageSubstitution", &GASTextFieldProto::UpdateImageSubstitution},
    {nullptr, nullptr},
};

const char* const GASTextFieldProto::PropertyNames[] = {
    "scroll",     "hscroll",      "maxscroll",   "maxhscroll",  "background",        "backgroundColor",
    "border",     "borderColor",  "bottomScroll", "mouseWheelEnabled", "antiAliasType", "autoSize",
    "condenseWhite", "embedFonts", "html",       "htmlText",    "length",            "maxChars",
    "multiline",  "password",     "restrict",    "selectable",  "styleSheet",        "tabIndex",
    "text",       "textColor",    "textHeight",  "textWidth",   "type",              "variable",
    "wordWrap",   nullptr,
};

GASTextFieldObject::GASTextFieldObject(GASStringContext* sc) : GASObject(GetCollectorOf(sc)) {}

GASTextFieldObject::GASTextFieldObject(GASEnvironment* env)
    : GASObject(env ? GetCollectorOf(env->GetSC()) : nullptr)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    if (gc) Set__proto__(env->GetSC(), gc->GetPrototype(GASBuiltin_TextField));
}

GASTextFieldObject::GASTextFieldObject(GASStringContext* sc, GMvEditTextCharacter* field, GASObject* prototype)
    : GASObject(GetCollectorOf(sc)), pTextField(static_cast<GMvCharacter*>(field))
{
    if (prototype) Set__proto__(sc, prototype);
}

GASTextFieldObject::~GASTextFieldObject() = default;

GMvASCharacter* GASTextFieldObject::GetASCharacter()
{
    GPtr<GMvCharacter> c = pTextField.Lock();
    // The field outlives this call: it holds its script object.
    return c && c->IsScriptCharacter() ? static_cast<GMvASCharacter*>(c.GetPtr()) : nullptr;
}

const GMvASCharacter* GASTextFieldObject::GetASCharacter() const
{
    return const_cast<GASTextFieldObject*>(this)->GetASCharacter();
}

void GASTextFieldObject::Finalize_GC()
{
    pTextField = GWeakPtr<GMvCharacter>();
    pIMEStyles.reset();
    GASObject::Finalize_GC();
}

const GMvTextIMEStyle* GASTextFieldObject::GetIMECompositionStringStyles() const
{
    const GASObject* o = this;
    // A script may link prototypes into a cycle: the walk is bounded.
    for (int depth = 0; o && depth < MaxPrototypeChain; ++depth) {
        if (o->GetObjectType() != Object_TextFieldASObject) return nullptr;
        const auto* tf = static_cast<const GASTextFieldObject*>(o);
        if (tf->pIMEStyles) return tf->pIMEStyles.get();
        o = o->Get__proto__();
    }
    return nullptr;
}

void GASTextFieldObject::SetIMECompositionStringStyles(const GMvTextIMEStyle& styles)
{
    if (!pIMEStyles) pIMEStyles = std::make_unique<GMvTextIMEStyle>();
    *pIMEStyles = styles;
}

GASTextFieldProto::GASTextFieldProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASTextFieldObject>(sc, prototype, constructor)
{
    // Fields broadcast "onChanged" and "onScroller".
    GASAsBroadcaster::InitializeProto(sc, this);
    InitFunctionMembers(sc, FunctionTable, GASPropFlags::PropFlag_DontEnum);
    // The values come from the field itself; the placeholders only name them.
    for (const char* const* name = PropertyNames; *name; ++name) {
        GASValue v = GASValue::Unset();
        if (std::strcmp(*name, "restrict") == 0) v.SetNull();
        SetConstMemberRaw(sc, *name, v, GASPropFlags::PropFlag_DontDelete);
    }
    InitFunctionMembers(sc, ExtensionFunctionTable, GASPropFlags::PropFlag_DontEnum);
    SetIMECompositionStringStyles(GMvTextCompositionString::GetDefaultStyles());
}

GASTextFieldCtorFunction::GASTextFieldCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, GlobalCtor)
{
    static const GASNameFunction statics[] = {{"getFontList", &GASTextFieldCtorFunction::GetFontList},
                                              {nullptr, nullptr}};
    GASNameFunction::AddConstMembers(this, sc, statics,
                                     GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete |
                                         GASPropFlags::PropFlag_ReadOnly);
}

GASObject* GASTextFieldCtorFunction::CreateNewObject(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc ? new (gc->GetHeap()) GASTextFieldObject(env) : new GASTextFieldObject(env);
}

void GASTextFieldCtorFunction::GlobalCtor(const GASFnCall&) {}

namespace {

// The font resources of a movie, by name.
class TextFieldFontNameVisitor : public GMvMovieDef::ResourceVisitor {
public:
    explicit TextFieldFontNameVisitor(std::set<std::string>* names) : pNames(names) {}
    void Visit(GMvMovieDef*, GMvResource* resource, GMvResourceId, const char*) override
    {
        if (!resource || (resource->GetResourceTypeCode() >> 8) != GMvResource::RT_Font) return;
        const char* name = static_cast<GMvFontResource*>(resource)->GetName();
        if (name) pNames->insert(name);
    }

private:
    std::set<std::string>* pNames;
};

}  // namespace

void GASTextFieldCtorFunction::GetFontList(const GASFnCall& fn)
{
    if (!fn.Env || !fn.Result) return;
    std::set<std::string> names;
    GMvMovieRoot* root = fn.Env->GetMovieRoot();
    if (root) {
        if (GMvMovieDefImpl* def = root->GetMovieDef()) {
            TextFieldFontNameVisitor visitor(&names);
            def->VisitResources(&visitor, GMvMovieDef::ResVisit_Fonts);
        }
        GMvFontNameTable table;
        GPtr<GMvState> lib = GPtr<GMvState>::Adopt(root->GetStateAddRef(GMvState_FontLib));
        if (auto* fontLib = dynamic_cast<GMvFontLib*>(lib.GetPtr())) fontLib->LoadFontNames(table);
        GPtr<GMvState> provider = GPtr<GMvState>::Adopt(root->GetStateAddRef(GMvState_FontProvider));
        if (auto* p = dynamic_cast<GMvFontProvider*>(provider.GetPtr())) p->LoadFontNames(table);
        table.ForEach([&](const GString& name, const GString&) { names.insert(name.ToCStr()); });
    }
    GASGlobalContext* gc = fn.Env->GetGC();
    GPtr<GASArrayObject> array = GPtr<GASArrayObject>::Adopt(gc ? new (gc->GetHeap()) GASArrayObject(fn.Env)
                                                                : new GASArrayObject(fn.Env));
    if (!array) return;
    for (const std::string& name : names) array->PushBack(GASValue(fn.Env->CreateString(name.c_str())));
    fn.Result->SetAsObject(array.GetPtr());
}

GASFunctionRef GASTextFieldCtorFunction::Register(GASGlobalContext* gc)
{
    if (!gc) return GASFunctionRef();
    GASStringContext sc(gc, 8);
    GMemoryHeap* heap = gc->GetHeap();
    GPtr<GASFunctionObject> ctor = GPtr<GASFunctionObject>::Adopt(new (heap) GASTextFieldCtorFunction(&sc));
    if (!ctor) return GASFunctionRef();
    const GASFunctionRef ctorRef(ctor.GetPtr());
    GPtr<GASObject> proto =
        GPtr<GASObject>::Adopt(new (heap) GASTextFieldProto(&sc, gc->GetPrototype(GASBuiltin_Object), ctorRef));
    if (!proto) return GASFunctionRef();
    gc->SetPrototype(GASBuiltin_TextField, proto.GetPtr());
    if (GASObject* global = gc->GetGlobal())
        global->SetMemberRaw(&sc, gc->GetBuiltin(GASBuiltin_TextField), GASValue(ctorRef));
    // StyleSheet hangs on TextField and is made on its first use.
    const GASString styleSheet = gc->GetBuiltin(GASBuiltin_StyleSheet);
    if (!gc->GetBuiltinClassRegistrar(styleSheet))
        gc->AddBuiltinClassRegistrar(styleSheet, &GASStyleSheetCtorFunction::Register, ctor.GetPtr());
    return ctorRef;
}

void GMvRegisterTextFieldClass(GASScriptClassTable& table)
{
    table.SetRegistrar(GASBuiltin_TextField, &GASTextFieldCtorFunction::Register);
}
