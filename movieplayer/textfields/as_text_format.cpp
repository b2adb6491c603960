#include "movieplayer/textfields/as_text_format.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

#include "movieplayer/binding/font_manager.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_saturate.h"
#include "movieplayer/script/character/as_character.h"
#include "movieplayer/textlayout/text_doc_view.h"

namespace {

const char* const TextFormatBaseNames[] = {"align",  "blockIndent", "bold",       "bullet",      "color",
                                           "font",   "indent",      "italic",     "leading",     "leftMargin",
                                           "rightMargin", "size",   "tabStops",   "target",      "underline",
                                           "url"};
const char* const TextFormatCtorArgs[] = {"font", "size",  "color",      "bold",        "italic", "underline", "url",
                                          "target", "align", "leftMargin", "rightMargin", "indent", "leading"};

const GASNameFunction GAS_TextFormatFunctionTable[] = {
    {"getTextExtent", GASTextFormatProto::GetTextExtent},
    {nullptr, nullptr},
};

GASValue TextFormatNull()
{
    GASValue v;
    v.SetNull();
    return v;
}

int TextFormatClamp(int32_t v, int lo, int hi) { return int(std::clamp<int32_t>(v, lo, hi)); }

// Version 8 rounds assigned numbers half to even; anything that does not
// fit 32 bits (NaN and the infinities too) reads as the lowest integer.
int32_t TextFormatRound(double v)
{
    const double r = std::nearbyint(v);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
    return int32_t(r);
}

// Font names longer than this are cut.
constexpr unsigned TextFormatFontNameLimit = 64;

GMemoryHeap* TextFormatHeap(GASStringContext* sc)
{
    GASGlobalContext* gc = sc ? sc->GetGC() : nullptr;
    return gc ? gc->GetHeap() : nullptr;
}

}  // namespace

GASTextFormatObject::GASTextFormatObject(GASStringContext* sc)
    : GASObject(sc), TextFormat(TextFormatHeap(sc))
{
}

GASTextFormatObject::GASTextFormatObject(GASEnvironment* env)
    : GASObject(env), TextFormat(TextFormatHeap(env ? env->GetSC() : nullptr))
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    if (!gc) return;
    GASStringContext* sc = env->GetSC();
    Set__proto__(sc, gc->GetPrototype(GASBuiltin_TextFormat));
    const GASPropFlags keep(GASPropFlags::PropFlag_DontDelete);
    for (const char* name : TextFormatBaseNames) SetConstMemberRaw(sc, name, TextFormatNull(), keep);
    if (env->GetVersion() >= 8) {
        SetConstMemberRaw(sc, "kerning", TextFormatNull(), keep);
        SetConstMemberRaw(sc, "letterSpacing", TextFormatNull(), keep);
    }
    if (ExtensionsOn(sc)) SetConstMemberRaw(sc, "alpha", TextFormatNull(), keep);
}

bool GASTextFormatObject::ExtensionsOn(GASStringContext* sc) const
{
    GASGlobalContext* gc = sc ? sc->GetGC() : nullptr;
    return gc && gc->GetExtensionsState() == GASGlobalContext::Extensions_On;
}

void GASTextFormatObject::Finalize_GC()
{
    ParagraphFormat.ClearTabStops();
    TextFormat = GMvTextFormat(TextFormat.GetStringHeap());
    GASObject::Finalize_GC();
}

bool GASTextFormatObject::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                                    const GASPropFlags& flags)
{
    GASValue stored;
    if (env && ConvertMember(env, name.ToCStr(), value, &stored, false))
        return GASObject::SetMember(env, name, stored, flags);
    return GASObject::SetMember(env, name, value, flags);
}

void GASTextFormatObject::SetFromConstructor(GASEnvironment* env, const GASString& name, const GASValue& value)
{
    GASValue stored;
    if (ConvertMember(env, name.ToCStr(), value, &stored, true))
        GASObject::SetMember(env, name, stored, GASPropFlags());
    else
        GASObject::SetMember(env, name, value, GASPropFlags());
}

bool GASTextFormatObject::ConvertMember(GASEnvironment* env, const char* name, const GASValue& in, GASValue* stored,
                                        bool constructing)
{
    using PF = GMvTextParagraphFormat;
    const bool unset = in.IsNullish();
    // Most names differ at their first letter: test it before the call.
    auto is = [name](const char* n) { return name[0] == n[0] && std::strcmp(name, n) == 0; };
    // The constructor keeps numbers as given, cut toward zero; assignments
    // round from version 8 on and cut before it.
    const bool rounds = !constructing && env->GetVersion() >= 8;
    auto asInt = [&] { return rounds ? TextFormatRound(in.ToNumber(env)) : in.ToInt32(env); };
    auto storeInt = [&](int32_t v) { *stored = GASValue(int(v)); };
    auto storeBool = [&](bool v) { *stored = GASValue(v); };
    if (unset) stored->SetNull();

    if (is("align")) {
        static const struct {
            const char* Word;
            PF::AlignType Align;
        } words[] = {{"left", PF::Align_Left}, {"right", PF::Align_Right}, {"center", PF::Align_Center},
                     {"justify", PF::Align_Justify}};
        // Anything but one of the words leaves the alignment as it was.
        if (!unset) {
            // Converted once, here: the member keeps the text.
            const GASString s = in.ToString(env);
            for (const auto& w : words)
                if (std::strcmp(s.ToCStr(), w.Word) == 0) {
                    ParagraphFormat.SetAlignment(w.Align);
                    *stored = GASValue(s);
                    return true;
                }
        }
        GASValue old;
        if (!GetMemberRaw(env->GetSC(), env->CreateConstString("align"), &old)) old.SetNull();
        *stored = old;
        return true;
    }
    // Paragraph lengths in pixels, clamped into their field. The tables are
    // built once: scripts assign these properties in loops.
    // Assigned margins never read negative, nor do the others before
    // version 8.
    struct LengthRow {
        const char* Name;
        int Lo, Hi;
        bool Margin;
        void (*Set)(PF&, int);
        void (PF::*Clear)();
    };
    static const LengthRow lengths[] = {
        {"blockIndent", 0, 720, false, [](PF& p, int v) { p.SetBlockIndent(uint16_t(v)); }, &PF::ClearBlockIndent},
        {"indent", -720, 720, false, [](PF& p, int v) { p.SetIndent(int16_t(v)); }, &PF::ClearIndent},
        {"leading", -720, 720, false, [](PF& p, int v) { p.SetLeading(int16_t(v)); }, &PF::ClearLeading},
        {"leftMargin", 0, 720, true, [](PF& p, int v) { p.SetLeftMargin(uint16_t(v)); }, &PF::ClearLeftMargin},
        {"rightMargin", 0, 720, true, [](PF& p, int v) { p.SetRightMargin(uint16_t(v)); }, &PF::ClearRightMargin}};
    for (const LengthRow& row : lengths) {
        if (!is(row.Name)) continue;
        if (unset) {
            (ParagraphFormat.*row.Clear)();
            return true;
        }
        // An assigned margin never reads negative, except that from version
        // 8 on a value past 32 bits (infinities too) reads as the lowest
        // integer and NaN as 0; before, no assigned length reads negative.
        int32_t v;
        if (row.Margin && rounds) {
            const double d = in.ToNumber(env);
            v = std::isnan(d) ? 0 : TextFormatRound(d);
            if (v != INT32_MIN) v = std::max<int32_t>(v, 0);
        } else {
            v = asInt();
            if (!constructing && !rounds) v = std::max<int32_t>(v, 0);
        }
        row.Set(ParagraphFormat, TextFormatClamp(v, row.Lo, row.Hi));
        storeInt(v);
        return true;
    }
    // Flags of the character format.
    struct FlagRow {
        const char* Name;
        void (GMvTextFormat::*Set)(bool);
        void (GMvTextFormat::*Clear)();
    };
    static const FlagRow flags[] = {{"bold", &GMvTextFormat::SetBold, &GMvTextFormat::ClearBold},
                                    {"italic", &GMvTextFormat::SetItalic, &GMvTextFormat::ClearItalic},
                                    {"underline", &GMvTextFormat::SetUnderline, &GMvTextFormat::ClearUnderline}};
    for (const FlagRow& row : flags) {
        if (!is(row.Name)) continue;
        if (unset) {
            (TextFormat.*row.Clear)();
            return true;
        }
        const bool b = in.ToBool(env);
        (TextFormat.*row.Set)(b);
        storeBool(b);
        return true;
    }
    if (is("bullet")) {
        if (unset) {
            ParagraphFormat.ClearBullet();
            return true;
        }
        const bool b = in.ToBool(env);
        ParagraphFormat.SetBullet(b);
        storeBool(b);
        return true;
    }
    if (is("color")) {
        if (unset) {
            TextFormat.SetColorWord(0xFF000000u);
            TextFormat.ClearColor();
            return true;
        }
        // Truncated to unsigned 32 bits (NaN and infinities give 0).
        const uint32_t v = in.ToUInt32(env);
        TextFormat.SetColor(v & 0xFFFFFFu);
        *stored = GASValue(double(v));
        return true;
    }
    if (is("font") || is("url")) {
        const bool font = is("font");
        if (unset) {
            if (font)
                TextFormat.ClearFontList();
            else
                TextFormat.ClearUrl();
            return true;
        }
        GASString s = in.ToString(env);
        if (font && s.GetLength() > TextFormatFontNameLimit) s = s.Substring(0, int(TextFormatFontNameLimit));
        if (font)
            TextFormat.SetFontList(s.ToCStr(), int(s.GetSize()));
        else
            TextFormat.SetUrl(s.ToCStr(), int(s.GetSize()));
        *stored = GASValue(s);
        return true;
    }
    if (is("size")) {
        if (unset) {
            TextFormat.ClearFontSize();
            return true;
        }
        const int32_t v = asInt();
        if (v >= 0) TextFormat.SetFontSizeInTwips(uint16_t(std::min<int32_t>(v, 127) * 20));
        storeInt(v);
        return true;
    }
    if (is("tabStops")) {
        if (unset) {
            ParagraphFormat.ClearTabStops();
            return true;
        }
        *stored = in;
        GASObject* obj = in.IsObject() ? in.ToObject(env) : nullptr;
        if (!obj) return true;
        ConvertTabStops(env, obj, rounds, stored);
        return true;
    }
    if (is("target")) {
        // Converted once, here: the member keeps the text.
        if (!unset) *stored = GASValue(in.ToString(env));
        return true;
    }
    if (env->GetVersion() >= 8 && is("letterSpacing")) {
        if (unset) {
            TextFormat.ClearLetterSpacing();
            return true;
        }
        // The member keeps the number as given; the format its whole pixels.
        const double d = in.ToNumber(env);
        const int32_t v = std::isnan(d) ? 0 : rounds ? TextFormatRound(d) : GASDoubleToInt32(d);
        TextFormat.SetLetterSpacingInTwips(int16_t(TextFormatClamp(v, -720, 720) * 20));
        *stored = GASValue(d);
        return true;
    }
    if (env->GetVersion() >= 8 && is("kerning")) {
        if (unset) {
            TextFormat.ClearKerning();
            return true;
        }
        const bool b = in.ToBool(env);
        TextFormat.SetKerning(b);
        storeBool(b);
        return true;
    }
    if (ExtensionsOn(env->GetSC()) && is("alpha")) {
        if (unset) {
            TextFormat.ClearAlpha();
            return true;
        }
        const int32_t v = asInt();
        TextFormat.SetAlpha(uint8_t(TextFormatClamp(v, 0, 100) * 255 / 100));
        storeInt(v);
        return true;
    }
    return false;
}

void GASTextFormatObject::ConvertTabStops(GASEnvironment* env, GASObject* list, bool rounds, GASValue* stored)
{
    // An array or any object with a length: each element as a whole number
    // (halves to even from version 8 on), kept in a new array.
    GASValue lengthValue;
    if (!list->GetMember(env, env->GetBuiltin(GASBuiltin_length), &lengthValue) || lengthValue.IsUndefined()) return;
    const int32_t count = std::clamp<int32_t>(lengthValue.ToInt32(env), 0, GASArrayObject::DefaultMaxLength);
    GASGlobalContext* gc = env->GetGC();
    GPtr<GASArrayObject> array =
        GPtr<GASArrayObject>::Adopt(gc ? new (gc->GetHeap()) GASArrayObject(env) : new GASArrayObject(env));
    std::vector<unsigned> stops;
    for (int32_t i = 0; i < count; ++i) {
        if (gc) {
            gc->GetExecutionGuard().PayForWork(GASExecutionGuard::WorkPerAction);
            if (gc->GetExecutionGuard().IsSpent()) return;
        }
        char name[16];
        std::snprintf(name, sizeof name, "%d", int(i));
        GASValue element;
        list->GetMember(env, env->CreateString(name), &element);
        const int32_t v = rounds ? TextFormatRound(element.ToNumber(env)) : element.ToInt32(env);
        if (!array->PushBack(GASValue(int(v)))) return;
        stops.push_back(unsigned(std::max<int32_t>(v, 0)));
    }
    ParagraphFormat.SetTabStops(unsigned(stops.size()), stops.data());
    *stored = GASValue(array.GetPtr());
}

void GASTextFormatObject::SetTextFormat(GASStringContext* sc, const GMvTextFormat& f)
{
    TextFormat = f;
    auto put = [&](const char* name, bool has, const GASValue& v) {
        SetConstMemberRaw(sc, name, has ? v : TextFormatNull());
    };
    put("bold", f.IsBoldSet(), GASValue(f.IsBold()));
    put("italic", f.IsItalicSet(), GASValue(f.IsItalic()));
    put("underline", f.IsUnderlineSet(), GASValue(f.IsUnderline()));
    put("size", f.IsFontSizeSet(), GASValue(double(f.GetFontSizeInTwips()) / 20.0));
    put("font", f.IsFontListSet(), GASValue(sc->CreateString(f.GetFontList().ToCStr())));
    put("color", f.IsColorSet(), GASValue(double(f.GetColor() & 0xFFFFFFu)));
    put("letterSpacing", f.IsLetterSpacingSet(), GASValue(double(f.GetLetterSpacingInTwips()) / 20.0));
    put("kerning", f.IsKerningSet(), GASValue(f.IsKerning()));
    put("url", f.IsUrlPresent(), GASValue(sc->CreateString(f.GetUrl().ToCStr())));
    // The native format keeps no link target: a format with its URL set has
    // the empty one.
    if (f.IsUrlPresent()) SetConstMemberRaw(sc, "target", GASValue(sc->CreateString("")));
    if (ExtensionsOn(sc)) put("alpha", f.IsColorSet(), GASValue(double(f.GetAlpha()) * 100.0 / 255.0));
}

void GASTextFormatObject::SetParagraphFormat(GASStringContext* sc, const GMvTextParagraphFormat& f)
{
    ParagraphFormat = f;
    auto put = [&](const char* name, bool has, const GASValue& v) {
        SetConstMemberRaw(sc, name, has ? v : TextFormatNull());
    };
    static const char* const alignWords[] = {"left", "right", "justify", "center"};
    put("align", f.IsAlignmentSet(), GASValue(sc->CreateString(alignWords[f.GetAlignment() & 3])));
    put("bullet", f.IsBulletSet(), GASValue(f.IsBullet()));
    put("blockIndent", f.IsBlockIndentSet(), GASValue(int(f.GetBlockIndent())));
    put("indent", f.IsIndentSet(), GASValue(int(f.GetIndent())));
    put("leading", f.IsLeadingSet(), GASValue(int(f.GetLeading())));
    put("leftMargin", f.IsLeftMarginSet(), GASValue(int(f.GetLeftMargin())));
    put("rightMargin", f.IsRightMarginSet(), GASValue(int(f.GetRightMargin())));
    unsigned count = 0;
    const unsigned* stops = f.IsTabStopsSet() ? f.GetTabStops(&count) : nullptr;
    if (!stops) {
        put("tabStops", false, GASValue());
        return;
    }
    GASGlobalContext* gc = sc->GetGC();
    GPtr<GASArrayObject> array =
        GPtr<GASArrayObject>::Adopt(gc ? new (gc->GetHeap()) GASArrayObject(sc) : new GASArrayObject(sc));
    for (unsigned i = 0; i < count; ++i) array->PushBack(GASValue(double(stops[i])));
    put("tabStops", true, GASValue(array.GetPtr()));
}

GASTextFormatProto::GASTextFormatProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASTextFormatObject>(sc, prototype, constructor)
{
    InitFunctionMembers(sc, GAS_TextFormatFunctionTable, GASPropFlags::PropFlag_DontEnum);
}

void GASTextFormatProto::GetTextExtent(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    if (fn.NArgs < 1) return;
    if (!fn.CheckThisPtr(GASObjectInterface::Object_TextFormat)) {
        fn.ThisPtrError("TextFormat", nullptr, 0);
        return;
    }
    GASEnvironment* env = fn.Env;
    GMvASCharacter* target = env ? env->GetTarget() : nullptr;
    if (!target) return;
    GMvMovieRoot* root = target->GetMovieRoot();
    GASGlobalContext* gc = env->GetGC();
    if (!root || !gc) return;
    const auto* self = static_cast<const GASTextFormatObject*>(fn.ThisPtr->ToASObject());
    GMemoryHeap* heap = gc->GetHeap();

    GPtr<GASObject> result = GPtr<GASObject>::Adopt(new (heap) GASObject(env));
    const GASString text = fn.Arg(0)->ToString(env);
    GMvFontManager* fonts = root->GetFontManager(target->GetResourceMovieDef());
    GPtr<GMvTextDocView> view =
        GPtr<GMvTextDocView>::Adopt(new (heap) GMvTextDocView(root->GetTextAllocator(), fonts, nullptr));
    if (!result || !view) return;
    view->SetAutoSizeX();
    view->SetAutoSizeY();
    if (env->GetVersion() >= 7 && fn.NArgs >= 2) {
        // Measured as a field that wraps at the width given; the width is
        // kept in float twips as the view rectangle holds it.
        const double width = fn.Arg(1)->ToNumber(env);
        view->SetOptions(uint8_t(view->GetOptions() & ~GMvTextDocView::Flags_AutoSizeX));
        view->SetWordWrap();
        view->SetViewRect(GRect<float>(0, 0, float(width * 20.0), 0), GMvTextDocView::UseExternally);
    } else {
        view->ClearWordWrap();
    }
    view->SetMultiline(true);

    GMvTextFormat format(heap);
    format.InitByDefaultValues();
    format = format.Merge(self->TextFormat);
    GMvTextParagraphFormat paragraph;
    paragraph.InitByDefaultValues();
    paragraph = paragraph.Merge(self->ParagraphFormat);
    view->SetDefaultTextFormat(format);
    view->SetDefaultParagraphFormat(paragraph);
    view->SetText(text.ToCStr(), text.GetSize());
    view->Format();
    // The script pays as for a field's text set and laid out.
    gc->GetExecutionGuard().PayForWork(GASExecutionGuard::TextWork(uint64_t(text.GetSize()) + view->GetLength()));

    const double width = view->GetTextWidth();
    const double height = view->GetTextHeight();
    GASStringContext* sc = env->GetSC();
    result->SetConstMemberRaw(sc, "textFieldWidth", GASValue((width + 80.0) / 20.0));
    result->SetConstMemberRaw(sc, "textFieldHeight", GASValue((height + 80.0) / 20.0));
    result->SetConstMemberRaw(sc, "width", GASValue(width / 20.0));
    result->SetConstMemberRaw(sc, "height", GASValue(height / 20.0));

    // Metrics in a 1024-unit em; a font that gives none takes the usual
    // proportions, and without any font the ascent is 15/16 of the em.
    double ascent = 960.0, descent = 0.0;
    unsigned fontFlags = GMvFont::FF_DeviceFont;
    if (format.IsBold()) fontFlags |= GMvFont::FF_Bold;
    if (format.IsItalic()) fontFlags |= GMvFont::FF_Italic;
    GPtr<GMvFontHandle> handle;
    if (fonts) handle = GPtr<GMvFontHandle>::Adopt(fonts->CreateFontHandle(format.GetFontList().ToCStr(), fontFlags, true));
    if (const GMvFont* font = handle ? handle->GetFont() : nullptr) {
        ascent = font->GetAscent();
        descent = font->GetDescent();
        if (ascent == 0.0) ascent = 960.0;
        if (descent == 0.0) descent = 1024.0 - ascent;
    }
    const double size = format.GetFontSizeInTwips();
    result->SetConstMemberRaw(sc, "ascent", GASValue(std::trunc(ascent * size / 1024.0 / 20.0)));
    result->SetConstMemberRaw(sc, "descent", GASValue(std::trunc(descent * size / 1024.0 / 20.0)));
    fn.Result->SetAsObject(result.GetPtr());
}

GASObject* GASTextFormatCtorFunction::CreateNewObject(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc ? new (gc->GetHeap()) GASTextFormatObject(env) : new GASTextFormatObject(env);
}

void GASTextFormatCtorFunction::GlobalCtor(const GASFnCall& fn)
{
    GPtr<GASObject> obj;
    if (fn.CheckThisPtr(GASObjectInterface::Object_TextFormat) && !fn.ThisPtr->IsBuiltinPrototype()) {
        obj = fn.ThisPtr->ToASObject();
    } else {
        GASGlobalContext* gc = fn.Env ? fn.Env->GetGC() : nullptr;
        obj = GPtr<GASObject>::Adopt(gc ? new (gc->GetHeap()) GASTextFormatObject(fn.Env)
                                        : new GASTextFormatObject(fn.Env));
    }
    if (!obj || !fn.Env) return;
    const int n = std::min<int>(fn.NArgs, int(std::size(TextFormatCtorArgs)));
    auto* format = static_cast<GASTextFormatObject*>(obj.GetPtr());
    for (int i = 0; i < n; ++i)
        format->SetFromConstructor(fn.Env, fn.Env->CreateConstString(TextFormatCtorArgs[i]), *fn.Arg(i));
    fn.Result->SetAsObject(obj.GetPtr());
}

GASFunctionRef GASTextFormatCtorFunction::Register(GASGlobalContext* gc)
{
    if (!gc) return GASFunctionRef();
    GASStringContext sc(gc, 8);
    GMemoryHeap* heap = gc->GetHeap();
    GPtr<GASFunctionObject> ctor = GPtr<GASFunctionObject>::Adopt(new (heap) GASTextFormatCtorFunction(&sc));
    if (!ctor) return GASFunctionRef();
    const GASFunctionRef ctorRef(ctor.GetPtr());
    GPtr<GASObject> proto =
        GPtr<GASObject>::Adopt(new (heap) GASTextFormatProto(&sc, gc->GetPrototype(GASBuiltin_Object), ctorRef));
    if (!proto) return GASFunctionRef();
    gc->SetPrototype(GASBuiltin_TextFormat, proto.GetPtr());
    if (GASObject* global = gc->GetGlobal())
        global->SetMemberRaw(&sc, gc->GetBuiltin(GASBuiltin_TextFormat), GASValue(ctorRef));
    return ctorRef;
}

void GMvRegisterTextFormatClass(GASScriptClassTable& table)
{
    table.SetRegistrar(GASBuiltin_TextFormat, &GASTextFormatCtorFunction::Register);
}
