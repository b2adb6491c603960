#pragma once

// The functions every movie's scripts find on _global, and the byte-level
// URL escapes that variable loading shares with them.

class GString;
class GASEnvironment;
class GASFnCall;
class GASString;
class GASScriptClassTable;

// Fills the class table's rows of the global functions this library builds
// (all but the interval timers) and the interpreter's trace. The player
// calls it once at start-up, before any movie makes its script world.
void GMvRegisterGlobalFunctions(GASScriptClassTable& table);

void GAS_GlobalTrace(const GASFnCall& fn);
void GAS_GlobalParseInt(const GASFnCall& fn);
void GAS_GlobalParseFloat(const GASFnCall& fn);
void GAS_GlobalIfFrameLoaded(const GASFnCall& fn);
void GAS_GlobalIsNaN(const GASFnCall& fn);
void GAS_GlobalIsFinite(const GASFnCall& fn);
void GAS_GlobalEscape(const GASFnCall& fn);
void GAS_GlobalUnescape(const GASFnCall& fn);
void GAS_GlobalEscapeSpecialHTML(const GASFnCall& fn);
void GAS_GlobalUnescapeSpecialHTML(const GASFnCall& fn);
void GAS_GlobalUpdateAfterEvent(const GASFnCall& fn);
void GAS_GlobalASSetPropFlags(const GASFnCall& fn);
void GAS_GlobalASnative(const GASFnCall& fn);
// What ASnative(800, 2) answers: whether every bit of the mask is down
// among the first mouse's buttons.
void GAS_ASnativeMouseButtonStates(const GASFnCall& fn);

// One trace line: at most 1999 bytes of the text, carriage returns turned
// into line feeds, a marker when it was cut. The trace action logs
// through it too.
void GAS_TraceText(GASEnvironment* env, const GASString& text);

// Percent escapes over bytes; each appends to out.
struct GASUrlEscape {
    // Keeps digits and ASCII letters.
    static void Escape(const char* text, unsigned length, GString* out);
    // Keeps digits, ASCII letters, ".", "/", ":" and the backslash.
    static void EscapePath(const char* text, unsigned length, GString* out);
    // A byte below 128 whose bit is set in the four-word mask is kept; any
    // other becomes "%" and two upper-case hex digits.
    static void EscapeWithMask(const char* text, unsigned length, GString* out, const unsigned* mask);
    // "%" and two hex digits (either case) become their byte; a "%" with
    // anything else after it goes with the two bytes that follow, and one
    // too near the end with what is left.
    static void Unescape(const char* text, unsigned length, GString* out);
};
