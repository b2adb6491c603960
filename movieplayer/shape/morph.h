#pragma once

#include <vector>

#include "movieplayer/shape/shape.h"

// A shape given twice, at its start and its end, with the same edges in the
// same order and pairs of styles; displayed blended at the character's ratio.
// The definition's own shape holds the styles and bounds of the ratio
// displayed last and owns its cached mesh sets.
class GMvMorphCharacterDef : public GMvShapeCharacterDef {
public:
    struct Edge {
        float Cx, Cy, Ax, Ay;
    };
    struct Path {
        unsigned Fill0 = 0, Fill1 = 0, Line = 0;
        float MoveX = 0, MoveY = 0;
        std::vector<Edge> Edges;
        bool NewShape = false;

        void Reset(float x, float y, unsigned fill0, unsigned fill1, unsigned line)
        {
            MoveX = x, MoveY = y, Fill0 = fill0, Fill1 = fill1, Line = line;
            Edges.clear();
        }
        bool IsEmpty() const { return Edges.empty(); }
        void AddForTessellation(GCompoundShape* shape) const;
    };

    GMvMorphCharacterDef();
    ~GMvMorphCharacterDef() override;

    // The tag body after the character id: length bytes from the reader's
    // stream position. False when an edge list was corrupt (it is then empty).
    bool Read(GMvStyleReader* reader, int tagCode, unsigned length);
    static void ReadMorphFillStyle(GMvStyleReader* reader, int tagCode, GMvFillStyle* start, GMvFillStyle* end);

    void Display(GMvDisplayContext& context, const GMvCharacter* character);
    // What a placed instance calls through the definition it holds.
    void Display(GMvDisplayContext& context, GMvCharacter* character) override
    {
        Display(context, static_cast<const GMvCharacter*>(character));
    }
    void Tessellate(GMvMeshSet* set, float curveTolerance, GMvDisplayContext& context, GMvScale9GridInfo* grid) const;
    void MakeCompoundShape(GCompoundShape* shape, float tolerance) const;
    void ComputeBound(GRect<float>* rect) const;
    GRect<float> GetRectBoundsLocal() const override;
    bool DefPointTestLocal(float x, float y, bool testShape) const override
    {
        return DefPointTestLocal(GPoint<float>(x, y), testShape, nullptr);
    }
    bool DefPointTestLocal(const GPoint<float>& p, bool testShape, const GMvCharacter* character) const;

    // The blend of styles, bounds and paths at the ratio.
    void Blend(float ratio);
    void BuildPaths(float ratio);
    // The mesh key of a display without a grid: AA flag, scale and tolerance
    // bands in a 16-bit word, then the ratio.
    static constexpr unsigned MorphKeySize = 6;
    static void MakeMorphKey(bool edgeAA, float scale, float curveErrorPixels, float ratio,
                             uint8_t (&key)[MorphKeySize]);

    const GMvConstShapeNoStyles& GetStartShape() const { return *pShape1; }
    const GMvConstShapeNoStyles& GetEndShape() const { return *pShape2; }
    const std::vector<Path>& GetPaths() const { return Paths; }
    unsigned GetMorphFillStyleCount() const { return unsigned(Fill1.size()); }
    const GMvFillStyle& GetStartFill(unsigned i) const { return Fill1[i]; }
    const GMvFillStyle& GetEndFill(unsigned i) const { return Fill2[i]; }
    unsigned GetMorphLineStyleCount() const { return unsigned(Line1.size()); }
    const GMvLineStyle& GetStartLine(unsigned i) const { return Line1[i]; }
    const GMvLineStyle& GetEndLine(unsigned i) const { return Line2[i]; }

private:
    GMvPathAllocator EdgeAllocator;
    GMvConstShapeNoStyles* pShape1;
    GMvConstShapeNoStyles* pShape2;
    std::vector<GMvFillStyle> Fill1, Fill2;
    std::vector<GMvLineStyle> Line1, Line2;
    std::vector<Path> Paths;
};
