#include "movieplayer/globals/as_global_functions.h"

#include <cerrno>
#include <climits>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "movieplayer/globals/as_ime_functions.h"
#include "movieplayer/script/url_escape.h"
#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/character/sprite.h"

namespace {

// Argument i, or undefined when the call has fewer (never a slot outside
// the arguments).
GASValue GlobalArg(const GASFnCall& fn, int i)
{
    if (i < 0 || i >= fn.NArgs) return GASValue();
    const GASValue* v = fn.Arg(i);
    return v ? *v : GASValue();
}

// The four escape functions share their argument rule: undefined unless
// exactly one argument.
template <class Routine>
void GlobalEscapeCall(const GASFnCall& fn, Routine routine)
{
    if (!fn.Result) return;
    fn.Result->SetUndefined();
    if (fn.NArgs != 1 || !fn.Env) return;
    const GASString text = GlobalArg(fn, 0).ToString(fn.Env);
    GString out;
    routine(text.ToCStr(), text.GetSize(), &out);
    fn.Result->SetString(fn.Env->GetSC()->CreateString(out.ToCStr(), out.GetSize()));
}

// Splits at "," without a limit, as String.split does.
std::vector<std::string> GlobalSplitNames(const char* text, unsigned size)
{
    std::vector<std::string> names;
    std::string_view rest(text, size);
    for (;;) {
        const size_t comma = rest.find(',');
        names.emplace_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return names;
}

// Collects every member with its flags; the flags change after the visit.
class GlobalFlagsCollector : public GASObjectInterface::MemberVisitor {
public:
    void Visit(const GASString& name, const GASValue&, uint8_t flags) override { Members.emplace_back(name, flags); }
    std::vector<std::pair<GASString, uint8_t>> Members;
};

}  // namespace

// Trace

void GAS_GlobalTrace(const GASFnCall& fn)
{
    GASEnvironment* env = fn.Env;
    if (!env) return;
    const GASValue arg = GlobalArg(fn, 0);
    if (GASObjectInterface* obj = arg.ToObjectInterface(env)) {
        GASValue member;
        if (obj->GetMemberRaw(env->GetSC(), env->GetBuiltin(GASBuiltin_toString), &member)) {
            const GASFunctionRef toString = member.ToFunction(env);
            if (!toString.IsNull()) {
                GASValue result;
                toString.Invoke(GASFnCall(&result, obj, env, 0, env->GetTopIndex()));
                // A script's own toString may answer any length: cut it like
                // any other text.
                GASTraceText(env, result.ToString(env));
                return;
            }
        }
    }
    GASTraceText(env, arg.ToString(env));
}

// Numbers

void GAS_GlobalParseInt(const GASFnCall& fn)
{
    if (fn.NArgs < 1 || !fn.Env || !fn.Result) return;
    const GASString text = GlobalArg(fn, 0).ToString(fn.Env);
    const char* s = text.ToCStr();
    const bool radixGiven = fn.NArgs > 1;
    int base = 10;
    if (radixGiven) {
        base = GlobalArg(fn, 1).ToInt32(fn.Env);
        if (base < 2 || base > 36) {
            fn.Result->SetNumber(std::numeric_limits<double>::quiet_NaN());
            return;
        }
    }
    // The prefix rules look at the first bytes only: text led by blanks is
    // read in the radix (10 without one) from its first digit.
    const auto isX = [](char c) { return c == 'x' || c == 'X'; };
    if (s[0] == '0' && isX(s[1])) {
        // "0x" goes even when a radix is given, which then holds.
        s += 2;
        if (!radixGiven) base = 16;
    } else if ((s[0] == '-' || s[0] == '+') && s[1] == '0' && isX(s[2])) {
        // A sign before "0x": without a radix no number; with one, the
        // sign and the zero go and the reading starts at the "x".
        if (!radixGiven) {
            fn.Result->SetNumber(std::numeric_limits<double>::quiet_NaN());
            return;
        }
        s += 2;
    } else if (!radixGiven) {
        // Octal only when octal digits follow the leading zero to the end.
        const char* r = s + (s[0] == '-' || s[0] == '+');
        if (r[0] == '0' && r[std::strspn(r, "01234567")] == 0) base = 8;
    }
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+') ++s;
    // Digits the radix allows, kept as a number: results past 2^31 stay
    // whole (parseInt("undefined", 32) is 33790067563981).
    double value = 0;
    const char* digits = s;
    for (;; ++s) {
        const int c = std::tolower(static_cast<unsigned char>(*s));
        const int digit = c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'z' ? c - 'a' + 10 : 99);
        if (digit >= base) break;
        value = value * base + digit;
    }
    if (s == digits) {
        fn.Result->SetNumber(std::numeric_limits<double>::quiet_NaN());
        return;
    }
    if (negative) value = -value;
    if (value >= -2147483648.0 && value <= 2147483647.0 && !(value == 0 && negative))
        fn.Result->SetInt(int(value));
    else
        fn.Result->SetNumber(value);
}

void GAS_GlobalParseFloat(const GASFnCall& fn)
{
    if (fn.NArgs < 1 || !fn.Env || !fn.Result) return;
    const GASString text = GlobalArg(fn, 0).ToString(fn.Env);
    char* end = nullptr;
    const double v = G_strtod(text.ToCStr(), &end);
    fn.Result->SetNumber(end == text.ToCStr() ? std::numeric_limits<double>::quiet_NaN() : v);
}

void GAS_GlobalIsNaN(const GASFnCall& fn)
{
    if (!fn.Result || !fn.Env) return;
    fn.Result->SetBool(fn.NArgs < 1 || std::isnan(GlobalArg(fn, 0).ToNumber(fn.Env)));
}

void GAS_GlobalIsFinite(const GASFnCall& fn)
{
    if (!fn.Result || !fn.Env) return;
    fn.Result->SetBool(fn.NArgs >= 1 && std::isfinite(GlobalArg(fn, 0).ToNumber(fn.Env)));
}

// Escapes

// escape and unescape write their results straight into the new string:
// a long text's result is not first built and copied on the side.
template <class Routine>
void GlobalUrlEscapeCall(const GASFnCall& fn, Routine routine)
{
    if (!fn.Result) return;
    fn.Result->SetUndefined();
    if (fn.NArgs != 1 || !fn.Env) return;
    GASStringManager* strings = fn.Env->GetSC()->GetStringManager();
    if (!strings) return;
    const GASString text = GlobalArg(fn, 0).ToString(fn.Env);
    fn.Result->SetString(routine(strings, text.ToCStr(), text.GetSize()));
}

void GAS_GlobalEscape(const GASFnCall& fn)
{
    GlobalUrlEscapeCall(fn, &GASUrlEscape::EscapeString);
}

void GAS_GlobalUnescape(const GASFnCall& fn)
{
    GlobalUrlEscapeCall(fn, &GASUrlEscape::UnescapeString);
}

void GAS_GlobalEscapeSpecialHTML(const GASFnCall& fn)
{
    GlobalEscapeCall(fn, &GString::EscapeSpecialHTML);
}

void GAS_GlobalUnescapeSpecialHTML(const GASFnCall& fn)
{
    GlobalEscapeCall(fn, &GString::UnescapeSpecialHTML);
}

void GAS_GlobalUpdateAfterEvent(const GASFnCall&) {}

// Frames

void GAS_GlobalIfFrameLoaded(const GASFnCall& fn)
{
    if (fn.NArgs < 1 || !fn.Env || !fn.Result) return;
    fn.Result->SetBool(false);
    GMvSprite* sprite = nullptr;
    if (fn.ThisPtr) {
        if (fn.ThisPtr->GetObjectType() != GASObjectInterface::Object_Sprite) return;
        sprite = dynamic_cast<GMvSprite*>(fn.ThisPtr->ToASCharacter());
    } else if (GMvASCharacter* target = fn.Env->GetTarget()) {
        if (target->GetObjectType() == GASObjectInterface::Object_Sprite) sprite = dynamic_cast<GMvSprite*>(target);
    }
    if (!sprite) return;
    // The frame's conversion may run script code; the sprite stays for it.
    const GPtr<GMvSprite> hold(sprite);
    const int32_t frame = GlobalArg(fn, 0).ToInt32(fn.Env);
    fn.Result->SetBool(int64_t(frame) < int64_t(sprite->GetLoadingFrame()));
}

// Property flags

void GAS_GlobalASSetPropFlags(const GASFnCall& fn)
{
    GASEnvironment* env = fn.Env;
    if (!env) return;
    GASObjectInterface* obj = GlobalArg(fn, 0).ToObjectInterface(env);
    if (!obj) return;
    GASStringContext* sc = env->GetSC();

    const GASValue namesArg = GlobalArg(fn, 1);
    bool everyMember = false;
    std::vector<std::string> split;
    GASArrayObject* array = nullptr;
    if (namesArg.IsString()) {
        const GASString text = namesArg.ToString(env);
        split = GlobalSplitNames(text.ToCStr(), text.GetSize());
    } else if (namesArg.IsNull()) {
        everyMember = true;
    } else if (GASObject* names = namesArg.ToObject(env)) {
        if (names->GetObjectType() == GASObjectInterface::Object_Array) {
            array = dynamic_cast<GASArrayObject*>(names);
            if (!array) return;
        } else if (names->GetObjectType() == GASObjectInterface::Object_String) {
            const GASString text = names->GetValue().ToString(env);
            split = GlobalSplitNames(text.ToCStr(), text.GetSize());
        } else {
            return;
        }
    } else {
        return;
    }

    // The three member flags and the bits that hide a member from movies
    // of some versions.
    constexpr unsigned kept = 7 | GASPropFlags::PropFlag_VersionMask;
    const uint16_t set = uint16_t(GlobalArg(fn, 2).ToInt32(env) & kept);
    uint16_t clear = 0;
    if (fn.NArgs >= 4)
        clear = uint16_t(GlobalArg(fn, 3).ToUInt32(env) & kept);
    else
        clear = env->GetVersion() == 5 ? 7 : 0;
    auto apply = [&](const GASString& name) {
        GASMember member;
        if (obj->FindMember(sc, name, &member))
            obj->SetMemberFlags(sc, name, uint16_t((member.GetMemberFlags() & ~clear) | set));
    };

    if (everyMember) {
        GlobalFlagsCollector members;
        obj->VisitMembers(sc, &members, GASObjectInterface::VisitMember_DontEnum | GASObjectInterface::VisitMember_NamesOnly);
        for (const auto& [name, flags] : members.Members) {
            // The visit passes the low byte only: the whole word is read.
            GASMember member;
            const unsigned now = obj->FindMember(sc, name, &member) ? member.GetMemberFlags() : flags;
            obj->SetMemberFlags(sc, name, uint16_t((now & ~clear) | set));
        }
    } else if (array) {
        // Keep the array alive while names run script conversions.
        GPtr<GASObject> hold(array);
        for (int i = 0; i < array->GetElementCount(); ++i) {
            const GASValue* element = array->ElementAt(i);
            if (!element) continue;  // a hole
            const GASValue name = *element;
            apply(name.ToString(env));
        }
    } else {
        for (const std::string& name : split) apply(sc->CreateString(name.c_str(), unsigned(name.size())));
    }
}

// Native lookup

void GAS_ASnativeMouseButtonStates(const GASFnCall& fn)
{
    if (fn.NArgs < 1 || !fn.Env || !fn.Result) return;
    const uint32_t mask = GlobalArg(fn, 0).ToUInt32(fn.Env);
    unsigned buttons = 0;
    if (GMvMovieRoot* root = fn.Env->GetMovieRoot())
        if (GMvMouseState* mouse = root->GetMouseStateRecord(0)) buttons = mouse->GetButtonsState();
    fn.Result->SetBool((buttons & mask) == mask);
}

void GAS_GlobalASnative(const GASFnCall& fn)
{
    if (!fn.Result) return;
    fn.Result->SetUndefined();
    if (fn.NArgs < 2 || !fn.Env) return;
    const uint32_t table = GlobalArg(fn, 0).ToUInt32(fn.Env);
    const uint32_t index = GlobalArg(fn, 1).ToUInt32(fn.Env);
    if (table == 800 && index == 2) *fn.Result = GASValue(fn.Env->GetSC(), &GAS_ASnativeMouseButtonStates);
}

// The table

void GMvRegisterGlobalFunctions(GASScriptClassTable& table)
{
    static constexpr std::pair<const char*, GASCFunctionPtr> rows[] = {
        {"trace", &GAS_GlobalTrace},
        {"parseInt", &GAS_GlobalParseInt},
        {"parseFloat", &GAS_GlobalParseFloat},
        {"ifFrameLoaded", &GAS_GlobalIfFrameLoaded},
        {"isNaN", &GAS_GlobalIsNaN},
        {"isFinite", &GAS_GlobalIsFinite},
        {"escape", &GAS_GlobalEscape},
        {"unescape", &GAS_GlobalUnescape},
        {"escapeSpecialHTML", &GAS_GlobalEscapeSpecialHTML},
        {"unescapeSpecialHTML", &GAS_GlobalUnescapeSpecialHTML},
        {"updateAfterEvent", &GAS_GlobalUpdateAfterEvent},
        {"imecommand", &GAS_GlobalIMECommand},
        {"setIMECandidateListStyle", &GAS_SetIMECandidateListStyle},
        {"getInputLanguage", &GAS_GetInputLanguage},
        {"getIMECandidateListStyle", &GAS_GetIMECandidateListStyle},
        {"ASSetPropFlags", &GAS_GlobalASSetPropFlags},
        {"ASnative", &GAS_GlobalASnative},
    };
    for (const auto& [name, function] : rows) table.SetGlobalFunction(name, function);
}
