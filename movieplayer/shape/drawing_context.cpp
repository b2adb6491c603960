#include "movieplayer/shape/drawing_context.h"

#include <cmath>


namespace {

// Far enough for any stage, near enough that the difference of two
// coordinates (the packer stores edges relative to the previous point)
// stays inside 32 bits.
constexpr float DrawingCoordLimit = 536870912.0f;  // 2^29 twips

uint16_t LineWidthBits(float widthTwips)
{
    if (!(widthTwips > 0)) return 0;
    if (widthTwips >= GMvDrawingContext::MaxLineWidthTwips) return 0xFFFF;
    return uint16_t(widthTwips);
}

}  // namespace

int32_t GMvDrawingContext::ToTwipsInt(float v)
{
    if (std::isnan(v)) return 0;
    if (v >= DrawingCoordLimit) return int32_t(DrawingCoordLimit);
    if (v <= -DrawingCoordLimit) return -int32_t(DrawingCoordLimit);
    return int32_t(v);
}

GMvDrawingContext::GMvDrawingContext()
{
    NewShape();
}

GMvDrawingContext::~GMvDrawingContext()
{
    if (pShape) pShape->Release();
}

void GMvDrawingContext::NewShape()
{
    if (pShape) pShape->Release();
    // The context's heap: its shape's paths count where the context does.
    GMemoryHeap* heap = GMemoryHeap::GetAllocHeap(this);
    pShape = new (heap ? heap : GMemory::pGlobalHeap) GMvShapeWithStyles();
}

void GMvDrawingContext::MoveTo(float x, float y)
{
    Packer.SetMoveTo(ToTwipsInt(x), ToTwipsInt(y));
}

void GMvDrawingContext::LineTo(float x, float y)
{
    Packer.LineToAbs(ToTwipsInt(x), ToTwipsInt(y));
    FreshLineStyle = false;
}

void GMvDrawingContext::CurveTo(float cx, float cy, float ax, float ay)
{
    Packer.CurveToAbs(ToTwipsInt(cx), ToTwipsInt(cy), ToTwipsInt(ax), ToTwipsInt(ay));
    FreshLineStyle = false;
}

void GMvDrawingContext::PackInto(GMvPathPacker& packer)
{
    if (!pShape) return;
    packer.Pack(pShape->GetAllocator(), pShape->GetPathsInfo());
}

bool GMvDrawingContext::AcquirePath(bool newShape)
{
    if (Packer.GetEdgeCount() == 0 || !pShape) return false;
    if (Packer.Fill0 != 0) Packer.ClosePath();
    if (NewShapeRequest) {
        // The packer files a layer marker on its own: an empty path flagged
        // as a new shape, so that what follows draws above what came before.
        GMvPathPacker marker;
        marker.NewShape = true;
        PackInto(marker);
    }
    PackInto(Packer);
    pShape->ResetCache();
    pShape->SetFlags(uint8_t(pShape->GetFlags() & ~GMvShapeBase::Flags_ValidBounds));
    // The next path starts where this one ended; the style indices stay.
    Packer.NewShape = false;
    Packer.SetMoveTo(Packer.LastX, Packer.LastY);
    NewShapeRequest = newShape;
    return true;
}

void GMvDrawingContext::AddPath()
{
    if (Packer.GetEdgeCount() == 0) return;
    PackInto(Packer);
    if (pShape) pShape->ResetCache();
    if (pShape) pShape->SetFlags(uint8_t(pShape->GetFlags() & ~GMvShapeBase::Flags_ValidBounds));
}

unsigned GMvDrawingContext::SetFill(uint32_t rgba)
{
    CurrentFill = GMvFillStyle();
    CurrentFill.SetFillType(0);
    CurrentFill.SetColor(GColor(rgba));
    GMvFillStyleArray& fills = pShape->GetFillStyleArray();
    if (!fills.PushBack(CurrentFill)) {
        ResetFill();
        return 0;
    }
    Packer.Fill0 = fills.GetSize();
    Packer.Fill1 = 0;
    return fills.GetSize();
}

GMvFillStyle* GMvDrawingContext::SetNewFill()
{
    if (SetFill(0) == 0) return nullptr;
    return &pShape->GetFillStyleArray().Back();
}

GMvFillStyle* GMvDrawingContext::SetBitmapFill(uint8_t fillType, GMvImageResource* image, const GMatrix2D& matrix)
{
    GMvFillStyle* fill = SetNewFill();
    if (fill) fill->SetImageFill(fillType, image, matrix);
    return fill;
}

void GMvDrawingContext::ResetFill()
{
    Packer.Fill0 = Packer.Fill1 = 0;
}

bool GMvDrawingContext::IsSolidFill(uint32_t rgba) const
{
    return CurrentFill.IsSolidFill() && CurrentFill.GetColor().Raw == rgba;
}

void GMvDrawingContext::SetLineStyle(float widthTwips, uint32_t rgba, bool pixelHinting, unsigned scaling,
                                     unsigned caps, unsigned joints, float miterLimit)
{
    CurrentLine.Width = LineWidthBits(widthTwips);
    CurrentLine.Color = GColor(rgba);
    unsigned flags = CurrentLine.StyleFlags;
    flags &= ~unsigned(GMvLineStyle::LineFlag_PixelHinting | 0x0006 | GMvLineStyle::LineFlag_JoinMask |
                       GMvLineStyle::LineFlag_StartCapMask | GMvLineStyle::LineFlag_EndCapMask);
    flags |= (pixelHinting ? 1u : 0u) | (scaling & 0x6) | (joints & 0x30) | (caps & 0xC0) | ((caps & 0xC0) << 2);
    CurrentLine.StyleFlags = uint16_t(flags);
    CurrentLine.MiterFactor = miterLimit;
    GMvLineStyleArray& lines = pShape->GetLineStyleArray();
    if (!lines.PushBack(CurrentLine)) {
        SetNoLine();
        return;
    }
    Packer.Line = lines.GetSize();
    FreshLineStyle = true;
}

bool GMvDrawingContext::SameLineStyle(float widthTwips, uint32_t rgba, bool pixelHinting, unsigned scaling,
                                      unsigned caps, unsigned joints, float miterLimit) const
{
    const GMvLineStyleArray& lines = pShape->GetLineStyleArray();
    if (lines.GetSize() == 0 || Packer.Line == 0) return false;
    const GMvLineStyle& last = lines.Back();
    if (last.GetComplexFill()) return false;
    const unsigned flags = last.StyleFlags;
    return last.Color.Raw == rgba && last.Width == LineWidthBits(widthTwips) &&
           ((flags & 1u) != 0) == pixelHinting && (flags & 0x6u) == (scaling & 0x6u) &&
           (flags & 0xC0u) == (caps & 0xC0u) && (flags & 0x30u) == (joints & 0x30u) && last.MiterFactor == miterLimit;
}

void GMvDrawingContext::SetNoLine()
{
    Packer.Line = 0;
    FreshLineStyle = false;
}

bool GMvDrawingContext::NoLine() const
{
    return pShape->GetLineStyleArray().GetSize() == 0 || Packer.Line == 0;
}

GMvFillStyle* GMvDrawingContext::CreateLineComplexFill()
{
    GMvLineStyleArray& lines = pShape->GetLineStyleArray();
    if (!FreshLineStyle) {
        if (!lines.PushBack(CurrentLine)) return nullptr;
        Packer.Line = lines.GetSize();
    }
    if (lines.GetSize() == 0) return nullptr;
    return lines.Back().CreateComplexFill();
}

void GMvDrawingContext::SetNonZeroFill(bool nonZero)
{
    const uint8_t flags = pShape->GetFlags();
    pShape->SetFlags(nonZero ? uint8_t(flags | GMvShapeBase::Flags_NonZeroFill)
                             : uint8_t(flags & ~GMvShapeBase::Flags_NonZeroFill));
}

void GMvDrawingContext::Clear()
{
    Packer.Reset();
    NewShape();
    NewShapeRequest = false;
}

void GMvDrawingContext::Display(GMvDisplayContext& context, const GMatrix2D& matrix, const GRenderer::Cxform& cxform,
                                GRenderer::BlendType blend, bool isMask)
{
    AcquirePath(false);
    if (!pShape) return;
    if (pShape->GetFillStyleArray().GetSize() == 0 && pShape->GetLineStyleArray().GetSize() == 0) return;
    if (!pShape->HasValidBounds()) {
        GRect<float> r;
        pShape->ComputeBound(&r);
        pShape->SetBounds(r);
    }
    GMvDisplayParams params;
    params.pContext = &context;
    params.Mat = matrix;
    params.Cx = cxform;
    params.Blend = blend;
    pShape->GetFillAndLineStyles(&params);
    pShape->Display(params, isMask, nullptr);
}

GRect<float> GMvDrawingContext::GetBounds() const
{
    // A bounds query files what is drawn so far, as drawing would.
    auto* self = const_cast<GMvDrawingContext*>(this);
    self->AcquirePath(true);
    if (!pShape || pShape->GetPathsInfoConst().PathCount == 0) return GRect<float>(0, 0, 0, 0);
    if (!pShape->HasValidBounds()) {
        GRect<float> r;
        pShape->ComputeBound(&r);
        if (r.Left > r.Right || r.Top > r.Bottom) r = GRect<float>(0, 0, 0, 0);
        pShape->SetBounds(r);
    }
    return pShape->GetBounds();
}

bool GMvDrawingContext::DefPointTestLocal(const GPoint<float>& p, bool testShape, const GMvCharacter* owner) const
{
    const_cast<GMvDrawingContext*>(this)->AcquirePath(true);
    return pShape && pShape->GetPathsInfoConst().PathCount != 0 && pShape->DefPointTestLocal(p, testShape, owner);
}
