#include "movieplayer/style/scale9_grid.h"

#include <algorithm>
#include <cmath>

#include "movieplayer/display/display_context.h"
#include "movieplayer/renderer/image_info.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/style/fill_style.h"
#include "movieplayer/vector/compound_shape.h"

namespace {

GPoint<float> apply(const GMatrix2D& m, float x, float y)
{
    GPoint<float> p;
    m.Transform(&p, GPoint<float>(x, y));
    return p;
}

GPoint<float> add(GPoint<float> a, GPoint<float> b, float k)
{
    return GPoint<float>(a.x + b.x * k, a.y + b.y * k);
}

GPoint<float> sub(GPoint<float> a, GPoint<float> b)
{
    return GPoint<float>(a.x - b.x, a.y - b.y);
}

float length(GPoint<float> v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

void setCell(GMatrix2D& m, float x1, float y1, float x2, float y2, GPoint<float> a, GPoint<float> b,
             GPoint<float> c)
{
    const float dst[6] = {a.x, a.y, b.x, b.y, c.x, c.y};
    m.SetRectToParl(x1, y1, x2, y2, dst);
}

}  // namespace

GMvScale9GridInfo::GMvScale9GridInfo(const GMvScale9Grid* grid, const GMatrix2D& ownerMatrix,
                                     const GMatrix2D& shapeMatrix, float pixelScale, const GRect<float>& bounds)
    : OwnerMatrix(ownerMatrix), ShapeMatrix(shapeMatrix), PixelScale(pixelScale), Bounds(bounds)
{
    if (grid) Grid = *grid;
}

void GMvScale9GridInfo::Compute()
{
    const GMatrix2D& s = ShapeMatrix;
    CanUseTiling = s.M[0][0] == 1.0f && s.M[0][1] == 0.0f && s.M[1][0] == 0.0f && s.M[1][1] == 1.0f;

    InverseMatrix.SetInverse(OwnerMatrix);
    GMatrix2D invShape;
    invShape.SetInverse(ShapeMatrix);
    InverseMatrix.Append(invShape);

    Gx1 = Grid.x;
    Gy1 = Grid.y;
    Gx2 = Grid.x + Grid.Width;
    Gy2 = Grid.y + Grid.Height;

    // The grid must lie strictly inside the working bounds.
    GRect<float> b = Bounds;
    if (b.Left >= Gx1) b.Left = Gx1 - 0.1f;
    if (b.Top >= Gy1) b.Top = Gy1 - 0.1f;
    if (Gx2 >= b.Right) b.Right = Gx2 + 0.1f;
    if (Gy2 >= b.Bottom) b.Bottom = Gy2 + 0.1f;

    const GPoint<float> TL = apply(OwnerMatrix, b.Left, b.Top), TR = apply(OwnerMatrix, b.Right, b.Top),
                        BR = apply(OwnerMatrix, b.Right, b.Bottom), BL = apply(OwnerMatrix, b.Left, b.Bottom);
    const GPoint<float> top = sub(TR, TL), right = sub(BR, TR), bottom = sub(BR, BL), left = sub(BL, TL);

    // The margins keep their owner-space size; when they do not fit they
    // shrink together, with a little slack so they never meet.
    const float topLen = length(top), rightLen = length(right);
    float kl = topLen > 0 ? (Gx1 - b.Left) / topLen : 0, kr = topLen > 0 ? (b.Right - Gx2) / topLen : 0;
    if (kl + kr > 1) {
        const float d = kl + kr + 0.05f;
        kl /= d;
        kr /= d;
    }
    float kt = rightLen > 0 ? (Gy1 - b.Top) / rightLen : 0, kb = rightLen > 0 ? (b.Bottom - Gy2) / rightLen : 0;
    if (kt + kb > 1) {
        const float d = kt + kb + 0.05f;
        kt /= d;
        kb /= d;
    }

    const GPoint<float> Tl = add(TL, top, kl), Tr = add(TR, top, -kr);
    const GPoint<float> Rt = add(TR, right, kt), Rb = add(BR, right, -kb);
    const GPoint<float> Lt = add(TL, left, kt), Lb = add(BL, left, -kb);
    const GPoint<float> Bl = add(BL, bottom, kl), Br = add(BR, bottom, -kr);
    const GPoint<float> Itl = add(Lt, top, kl), Itr = add(Rt, top, -kr), Ibr = add(Rb, bottom, -kr),
                        Ibl = add(Lb, bottom, kl);

    setCell(CellMatrices[0], b.Left, b.Top, Gx1, Gy1, TL, Tl, Itl);
    setCell(CellMatrices[1], Gx1, b.Top, Gx2, Gy1, Tl, Tr, Itr);
    setCell(CellMatrices[2], Gx2, b.Top, b.Right, Gy1, Tr, TR, Rt);
    setCell(CellMatrices[3], b.Left, Gy1, Gx1, Gy2, Lt, Itl, Ibl);
    setCell(CellMatrices[4], Gx1, Gy1, Gx2, Gy2, Itl, Itr, Ibr);
    setCell(CellMatrices[5], Gx2, Gy1, b.Right, Gy2, Itr, Rt, Rb);
    setCell(CellMatrices[6], b.Left, Gy2, Gx1, b.Bottom, Lb, Ibl, Bl);
    setCell(CellMatrices[7], Gx1, Gy2, Gx2, b.Bottom, Ibl, Ibr, Br);
    setCell(CellMatrices[8], Gx2, Gy2, b.Right, b.Bottom, Ibr, Rb, BR);
}

unsigned GMvScale9GridInfo::CellOf(float x, float y) const
{
    // Codes that need a grid of negative size (5, 7, 10 to 15) take the
    // top-left cell.
    static const uint8_t cells[16] = {4, 5, 7, 8, 3, 0, 6, 0, 1, 2, 0, 0, 0, 0, 0, 0};
    const unsigned code = unsigned(x > Gx2) + 2u * unsigned(y > Gy2) + 4u * unsigned(x < Gx1) + 8u * unsigned(y < Gy1);
    return cells[code];
}

void GMvScale9GridInfo::Transform(float* x, float* y) const
{
    GPoint<float> p = apply(ShapeMatrix, *x, *y);
    p = apply(CellMatrices[CellOf(p.x, p.y)], p.x, p.y);
    p = apply(InverseMatrix, p.x, p.y);
    *x = p.x;
    *y = p.y;
}

GRect<float> GMvScale9GridInfo::AdjustBounds(const GRect<float>& r) const
{
    float xs[4] = {r.Left, r.Right, r.Right, r.Left};
    float ys[4] = {r.Top, r.Top, r.Bottom, r.Bottom};
    for (int i = 0; i < 4; ++i) Transform(&xs[i], &ys[i]);
    GRect<float> out(xs[0], ys[0], xs[0], ys[0]);
    for (int i = 1; i < 4; ++i) {
        out.Left = std::min(out.Left, xs[i]);
        out.Top = std::min(out.Top, ys[i]);
        out.Right = std::max(out.Right, xs[i]);
        out.Bottom = std::max(out.Bottom, ys[i]);
    }
    return out;
}

void GMvScale9GridInfo::ComputeImgAdjustRects(const GCompoundShape& shape, const GMvStyleView<GMvFillStyle>& fillStyles)
{
    const unsigned fillStyleCount = fillStyles.GetSize();
    if (fillStyleCount == 0) return;
    for (unsigned i = 0; i < shape.GetNumPaths(); ++i) {
        const GCompoundShape::SPath& path = shape.GetPath(i);
        const int styles[2] = {path.LeftStyle, path.RightStyle};
        for (int style : styles) {
            if (style < 0 || unsigned(style) >= fillStyleCount) continue;
            if ((fillStyles[unsigned(style)].GetFillType() & 0x50) == 0) continue;
            if (ImgAdjustments.empty())
                ImgAdjustments.assign(fillStyleCount, ImgAdjust{1e30f, 1e30f, -1e30f, -1e30f, GMatrix2D()});
            ImgAdjust& a = ImgAdjustments[unsigned(style)];
            GCompoundShape::ExpandPathBounds(path, &a.x1, &a.y1, &a.x2, &a.y2);
        }
    }
}

void GMvScale9GridInfo::ComputeImgAdjustMatrices()
{
    for (ImgAdjust& a : ImgAdjustments) {
        if (!(a.x2 > a.x1 && a.y2 > a.y1)) continue;
        float px[3] = {a.x1, a.x2, a.x2}, py[3] = {a.y1, a.y1, a.y2};
        for (int i = 0; i < 3; ++i) Transform(&px[i], &py[i]);
        const float dst[6] = {px[0], py[0], px[1], py[1], px[2], py[2]};
        a.Matrix.SetRectToParl(a.x1, a.y1, a.x2, a.y2, dst);
    }
}

void GMvTexture9Grid::Compute(const GMvScale9GridInfo& info, const GRect<float>& r, float s, unsigned fillStyleIndex)
{
    InvCoordScale = 1.0f / s;
    FillStyleIndex = fillStyleIndex;
    pLastTexture = nullptr;
    Count = 0;

    const GRect<float>& b = info.Bounds;
    const float gx1 = info.Gx1, gy1 = info.Gy1, gx2 = info.Gx2, gy2 = info.Gy2;
    const GRect<float> cells[9] = {
        {b.Left, b.Top, gx1, gy1}, {gx1, b.Top, gx2, gy1}, {gx2, b.Top, b.Right, gy1},
        {b.Left, gy1, gx1, gy2},   {gx1, gy1, gx2, gy2},   {gx2, gy1, b.Right, gy2},
        {b.Left, gy2, gx1, b.Bottom}, {gx1, gy2, gx2, b.Bottom}, {gx2, gy2, b.Right, b.Bottom},
    };
    GMatrix2D toShape;
    toShape.SetInverse(info.ShapeMatrix);
    const float rw = r.Right - r.Left, rh = r.Bottom - r.Top;
    for (const GRect<float>& cell : cells) {
        const GPoint<float> a = apply(toShape, cell.Left, cell.Top), c = apply(toShape, cell.Right, cell.Bottom);
        GRect<float> k(a.x, a.y, c.x, c.y);
        if (k.Bottom >= r.Top && r.Bottom >= k.Top && r.Right >= k.Left && r.Left <= k.Right) {
            k.Left = std::max(k.Left, r.Left);
            k.Top = std::max(k.Top, r.Top);
            k.Right = std::min(k.Right, r.Right);
            k.Bottom = std::min(k.Bottom, r.Bottom);
        } else {
            continue;
        }
        if (!(k.Left < k.Right && k.Top < k.Bottom) || rw <= 0 || rh <= 0) continue;
        GRenderer::BitmapDesc& d = Bitmaps[Count];
        RawTexCoords[Count] = GRect<float>((k.Left - r.Left) / rw, (k.Top - r.Top) / rh, (k.Right - r.Left) / rw,
                                           (k.Bottom - r.Top) / rh);
        d.TextureCoords = RawTexCoords[Count];
        float x1 = k.Left, y1 = k.Top, x2 = k.Right, y2 = k.Bottom;
        info.Transform(&x1, &y1);
        info.Transform(&x2, &y2);
        d.Coords = GRect<float>(x1 * s, y1 * s, x2 * s, y2 * s);
        d.Color = GColor(0xFFFFFFFFu);
        ++Count;
    }
}

void GMvTexture9Grid::Display(const GMvDisplayContext& context, const GMvFillStyle& style, const GMatrix2D& m)
{
    if (Count == 0 || !context.pRenderConfig) return;
    GRenderer* renderer = context.pRenderConfig->GetRenderer();
    GImageInfoBase* image = style.GetImageInfo(context);
    if (!renderer || !image) return;
    GTexture* texture = image->GetTexture(renderer);
    if (!texture) return;
    const GRect<int> rect = image->GetRect();
    const float iw = float(image->GetWidth()), ih = float(image->GetHeight());
    if (rect.Right != rect.Left && rect.Bottom != rect.Top && iw > 0 && ih > 0 && texture != pLastTexture) {
        const float w = float(rect.Right - rect.Left), h = float(rect.Bottom - rect.Top);
        for (unsigned i = 0; i < Count; ++i) {
            const GRect<float>& t = RawTexCoords[i];
            Bitmaps[i].TextureCoords =
                GRect<float>(t.Left * w / iw + float(rect.Left) / iw, t.Top * h / ih + float(rect.Top) / ih,
                             t.Right * w / iw + float(rect.Left) / iw, t.Bottom * h / ih + float(rect.Top) / ih);
        }
        pLastTexture = texture;
    }
    renderer->DrawBitmaps(Bitmaps, int(Count), 0, int(Count), texture, m, nullptr);
}
