#pragma once

// The Math object: the constants and numeric functions a script reaches as
// members of the plain object published under "Math", and the random source
// that Math.random and the interpreter's random action share.

#include <cstdint>

#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/script/as_prototypes.h"

// The record-and-playback state a host may set on a movie (state type 36).
// Its owner lies outside the player; this is the least the random source
// needs from it.
class GMvRecordPlaybackState : public GMvState {
public:
    static constexpr GMvState::StateType StateTypeNumber = GMvState_RecordPlayback;
    GMvRecordPlaybackState() : GMvState(StateTypeNumber) {}
    // Non-zero: playback; zero: record.
    virtual unsigned GetMode() const = 0;
    // False when the parameter was never stored.
    virtual bool GetParam(const char* name, GString* out) const = 0;
    virtual void SetParam(const char* name, const char* text) = 0;
};

// The random source; Math itself is the object below.
class GASMath {
public:
    // The next 32-bit random number: played back from, or recorded into,
    // a movie's record-and-playback state, or without one the process-wide
    // sequence.
    static uint32_t GetNextRandom(GMvRecordPlaybackState* state);
    // The class table's row for the random action and Math.random. This
    // library cannot see a root's state bag, so it draws from the
    // process-wide sequence; the movie layer fills the row with its own
    // lookup of the root's state, handed to the form above.
    static uint32_t GetNextRandom(GMvMovieRoot* root);
};

// Math: a plain object (no class, no prototype) with the constants and the
// functions as its own members.
class GASMathCtorFunction : public GASObject {
public:
    GASMathCtorFunction(GASStringContext* sc, GASObject* objectProto);

    static const GASNameFunction StaticFunctionTable[];

    // The class table's builder: Math, one reference for the caller.
    static GASObject* Make(GASGlobalContext* gc);

    static void Abs(const GASFnCall& fn);
    static void Acos(const GASFnCall& fn);
    static void Asin(const GASFnCall& fn);
    static void Atan(const GASFnCall& fn);
    static void Atan2(const GASFnCall& fn);
    static void Ceil(const GASFnCall& fn);
    static void Cos(const GASFnCall& fn);
    static void Exp(const GASFnCall& fn);
    static void Floor(const GASFnCall& fn);
    static void Log(const GASFnCall& fn);
    static void Max(const GASFnCall& fn);
    static void Min(const GASFnCall& fn);
    static void Pow(const GASFnCall& fn);
    static void Random(const GASFnCall& fn);
    static void Round(const GASFnCall& fn);
    static void Sin(const GASFnCall& fn);
    static void Sqrt(const GASFnCall& fn);
    static void Tan(const GASFnCall& fn);
};
