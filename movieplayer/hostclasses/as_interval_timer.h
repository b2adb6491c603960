#pragma once

// The script timers behind setInterval, setTimeout, clearInterval and
// clearTimeout: a function, or a method of an object or of a clip, called
// on the movie root's clock, at most once per Advance.

#include <cstdint>
#include <optional>
#include <vector>

#include "movieplayer/kernel/containers.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/script/as_object.h"
#include "movieplayer/services/interval_timer.h"

class GMvASCharacter;
class GMvCharacterHandle;

class GASScriptIntervalTimer : public GASIntervalTimer {
public:
    // The function form: called with this null.
    explicit GASScriptIntervalTimer(const GASFunctionRef& function);
    // The method forms: the named member of the object, or of the clip (held weakly).
    GASScriptIntervalTimer(GASObject* object, const GASString& methodName);
    GASScriptIntervalTimer(GMvASCharacter* character, const GASString& methodName);
    ~GASScriptIntervalTimer() override;

    // setInterval and setTimeout: the id as a number, or undefined when no
    // timer was made.
    static void SetInterval(const GASFnCall& fn);
    static void SetTimeout(const GASFnCall& fn);
    // clearInterval and clearTimeout (the same): the timer with that id stops.
    static void ClearInterval(const GASFnCall& fn);
    static void ClearTimeout(const GASFnCall& fn);

    // Milliseconds, clamped to [0, 2^31 - 1]; NaN and negatives give 0.
    static int32_t ClampInterval(double ms);

    void Start(GMvMovieRoot* root);
    void Invoke(GMvMovieRoot* root, float frameTime) override;
    // How far the next invocation time moves after a call at clock: onto the
    // first point of the timer's own period grid after the clock.
    uint64_t GetNextInterval(uint64_t clockMs, uint64_t frameTimeMs) const;

    int32_t GetInterval() const { return Interval; }
    bool IsOneShot() const { return OneShot; }
    unsigned GetArgumentCount() const { return unsigned(Arguments.size()); }

private:
    static void Set(const GASFnCall& fn, bool oneShot);
    void Reschedule(GMvMovieRoot* root, float frameTime);

protected:

    GASFunctionRef Function;
    GPtr<GASObject> pObject;
    GWeakPtr<GMvASCharacter> Character;
    bool HasCharacter = false;
    std::optional<GASString> MethodName;
    // On the timer's heap, the movie's.
    std::vector<GASValue, GHolderHeapAllocator<GASValue>> Arguments;
    int32_t Interval = 0;
    GPtr<GMvCharacterHandle> pRootHandle;
    bool OneShot = false;
    // Set while a call runs: the call may destroy the timer (a script that
    // unloads level 0 ends every timer).
    bool* pAlive = nullptr;
};
