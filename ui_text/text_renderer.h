#pragma once

// Draws short texts over the frame in the 1280 x 720 virtual screen, y up.
// The game UI installs the process's text renderer when it starts (it draws
// with the movie player's fonts); until then, and in programs without the UI,
// the process's text renderer draws nothing. The debug views call it through
// this interface.

#include <tuple>

#include "foundation/colour.h"
#include "foundation/maths.h"

class TextRenderer {
public:
    // Font style (0 normal, 1 bold, 2 italic, 3 both), font name (an index
    // into the installed renderer's list of names), size in pixels.
    using Style = std::tuple<int, int, float>;

    virtual ~TextRenderer() = default;

    // The process's text renderer: the installed one, else one that draws nothing.
    static TextRenderer& i();
    // Installs the process's text renderer (null: none); the installer
    // removes it before destroying it.
    static void Install(TextRenderer* renderer);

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
