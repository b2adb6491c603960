#include "movieplayer/style/edge_aa_generator.h"

#include "movieplayer/renderer/vertex_array.h"
#include "movieplayer/style/fill_style.h"
#include "movieplayer/style/mesh.h"
#include "movieplayer/vector/tessellator.h"

namespace {

unsigned styleOf(unsigned w)
{
    return w & GEdgeAA::StyleMask;
}
bool isFringe(unsigned w)
{
    return (w & GEdgeAA::Fringe) != 0;
}
// An opaque vertex of a textured style: top bits 01.
bool isTextured(unsigned w)
{
    return (w >> 30) == 1;
}

float clamp16(float v)
{
    if (v > 32767.0f) return 32767.0f;
    if (v < -32767.0f) return -32768.0f;
    return v;
}

}  // namespace

GMvEdgeAAGenerator::StyleKind GMvEdgeAAGenerator::kindOf(unsigned word) const
{
    const unsigned s = styleOf(word);
    if (s >= FillStyles.GetSize()) return Style_None;
    return FillStyles[s].GetFillType() == 0 ? Style_Solid : Style_Textured;
}

void GMvEdgeAAGenerator::ProcessAndSortEdges(GTessellator& tessellator, const GMvStyleView<GMvFillStyle>& fillStyles,
                                             float width, int method, unsigned factorColor)
{
    EdgeAA.Clear();
    FactorColor = factorColor & 0xFFFFFFu;
    FillStyles = fillStyles;
    Textured = false;

    for (unsigned i = 0; i < tessellator.GetNumVertices(); ++i) EdgeAA.AddVertex(tessellator.GetVertex(i));
    for (unsigned m = 0; m < tessellator.GetNumMonotones(); ++m) {
        // Tessellator styles start at 1; out-of-range ones fall to no style.
        unsigned style = (tessellator.GetMonotone(m).Style - 1) & GEdgeAA::StyleMask;
        if (kindOf(style) == Style_Textured) {
            style |= GEdgeAA::Textured;
            Textured = true;
        }
        tessellator.TriangulateMonotone(m);
        for (unsigned t = 0; t < tessellator.GetNumTriangles(); ++t) {
            const GTessellator::TriangleType& tr = tessellator.GetTriangle(t);
            EdgeAA.AddTriangle(tr.V1, tr.V2, tr.V3, style);
        }
    }
    EdgeAA.ProcessEdges(width, method);
    if (Textured) EdgeAA.SortTrianglesByStyle();
}

void GMvEdgeAAGenerator::setAttributes(GMvVertexArray& vertices, unsigned i, unsigned word)
{
    const GMvVertexRef v = vertices.GetVertexRef(i);
    const StyleKind kind = kindOf(word);
    const unsigned color = kind == Style_Solid ? ToVertexColor(FillStyles[styleOf(word)].GetColor().Raw) : 0;
    if (!isFringe(word)) {
        if (kind == Style_None) v.SetColor(0xFFFFFFFFu);
        if (kind == Style_Solid) v.SetColor(color);
        v.SetFactor(FactorColor | 0xFF000000u);
    } else if (vertices.GetFormat() == GRenderer::Vertex_XY16iC32) {
        if (kind == Style_None) v.SetColor(0x00FFFFFFu);
        if (kind == Style_Solid) v.SetColor(color & 0x00FFFFFFu);
    } else if (kind == Style_Textured) {
        v.SetFactor(0x00FFFFFFu);
    } else {
        v.SetColor(kind == Style_None ? 0xFFFFFFFFu : color);
        v.SetFactor(FactorColor);
    }
}

bool GMvEdgeAAGenerator::writeVertices(GMvVertexArray& vertices, const GMatrix2D* matrix, float scale)
{
    const unsigned n = EdgeAA.GetNumVertices();
    vertices.Resize(n);
    if (vertices.GetSize() != n) return false;
    for (unsigned i = 0; i < n; ++i) {
        const GEdgeAA::VertexType& src = EdgeAA.GetVertex(i);
        float x, y;
        if (matrix) {
            GPoint<float> p;
            matrix->Transform(&p, GPoint<float>{src.x, src.y});
            x = clamp16(p.x);
            y = clamp16(p.y);
        } else {
            x = src.x * scale;
            y = src.y * scale;
        }
        // Colour and factor start at 0 so no byte goes to the renderer unset.
        vertices.GetVertexRef(i).InitVertex(x, y, 0);
        setAttributes(vertices, i, src.style);
    }
    return true;
}

void GMvEdgeAAGenerator::addTriangles(GMvMesh& mesh)
{
    // A triangle with an index beyond 16 bits is left out, as the mesh would.
    IndexScratch.clear();
    IndexScratch.reserve(size_t(EdgeAA.GetNumTriangles()) * 3);
    for (unsigned i = 0; i < EdgeAA.GetNumTriangles(); ++i) {
        const GEdgeAA::TriangleType& t = EdgeAA.GetTriangle(i);
        if (t.v1 > 0xFFFFu || t.v2 > 0xFFFFu || t.v3 > 0xFFFFu) continue;
        IndexScratch.push_back(uint16_t(t.v1));
        IndexScratch.push_back(uint16_t(t.v2));
        IndexScratch.push_back(uint16_t(t.v3));
    }
    mesh.AddTriangleIndices(IndexScratch.data(), unsigned(IndexScratch.size()));
}

void GMvEdgeAAGenerator::GenerateSolidMesh(GMvVertexArray& vertices, GMvMesh& mesh, float scale)
{
    if (writeVertices(vertices, nullptr, scale)) addTriangles(mesh);
}

void GMvEdgeAAGenerator::GenerateSolidMesh(GMvVertexArray& vertices, GMvMesh& mesh, const GMatrix2D& matrix)
{
    if (writeVertices(vertices, &matrix, 1)) addTriangles(mesh);
}

unsigned GMvEdgeAAGenerator::GenerateTexturedMeshes(GMvVertexArray& vertices,
                                                    std::vector<std::unique_ptr<GMvMesh>>& meshes, float scale)
{
    if (!writeVertices(vertices, nullptr, scale)) return 0;
    const unsigned n = EdgeAA.GetNumVertices();
    std::vector<unsigned> split(n, ~0u);
    bool hasSolid = false;
    for (unsigned i = 0; i < n && !hasSolid; ++i) hasSolid = kindOf(EdgeAA.GetVertex(i).style) != Style_Textured;

    // The copy of v carrying factor f, made when no copy has it yet.
    auto splitVertex = [&](unsigned v, unsigned f) -> unsigned {
        if (split[v] == ~0u) {
            split[v] = v;
            vertices.GetVertexRef(v).SetFactor(f);
            return v;
        }
        unsigned c = v;
        for (unsigned steps = 0; steps <= split.size(); ++steps) {
            if (vertices.GetVertexRef(c).GetFactor() == f) return c;
            if (split[c] == c) break;
            c = split[c];
        }
        const GMvVertexRef last = vertices.GetVertexRef(c);
        float x, y;
        last.GetXY(&x, &y);
        const unsigned color = last.GetColor();
        const GMvVertexRef copy = vertices.AppendVertex();
        if (!copy.pVertex) return c;
        copy.InitVertex(x, y, color);
        copy.SetFactor(f);
        const unsigned idx = vertices.GetSize() - 1;
        split[c] = idx;
        split.push_back(idx);
        return idx;
    };

    unsigned made = 0;
    GMvMesh* cur = nullptr;
    unsigned k0 = ~0u, k1 = ~0u, k2 = ~0u;
    for (unsigned i = 0; i < EdgeAA.GetNumTriangles(); ++i) {
        const GEdgeAA::TriangleType& t = EdgeAA.GetTriangle(i);
        const unsigned idx[3] = {t.v1, t.v2, t.v3};
        const unsigned wA = EdgeAA.GetVertex(t.v1).style, wB = EdgeAA.GetVertex(t.v2).style,
                       wC = EdgeAA.GetVertex(t.v3).style;
        const bool tA = isTextured(wA), tB = isTextured(wB), tC = isTextured(wC);
        const bool anyTextured = tA || tB || tC;
        const unsigned sA = styleOf(wA), sB = styleOf(wB), sC = styleOf(wC);

        if (!cur || (tA && sA != styleOf(k0)) || (tB && sB != styleOf(k1)) || (tC && sC != styleOf(k2))) {
            int type = GRenderer::Fill_VertexColor;
            if (anyTextured) type = hasSolid ? GRenderer::Fill_TextureColor : GRenderer::Fill_Texture;
            if (tA && tB && tC && !(sA == sB && sB == sC)) type = GRenderer::Fill_Textures;
            bool reuse = false;
            if (cur && type != GRenderer::Fill_VertexColor) {
                reuse = sC == styleOf(k2);
                if (reuse && sA != styleOf(k0) && sA != sC)
                    reuse = type == GRenderer::Fill_TextureColor && !(tA && isTextured(k0));
                if (reuse && tB) {
                    reuse = sB == sC || sB == sA;
                    if (reuse && isTextured(k1) && styleOf(k1) != sC && styleOf(k1) != sA)
                        reuse = type != GRenderer::Fill_Textures;
                } else if (reuse) {
                    reuse = !isTextured(k0) && styleOf(k2) == styleOf(k0);
                }
            }
            if (!reuse) {
                meshes.push_back(std::make_unique<GMvMesh>());
                cur = meshes.back().get();
                ++made;
                cur->SetGouraudFillType(GRenderer::GouraudFillType(type));
                const int first = isFringe(wC) ? -1 : int(sC);
                if (type == GRenderer::Fill_VertexColor) {
                    cur->SetEdgeAAStyles(0, -1, -1, -1);
                } else if (type != GRenderer::Fill_Textures) {
                    cur->SetEdgeAAStyles(1, first, -1, -1);
                } else {
                    const unsigned w2 = sB == sC ? wA : wB;
                    cur->SetEdgeAAStyles(2, first, isFringe(w2) ? -1 : int(styleOf(w2)), -1);
                }
            }
            k0 = wA;
            k1 = wB;
            k2 = wC;
        }

        if (!anyTextured) {
            cur->AddTriangle(idx[0], idx[1], idx[2]);
            continue;
        }
        const unsigned w[3] = {wA, wB, wC};
        unsigned f[3];
        for (int k = 0; k < 3; ++k) f[k] = vertices.GetVertexRef(idx[k]).GetFactor() & 0xFF000000u;
        if (tC) {
            f[2] |= 0xFFFFFFu;
            if (!isFringe(wB) && sB != sC) {
                if (sA == sC || isFringe(wA)) f[0] |= 0xFFFFFFu;
            } else {
                f[1] |= 0xFFFFFFu;
                if (sA == sB || isFringe(wA)) f[0] |= 0xFFFFFFu;
            }
        }
        unsigned out[3] = {idx[0], idx[1], idx[2]};
        for (int k = 0; k < 3; ++k)
            if (isTextured(w[k])) out[k] = splitVertex(idx[k], f[k]);
        // Textures fade into the neighbouring solid colour.
        for (int k = 0; k < 3; ++k) {
            if (isTextured(w[k])) continue;
            const unsigned color = vertices.GetVertexRef(idx[k]).GetColor();
            for (int j = 0; j < 3; ++j)
                if (isTextured(w[j])) vertices.GetVertexRef(out[j]).SetColor(color);
        }
        cur->AddTriangle(out[0], out[1], out[2]);
    }
    return made;
}
