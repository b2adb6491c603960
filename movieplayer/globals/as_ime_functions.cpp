#include "movieplayer/globals/as_ime_functions.h"

#include <cmath>

#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/as_saturate.h"
#include "movieplayer/script/character/as_character.h"
#include "movieplayer/movie/ime_manager_base.h"

namespace {

// The script keys of a style in the order both directions walk them, and
// whether the value is a colour (read back as its low 24 bits).
constexpr struct {
    const char* Key;
    GMvIMECandidateListStyle::Value Value;
    bool Colour;
} ImeStyleKeys[] = {
    {"textColor", GMvIMECandidateListStyle::TextColor, true},
    {"backgroundColor", GMvIMECandidateListStyle::BackgroundColor, true},
    {"indexBackgroundColor", GMvIMECandidateListStyle::IndexBackgroundColor, true},
    {"selectedTextColor", GMvIMECandidateListStyle::SelectedTextColor, true},
    {"selectedTextBackgroundColor", GMvIMECandidateListStyle::SelectedTextBackgroundColor, true},
    {"selectedIndexBackgroundColor", GMvIMECandidateListStyle::SelectedIndexBackgroundColor, true},
    {"fontSize", GMvIMECandidateListStyle::FontSize, false},
    {"readingWindowTextColor", GMvIMECandidateListStyle::ReadingWindowTextColor, false},
    {"readingWindowBackgroundColor", GMvIMECandidateListStyle::ReadingWindowBackgroundColor, false},
    {"readingWindowFontSize", GMvIMECandidateListStyle::ReadingWindowFontSize, false},
};

GASValue ImeArg(const GASFnCall& fn, int i)
{
    if (i < 0 || i >= fn.NArgs) return GASValue();
    const GASValue* v = fn.Arg(i);
    return v ? *v : GASValue();
}

// The manager of a movie, held for the call; null without one.
struct ImeManagerRef {
    explicit ImeManagerRef(GMvMovieRoot* movie) : Root(movie)
    {
        if (!movie) return;
        State = GPtr<GMvState>::Adopt(movie->GetStateAddRef(GMvIMEManagerBase::StateTypeNumber));
        Manager = dynamic_cast<GMvIMEManagerBase*>(State.GetPtr());
    }
    GMvMovieRoot* Root;
    GPtr<GMvState> State;
    GMvIMEManagerBase* Manager = nullptr;
};

// The movie of the current target (the environment's own without one).
GMvMovieRoot* ImeTargetMovie(const GASFnCall& fn)
{
    if (!fn.Env) return nullptr;
    if (GMvASCharacter* target = fn.Env->GetTarget()) return target->GetMovieRoot();
    return fn.Env->GetMovieRoot();
}

}  // namespace

void GAS_GlobalIMECommand(const GASFnCall& fn)
{
    if (fn.NArgs < 2 || !fn.Env) return;
    ImeManagerRef ime(ImeTargetMovie(fn));
    if (!ime.Manager) return;
    const GASString value = ImeArg(fn, 1).ToString(fn.Env);
    const GASString command = ImeArg(fn, 0).ToString(fn.Env);
    ime.Manager->IMECommand(ime.Root, command.ToCStr(), value.ToCStr());
}

void GAS_SetIMECandidateListStyle(const GASFnCall& fn)
{
    if (fn.NArgs < 1 || !fn.Env) return;
    ImeManagerRef ime(ImeTargetMovie(fn));
    if (!ime.Manager) return;
    GPtr<GASObject> style(ImeArg(fn, 0).ToObject(fn.Env));
    if (!style) return;
    GMvIMECandidateListStyle record;
    for (const auto& key : ImeStyleKeys) {
        GASValue v;
        if (!style->GetMember(fn.Env, fn.Env->CreateConstString(key.Key), &v)) continue;
        const double d = v.ToNumber(fn.Env);
        if (!std::isfinite(d)) continue;
        // Truncated through 64 bits; the low 32 are stored.
        record.Set(key.Value, uint32_t(uint64_t(GASDoubleToInt64(d))));
    }
    ime.Manager->SetCandidateListStyle(record);
}

void GAS_GetIMECandidateListStyle(const GASFnCall& fn)
{
    if (!fn.Env || !fn.Result) return;
    ImeManagerRef ime(ImeTargetMovie(fn));
    if (!ime.Manager) return;
    GMvIMECandidateListStyle record;
    if (!ime.Manager->GetCandidateListStyle(&record)) return;
    GASGlobalContext* gc = fn.Env->GetGC();
    GPtr<GASObject> style = GPtr<GASObject>::Adopt(gc ? new (gc->GetHeap()) GASObject(fn.Env) : new GASObject(fn.Env));
    if (!style) return;
    for (const auto& key : ImeStyleKeys) {
        if (!record.IsSet(key.Value)) continue;
        const uint32_t v = record.Get(key.Value);
        style->SetMemberRaw(fn.Env->GetSC(), fn.Env->CreateConstString(key.Key),
                            GASValue(double(key.Colour ? (v & 0xFFFFFFu) : v)));
    }
    fn.Result->SetAsObject(style.GetPtr());
}

void GAS_GetInputLanguage(const GASFnCall& fn)
{
    if (!fn.Env || !fn.Result) return;
    ImeManagerRef ime(fn.Env->GetMovieRoot());
    if (!ime.Manager) {
        fn.Result->SetString(fn.Env->CreateConstString("UNKNOWN"));
        return;
    }
    const GString language = ime.Manager->GetInputLanguage();
    fn.Result->SetString(fn.Env->GetSC()->CreateString(language.ToCStr(), language.GetSize()));
}
