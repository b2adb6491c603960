#pragma once

#include <cstdint>

#include "movieplayer/renderer/renderer.h"

class GMemoryHeap;

// The renderer's vertex layouts: packed, little-endian, handed to it as is.
struct GMvVertexXY16i {
    int16_t x, y;
};
struct GMvVertexXY32f {
    float x, y;
};
struct GMvVertexXY16iC32 {
    int16_t x, y;
    uint32_t color;
};
struct GMvVertexXY16iCF32 {
    int16_t x, y;
    uint32_t color;
    uint32_t factor;
};
static_assert(sizeof(GMvVertexXY16i) == 4 && sizeof(GMvVertexXY32f) == 8 && sizeof(GMvVertexXY16iC32) == 8 &&
                  sizeof(GMvVertexXY16iCF32) == 12,
              "vertex strides the renderer reads");

using GMvVertexType = void;

// Writes and reads one vertex without knowing its format. The base serves
// format none: writes do nothing, reads give 0.
class GMvVertexInterface {
public:
    virtual ~GMvVertexInterface() = default;
    virtual void InitVertex(GMvVertexType*, float, float, unsigned) const {}
    virtual void SetXY(GMvVertexType*, float, float) const {}
    virtual void GetXY(const GMvVertexType*, float* x, float* y) const
    {
        *x = 0;
        *y = 0;
    }
    virtual void SetColor(GMvVertexType*, unsigned) const {}
    virtual void SetFactor(GMvVertexType*, unsigned) const {}
    virtual unsigned GetColor(const GMvVertexType*) const { return 0; }
    virtual unsigned GetFactor(const GMvVertexType*) const { return 0; }

    // Float to 16 bits: truncated toward zero and clamped to the 16-bit range
    // (NaN gives 0), so a stray coordinate never wraps around.
    static int16_t ToInt16(float v);
};

class GMvVertexInterface_XY16i : public GMvVertexInterface {
public:
    void InitVertex(GMvVertexType* v, float x, float y, unsigned) const override;
    void SetXY(GMvVertexType* v, float x, float y) const override;
    void GetXY(const GMvVertexType* v, float* x, float* y) const override;
};

class GMvVertexInterface_XY32f : public GMvVertexInterface {
public:
    void InitVertex(GMvVertexType* v, float x, float y, unsigned) const override;
    void SetXY(GMvVertexType* v, float x, float y) const override;
    void GetXY(const GMvVertexType* v, float* x, float* y) const override;
};

class GMvVertexInterface_XY16iC32 : public GMvVertexInterface {
public:
    void InitVertex(GMvVertexType* v, float x, float y, unsigned color) const override;
    void SetXY(GMvVertexType* v, float x, float y) const override;
    void GetXY(const GMvVertexType* v, float* x, float* y) const override;
    void SetColor(GMvVertexType* v, unsigned color) const override;
    unsigned GetColor(const GMvVertexType* v) const override;
};

class GMvVertexInterface_XY16iCF32 : public GMvVertexInterface {
public:
    void InitVertex(GMvVertexType* v, float x, float y, unsigned color) const override;
    void SetXY(GMvVertexType* v, float x, float y) const override;
    void GetXY(const GMvVertexType* v, float* x, float* y) const override;
    void SetColor(GMvVertexType* v, unsigned color) const override;
    unsigned GetColor(const GMvVertexType* v) const override;
    void SetFactor(GMvVertexType* v, unsigned factor) const override;
    unsigned GetFactor(const GMvVertexType* v) const override;
};

struct GMvVertexFormatDesc {
    GRenderer::VertexFormat Format;
    unsigned Size;
    const GMvVertexInterface* pInterface;
};

// One vertex of an array and the accessor for its format; a null vertex with
// the base accessor when nothing could be appended.
struct GMvVertexRef {
    GMvVertexType* pVertex;
    const GMvVertexInterface* pInterface;

    void InitVertex(float x, float y, unsigned color) const { pInterface->InitVertex(pVertex, x, y, color); }
    void SetXY(float x, float y) const { pInterface->SetXY(pVertex, x, y); }
    void GetXY(float* x, float* y) const { pInterface->GetXY(pVertex, x, y); }
    void SetColor(unsigned c) const { pInterface->SetColor(pVertex, c); }
    void SetFactor(unsigned f) const { pInterface->SetFactor(pVertex, f); }
    unsigned GetColor() const { return pInterface->GetColor(pVertex); }
    unsigned GetFactor() const { return pInterface->GetFactor(pVertex); }
};

// A growable buffer of vertices in one renderer format.
class GMvVertexArray {
public:
    explicit GMvVertexArray(GMemoryHeap* heap = nullptr, GRenderer::VertexFormat format = GRenderer::Vertex_None,
                            unsigned count = 0);
    GMvVertexArray(GMemoryHeap* heap, const GMvVertexArray& other);
    GMvVertexArray(const GMvVertexArray&) = delete;
    ~GMvVertexArray();
    GMvVertexArray& operator=(const GMvVertexArray& other);

    static const GMvVertexFormatDesc* GetFormatDesc(int format);

    // False, and nothing changed, while vertices are held or for format none.
    bool SetFormat(int format);
    void Reserve(unsigned count, bool exact = false);
    void Resize(unsigned count);
    void Clear();
    GMvVertexRef AppendVertex();
    void AppendVertices(const GMvVertexArray& other);
    void ApplyToRenderer(GRenderer* renderer, GRenderer::CacheProvider* cache) const;

    unsigned GetSize() const { return Size; }
    unsigned GetCapacity() const { return Capacity; }
    GRenderer::VertexFormat GetFormat() const { return pFormat->Format; }
    unsigned GetVertexSize() const { return pFormat->Size; }
    const GMvVertexInterface* GetInterface() const { return pFormat->pInterface; }
    const uint8_t* GetData() const { return pData; }
    GMvVertexType* GetVertex(unsigned i) { return i < Size ? pData + size_t(i) * pFormat->Size : nullptr; }
    GMvVertexRef GetVertexRef(unsigned i) { return {GetVertex(i), i < Size ? GetInterface() : GetNullInterface()}; }
    static const GMvVertexInterface* GetNullInterface();

private:
    bool reallocate(unsigned count);

    unsigned Size = 0;
    unsigned Capacity = 0;
    uint8_t* pData = nullptr;
    const GMvVertexFormatDesc* pFormat;
    GMemoryHeap* pHeap;
};
