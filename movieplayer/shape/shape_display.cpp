#include <cmath>
#include <cstring>

#include "movieplayer/loader/image_resource.h"
#include "movieplayer/display/character.h"
#include "movieplayer/display/display_context.h"
#include "movieplayer/renderer/image_info.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/shape/shape.h"
#include "movieplayer/shape/scale9_owner.h"
#include "movieplayer/shape/shape_walk.h"
#include "movieplayer/style/mesh_set.h"
#include "movieplayer/style/render_gen.h"
#include "movieplayer/style/scale9_grid.h"

using namespace GMvShapeWalk;

namespace {

int ShapeDisplayBiasedExponent(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return int((bits >> 23) & 0xFF);
}

// The style index of a texture 9-grid: one path, no line, one fill side,
// a clipped bitmap style.
int Texture9GridStyle(const GCompoundShape& shape, const GMvStyleView<GMvFillStyle>& fills)
{
    if (shape.GetNumPaths() != 1) return -1;
    const GCompoundShape::SPath& p = shape.GetPath(0);
    if (p.LineStyle >= 0 || (p.LeftStyle < 0) == (p.RightStyle < 0)) return -1;
    const int s = p.LeftStyle >= 0 ? p.LeftStyle : p.RightStyle;
    if (unsigned(s) >= fills.GetSize()) return -1;
    const uint8_t type = fills[unsigned(s)].GetFillType();
    return type == 0x41 || type == 0x43 ? s : -1;
}

struct ShapeDisplayGridRef {
    GMvScale9GridInfo* p = nullptr;
    ~ShapeDisplayGridRef()
    {
        if (p) p->Release();
    }
};

}  // namespace

void GMvShapeBase::MakeShapeKey(uint8_t flags, float scale, bool edgeAA, float curveErrorPixels, uint8_t (&key)[3])
{
    key[0] = flags;
    // Sets are reused within a band of scales: factor √2 with anti-aliasing
    // (the exponent of the squared scale), factor 4 without.
    if (edgeAA) {
        const float s = scale * 0.841f;
        key[1] = uint8_t(ShapeDisplayBiasedExponent(s * s) - 64);
    } else {
        key[1] = uint8_t((ShapeDisplayBiasedExponent(scale) - 64) >> 1);
    }
    key[2] = uint8_t((ShapeDisplayBiasedExponent(curveErrorPixels) - 64) >> 1);
}

void GMvShapeBase::Display(GMvDisplayContext& context, const GMvCharacter* character) const
{
    GMvDisplayParams params;
    params.pContext = &context;
    params.Mat = context.pParentMatrix ? *context.pParentMatrix : GMatrix2D::Identity;
    params.Cx = context.pParentCxform ? *context.pParentCxform : GRenderer::Cxform::Identity;
    if (character) {
        params.Mat.Prepend(character->Matrix);
        params.Cx.Concatenate(character->Cxform);
        params.Blend = character->GetBlendMode();
    }
    const GMvRenderConfig* config = context.pRenderConfig;
    if (HasValidBounds() && character && context.pVisibleFrame &&
        !(config && (config->RenderFlags & GMvRenderConfig::RF_NoViewCull))) {
        GRect<float> r;
        params.Mat.EncloseTransform(&r, Bounds);
        const GRect<float>& f = *context.pVisibleFrame;
        if (!(r.Right >= f.Left && r.Left <= f.Right && r.Bottom >= f.Top && r.Top <= f.Bottom)) return;
    }
    if (HasStyles()) GetFillAndLineStyles(&params);
    Display(params, character && character->ClipDepth != 0, character);
}

void GMvShapeBase::Display(GMvDisplayParams& params, bool noEdgeAA, const GMvCharacter* character) const
{
    GMvDisplayContext& context = *params.pContext;
    const GMvRenderConfig* config = context.pRenderConfig;
    if (!config) return;
    const bool edgeAA = (config->RenderFlags & GMvRenderConfig::RF_EdgeAA) &&
                        (config->RendererCapBits & GRenderer::Cap_FillGouraud) &&
                        ((config->RendererCapBits & GRenderer::Cap_FillGouraudTex) || !(Flags & Flags_ComplexFill)) &&
                        !noEdgeAA && context.MaskDepth == 0;
    ShapeDisplayGridRef grid;
    if ((Flags & Flags_S9GSupport) && character && character->HasScale9Grid())
        grid.p = GMvCreateScale9Grid(character, context.PixelScale * config->CurveErrorPixels);

    if (pPreTessMesh && !grid.p && pPreTessMesh->EdgeAAApplied == edgeAA) {
        pPreTessMesh->Display(params, false);
        return;
    }
    const float maxScale = params.Mat.GetMaxScale();
    if (std::fabs(maxScale) < 1e-6f) return;
    const bool alphaAdd = std::fabs(params.Cx.M[3][1]) >= 1.0f;
    if (std::fabs(params.Cx.M[3][0]) < 0.001f && !alphaAdd && context.MaskDepth == 0) return;

    const float scale = maxScale * context.PixelScale;
    const float pixelSize = 20.0f / scale;
    const float curveTolerance = pixelSize * 0.75f * config->CurveErrorPixels;
    const uint8_t flags = uint8_t((edgeAA ? 1 : 0) | (alphaAdd ? 2 : 0) |
                                  ((config->RenderFlags & GMvRenderConfig::RF_OptimizeTriangles) ? 4 : 0));

    uint8_t shapeKey[ShapeKeySize];
    uint8_t gridKey[GMvMeshSet::Scale9KeySize];
    const uint8_t* key;
    unsigned keySize, category;
    if (grid.p) {
        GMvMeshSet::MakeScale9Key(flags, 0.0f, *grid.p, gridKey);
        key = gridKey, keySize = GMvMeshSet::Scale9KeySize, category = GMvMeshSet::KeyCategory_Scale9;
    } else {
        MakeShapeKey(flags, scale, edgeAA, config->CurveErrorPixels, shapeKey);
        key = shapeKey, keySize = ShapeKeySize, category = GMvMeshSet::KeyCategory_Shape;
    }

    GMvMeshCache* cache = context.pMeshCacheManager ? context.pMeshCacheManager->GetMeshCache() : nullptr;
    if (!cache || !context.pMeshCacheManager->GetRenderGen()) return;
    GMvMeshCacheShape* self = const_cast<GMvShapeBase*>(this);
    if (GMvMeshSet* set = cache->GetMeshSet(self, character, category, key, keySize)) {
        set->InDisplayLock = true;
        set->Display(params, grid.p != nullptr);
        set->InDisplayLock = false;
        return;
    }
    GMvMeshSet* set = new (cache->GetHeap()) GMvMeshSet(
        pixelSize, curveTolerance, !edgeAA, (config->RenderFlags & GMvRenderConfig::RF_OptimizeTriangles) != 0);
    if (!set) return;
    set->AlphaFactorFormat = alphaAdd;
    Tessellate(set, curveTolerance, context, grid.p);
    set->SetMeshKey(category, key, keySize, character);
    set->Display(params, grid.p != nullptr);
    cache->AddMeshSet(self, set);
}

template <class Cursor>
void GMvShapeBase::TessellateImpl(GMvMeshSet* set, float curveTolerance, GMvDisplayContext& context,
                                  GMvScale9GridInfo* grid, float strokeExtent) const
{
    GCompoundShape& cs = context.pMeshCacheManager->GetRenderGen()->Shape;
    cs.Clear();
    cs.SetCurveTolerance(curveTolerance);
    cs.SetNonZeroFill(IsNonZeroFill());
    if (HasValidBounds()) set->SetShapeBounds(Bounds, strokeExtent);
    if (grid) {
        grid->Compute();
        if (HasValidBounds()) set->SetShapeBounds(grid->AdjustBounds(Bounds), strokeExtent);
    }

    const GMvStyleView<GMvFillStyle> fills = HasStyles() ? GetFillStyles() : GMvStyleView<GMvFillStyle>();
    bool nineImages = grid && fills.GetSize() == 9;
    for (unsigned i = 0; nineImages && i < 9; ++i) nineImages = fills[i].IsImageFill();
    if (nineImages) {
        Cursor all(static_cast<const typename Cursor::ShapeType&>(*this));
        CompoundWalk(all, &cs);
        if (cs.GetNumPaths() == 9) {
            double area = 0;
            for (unsigned i = 0; i < 9; ++i) {
                float x1 = 1e30f, y1 = 1e30f, x2 = -1e30f, y2 = -1e30f;
                GCompoundShape::ExpandPathBounds(cs.GetPath(i), &x1, &y1, &x2, &y2);
                area += double(x2 - x1) * double(y2 - y1);
            }
            float x1, y1, x2, y2;
            cs.PerceiveBounds(&x1, &y1, &x2, &y2);
            const double whole = double(x2 - x1) * double(y2 - y1);
            const GCompoundShape::SPath& first = cs.GetPath(0);
            const bool oneFill = (first.LeftStyle < 0) != (first.RightStyle < 0);
            const int s = first.LeftStyle >= 0 ? first.LeftStyle : first.RightStyle;
            GRenderer::FillTexture ft;
            if (std::fabs(area - whole) <= 1600.0 && oneFill && first.LineStyle < 0 && s < 9 &&
                fills[unsigned(s)].GetFillTexture(&ft, context, 1.0f) && !ft.TextureMatrix.IsFreeRotation(1e-6f)) {
                // The rectangle draws the style clipped at 1/100 scale. The
                // adjusted style belongs to this set only; the definition's
                // style stays as it was read.
                set->SetOwnFillStyles(fills);
                GMvFillStyle& own = set->GetOwnFillStyles()[s];
                own.SetFillMatrix(GMatrix2D(0.01f, 0, 0, 0, 0.01f, 0));
                own.SetFillType(uint8_t(own.GetFillType() | 0x01));
                cs.Clear();
                cs.BeginPath(first.LeftStyle >= 0 ? s : -1, first.RightStyle >= 0 ? s : -1, -1, x1, y1);
                cs.AddVertex(x2, y1);
                cs.AddVertex(x2, y2);
                cs.AddVertex(x1, y2);
                cs.ClosePath();
                AddShapeToMesh(set, cs, context, grid);
                cs.Clear();
                return;
            }
        }
        cs.Clear();
    }

    Cursor c(static_cast<const typename Cursor::ShapeType&>(*this));
    PathStart start;
    for (int step; (step = c.NextPath(&start)) != Step_End;) {
        if (step == Step_Marker) {
            AddShapeToMesh(set, cs, context, grid);
            cs.Clear();
            continue;
        }
        cs.BeginPath(int(start.Fill0) - 1, int(start.Fill1) - 1, int(start.Line) - 1, start.X, start.Y);
        GMvPathData::EdgesIterator::Edge e;
        while (c.NextEdge(&e, false)) {
            if (e.Curve)
                cs.AddCurve(e.Cx, e.Cy, e.Ax, e.Ay);
            else
                cs.AddVertex(e.Ax, e.Ay);
        }
    }
    AddShapeToMesh(set, cs, context, grid);
    cs.Clear();
    if (grid && !grid->ImgAdjustments.empty()) {
        grid->ComputeImgAdjustMatrices();
        set->SetImgAdjustMatrices(grid->ImgAdjustments.data(), unsigned(grid->ImgAdjustments.size()));
    }
}

void GMvShapeBase::AddShapeToMesh(GMvMeshSet* set, GCompoundShape& shape, GMvDisplayContext& context,
                                  GMvScale9GridInfo* grid) const
{
    GMvStyleView<GMvFillStyle> fills = HasStyles() ? GetFillStyles() : GMvStyleView<GMvFillStyle>();
    if (set->GetNumOwnFillStyles()) fills = static_cast<const GMvMeshSet*>(set)->GetOwnFillStyleView();
    if ((HasStyles() || (Flags & Flags_S9GSupport)) && grid && grid->CanUseTiling) {
        const int s = Texture9GridStyle(shape, fills);
        GRenderer::FillTexture ft;
        if (s >= 0 && fills[unsigned(s)].GetFillTexture(&ft, context, 1.0f) &&
            !ft.TextureMatrix.IsFreeRotation(1e-6f)) {
            float x1, y1, x2, y2;
            shape.PerceiveBounds(&x1, &y1, &x2, &y2);
            GMvTexture9Grid t9;
            t9.Compute(*grid, GRect<float>(x1, y1, x2, y2), set->GetCoordScale(), unsigned(s));
            set->AddTexture9Grid(t9);
            return;
        }
    }
    if (grid) {
        grid->ComputeImgAdjustRects(shape, fills);
        ApplyScale9Grid(shape, *grid);
    }
    shape.RemoveShortSegments(set->CurveTolerance * 0.25f);
    if (context.pRenderConfig) set->AddTessellatedShape(shape, fills, &context, *context.pRenderConfig);
}

int GMvShapeBase::GetTexture9GridStyle(const GCompoundShape& shape) const
{
    if (!HasStyles()) return -1;
    return Texture9GridStyle(shape, GetFillStyles());
}

void GMvShapeBase::ApplyScale9Grid(GCompoundShape& shape, const GMvScale9GridInfo& grid)
{
    for (unsigned i = 0; i < shape.GetNumVertices(); ++i) {
        GPointType& v = shape.GetVertex(i);
        grid.Transform(&v.x, &v.y);
    }
}

void GMvShapeBase::ResetCache()
{
    if (GMvMeshCache* cache = GetMeshCache()) cache->AddShapeToKillList(this);
    delete pPreTessMesh;
    pPreTessMesh = nullptr;
}

template <class Cursor>
void GMvShapeBase::PreTessellateImpl(float scale, const GMvRenderConfig& config, float strokeExtent)
{
    if (pPreTessMesh) return;
    const bool edgeAA = (config.RenderFlags & GMvRenderConfig::RF_EdgeAA) &&
                        (config.RendererCapBits & GRenderer::Cap_FillGouraud) &&
                        ((config.RendererCapBits & GRenderer::Cap_FillGouraudTex) || !(Flags & Flags_ComplexFill));
    if (std::fabs(scale) < 1e-6f) return;
    GMvRenderGen* gen = new (GMemory::pGlobalHeap) GMvRenderGen(GMemory::pGlobalHeap);
    if (!gen) return;
    const float pixelSize = 20.0f / scale;
    const float curveTolerance = pixelSize * 0.75f * config.CurveErrorPixels;
    void* mem = GMemoryHeap::AllocAutoHeap(this, unsigned(sizeof(GMvMeshSet)));
    GMvMeshSet* set = mem ? ::new (mem) GMvMeshSet(pixelSize, curveTolerance, !edgeAA, false) : nullptr;
    if (set) {
        pPreTessMesh = set;
        if (HasValidBounds()) set->SetShapeBounds(Bounds, strokeExtent);
        const GMvStyleView<GMvFillStyle> fills = HasStyles() ? GetFillStyles() : GMvStyleView<GMvFillStyle>();
        GCompoundShape& cs = gen->Shape;
        cs.Clear();
        cs.SetCurveTolerance(curveTolerance);
        cs.SetNonZeroFill(IsNonZeroFill());
        auto flush = [&] {
            cs.RemoveShortSegments(curveTolerance * 0.25f);
            set->AddTessellatedShape(cs, fills, nullptr, config);
            cs.Clear();
        };
        Cursor c(static_cast<const typename Cursor::ShapeType&>(*this));
        PathStart start;
        for (int step; (step = c.NextPath(&start)) != Step_End;) {
            if (step == Step_Marker) {
                flush();
                continue;
            }
            cs.BeginPath(int(start.Fill0) - 1, int(start.Fill1) - 1, int(start.Line) - 1, start.X, start.Y);
            GMvPathData::EdgesIterator::Edge e;
            while (c.NextEdge(&e, false)) {
                if (e.Curve)
                    cs.AddCurve(e.Cx, e.Cy, e.Ax, e.Ay);
                else
                    cs.AddVertex(e.Ax, e.Ay);
            }
        }
        flush();
    }
    gen->Release();
}

void GMvShapeNoStyles::Tessellate(GMvMeshSet* set, float curveTolerance, GMvDisplayContext& context,
                                  GMvScale9GridInfo* grid) const
{
    TessellateImpl<PackedCursor>(set, curveTolerance, context, grid, GetMaxStrokeExtent());
}

void GMvShapeNoStyles::PreTessellate(float scale, const GMvRenderConfig& config)
{
    PreTessellateImpl<PackedCursor>(scale, config, 100.0f);
}

void GMvConstShapeNoStyles::Tessellate(GMvMeshSet* set, float curveTolerance, GMvDisplayContext& context,
                                       GMvScale9GridInfo* grid) const
{
    TessellateImpl<SwfCursor>(set, curveTolerance, context, grid, GetMaxStrokeExtent());
}

void GMvConstShapeNoStyles::PreTessellate(float scale, const GMvRenderConfig& config)
{
    PreTessellateImpl<SwfCursor>(scale, config, 100.0f);
}

void GMvShapeWithStyles::SetToImage(GMvImageResource* image, bool bilinear)
{
    GImageInfoBase* info = image ? image->GetImageInfo() : nullptr;
    const GRect<int> r = info ? info->GetRect() : GRect<int>();
    const int32_t width = (r.Right - r.Left) * 20;
    const int32_t height = (r.Bottom - r.Top) * 20;

    ResetCache();
    FillStyles.Clear();
    LineStyles.Clear();
    FillStyles.Resize(1);
    if (FillStyles.GetSize())
        FillStyles[0].SetImageFill(bilinear ? Fill_ClippedSmoothImage : Fill_ClippedImage, image, GMatrix2D());
    Flags |= Flags_ComplexFill;

    const GRect<float> bounds(0, 0, float(width), float(height));
    Bounds = bounds;
    SetRectBoundsLocal(bounds);
    Flags |= Flags_ValidBounds;
    MaxStrokeExtent = 0;

    ImageAllocator.SetDefaultPageSize(32);
    Flags |= Flags_ImageShape;
    PathsInfo = GMvPathData::PathsInfo();
    GMvPathPacker packer;
    packer.Fill0 = 0, packer.Fill1 = 1, packer.Line = 0;
    packer.SetMoveTo(0, 0);
    packer.AddLineTo(width, 0);
    packer.AddLineTo(0, height);
    packer.AddLineTo(-width, 0);
    packer.AddLineTo(0, -height);
    packer.Pack(&ImageAllocator, &PathsInfo);
}
