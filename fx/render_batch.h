#pragma once

// The drawing front of effects: turns quads into graphics-layer calls,
// setting the blend mode only when it changes, and collects debug lines.

#include <array>
#include <cstdint>
#include <memory>

#include "foundation/colour.h"
#include "foundation/maths.h"
#include "fx/graphics_port.h"
#include "graphics/deferred_actors.h"
#include "graphics/primitives.h"

namespace FX {

// 0 alpha, 2 displacement, anything else additive.
using BlendMode = int32_t;
using MAdd = QGraphics::MAdd;

class RenderBatch {
public:
    static constexpr unsigned kTextureSlots = 16;
    // Blend mode cached after Clear: the next quad sets its own unless it is 3.
    static constexpr BlendMode kClearedBlendMode = 3;
    // After Resolve the device's blend mode is the caller's (a layer sets its
    // own between effect lists): the next quad always sets its mode.
    static constexpr BlendMode kUnknownBlendMode = -1;

    // The size is not used; `graphics` defaults to the game's graphics layer.
    explicit RenderBatch(int size, Rendering::GraphicsPort* graphics = nullptr);
    RenderBatch(const RenderBatch&) = delete;
    RenderBatch& operator=(const RenderBatch&) = delete;

    void Quad(const Vect3& c1, const Vect3& c2, const Vect3& c3, const Vect3& c4, const MAdd& m1, const MAdd& m2,
              const MAdd& m3, const MAdd& m4, float f1, float f2, float f3, float f4,
              std::shared_ptr<Rendering::SubTexture> texture, BlendMode blend, unsigned effect, unsigned technique);
    void Quad(const Vect3& c1, const Vect3& c2, const Vect3& c3, const Vect3& c4, const MAdd& m1, const MAdd& m2,
              const MAdd& m3, const MAdd& m4, float f1, float f2, float f3, float f4, float f5, float f6,
              std::shared_ptr<Rendering::SubTexture> texture, BlendMode blend, unsigned effect, unsigned technique);
    void Quad(const Vect3* corners, const Colour& colour, float f1, float f2, float f3, float f4,
              std::shared_ptr<Rendering::SubTexture> texture, BlendMode blend, unsigned effect, unsigned technique);

    void Line(const Vect3& a, const Vect3& b, Colour colour);
    void Rectangle2D(const Vect2& min, const Vect2& max, const Mat4& m, Colour colour);
    void Circle2D(const Vect2& centre, float radius, const Mat4& m, Colour colour);

    // Out-of-range slots are refused with a log line.
    void SetTexture(unsigned slot, std::shared_ptr<Rendering::SubTexture> texture);
    void CacheTextureState();
    void DrawLines();
    void Clear();
    // Draws and empties the collected lines, so they never pile up; then
    // clears the texture state when a quad used it and forgets the blend mode.
    void Resolve();

    // The graphics layer the batch draws into; effect nodes flush and bind through it too.
    Rendering::GraphicsPort& GetGraphics() { return G(); }

    const QGraphics::PoolAllocatingVector<QGraphics::sLine>& GetLines() const { return mLines; }
    BlendMode GetCurrentBlendMode() const { return mCurrentBlendMode; }
    const std::shared_ptr<Rendering::SubTexture>& GetTexture(unsigned slot) const { return mTextures[slot]; }
    const std::shared_ptr<Rendering::SubTexture>& GetCachedTexture(unsigned slot) const
    {
        return mCachedTextures[slot];
    }

private:
    void QuadMAdd(const Vect3* corners, const MAdd* colours, const float* values,
                  std::shared_ptr<Rendering::SubTexture> texture, BlendMode blend, unsigned effect, unsigned technique);
    void ApplyBlend(BlendMode blend);

    Rendering::GraphicsPort& G() { return mGraphics ? *mGraphics : Rendering::GetGraphics(); }

    Rendering::GraphicsPort* mGraphics;
    std::array<std::shared_ptr<Rendering::SubTexture>, kTextureSlots> mTextures;
    std::array<std::shared_ptr<Rendering::SubTexture>, kTextureSlots> mCachedTextures;
    int32_t mState = 0;
    int32_t mUnused = 0;
    QGraphics::PoolAllocatingVector<QGraphics::sLine> mLines;
    BlendMode mCurrentBlendMode = kClearedBlendMode;
};

}  // namespace FX
