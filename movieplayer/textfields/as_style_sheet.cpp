#include "movieplayer/textfields/as_style_sheet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "movieplayer/builtins/as_broadcaster.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/textfields/as_text_format.h"
#include "movieplayer/textfields/css_file_reader.h"

namespace {

GMvTextStyleManager* StyleSheetThis(const GASFnCall& fn)
{
    if (!fn.CheckThisPtr(GASObjectInterface::Object_StyleSheet)) {
        fn.ThisPtrError("StyleSheet", nullptr, 0);
        return nullptr;
    }
    return &static_cast<GASStyleSheetObject*>(fn.ThisPtr->ToASObject())->GetStyles();
}

// A leading '.' names a class style.
GMvTextStyleKey::KeyType StyleKeyOf(const GASString& name, const char** rest)
{
    const char* s = name.ToCStr();
    if (s[0] == '.') {
        *rest = s + 1;
        return GMvTextStyleKey::KT_Class;
    }
    *rest = s;
    return GMvTextStyleKey::KT_Tag;
}

const char* CssPropertyName(const char* name)
{
    static const char* const map[][2] = {
        {"fontFamily", "font-family"},     {"fontSize", "font-size"},         {"fontStyle", "font-style"},
        {"fontWeight", "font-weight"},     {"letterSpacing", "letter-spacing"}, {"marginLeft", "margin-left"},
        {"marginRight", "margin-right"},   {"textAlign", "text-align"},       {"textDecoration", "text-decoration"},
        {"textIndent", "text-indent"}};
    for (const auto& row : map)
        if (std::strcmp(name, row[0]) == 0) return row[1];
    return name;
}

// Writes each enumerable member as one CSS property.
class CSSStringBuilder : public GASObjectInterface::MemberVisitor {
public:
    CSSStringBuilder(GASEnvironment* env, std::string* out) : pEnv(env), pOut(out) {}
    void Visit(const GASString& name, const GASValue& value, uint8_t) override
    {
        const GASString v = value.ToString(pEnv);
        pOut->append(CssPropertyName(name.ToCStr()));
        pOut->push_back(':');
        pOut->append(v.ToCStr(), v.GetSize());
        pOut->push_back(';');
    }

private:
    GASEnvironment* pEnv;
    std::string* pOut;
};

// One of two texts begins with the other; the empty text matches anything.
bool CssKeyword(const char* value, const char* keyword)
{
    return std::strncmp(value, keyword, std::min(std::strlen(value), std::strlen(keyword))) == 0;
}

// Sets a TextFormat object's formats from a style object's members.
class CSSTextFormatLoader : public GASObjectInterface::MemberVisitor {
public:
    CSSTextFormatLoader(GASEnvironment* env, GASTextFormatObject* target) : pEnv(env), pTarget(target) {}
    void Visit(const GASString& name, const GASValue& value, uint8_t) override
    {
        const GASString text = value.ToString(pEnv);
        const char* v = text.ToCStr();
        const char* n = name.ToCStr();
        GMvTextFormat& tf = pTarget->TextFormat;
        GMvTextParagraphFormat& pf = pTarget->ParagraphFormat;
        auto is = [n](const char* k) { return std::strcmp(n, k) == 0; };
        auto pixels = [v] { return std::strtod(v, nullptr); };
        // Saturating truncation: a huge or NaN value never reaches an
        // undefined conversion.
        auto trunc16 = [](double d, double lo, double hi) {
            if (!(d == d)) return 0.0;
            return std::clamp(d, lo, hi);
        };
        if (is("color")) {
            if (text.GetSize() > 0) tf.SetColor(uint32_t(std::strtoul(v + 1, nullptr, 16)) & 0xFFFFFFu);
        } else if (is("fontFamily")) {
            tf.SetFontList(v, int(text.GetSize()));
        } else if (is("fontSize")) {
            const double px = pixels();
            tf.SetFontSizeInTwips(px < 3276.8 ? uint16_t(trunc16(px * 20.0, 0, 65535)) : uint16_t(0xFFFF));
        } else if (is("fontStyle")) {
            if (CssKeyword(v, "normal"))
                tf.SetItalic(false);
            else if (CssKeyword(v, "italic"))
                tf.SetItalic(true);
        } else if (is("fontWeight")) {
            if (CssKeyword(v, "normal"))
                tf.SetBold(false);
            else if (CssKeyword(v, "bold"))
                tf.SetBold(true);
        } else if (is("kerning")) {
            if (CssKeyword(v, "true"))
                tf.SetKerning(true);
            else if (CssKeyword(v, "false"))
                tf.SetKerning(false);
        } else if (is("letterSpacing")) {
            tf.SetLetterSpacingInTwips(int16_t(trunc16(pixels() * 20.0, -32768, 32767)));
        } else if (is("marginLeft")) {
            pf.SetLeftMargin(uint16_t(trunc16(pixels(), 0, 65535)));
        } else if (is("marginRight")) {
            pf.SetRightMargin(uint16_t(trunc16(pixels(), 0, 65535)));
        } else if (is("textAlign")) {
            using PF = GMvTextParagraphFormat;
            if (CssKeyword(v, "left"))
                pf.SetAlignment(PF::Align_Left);
            else if (CssKeyword(v, "center"))
                pf.SetAlignment(PF::Align_Center);
            else if (CssKeyword(v, "right"))
                pf.SetAlignment(PF::Align_Right);
            else if (CssKeyword(v, "justify"))
                pf.SetAlignment(PF::Align_Justify);
        } else if (is("textDecoration")) {
            if (CssKeyword(v, "none"))
                tf.SetUnderline(false);
            else if (CssKeyword(v, "underline"))
                tf.SetUnderline(true);
        } else if (is("textIndent")) {
            pf.SetIndent(int16_t(trunc16(pixels(), -32768, 32767)));
        }
    }

private:
    GASEnvironment* pEnv;
    GASTextFormatObject* pTarget;
};

const GASNameFunction GAS_StyleSheetFunctionTable[] = {
    {"clear", GASStyleSheetProto::Clear},
    {"getStyle", GASStyleSheetProto::GetStyle},
    {"getStyleNames", GASStyleSheetProto::GetStyleNames},
    {"load", GASStyleSheetProto::Load},
    {"parseCSS", GASStyleSheetProto::ParseCSS},
    {"setStyle", GASStyleSheetProto::SetStyle},
    {"transform", GASStyleSheetProto::Transform},
    {nullptr, nullptr},
};

// The CSS reader's warnings into the movie's log.
class StyleSheetTextLog : public GMvTextLog {
public:
    explicit StyleSheetTextLog(GMvLog* log) : pLog(log) {}
    void LogWarning(const char* message) override
    {
        if (pLog) pLog->LogScriptWarning("%s\n", message);
    }

private:
    GMvLog* pLog;
};

class StyleSheetCSSReceiver : public GMvCSSLoadReceiver {
public:
    explicit StyleSheetCSSReceiver(GASStyleSheetObject* sheet) : Sheet(sheet) {}
    void NotifyOnData(GASEnvironment* env, const uint8_t* data, size_t size) override
    {
        StyleSheetTextLog log(env ? env->GetLog() : nullptr);
        const bool ok = GMvParseCSSFile(Sheet->GetStyles(), data, size, &log);
        Sheet->NotifyOnLoad(env, ok);
    }

private:
    GPtr<GASStyleSheetObject> Sheet;
};

}  // namespace

void GASStyleSheetObject::NotifyOnLoad(GASEnvironment* env, bool success)
{
    if (!env) return;
    const GPtr<GASObject> hold(this);
    env->Push(GASValue(success));
    GASAsBroadcaster::BroadcastMessage(env, this, env->CreateConstString("onLoad"), 1, env->GetTopIndex());
    env->Drop(1);
}

GMvCSSLoadReceiver* GASStyleSheetObject::CreateLoadReceiver()
{
    return new StyleSheetCSSReceiver(this);
}

void GASStyleSheetProto::Load(const GASFnCall& fn)
{
    if (!StyleSheetThis(fn)) return;
    GMvMovieRoot* root = fn.Env ? fn.Env->GetMovieRoot() : nullptr;
    // Without a movie there is no queue to take the load.
    if (fn.NArgs < 1 || !root) {
        fn.Result->SetBool(false);
        return;
    }
    auto* sheet = static_cast<GASStyleSheetObject*>(fn.ThisPtr->ToASObject());
    const GASString url = fn.Arg(0)->ToString(fn.Env);
    GPtr<GMvCSSLoadReceiver> receiver = GPtr<GMvCSSLoadReceiver>::Adopt(sheet->CreateLoadReceiver());
    GMv_AddCssLoadQueueEntry(root, receiver.GetPtr(), url.ToCStr());
    fn.Result->SetBool(true);
}

GASStyleSheetObject::GASStyleSheetObject(GASEnvironment* env) : GASObject(env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    if (!gc) return;
    GASStringContext* sc = env->GetSC();
    Set__proto__(sc, gc->GetPrototype(GASBuiltin_StyleSheet));
    // Its own "onLoad" hears the load's broadcast.
    GASAsBroadcaster::Initialize(sc, this);
    GASAsBroadcaster::AddListener(env, this, this);
}

void GASStyleSheetObject::Finalize_GC()
{
    Styles.ClearStyles();
    GASObject::Finalize_GC();
}

GASStyleSheetProto::GASStyleSheetProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASStyleSheetObject>(sc, prototype, constructor)
{
    InitFunctionMembers(sc, GAS_StyleSheetFunctionTable, GASPropFlags::PropFlag_DontEnum);
}

void GASStyleSheetProto::Clear(const GASFnCall& fn)
{
    if (GMvTextStyleManager* m = StyleSheetThis(fn)) m->ClearStyles();
}

void GASStyleSheetProto::GetStyle(const GASFnCall& fn)
{
    GMvTextStyleManager* m = StyleSheetThis(fn);
    if (!m) return;
    fn.Result->SetNull();
    if (fn.NArgs < 1) return;
    const char* name = nullptr;
    const GMvTextStyleKey::KeyType type = StyleKeyOf(fn.Arg(0)->ToString(fn.Env), &name);
    const GMvTextStyle* style = m->GetStyle(type, name);
    if (!style) return;
    GASEnvironment* env = fn.Env;
    GASStringContext* sc = env->GetSC();
    GASGlobalContext* gc = env->GetGC();
    GPtr<GASObject> obj = GPtr<GASObject>::Adopt(gc ? new (gc->GetHeap()) GASObject(env) : new GASObject(env));
    auto str = [&](const char* member, const char* text) {
        obj->SetMember(env, sc->CreateConstString(member), GASValue(sc->CreateString(text)));
    };
    auto num = [&](const char* member, double v) { obj->SetMember(env, sc->CreateConstString(member), GASValue(v)); };
    const GMvTextFormat& tf = style->TextFormat;
    const GMvTextParagraphFormat& pf = style->ParagraphFormat;
    if (tf.IsColorSet()) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "#%06X", unsigned(tf.GetColor() & 0xFFFFFFu));
        str("color", hex);
    }
    if (tf.IsFontListSet()) str("fontFamily", tf.GetFontList().ToCStr());
    if (tf.IsFontSizeSet()) num("fontSize", double(tf.GetFontSizeInTwips()) / 20.0);
    if (tf.IsItalicSet()) str("fontStyle", tf.IsItalic() ? "italic" : "normal");
    if (tf.IsBoldSet()) str("fontWeight", tf.IsBold() ? "bold" : "normal");
    if (tf.IsKerningSet()) str("kerning", tf.IsKerning() ? "true" : "false");
    if (tf.IsLetterSpacingSet()) num("letterSpacing", double(tf.GetLetterSpacingInTwips()) / 20.0);
    if (pf.IsLeftMarginSet()) num("marginLeft", double(pf.GetLeftMargin()));
    if (pf.IsRightMarginSet()) num("marginRight", double(pf.GetRightMargin()));
    if (pf.IsAlignmentSet()) {
        static const char* const words[] = {"left", "right", "justify", "center"};
        str("textAlign", words[pf.GetAlignment() & 3]);
    }
    if (tf.IsUnderlineSet()) str("textDecoration", tf.IsUnderline() ? "underline" : "none");
    if (pf.IsIndentSet()) num("textIndent", double(pf.GetIndent()));
    fn.Result->SetAsObject(obj.GetPtr());
}

void GASStyleSheetProto::GetStyleNames(const GASFnCall& fn)
{
    GMvTextStyleManager* m = StyleSheetThis(fn);
    if (!m) return;
    GASEnvironment* env = fn.Env;
    GASGlobalContext* gc = env->GetGC();
    GPtr<GASArrayObject> names =
        GPtr<GASArrayObject>::Adopt(gc ? new (gc->GetHeap()) GASArrayObject(env) : new GASArrayObject(env));
    m->GetStyles().ForEach([&](const GMvTextStyleKey& key, GMvTextStyle*) {
        std::string name = key.Type == GMvTextStyleKey::KT_Class ? "." : "";
        name.append(key.Name.ToCStr(), key.Name.GetSize());
        names->PushBack(GASValue(env->CreateString(name.c_str())));
    });
    fn.Result->SetAsObject(names.GetPtr());
}

void GASStyleSheetProto::ParseCSS(const GASFnCall& fn)
{
    GMvTextStyleManager* m = StyleSheetThis(fn);
    if (!m) return;
    if (fn.NArgs < 1) {
        fn.Result->SetBool(false);
        return;
    }
    const GASString css = fn.Arg(0)->ToString(fn.Env);
    // Parsed a character at a time, as a field's text: paid the same.
    if (GASGlobalContext* gc = fn.Env ? fn.Env->GetGC() : nullptr)
        gc->GetExecutionGuard().PayForWork(GASExecutionGuard::TextWork(css.GetSize()));
    StyleSheetTextLog log(fn.Env ? fn.Env->GetLog() : nullptr);
    fn.Result->SetBool(m->ParseCSS(css.ToCStr(), css.GetSize(), &log));
}

void GASStyleSheetProto::SetStyle(const GASFnCall& fn)
{
    GMvTextStyleManager* m = StyleSheetThis(fn);
    if (!m || fn.NArgs < 1) return;
    const GASString name = fn.Arg(0)->ToString(fn.Env);
    if (fn.NArgs >= 2 && !fn.Arg(1)->IsNull()) {
        GASObject* style = fn.Arg(1)->ToObject(fn.Env);
        if (!style) return;
        std::string css(name.ToCStr(), name.GetSize());
        css.push_back('{');
        CSSStringBuilder builder(fn.Env, &css);
        style->VisitMembers(fn.Env->GetSC(), &builder, 0);
        css.push_back('}');
        m->ParseCSS(css.data(), unsigned(css.size()));
        return;
    }
    const char* rest = nullptr;
    const GMvTextStyleKey::KeyType type = StyleKeyOf(name, &rest);
    m->ClearStyle(type, rest);
}

void GASStyleSheetProto::Transform(const GASFnCall& fn)
{
    if (!StyleSheetThis(fn) || fn.NArgs < 1) return;
    GASObject* style = fn.Arg(0)->ToObject(fn.Env);
    if (!style) return;
    GASEnvironment* env = fn.Env;
    GASGlobalContext* gc = env->GetGC();
    // TextFormat's prototype is made on first use, as a script's lookup would.
    if (gc && !gc->GetPrototype(GASBuiltin_TextFormat)) gc->ResolveFunctionName(gc->GetBuiltin(GASBuiltin_TextFormat));
    GPtr<GASTextFormatObject> tf = GPtr<GASTextFormatObject>::Adopt(
        gc ? new (gc->GetHeap()) GASTextFormatObject(env) : new GASTextFormatObject(env));
    CSSTextFormatLoader loader(env, tf.GetPtr());
    style->VisitMembers(env->GetSC(), &loader, 0);
    fn.Result->SetAsObject(tf.GetPtr());
}

GASObject* GASStyleSheetCtorFunction::CreateNewObject(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc ? new (gc->GetHeap()) GASStyleSheetObject(env) : new GASStyleSheetObject(env);
}

void GASStyleSheetCtorFunction::GlobalCtor(const GASFnCall& fn)
{
    if (fn.CheckThisPtr(GASObjectInterface::Object_StyleSheet) && !fn.ThisPtr->IsBuiltinPrototype()) {
        fn.Result->SetAsObject(fn.ThisPtr->ToASObject());
        return;
    }
    GASGlobalContext* gc = fn.Env ? fn.Env->GetGC() : nullptr;
    GPtr<GASObject> obj = GPtr<GASObject>::Adopt(gc ? new (gc->GetHeap()) GASStyleSheetObject(fn.Env)
                                                    : new GASStyleSheetObject(fn.Env));
    fn.Result->SetAsObject(obj.GetPtr());
}

GASFunctionRef GASStyleSheetCtorFunction::Register(GASGlobalContext* gc)
{
    if (!gc) return GASFunctionRef();
    GASStringContext sc(gc, 8);
    GMemoryHeap* heap = gc->GetHeap();
    GPtr<GASFunctionObject> ctor = GPtr<GASFunctionObject>::Adopt(new (heap) GASStyleSheetCtorFunction(&sc));
    if (!ctor) return GASFunctionRef();
    const GASFunctionRef ctorRef(ctor.GetPtr());
    GPtr<GASObject> proto =
        GPtr<GASObject>::Adopt(new (heap) GASStyleSheetProto(&sc, gc->GetPrototype(GASBuiltin_Object), ctorRef));
    if (!proto) return GASFunctionRef();
    gc->SetPrototype(GASBuiltin_StyleSheet, proto.GetPtr());
    GASValue textField;
    if (GASObject* global = gc->GetGlobal())
        if (global->GetMemberRaw(&sc, gc->GetBuiltin(GASBuiltin_TextField), &textField) && textField.IsFunction())
            if (GASObject* holder = textField.ToObject(nullptr))
                holder->SetMemberRaw(&sc, gc->GetBuiltin(GASBuiltin_StyleSheet), GASValue(ctorRef));
    return ctorRef;
}
