#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "movieplayer/display/style_view.h"
#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/renderer/renderer.h"
#include "movieplayer/renderer/vertex_array.h"
#include "movieplayer/style/cached_stroke.h"
#include "movieplayer/style/fill_style.h"
#include "movieplayer/style/scale9_grid.h"

class GCompoundShape;
class GMvCharacter;
class GMvFillStyle;
class GMvMesh;
class GMvRenderConfig;
class GMvRenderGen;
class GTessellator;
struct GMvDisplayContext;
struct GMvDisplayParams;

// The retained form of one shape displayed at one scale, anti-aliasing mode
// and scale-9 configuration: one vertex array of 16-bit coordinates shared
// by its fill meshes, the cached strokes of its outlines and any texture
// 9-grids, drawn record by record. Its key tells what the tessellation
// depended on; the mesh cache owns it.
class GMvMeshSet : public GNewOverrideBase<131> {
public:
    enum KeyCategoryType : uint8_t { KeyCategory_Shape = 0, KeyCategory_Scale9 = 1, KeyCategory_Morph = 2 };
    static constexpr unsigned MaxVertices = 65534;
    static constexpr unsigned InlineKeySize = 6;

    struct DisplayRecord {
        uint32_t MeshCount;
        uint32_t StrokeCount;
        uint32_t FirstVertex;
        uint32_t VertexCount;
        int32_t Texture9GridIndex;  // -1: a tessellated layer
    };

    GMvMeshSet(float pixelSize, float curveTolerance, bool noEdgeAA, bool optimizeTessellation);
    virtual ~GMvMeshSet();
    GMvMeshSet(const GMvMeshSet&) = delete;
    GMvMeshSet& operator=(const GMvMeshSet&) = delete;

    // Picks the coordinate scale that keeps the bounds and a margin in 16 bits.
    void SetShapeBounds(const GRect<float>& bounds, float maxStrokeWidth);
    // Tessellates one layer; without a context a working set is made for the call.
    void AddTessellatedShape(const GCompoundShape& shape, const GMvStyleView<GMvFillStyle>& fillStyles,
                             const GMvDisplayContext* context, const GMvRenderConfig& config);
    void AddTexture9Grid(const GMvTexture9Grid& grid);
    void SetImgAdjustMatrices(const GMvScale9GridInfo::ImgAdjust* adjustments, unsigned count);
    // Styles of the set's own, drawn instead of the caller's (a shape's
    // styles adjusted for this display only).
    void SetOwnFillStyles(const GMvStyleView<GMvFillStyle>& styles);
    unsigned GetNumOwnFillStyles() const { return unsigned(OwnFillStyles.size()); }
    GMvStyleView<GMvFillStyle> GetOwnFillStyleView() const { return {OwnFillStyles.data(), GetNumOwnFillStyles()}; }
    GMvFillStyle* GetOwnFillStyles() { return OwnFillStyles.empty() ? nullptr : OwnFillStyles.data(); }

    // The 84-byte key of a shape or morph under a scale-9 grid: flags, morph
    // ratio, grid, the owner's linear terms, the shape-to-owner matrix, the
    // pixel scale and the owner's bounds, as little-endian words.
    static constexpr unsigned Scale9KeySize = 84;
    static void MakeScale9Key(uint8_t flags, float ratio, const GMvScale9GridInfo& info,
                              uint8_t (&key)[Scale9KeySize]);

    void SetMeshKey(unsigned category, const uint8_t* key, unsigned keySize, const GMvCharacter* instance);
    bool MeshKeyFits(unsigned category, const uint8_t* key, unsigned keySize) const;
    // Bytes the key takes on the heap: its size above the inline limit, else 0.
    unsigned GetMeshKeySize() const { return KeySize > InlineKeySize ? KeySize : 0; }
    bool AllocKeyData(unsigned keySize);
    void FreeKeyData();
    const uint8_t* GetKeyData() const { return KeySize > InlineKeySize ? pKeyData : KeyInline; }
    unsigned GetKeyCategory() const { return KeyCategory; }
    unsigned GetKeySize() const { return KeySize; }
    const GMvCharacter* GetInstance() const { return pInstance; }

    void Display(const GMvDisplayParams& params, bool hasScale9);
    unsigned GetNumBytes() const;

    float GetCoordScale() const { return CoordScale; }
    float GetInvCoordScale() const { return InvCoordScale; }
    unsigned GetNumMeshes() const { return unsigned(Meshes.size()); }
    const GMvMesh& GetMesh(unsigned i) const { return *Meshes[i]; }
    unsigned GetNumStrokes() const { return unsigned(Strokes.size()); }
    GMvCachedStroke& GetStroke(unsigned i) const { return *Strokes[i]; }
    unsigned GetNumRecords() const { return unsigned(Records.size()); }
    const DisplayRecord& GetRecord(unsigned i) const { return Records[i]; }
    const GMvVertexArray& GetVertexArray() const { return Vertices; }
    unsigned GetNumImgAdjustMatrices() const { return unsigned(ImgAdjustMatrices.size()); }

    float PixelSize;
    float CurveTolerance;
    float CoordScale = 1.0f;
    float InvCoordScale = 1.0f;
    bool NoEdgeAA;
    bool EdgeAAApplied = false;
    bool EdgeAAOverflow = false;
    bool AlphaFactorFormat = false;
    bool OptimizeTessellation;
    bool InDisplayLock = false;

private:
    bool addEdgeAALayer(GMvRenderGen& gen, const GMvStyleView<GMvFillStyle>& fillStyles,
                        const GMvDisplayContext* context, const GMvRenderConfig& config, DisplayRecord& record);
    bool addPlainLayer(GTessellator& tess, const GMvStyleView<GMvFillStyle>& fillStyles,
                       const GMvDisplayContext* context);
    void addStrokes(const GCompoundShape& shape, DisplayRecord& record);
    // Whether any of the styles is other than a solid colour.
    bool hasNonSolidFill(const GMvStyleView<GMvFillStyle>& fillStyles);

    std::vector<std::unique_ptr<GMvMesh>> Meshes;
    std::vector<std::unique_ptr<GMvCachedStroke>> Strokes;
    GMvVertexArray Vertices;
    GRenderer::CachedData VertexCache;
    std::vector<DisplayRecord> Records;
    uint8_t KeyCategory = 0;
    uint8_t KeySize = 0;
    uint8_t KeyInline[InlineKeySize] = {};
    uint8_t* pKeyData = nullptr;
    const GMvCharacter* pInstance = nullptr;
    std::vector<GMvTexture9Grid> Texture9Grids;
    std::vector<GMatrix2D> ImgAdjustMatrices;
    std::vector<GMvFillStyle> OwnFillStyles;
    GMvStyleView<GMvFillStyle> NonSolidFor;
    bool NonSolidKnown = false;
    bool NonSolid = false;
};
