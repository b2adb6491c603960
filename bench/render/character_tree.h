// The 300-quad character both render benchmarks draw: body -> 20 limbs -> 15
// parts each, every reference with a placement and half of them with a colour
// change, as a character file would hold. Drawn into a sink that only counts.
#pragma once

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <memory>

#include "animation/animation.h"
#include "animation/animation_manager.h"
#include "foundation/hash.h"
#include "fx/graphics_port.h"
#include "graphics/texture_manager.h"
#include "render/anim_renderer.h"

namespace BenchRender {

class CountingGraphics final : public Rendering::NullGraphicsPort {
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

constexpr int kLimbs = 20;
constexpr int kPartsPerLimb = 15;  // 300 quads a character

// Installs the texture and animation managers as the process instances and
// publishes the tree's file under `bank` (anims "part", "limb", "body").
class CharacterTree {
public:
    CharacterTree(const char* path, const char* bank)
    {
        static const char kPartsXml[] =
            "<TextureInfo><Image filename=\"textures/parts/parts.dds\" w=\"64\" h=\"64\"/><Bank name=\"parts\">"
            "<Texture name=\"skin\" file=\"textures/parts/parts.dds\" x=\"0\" y=\"0\" w=\"16\" h=\"16\"/>"
            "</Bank></TextureInfo>";
        using Util::HashI;
        Rendering::TextureManager::s_instance = &mTextures;
        mTextures.LoadTextureDefs("textures/parts/parts.xml", kPartsXml, unsigned(sizeof kPartsXml - 1), nullptr,
                                  eAllocationType(8), false, true);
        Animation::cAnimationManager::s_instance = &mManager;
        Viz::cAnimRenderer::InstallDrawHooks(mManager, &mSink);

        const Animation::FileHash file = HashI(path);
        mManager.GetLock().LockWrite();
        Animation::cAnimationManager::LoadContext& context = mManager.CreateLoadContext(path, file, HashI(bank));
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
        mBody = mManager.GetAnimFromBank(HashI(bank), HashI("body"));
    }
    ~CharacterTree()
    {
        Animation::cAnimationManager::s_instance = nullptr;
        Rendering::TextureManager::s_instance = nullptr;
    }
    CharacterTree(const CharacterTree&) = delete;
    CharacterTree& operator=(const CharacterTree&) = delete;

    Rendering::TextureManager mTextures;
    CountingGraphics mSink;
    Animation::cAnimationManager mManager;
    const Animation::cAnimation* mBody = nullptr;
};

}  // namespace BenchRender
