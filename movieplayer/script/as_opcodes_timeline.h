#pragma once

// The built-in names of event handlers. (The timeline and target codes of
// as_opcodes_timeline.cpp are declared with the other handlers in
// as_opcodes.h.)

#include <cstdint>

#include "movieplayer/script/as_builtin_names.h"
#include "movieplayer/script/as_string.h"

class GASEnvironment;
class GASString;
class GASValue;
class GMvASCharacter;
class GMvEventId;

// The timeline and 0-based frame that a frame argument of Call, GotoFrame2,
// WaitForFrame2 and the clips' goto methods names, read from base: an
// object goes by the text of its toString; a number wraps to 32 bits and
// counts from 1 (what comes out below 1 names none); a text "path:frame"
// names the frame of that path's timeline, any other text a label or a
// number written as text. False when it names no frame, as for any other
// value.
bool GASResolveFrameArgument(GASEnvironment* env, GMvASCharacter* base, const GASValue& value,
                             GMvASCharacter** target, unsigned* frame);

// The handler name of an event as a built-in name: the highest set bit of
// a clip-event code, the code's own place above them, "<unknown>" otherwise.
GASBuiltinType GASEventHandlerBuiltinType(const GMvEventId& id);
// The same name, interned in the context's global context (which must exist).
GASString GASEventHandlerName(GASStringContext* sc, const GMvEventId& id);
// The same name as text; every handler lookup by event names it this way.
const char* GASEventHandlerNameText(const GMvEventId& id);

// A call by a path name that the general lookup leaves unresolved
// ("_root/clip.method"): the text before the last '.' (or the ':') names
// the clip, the rest the method, which the call runs on that clip (owner).
bool GASFindPathMethod(GASEnvironment* env, const GASString& name, GASValue* method, GASValue* owner);

// The clip a target path names in a version 4 movie, read from base: '/'
// alone separates names, ".." is the parent; a path that starts with a level
// name ("_level0", "_flash0") starts at that level, and what follows the
// level up to the first slash is ignored; "this" and "_root" name nothing.
// Null when the path names no clip.
GMvASCharacter* GASFindVersion4Target(const GASEnvironment* env, GMvASCharacter* base, const char* text,
                                      unsigned size);
