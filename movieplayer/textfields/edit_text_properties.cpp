// The script properties of a text field: what GetMember and SetMember do
// with each member of the character member table that a field handles.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "movieplayer/builtins/as_bitmap_filter.h"
#include "movieplayer/builtins/as_broadcaster.h"
#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/textfields/as_style_sheet.h"
#include "movieplayer/textfields/as_text_field.h"
#include "movieplayer/textfields/edit_text_character.h"

namespace {

// Member numbers of the character member table that belong to text fields.
enum FieldMember : int {
    FM_text = 38, FM_textWidth, FM_textHeight, FM_textColor, FM_length, FM_html, FM_htmlText, FM_styleSheet,
    FM_autoSize, FM_wordWrap, FM_multiline, FM_border, FM_variable, FM_selectable, FM_embedFonts,
    FM_antiAliasType, FM_hscroll, FM_scroll, FM_maxscroll, FM_maxhscroll, FM_background, FM_backgroundColor,
    FM_borderColor, FM_bottomScroll, FM_type, FM_maxChars, FM_condenseWhite, FM_mouseWheelEnabled, FM_password,
    // Members from here on need the script extensions.
    FM_shadowStyle = 67, FM_shadowColor, FM_hitTestDisable, FM_noTranslate, FM_caretIndex, FM_numLines,
    FM_verticalAutoSize, FM_fontScaleFactor, FM_verticalAlign, FM_textAutoSize, FM_useRichTextClipboard,
    FM_alwaysShowSelection, FM_selectionBeginIndex, FM_selectionEndIndex, FM_selectionBkgColor,
    FM_selectionTextColor, FM_inactiveSelectionBkgColor, FM_inactiveSelectionTextColor, FM_noAutoSelection,
    FM_disableIME, FM_topmostLevel, FM_noAdvance, FM_autoFit, FM_blurX, FM_blurY, FM_blurStrength, FM_outline,
    FM_fauxBold, FM_fauxItalic, FM_shadowAlpha, FM_shadowAngle, FM_shadowBlurX, FM_shadowBlurY, FM_shadowDistance,
    FM_shadowHideObject, FM_shadowKnockOut, FM_shadowQuality, FM_shadowStrength, FM_shadowOutline,
};

bool FieldExtensionsOn(const GASEnvironment* env)
{
    const GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc && gc->GetExtensionsState() == GASGlobalContext::Extensions_On;
}

bool IsExtensionMember(int m)
{
    return m >= FM_shadowStyle;
}

// The extension members a field handles; the others stay ordinary members.
bool IsFieldMember(int m)
{
    if (m >= FM_text && m <= FM_password) return true;
    return m >= FM_shadowStyle && m <= FM_shadowStrength && m != FM_topmostLevel && m != FM_noAdvance &&
           m != FM_outline;
}

// Sixteenths in a byte: x16 + 0.5, truncated, at most 255; a negative value
// saturates high as the unsigned conversion it stands for would.
uint8_t ToSixteenths(double v)
{
    const double d = v * 16.0 + 0.5;
    if (d != d) return 0;
    if (d < 0.0 || d >= 255.0) return 255;
    return uint8_t(d);
}

// The low 16 bits of a truncated number, wrapping like the field it fills.
int16_t ToInt16Wrapped(double v)
{
    if (!(v == v) || std::fabs(v) >= 9.2e18) return 0;
    return int16_t(uint16_t(uint64_t(int64_t(v)) & 0xFFFFu));
}

const char* const AutoSizeNames[] = {"left", "right", "center"};
const char* const VAlignNames[] = {"none", "top", "bottom", "center"};

}  // namespace

const GASObject* GMvEditTextCharacter::GetASObject() const
{
    return const_cast<GMvEditTextCharacter*>(this)->GetASObject();
}

GASObject* GMvEditTextCharacter::GetASObject()
{
    if (pASObject) return pASObject.GetPtr();
    GASEnvironment* env = GetASEnvironment();
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    if (!gc) return nullptr;
    pASObject = GPtr<GASObject>::Adopt(new (gc->GetHeap()) GASTextFieldObject(env->GetSC(), this, nullptr));
    if (!pASObject) return nullptr;
    GPtr<GASObject> proto(Get__proto__());
    if (!proto) proto = gc->GetActualPrototype(env, GASBuiltin_TextField);
    if (proto) GMvASCharacter::Set__proto__(env->GetSC(), proto.GetPtr());
    // Fields broadcast "onChanged" and "onScroller", and hear them too.
    GASAsBroadcaster::InitializeInstance(env->GetSC(), this);
    GASAsBroadcaster::AddListener(env, this, this);
    return pASObject.GetPtr();
}

GASObject* GMvEditTextCharacter::GetStyleSheet() const
{
    return GetLinkStyleSheet();
}

void GMvEditTextCharacter::SetStyleSheet(GASObject* sheet)
{
    auto* css = sheet && sheet->GetObjectType() == GASObjectInterface::Object_StyleSheet
                    ? static_cast<GASStyleSheetObject*>(sheet)
                    : nullptr;
    if (css)
        if (GMvTextEditorKit* kit = GMvTextEditorKit::Of(*pDocument)) kit->SetReadOnly(true);
    SetLinkStyleSheet(css);
}

const GMvTextStyleManager* GMvEditTextCharacter::GetStyleManager() const
{
    GASStyleSheetObject* sheet = GetLinkStyleSheet();
    return sheet ? &sheet->GetStyles() : nullptr;
}

bool GMvEditTextCharacter::GetStandardMember(StandardMember member, GASValue* value, bool fromAction) const
{
    if ((member == M_x || member == M_y) && value && HasOwnStandardMember(member)) {
        const GPoint<float> corner = GMvEditTextCorner(Matrix, pDocument->GetViewRect());
        value->SetNumber(double(member == M_x ? corner.x : corner.y) / 20.0);
        return true;
    }
    // A field's tab index reads unsigned.
    if (member == M_tabIndex && value && (CharFlags & Flag_TabIndexDefined)) {
        value->SetNumber(double(uint32_t(TabIndex)));
        return true;
    }
    return GMvASCharacter::GetStandardMember(member, value, fromAction);
}

bool GMvEditTextCharacter::SetStandardMember(StandardMember member, const GASValue& value, bool fromAction)
{
    GASEnvironment* env = GetASEnvironment();
    switch (member) {
    case M_x:
    case M_y: {
        if (!HasOwnStandardMember(member)) return false;
        const GRect<float> view = pDocument->GetViewRect();
        const double twips = value.ToNumber(env) * 20.0;
        // The corner lands on the value: the registration point sits the
        // scaled rectangle edge before it.
        const double reg = member == M_x ? twips - double(Matrix.M[0][0]) * double(view.Left)
                                         : twips - double(Matrix.M[1][1]) * double(view.Top);
        return GMvASCharacter::SetStandardMember(member, GASValue(reg / 20.0), fromAction);
    }
    case M_xscale:
    case M_yscale:
    case M_rotation:
        TextFlags |= GMvEditText_GeomDataStale;
        return GMvASCharacter::SetStandardMember(member, value, fromAction);
    case M_width:
    case M_height: {
        if (fromAction && member > M_LastPropertyActionMember) return false;
        const double v = value.ToNumber(env);
        if (v != v) return true;
        GRect<float> view = pDocument->GetViewRect();
        if (member == M_width)
            view.Right = float(double(view.Left) + v * 20.0);
        else
            view.Bottom = float(double(view.Top) + v * 20.0);
        pDocument->SetViewRect(view, GMvTextDocView::UseExternally);
        TextFlags |= GMvEditText_GeomDataStale;
        SetDirtyFlag();
        return true;
    }
    case M_filters: {
        if (fromAction) return false;
        GASObject* object = value.ToObject(env);
        auto* array = dynamic_cast<GASArrayObject*>(object);
        if (!array) return true;
        GMvTextFilter filter;
        bool loaded = false;
        for (int i = 0, n = array->GetSize(); i < n; ++i) {
            auto* f = dynamic_cast<GASBitmapFilterObject*>(array->GetElement(i).ToObject(env));
            if (!f) continue;
            filter.LoadFilterDesc(f->GetFilterDesc());
            loaded = true;
        }
        if (loaded) {
            pDocument->SetFilters(filter);
            SetDirtyFlag();
        }
        return true;
    }
    default: return GMvASCharacter::SetStandardMember(member, value, fromAction);
    }
}

void GMvEditTextCharacter::GetPosition(GMvValue::DisplayInfo* info)
{
    if (!info) return;
    // The host sees what scripts see: the corner as the position.
    GASValue v;
    auto number = [&](StandardMember member, double* out) {
        if (GetStandardMember(member, &v, false)) *out = v.ToNumber(GetASEnvironment());
    };
    number(M_x, &info->X);
    number(M_y, &info->Y);
    number(M_rotation, &info->Rotation);
    number(M_xscale, &info->XScale);
    number(M_yscale, &info->YScale);
    number(M_alpha, &info->Alpha);
    info->Visible = GetVisible();
    info->SetFlags |= GMvValue::DisplayInfo::V_All;
}

void GMvEditTextCharacter::TransformToTextRectSpace(GMvValue::DisplayInfo* info) const
{
    if (!info) return;
    const GRect<float> view = pDocument->GetViewRect();
    // As the _x and _y setters place the corner: the registration point sits
    // the scaled rectangle edge before it.
    if (info->SetFlags & GMvValue::DisplayInfo::V_X)
        info->X -= double(Matrix.M[0][0]) * double(view.Left) / 20.0;
    if (info->SetFlags & GMvValue::DisplayInfo::V_Y)
        info->Y -= double(Matrix.M[1][1]) * double(view.Top) / 20.0;
}

GASString GMvEditTextCharacter::GetText(GASEnvironment* env, bool html) const
{
    return env->CreateString(GetText(html).ToCStr());
}

void GMvEditTextCharacter::SetText(const char* text, bool html)
{
    if (!html)
        if (GMvTextEditorKit* kit = GMvTextEditorKit::Of(*pDocument)) kit->ResetBlink(true, false);
    SetTextValue(text ? text : "", html && IsHtml(), true);
}

void GMvEditTextCharacter::SetText(const wchar_t* text, bool html)
{
    if (!text) {
        SetText(static_cast<const char*>(nullptr), html);
        return;
    }
    std::string utf8(size_t(GUTF8Util::GetEncodeStringSize(text)) + 1, '\0');
    utf8.resize(size_t(GUTF8Util::EncodeString(utf8.data(), text)));
    SetText(utf8.c_str(), html);
}

void GMvEditTextCharacter::UpdateAutosizeSettings()
{
    const bool autoSize = (TextFlags & GMvEditText_AutoSizeByScript) != 0;
    uint8_t options = pDocument->GetOptions();
    auto set = [&options](uint8_t bit, bool on) { options = uint8_t(on ? (options | bit) : (options & ~bit)); };
    set(GMvTextDocView::Flags_AutoSizeX, autoSize && !pDocument->IsWordWrap());
    set(GMvTextDocView::Flags_AutoSizeY, autoSize);
    pDocument->SetOptions(options);
    TextFlags |= GMvEditText_GeomDataStale;
}

bool GMvEditTextCharacter::GetFieldMember(GASEnvironment* env, int m, GASValue* v, bool* generic)
{
    GMvTextEditorKit* kit = GMvTextEditorKit::Of(*pDocument);
    const GMvTextFilter& filter = pDocument->GetTextFilter();
    auto str = [&](const char* text) {
        if (env)
            v->SetString(env->CreateString(text));
        else
            v->SetUndefined();
    };
    // A script reading the text back pays for the characters written out.
    auto gtext = [&](const GString& text) {
        PayForText(text.GetSize());
        str(text.ToCStr());
    };
    *generic = false;
    // A clip's variable set by script since the last frame shows at once.
    if ((m == FM_text || m == FM_htmlText) && IsBound() && IsVariableOnClip()) UpdateTextFromVariable();
    switch (m) {
    case FM_text: gtext(pDocument->GetText()); break;
    case FM_textWidth: v->SetNumber(std::trunc(double(pDocument->GetTextWidth()) / 20.0)); break;
    case FM_textHeight: v->SetNumber(std::trunc(double(pDocument->GetTextHeight()) / 20.0)); break;
    case FM_textColor: {
        const GMvTextFormat* tf = pDocument->GetStyledText()->GetDefaultTextFormat();
        v->SetInt(int((tf ? tf->GetColor() : 0u) & 0xFFFFFFu));
        break;
    }
    case FM_length: v->SetNumber(double(pDocument->GetLength())); break;
    case FM_html: v->SetBool(IsHtml()); break;
    case FM_htmlText: gtext(GetText(true)); break;
    case FM_styleSheet:
        if (GASObject* sheet = GetStyleSheet())
            v->SetAsObject(sheet);
        else
            v->SetUndefined();
        break;
    case FM_autoSize:
        if (!(TextFlags & GMvEditText_AutoSizeByScript))
            str("none");
        else if (pDocument->GetAutoSizeAlignment() < 3)
            str(AutoSizeNames[pDocument->GetAutoSizeAlignment()]);
        else
            v->SetUndefined();
        break;
    case FM_wordWrap: v->SetBool(pDocument->IsWordWrap()); break;
    case FM_multiline: v->SetBool(pDocument->IsMultiline()); break;
    case FM_border: v->SetBool((BorderColor >> 24) != 0); break;
    case FM_variable:
        if (IsBound())
            str(VariableName.ToCStr());
        else
            v->SetNull();
        break;
    case FM_selectable: v->SetBool(IsSelectable()); break;
    case FM_embedFonts: v->SetBool(!pDocument->DoesUseDeviceFont()); break;
    case FM_antiAliasType:
        // Device fonts are drawn without the readability option.
        str((pDocument->GetOptions() & GMvTextDocView::Flags_Readability) && !pDocument->DoesUseDeviceFont()
                ? "advanced"
                : "normal");
        break;
    case FM_hscroll: v->SetNumber(double(pDocument->GetHScrollOffset() / 20u)); break;
    case FM_scroll: v->SetNumber(double(pDocument->GetVScrollOffset()) + 1.0); break;
    case FM_maxscroll: v->SetNumber(double(pDocument->GetMaxVScroll()) + 1.0); break;
    case FM_maxhscroll: v->SetNumber(double(pDocument->GetMaxHScroll() / 20u)); break;
    case FM_background: v->SetBool((BackgroundColor >> 24) != 0); break;
    case FM_backgroundColor: v->SetNumber(double(BackgroundColor & 0xFFFFFFu)); break;
    case FM_borderColor: v->SetNumber(double(BorderColor & 0xFFFFFFu)); break;
    case FM_bottomScroll: v->SetNumber(double(pDocument->GetBottomVScroll()) + 1.0); break;
    case FM_type: str(IsEditable() ? "input" : "dynamic"); break;
    case FM_maxChars:
        if (pDocument->GetMaxLength() == 0)
            v->SetNull();
        else
            v->SetNumber(double(pDocument->GetMaxLength()));
        break;
    case FM_condenseWhite: v->SetBool((TextFlags & GMvEditText_CondenseWhite) != 0); break;
    case FM_mouseWheelEnabled: v->SetBool((TextFlags & GMvEditText_MouseWheelEnabled) != 0); break;
    case FM_password: v->SetBool((TextFlags & GMvEditText_Password) != 0); break;
    case FM_shadowStyle: str(pShadowStyle ? pShadowStyle->Style.c_str() : ""); break;
    case FM_shadowColor: v->SetInt(int(filter.ShadowColor & 0xFFFFFFu)); break;
    case FM_hitTestDisable: v->SetBool((CharFlags & Flag_HitTestDisable) != 0); break;
    case FM_noTranslate: v->SetBool((TextFlags & GMvEditText_NoTranslate) != 0); break;
    case FM_caretIndex: v->SetNumber(kit ? double(kit->GetCursorPos()) : -1.0); break;
    case FM_numLines: v->SetNumber(double(pDocument->GetLinesCount())); break;
    case FM_verticalAutoSize:
        str(pDocument->IsAutoSizeY() ? VAlignNames[pDocument->GetVAlignment() & 3] : "none");
        break;
    case FM_fontScaleFactor:
        v->SetNumber(double(pDocument->GetFontScaleTwips()) / 20.0);
        *generic = true;
        break;
    case FM_verticalAlign: str(VAlignNames[pDocument->GetVAlignment() & 3]); break;
    case FM_textAutoSize: {
        const uint8_t mode = pDocument->GetTextAutoSize();
        str(mode == 1 ? "shrink" : mode == 2 ? "fit" : "none");
        *generic = true;
        break;
    }
    case FM_useRichTextClipboard:
        v->SetBool((TextFlags & GMvEditText_RichTextClipboard) != 0);
        *generic = true;
        break;
    case FM_alwaysShowSelection:
        v->SetBool((TextFlags & GMvEditText_AlwaysShowSelection) != 0);
        *generic = true;
        break;
    case FM_selectionBeginIndex:
    case FM_selectionEndIndex: {
        double r = -1.0;
        if (kit && IsSelectable()) {
            const unsigned b = pDocument->GetBeginSelection(), e = pDocument->GetEndSelection();
            const unsigned lo = b < e ? b : e, hi = b < e ? e : b;
            r = double(m == FM_selectionBeginIndex ? lo : hi);
        }
        v->SetNumber(r);
        break;
    }
    case FM_selectionBkgColor:
    case FM_selectionTextColor:
    case FM_inactiveSelectionBkgColor:
    case FM_inactiveSelectionTextColor: {
        if (!kit) {
            *generic = true;
            return false;
        }
        GColor c = m == FM_selectionBkgColor       ? kit->GetActiveSelectionBackground()
                   : m == FM_selectionTextColor    ? kit->GetActiveSelectionText()
                   : m == FM_inactiveSelectionBkgColor ? kit->GetInactiveSelectionBackground()
                                                       : kit->GetInactiveSelectionText();
        v->SetNumber(double(c.Raw));
        break;
    }
    case FM_noAutoSelection: v->SetBool((TextFlags & GMvEditText_NoAutoSelection) != 0); break;
    case FM_disableIME: v->SetBool((TextFlags & GMvEditText_DisableIME) != 0); break;
    case FM_autoFit: v->SetBool((pDocument->GetOptions() & GMvTextDocView::Flags_AutoFit) != 0); break;
    case FM_blurX: v->SetNumber(double(filter.BlurX) / 16.0); break;
    case FM_blurY: v->SetNumber(double(filter.BlurY) / 16.0); break;
    case FM_blurStrength: v->SetNumber(double(filter.BlurStrength) / 16.0); break;
    case FM_fauxBold: v->SetBool((pDocument->GetStyleOptions() & GMvTextDocView::Style_FauxBold) != 0); break;
    case FM_fauxItalic: v->SetBool((pDocument->GetStyleOptions() & GMvTextDocView::Style_FauxItalic) != 0); break;
    case FM_shadowAlpha: v->SetNumber(double(filter.ShadowAlpha) / 255.0); break;
    case FM_shadowAngle: v->SetNumber(double(filter.ShadowAngle) / 10.0); break;
    case FM_shadowBlurX: v->SetNumber(double(filter.ShadowBlurX) / 16.0); break;
    case FM_shadowBlurY: v->SetNumber(double(filter.ShadowBlurY) / 16.0); break;
    case FM_shadowDistance: v->SetNumber(double(filter.ShadowDistance) / 20.0); break;
    case FM_shadowHideObject: v->SetBool((filter.Flags & GMvTextFilter::Flag_HideObject) != 0); break;
    case FM_shadowKnockOut: v->SetBool((filter.Flags & GMvTextFilter::Flag_KnockOut) != 0); break;
    case FM_shadowQuality: v->SetNumber((filter.Flags & GMvTextFilter::Flag_HighQuality) ? 2.0 : 1.0); break;
    case FM_shadowStrength: v->SetNumber(double(filter.ShadowStrength) / 16.0); break;
    default: return false;
    }
    return true;
}

bool GMvEditTextCharacter::GetMember(GASEnvironment* env, const GASString& name, GASValue* value)
{
    GASValue scratch;
    if (!value) value = &scratch;
    const StandardMember m = GetStandardMemberConstant(env ? env->GetSC() : nullptr, name);
    bool generic = true;
    if (m != M_InvalidMember && IsFieldMember(int(m))) {
        if (!IsExtensionMember(int(m)) || FieldExtensionsOn(env)) {
            const bool handled = GetFieldMember(env, int(m), value, &generic);
            if (handled && !generic) return true;
        }
    } else if (m == M_filters) {
        // The filters set are kept only as drawing parameters: scripts read
        // an empty list.
        value->SetUndefined();
        if (GASGlobalContext* gc = env ? env->GetGC() : nullptr)
            value->SetAsObject(GPtr<GASObject>::Adopt(new (gc->GetHeap()) GASArrayObject(env->GetSC())).GetPtr());
        return true;
    } else if (m != M_InvalidMember && HasOwnStandardMember(m)) {
        if (GetStandardMember(m, value, false)) return true;
    }
    // The generic lookup: a member stored on the field wins over a computed
    // value.
    if (GASObject* object = GetASObject()) {
        // Not found: the computed value (if any) stays in value.
        GASValue stored;
        if (!object->GetMember(env, name, &stored)) return false;
        *value = stored;
        return true;
    }
    if (env && std::strcmp(name.ToCStr(), "__proto__") == 0) {
        value->SetAsObject(Get__proto__());
        return true;
    }
    if (GASObject* proto = Get__proto__())
        if (proto->GetMember(env, name, value)) return true;
    if (env && std::strcmp(name.ToCStr(), "_global") == 0) {
        value->SetAsObject(env->GetGC()->GetGlobal());
        return true;
    }
    return false;
}

bool GMvEditTextCharacter::SetFieldMember(GASEnvironment* env, int m, const GASValue& value)
{
    GMvTextEditorKit* kit = GMvTextEditorKit::Of(*pDocument);
    GMvTextFilter filter;
    filter.CopyParams(pDocument->GetTextFilter());
    const unsigned version = env ? env->GetVersion() : 0;
    auto toText = [&]() -> GString {
        if (!env) return GString();
        return GString(value.ToStringVersioned(env, version).ToCStr());
    };
    // Names compared as the movie's version asks: without case below 7.
    auto sameName = [&](const GString& text, const char* name) {
        return version < 7 ? GString::CompareNoCase(text.ToCStr(), name) == 0 : std::strcmp(text.ToCStr(), name) == 0;
    };
    auto setFilter = [&](bool clearShadowStyle) {
        if (clearShadowStyle) filter.Flags &= uint8_t(~GMvTextFilter::Flag_ShadowStyle);
        pDocument->SetFilters(filter);
        SetDirtyFlag();
    };
    auto setColor = [&](uint32_t* color) {
        const double n = value.ToNumber(env);
        if (n == n) *color = (*color & 0xFF000000u) | (value.ToUInt32(env) & 0xFFFFFFu);
        SetDirtyFlag();
    };
    switch (m) {
    case FM_text:
        if (kit) {
            kit->ResetBlink(true, false);
            SetDirtyFlag();
        }
        SetTextValue(toText().ToCStr(), false, true);
        return true;
    case FM_textColor: {
        const uint32_t rgb = value.ToUInt32(env) & 0xFFFFFFu;
        GMemoryHeap* heap = nullptr;
        GMvTextFormat colour(heap);
        colour.SetColor(rgb);
        pDocument->SetTextFormat(colour, 0, GMvTextDocView::NoPosition);
        if (const GMvTextFormat* def = pDocument->GetStyledText()->GetDefaultTextFormat()) {
            GMvTextFormat next(*def);
            next.SetColorWord((def->GetColor() & 0xFF000000u) | rgb);
            pDocument->SetDefaultTextFormat(next);
        }
        SetDirtyFlag();
        return true;
    }
    case FM_styleSheet: {
        GASObject* object = value.ToObject(env);
        SetStyleSheet(object && object->GetObjectType() == GASObjectInterface::Object_StyleSheet ? object : nullptr);
        return true;
    }
    case FM_html: SetTextFlag(GMvEditText_Html, value.ToBool(env)); return true;
    case FM_htmlText: SetTextValue(toText().ToCStr(), IsHtml(), true); return true;
    case FM_autoSize: {
        const uint8_t oldAlign = pDocument->GetAutoSizeAlignment();
        const bool oldFlag = (TextFlags & GMvEditText_AutoSizeByScript) != 0;
        // true is "left"; the words count in any case; anything else is "none".
        GString mode;
        if (value.GetType() == GASValue::BOOLEAN)
            mode = value.ToBool(env) ? "left" : "none";
        else if (!value.IsNullish())
            mode = toText();
        int align = -1;
        for (uint8_t i = 0; i < 3; ++i)
            if (GString::CompareNoCase(mode.ToCStr(), AutoSizeNames[i]) == 0) align = i;
        SetTextFlag(GMvEditText_AutoSizeByScript, align >= 0);
        pDocument->SetAutoSizeAlignment(uint8_t(align >= 0 ? align : 0));
        pDocument->RequestReformat(false);
        if (oldAlign != pDocument->GetAutoSizeAlignment() ||
            oldFlag != ((TextFlags & GMvEditText_AutoSizeByScript) != 0))
            UpdateAutosizeSettings();
        SetDirtyFlag();
        return true;
    }
    case FM_wordWrap: {
        const bool on = value.ToBool(env);
        if (on != pDocument->IsWordWrap()) {
            if (on)
                pDocument->SetWordWrap();
            else
                pDocument->ClearWordWrap();
            UpdateAutosizeSettings();
        }
        SetDirtyFlag();
        return true;
    }
    case FM_multiline: {
        const bool on = value.ToBool(env);
        if (on != pDocument->IsMultiline()) {
            pDocument->SetMultiline(on);
            UpdateAutosizeSettings();
        }
        SetDirtyFlag();
        return true;
    }
    case FM_border:
        BorderColor = (BorderColor & 0xFFFFFFu) | (value.ToBool(env) ? 0xFF000000u : 0u);
        SetDirtyFlag();
        return true;
    case FM_background:
        BackgroundColor = (BackgroundColor & 0xFFFFFFu) | (value.ToBool(env) ? 0xFF000000u : 0u);
        SetDirtyFlag();
        return true;
    case FM_variable:
        VariableName = toText();
        if (BindingEnvironment()) TakeVariableOrDefinitionText();
        ApplyAdvanceRule();
        return true;
    case FM_selectable:
        if (value.ToBool(env)) {
            if (GMvTextEditorKit* k = CreateEditorKit()) {
                // A kit made here for a field that had none stays read-only.
                if (!kit) k->SetReadOnly(!IsEditableByDefinition());
                k->SetSelectable(true);
            }
        } else if (kit) {
            kit->SetSelectable(false);
        }
        return true;
    case FM_embedFonts: pDocument->SetUseDeviceFont(!value.ToBool(env)); return true;
    case FM_antiAliasType: {
        const GString t = toText();
        uint8_t options = pDocument->GetOptions();
        if (sameName(t, "normal")) options &= uint8_t(~GMvTextDocView::Flags_Readability);
        if (sameName(t, "advanced")) options |= GMvTextDocView::Flags_Readability;
        pDocument->SetOptions(options);
        SetDirtyFlag();
        return true;
    }
    case FM_hscroll: {
        const int32_t px = value.ToInt32(env);
        // Pixels to twips saturate: a large scroll must not wrap negative.
        const int64_t tw = px < 0 ? 0 : int64_t(px) * 20;
        pDocument->SetHScrollOffset(unsigned(tw > INT32_MAX ? INT32_MAX : tw));
        SetDirtyFlag();
        return true;
    }
    case FM_scroll: {
        // The line is a 32-bit integer and the offset one less in wrapping
        // arithmetic, then kept within the scroll positions.
        const int32_t offset = int32_t(uint32_t(value.ToInt32(env)) - 1u);
        const unsigned max = pDocument->GetMaxVScroll();
        pDocument->SetVScrollOffset(offset < 0 ? 0u : unsigned(offset) >= max ? max : unsigned(offset));
        SetDirtyFlag();
        return true;
    }
    case FM_backgroundColor: setColor(&BackgroundColor); return true;
    case FM_borderColor: setColor(&BorderColor); return true;
    case FM_type: {
        // Either word in any case, in every version; other text changes nothing.
        const GString t = toText();
        if (GString::CompareNoCase(t.ToCStr(), "dynamic") == 0) {
            if (kit) kit->SetReadOnly(true);
        } else if (GString::CompareNoCase(t.ToCStr(), "input") == 0 && !HasStyleSheet()) {
            // A styled field only shows its sheet's rendering of the text.
            if (GMvTextEditorKit* k = CreateEditorKit()) k->SetReadOnly(false);
        }
        pDocument->RequestReformat(false);
        return true;
    }
    case FM_maxChars: {
        const double n = value.ToNumber(env);
        if (n == n && n >= 0) pDocument->SetMaxLength(value.ToUInt32(env));
        return true;
    }
    case FM_condenseWhite: SetTextFlag(GMvEditText_CondenseWhite, value.ToBool(env)); return true;
    case FM_mouseWheelEnabled: SetTextFlag(GMvEditText_MouseWheelEnabled, value.ToBool(env)); return true;
    case FM_password: {
        const bool on = value.ToBool(env);
        if (on != ((TextFlags & GMvEditText_Password) != 0)) {
            SetTextFlag(GMvEditText_Password, on);
            pDocument->SetPasswordMode(on);
            pDocument->RequestReformat(true);
        }
        SetDirtyFlag();
        return true;
    }
    case FM_shadowStyle:
        SetDirtyFlag();
        SetShadowStyle(toText().ToCStr());
        return true;
    case FM_shadowColor: {
        SetDirtyFlag();
        const uint32_t rgb = value.ToUInt32(env) & 0xFFFFFFu;
        filter.ShadowColor = rgb | (uint32_t(filter.ShadowAlpha) << 24);
        pDocument->SetFilters(filter);
        if (pShadowStyle) pShadowStyle->Color = (pShadowStyle->Color & 0xFF000000u) | rgb;
        return true;
    }
    case FM_hitTestDisable:
        CharFlags = value.ToBool(env) ? (CharFlags | Flag_HitTestDisable) : (CharFlags & ~uint32_t(Flag_HitTestDisable));
        return true;
    case FM_noTranslate:
        SetTextFlag(GMvEditText_NoTranslate, value.ToBool(env));
        pDocument->RequestReformat(true);
        return true;
    case FM_verticalAutoSize:
    case FM_verticalAlign: {
        const GString t = toText();
        const bool autoSize = m == FM_verticalAutoSize;
        if (std::strcmp(t.ToCStr(), "none") == 0) {
            if (autoSize) {
                uint8_t options = pDocument->GetOptions();
                pDocument->SetOptions(uint8_t(options & ~GMvTextDocView::Flags_AutoSizeY));
            }
            pDocument->SetVAlignment(0);
            pDocument->RequestReformat(false);
        } else {
            if (autoSize) pDocument->SetAutoSizeY();
            for (uint8_t i = 1; i < 4; ++i)
                if (std::strcmp(t.ToCStr(), VAlignNames[i]) == 0) {
                    pDocument->SetVAlignment(i);
                    pDocument->RequestReformat(false);
                }
        }
        if (autoSize) TextFlags |= GMvEditText_GeomDataStale;
        SetDirtyFlag();
        return true;
    }
    case FM_fontScaleFactor: {
        SetDirtyFlag();
        const double f = value.ToNumber(env);
        if (f > 0.0 && f < 1000.0) pDocument->SetFontScaleFactor(float(f));
        return false;  // also stored as an ordinary member
    }
    case FM_textAutoSize: {
        const GString t = toText();
        const char* const modes[] = {"none", "shrink", "fit"};
        for (uint8_t i = 0; i < 3; ++i)
            if (std::strcmp(t.ToCStr(), modes[i]) == 0) {
                pDocument->SetTextAutoSize(i);
                pDocument->RequestReformat(false);
            }
        SetDirtyFlag();
        return true;
    }
    case FM_useRichTextClipboard: {
        const bool on = value.ToBool(env);
        SetTextFlag(GMvEditText_RichTextClipboard, on);
        if (kit) kit->SetUseRichClipboard(on);
        return true;
    }
    case FM_alwaysShowSelection: SetTextFlag(GMvEditText_AlwaysShowSelection, value.ToBool(env)); return true;
    case FM_selectionBkgColor:
    case FM_selectionTextColor:
    case FM_inactiveSelectionBkgColor:
    case FM_inactiveSelectionTextColor: {
        if (!kit) return false;
        GColor c;
        c.Raw = value.ToUInt32(env);
        if (m == FM_selectionBkgColor)
            kit->SetActiveSelectionColors(c, kit->GetActiveSelectionText());
        else if (m == FM_selectionTextColor)
            kit->SetActiveSelectionColors(kit->GetActiveSelectionBackground(), c);
        else if (m == FM_inactiveSelectionBkgColor)
            kit->SetInactiveSelectionColors(c, kit->GetInactiveSelectionText());
        else
            kit->SetInactiveSelectionColors(kit->GetInactiveSelectionBackground(), c);
        kit->InvalidateSelectionColors();
        return true;
    }
    case FM_noAutoSelection: SetTextFlag(GMvEditText_NoAutoSelection, value.ToBool(env)); return true;
    case FM_disableIME: SetTextFlag(GMvEditText_DisableIME, value.ToBool(env)); return true;
    case FM_autoFit: {
        uint8_t options = pDocument->GetOptions();
        options = value.ToBool(env) ? uint8_t(options | GMvTextDocView::Flags_AutoFit)
                                    : uint8_t(options & ~GMvTextDocView::Flags_AutoFit);
        pDocument->SetOptions(options);
        SetDirtyFlag();
        return true;
    }
    case FM_blurX: filter.BlurX = ToSixteenths(value.ToNumber(env)); setFilter(false); return true;
    case FM_blurY: filter.BlurY = ToSixteenths(value.ToNumber(env)); setFilter(false); return true;
    case FM_blurStrength: filter.BlurStrength = ToSixteenths(value.ToNumber(env)); setFilter(false); return true;
    case FM_fauxBold:
    case FM_fauxItalic: {
        const uint8_t bit = m == FM_fauxBold ? GMvTextDocView::Style_FauxBold : GMvTextDocView::Style_FauxItalic;
        const uint8_t o = pDocument->GetStyleOptions();
        pDocument->SetStyleOptions(value.ToBool(env) ? uint8_t(o | bit) : uint8_t(o & ~bit));
        SetDirtyFlag();
        return true;
    }
    case FM_shadowAlpha: {
        const double a = value.ToNumber(env) * 255.0;
        const uint8_t alpha = !(a > 0.0) ? 0 : a >= 255.0 ? 255 : uint8_t(a);
        filter.ShadowAlpha = alpha;
        filter.ShadowColor = (filter.ShadowColor & 0xFFFFFFu) | (uint32_t(alpha) << 24);
        setFilter(true);
        return true;
    }
    case FM_shadowAngle:
        filter.ShadowAngle = ToInt16Wrapped(std::fmod(value.ToNumber(env), 360.0) * 10.0);
        filter.UpdateShadowOffset();
        setFilter(true);
        return true;
    case FM_shadowBlurX: filter.ShadowBlurX = ToSixteenths(value.ToNumber(env)); setFilter(true); return true;
    case FM_shadowBlurY: filter.ShadowBlurY = ToSixteenths(value.ToNumber(env)); setFilter(true); return true;
    case FM_shadowDistance:
        filter.ShadowDistance = ToInt16Wrapped(value.ToNumber(env) * 20.0);
        filter.UpdateShadowOffset();
        setFilter(true);
        return true;
    case FM_shadowHideObject:
    case FM_shadowKnockOut: {
        const uint8_t bit = m == FM_shadowHideObject ? GMvTextFilter::Flag_HideObject : GMvTextFilter::Flag_KnockOut;
        filter.Flags = value.ToBool(env) ? uint8_t(filter.Flags | bit) : uint8_t(filter.Flags & ~bit);
        setFilter(true);
        return true;
    }
    case FM_shadowQuality:
        filter.Flags = value.ToUInt32(env) < 2 ? uint8_t(filter.Flags & ~GMvTextFilter::Flag_HighQuality)
                                               : uint8_t(filter.Flags | GMvTextFilter::Flag_HighQuality);
        setFilter(true);
        return true;
    case FM_shadowStrength: filter.ShadowStrength = ToSixteenths(value.ToNumber(env)); setFilter(true); return true;
    default: return false;  // read-only properties become ordinary members
    }
}

bool GMvEditTextCharacter::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                                     const GASPropFlags& flags)
{
    const StandardMember m = GetStandardMemberConstant(env ? env->GetSC() : nullptr, name);
    GASValue v(value);
    if ((m == M_InvalidMember || int(m) > M_LastPropertyActionMember) && env) {
        GASObject* object = GetASObject();
        if (object && object->HasWatchpoints()) {
            GASValue replaced;
            if (object->InvokeWatchpoint(env, name, v, &replaced)) v = replaced;
        }
    }
    if (m != M_InvalidMember && SetStandardMember(m, v, false)) return true;
    if (m != M_InvalidMember && IsFieldMember(int(m)) && (!IsExtensionMember(int(m)) || FieldExtensionsOn(env)))
        if (SetFieldMember(env, int(m), v)) return true;
    return GMvASCharacter::SetMember(env, name, v, flags);
}
