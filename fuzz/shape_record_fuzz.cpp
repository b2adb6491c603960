// Arbitrary bytes as the body of a shape tag. The first input byte picks what
// reads them: a DefineShape of code 2, 22, 32 or 83 (bounds, styles and
// records), the outline of a glyph (code 10 or DefineFont3's 75, records
// only) or a morph shape (code 46 or 84: bounds, morph styles and both edge
// lists); the rest is the body, with its own length or a length off by the
// second byte. Reading
// never leaves the input and keeps a block no larger than the records it was
// given plus its framing. Then every reader runs over the block: the records
// walk, the virtual path iterator (0, 3 ... 3, 2 per path, then 4), bounds,
// both hashes (stable), equality with itself, hit tests and compound shapes;
// and the walked geometry packed again gives the same bounds. Morphs pair
// no more edges than their start side has, at every ratio, and blend, bound
// and hit-test their paths.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/mp_fuzz_support.h"
#include "movieplayer/loader/stream.h"
#include "movieplayer/shape/morph.h"
#include "movieplayer/shape/shape.h"
#include "movieplayer/vector/compound_shape.h"

namespace {

class FuzzStyleReader : public GMvStyleReader {
public:
    FuzzStyleReader(const uint8_t* data, size_t size) : Stream(data, unsigned(size), nullptr, nullptr, nullptr) {}
    GMvStream* GetStream() override { return &Stream; }
    GMemoryHeap* GetDataHeap() override { return GMemory::pGlobalHeap; }
    uint32_t NextGradientId() override { return NextId++; }
    bool AreGradientImagesExported() override { return false; }
    bool GetResourceHandle(GMvResourceHandle* handle, uint32_t id) override
    {
        if (id & 1) return false;
        *handle = GMvResourceHandle(int(id & 0xFFFF));
        return true;
    }
    GMvResourceHandle AddDataResource(uint32_t, const GMvResourceData&) override { return GMvResourceHandle(0); }
    void AddRepeatingBitmap(const GMvResourceHandle&) override {}

    GMvStream Stream;
    uint32_t NextId = 0x50000;
};

struct WalkResult {
    unsigned Paths = 0;
    unsigned Edges = 0;
    bool Small = true;  // every coordinate fits a float exactly
};

// The records walk: each path and edge takes at least one bit of the block.
WalkResult WalkRecords(const GMvConstShapeNoStyles& shape, size_t bound)
{
    WalkResult r;
    GMvSwfPathData::PathsIterator it(&shape);
    size_t steps = 0;
    for (;;) {
        CHECK(++steps <= bound);
        if (it.GetRecord() == GMvSwfPathData::Rec_StyleChange) it.ReadNextEdge();
        if (it.IsFinished()) break;
        if (it.IsNewShape()) {
            it.ReadNextEdge();
            continue;
        }
        ++r.Paths;
        float sx, sy;
        it.GetMoveXY(&sx, &sy);
        if (std::fabs(sx) > 8e6f || std::fabs(sy) > 8e6f) r.Small = false;
        const unsigned expected = it.GetEdgesCount();
        GMvSwfPathData::EdgesIterator e(it);
        unsigned n = 0;
        while (!e.IsFinished()) {
            CHECK(++steps <= bound);
            GMvPathData::EdgesIterator::Edge edge;
            e.GetEdge(&edge, (n & 1) != 0);
            if (std::fabs(edge.Ax) > 8e6f || std::fabs(edge.Ay) > 8e6f) r.Small = false;
            if (edge.Curve && (std::fabs(edge.Cx) > 8e6f || std::fabs(edge.Cy) > 8e6f)) r.Small = false;
            ++n;
        }
        CHECK(n == expected);
        r.Edges += n;
    }
    return r;
}

// The virtual iterator's states; also packs the geometry when it is small.
unsigned WalkVirtual(const GMvShapeBase& shape, size_t bound, GMvShapeNoStyles* packed)
{
    GMvShapeBase::PathsIterator* it = shape.GetPathsIterator();
    GMvShapeBase::PathsIterator::StateInfo info;
    GMvPathPacker packer;
    unsigned paths = 0, last = GMvShapeBase::PathsIterator::State_PathEnd;
    size_t steps = 0;
    bool more = true;
    while (more) {
        CHECK(++steps <= bound);
        more = it->GetNext(&info);
        switch (info.St) {
        case GMvShapeBase::PathsIterator::State_PathStart:
            CHECK(last == GMvShapeBase::PathsIterator::State_PathEnd);
            ++paths;
            if (packed) {
                packer.Fill0 = info.Fill0, packer.Fill1 = info.Fill1, packer.Line = info.Line;
                packer.SetMoveTo(int32_t(info.StartX), int32_t(info.StartY));
            }
            break;
        case GMvShapeBase::PathsIterator::State_Edge:
            CHECK(last == GMvShapeBase::PathsIterator::State_PathStart ||
                  last == GMvShapeBase::PathsIterator::State_Edge);
            if (packed) {
                if (info.Curve)
                    packer.CurveToAbs(int32_t(info.Cx), int32_t(info.Cy), int32_t(info.Ax), int32_t(info.Ay));
                else
                    packer.LineToAbs(int32_t(info.Ax), int32_t(info.Ay));
            }
            break;
        case GMvShapeBase::PathsIterator::State_PathEnd:
            CHECK(last == GMvShapeBase::PathsIterator::State_PathStart ||
                  last == GMvShapeBase::PathsIterator::State_Edge);
            if (packed && packer.GetEdgeCount()) packer.Pack(packed->GetAllocator(), packed->GetPathsInfo());
            break;
        default:
            CHECK(info.St == GMvShapeBase::PathsIterator::State_End);
            CHECK(!more);
            CHECK(last == GMvShapeBase::PathsIterator::State_PathEnd);
        }
        last = info.St;
    }
    it->Release();
    return paths;
}

void Exercise(const GMvConstShapeNoStyles& shape, size_t inputSize)
{
    const uint8_t* block = shape.GetSwfPathData();
    CHECK(block != nullptr);
    const uint32_t size = GMvSwfPathData::GetMemorySize(block);
    CHECK(size >= 4);
    CHECK(size <= inputSize + 16);
    unsigned shapes = 0, paths = 0;
    shape.GetShapeAndPathCounts(&shapes, &paths);
    CHECK(shapes <= paths);

    const size_t bound = size_t(size) * 8 + 16;
    const WalkResult walk = WalkRecords(shape, bound);
    CHECK(walk.Paths + walk.Edges <= bound);
    GMvShapeNoStyles packed;
    const bool repack = walk.Small && !(shape.GetFlags() & GMvShapeBase::Flags_Sfactor20);
    CHECK(WalkVirtual(shape, 2 * bound, repack ? &packed : nullptr) == walk.Paths);

    GRect<float> r;
    shape.ComputeBound(&r);
    if (repack) {
        GRect<float> p;
        packed.ComputeBound(&p);
        CHECK(p.Left == r.Left && p.Top == r.Top && p.Right == r.Right && p.Bottom == r.Bottom);
    }
    CHECK(shape.ComputeGeometryHash() == shape.ComputeGeometryHash());
    CHECK(shape.ComputeGeometryHashByWalk() == shape.ComputeGeometryHashByWalk());
    CHECK(shape.IsEqualGeometry(shape));
    if (repack) packed.IsEqualGeometry(shape);

    if (r.Left <= r.Right && r.Top <= r.Bottom) {
        const float cx = r.Left * 0.5f + r.Right * 0.5f, cy = r.Top * 0.5f + r.Bottom * 0.5f;
        shape.DefPointTestLocal(GPoint<float>(cx, cy), true, nullptr);
        shape.DefPointTestLocal(GPoint<float>(r.Left, r.Bottom), true, nullptr);
    }
    if (walk.Small && walk.Edges < 2000) {
        GCompoundShape cs;
        shape.MakeCompoundShape(&cs, 20.0f);
        CHECK(cs.GetNumPaths() <= walk.Paths);
    }
}

void Run(const uint8_t* data, size_t size)
{
    static const int Tags[8] = {2, 22, 32, 83, 10, 75, 46, 84};
    if (size < 2) return;
    const int tag = Tags[data[0] & 7];
    const int adjust = (data[0] & 0x80) ? int(int8_t(data[1])) : 0;
    const uint8_t* body = data + 2;
    const size_t bodySize = size - 2;
    const unsigned length = unsigned(std::max<int64_t>(0, int64_t(bodySize) + adjust));
    FuzzStyleReader reader(body, bodySize);
    GMvPathAllocator alloc;
    if (tag == 2 || tag == 22 || tag == 32 || tag == 83) {
        auto def = std::make_unique<GMvConstShapeCharacterDef>();
        def->Read(&reader, tag, length, true, &alloc);
        CHECK(reader.Stream.Tell() >= 0);
        const GMvConstShapeWithStyles& shape = def->GetConstShape();
        const unsigned fills = shape.GetFillStyles().GetSize();
        const unsigned lines = shape.GetLineStyles().GetSize();
        CHECK(fills + lines <= bodySize);
        CHECK(shape.GetMaxStrokeExtent() >= 1.0f);
        Exercise(shape, bodySize);
        def->ComputeGeometryHash();
        def->IsEqualGeometry(*def);
    } else if (tag == 46 || tag == 84) {
        auto def = std::make_unique<GMvMorphCharacterDef>();
        def->Read(&reader, tag, length);
        CHECK(def->GetMorphFillStyleCount() + def->GetMorphLineStyleCount() <= bodySize);
        Exercise(def->GetStartShape(), bodySize);
        Exercise(def->GetEndShape(), bodySize);
        const size_t bound = size_t(GMvSwfPathData::GetMemorySize(def->GetStartShape().GetSwfPathData())) * 8;
        for (float ratio : {0.0f, 0.5f, 1.0f}) {
            def->BuildPaths(ratio);
            def->Blend(ratio);
            size_t edges = 0;
            for (const auto& p : def->GetPaths()) {
                CHECK(!p.Edges.empty());
                edges += p.Edges.size();
            }
            CHECK(edges <= bound);
            GRect<float> r;
            def->ComputeBound(&r);
            if (edges < 2000 && r.Left <= r.Right && std::fabs(r.Left) < 1e7f && std::fabs(r.Right) < 1e7f &&
                std::fabs(r.Top) < 1e7f && std::fabs(r.Bottom) < 1e7f)
                def->DefPointTestLocal(GPoint<float>(r.Left * 0.5f + r.Right * 0.5f, r.Top * 0.5f + r.Bottom * 0.5f),
                                       true, nullptr);
        }
    } else {
        GMvConstShapeNoStyles shape;
        shape.Read(&reader, tag, length, false, &alloc);
        Exercise(shape, bodySize);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mpfuzz::StartMemorySystem();
    Run(data, size);
    return 0;
}
