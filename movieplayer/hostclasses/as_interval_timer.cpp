#include "movieplayer/hostclasses/as_interval_timer.h"

#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "movieplayer/hostclasses/host_class_util.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_saturate.h"  // GASDoubleToInt32
#include "movieplayer/script/character/as_character.h"

GASScriptIntervalTimer::GASScriptIntervalTimer(const GASFunctionRef& function) : Function(function) {}

GASScriptIntervalTimer::GASScriptIntervalTimer(GASObject* object, const GASString& methodName)
    : pObject(object), MethodName(methodName)
{
}

GASScriptIntervalTimer::GASScriptIntervalTimer(GMvASCharacter* character, const GASString& methodName)
    : Character(character), HasCharacter(character != nullptr), MethodName(methodName)
{
}

GASScriptIntervalTimer::~GASScriptIntervalTimer()
{
    if (pAlive) *pAlive = false;
}

int32_t GASScriptIntervalTimer::ClampInterval(double ms)
{
    if (!(ms > 0)) return 0;  // NaN, zero and negatives
    if (ms >= 2147483647.0) return 2147483647;
    return int32_t(ms);
}

void GASScriptIntervalTimer::SetInterval(const GASFnCall& fn)
{
    Set(fn, false);
}

void GASScriptIntervalTimer::SetTimeout(const GASFnCall& fn)
{
    Set(fn, true);
}

void GASScriptIntervalTimer::Set(const GASFnCall& fn, bool oneShot)
{
    fn.Result->SetUndefined();
    GASEnvironment* env = fn.Env;
    GMvMovieRoot* root = env ? env->GetMovieRoot() : nullptr;
    if (fn.NArgs < 2 || !root) return;
    const GASValue& first = GMvHostArg(fn, 0);
    // On the movie's heap, so that its limit counts each timer whole.
    GMemoryHeap* heap = root->GetHeap();
    std::unique_ptr<GASScriptIntervalTimer> timer;
    int intervalArg = 2;
    switch (first.GetType()) {
    case GASValue::FUNCTION:
    case GASValue::FUNCTIONNAME:
        timer.reset(new (heap) GASScriptIntervalTimer(first.ToFunction(env)));
        intervalArg = 1;
        break;
    case GASValue::OBJECT:
        timer.reset(new (heap) GASScriptIntervalTimer(first.ToObject(env), GMvHostArg(fn, 1).ToString(env)));
        break;
    case GASValue::CHARACTER:
        timer.reset(new (heap) GASScriptIntervalTimer(first.ToASCharacter(env), GMvHostArg(fn, 1).ToString(env)));
        break;
    default: return;
    }
    if (!timer || fn.NArgs <= intervalArg) return;
    // An interval given as undefined starts nothing.
    if (!oneShot && GMvHostArg(fn, intervalArg).IsUndefined()) return;
    if (GMvASCharacter* target = env->GetTarget()) {
        if (GMvASCharacter* rootMovie = env->GetCharacterRootMovie(target))
            timer->pRootHandle = rootMovie->CreateCharacterHandle();
    }
    timer->Interval = ClampInterval(GMvHostArg(fn, intervalArg).ToNumber(env));
    timer->OneShot = oneShot;
    try {
        timer->Arguments.reserve(size_t(fn.NArgs - intervalArg - 1));
    } catch (const std::bad_alloc&) {
        return;  // the movie's memory is spent: no timer
    }
    for (int i = intervalArg + 1; i < fn.NArgs; ++i) timer->Arguments.push_back(GMvHostArg(fn, i));
    GASScriptIntervalTimer* t = timer.release();
    const int id = root->AddIntervalTimer(t);
    if (id == 0) return;  // refused (and deleted): the movie's memory is spent
    t->Start(root);
    fn.Result->SetNumber(double(id));
}

void GASScriptIntervalTimer::ClearInterval(const GASFnCall& fn)
{
    GMvMovieRoot* root = fn.Env ? fn.Env->GetMovieRoot() : nullptr;
    if (fn.NArgs < 1 || !root) return;
    const double id = GMvHostArg(fn, 0).ToNumber(fn.Env);
    if (std::isnan(id)) return;
    root->ClearIntervalTimer(GASDoubleToInt32(id));
}

void GASScriptIntervalTimer::ClearTimeout(const GASFnCall& fn)
{
    ClearInterval(fn);
}

void GASScriptIntervalTimer::Start(GMvMovieRoot* root)
{
    NextInvokeTime = root->GetMovieClockMs() + uint64_t(uint32_t(Interval));
}

uint64_t GASScriptIntervalTimer::GetNextInterval(uint64_t clockMs, uint64_t frameTimeMs) const
{
    const uint64_t shortest = frameTimeMs / 10;
    const uint64_t e = std::max(uint64_t(uint32_t(Interval)), shortest);
    if (e == 0) return 0;
    const uint64_t late = clockMs > NextInvokeTime ? clockMs - NextInvokeTime : 0;
    return ((late + e) / e) * e;
}

void GASScriptIntervalTimer::Reschedule(GMvMovieRoot* root, float frameTime)
{
    if (OneShot) {
        Active = false;
        return;
    }
    // The root keeps its frame time between 1 ms and 1 s; anything else counts as none.
    const double frameMs = std::isfinite(frameTime) && frameTime > 0 && frameTime < 1e9f ? double(frameTime) * 1000.0 : 0.0;
    const uint64_t d = GetNextInterval(root->GetMovieClockMs(), uint64_t(frameMs));
    NextInvokeTime = d == 0 ? root->GetMovieClockMs() : NextInvokeTime + d;
}

void GASScriptIntervalTimer::Invoke(GMvMovieRoot* root, float frameTime)
{
    if (!root || !Active || NextInvokeTime > root->GetMovieClockMs()) return;
    GASEnvironment* level0 = root->GetLevel0Environment();
    if (!level0) {
        // Without level 0 there is nowhere to run: the call is skipped and
        // the timer kept (a timeout too) for when a level 0 comes.
        const bool oneShot = OneShot;
        OneShot = false;
        Reschedule(root, frameTime);
        OneShot = oneShot;
        return;
    }

    GASFunctionRef function;
    GASObjectInterface* self = nullptr;
    GASEnvironment* env = nullptr;
    GPtr<GASObject> object = pObject;
    GPtr<GMvASCharacter> character;
    if (!Function.IsNull()) {
        function = Function;
    } else if (object && MethodName) {
        self = object.GetPtr();
        GASValue member;
        if (object->GetMemberRaw(level0->GetSC(), *MethodName, &member)) function = member.ToFunction(level0);
    } else if (HasCharacter && MethodName) {
        character = Character.Lock();
        if (!character) {
            // A removed clip ends its timers.
            Character = GWeakPtr<GMvASCharacter>();
            HasCharacter = false;
            Active = false;
            return;
        }
        self = character.GetPtr();
        env = character->GetASEnvironment();
        GASValue member;
        if (character->GetMemberRaw(level0->GetSC(), *MethodName, &member)) function = member.ToFunction(level0);
    } else {
        Active = false;
        return;
    }

    if (!function.IsNull()) {
        if (!env && pRootHandle) {
            if (GMvASCharacter* rootMovie = pRootHandle->ResolveCharacter()) env = rootMovie->GetASEnvironment();
        }
        if (!env) env = level0;
        // Copies: the call may clear or destroy this timer.
        const std::vector<GASValue> args(Arguments.begin(), Arguments.end());
        for (size_t i = args.size(); i-- > 0;) env->Push(args[i]);
        bool alive = true;
        pAlive = &alive;
        GASValue result;
        function.Invoke(GASFnCall(&result, self, env, int(args.size()), env->GetTopIndex()));
        env->Drop(unsigned(args.size()));
        if (!alive) return;
        pAlive = nullptr;
    }
    Reschedule(root, frameTime);
}
