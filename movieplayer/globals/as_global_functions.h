#pragma once

// The functions every movie's scripts find on _global.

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
