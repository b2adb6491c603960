// 1,000 living particles drawn into a batch with no device behind it, beside
// 1,000 precomputed quads handed to the batch the same way: the ratio of the
// pair is what the particles' schedule, motion and shading cost on top of
// the batch itself.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "foundation/binary_stream.h"
#include "fx/fx_object_data.h"
#include "fx/fx_params.h"
#include "fx/fx_particles_node.h"
#include "graphics/texture_manager.h"
#include "tools/content/drfx_writer.h"

namespace {

constexpr int kParticles = 1000;

// A static texture that is already resolved, as it is from a node's second draw on.
class ResolvedTexture : public FX::FXStaticTexture {
public:
    explicit ResolvedTexture(std::shared_ptr<Rendering::SubTexture> t) { mSubTexture = std::move(t); }
};

// 1,000 births over one second, each living ten: at time 1 all of them live.
std::unique_ptr<FX::FXParticlesNode> Fountain()
{
    static FX::FXObjectData data("bench");
    drfx::Particles p;
    for (int i = 0; i < kParticles; ++i) p.emissionTimes.push_back(float(i) / float(kParticles));
    p.emitter.shape = 4;
    p.emitter.direction = 2;
    p.emitter.halfWidth = p.emitter.halfHeight = p.emitter.halfDepth = 20;
    p.speed = drfx::FloatProperty::Keyed({{0, 50}, {1, 150}});
    p.acceleration = Vect3(0, -200, 0);
    p.drag = 1.5f;
    p.minLife = p.maxLife = 10.0f;
    p.colour = drfx::VectorProperty::Lerp(Vect3(1, 1, 0), Vect3(1, 0, 0));
    p.minSpin = -3;
    p.maxSpin = 3;
    p.billboard.width = drfx::FloatProperty::Lerp(4, 16);
    p.billboard.height = drfx::FloatProperty::Lerp(4, 16);
    drfx::RenderHeader h;
    h.textures = {drfx::Texture::Static("glow")};
    h.alpha = drfx::FloatProperty::Lerp(1, 0);
    drfx::Writer w;
    drfx::ParticlesNode(w, h, p, drfx::Trailer{0, 0, 1});
    const drfx::Bytes bytes = w.Take();
    BinaryReaderChecked in(bytes);
    in.ReadBytes(4);
    auto node = std::make_unique<FX::FXParticlesNode>();
    if (!node->LoadNode(data, in, 3, false)) return nullptr;
    node->mTextures.clear();
    node->mTextures.push_back(std::make_unique<ResolvedTexture>(std::make_shared<Rendering::SubTexture>()));
    return node;
}

void BM_Particles1000IntoNullBatch(benchmark::State& state)
{
    auto node = Fountain();
    if (!node) {
        state.SkipWithError("the particle record did not load");
        return;
    }
    FX::RenderBatch batch(0);
    FX::FXSpawnParams spawn;
    FX::FXDynamicParams dynamic;
    FX::RenderContext probe(batch, spawn, dynamic, Vect3(), 1.0f, false);
    FX::FXParticlesNode::Index first = 0, last = 0;
    node->CalculateParticleIndices(dynamic, 1.0f, first, last);
    for (auto _ : state) {
        FX::RenderContext ctx(batch, spawn, dynamic, Vect3(), 1.0f, false);
        node->Render(ctx, 1.0f);
        benchmark::ClobberMemory();
    }
    state.counters["particles"] = double(last - first);
}
BENCHMARK(BM_Particles1000IntoNullBatch);

// The same number of one-colour quads, corners ready, through the same batch call.
void BM_Particles1000PrecomputedQuads(benchmark::State& state)
{
    FX::RenderBatch batch(0);
    auto texture = std::make_shared<Rendering::SubTexture>();
    std::vector<Vect3> corners;
    for (int i = 0; i < 4 * kParticles; ++i) corners.emplace_back(float(i), float(i % 7), 0.0f);
    const Colour colour(1.0f, 0.5f, 0.0f, 1.0f);
    for (auto _ : state) {
        for (int q = 0; q < kParticles; ++q) batch.Quad(&corners[size_t(4 * q)], colour, 0, 0, 1, 0, texture, 0, 0, 5);
        benchmark::ClobberMemory();
    }
    state.counters["quads"] = double(kParticles);
}
BENCHMARK(BM_Particles1000PrecomputedQuads);

}  // namespace
