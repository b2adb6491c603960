#pragma once

#include <cstdint>

#include "movieplayer/kernel/gcolor.h"
#include "movieplayer/kernel/gimage.h"
#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/loader/movie_data_def.h"
#include "movieplayer/loader/resource.h"

class GMvStream;
class GMvResourceWeakLib;
class GMvImageCreator;
class GMvImageResource;
class GMvRenderConfig;
class GMvLog;

// How gradient images are sized (state type 22, a bind state); the game
// installs none, and then the size follows the gradient.
class GMvGradientParams : public GMvState {
public:
    static constexpr GMvState::StateType StateTypeNumber = GMvState_GradientParams;

    GMvGradientParams(unsigned radialImageSize = 0, bool adaptive = false)
        : GMvState(StateTypeNumber), RadialImageSize(radialImageSize), Adaptive(adaptive)
    {
    }

    unsigned RadialImageSize;  // 0: 64
    bool Adaptive;             // size from the gradient's steepest change
};

struct GMvGradientRecord {
    uint8_t Ratio;
    GColor Color;

    GMvGradientRecord() : Ratio(0) {}
    // Ratio byte, then RGB (alpha 255) up to tag 22, RGBA after.
    void Read(GMvStream* stream, int tagType);
};

// The records and kind of a gradient fill. Not changed once shared, so the
// hash and equality need no lock.
class GMvGradientData : public GRefCountBase<GMvGradientData, 258> {
public:
    enum { MaxRecords = 15 };

    GMvGradientData(uint8_t fillType, uint16_t recordCount, bool linearRGB);
    ~GMvGradientData() override;
    GMvGradientData(const GMvGradientData&) = delete;
    GMvGradientData& operator=(const GMvGradientData&) = delete;

    // False (nothing changed) when the new array cannot be had; added records
    // are left for the caller to fill.
    bool SetRecordCount(uint16_t count);
    // True when the records the count promises exist.
    bool HasRecords() const { return RecordCount == 0 || pRecords != nullptr; }

    uint16_t GetRecordCount() const { return RecordCount; }
    GMvGradientRecord& operator[](unsigned i) { return pRecords[i]; }
    const GMvGradientRecord& operator[](unsigned i) const { return pRecords[i]; }
    const GMvGradientRecord* GetRecords() const { return pRecords; }

    uint8_t GetFillType() const { return FillType; }
    bool IsLinearRGB() const { return LinearRGB != 0; }
    float GetFocalRatio() const { return FocalRatio; }
    void SetFocalRatio(float ratio) { FocalRatio = ratio; }

    // Fill type and records only: the linear-RGB flag and focal ratio differ
    // between gradients of one hash.
    uint32_t GetHashCode() const;
    bool operator==(const GMvGradientData& other) const;
    bool operator!=(const GMvGradientData& other) const { return !(*this == other); }

    GMvResourceKey CreateGradientKey();
    GMvResourceData CreateGradientResourceData();

    // The shared image resource of gradients equal to this one, made by the
    // first caller and waited for by the others; null on failure.
    GMvImageResource* CreateImageResource(GMvResourceWeakLib* lib, GMvGradientParams* params,
                                          GMvImageCreator* imageCreator, GMvRenderConfig* renderConfig, GMvLog* log,
                                          bool threadedLoading);
    // 256 x 1 (linear) or s x s (radial, focal) RGBA pixels; null for other
    // types or when the image cannot be allocated.
    GImage* CreateGradientImage(GMvGradientParams* params, GMemoryHeap* heap) const;
    unsigned ComputeRadialGradientImageSize(GMvGradientParams* params) const;

private:
    uint8_t LinearRGB;
    uint8_t FillType;
    uint16_t RecordCount = 0;
    GMvGradientRecord* pRecords = nullptr;
    float FocalRatio = 0.0f;
};

// 256 colours along a gradient.
struct GMvGradientRamp {
    GColor Ramp[256];

    // Gamma 1.0 interpolates the channels directly, any other value in
    // gamma-linearised 16-bit steps. No records count as one opaque black one.
    void Init(const GMvGradientRecord* records, unsigned count, float gamma);
};

// Distances from a focal point, scaled so that the circle of the radius lies
// at the radius along every ray.
struct GFocalRadialGradient {
    float Radius = 0, FocalX = 0, FocalY = 0, RadiusSquared = 0, Scale = 0;

    GFocalRadialGradient(float radius, float focalX, float focalY) : Radius(radius), FocalX(focalX), FocalY(focalY)
    {
        updateValues();
    }
    void updateValues();
    float Calculate(float x, float y) const;
};

// The one key interface of gradient images: the key data is the gradient.
class GMvGradientImageResourceKey : public GMvResourceKey::KeyInterface {
public:
    void AddRef(void* data) override;
    void Release(void* data) override;
    GMvResourceKey::KeyType GetKeyType(void* data) const override;
    uint32_t GetHashCode(void* data) const override;
    bool KeyEquals(void* data, const GMvResourceKey& other) const override;

    static GMvGradientImageResourceKey Instance;
};

// Makes a gradient's image resource when its movie is bound.
class GMvGradientImageResourceCreator : public GMvResourceData::DataInterface {
public:
    void AddRef(void* data) override;
    void Release(void* data) override;
    bool CreateResource(void* data, void* bindData, GMvLoadStates* loadStates, GMemoryHeap* heap) override;

    static GMvGradientImageResourceCreator Instance;
};
