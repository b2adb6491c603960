// A frame of 100 characters of 300 quads each: the character visualiser
// (culling, attribute lookup, working set, transform, modifiers, deferred
// actor group) against the animation renderer alone drawing the same trees
// with ready working sets. The ratio of the two timings is what the
// visualiser adds around the tree walk.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "animation/working_set.h"
#include "character_tree.h"
#include "foundation/hash.h"
#include "presentation/replay_packet.h"
#include "render/character_viz.h"
#include "render/renderer.h"
#include "sim/game_item_attributes.h"

namespace {

using Util::HashI;

constexpr int kCharacters = 100;
using BenchRender::kLimbs;
using BenchRender::kPartsPerLimb;

// The character tree; 100 characters of its type standing in a row across
// the view.
class Crowd : public BenchRender::CharacterTree {
public:
    Crowd() : CharacterTree("anims/crowd.canim", "crowd"), mType("crowd")
    {
        mLookup = [this](uint32_t alias) { return alias == HashI("crowd") ? &mType : nullptr; };
        for (int i = 0; i < kCharacters; ++i) {
            auto p = std::make_unique<Replay::sGameItemReplayPacket>();
            p->mGUID = uint32_t(i);
            p->mAttributesAlias = HashI("crowd");
            p->mAttributesHash = HashI("crowd");
            p->mAnimHash = HashI("body");
            p->mPosition = Vect2(float(i) * 12.0f, 100.0f);
            p->mFacingRight = i % 2 == 0;
            p->mPlayMode = Animation::ePlayMode_Loop;
            mPackets.push_back(std::move(p));
        }
        mCtx.mCameraView = &mView;
        mCtx.mPacket = &mFrame;

        // The animation renderer's share: a ready working set and each
        // character's placement, as the visualiser computes them.
        mSet.SetSourceBank(HashI("crowd"));
        for (const auto& p : mPackets) {
            Animation::AnimParameters params;
            const float facing = p->mFacingRight ? 1.0f : -1.0f;
            params.mDeferredTransform = Mat3x2(facing, 0, p->mPosition.x, 0, -1, p->mPosition.y);
            mParams.push_back(params);
        }
    }
    Sim::sGameItemAttributes mType;
    Viz::cCharacterViz::AttributesLookup mLookup;
    std::vector<std::unique_ptr<Replay::sGameItemReplayPacket>> mPackets;
    CameraView mView{Vect2(0, 0), Vect2(1280, 720)};
    Replay::sReplayPacket mFrame;
    Rendering::RendererContext mCtx;
    Animation::cWorkingSet mSet{&mManager};
    std::vector<Animation::AnimParameters> mParams;
};

constexpr int64_t kQuadsPerFrame = int64_t(kCharacters) * kLimbs * kPartsPerLimb;

void BM_RenderCharacter100x300Quads(benchmark::State& state)
{
    Crowd crowd;
    for (auto _ : state)
        for (const auto& p : crowd.mPackets)
            Viz::cCharacterViz::RenderCharacter(crowd.mSink, crowd.mLookup, crowd.mCtx, p.get());
    if (crowd.mSink.quads != uint64_t(state.iterations()) * kQuadsPerFrame)
        state.SkipWithError("the visualiser did not draw 100 characters of 300 quads");
    state.SetItemsProcessed(state.iterations() * kQuadsPerFrame);
}
BENCHMARK(BM_RenderCharacter100x300Quads);

void BM_AnimRendererAlone100x300Quads(benchmark::State& state)
{
    Crowd crowd;
    for (auto _ : state)
        for (const Animation::AnimParameters& params : crowd.mParams)
            crowd.mBody->RenderAtTime(0.0f, Animation::ePlayMode_Loop, crowd.mSet, params);
    if (crowd.mSink.quads != uint64_t(state.iterations()) * kQuadsPerFrame)
        state.SkipWithError("the animation renderer did not draw 100 characters of 300 quads");
    state.SetItemsProcessed(state.iterations() * kQuadsPerFrame);
}
BENCHMARK(BM_AnimRendererAlone100x300Quads);

}  // namespace
