#pragma once

#include <atomic>
#include <cstdint>

#include "movieplayer/kernel/containers.h"
#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/loader/character_def.h"
#include "movieplayer/shape/style_array.h"
#include "movieplayer/shape/swf_path_data.h"
#include "movieplayer/style/fill_style.h"
#include "movieplayer/style/mesh_cache.h"
#include "movieplayer/vector/path_data.h"

class GCompoundShape;
class GMvCharacter;
class GMvMeshSet;
class GMvScale9GridInfo;
class GMvStyleReader;
class GMvImageResource;
class GMvRenderConfig;
struct GMvDisplayContext;
struct GMvDisplayParams;

// On the heap of the shape that holds them: a movie's drawn styles count
// against its memory limit.
using GMvFillStyleArray = GMvStyleArray<GMvFillStyle>;
using GMvLineStyleArray = GMvStyleArray<GMvLineStyle>;

// The geometry of a vector drawing: paths with fill and line style indices,
// bounds and identity. Concrete classes keep their paths either packed (made
// at run time) or as the records of a movie tag.
class GMvShapeBase : public GNewOverrideBase<258>, public GMvMeshCacheShape {
public:
    enum FlagBits : uint8_t {
        Flags_ComplexFill = 0x01,
        Flags_Sfactor20 = 0x02,
        Flags_ImageShape = 0x04,
        Flags_NonZeroFill = 0x08,
        Flags_ValidBounds = 0x10,
        Flags_StylesSupport = 0x40,
        Flags_S9GSupport = 0x80,
    };
    enum PathDataType { PathData_Swf = 0, PathData_Packed = 1 };

    // Walks any shape's paths the same way whatever its storage.
    class PathsIterator : public GRefCountBaseNTS<PathsIterator, 258> {
    public:
        enum State { State_PathStart = 0, State_PathEnd = 2, State_Edge = 3, State_End = 4 };
        struct StateInfo {
            unsigned St = State_End;
            // Path start.
            float StartX = 0, StartY = 0;
            unsigned Fill0 = 0, Fill1 = 0, Line = 0;
            // Edge.
            float Cx = 0, Cy = 0, Ax = 0, Ay = 0;
            bool Curve = false;
        };
        virtual ~PathsIterator() {}
        // Copies the current state, then advances; false once the copied
        // state is the end.
        virtual bool GetNext(StateInfo* info) = 0;
    };

    GMvShapeBase() = default;
    GMvShapeBase(const GMvShapeBase&) = delete;
    GMvShapeBase& operator=(const GMvShapeBase&) = delete;
    virtual ~GMvShapeBase();

    void AddRef() { RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    int GetRefCount() const { return RefCount.load(std::memory_order_relaxed); }

    const GRect<float>& GetBounds() const { return Bounds; }
    void SetBounds(const GRect<float>& r) { Bounds = r, Flags |= Flags_ValidBounds; }
    uint8_t GetFlags() const { return Flags; }
    void SetFlags(uint8_t flags) { Flags = flags; }
    bool HasValidBounds() const { return (Flags & Flags_ValidBounds) != 0; }
    bool HasStyles() const { return (Flags & Flags_StylesSupport) != 0; }
    bool IsNonZeroFill() const { return (Flags & Flags_NonZeroFill) != 0; }
    uint8_t GlyphParam = 0;

    virtual GRect<float> GetRectBoundsLocal() const { return Bounds; }
    virtual void SetRectBoundsLocal(const GRect<float>&) {}
    // Whether the point (shape coordinates) hits the shape; character may be null.
    virtual bool DefPointTestLocal(const GPoint<float>& p, bool testShape, const GMvCharacter* character) const = 0;
    virtual void ComputeBound(GRect<float>* rect) const = 0;
    // Feeds every path (markers and new-styles records skipped) to the shape.
    virtual void MakeCompoundShape(GCompoundShape* shape, float tolerance) const = 0;
    virtual uint32_t ComputeGeometryHash() const = 0;
    virtual bool IsEqualGeometry(const GMvShapeBase& other) const = 0;
    virtual GMvStyleView<GMvFillStyle> GetFillStyles() const { return {}; }
    virtual GMvStyleView<GMvLineStyle> GetLineStyles() const { return {}; }
    void GetFillAndLineStyles(GMvDisplayParams* params) const;
    virtual void SetMaxStrokeExtent(float) {}
    virtual float GetMaxStrokeExtent() const { return 100.0f; }
    virtual const void* GetPathData() const = 0;
    virtual PathDataType GetPathDataType() const = 0;
    virtual void GetShapeAndPathCounts(unsigned* shapes, unsigned* paths) const = 0;
    virtual PathsIterator* GetPathsIterator() const = 0;

    // Display: looks the mesh set for the display up in the mesh cache or
    // tessellates one. The character may be null.
    void Display(GMvDisplayContext& context, const GMvCharacter* character) const;
    void Display(GMvDisplayParams& params, bool noEdgeAA, const GMvCharacter* character) const;
    // Fills the set for one display; the grid, when given, is not yet computed.
    virtual void Tessellate(GMvMeshSet* set, float curveTolerance, GMvDisplayContext& context,
                            GMvScale9GridInfo* grid) const = 0;
    // Builds the shape's own mesh set once, for displays without a grid.
    virtual void PreTessellate(float scale, const GMvRenderConfig& config) = 0;
    const GMvMeshSet* GetPreTessellatedMeshSet() const { return pPreTessMesh; }
    // One group of paths into the set.
    void AddShapeToMesh(GMvMeshSet* set, GCompoundShape& shape, GMvDisplayContext& context,
                        GMvScale9GridInfo* grid) const;
    int GetTexture9GridStyle(const GCompoundShape& shape) const;
    static void ApplyScale9Grid(GCompoundShape& shape, const GMvScale9GridInfo& grid);
    // Drops the cached mesh sets (to the cache's kill list) and the
    // pre-tessellated set.
    void ResetCache();

    // Mesh keys of displays without a grid: flags, scale band, tolerance band.
    static constexpr unsigned ShapeKeySize = 3;
    static void MakeShapeKey(uint8_t flags, float scale, bool edgeAA, float curveErrorPixels, uint8_t (&key)[3]);

protected:
    template <class Cursor>
    void TessellateImpl(GMvMeshSet* set, float curveTolerance, GMvDisplayContext& context, GMvScale9GridInfo* grid,
                        float strokeExtent) const;
    template <class Cursor>
    void PreTessellateImpl(float scale, const GMvRenderConfig& config, float strokeExtent);

    GRect<float> Bounds;
    std::atomic<int> RefCount{1};
    GMvMeshSet* pPreTessMesh = nullptr;
    uint8_t Flags = 0;
};

// Packed paths in an allocator of its own (glyph outlines).
class GMvShapeNoStyles : public GMvShapeBase {
public:
    explicit GMvShapeNoStyles(uint16_t pageSize = GMvPathAllocator::DefaultPageSize);
    ~GMvShapeNoStyles() override;

    GMvPathAllocator* GetAllocator() { return &Allocator; }
    GMvPathData::PathsInfo* GetPathsInfo() { return &PathsInfo; }
    const GMvPathData::PathsInfo& GetPathsInfoConst() const { return PathsInfo; }

    void ComputeBound(GRect<float>* rect) const override;
    void MakeCompoundShape(GCompoundShape* shape, float tolerance) const override;
    uint32_t ComputeGeometryHash() const override;
    bool IsEqualGeometry(const GMvShapeBase& other) const override;
    const void* GetPathData() const override { return &PathsInfo; }
    PathDataType GetPathDataType() const override { return PathData_Packed; }
    void GetShapeAndPathCounts(unsigned* shapes, unsigned* paths) const override;
    PathsIterator* GetPathsIterator() const override;
    bool DefPointTestLocal(const GPoint<float>& p, bool testShape, const GMvCharacter* character) const override;
    void Tessellate(GMvMeshSet* set, float curveTolerance, GMvDisplayContext& context,
                    GMvScale9GridInfo* grid) const override;
    void PreTessellate(float scale, const GMvRenderConfig& config) override;

protected:
    GMvPathAllocator Allocator;
    GMvPathData::PathsInfo PathsInfo;
};

// Packed paths with growable style arrays (drawn and image shapes).
class GMvShapeWithStyles : public GMvShapeNoStyles {
public:
    GMvShapeWithStyles();
    ~GMvShapeWithStyles() override;

    GRect<float> GetRectBoundsLocal() const override { return RectBounds; }
    void SetRectBoundsLocal(const GRect<float>& r) override { RectBounds = r; }
    GMvStyleView<GMvFillStyle> GetFillStyles() const override { return FillStyles.GetView(); }
    GMvStyleView<GMvLineStyle> GetLineStyles() const override { return LineStyles.GetView(); }
    void SetMaxStrokeExtent(float e) override { MaxStrokeExtent = e; }
    float GetMaxStrokeExtent() const override { return MaxStrokeExtent; }

    GMvFillStyleArray& GetFillStyleArray() { return FillStyles; }
    GMvLineStyleArray& GetLineStyleArray() { return LineStyles; }
    GMvPathAllocator* GetImageAllocator() { return &ImageAllocator; }
    // Makes the shape the image's rectangle (twips) filled with the image.
    void SetToImage(GMvImageResource* image, bool bilinear);

protected:
    GMvPathAllocator ImageAllocator;
    GMvFillStyleArray FillStyles;
    GMvLineStyleArray LineStyles;
    float MaxStrokeExtent = 100.0f;
    GRect<float> RectBounds;
};

// The records of a movie tag in one block (glyphs of font tags, morph edges).
class GMvConstShapeNoStyles : public GMvShapeBase {
public:
    GMvConstShapeNoStyles() = default;
    ~GMvConstShapeNoStyles() override;

    // Reads length bytes of shape data from the reader's stream into a block
    // from the allocator. With styles, the bounds and the first style group
    // come first, into the arrays. False when the shape was corrupt: it is
    // then empty and the stream has moved past what was read.
    bool Read(GMvStyleReader* reader, int tagCode, unsigned length, bool withStyles, GMvFillStyleArray* fills,
              GMvLineStyleArray* lines, GMvPathAllocator* allocator);
    bool Read(GMvStyleReader* reader, int tagCode, unsigned length, bool withStyles, GMvPathAllocator* allocator)
    {
        return Read(reader, tagCode, length, withStyles, nullptr, nullptr, allocator);
    }

    const uint8_t* GetSwfPathData() const { return pPaths; }

    void ComputeBound(GRect<float>* rect) const override;
    void MakeCompoundShape(GCompoundShape* shape, float tolerance) const override;
    // The bytes of the block (seed 0).
    uint32_t ComputeGeometryHash() const override;
    // The geometric walk, whatever the storage.
    uint32_t ComputeGeometryHashByWalk() const;
    bool IsEqualGeometry(const GMvShapeBase& other) const override;
    const void* GetPathData() const override { return pPaths; }
    PathDataType GetPathDataType() const override { return PathData_Swf; }
    void GetShapeAndPathCounts(unsigned* shapes, unsigned* paths) const override;
    PathsIterator* GetPathsIterator() const override;
    bool DefPointTestLocal(const GPoint<float>& p, bool testShape, const GMvCharacter* character) const override;
    void Tessellate(GMvMeshSet* set, float curveTolerance, GMvDisplayContext& context,
                    GMvScale9GridInfo* grid) const override;
    void PreTessellate(float scale, const GMvRenderConfig& config) override;

protected:
    // The reader behind Read, for any style array type with GetSize, Resize
    // and indexing.
    template <class FillArray, class LineArray>
    bool readRecords(GMvStyleReader* reader, int tagCode, unsigned length, bool withStyles, FillArray* fills,
                     LineArray* lines, GMvPathAllocator* allocator);

    const uint8_t* pPaths = nullptr;
};

// A DefineShape: the tag's records and its fixed style arrays.
class GMvConstShapeWithStyles : public GMvConstShapeNoStyles {
public:
    GMvConstShapeWithStyles();
    ~GMvConstShapeWithStyles() override;

    bool Read(GMvStyleReader* reader, int tagCode, unsigned length, bool withStyles, GMvPathAllocator* allocator);

    GRect<float> GetRectBoundsLocal() const override { return RectBounds; }
    void SetRectBoundsLocal(const GRect<float>& r) override { RectBounds = r; }
    GMvStyleView<GMvFillStyle> GetFillStyles() const override { return {pFillStyles, FillStylesNum}; }
    GMvStyleView<GMvLineStyle> GetLineStyles() const override { return {pLineStyles, LineStylesNum}; }
    void SetMaxStrokeExtent(float e) override { MaxStrokeExtent = e; }
    float GetMaxStrokeExtent() const override { return MaxStrokeExtent; }

private:
    void freeStyles();

    GMvFillStyle* pFillStyles = nullptr;
    GMvLineStyle* pLineStyles = nullptr;
    unsigned FillStylesNum = 0;
    unsigned LineStylesNum = 0;
    float MaxStrokeExtent = 100.0f;
    GRect<float> RectBounds;
};

// Style arrays of shape tags. Each answers the stream position where the
// first style record starts. The array may be null (style-less shapes): the
// records are then not read.
int GMv_ReadFillStyles(GMvFillStyleArray* array, GMvStyleReader* reader, int tagCode);
int GMv_ReadLineStyles(GMvLineStyleArray* array, GMvStyleReader* reader, int tagCode);

// Hash of a byte range, last byte first: h = (h * 33) ^ byte.
uint32_t GMv_ComputeBernsteinHash(const void* data, size_t size, uint32_t seed);

namespace GMath2D {
struct QuadCoordType {
    float x1, y1, cx, cy, x2, y2;
};
// Does the horizontal ray to the left of (px, py) cross the quadratic curve
// an odd number of times.
bool CheckCurveIntersection(float x1, float y1, float cx, float cy, float x2, float y2, float px, float py);
void SubdivideQuadCurve(float x1, float y1, float cx, float cy, float x2, float y2, float t, QuadCoordType* first,
                        QuadCoordType* second);
}  // namespace GMath2D

// A shape in a movie's dictionary.
class GMvShapeBaseCharacterDef : public GMvCharacterDef {
public:
    unsigned GetResourceTypeCode() const override { return MakeTypeCode(RT_ShapeDef); }
    bool DefPointTestLocal(float x, float y, bool testShape) const override
    {
        return GetShape().DefPointTestLocal(GPoint<float>(x, y), testShape, nullptr);
    }
    bool DefPointTestLocal(const GPoint<float>& p, bool testShape, const GMvCharacter* character) const
    {
        return GetShape().DefPointTestLocal(p, testShape, character);
    }
    GRect<float> GetBoundsLocal() const override { return GetShape().GetBounds(); }
    GRect<float> GetRectBoundsLocal() const override { return GetShape().GetRectBoundsLocal(); }
    void SetRectBoundsLocal(const GRect<float>& r) { GetShape().SetRectBoundsLocal(r); }
    void ComputeBound(GRect<float>* r) const { GetShape().ComputeBound(r); }
    void MakeCompoundShape(GCompoundShape* s, float tolerance) const { GetShape().MakeCompoundShape(s, tolerance); }
    virtual uint32_t ComputeGeometryHash() const = 0;
    bool IsEqualGeometry(const GMvShapeBaseCharacterDef& other) const
    {
        return GetShape().IsEqualGeometry(other.GetShape());
    }
    virtual GMvShapeBase& GetShape() = 0;
    virtual const GMvShapeBase& GetShape() const = 0;
    GMvShapeBase::PathsIterator* GetPathsIterator() const { return GetShape().GetPathsIterator(); }
    void Display(GMvDisplayContext& context, const GMvCharacter* character) const
    {
        GetShape().Display(context, character);
    }
    // What a placed instance calls through the definition it holds.
    void Display(GMvDisplayContext& context, GMvCharacter* character) override
    {
        Display(context, static_cast<const GMvCharacter*>(character));
    }
    void PreTessellate(float scale, const GMvRenderConfig& config) { GetShape().PreTessellate(scale, config); }
    const void* GetPathData() const { return GetShape().GetPathData(); }
    GMvShapeBase::PathDataType GetPathDataType() const { return GetShape().GetPathDataType(); }
    void GetShapeAndPathCounts(unsigned* shapes, unsigned* paths) const
    {
        GetShape().GetShapeAndPathCounts(shapes, paths);
    }
};

class GMvShapeCharacterDef : public GMvShapeBaseCharacterDef {
public:
    uint32_t ComputeGeometryHash() const override { return Shape.ComputeGeometryHash(); }
    GMvShapeBase& GetShape() override { return Shape; }
    const GMvShapeBase& GetShape() const override { return Shape; }
    GMvShapeWithStyles& GetShapeWithStyles() { return Shape; }
    void SetToImage(GMvImageResource* image, bool bilinear) { Shape.SetToImage(image, bilinear); }

protected:
    GMvShapeWithStyles Shape;
};

class GMvConstShapeCharacterDef : public GMvShapeBaseCharacterDef {
public:
    // The geometric walk of the records (the shape's own hash is of its bytes).
    uint32_t ComputeGeometryHash() const override { return Shape.ComputeGeometryHashByWalk(); }
    GMvShapeBase& GetShape() override { return Shape; }
    const GMvShapeBase& GetShape() const override { return Shape; }
    GMvConstShapeWithStyles& GetConstShape() { return Shape; }
    bool Read(GMvStyleReader* reader, int tagCode, unsigned length, bool withStyles, GMvPathAllocator* allocator)
    {
        return Shape.Read(reader, tagCode, length, withStyles, allocator);
    }

protected:
    GMvConstShapeWithStyles Shape;
};
