#pragma once

#include <cmath>

#include "movieplayer/vector/compound_shape.h"

namespace bench {

// A closed wavy ring (a flower outline) of `edges` edges around the origin,
// as one path of fill style 0.
inline void MakeWavyRing(GCompoundShape& shape, int edges, double radius)
{
    shape.Clear();
    for (int i = 0; i <= edges; ++i) {
        const double a = 2 * 3.141592653589793 * (i % edges) / edges;
        const double r = radius + radius / 5 * std::sin(12 * a);
        const float x = float(r * std::cos(a)), y = float(r * std::sin(a));
        if (i == 0)
            shape.BeginPath(0, -1, 0, x, y);
        else
            shape.AddVertex(x, y);
    }
}

}  // namespace bench
