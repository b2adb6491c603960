#pragma once

// The scale-9 rectangle of a sprite or button definition, in twips: the
// corners outside it keep their size when the clip is scaled.
struct GMvScale9Grid {
    float x = 0, y = 0, Width = 0, Height = 0;
};
