#include "movieplayer/display/display_context.h"

#include "movieplayer/display/character.h"
#include "movieplayer/renderer/render_config.h"

GRenderer* GMvDisplayContext::GetRenderer() const
{
    return pRenderConfig ? pRenderConfig->GetRenderer() : nullptr;
}

void GMvDisplayContext::PushAndDrawMask(GMvCharacter* mask)
{
    GRenderer* renderer = GetRenderer();
    if (renderer) renderer->BeginSubmitMask(MaskStackIndex == 0 ? GRenderer::Mask_Clear : GRenderer::Mask_Increment);
    if (MaskStackIndex < MaskStackSize) MaskStack[MaskStackIndex] = mask;
    ++MaskStackIndex;
    ++MaskTop;
    ++MaskDepth;
    if (renderer) renderer->PushBlendMode(mask->GetBlendMode());
    mask->Display(*this);
    if (renderer) renderer->PopBlendMode();
    --MaskDepth;
    if (renderer) renderer->EndSubmitMask();
}

void GMvDisplayContext::PopMask()
{
    if (MaskStackIndex == 0) return;
    --MaskStackIndex;
    if (MaskStackIndex == 0) {
        if (GRenderer* renderer = GetRenderer()) renderer->DisableMask();
        MaskTop = 0;
    }
}
