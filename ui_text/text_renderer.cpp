#include "ui_text/text_renderer.h"

#include <atomic>

namespace {
std::atomic<TextRenderer*> gInstalledTextRenderer{nullptr};
}  // namespace

TextRenderer& TextRenderer::i()
{
    static TextRenderer drawsNothing;
    TextRenderer* installed = gInstalledTextRenderer.load(std::memory_order_acquire);
    return installed ? *installed : drawsNothing;
}

void TextRenderer::Install(TextRenderer* renderer)
{
    gInstalledTextRenderer.store(renderer, std::memory_order_release);
}
