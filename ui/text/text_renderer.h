#pragma once

// Draws short texts over the frame in the 1280 x 720 virtual screen, y up.
// Placeholder until the game UI is built: the process's text renderer draws
// nothing; the debug views call it through this interface.

#include <tuple>

#include "foundation/colour.h"
#include "foundation/maths.h"

class TextRenderer {
public:
    // Font style, font name, size.
    using Style = std::tuple<int, int, float>;

    virtual ~TextRenderer() = default;

    // The process's text renderer.
    static TextRenderer& i();

    virtual void Begin() {}
    virtual void End() {}
    virtual void RenderText(const Style& style, const Vect2& position, const char* text, Colour colour,
                            Colour background, bool flag)
    {
        (void)style, (void)position, (void)text, (void)colour, (void)background, (void)flag;
    }
    virtual void RenderHTML(const Style& style, const Vect2& position, const char* text, Colour colour,
                            Colour background, bool flag)
    {
        (void)style, (void)position, (void)text, (void)colour, (void)background, (void)flag;
    }
};
