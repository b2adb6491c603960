#pragma once

// Small helpers the host classes share: member names compared by the
// executing code's rule, and arguments read safely.

#include <strings.h>

#include <cstring>

#include "movieplayer/script/as_environment.h"

// Whether name is text: ignoring case for code of SWF version 6 or lower,
// exactly from 7 on.
inline bool GMvHostNameIs(const GASEnvironment* env, const GASString& name, const char* text)
{
    const unsigned version = env ? env->GetVersion() : 8;
    const char* s = name.ToCStr();
    if (name.GetSize() != std::strlen(text)) return false;
    return version <= 6 ? strcasecmp(s, text) == 0 : std::strcmp(s, text) == 0;
}

// Argument i of the call; undefined when the call has fewer.
inline const GASValue& GMvHostArg(const GASFnCall& fn, int i)
{
    static const GASValue undefined;
    if (i < 0 || i >= fn.NArgs) return undefined;
    const GASValue* v = fn.Arg(i);
    return v ? *v : undefined;
}
