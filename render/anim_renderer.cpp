#include "render/anim_renderer.h"

#include <memory>

#include "animation/animation_manager.h"
#include "animation/working_set.h"
#include "fx/graphics_port.h"
#include "fx/render_batch.h"
#include "graphics/texture_manager.h"

namespace Viz {

namespace {

constexpr float kByteToUnit = 0.003921569f;  // 1/255

float& Channel(Vect4& v, int i)
{
    return i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : v.w;
}
float Channel(const Vect4& v, int i)
{
    return i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : v.w;
}

// The reference's change applies first, the parent's after it.
Animation::MAdd Concatenate(const Animation::MAdd& parent, const Animation::MAdd& child)
{
    Animation::MAdd out;
    for (int i = 0; i < 4; ++i) {
        Channel(out.add, i) = Channel(parent.mul, i) * Channel(child.add, i) + Channel(parent.add, i);
        Channel(out.mul, i) = Channel(parent.mul, i) * Channel(child.mul, i);
    }
    return out;
}

Vect3 Apply(const Mat4& m, float x, float y)
{
    return Vect3(m(0, 0) * x + m(0, 1) * y + m(0, 3), m(1, 0) * x + m(1, 1) * y + m(1, 3),
                 m(2, 0) * x + m(2, 1) * y + m(2, 3));
}

}  // namespace

void cAnimRenderer::RenderSpriteAnimAtFrame(Rendering::GraphicsPort& graphics, const Animation::cSpriteAnim& anim,
                                            unsigned frame, const Animation::cWorkingSet& workingSet,
                                            const Animation::AnimParameters& params)
{
    graphics.SetBlendMode(1);
    const Animation::cSpriteAnimFrame* f = anim.GetFrame(frame);
    if (!f || f->IsHidden()) return;
    std::shared_ptr<Rendering::SubTexture> texture = f->GetTexture();
    if (!texture) return;
    const Mat3x2 m = params.mDeferredTransform * f->GetTransform();
    const Vect2 c1 = m.Transform(Vect2(-0.5f, -0.5f));
    const Vect2 c2 = m.Transform(Vect2(-0.5f, 0.5f));
    const Vect2 c3 = m.Transform(Vect2(0.5f, 0.5f));
    const Vect2 c4 = m.Transform(Vect2(0.5f, -0.5f));
    const Colour tint = workingSet.GetColour(anim.GetNameHash());
    Animation::MAdd colour = params.mColour;
    colour.mul.x = params.mColour.mul.x * float(tint.GetRed()) * kByteToUnit;
    colour.mul.y = params.mColour.mul.y * float(tint.GetGreen()) * kByteToUnit;
    colour.mul.z = params.mColour.mul.z * float(tint.GetBlue()) * kByteToUnit;
    colour.mul.w = params.mColour.mul.w * float(tint.GetAlpha()) * kByteToUnit;
    graphics.Submit_DeferedActorQuad(c1, c2, c3, c4, params.mDepth, colour, std::move(texture), params.mHDRMultiply,
                                     params.mHDRAdd);
}

void cAnimRenderer::RenderRefAnimAtFrame(const Animation::cRefAnim& anim, unsigned frame,
                                         const Animation::cWorkingSet& workingSet,
                                         const Animation::AnimParameters& params)
{
    const Animation::cRefAnimFrame* f = anim.GetFrame(frame);
    if (!f) return;
    const std::vector<const Animation::sAnimReference*>& references = f->GetReferences();
    for (auto it = references.rbegin(); it != references.rend(); ++it) {
        const Animation::sAnimReference& reference = **it;
        if (params.mGroupFilter != 0 && params.mGroupFilter != reference.mGroup) continue;
        const Animation::cAnimation* child = workingSet.GetAnimation(reference.GetHash());
        if (!child) continue;
        Animation::AnimParameters childParams = params;
        // The first level that supplies a depth fixes it for the whole subtree.
        if (params.mDepth < 0.0f) childParams.mDepth = float(reference.mDepth);
        childParams.mDeferredTransform = params.mDeferredTransform * reference.mTransform;
        childParams.mColour = Concatenate(params.mColour, reference.GetColourMAdd());
        // Without a setting the multiply is 0: parts drawn through a reference
        // take their HDR from the working set alone.
        const Animation::cWorkingSet::tHDRSetting hdr = workingSet.GetHDRSetting(child->GetNameHash());
        childParams.mHDRAdd = params.mHDRAdd + hdr.add;
        childParams.mHDRMultiply = hdr.mult * params.mHDRMultiply;
        childParams.mGroupFilter = 0;
        child->RenderAtFrame(reference.mFrame, workingSet, childParams);
    }
}

void cAnimRenderer::RenderSpriteAnimAtFrameFX(FX::RenderBatch& batch, const Animation::cSpriteAnim& anim,
                                              unsigned frame, const Animation::AnimParameters& params)
{
    const Animation::cSpriteAnimFrame* f = anim.GetFrame(frame);
    if (!f || f->IsHidden()) return;
    std::shared_ptr<Rendering::SubTexture> texture = f->GetTexture();
    if (!texture) return;
    Mat4 m = params.mBatchTransform;
    m *= f->GetTransform();
    const Vect3 c1 = Apply(m, -0.5f, -0.5f);
    const Vect3 c2 = Apply(m, -0.5f, 0.5f);
    const Vect3 c3 = Apply(m, 0.5f, 0.5f);
    const Vect3 c4 = Apply(m, 0.5f, -0.5f);
    const Animation::MAdd& colour = params.mColour;
    batch.Quad(c2, c3, c4, c1, colour, colour, colour, colour, 0.0f, 0.0f, params.mHDRMultiply, params.mHDRAdd,
               std::move(texture), 0, 0, 0);
}

void cAnimRenderer::RenderRefAnimAtFrameFX(FX::RenderBatch& batch, const Animation::cRefAnim& anim, unsigned frame,
                                           const Animation::cWorkingSet& workingSet,
                                           const Animation::AnimParameters& params)
{
    const Animation::cRefAnimFrame* f = anim.GetFrame(frame);
    if (!f) return;
    const std::vector<const Animation::sAnimReference*>& references = f->GetReferences();
    for (auto it = references.rbegin(); it != references.rend(); ++it) {
        const Animation::sAnimReference& reference = **it;
        const Animation::cAnimation* child = workingSet.GetAnimation(reference.GetHash());
        if (!child) continue;
        Animation::AnimParameters childParams = params;
        childParams.mBatchTransform *= reference.mTransform;
        childParams.mColour = Concatenate(params.mColour, reference.GetColourMAdd());
        child->RenderAtFrameFX(batch, reference.mFrame, workingSet, childParams);
    }
}

void cAnimRenderer::InstallDrawHooks(Animation::cAnimationManager& manager, Rendering::GraphicsPort* graphics)
{
    manager.mDrawHooks.mSprite = [graphics](const Animation::cSpriteAnim& anim, unsigned frame,
                                            const Animation::cWorkingSet& workingSet,
                                            const Animation::AnimParameters& params) {
        RenderSpriteAnimAtFrame(graphics ? *graphics : Rendering::GetGraphics(), anim, frame, workingSet, params);
    };
    manager.mDrawHooks.mRef = &RenderRefAnimAtFrame;
    manager.mDrawHooks.mSpriteFX = &RenderSpriteAnimAtFrameFX;
    manager.mDrawHooks.mRefFX = &RenderRefAnimAtFrameFX;
}

}  // namespace Viz
