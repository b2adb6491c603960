// The built-in members every script character shares (_x ... useHandCursor):
// read from and written to the character itself, never stored in its script
// object. Positions are kept in whole twips, scales in percent and rotation
// in degrees in the geometry cache, so that script changes neither drift nor
// lose the shape of the transform.
#include "movieplayer/script/character/as_character.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <strings.h>

#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_saturate.h"
#include "movieplayer/script/as_string_manager.h"

namespace {

// Standard member names by number. Rows 0 to 21 are found in any letter
// case; the rest only exactly.
constexpr const char* StandardMemberNames[GMvASCharacter::M_StandardMemberCount] = {
    "_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes", "_alpha", "_visible", "_width", "_height",
    "_rotation", "_target", "_framesloaded", "_name", "_droptarget", "_url", "_highquality", "_focusrect",
    "_soundbuftime", "_quality", "_xmouse", "_ymouse", "_parent", "blendMode", "cacheAsBitmap", "filters", "enabled",
    "trackAsMenu", "_lockroot", "tabEnabled", "tabIndex", "useHandCursor", "menu", "focusEnabled", "tabChildren",
    "transform", "scale9Grid", "hitArea", "text", "textWidth", "textHeight", "textColor", "length", "html",
    "htmlText", "styleSheet", "autoSize", "wordWrap", "multiline", "border", "variable", "selectable", "embedFonts",
    "antiAliasType", "hscroll", "scroll", "maxscroll", "maxhscroll", "background", "backgroundColor", "borderColor",
    "bottomScroll", "type", "maxChars", "condenseWhite", "mouseWheelEnabled", "password", "shadowStyle",
    "shadowColor", "hitTestDisable", "noTranslate", "caretIndex", "numLines", "verticalAutoSize", "fontScaleFactor",
    "verticalAlign", "textAutoSize", "useRichTextClipboard", "alwaysShowSelection", "selectionBeginIndex",
    "selectionEndIndex", "selectionBkgColor", "selectionTextColor", "inactiveSelectionBkgColor",
    "inactiveSelectionTextColor", "noAutoSelection", "disableIME", "topmostLevel", "noAdvance", "autoFit", "blurX",
    "blurY", "blurStrength", "outline", "fauxBold", "fauxItalic", "shadowAlpha", "shadowAngle", "shadowBlurX",
    "shadowBlurY", "shadowDistance", "shadowHideObject", "shadowKnockOut", "shadowQuality", "shadowStrength",
    "shadowOutline", "$version",
};

// The standard members by the length of their names, each length's in
// table order: a name is compared only with the names of its own length.
// Both comparisons below match only texts of equal length up to the first
// zero byte (case folding keeps every byte a byte).
struct MembersByLength {
    static constexpr unsigned Longest = 32;
    // Order[First[n]] up to Order[First[n + 1]]: the members of length n.
    uint8_t First[Longest + 2] = {};
    uint8_t Order[GMvASCharacter::M_StandardMemberCount] = {};
};

constexpr unsigned NameLength(const char* text)
{
    unsigned n = 0;
    while (text[n]) ++n;
    return n;
}

constexpr MembersByLength SortMembersByLength()
{
    MembersByLength t;
    unsigned next = 0;
    for (unsigned length = 0; length <= MembersByLength::Longest; ++length) {
        t.First[length] = uint8_t(next);
        for (unsigned i = 0; i < GMvASCharacter::M_StandardMemberCount; ++i)
            if (NameLength(StandardMemberNames[i]) == length) t.Order[next++] = uint8_t(i);
    }
    t.First[MembersByLength::Longest + 1] = uint8_t(next);
    return t;
}

constexpr MembersByLength StandardMembersByLength = SortMembersByLength();
static_assert(StandardMembersByLength.First[MembersByLength::Longest + 1] == GMvASCharacter::M_StandardMemberCount,
              "every standard member name is at most MembersByLength::Longest bytes");

const char* const BlendModeNames[15] = {"normal",     "normal",   "layer", "multiply", "screen",
                                        "lighten",    "darken",   "difference", "add", "subtract",
                                        "invert",     "alpha",    "erase", "overlay",  "hardlight"};

double DegreesToRadians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

// Twips for a finite pixel value: floor(v * 20) wrapped to 32 bits, as
// movies expect (2^31 twips read back as -2^31). The wrap is done on
// unsigned bits; a plain conversion of a huge value is undefined.
int32_t PixelsToTwips(double pixels)
{
    double t = std::fmod(std::floor(pixels * 20.0), 4294967296.0);
    if (!std::isfinite(t)) return 0;
    if (t < 0) t += 4294967296.0;
    return int32_t(uint32_t(t));
}

// Tri-state members kept in two flags: unset when undefined, else defined
// with the value's truth.
bool IsUnsetValue(const GASValue& v)
{
    return v.GetType() == GASValue::UNDEFINED || v.GetType() == GASValue::UNSET;
}

}  // namespace

void GMvASCharacter::SetTriState(uint32_t valueFlag, uint32_t definedFlag, const GASValue& value, GASEnvironment* env)
{
    if (IsUnsetValue(value)) {
        CharFlags &= ~(valueFlag | definedFlag);
        return;
    }
    SetFlag(valueFlag, value.ToBool(env));
    CharFlags |= definedFlag;
}

const char* GMvASCharacter::GetStandardMemberName(StandardMember member)
{
    return member >= 0 && member < M_StandardMemberCount ? StandardMemberNames[member] : "";
}

const char* GMvASCharacter::GetBlendModeName(unsigned mode)
{
    return mode < 15 ? BlendModeNames[mode] : BlendModeNames[0];
}

GMvASCharacter::StandardMember GMvASCharacter::GetStandardMemberConstant(const GASStringContext*,
                                                                         const GASString& name)
{
    const char* text = name.ToCStr();
    // Every name a script reads on a character comes here first, most of
    // them no member: only the members of the name's length are compared.
    const unsigned length = unsigned(strnlen(text, name.GetSize()));
    if (length == 0 || length > MembersByLength::Longest) return M_InvalidMember;
    // Only the underscore members of the property actions ignore case.
    const bool underscore = text[0] == '_';
    const MembersByLength& table = StandardMembersByLength;
    for (unsigned k = table.First[length]; k < table.First[length + 1]; ++k) {
        const int i = table.Order[k];
        const bool same = underscore && i <= M_LastPropertyActionMember
                              ? strcasecmp(text, StandardMemberNames[i]) == 0
                              : strcmp(text, StandardMemberNames[i]) == 0;
        if (same) return StandardMember(i);
    }
    return M_InvalidMember;
}

std::string GMvASCharacter::GetTargetPath() const
{
    std::string path;
    const GMvASCharacter* root = GetASRootMovie(false);
    for (const GMvASCharacter* c = this; c && c != root; c = c->GetParent()) {
        std::string name;
        if (GMvCharacterHandle* h = c->CreateCharacterHandle()) name.assign(h->GetName().ToCStr(), h->GetName().GetSize());
        path.insert(0, name);
        path.insert(0, 1, '/');
    }
    // The root is "/" itself, so slash paths built on it stay paths.
    if (path.empty()) path.push_back('/');
    return path;
}

bool GMvASCharacter::GetStandardMember(StandardMember member, GASValue* value, bool fromAction) const
{
    auto* self = const_cast<GMvASCharacter*>(this);
    GASEnvironment* env = self->GetASEnvironment();
    if (fromAction && member > M_LastPropertyActionMember) {
        if (env) env->LogScriptError("Invalid GetProperty query, property number %d\n", int(member));
        return false;
    }
    if (!value || !HasOwnStandardMember(member)) return false;
    GASStringManager* strings = pRoot ? pRoot->GetStringManager() : nullptr;
    const auto makeString = [&](const char* text) -> bool {
        if (env)
            value->SetString(env->CreateString(text));
        else if (strings)
            value->SetString(strings->CreateString(text));
        else
            return false;
        return true;
    };
    GeomDataType geom;
    switch (member) {
    case M_x:
    case M_y:
        GetGeomData(geom);
        value->SetNumber(double(member == M_x ? geom.X : geom.Y) / 20.0);
        return true;
    case M_xscale:
        GetGeomData(geom);
        value->SetNumber(geom.XScale);
        return true;
    case M_yscale:
        GetGeomData(geom);
        value->SetNumber(geom.YScale);
        return true;
    case M_rotation:
        GetGeomData(geom);
        value->SetNumber(geom.Rotation);
        return true;
    case M_alpha:
        value->SetNumber(double(Cxform.M[GRenderer::Cxform::A][0]) * 100.0);
        return true;
    case M_visible:
        value->SetBool(GetVisible());
        return true;
    case M_width:
    case M_height: {
        const GRect<float> b = GetBounds(Matrix);
        const double extent = member == M_width ? double(b.Right) - double(b.Left) : double(b.Bottom) - double(b.Top);
        value->SetNumber(std::floor(extent) / 20.0);
        return true;
    }
    case M_target:
        return makeString(GetTargetPath().c_str());
    case M_name: {
        const std::optional<GASString> name = GetName();
        if (!name) return false;
        // A level's own name is for paths: its _name is empty until a
        // script gives it one.
        if (!GetParent() && std::strncmp(name->ToCStr(), "_level", 6) == 0) {
            if (!makeString("")) return false;
            return true;
        }
        value->SetString(*name);
        return true;
    }
    case M_droptarget: {
        GMvASCharacter* top = pRoot ? pRoot->GetTopMostEntity(pRoot->GetMousePosition(), true, this) : nullptr;
        std::string path;
        for (const GMvASCharacter* c = top; c; c = c->GetParent()) {
            std::string name;
            if (GMvCharacterHandle* h = c->CreateCharacterHandle())
                name.assign(h->GetName().ToCStr(), h->GetName().GetSize());
            path.insert(0, name);
            path.insert(0, 1, '/');
        }
        return makeString(path.c_str());
    }
    case M_url: {
        // Backslashes become slashes; then every byte but digits, ASCII
        // letters, ".", "/" and ":" is percent-escaped, as paths are.
        const char* url = pRoot ? pRoot->GetCharacterMovieURL(this) : nullptr;
        std::string text;
        static const char hex[] = "0123456789ABCDEF";
        for (const char* p = url ? url : ""; *p; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p == '\\' ? '/' : *p);
            if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '/' ||
                c == ':') {
                text += char(c);
            } else {
                text += '%';
                text += hex[c >> 4];
                text += hex[c & 15];
            }
        }
        return makeString(text.c_str());
    }
    case M_highquality:
        value->SetNumber(pRoot ? pRoot->Settings.HighQuality : 1);
        return true;
    case M_focusrect: {
        // Before version 6 every clip reads the movie's one setting.
        const GMvASCharacter* owner = env && env->GetVersion() <= 5 ? GetASRootMovie(true) : this;
        if (!(owner->CharFlags & Flag_FocusRectDefined)) {
            value->SetNull();
            return true;
        }
        // A number before version 7, a Boolean from then on; GetProperty
        // gives the Boolean from version 6.
        const bool on = (owner->CharFlags & Flag_FocusRect) != 0;
        if (env && env->GetVersion() <= (fromAction ? 5u : 6u))
            value->SetNumber(on ? 1 : 0);
        else
            value->SetBool(on);
        return true;
    }
    case M_soundbuftime:
        value->SetNumber(pRoot ? pRoot->Settings.SoundBufTime : 0);
        return true;
    case M_quality:
        return makeString(pRoot ? pRoot->Settings.Quality : "HIGH");
    case M_xmouse:
    case M_ymouse: {
        if (!pRoot) return false;
        GMatrix2D inverse;
        inverse.SetInverse(GetWorldMatrix());
        GPoint<float> local;
        inverse.Transform(&local, pRoot->GetMousePosition());
        const double c = member == M_xmouse ? double(local.x) : double(local.y);
        value->SetNumber(std::floor(c + 0.5) / 20.0);
        return true;
    }
    case M_parent:
        if (GMvASCharacter* parent = GetParent())
            value->SetAsCharacter(parent);
        else
            value->SetUndefined();
        return true;
    case M_blendMode:
        return makeString(GetBlendModeName(unsigned(GetBlendMode())));
    case M_enabled:
        value->SetBool((CharFlags & Flag_Enabled) != 0);
        return true;
    case M_trackAsMenu:
        value->SetBool((CharFlags & Flag_TrackAsMenu) != 0);
        return true;
    case M_tabEnabled:
        *value = TabEnabledValue;
        return true;
    case M_tabIndex:
        if (CharFlags & Flag_TabIndexDefined)
            value->SetInt(TabIndex);
        else
            value->SetUndefined();
        return true;
    case M_useHandCursor:
        if (!(CharFlags & Flag_UseHandCursorDefined)) return false;
        value->SetBool((CharFlags & Flag_UseHandCursor) != 0);
        return true;
    default:
        // _currentframe, _totalframes, _framesloaded, cacheAsBitmap,
        // filters, _lockroot: the subclass's or an ordinary member.
        return false;
    }
}

bool GMvASCharacter::SetStandardMember(StandardMember member, const GASValue& value, bool fromAction)
{
    GASEnvironment* env = GetASEnvironment();
    if (fromAction && member > M_LastPropertyActionMember) {
        if (env) env->LogScriptError("Invalid SetProperty request, property number %d\n", int(member));
        return false;
    }
    if (!HasOwnStandardMember(member)) return false;

    switch (member) {
    case M_currentframe:
    case M_totalframes:
    case M_target:
    case M_framesloaded:
    case M_droptarget:
    case M_url:
    case M_xmouse:
    case M_ymouse:
    case M_parent:
        if (env) {
            const std::optional<GASString> name = GetName();
            env->LogScriptWarning("Attempt to write read-only property %s.%s, ignored\n",
                                  name ? name->ToCStr() : "", GetStandardMemberName(member));
        }
        return true;
    default:
        break;
    }

    switch (member) {
    case M_x:
    case M_y:
    case M_xscale:
    case M_yscale:
    case M_alpha:
    case M_width:
    case M_height:
    case M_rotation:
        return SetGeometryMember(member, value, env);
    case M_visible: {
        // By number: undefined, null and whatever reads as NaN change nothing.
        if (value.IsNullish()) return true;
        const double n = value.ToNumber(env);
        if (std::isnan(n)) return true;
        SetVisible(n != 0);
        if (n == 0) OnHiddenByScript();
        return true;
    }
    case M_name: {
        const unsigned version = env ? env->GetVersion() : 8;
        // Version 7 names a clip "0" for NaN.
        if (version >= 7 && value.IsNumber() && std::isnan(value.ToNumber(env))) {
            SetName(env->GetBuiltin(GASBuiltin_0_));
            return true;
        }
        if (env) SetName(value.ToStringVersioned(env, version));
        return true;
    }
    case M_highquality:
    case M_soundbuftime:
    case M_quality:
        if (pRoot) SetPlayerSetting(member, value, env);
        return true;
    case M_focusrect: {
        // Before version 6 the setting is the whole movie's, kept on its
        // root, and null and undefined change nothing; from then on they
        // clear a clip's own setting, which then follows the root's (the
        // root has none to follow and keeps its own).
        const bool movieWide = env && env->GetVersion() <= 5;
        GMvASCharacter* root = GetASRootMovie(true);
        GMvASCharacter* owner = movieWide ? root : this;
        if (value.IsNullish()) {
            if (!movieWide && root != this) CharFlags &= ~uint32_t(Flag_FocusRectDefined);
            SetDirtyFlag();
            return true;
        }
        // By number: NaN changes nothing; an object is not converted and
        // turns it off.
        const bool object = value.GetType() == GASValue::OBJECT || value.GetType() == GASValue::FUNCTION;
        const double n = object ? 0.0 : value.ToNumber(env);
        if (std::isnan(n)) return true;
        owner->SetFlag(Flag_FocusRect, n != 0);
        owner->CharFlags |= Flag_FocusRectDefined;
        SetDirtyFlag();
        return true;
    }
    case M_blendMode: {
        if (value.IsString()) {
            const GASString name = value.ToString(env);
            for (unsigned mode = 1; mode < 15; ++mode)
                if (std::strcmp(name.ToCStr(), BlendModeNames[mode]) == 0) {
                    SetBlendMode(GRenderer::BlendType(mode));
                    break;
                }
            return true;
        }
        const double n = std::trunc(value.ToNumber(env));
        // NaN clamps to the lowest mode like any number below it.
        const int mode = !(n >= 1.0) ? 1 : (n > 14.0 ? 14 : int(n));
        SetBlendMode(GRenderer::BlendType(mode));
        return true;
    }
    case M_enabled:
        SetFlag(Flag_Enabled, value.ToBool(env));
        return true;
    case M_trackAsMenu:
        SetFlag(Flag_TrackAsMenu, value.ToBool(env));
        CharFlags |= Flag_TrackAsMenuStored;
        return true;
    case M_tabEnabled:
        SetTriState(Flag_TabEnabled, Flag_TabEnabledDefined, value, env);
        TabEnabledValue = IsUnsetValue(value) ? GASValue() : value;
        CharFlags |= Flag_TabEnabledStored;
        return true;
    case M_tabIndex:
        // Undefined makes it read undefined again.
        if (IsUnsetValue(value)) {
            TabIndex = 0;
            CharFlags &= ~uint32_t(Flag_TabIndexDefined);
            return true;
        }
        TabIndex = value.ToInt32(env);
        CharFlags |= Flag_TabIndexDefined;
        return true;
    case M_useHandCursor:
        SetTriState(Flag_UseHandCursor, Flag_UseHandCursorDefined, value, env);
        return true;
    default:
        return false;
    }
}

void GMvASCharacter::SetPlayerSetting(StandardMember member, const GASValue& value, GASEnvironment* env)
{
    GMvCharacterRoot::PlayerSettings& settings = pRoot->Settings;
    if (member == M_quality) {
        static const char* const names[] = {"LOW", "MEDIUM", "HIGH", "BEST"};
        // Anything but a quality name is the lowest.
        const char* quality = names[0];
        if (value.IsString())
            for (const char* name : names)
                if (strcasecmp(value.GetStringNodeRaw()->pData, name) == 0) quality = name;
        settings.Quality = quality;
        return;
    }
    // Undefined and null change nothing, in every version.
    if (value.IsNullish()) return;
    const double n = value.ToNumber(env);
    if (std::isnan(n)) return;
    if (member == M_highquality) {
        const double whole = std::trunc(n);
        settings.HighQuality = whole < 0 ? 1 : (whole > 1 ? 2 : int(whole));
        return;
    }
    // Whole seconds; the infinities are the lowest 32-bit number.
    settings.SoundBufTime = std::isinf(n) ? INT32_MIN : GASDoubleToInt32(n);
}

// The numeric members: the geometry cache holds what scripts set, the matrix
// follows whenever the result is finite.
bool GMvASCharacter::SetGeometryMember(StandardMember member, const GASValue& value, GASEnvironment* env)
{
    // Null changes nothing either, in every version.
    if (value.IsNullish()) return true;
    double v = value.ToNumber(env);
    if (std::isnan(v)) return true;
    if (std::isinf(v)) {
        switch (member) {
        case M_x:
        case M_y:
            // The lowest twip position, whichever infinity.
            v = double(INT32_MIN) / 20.0;
            break;
        case M_alpha:
            v = 0;
            break;
        case M_xscale:
        case M_yscale: {
            // Read back as given; no matrix has such a scale.
            GeomDataType geom;
            GetGeomData(geom);
            (member == M_xscale ? geom.XScale : geom.YScale) = v;
            SetGeomData(geom);
            return true;
        }
        case M_width:
        case M_height:
            if (v < 0) return true;
            v = 0;
            break;
        default:
            break;
        }
    }
    SetAcceptAnimMoves(false);
    GeomDataType geom;
    GetGeomData(geom);

    if (member == M_x || member == M_y) {
        const int32_t twips = PixelsToTwips(v);
        if (member == M_x) {
            geom.X = twips;
            Matrix.M[0][2] = float(twips);
        } else {
            geom.Y = twips;
            Matrix.M[1][2] = float(twips);
        }
        SetGeomData(geom);
        SetDirtyFlag();
        return true;
    }
    if (member == M_alpha) {
        Cxform.M[GRenderer::Cxform::A][0] = GASPercentToCxformMultiply(v);
        UpdateAlphaFlag();
        SetDirtyFlag();
        return true;
    }

    // The working matrix: the reference shape at the current position.
    GMatrix2D m = geom.OrigMatrix;
    m.M[0][2] = Matrix.M[0][2];
    m.M[1][2] = Matrix.M[1][2];
    const double workX = double(m.GetXScale());
    const double workY = double(m.GetYScale());
    const double workRot = double(m.GetRotation());
    double sx = 0, sy = 0, angle = 0;

    switch (member) {
    case M_xscale:
    case M_yscale: {
        const bool isX = member == M_xscale;
        double o = isX ? workX : workY;
        (isX ? geom.XScale : geom.YScale) = v;
        if (o == 0 || v > 1e16) {
            o = 1;
            v = 0;
        }
        if (isX) {
            sx = v / (o * 100.0);
            sy = geom.YScale / (workY * 100.0);
        } else {
            sx = geom.XScale / (workX * 100.0);
            sy = v / (o * 100.0);
        }
        angle = DegreesToRadians(geom.Rotation) - workRot;
        break;
    }
    case M_rotation: {
        double r = std::fmod(v, 360.0);
        if (r > 180.0)
            r -= 360.0;
        else if (r < -180.0)
            r += 360.0;
        geom.Rotation = r;
        sx = geom.XScale / (workX * 100.0);
        sy = geom.YScale / (workY * 100.0);
        angle = DegreesToRadians(r) - workRot;
        break;
    }
    case M_width:
    case M_height: {
        const bool isW = member == M_width;
        GMatrix2D turned = m;
        GMvMatrixScaleAndRotate2x2(turned, 1.0f, 1.0f, float(DegreesToRadians(geom.Rotation) - workRot));
        const GRect<float> b = GetBounds(turned);
        const double extent = isW ? double(b.Right) - double(b.Left) : double(b.Bottom) - double(b.Top);
        const double ratio = std::fabs(extent) > 0.000001 ? v * 20.0 / extent : 0.0;
        double o = isW ? workX : workY;
        double scale = o * ratio * 100.0;
        if (o == 0) {
            o = 1;
            scale = 0;
        }
        (isW ? geom.XScale : geom.YScale) = scale;
        if (isW) {
            sx = std::fabs(scale / (o * 100.0));
            sy = std::fabs(geom.YScale / (workY * 100.0));
        } else {
            sx = std::fabs(geom.XScale / (workX * 100.0));
            sy = std::fabs(scale / (o * 100.0));
        }
        angle = DegreesToRadians(geom.Rotation) - workRot;
        geom.XScale = std::fabs(geom.XScale);
        geom.YScale = std::fabs(geom.YScale);
        break;
    }
    default:
        return false;
    }

    SetGeomData(geom);
    GMvMatrixScaleAndRotate2x2(m, float(sx), float(sy), float(angle));
    // A non-finite result (a zero reference scale, a huge value) leaves the
    // matrix as it was.
    if (m.IsValid()) Matrix = m;
    SetDirtyFlag();
    return true;
}
