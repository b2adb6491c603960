#pragma once

#include <cstdint>
#include <vector>

#include "movieplayer/display/style_view.h"
#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/renderer/renderer.h"
#include "movieplayer/renderer/scale9_grid.h"

class GCompoundShape;
class GMvFillStyle;
struct GMvDisplayContext;

// The scale-9 mapping of one shape inside a clip with a grid (the owner):
// nine cell matrices stretch the owner's space so that the corners keep
// their size, and Transform maps shape points through them.
class GMvScale9GridInfo : public GRefCountBaseNTS<GMvScale9GridInfo, 265> {
public:
    struct ImgAdjust {
        float x1, y1, x2, y2;  // shape space
        GMatrix2D Matrix;
    };

    // A null grid counts as an empty one at the origin.
    GMvScale9GridInfo(const GMvScale9Grid* grid, const GMatrix2D& ownerMatrix, const GMatrix2D& shapeMatrix,
                      float pixelScale, const GRect<float>& bounds);
    ~GMvScale9GridInfo() override = default;

    // Must run before anything else.
    void Compute();
    void Transform(float* x, float* y) const;
    // The shape-space box of the rectangle's corners after Transform.
    GRect<float> AdjustBounds(const GRect<float>& r) const;
    // Per fill style, the unmapped bounds of the paths that use a gradient
    // or bitmap fill; styles beyond the count are ignored.
    void ComputeImgAdjustRects(const GCompoundShape& shape, const GMvStyleView<GMvFillStyle>& fillStyles);
    void ComputeImgAdjustMatrices();

    // The cell whose matrix Transform applies to the point (owner space).
    unsigned CellOf(float x, float y) const;

    GMvScale9Grid Grid;
    GMatrix2D OwnerMatrix;
    GMatrix2D ShapeMatrix;
    float PixelScale;
    GRect<float> Bounds;  // Left, Top, Right, Bottom = x1, y1, x2, y2
    bool CanUseTiling = false;
    float Gx1 = 0, Gy1 = 0, Gx2 = 0, Gy2 = 0;
    GMatrix2D InverseMatrix;
    GMatrix2D CellMatrices[9];
    std::vector<ImgAdjust> ImgAdjustments;
};

// A bitmap-filled rectangle under a scale-9 grid drawn as up to nine quads
// of the bitmap instead of tessellated triangles.
class GMvTexture9Grid {
public:
    // r is the shape's bounds in shape space, s the mesh set's coordinate scale.
    void Compute(const GMvScale9GridInfo& info, const GRect<float>& r, float s, unsigned fillStyleIndex);
    // Draws with the fill style's image; nothing without one.
    void Display(const GMvDisplayContext& context, const GMvFillStyle& style, const GMatrix2D& m);

    float InvCoordScale = 1.0f;
    GRenderer::BitmapDesc Bitmaps[9];
    unsigned Count = 0;
    unsigned FillStyleIndex = 0;
    const GTexture* pLastTexture = nullptr;  // identity only: the texture the coordinates were fitted to

private:
    // The texture coordinates of the whole image, kept so that a texture
    // change converts from them rather than from converted ones.
    GRect<float> RawTexCoords[9];
};
