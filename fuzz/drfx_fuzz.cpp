// Effect files over arbitrary bytes. A refused file must leave nothing
// registered: every texture bank and animation file it asked for is given
// back. An accepted one must have a root, spawn through the FX manager, draw
// and answer its alive and cull tests at any time, write itself and read back
// the same bytes, and give back everything when it is unloaded.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "fx/fx_animation.h"
#include "fx/fx_manager.h"
#include "fx/fx_node.h"
#include "fx/fx_object_data.h"
#include "fx/fx_texture_banks.h"
#include "fx/render_batch.h"

namespace {

class Banks : public FX::FXTextureBanks {
public:
    void LoadTextureDefs(const char*, const char*, unsigned, uint32_t& hash, bool) override
    {
        hash = 0x5EED + uint32_t(mLive++);
    }
    void UnloadTextureDefs(uint32_t) override
    {
        if (--mLive < 0) std::abort();
    }
    int mLive = 0;
};

class Animations : public FX::FXAnimationLibrary {
public:
    bool LoadAnimDefs(const char*, const char*, bool, int& handle) override
    {
        handle = ++mNext;
        ++mLive;
        return true;
    }
    void UnloadAnimDefs(int) override
    {
        if (--mLive < 0) std::abort();
    }
    uint32_t GetFirstSpriteAnimHash(uint32_t) const override { return 0; }
    const FX::FXAnimation* GetAnimFromFile(uint32_t, uint32_t, Mat3x2&) const override { return nullptr; }
    const FX::FXAnimation* GetAnimFromBank(uint32_t, uint32_t, Mat3x2&) const override { return nullptr; }
    int mNext = 0;
    int mLive = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<char> bytes(data, data + size);
    Banks banks;
    Animations animations;
    {
        BinaryReaderChecked in(bytes);
        std::unique_ptr<FX::FXObjectData> effect = FX::FXObjectData::Load(in, false, &banks, &animations);
        if (!effect) {
            if (banks.mLive != 0 || animations.mLive != 0) std::abort();
            return 0;
        }
        if (!effect->GetRoot() || in.mFailed) std::abort();
        if (effect->GetNameHash() != Util::HashI(effect->GetName().c_str())) std::abort();

        FX::FXManager manager(&banks, &animations);
        FX::FXManager::s_instance = &manager;
        const uint32_t id = Util::HashI("fuzz");
        manager.AddFX(id, std::move(effect));
        FX::FXSpawnParams params;
        params.m_xform(0, 3) = 100.0f;
        FX::FXObject fx = manager.SpawnFX(id, params);
        if (fx.GetFXID() != id) std::abort();
        FX::RenderBatch batch(0);
        const float times[] = {0.0f, 0.25f, 1.0f, 3.7f, 1e6f, -2.0f, NAN, INFINITY};
        for (float t : times) {
            fx.m_deltaTime = t;
            fx.IsAlive();
            fx.ShouldCull(Vect3(), 1.0f, Vect2(0, 0), Vect2(1280, 720));
            fx.Render(batch, Vect3(), 1.0f, Vect2(0, 0), Vect2(1280, 720));
            batch.Resolve();
        }
        std::vector<char> once;
        Serializer writer(once, nullptr);
        fx.Serialize(writer);
        FX::FXObject copy;
        Serializer reader{BinaryReaderChecked(once)};
        copy.Serialize(reader);
        std::vector<char> twice;
        Serializer rewriter(twice, nullptr);
        copy.Serialize(rewriter);
        if (reader.Failed() || twice != once) std::abort();

        manager.UnloadFX(id);
        if (manager.GetObjectDataPtr(id) || banks.mLive != 0 || animations.mLive != 0) std::abort();
        FX::FXManager::s_instance = nullptr;
    }
    return 0;
}
