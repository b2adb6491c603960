#pragma once

// Standing in until the drawing API is built: what a clip asks of the shapes
// that scripts draw into it. The drawing API replaces this with its own
// context; a clip without drawn shapes has none.

#include "movieplayer/display/display_context.h"
#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/renderer/renderer.h"

class GMvCharacter;

class GMvDrawingContext : public GRefCountBase<GMvDrawingContext, 2> {
public:
    virtual ~GMvDrawingContext() {}
    // Draws under the clip's matrix and colour transform; isMask when the
    // clip is a clip layer.
    virtual void Display(GMvDisplayContext& context, const GMatrix2D& matrix, const GRenderer::Cxform& cxform,
                         GRenderer::BlendType blend, bool isMask) = 0;
    // The drawn shapes' bounds in the clip's space; empty when nothing is drawn.
    virtual GRect<float> GetBounds() const = 0;
    // testShape: the shapes themselves rather than their bounds.
    virtual bool DefPointTestLocal(const GPoint<float>& p, bool testShape, const GMvCharacter* owner) const = 0;
};
