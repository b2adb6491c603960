#pragma once

#include <cstdint>
#include <unordered_set>

#include "movieplayer/kernel/gcolor.h"
#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/loader/movie_data_def.h"
#include "movieplayer/renderer/renderer.h"
#include "movieplayer/style/gradient.h"

class GMvStream;
class GMvLoadProcess;
class GMvImageResource;
class GImageInfoBase;
struct GMvDisplayContext;

// SWF fill-style codes; every test is by bit: 0x10 gradient, 0x40 bitmap.
enum GMvFillType : uint8_t {
    Fill_Solid = 0x00,
    Fill_LinearGradient = 0x10,
    Fill_RadialGradient = 0x12,
    Fill_FocalPointGradient = 0x13,
    Fill_TiledSmoothImage = 0x40,
    Fill_ClippedSmoothImage = 0x41,
    Fill_TiledImage = 0x42,
    Fill_ClippedImage = 0x43,
};

// What reading styles needs of the load that reads them: its stream, its
// movie's resources and heap, and the per-file gradient numbering.
class GMvStyleReader {
public:
    virtual ~GMvStyleReader() {}
    virtual GMvStream* GetStream() = 0;
    virtual GMemoryHeap* GetDataHeap() = 0;
    // The next gradient resource id of the file, from 0x50000 in reading order.
    virtual uint32_t NextGradientId() = 0;
    // Whether the exporter wrote gradient images out as external images.
    virtual bool AreGradientImagesExported() = 0;
    virtual bool GetResourceHandle(GMvResourceHandle* handle, uint32_t id) = 0;
    virtual GMvResourceHandle AddDataResource(uint32_t id, const GMvResourceData& data) = 0;
    // Notes a repeating bitmap fill's handle when the load keeps that set.
    virtual void AddRepeatingBitmap(const GMvResourceHandle& handle) = 0;

    void ReadRgbaTag(GColor* color, int tagType);
};

// The reader over a load process. Gradients are numbered by the movie's load
// data, so every shape tag of a file may have a reader of its own.
class GMvLoadProcessStyleReader : public GMvStyleReader {
public:
    explicit GMvLoadProcessStyleReader(GMvLoadProcess* process,
                                       std::unordered_set<uintptr_t>* repeatingBitmaps = nullptr)
        : pProcess(process), pRepeatingBitmaps(repeatingBitmaps)
    {
    }
    GMvStream* GetStream() override;
    GMemoryHeap* GetDataHeap() override;
    uint32_t NextGradientId() override;
    bool AreGradientImagesExported() override;
    bool GetResourceHandle(GMvResourceHandle* handle, uint32_t id) override;
    GMvResourceHandle AddDataResource(uint32_t id, const GMvResourceData& data) override;
    void AddRepeatingBitmap(const GMvResourceHandle& handle) override;

private:
    GMvLoadProcess* pProcess;
    std::unordered_set<uintptr_t>* pRepeatingBitmaps;
    uint32_t GradientId = 0x50000;
};

// A solid colour, gradient or bitmap, placed by its fill matrix (bitmap
// pixels or the gradient square to shape twips).
class GMvFillStyle : public GNewOverrideBase<259> {
public:
    enum StyleFlags : uint8_t { FF_LinearRGB = 0x1, FF_HasAlpha = 0x2 };

    GMvFillStyle() = default;
    GMvFillStyle(const GMvFillStyle& other);
    GMvFillStyle& operator=(const GMvFillStyle& other);
    ~GMvFillStyle();

    // One FILLSTYLE record.
    void Read(GMvStyleReader* reader, int tagType);

    bool IsSolidFill() const { return FillType == 0; }
    bool IsGradientFill() const { return (FillType & 0x10) != 0; }
    bool IsImageFill() const { return (FillType & 0x40) != 0; }
    bool IsBitmapOrGradient() const { return (FillType & 0x50) != 0; }
    uint8_t GetFillType() const { return FillType; }
    uint8_t GetFlags() const { return Flags; }
    GColor GetColor() const { return Color; }
    void SetColor(GColor color) { Color = color; }
    GMvGradientData* GetGradientData() const { return IsGradientFill() ? pGradient : nullptr; }
    const GMatrix2D& GetFillMatrix() const { return FillMatrix; }
    void SetFillMatrix(const GMatrix2D& m) { FillMatrix = m; }
    void SetImageHandle(const GMvResourceHandle& handle) { ImageHandle = handle; }
    const GMvResourceHandle& GetImageHandle() const { return ImageHandle; }

    void SetFillType(uint8_t type);
    void SetGradientFill(uint8_t type, GMvGradientData* gradient, const GMatrix2D& matrix);
    void SetImageFill(uint8_t type, GMvImageResource* resource, const GMatrix2D& matrix);

    // The image info of a bitmap or gradient fill; null for others or when the
    // resource is missing.
    GImageInfoBase* GetImageInfo(const GMvDisplayContext& context) const;
    // False when the fill has no texture. A gradient image made here is kept
    // in the handle for later draws.
    bool GetFillTexture(GRenderer::FillTexture* fill, const GMvDisplayContext& context, float scale,
                        const GMatrix2D* matrix = nullptr) const;
    // Sets the renderer's fill; leaves it as it was when there is no texture.
    void Apply(const GMvDisplayContext& context, float scale, const GMatrix2D* matrix = nullptr) const;
    // The blend of two styles at t, for morphs. Gradients blend as many
    // records as the shorter one has.
    void SetLerp(const GMvFillStyle& start, const GMvFillStyle& end, float t);

private:
    GMvResource* ResolveImage(const GMvDisplayContext& context) const;

    uint8_t FillType = 0;
    uint8_t Flags = FF_HasAlpha;
    GColor Color;
    GMvGradientData* pGradient = nullptr;  // one reference while the type is a gradient
    mutable GMvResourceHandle ImageHandle;
    GMatrix2D FillMatrix;
};

// A stroke: width in twips, colour, LINESTYLE2 flags, and for gradient or
// bitmap strokes a fill of its own.
class GMvLineStyle : public GNewOverrideBase<259> {
public:
    enum LineStyle : uint16_t {
        LineFlag_PixelHinting = 0x0001,
        LineFlag_NoVScale = 0x0002,
        LineFlag_NoHScale = 0x0004,
        LineFlag_HasFill = 0x0008,
        LineFlag_JoinMask = 0x0030,
        LineFlag_JoinRound = 0x0000,
        LineFlag_JoinBevel = 0x0010,
        LineFlag_JoinMiter = 0x0020,
        LineFlag_StartCapMask = 0x00C0,
        LineFlag_EndCapMask = 0x0300,
        LineFlag_NoClose = 0x0400,
    };

    GMvLineStyle() = default;
    GMvLineStyle(const GMvLineStyle& other);
    GMvLineStyle& operator=(const GMvLineStyle& other);
    virtual ~GMvLineStyle();
    virtual void Apply(GRenderer* renderer) const;

    // One LINESTYLE (LINESTYLE2 for DefineShape4) record.
    void Read(GMvStyleReader* reader, int tagType);

    uint16_t GetWidth() const { return Width; }
    GColor GetColor() const { return Color; }
    uint16_t GetStyleFlags() const { return StyleFlags; }
    unsigned GetJoin() const { return (StyleFlags & LineFlag_JoinMask) >> 4; }
    float GetMiterFactor() const { return MiterFactor; }
    const GMvFillStyle* GetComplexFill() const { return pComplexFill; }

    GMvFillStyle* CreateComplexFill();
    void SetComplexFill(const GMvFillStyle& fill);
    // The heap that holds the style (a drawn shape's is its movie's), where
    // its own fill goes too; the global heap for a style in none.
    GMemoryHeap* ComplexFillHeap() const;

    uint16_t Width = 0;
    GColor Color;
    GMvFillStyle* pComplexFill = nullptr;
    uint16_t StyleFlags = 0;
    float MiterFactor = 1.0f;
};
