#include "ui/text/text_renderer.h"

TextRenderer& TextRenderer::i()
{
    static TextRenderer instance;
    return instance;
}
