#include "movieplayer/style/gradient.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "movieplayer/loader/binding.h"
#include "movieplayer/loader/image_resource.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/loader/stream.h"
#include "movieplayer/renderer/render_config.h"

GMvGradientImageResourceKey GMvGradientImageResourceKey::Instance;
GMvGradientImageResourceCreator GMvGradientImageResourceCreator::Instance;

namespace {

// On the gradient's own heap (a movie's, for gradients its scripts make).
GMvGradientRecord* AllocRecords(const void* owner, unsigned count)
{
    GMemoryHeap* heap = GMemoryHeap::GetAllocHeap(owner);
    if (!heap) heap = GMemory::pGlobalHeap;
    if (count == 0 || !heap) return nullptr;
    GAllocDebugInfo info{258};
    void* p = heap->Alloc(unsigned(count * sizeof(GMvGradientRecord)), &info);
    if (!p) return nullptr;
    auto* records = static_cast<GMvGradientRecord*>(p);
    for (unsigned i = 0; i < count; ++i) new (records + i) GMvGradientRecord();
    return records;
}

}  // namespace

// GMvGradientRecord

void GMvGradientRecord::Read(GMvStream* stream, int tagType)
{
    Ratio = stream->ReadU8();
    if (tagType <= 22)
        stream->ReadRgb(&Color);
    else
        stream->ReadRgba(&Color);
}

// GMvGradientData

GMvGradientData::GMvGradientData(uint8_t fillType, uint16_t recordCount, bool linearRGB)
    : LinearRGB(linearRGB ? 1 : 0), FillType(fillType)
{
    // Without its array the count stays, so HasRecords tells the failure.
    pRecords = AllocRecords(this, recordCount);
    RecordCount = recordCount;
}

GMvGradientData::~GMvGradientData()
{
    if (pRecords) GMemoryHeap::Free(pRecords);
}

bool GMvGradientData::SetRecordCount(uint16_t count)
{
    if (count == RecordCount && HasRecords()) return true;
    GMvGradientRecord* records = nullptr;
    if (count) {
        records = AllocRecords(this, count);
        if (!records) return false;
        const unsigned keep = pRecords ? std::min<unsigned>(RecordCount, count) : 0;
        for (unsigned i = 0; i < keep; ++i) records[i] = pRecords[i];
    }
    if (pRecords) GMemoryHeap::Free(pRecords);
    pRecords = records;
    RecordCount = count;
    return true;
}

uint32_t GMvGradientData::GetHashCode() const
{
    uint32_t h = FillType;
    if (!pRecords) return h;
    for (unsigned i = 0; i < RecordCount; ++i) {
        const uint32_t c = pRecords[i].Color.Raw;
        h ^= c ^ (c >> 16) ^ pRecords[i].Ratio;
    }
    return h;
}

bool GMvGradientData::operator==(const GMvGradientData& other) const
{
    if (FillType != other.FillType || RecordCount != other.RecordCount || FocalRatio != other.FocalRatio ||
        LinearRGB != other.LinearRGB || HasRecords() != other.HasRecords())
        return false;
    if (!pRecords || !other.pRecords) return pRecords == other.pRecords;
    for (unsigned i = 0; i < RecordCount; ++i)
        if (pRecords[i].Ratio != other.pRecords[i].Ratio || pRecords[i].Color.Raw != other.pRecords[i].Color.Raw)
            return false;
    return true;
}

GMvResourceKey GMvGradientData::CreateGradientKey()
{
    return GMvResourceKey(&GMvGradientImageResourceKey::Instance, this);
}

GMvResourceData GMvGradientData::CreateGradientResourceData()
{
    return GMvResourceData(&GMvGradientImageResourceCreator::Instance, this);
}

unsigned GMvGradientData::ComputeRadialGradientImageSize(GMvGradientParams* params) const
{
    static const unsigned Sizes[18] = {16,  16,  32,  32,  64,  64,  64,  128, 128,
                                       128, 128, 128, 128, 256, 256, 256, 256, 256};
    if (params && !params->Adaptive) return params->RadialImageSize ? params->RadialImageSize : 64;
    if (RecordCount < 2 || !pRecords) return 64;

    float slope = 0.0f;
    for (unsigned i = 0; i + 1 < RecordCount; ++i) {
        const GMvGradientRecord& a = pRecords[i];
        const GMvGradientRecord& b = pRecords[i + 1];
        if (b.Ratio <= a.Ratio) continue;
        const float run = float(b.Ratio - a.Ratio);
        const int deltas[4] = {
            int(a.Color.GetRed()) - int(b.Color.GetRed()), int(a.Color.GetGreen()) - int(b.Color.GetGreen()),
            int(a.Color.GetBlue()) - int(b.Color.GetBlue()), int(a.Color.GetAlpha()) - int(b.Color.GetAlpha())};
        for (int d : deltas) slope = std::max(slope, float(std::abs(d)) / run);
    }
    if (slope == 0.0f) return 64;
    if (LinearRGB) slope *= 1.5f;
    const float focal = std::fabs(FocalRatio);
    if (FillType == 0x13 && focal > 0.5f) slope /= (1.01f - focal);
    unsigned k = unsigned(std::sqrt((std::max(slope, 0.0f) + 0.18f) * 5.0f));
    return Sizes[std::min(k, 17u)];
}

GImage* GMvGradientData::CreateGradientImage(GMvGradientParams* params, GMemoryHeap* heap) const
{
    if (FillType != 0x10 && FillType != 0x12 && FillType != 0x13) return nullptr;
    GMvGradientRamp ramp;
    ramp.Init(pRecords, pRecords ? RecordCount : 0, LinearRGB ? 2.17f : 1.0f);

    auto put = [](uint8_t* p, GColor c) {
        p[0] = uint8_t(c.GetRed());
        p[1] = uint8_t(c.GetGreen());
        p[2] = uint8_t(c.GetBlue());
        p[3] = uint8_t(c.GetAlpha());
    };

    if (FillType == 0x10) {
        GImage* image = GImage::CreateImage(GImageBase::Image_RGBA_8888, 256, 1, heap);
        if (!image) return nullptr;
        uint8_t* row = image->GetScanline(0);
        for (unsigned i = 0; i < 256; ++i) put(row + i * 4, ramp.Ramp[i]);
        return image;
    }

    const unsigned size = ComputeRadialGradientImageSize(params);
    GImage* image = GImage::CreateImage(GImageBase::Image_RGBA_8888, size, size, heap);
    if (!image) return nullptr;
    const float c = float(size) * 0.5f;
    const float r = c - 1.0f;
    const GFocalRadialGradient focal(r, r * FocalRatio, 0.0f);
    auto index = [](float t, float radius) -> unsigned {
        const float v = std::floor(256.0f * t / radius + 0.5f);
        if (!(v < 255.0f)) return 255;  // also NaN from a degenerate radius
        return v <= 0.0f ? 0u : unsigned(v);
    };
    for (unsigned y = 0; y < size; ++y) {
        uint8_t* row = image->GetScanline(y);
        for (unsigned x = 0; x < size; ++x) {
            unsigned entry = 255;
            if (x >= 1 && y >= 1 && x + 2 <= size && y + 2 <= size) {
                const float dx = float(x) - c + 0.5f;
                const float dy = float(y) - c + 0.5f;
                const float t = FillType == 0x12 ? std::sqrt(dx * dx + dy * dy) : focal.Calculate(dx, dy);
                entry = index(t, r);
            }
            put(row + x * 4, ramp.Ramp[entry]);
        }
    }
    return image;
}

GMvImageResource* GMvGradientData::CreateImageResource(GMvResourceWeakLib* lib, GMvGradientParams* params,
                                                       GMvImageCreator* imageCreator, GMvRenderConfig* renderConfig,
                                                       GMvLog* log, bool threadedLoading)
{
    if (!lib) return nullptr;
    const GMvResourceKey key = CreateGradientKey();
    GMvResourceLib::BindHandle handle;
    switch (lib->BindResourceKey(&handle, key)) {
        case GMvResourceLib::BindHandle::RS_Available: {
            GMvResource* resource = handle.GetResource();
            resource->AddRef();
            return static_cast<GMvImageResource*>(resource);
        }
        case GMvResourceLib::BindHandle::RS_WaitingResolve:
            return static_cast<GMvImageResource*>(handle.WaitForResolve());
        case GMvResourceLib::BindHandle::RS_NeedsResolve:
            break;
        default:
            return nullptr;
    }

    GMemoryHeap* heap = lib->GetImageHeap() ? lib->GetImageHeap() : GMemory::pGlobalHeap;
    GPtr<GImage> image = GPtr<GImage>::Adopt(CreateGradientImage(params, heap));
    if (!image) {
        handle.GetResourceSlot()->CancelResolve("Failed to create gradient");
        return nullptr;
    }
    GPtr<GImageInfoBase> imageInfo;
    if (imageCreator) {
        GMvImageCreateInfo info;
        info.Kind = GMvImageCreateInfo::Create_Image;
        info.ResourceUse = 2;
        info.pImage = image.GetPtr();
        info.pRenderConfig = renderConfig;
        info.pLog = log;
        info.pHeap = heap;
        info.Threaded = threadedLoading;
        imageInfo = GPtr<GImageInfoBase>::Adopt(imageCreator->CreateImage(info));
    }
    auto* resource = new (heap) GMvImageResource(imageInfo.GetPtr(), key, 2);
    if (!resource) {
        handle.GetResourceSlot()->CancelResolve("Failed to create gradient");
        return nullptr;
    }
    handle.GetResourceSlot()->Resolve(resource);
    return resource;
}

// GMvGradientRamp

void GMvGradientRamp::Init(const GMvGradientRecord* records, unsigned count, float gamma)
{
    static const GMvGradientRecord* const Black = [] {
        static GMvGradientRecord r;
        r.Color = GColor(0xFF000000u);
        return &r;
    }();
    if (!records || count == 0) records = Black, count = 1;
    if (count == 1) {
        for (GColor& c : Ramp) c = records[0].Color;
        return;
    }

    const bool plain = gamma == 1.0f;
    uint16_t L[256];
    for (unsigned i = 0; i < 256; ++i)
        L[i] = plain ? uint16_t(i * 257) : uint16_t(std::pow(double(i) / 255.0, double(gamma)) * 65535.0 + 0.5);
    const double inverseGamma = 1.0 / double(gamma);

    unsigned start = records[0].Ratio;
    for (unsigned i = 0; i < start; ++i) Ramp[i] = records[0].Color;
    GColor last = records[0].Color;

    for (unsigned r = 1; r < count; ++r) {
        const GColor p = records[r - 1].Color;
        const GColor n = records[r].Color;
        const unsigned end = std::max<unsigned>(records[r].Ratio, start);
        const int len = int(end - start);
        if (len == 0) continue;
        const unsigned pc[3] = {p.GetRed(), p.GetGreen(), p.GetBlue()};
        const unsigned nc[3] = {n.GetRed(), n.GetGreen(), n.GetBlue()};
        for (int j = 0; j < len; ++j) {
            const int k = j + 1;
            const int alpha = int(p.GetAlpha()) + (int(n.GetAlpha()) - int(p.GetAlpha())) * 257 * k / (len * 257);
            unsigned ch[3];
            for (int c = 0; c < 3; ++c) {
                const int lp = L[pc[c]];
                const int ln = L[nc[c]];
                if (plain) {
                    ch[c] = unsigned(int(pc[c]) + (ln - lp) * k / (len * 257));
                } else {
                    const unsigned v = unsigned(lp + (ln - lp) * k / len) & 0xFFFFu;
                    ch[c] = unsigned(std::pow(double(v) / 65535.0, inverseGamma) * 255.0 + 0.5);
                }
            }
            last = GColor(ch[0], ch[1], ch[2], unsigned(alpha));
            Ramp[start + unsigned(j)] = last;
        }
        start = end;
    }
    for (unsigned i = start; i < 256; ++i) Ramp[i] = last;
}

// GFocalRadialGradient

void GFocalRadialGradient::updateValues()
{
    RadiusSquared = Radius * Radius;
    float d = RadiusSquared - (FocalX * FocalX + FocalY * FocalY);
    if (d == 0.0f) {
        // On the circle every ray would end at the focal point itself.
        if (FocalX != 0.0f) FocalX += FocalX > 0.0f ? -1.0f : 1.0f;
        if (FocalY != 0.0f) FocalY += FocalY > 0.0f ? -1.0f : 1.0f;
        d = RadiusSquared - (FocalX * FocalX + FocalY * FocalY);
    }
    Scale = Radius / d;
}

float GFocalRadialGradient::Calculate(float x, float y) const
{
    const float dx = x - FocalX;
    const float dy = y - FocalY;
    const float cross = dx * FocalY - dy * FocalX;
    const float root = std::sqrt(std::fabs((dx * dx + dy * dy) * RadiusSquared - cross * cross));
    return (root + FocalX * dx + FocalY * dy) * Scale;
}

// GMvGradientImageResourceKey

void GMvGradientImageResourceKey::AddRef(void* data)
{
    static_cast<GMvGradientData*>(data)->AddRef();
}
void GMvGradientImageResourceKey::Release(void* data)
{
    static_cast<GMvGradientData*>(data)->Release();
}

GMvResourceKey::KeyType GMvGradientImageResourceKey::GetKeyType(void*) const
{
    return GMvResourceKey::Key_GradientImage;
}

uint32_t GMvGradientImageResourceKey::GetHashCode(void* data) const
{
    return static_cast<const GMvGradientData*>(data)->GetHashCode();
}

bool GMvGradientImageResourceKey::KeyEquals(void* data, const GMvResourceKey& other) const
{
    return other.GetKeyInterface() == this &&
           *static_cast<const GMvGradientData*>(data) == *static_cast<const GMvGradientData*>(other.GetKeyData());
}

// GMvGradientImageResourceCreator

void GMvGradientImageResourceCreator::AddRef(void* data)
{
    static_cast<GMvGradientData*>(data)->AddRef();
}
void GMvGradientImageResourceCreator::Release(void* data)
{
    static_cast<GMvGradientData*>(data)->Release();
}

bool GMvGradientImageResourceCreator::CreateResource(void* data, void* bindData, GMvLoadStates* loadStates,
                                                     GMemoryHeap*)
{
    if (!data || !bindData || !loadStates) return false;
    auto* gradient = static_cast<GMvGradientData*>(data);
    GMvMovieDefBindStates* bindStates = loadStates->GetBindStates();
    GMvGradientParams* params = nullptr;
    GMvImageCreator* imageCreator = nullptr;
    if (bindStates) {
        GMvState* state = bindStates->GetGradientParams();
        if (state && state->GetStateType() == GMvGradientParams::StateTypeNumber)
            params = static_cast<GMvGradientParams*>(state);
        imageCreator = bindStates->GetImageCreator();
    }
    GMvRenderConfig* renderConfig = nullptr;
    if (GMvState* state = loadStates->pRenderConfig.GetPtr();
        state && state->GetStateType() == GMvRenderConfig::StateTypeNumber)
        renderConfig = static_cast<GMvRenderConfig*>(state);
    GMvImageResource* resource =
        gradient->CreateImageResource(loadStates->GetWeakLib(), params, imageCreator, renderConfig,
                                      loadStates->GetLog(), loadStates->IsThreadedLoading());
    auto* out = static_cast<GMvResourceBindData*>(bindData);
    out->pResource = GPtr<GMvResource>::Adopt(resource);
    return resource != nullptr;
}
