#pragma once

// Which detail elements of a level layer lie in a rectangle, after parallax.
// Rows are sorted by y and elements by x, so every walk stops at the first
// row above and the first element right of the rectangle. Written over the
// grid's shape (rows with y and elements with x, y, path, hash and tile
// indices) so benchmarks and tests can walk grids of their own.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/maths.h"
#include "fx/parallax.h"
#include "graphics/tile_bin.h"

namespace Rendering {

// Parallax factors this close to 0 belong to the play plane: every test of a
// layer's kind goes through here so a layer is drawn and counted once.
constexpr float kPlayPlaneEpsilon = 0.000001f;
inline bool IsPlayPlane(float factor)
{
    return std::fabs(factor) < kPlayPlaneEpsilon;
}
inline bool IsBackgroundLayer(float factor)
{
    return factor > 0.0f && !IsPlayPlane(factor);
}
inline bool IsForegroundLayer(float factor)
{
    return factor < 0.0f && !IsPlayPlane(factor);
}

template <class Element>
struct RenderElementT {
    const Element* mElement = nullptr;
    float mX = 0.0f;
    float mY = 0.0f;
    float mWidth = 0.0f;
    float mHeight = 0.0f;
    uint32_t mTileParameter = 0;
};

template <class Element>
struct RenderElementGroupT {
    Mat4 mTransform;
    std::vector<RenderElementT<Element>> mElements;
};

// Scale then translate, as the graphics helper builds it.
inline Mat4 ScaleTranslation(const Vect2& scale, const Vect2& translation)
{
    Mat4 m;
    m(0, 0) = scale.x;
    m(1, 1) = scale.y;
    m(0, 3) = translation.x;
    m(1, 3) = translation.y;
    return m;
}

// Visits every element of the grid inside [min, max] (inclusive edges):
// visit(element, x0, y0, x1, rowTop, rowBottom).
template <class Grid, class Visit>
void WalkDetailElements(const Grid& grid, const Vect2& min, const Vect2& max, const Vect2& offset, const Vect2& shift,
                        const Vect2& scale, Visit&& visit)
{
    const float cellHeight = scale.y * grid.mCellSize.y;
    const float cellWidth = scale.x * grid.mCellSize.x;
    for (const auto& row : grid.mRows) {
        const float top = shift.y + scale.y * (offset.y + row.mY);
        const float bottom = top + cellHeight;
        if (min.y > bottom) continue;
        if (top > max.y) break;
        for (const auto& element : row.mElements) {
            const float x0 = shift.x + scale.x * (offset.x + element.mX);
            const float x1 = x0 + cellWidth;
            if (min.x > x1) continue;
            if (x0 > max.x) break;
            const float y0 = shift.y + scale.y * (offset.y + element.mY);
            visit(element, x0, y0, x1, top, bottom);
        }
    }
}

template <class Grid, class Element>
RenderElementGroupT<Element>& AppendGroup(std::vector<RenderElementGroupT<Element>>& groups, const Vect2& offset,
                                          const Vect2& shift, const Vect2& scale)
{
    groups.emplace_back();
    RenderElementGroupT<Element>& group = groups.back();
    group.mTransform = ScaleTranslation(scale, Vect2(scale.x * offset.x + shift.x, scale.y * offset.y + shift.y));
    return group;
}

// Grid form of the find walk: one new group with every element in [min, max].
template <class Grid, class Element>
void FindDetailElements(const Grid& grid, const Vect2& min, const Vect2& max, const Vect2& offset, const Vect2& shift,
                        const Vect2& scale, std::vector<RenderElementGroupT<Element>>& groups)
{
    auto& group = AppendGroup<Grid>(groups, offset, shift, scale);
    const float height = scale.y * grid.mCellSize.y;
    const uint32_t parameter = uint32_t(grid.mGridId);
    WalkDetailElements(grid, min, max, offset, shift, scale,
                       [&](const Element& e, float x0, float y0, float x1, float, float) {
                           group.mElements.push_back({&e, x0, y0, x1 - x0, height, parameter});
                       });
}

// Grid form of the predict walk: elements in the predict rectangle that the
// view rectangle reaches (by the row's height, edges inclusive) go to the
// group; the others become predictions ranked by their distance from the view.
template <class Grid, class Element>
void PredictDetailElements(const Grid& grid, const Vect2& predictMin, const Vect2& predictMax, const Vect2& viewMin,
                           const Vect2& viewMax, const Vect2& offset, const Vect2& shift, const Vect2& scale,
                           std::vector<QGraphics::PredictionData>& predictions,
                           std::vector<RenderElementGroupT<Element>>& groups)
{
    auto& group = AppendGroup<Grid>(groups, offset, shift, scale);
    const float height = scale.y * grid.mCellSize.y;
    const uint32_t parameter = uint32_t(grid.mGridId);
    WalkDetailElements(grid, predictMin, predictMax, offset, shift, scale,
                       [&](const Element& e, float x0, float y0, float x1, float top, float bottom) {
                           const bool visible =
                               !(bottom < viewMin.y || top > viewMax.y) && !(x1 < viewMin.x || x0 > viewMax.x);
                           if (visible) {
                               group.mElements.push_back({&e, x0, y0, x1 - x0, height, parameter});
                               return;
                           }
                           const float y1 = y0 + height;
                           const float dx = (x0 + x1 - viewMin.x - viewMax.x) / 2.0f;
                           const float dy = (y0 + y1 - viewMin.y - viewMax.y) / 2.0f;
                           QGraphics::PredictionData p;
                           p.key = std::sqrt(dx * dx + dy * dy);
                           p.path = &e.mTexturePath;
                           p.tileKey = e.mTextureHash;
                           p.x = e.mColumn;
                           p.y = e.mRow;
                           p.z = int(parameter);
                           predictions.push_back(p);
                       });
}

}  // namespace Rendering
