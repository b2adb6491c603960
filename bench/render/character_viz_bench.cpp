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

#include "foundation/hash.h"
#include "graphics/texture_manager.h"
#include "presentation/replay_packet.h"
#include "render/anim_renderer.h"
#include "render/animation/animation.h"
#include "render/animation/animation_manager.h"
#include "render/animation/working_set.h"
#include "render/character_viz.h"
#include "render/fx/graphics_port.h"
#include "render/renderer.h"
#include "sim/game_item_attributes.h"

namespace {

using Util::HashI;

class NullGraphics final : public Rendering::NullGraphicsPort {
public:
    // Keeps what a real sink would have to read, so nothing is optimised away.
    void Submit_DeferedActorQuad(const Vect2& p0, const Vect2&, const Vect2&, const Vect2& p3, float key,
                                 const QGraphics::MAdd& colour, std::shared_ptr<Rendering::SubTexture> sprite,
                                 float hdrMultiplier, float) override
    {
        benchmark::DoNotOptimize(p0);
        benchmark::DoNotOptimize(p3);
        benchmark::DoNotOptimize(key);
        benchmark::DoNotOptimize(colour);
        benchmark::DoNotOptimize(sprite);
        benchmark::DoNotOptimize(hdrMultiplier);
        ++quads;
    }
    unsigned quads = 0;
};

constexpr int kCharacters = 100;
constexpr int kLimbs = 20;
constexpr int kPartsPerLimb = 15;  // 300 quads a character

const char kPartsXml[] =
    "<TextureInfo><Image filename=\"textures/parts/parts.dds\" w=\"64\" h=\"64\"/><Bank name=\"parts\">"
    "<Texture name=\"skin\" file=\"textures/parts/parts.dds\" x=\"0\" y=\"0\" w=\"16\" h=\"16\"/>"
    "</Bank></TextureInfo>";

// body -> 20 limbs -> 15 parts each, half the references with a colour
// change; 100 characters of one type standing in a row across the view.
class Crowd {
public:
    Crowd() : mType("crowd")
    {
        Rendering::TextureManager::s_instance = &mTextures;
        mTextures.LoadTextureDefs("textures/parts/parts.xml", kPartsXml, unsigned(sizeof kPartsXml - 1), nullptr,
                                  eAllocationType(8), false, true);
        Animation::cAnimationManager::s_instance = &mManager;
        Viz::cAnimRenderer::InstallDrawHooks(mManager, &mSink);

        const Animation::FileHash file = HashI("anims/crowd.canim");
        mManager.GetLock().LockWrite();
        Animation::cAnimationManager::LoadContext& context =
            mManager.CreateLoadContext("anims/crowd.canim", file, HashI("crowd"));
        Animation::RefCountedAnimationFile& record = *context.mFile;
        mManager.GetLock().UnlockWrite();

        auto part = std::make_unique<Animation::cSpriteAnim>("part", 10.0f);
        part->AddFrame(std::make_unique<Animation::cSpriteAnimFrame>(Mat3x2(8, 0, 0, 0, 8, 0), "parts", "skin", false));
        auto limb = std::make_unique<Animation::cRefAnim>("limb", 10.0f);
        auto limbFrame = std::make_unique<Animation::cRefAnimFrame>();
        const int8_t percents[4] = {90, 100, 100, 100};
        const int8_t amounts[4] = {0, 10, 0, 0};
        for (int i = 0; i < kPartsPerLimb; ++i) {
            Animation::sAnimReference* r;
            if (i % 2) {
                auto* coloured = record.mColourRefPool.Allocate();
                coloured->SetColourPercents(percents);
                coloured->SetColourAmounts(amounts);
                r = coloured;
            } else {
                r = record.mPlainRefPool.Allocate();
            }
            r->Setup(HashI("part"), 0, 0, Mat3x2(1, 0, float(i) * 3.0f, 0, 1, float(i)), uint32_t(i));
            limbFrame->AddReference(r);
        }
        limb->AddFrame(std::move(limbFrame));
        auto body = std::make_unique<Animation::cRefAnim>("body", 10.0f);
        auto bodyFrame = std::make_unique<Animation::cRefAnimFrame>();
        for (int i = 0; i < kLimbs; ++i) {
            Animation::sAnimReference* r = record.mPlainRefPool.Allocate();
            r->Setup(HashI("limb"), 0, 0, Mat3x2(0.9f, 0.1f, float(i) * 10.0f, -0.1f, 0.9f, 5.0f), 1);
            bodyFrame->AddReference(r);
        }
        body->AddFrame(std::move(bodyFrame));
        for (auto* anim : std::initializer_list<Animation::cAnimation*>{part.get(), limb.get(), body.get()})
            anim->SetFileHash(file);
        record.mAnimations[part->GetNameHash()] = std::move(part);
        record.mAnimations[limb->GetNameHash()] = std::move(limb);
        record.mAnimations[body->GetNameHash()] = std::move(body);
        mManager.PublishLoad(file);
        mBody = mManager.GetAnimFromBank(HashI("crowd"), HashI("body"));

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
    ~Crowd()
    {
        Animation::cAnimationManager::s_instance = nullptr;
        Rendering::TextureManager::s_instance = nullptr;
    }

    Rendering::TextureManager mTextures;
    NullGraphics mSink;
    Animation::cAnimationManager mManager;
    Sim::sGameItemAttributes mType;
    Viz::cCharacterViz::AttributesLookup mLookup;
    std::vector<std::unique_ptr<Replay::sGameItemReplayPacket>> mPackets;
    CameraView mView{Vect2(0, 0), Vect2(1280, 720)};
    Replay::sReplayPacket mFrame;
    Rendering::RendererContext mCtx;
    Animation::cWorkingSet mSet{&mManager};
    std::vector<Animation::AnimParameters> mParams;
    const Animation::cAnimation* mBody = nullptr;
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
