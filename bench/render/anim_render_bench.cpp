// Drawing a character walks its whole reference tree every frame. A 300-quad
// character drawn into a sink that does nothing, against submitting the same
// 300 quads already computed: the ratio of the two timings is the cost of the
// walk (resolution, parameter copies, transforms, colours) per quad.
#include <benchmark/benchmark.h>

#include "animation/working_set.h"
#include "character_tree.h"
#include "foundation/hash.h"

// Its own namespace: a unity unit joins this file with other benchmarks.
namespace anim_render_bench {
namespace {

using Util::HashI;

using BenchRender::kLimbs;
using BenchRender::kPartsPerLimb;

class Character : public BenchRender::CharacterTree {
public:
    Character() : CharacterTree("anims/bench.canim", "bench")
    {
        mSet.SetSourceBank(HashI("bench"));
        mSet.SetHDRSetting(HashI("part"), 1.0f, 0.0f);
        mParams.mDeferredTransform = Mat3x2(1, 0, 640, 0, -1, 360);
    }

    Animation::cWorkingSet mSet{&mManager};
    Animation::AnimParameters mParams;
};

void BM_DrawCharacterOf300Quads(benchmark::State& state)
{
    Character character;
    for (auto _ : state) character.mBody->RenderAtFrame(0, character.mSet, character.mParams);
    if (character.mSink.quads != state.iterations() * kLimbs * kPartsPerLimb)
        state.SkipWithError("the character did not draw 300 quads per frame");
    state.SetItemsProcessed(state.iterations() * kLimbs * kPartsPerLimb);
}
BENCHMARK(BM_DrawCharacterOf300Quads);

void BM_Submit300PrecomputedQuads(benchmark::State& state)
{
    Character character;
    struct Quad {
        Vect2 corners[4];
        float depth;
        QGraphics::MAdd colour;
        std::shared_ptr<Rendering::SubTexture> sprite;
    };
    std::shared_ptr<Rendering::SubTexture> sprite;
    character.mTextures.GetSubTexture(HashI("parts"), HashI("skin"), sprite);
    std::vector<Quad> quads(size_t(kLimbs * kPartsPerLimb));
    for (size_t i = 0; i < quads.size(); ++i) {
        const float x = float(i);
        quads[i] = Quad{{Vect2(x, 0), Vect2(x, 1), Vect2(x + 1, 1), Vect2(x + 1, 0)},
                        1.0f,
                        {Vect4(1, 1, 1, 1), Vect4(0, 0, 0, 0)},
                        sprite};
    }
    Rendering::GraphicsPort& sink = character.mSink;
    for (auto _ : state) {
        sink.SetBlendMode(1);
        for (const Quad& q : quads)
            sink.Submit_DeferedActorQuad(q.corners[0], q.corners[1], q.corners[2], q.corners[3], q.depth, q.colour,
                                         q.sprite, 1.0f, 0.0f);
    }
    state.SetItemsProcessed(state.iterations() * kLimbs * kPartsPerLimb);
}
BENCHMARK(BM_Submit300PrecomputedQuads);

}  // namespace

}  // namespace anim_render_bench
