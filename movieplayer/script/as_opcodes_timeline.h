#pragma once

// The built-in names of event handlers. (The timeline and target codes of
// as_opcodes_timeline.cpp are declared with the other handlers in
// as_opcodes.h.)

#include <cstdint>

#include "movieplayer/script/as_builtin_names.h"
#include "movieplayer/script/as_string.h"

class GMvEventId;

// The handler name of an event as a built-in name: the highest set bit of
// a clip-event code, the code's own place above them, "<unknown>" otherwise.
GASBuiltinType GASEventHandlerBuiltinType(const GMvEventId& id);
// The same name, interned in the context's global context (which must exist).
GASString GASEventHandlerName(GASStringContext* sc, const GMvEventId& id);
// The same name as text; every handler lookup by event names it this way.
const char* GASEventHandlerNameText(const GMvEventId& id);
