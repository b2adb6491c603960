#pragma once

// Placeholder of the debug drawing sink until the presentation hand-over
// builds it: only the two requests that path transitions make. Requests are
// accepted and dropped, as the real sink does with them.

#include "foundation/colour.h"
#include "foundation/maths.h"

namespace Sim {

class cDebugRender {
public:
    virtual ~cDebugRender() = default;

    void Line(const Vect2&, const Vect2&, Colour, unsigned) {}
    // The format and its arguments are not evaluated.
    void Text(unsigned, Colour, const Vect2&, const char*, ...) {}
};

}  // namespace Sim
