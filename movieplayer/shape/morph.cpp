#include "movieplayer/shape/morph.h"
#include "movieplayer/shape/scale9_owner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "movieplayer/loader/stream.h"
#include "movieplayer/display/character.h"
#include "movieplayer/display/display_context.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/style/gradient.h"
#include "movieplayer/style/mesh_set.h"
#include "movieplayer/style/render_gen.h"
#include "movieplayer/style/scale9_grid.h"
#include "movieplayer/vector/compound_shape.h"

namespace {

inline float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

int BiasedExponent(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return int((bits >> 23) & 0xFF);
}

// One side of the parallel walk: its current path, the edges of it still to
// pair, and the pen.
class Side {
public:
    explicit Side(const GMvConstShapeNoStyles& shape) : Paths(&shape) {}
    Side(const Side&) = delete;

    // Opens the next path with edges; false when the side has none left.
    bool OpenPath()
    {
        if (Edges) {
            Paths.SkipComplex();
            Edges.reset();
        }
        for (;;) {
            if (Paths.GetRecord() == GMvSwfPathData::Rec_StyleChange || Paths.IsNewShape()) Paths.ReadNextEdge();
            if (Paths.IsFinished()) return false;
            if (Paths.IsEdge()) break;
        }
        Paths.GetStyles(&Fill0, &Fill1, &Line);
        Left = Paths.GetEdgesCount();
        Edges.emplace(Paths);
        return Left > 0;
    }
    void GetPen(float* x, float* y) const { Paths.GetMoveXY(x, y); }
    GMvPathData::EdgesIterator::Edge NextEdge()
    {
        GMvPathData::EdgesIterator::Edge e{};
        if (Edges && !Edges->IsFinished()) Edges->GetEdge(&e, true);
        return e;
    }

    unsigned Left = 0;
    unsigned Fill0 = 0, Fill1 = 0, Line = 0;

private:
    GMvSwfPathData::PathsIterator Paths;
    std::optional<GMvSwfPathData::EdgesIterator> Edges;
};

struct GridRef {
    GMvScale9GridInfo* p = nullptr;
    ~GridRef()
    {
        if (p) p->Release();
    }
};

// The hit test's working shape.
class GMvRenderGenShape : public GRefCountBaseNTS<GMvRenderGenShape, 2> {
public:
    GCompoundShape Shape;
};

}  // namespace

void GMvMorphCharacterDef::Path::AddForTessellation(GCompoundShape* shape) const
{
    shape->BeginPath(int(Fill0) - 1, int(Fill1) - 1, int(Line) - 1, MoveX, MoveY);
    for (const Edge& e : Edges) shape->AddCurve(e.Cx, e.Cy, e.Ax, e.Ay);
}

GMvMorphCharacterDef::GMvMorphCharacterDef()
    : pShape1(new GMvConstShapeNoStyles), pShape2(new GMvConstShapeNoStyles)
{
}

GMvMorphCharacterDef::~GMvMorphCharacterDef()
{
    if (pShape1) pShape1->Release();
    if (pShape2) pShape2->Release();
    Paths.clear();
    EdgeAllocator.Clear();
}

void GMvMorphCharacterDef::ReadMorphFillStyle(GMvStyleReader* reader, int tagCode, GMvFillStyle* start,
                                              GMvFillStyle* end)
{
    GMvStream* in = reader->GetStream();
    const uint8_t type = in->ReadU8();
    start->SetFillType(type);
    end->SetFillType(type);
    if (type == 0) {
        GColor c;
        in->ReadRgba(&c);
        start->SetColor(c);
        in->ReadRgba(&c);
        end->SetColor(c);
        return;
    }
    if (type & 0x10) {
        GMatrix2D m1, m2;
        in->ReadMatrix(&m1);
        in->ReadMatrix(&m2);
        const uint8_t header = in->ReadU8();
        const bool split = tagCode == 84 || type == Fill_FocalPointGradient;
        const uint16_t count = split ? (header & 0x0F) : header;
        const bool linearRGB = split && (header & 0x10);
        GMvGradientData* g1 = new GMvGradientData(type, count, linearRGB);
        GMvGradientData* g2 = new GMvGradientData(type, count, linearRGB);
        const bool ok = g1 && g2 && g1->HasRecords() && g2->HasRecords();
        // The records are read in any case, so the next style starts where it should.
        for (unsigned i = 0; i < count; ++i) {
            GMvGradientRecord scratch1, scratch2;
            (ok ? (*g1)[i] : scratch1).Read(in, tagCode);
            (ok ? (*g2)[i] : scratch2).Read(in, tagCode);
        }
        if (type == Fill_FocalPointGradient) {
            const float f1 = float(in->ReadS16()) / 256.0f;
            const float f2 = float(in->ReadS16()) / 256.0f;
            if (ok) g1->SetFocalRatio(f1), g2->SetFocalRatio(f2);
        }
        if (ok) {
            start->SetGradientFill(type, g1, m1);
            end->SetGradientFill(type, g2, m2);
        } else {
            start->SetFillType(Fill_Solid);
            end->SetFillType(Fill_Solid);
        }
        if (g1) g1->Release();
        if (g2) g2->Release();
        return;
    }
    if (type & 0x40) {
        const uint16_t id = in->ReadU16();
        GMvResourceHandle handle;
        if (reader->GetResourceHandle(&handle, id)) {
            start->SetImageHandle(handle);
            end->SetImageHandle(handle);
        }
        GMatrix2D m;
        in->ReadMatrix(&m);
        start->SetFillMatrix(m);
        in->ReadMatrix(&m);
        end->SetFillMatrix(m);
    }
}

bool GMvMorphCharacterDef::Read(GMvStyleReader* reader, int tagCode, unsigned length)
{
    GMvStream* in = reader->GetStream();
    const int64_t tagEnd = int64_t(in->Tell()) + length;
    GRect<float> b1, b2;
    in->ReadRect(&b1);
    in->ReadRect(&b2);
    GRect<float> e1 = b1, e2 = b2;
    if (tagCode == 84) {
        in->ReadRect(&e1);
        in->ReadRect(&e2);
        in->ReadU8();
    }
    pShape1->SetBounds(b1);
    pShape2->SetBounds(b2);
    pShape1->SetRectBoundsLocal(e1);
    pShape2->SetRectBoundsLocal(e2);

    const uint32_t offset = in->ReadU32();
    // The end edges lie inside the tag, whatever the offset says.
    const int64_t endEdges = std::min<int64_t>(int64_t(in->Tell()) + offset, tagEnd);
    // Counts are checked against what the tag and the data still hold.
    const int64_t dataEnd = std::min(tagEnd, int64_t(in->Tell()) + in->GetTagBytesLeft());
    const auto bytesLeft = [&] { return std::max<int64_t>(0, dataEnd - in->Tell()); };

    unsigned fills = in->ReadU8();
    if (fills == 255) fills = in->ReadU16();
    // Every morph fill style takes at least one byte.
    if (int64_t(fills) > bytesLeft()) {
        in->LogError("Error: morph shape announces %u fill styles in %lld bytes\n", fills,
                     static_cast<long long>(bytesLeft()));
        fills = 0;
    }
    Fill1.resize(fills);
    Fill2.resize(fills);
    for (unsigned i = 0; i < fills; ++i) ReadMorphFillStyle(reader, tagCode, &Fill1[i], &Fill2[i]);

    unsigned lines = in->ReadU8();
    if (lines == 255) lines = in->ReadU16();
    if (int64_t(lines) > bytesLeft()) {
        in->LogError("Error: morph shape announces %u line styles in %lld bytes\n", lines,
                     static_cast<long long>(bytesLeft()));
        lines = 0;
    }
    Line1.resize(lines);
    Line2.resize(lines);
    for (unsigned i = 0; i < lines; ++i) {
        GMvLineStyle& l1 = Line1[i];
        GMvLineStyle& l2 = Line2[i];
        l1.Width = in->ReadU16();
        l2.Width = in->ReadU16();
        if (tagCode == 84) {
            l1.StyleFlags = l2.StyleFlags = in->ReadU16();
            if ((l1.StyleFlags & GMvLineStyle::LineFlag_JoinMask) == GMvLineStyle::LineFlag_JoinMiter)
                l1.MiterFactor = l2.MiterFactor = float(in->ReadU16()) / 256.0f;
        }
        if (l1.StyleFlags & GMvLineStyle::LineFlag_HasFill) {
            GMvFillStyle f1, f2;
            ReadMorphFillStyle(reader, tagCode, &f1, &f2);
            l1.SetComplexFill(f1);
            l2.SetComplexFill(f2);
            if (const GMvGradientData* g = f1.GetGradientData(); g && g->HasRecords() && g->GetRecordCount() > 0)
                l1.Color = (*g)[0].Color;
            if (const GMvGradientData* g = f2.GetGradientData(); g && g->HasRecords() && g->GetRecordCount() > 0)
                l2.Color = (*g)[0].Color;
        } else {
            reader->ReadRgbaTag(&l1.Color, tagCode);
            reader->ReadRgbaTag(&l2.Color, tagCode);
        }
    }

    const int64_t here = in->Tell();
    const unsigned startLength = unsigned(std::max<int64_t>(0, endEdges - here));
    bool ok = pShape1->Read(reader, tagCode, startLength, false, &EdgeAllocator);
    in->SetPosition(int(std::max<int64_t>(endEdges, 0)));
    const unsigned endLength = unsigned(std::max<int64_t>(0, tagEnd - in->Tell()));
    ok = pShape2->Read(reader, tagCode, endLength, false, &EdgeAllocator) && ok;

    GMvFillStyleArray& targetFills = Shape.GetFillStyleArray();
    targetFills.Resize(fills);
    for (unsigned i = 0; i < targetFills.GetSize(); ++i) {
        targetFills[i].SetFillType(Fill1[i].GetFillType());
        targetFills[i].SetColor(GColor(0u));
    }
    Shape.GetLineStyleArray().Resize(lines);
    BuildPaths(0.0f);
    for (Path& p : Paths)
        for (Edge& e : p.Edges) e = Edge{0, 0, 0, 0};
    return ok;
}

void GMvMorphCharacterDef::BuildPaths(float ratio)
{
    Paths.clear();
    Side a(*pShape1), b(*pShape2);
    // Pairs edges path by path; a side that runs out ends the pairing.
    for (;;) {
        if (a.Left == 0 && !a.OpenPath()) break;
        if (b.Left == 0 && !b.OpenPath()) break;
        const unsigned n = std::min(a.Left, b.Left);
        Path path;
        float ax, ay, bx, by;
        a.GetPen(&ax, &ay);
        b.GetPen(&bx, &by);
        path.Reset(Lerp(ax, bx, ratio), Lerp(ay, by, ratio), a.Fill0, a.Fill1, a.Line);
        path.Edges.reserve(n);
        for (unsigned i = 0; i < n; ++i) {
            const GMvPathData::EdgesIterator::Edge ea = a.NextEdge(), eb = b.NextEdge();
            path.Edges.push_back(
                {Lerp(ea.Cx, eb.Cx, ratio), Lerp(ea.Cy, eb.Cy, ratio), Lerp(ea.Ax, eb.Ax, ratio), Lerp(ea.Ay, eb.Ay, ratio)});
        }
        a.Left -= n;
        b.Left -= n;
        Paths.push_back(std::move(path));
    }
}

void GMvMorphCharacterDef::Blend(float ratio)
{
    const GRect<float>& s = pShape1->GetBounds();
    const GRect<float>& e = pShape2->GetBounds();
    Shape.SetBounds(GRect<float>(Lerp(s.Left, e.Left, ratio), Lerp(s.Top, e.Top, ratio),
                                 Lerp(s.Right, e.Right, ratio), Lerp(s.Bottom, e.Bottom, ratio)));
    GMvFillStyleArray& fills = Shape.GetFillStyleArray();
    for (unsigned i = 0; i < fills.GetSize() && i < Fill1.size(); ++i) fills[i].SetLerp(Fill1[i], Fill2[i], ratio);
    GMvLineStyleArray& lines = Shape.GetLineStyleArray();
    for (unsigned i = 0; i < lines.GetSize() && i < Line1.size(); ++i) {
        const GMvLineStyle& l1 = Line1[i];
        const GMvLineStyle& l2 = Line2[i];
        GMvLineStyle& t = lines[i];
        t.StyleFlags = l1.StyleFlags;
        // Miter joins need the start style's limit; the target would keep 1.0.
        t.MiterFactor = l1.MiterFactor;
        const float w = float(l1.Width) + (float(l2.Width) - float(l1.Width)) * ratio + 0.5f;
        t.Width = uint16_t(std::clamp(w, 0.0f, 65535.0f));
        t.Color = GColor::Blend(l1.Color, l2.Color, ratio);
        if (l1.GetComplexFill() && l2.GetComplexFill()) {
            if (GMvFillStyle* f = t.CreateComplexFill()) f->SetLerp(*l1.GetComplexFill(), *l2.GetComplexFill(), ratio);
        }
    }
}

void GMvMorphCharacterDef::MakeMorphKey(bool edgeAA, float scale, float curveErrorPixels, float ratio,
                                        uint8_t (&key)[MorphKeySize])
{
    int s;
    if (edgeAA) {
        const float c = scale * 0.841f;
        s = BiasedExponent(c * c) - 64;
    } else {
        s = (BiasedExponent(scale) - 64) >> 1;
    }
    const int t = (BiasedExponent(curveErrorPixels) - 64) >> 1;
    const uint32_t word = uint32_t(edgeAA ? 1 : 0) | (uint32_t(s) << 1) | (uint32_t(t) << 9);
    key[0] = uint8_t(word);
    key[1] = uint8_t(word >> 8);
    std::memcpy(key + 2, &ratio, 4);
}

void GMvMorphCharacterDef::Display(GMvDisplayContext& context, const GMvCharacter* character)
{
    const float ratio = character ? character->Ratio : 0.0f;
    Blend(ratio);
    const GMvRenderConfig* config = context.pRenderConfig;
    if (!config) return;

    GMvDisplayParams params;
    params.pContext = &context;
    params.Mat = context.pParentMatrix ? *context.pParentMatrix : GMatrix2D::Identity;
    params.Cx = context.pParentCxform ? *context.pParentCxform : GRenderer::Cxform::Identity;
    if (character) {
        params.Mat.Prepend(character->Matrix);
        params.Cx.Concatenate(character->Cxform);
        params.Blend = character->GetBlendMode();
    }
    Shape.GetFillAndLineStyles(&params);
    const float scale = params.Mat.GetMaxScale() * context.PixelScale;
    if (!(std::fabs(scale) >= 1e-6f)) return;

    GridRef grid;
    if ((Shape.GetFlags() & GMvShapeBase::Flags_S9GSupport) && character && character->HasScale9Grid())
        grid.p = GMvCreateScale9Grid(character, context.PixelScale);
    const bool clip = character && character->ClipDepth != 0;
    const bool edgeAA = (config->RenderFlags & GMvRenderConfig::RF_EdgeAA) &&
                        (config->RendererCapBits & GRenderer::Cap_FillGouraud) &&
                        ((config->RendererCapBits & GRenderer::Cap_FillGouraudTex) ||
                         !(Shape.GetFlags() & GMvShapeBase::Flags_ComplexFill)) &&
                        !clip && context.MaskDepth == 0;

    uint8_t morphKey[MorphKeySize];
    uint8_t gridKey[GMvMeshSet::Scale9KeySize];
    const uint8_t* key;
    unsigned keySize, category;
    if (grid.p) {
        GMvMeshSet::MakeScale9Key(edgeAA ? 1 : 0, ratio, *grid.p, gridKey);
        key = gridKey, keySize = GMvMeshSet::Scale9KeySize, category = GMvMeshSet::KeyCategory_Scale9;
    } else {
        MakeMorphKey(edgeAA, scale, config->CurveErrorPixels, ratio, morphKey);
        key = morphKey, keySize = MorphKeySize, category = GMvMeshSet::KeyCategory_Morph;
    }
    GMvMeshCache* cache = context.pMeshCacheManager ? context.pMeshCacheManager->GetMeshCache() : nullptr;
    if (!cache || !context.pMeshCacheManager->GetRenderGen()) return;
    if (GMvMeshSet* set = cache->GetMeshSet(&Shape, character, category, key, keySize)) {
        set->InDisplayLock = true;
        set->Display(params, grid.p != nullptr);
        set->InDisplayLock = false;
        return;
    }
    BuildPaths(ratio);
    const float pixelSize = 20.0f / scale;
    GMvMeshSet* set = new (cache->GetHeap()) GMvMeshSet(pixelSize, pixelSize * 0.75f, clip, true);
    if (!set) return;
    set->AlphaFactorFormat = std::fabs(params.Cx.M[3][1]) >= 1.0f;
    Tessellate(set, set->CurveTolerance, context, grid.p);
    set->SetMeshKey(category, key, keySize, character);
    set->Display(params, grid.p != nullptr);
    cache->AddMeshSet(&Shape, set);
}

void GMvMorphCharacterDef::Tessellate(GMvMeshSet* set, float curveTolerance, GMvDisplayContext& context,
                                      GMvScale9GridInfo* grid) const
{
    GCompoundShape& cs = context.pMeshCacheManager->GetRenderGen()->Shape;
    cs.Clear();
    cs.SetCurveTolerance(curveTolerance);
    cs.SetNonZeroFill(Shape.IsNonZeroFill());
    if (Shape.HasValidBounds()) set->SetShapeBounds(Shape.GetBounds(), Shape.GetMaxStrokeExtent());
    if (grid) {
        grid->Compute();
        if (Shape.HasValidBounds())
            set->SetShapeBounds(grid->AdjustBounds(Shape.GetBounds()), Shape.GetMaxStrokeExtent());
    }
    for (const Path& p : Paths) {
        if (p.NewShape) {
            Shape.AddShapeToMesh(set, cs, context, grid);
            cs.Clear();
        }
        p.AddForTessellation(&cs);
    }
    Shape.AddShapeToMesh(set, cs, context, grid);
    cs.Clear();
    if (grid && !grid->ImgAdjustments.empty()) {
        grid->ComputeImgAdjustMatrices();
        set->SetImgAdjustMatrices(grid->ImgAdjustments.data(), unsigned(grid->ImgAdjustments.size()));
    }
}

void GMvMorphCharacterDef::MakeCompoundShape(GCompoundShape* shape, float tolerance) const
{
    shape->Clear();
    shape->SetCurveTolerance(tolerance);
    for (const Path& p : Paths) p.AddForTessellation(shape);
}

void GMvMorphCharacterDef::ComputeBound(GRect<float>* rect) const
{
    float l = 1e10f, t = 1e10f, r = -1e10f, b = -1e10f;
    auto add = [&](float x, float y) {
        l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
    };
    for (const Path& p : Paths) {
        add(p.MoveX, p.MoveY);
        float x0 = p.MoveX, y0 = p.MoveY;
        for (const Edge& e : p.Edges) {
            const float p0[2] = {x0, y0}, c[2] = {e.Cx, e.Cy}, p2[2] = {e.Ax, e.Ay};
            for (int axis = 0; axis < 2; ++axis) {
                const float d = 2 * c[axis] - p0[axis] - p2[axis];
                if (d == 0) continue;
                const float u = (c[axis] - p0[axis]) / d;
                if (u > 0 && u < 1) {
                    const float qx0 = Lerp(x0, e.Cx, u), qy0 = Lerp(y0, e.Cy, u);
                    const float qx1 = Lerp(e.Cx, e.Ax, u), qy1 = Lerp(e.Cy, e.Ay, u);
                    add(Lerp(qx0, qx1, u), Lerp(qy0, qy1, u));
                }
            }
            add(e.Ax, e.Ay);
            x0 = e.Ax, y0 = e.Ay;
        }
    }
    *rect = GRect<float>(l, t, r, b);
}

GRect<float> GMvMorphCharacterDef::GetRectBoundsLocal() const
{
    GRect<float> r(0, 0, 0, 0);
    ComputeBound(&r);
    return r;
}

bool GMvMorphCharacterDef::DefPointTestLocal(const GPoint<float>& p, bool testShape,
                                             const GMvCharacter* character) const
{
    GridRef grid;
    if (character && character->HasScale9Grid()) {
        grid.p = GMvCreateScale9Grid(character, 1.0f);
        if (grid.p) grid.p->Compute();
    }
    GRect<float> r;
    if (Shape.HasValidBounds())
        r = Shape.GetBounds();
    else
        ComputeBound(&r);
    if (grid.p) r = grid.p->AdjustBounds(r);
    if (!(p.x >= r.Left && p.x <= r.Right && p.y >= r.Top && p.y <= r.Bottom)) return false;
    if (!testShape) return true;

    GMvRenderGenShape* work = new GMvRenderGenShape;
    if (!work) return false;
    GCompoundShape& cs = work->Shape;
    cs.SetCurveTolerance(10.0f);
    bool hit = false;
    auto test = [&] {
        if (grid.p) GMvShapeBase::ApplyScale9Grid(cs, *grid.p);
        hit = cs.PointInShape(p.x, p.y, false);
        cs.Clear();
    };
    for (const Path& path : Paths) {
        if (path.NewShape) {
            test();
            if (hit) break;
        }
        path.AddForTessellation(&cs);
    }
    if (!hit) test();
    work->Release();
    return hit;
}
