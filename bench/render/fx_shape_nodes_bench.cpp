// A ring (32 quads) and a 100-point trail (99 quads) drawn into a batch with
// no device behind it, each beside the same number of precomputed quads
// handed to the batch: the ratio of each pair is what the nodes' geometry
// costs on top of the batch itself.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "foundation/binary_stream.h"
#include "fx/fx_object_data.h"
#include "fx/fx_params.h"
#include "fx/fx_shape_nodes.h"
#include "graphics/texture_manager.h"
#include "tools/content/drfx_writer.h"

// Its own namespace: a unity unit joins this file with other benchmarks.
namespace fx_shape_nodes_bench {
namespace {

// A static texture that is already resolved, as it is from a node's second draw on.
class ResolvedTexture : public FX::FXStaticTexture {
public:
    explicit ResolvedTexture(std::shared_ptr<Rendering::SubTexture> t) { mSubTexture = std::move(t); }
};

template <class N, class F>
std::unique_ptr<N> Load(F&& write)
{
    static FX::FXObjectData data("bench");
    drfx::Writer w;
    write(w);
    const drfx::Bytes bytes = w.Take();
    BinaryReaderChecked in(bytes);
    in.ReadBytes(4);
    auto node = std::make_unique<N>();
    if (!node->LoadNode(data, in, 3, false)) return nullptr;
    node->mTextures.clear();
    node->mTextures.push_back(std::make_unique<ResolvedTexture>(std::make_shared<Rendering::SubTexture>()));
    return node;
}

drfx::RenderHeader Header()
{
    drfx::RenderHeader h;
    h.textures = {drfx::Texture::Static("glow")};
    return h;
}

// Handing n precomputed quads to the batch.
void PrecomputedQuads(benchmark::State& state, int n)
{
    FX::RenderBatch batch(0);
    auto texture = std::make_shared<Rendering::SubTexture>();
    std::vector<Vect3> corners;
    for (int i = 0; i < 4 * n; ++i) corners.emplace_back(float(i), float(i % 7), 0.0f);
    FX::MAdd colour{};
    colour.mul = Vect4(1, 1, 1, 1);
    for (auto _ : state) {
        for (int q = 0; q < n; ++q) {
            const Vect3* c = &corners[size_t(4 * q)];
            batch.Quad(c[0], c[1], c[2], c[3], colour, colour, colour, colour, 0, 0, 1, 0, texture, 0, 0, 0);
        }
        benchmark::ClobberMemory();
    }
    state.counters["quads"] = double(n);
}

void BM_RingIntoNullBatch(benchmark::State& state)
{
    drfx::Ring ring;
    ring.radius = {{0, 50}, {1, 80}};
    ring.halfWidth = {{0, 10}};
    ring.angles = Vect3(0.3f, 0.2f, 0.1f);
    auto node = Load<FX::FXRingNode>([&](drfx::Writer& w) { w.RingNode(Header(), ring, drfx::Trailer{2, 0, 1}); });
    FX::RenderBatch batch(0);
    FX::FXSpawnParams spawn;
    FX::FXDynamicParams dynamic;
    float t = 0.0f;
    for (auto _ : state) {
        FX::RenderContext ctx(batch, spawn, dynamic, Vect3(), 1.0f, false);
        node->Render(ctx, t);
        t += 1.0f / 60.0f;
        benchmark::ClobberMemory();
    }
    state.counters["quads"] = double(FX::FXRingNode::kSegments);
}
BENCHMARK(BM_RingIntoNullBatch);

void BM_RingPrecomputedQuads(benchmark::State& state)
{
    PrecomputedQuads(state, FX::FXRingNode::kSegments);
}
BENCHMARK(BM_RingPrecomputedQuads);

// An emitter moving 10.5 units every 1/100 s (past the 10-unit spacing
// whatever the rounding): a trail of length 1038.5 has 100 points.
FX::FXDynamicParams MovingPath(float now)
{
    FX::FXDynamicParams d;
    for (int k = 0; k <= 200; ++k) {
        const float t = now - 2.0f + float(k) * 0.01f;
        d.m_path.emplace_back(Vect2(1050.0f * t, 0.0f), t);
    }
    return d;
}

void BM_Trail100IntoNullBatch(benchmark::State& state)
{
    drfx::Trail trail;
    trail.length = 1038.5f;
    trail.widthAlong = {{0, 1}, {1, 0}};
    trail.colourAlong = {{0, Vect3(1, 1, 1)}, {1, Vect3(1, 0, 0)}};
    auto node = Load<FX::FXTrailNode>([&](drfx::Writer& w) { w.TrailNode(Header(), trail, drfx::Trailer{2, 0, 1}); });
    FX::RenderBatch batch(0);
    FX::FXSpawnParams spawn;
    const float now = 5.0f;
    const FX::FXDynamicParams dynamic = MovingPath(now);
    std::vector<Vect3> points;
    FX::RenderContext probe(batch, spawn, dynamic, Vect3(), 1.0f, false);
    node->GeneratePoints(probe, now, points);
    for (auto _ : state) {
        FX::RenderContext ctx(batch, spawn, dynamic, Vect3(), 1.0f, false);
        node->Render(ctx, now);
        benchmark::ClobberMemory();
    }
    state.counters["points"] = double(points.size());
}
BENCHMARK(BM_Trail100IntoNullBatch);

void BM_Trail100PrecomputedQuads(benchmark::State& state)
{
    PrecomputedQuads(state, 99);
}
BENCHMARK(BM_Trail100PrecomputedQuads);

}  // namespace

}  // namespace fx_shape_nodes_bench
