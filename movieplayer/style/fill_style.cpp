#include "movieplayer/style/fill_style.h"

#include <cmath>
#include <new>

#include "movieplayer/loader/binding.h"
#include "movieplayer/loader/image_resource.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/stream.h"
#include "movieplayer/display/display_context.h"
#include "movieplayer/renderer/image_info.h"
#include "movieplayer/renderer/render_config.h"

namespace {

bool IsEmptyHandle(const GMvResourceHandle& handle)
{
    return !handle.IsIndex() && !handle.GetResourcePtr();
}

GMatrix2D Scaling(float s)
{
    return GMatrix2D(s, 0.0f, 0.0f, 0.0f, s, 0.0f);
}

}  // namespace

// GMvStyleReader

void GMvStyleReader::ReadRgbaTag(GColor* color, int tagType)
{
    if (tagType <= 22)
        GetStream()->ReadRgb(color);
    else
        GetStream()->ReadRgba(color);
}

GMvStream* GMvLoadProcessStyleReader::GetStream()
{
    return pProcess->GetStream();
}

GMemoryHeap* GMvLoadProcessStyleReader::GetDataHeap()
{
    GMvMovieDataDef::LoadTaskData* data = pProcess->GetLoadTaskData();
    return data ? data->GetHeap() : GMemory::pGlobalHeap;
}

uint32_t GMvLoadProcessStyleReader::NextGradientId()
{
    GMvMovieDataDef::LoadTaskData* data = pProcess->GetLoadTaskData();
    return data ? data->GradientIdCounter++ : GradientId++;
}

bool GMvLoadProcessStyleReader::AreGradientImagesExported()
{
    GMvMovieDataDef::LoadTaskData* data = pProcess->GetLoadTaskData();
    if (!data) return false;
    const GMvExporterInfoImpl& info = data->GetHeader().ExporterInfo;
    return info.ImageFormat != 0 && (info.ExporterFlags & 0x02) != 0;
}

bool GMvLoadProcessStyleReader::GetResourceHandle(GMvResourceHandle* handle, uint32_t id)
{
    GMvMovieDataDef::LoadTaskData* data = pProcess->GetLoadTaskData();
    return data && data->GetResourceHandle(handle, id);
}

GMvResourceHandle GMvLoadProcessStyleReader::AddDataResource(uint32_t id, const GMvResourceData& data)
{
    return pProcess->AddDataResource(id, data);
}

void GMvLoadProcessStyleReader::AddRepeatingBitmap(const GMvResourceHandle& handle)
{
    if (!pRepeatingBitmaps) return;
    pRepeatingBitmaps->insert(handle.IsIndex() ? uintptr_t(unsigned(handle.GetBindIndex()))
                                               : reinterpret_cast<uintptr_t>(handle.GetResourcePtr()));
}

// GMvFillStyle

GMvFillStyle::GMvFillStyle(const GMvFillStyle& other)
    : FillType(other.FillType),
      Flags(other.Flags),
      Color(other.Color),
      pGradient(other.pGradient),
      ImageHandle(other.ImageHandle),
      FillMatrix(other.FillMatrix)
{
    if (pGradient) pGradient->AddRef();
}

GMvFillStyle& GMvFillStyle::operator=(const GMvFillStyle& other)
{
    if (other.pGradient) other.pGradient->AddRef();
    if (pGradient) pGradient->Release();
    FillType = other.FillType;
    Flags = other.Flags;
    Color = other.Color;
    pGradient = other.pGradient;
    ImageHandle = other.ImageHandle;
    FillMatrix = other.FillMatrix;
    return *this;
}

GMvFillStyle::~GMvFillStyle()
{
    if (pGradient) pGradient->Release();
}

void GMvFillStyle::Read(GMvStyleReader* reader, int tagType)
{
    GMvStream* in = reader->GetStream();
    FillType = in->ReadU8();
    Flags = 0;
    if (pGradient) {
        pGradient->Release();
        pGradient = nullptr;
    }

    if (FillType == 0) {
        reader->ReadRgbaTag(&Color, tagType);
        if (Color.GetAlpha() != 255) Flags |= FF_HasAlpha;
        return;
    }

    if (FillType & 0x10) {
        in->ReadMatrix(&FillMatrix);
        const uint8_t header = in->ReadU8();
        const uint16_t count = header & 0x0F;
        const bool linearRGB = (header & 0x10) != 0;
        GMvGradientData* gradient = new GMvGradientData(FillType, count, linearRGB);
        if (gradient && !gradient->HasRecords()) {
            gradient->Release();
            gradient = nullptr;
        }
        // The records are read even without a gradient, so the next style
        // starts where it should.
        for (unsigned i = 0; i < count; ++i) {
            GMvGradientRecord scratch;
            GMvGradientRecord& record = gradient ? (*gradient)[i] : scratch;
            record.Read(in, tagType);
            if (record.Color.GetAlpha() != 255) Flags |= FF_HasAlpha;
        }
        float focal = 0.0f;
        if (FillType == Fill_FocalPointGradient) focal = float(in->ReadS16()) / 256.0f;
        const uint32_t id = reader->NextGradientId();
        if (!gradient) {
            FillType = Fill_Solid;
            Color = GColor(0u);
            return;
        }
        if (linearRGB) Flags |= FF_LinearRGB;
        gradient->SetFocalRatio(focal);
        pGradient = gradient;

        if (reader->AreGradientImagesExported()) {
            GMvResourceHandle handle;
            if (reader->GetResourceHandle(&handle, id)) ImageHandle = handle;
        } else {
            const GMvResourceHandle handle = reader->AddDataResource(id, gradient->CreateGradientResourceData());
            if (!IsEmptyHandle(handle)) ImageHandle = handle;
        }
        return;
    }

    if (FillType & 0x40) {
        const uint16_t bitmapId = in->ReadU16();
        GMvResourceHandle handle;
        if (reader->GetResourceHandle(&handle, bitmapId)) {
            ImageHandle = handle;
            if (FillType == Fill_TiledSmoothImage || FillType == Fill_TiledImage) reader->AddRepeatingBitmap(handle);
        }
        in->ReadMatrix(&FillMatrix);
        Flags |= FF_HasAlpha;
    }
}

void GMvFillStyle::SetFillType(uint8_t type)
{
    if (pGradient) {
        pGradient->Release();
        pGradient = nullptr;
    }
    FillType = type;
}

void GMvFillStyle::SetGradientFill(uint8_t type, GMvGradientData* gradient, const GMatrix2D& matrix)
{
    if (!(IsGradientFill() && pGradient == gradient)) {
        SetFillType(type);
        pGradient = gradient;
        if (pGradient) pGradient->AddRef();
    }
    FillMatrix = matrix;
    FillMatrix.M[0][2] *= 20.0f;
    FillMatrix.M[1][2] *= 20.0f;
}

void GMvFillStyle::SetImageFill(uint8_t type, GMvImageResource* resource, const GMatrix2D& matrix)
{
    SetFillType(type);
    Flags = FF_HasAlpha;
    FillMatrix = matrix;
    for (auto& row : FillMatrix.M)
        for (float& v : row) v *= 20.0f;
    ImageHandle = GMvResourceHandle(static_cast<GMvResource*>(resource));
}

GMvResource* GMvFillStyle::ResolveImage(const GMvDisplayContext& context) const
{
    if (!ImageHandle.IsIndex()) return ImageHandle.GetResourcePtr();
    if (!context.pResourceBinding) return nullptr;
    GMvResourceBindData data;
    context.pResourceBinding->GetResourceData(&data, unsigned(ImageHandle.GetBindIndex()));
    // The binding keeps its own reference for as long as the movie is bound.
    return data.pResource.GetPtr();
}

GImageInfoBase* GMvFillStyle::GetImageInfo(const GMvDisplayContext& context) const
{
    if (!IsBitmapOrGradient()) return nullptr;
    GMvResource* resource = ResolveImage(context);
    if (!resource || (resource->GetResourceTypeCode() >> 8) != GMvResource::RT_Image) return nullptr;
    return static_cast<GMvImageResource*>(resource)->GetImageInfo();
}

bool GMvFillStyle::GetFillTexture(GRenderer::FillTexture* fill, const GMvDisplayContext& context, float scale,
                                  const GMatrix2D* matrix) const
{
    if (!IsBitmapOrGradient()) return false;
    GRenderer* renderer = context.pRenderConfig ? context.pRenderConfig->GetRenderer() : nullptr;
    if (!renderer) return false;

    GMatrix2D fillMatrix = FillMatrix;
    if (matrix) fillMatrix.Append(*matrix);
    GMatrix2D inverse;
    inverse.SetInverse(fillMatrix);

    if (IsGradientFill()) {
        if (!pGradient) return false;
        GMvResource* resource = ResolveImage(context);
        if (!resource) {
            if (ImageHandle.IsIndex()) return false;
            GMvImageResource* made =
                pGradient->CreateImageResource(context.pWeakLib, context.pGradientParams, context.pImageCreator,
                                               context.pRenderConfig, context.pLog, false);
            if (!made) return false;
            ImageHandle = GMvResourceHandle(static_cast<GMvResource*>(made));
            made->Release();
            resource = made;
        }
        if ((resource->GetResourceTypeCode() >> 8) != GMvResource::RT_Image) return false;
        GImageInfoBase* info = static_cast<GMvImageResource*>(resource)->GetImageInfo();
        GTexture* texture = info ? info->GetTexture(renderer) : nullptr;
        if (!texture) return false;
        fill->pTexture = texture;
        fill->WrapMode = GRenderer::Wrap_Clamp;
        fill->SampleMode = GRenderer::Sample_Linear;
        const float vOffset = FillType == Fill_LinearGradient ? 0.0f : 0.5f;
        GMatrix2D m(1.0f / 32768.0f, 0.0f, 0.5f, 0.0f, 1.0f / 32768.0f, vOffset);
        m.Prepend(inverse);
        m.Prepend(Scaling(scale));
        fill->TextureMatrix = m;
        return true;
    }

    GMvResource* resource = ResolveImage(context);
    if (!resource || (resource->GetResourceTypeCode() >> 8) != GMvResource::RT_Image) return false;
    GImageInfoBase* info = static_cast<GMvImageResource*>(resource)->GetImageInfo();
    if (!info) return false;
    const unsigned width = info->GetWidth();
    const unsigned height = info->GetHeight();
    // A zero-sized image has no texture coordinates to map to.
    if (width == 0 || height == 0) return false;
    GTexture* texture = info->GetTexture(renderer);
    if (!texture) return false;
    fill->pTexture = texture;
    switch (FillType) {
        case Fill_ClippedSmoothImage:
            fill->WrapMode = GRenderer::Wrap_Clamp, fill->SampleMode = GRenderer::Sample_Linear;
            break;
        case Fill_TiledImage:
            fill->WrapMode = GRenderer::Wrap_Repeat, fill->SampleMode = GRenderer::Sample_Point;
            break;
        case Fill_ClippedImage:
            fill->WrapMode = GRenderer::Wrap_Clamp, fill->SampleMode = GRenderer::Sample_Point;
            break;
        default:
            fill->WrapMode = GRenderer::Wrap_Repeat, fill->SampleMode = GRenderer::Sample_Linear;
            break;
    }
    GMatrix2D m = inverse;
    m.Prepend(Scaling(scale));
    const GRect<int> rect = info->GetRect();
    m.M[0][2] += float(rect.Left);
    m.M[1][2] += float(rect.Top);
    for (float& v : m.M[0]) v /= float(width);
    for (float& v : m.M[1]) v /= float(height);
    fill->TextureMatrix = m;
    return true;
}

void GMvFillStyle::Apply(const GMvDisplayContext& context, float scale, const GMatrix2D* matrix) const
{
    GRenderer* renderer = context.pRenderConfig ? context.pRenderConfig->GetRenderer() : nullptr;
    if (!renderer) return;
    if (FillType == Fill_Solid) {
        renderer->FillStyleColor(Color);
        return;
    }
    GRenderer::FillTexture fill;
    if (GetFillTexture(&fill, context, scale, matrix) && fill.pTexture) renderer->FillStyleBitmap(&fill);
}

void GMvFillStyle::SetLerp(const GMvFillStyle& start, const GMvFillStyle& end, float t)
{
    if (pGradient && !(start.FillType & 0x10)) {
        pGradient->Release();
        pGradient = nullptr;
    }
    FillType = start.FillType;
    if (FillType == Fill_Solid) {
        Color = GColor::Blend(start.Color, end.Color, t);
        return;
    }
    if (FillType & 0x10) {
        if (pGradient) pGradient->Release();
        pGradient = nullptr;
        ImageHandle = GMvResourceHandle();
        const GMvGradientData* a = start.pGradient;
        const GMvGradientData* b = end.IsGradientFill() ? end.pGradient : nullptr;
        if (a && a->HasRecords()) {
            // An end gradient with fewer records bounds the blend.
            unsigned count = a->GetRecordCount();
            if (!b || !b->HasRecords())
                count = 0;
            else if (b->GetRecordCount() < count)
                count = b->GetRecordCount();
            auto* gradient = new GMvGradientData(FillType, uint16_t(count), (start.Flags & FF_LinearRGB) != 0);
            if (gradient && gradient->HasRecords()) {
                for (unsigned j = 0; j < count; ++j) {
                    const GMvGradientRecord& ra = (*a)[j];
                    const GMvGradientRecord& rb = (*b)[j];
                    const float ratio = float(ra.Ratio) + (float(rb.Ratio) - float(ra.Ratio)) * t + 0.5f;
                    (*gradient)[j].Ratio = uint8_t(ratio <= 0.0f ? 0 : ratio >= 255.0f ? 255 : unsigned(ratio));
                    (*gradient)[j].Color = GColor::Blend(ra.Color, rb.Color, t);
                }
                const float fb = b ? b->GetFocalRatio() : a->GetFocalRatio();
                gradient->SetFocalRatio(a->GetFocalRatio() + (fb - a->GetFocalRatio()) * t);
                pGradient = gradient;
            } else if (gradient) {
                gradient->Release();
            }
        }
    } else if (FillType & 0x40) {
        ImageHandle = start.ImageHandle;
    }
    FillMatrix.SetLerp(start.FillMatrix, end.FillMatrix, t);
}

// GMvLineStyle

GMemoryHeap* GMvLineStyle::ComplexFillHeap() const
{
    GMemoryHeap* heap = GMemoryHeap::GetAllocHeap(this);
    return heap ? heap : GMemory::pGlobalHeap;
}

GMvLineStyle::GMvLineStyle(const GMvLineStyle& other)
    : Width(other.Width), Color(other.Color), StyleFlags(other.StyleFlags), MiterFactor(other.MiterFactor)
{
    if (other.pComplexFill) pComplexFill = new (ComplexFillHeap()) GMvFillStyle(*other.pComplexFill);
}

GMvLineStyle& GMvLineStyle::operator=(const GMvLineStyle& other)
{
    if (this == &other) return *this;
    Width = other.Width;
    Color = other.Color;
    StyleFlags = other.StyleFlags;
    MiterFactor = other.MiterFactor;
    delete pComplexFill;
    pComplexFill = other.pComplexFill ? new (ComplexFillHeap()) GMvFillStyle(*other.pComplexFill) : nullptr;
    return *this;
}

GMvLineStyle::~GMvLineStyle()
{
    delete pComplexFill;
}

void GMvLineStyle::Apply(GRenderer* renderer) const
{
    if (renderer) renderer->LineStyleColor(Color);
}

void GMvLineStyle::Read(GMvStyleReader* reader, int tagType)
{
    GMvStream* in = reader->GetStream();
    Width = in->ReadU16();
    if (tagType != 83) {
        reader->ReadRgbaTag(&Color, tagType);
        return;
    }
    StyleFlags = in->ReadU16();
    if (StyleFlags & LineFlag_JoinMiter) MiterFactor = float(in->ReadU16()) / 256.0f;
    if (!(StyleFlags & LineFlag_HasFill)) {
        reader->ReadRgbaTag(&Color, tagType);
        return;
    }
    delete pComplexFill;
    pComplexFill = new (reader->GetDataHeap()) GMvFillStyle();
    GMvFillStyle scratch;
    GMvFillStyle* fill = pComplexFill ? pComplexFill : &scratch;
    fill->Read(reader, tagType);
    if (fill->IsSolidFill()) {
        Color = fill->GetColor();
    } else if (const GMvGradientData* gradient = fill->GetGradientData();
               gradient && gradient->HasRecords() && gradient->GetRecordCount() > 0) {
        Color = (*gradient)[0].Color;
    }
}

GMvFillStyle* GMvLineStyle::CreateComplexFill()
{
    if (!pComplexFill) pComplexFill = new (ComplexFillHeap()) GMvFillStyle();
    return pComplexFill;
}

void GMvLineStyle::SetComplexFill(const GMvFillStyle& fill)
{
    delete pComplexFill;
    pComplexFill = new (ComplexFillHeap()) GMvFillStyle(fill);
}
