#pragma once

// Shared pieces of the effect node tests: an effect named "sparks" whose
// texture bank holds "glow", a recording animation library, and a context
// that draws into a recording graphics port.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "fx/fx_animation.h"
#include "fx/fx_node.h"
#include "fx/fx_object_data.h"
#include "fx/fx_params.h"
#include "graphics/texture_manager.h"
#include "support/recording_graphics.h"
#include "tools/content/drfx_writer.h"

namespace fxtest {

struct FakeAnimation : FX::FXAnimation {
    unsigned frames = 8;
    mutable std::vector<FX::FXAnimDraw> draws;
    unsigned GetFrameCount() const override { return frames; }
    void RenderAtFrameFX(FX::RenderBatch&, const FX::FXAnimDraw& draw) const override { draws.push_back(draw); }
};

struct FakeAnimations : FX::FXAnimationLibrary {
    std::vector<std::string> loads;  // "bank path reload"
    std::vector<int> unloads;
    std::map<std::pair<uint32_t, uint32_t>, FakeAnimation*> animations;
    std::map<std::pair<uint32_t, uint32_t>, FakeAnimation*> bankAnimations;  // (bank, name)
    std::map<uint32_t, uint32_t> firstSprite;
    Mat3x2 fileXform;
    bool failLoads = false;

    bool LoadAnimDefs(const char* bank, const char* path, bool reload, int& handle) override
    {
        loads.push_back(std::string(bank) + " " + path + " " + (reload ? "1" : "0"));
        handle = failLoads ? kNoHandle : int(loads.size());
        return !failLoads;
    }
    void UnloadAnimDefs(int handle) override { unloads.push_back(handle); }
    uint32_t GetFirstSpriteAnimHash(uint32_t file) const override
    {
        auto it = firstSprite.find(file);
        return it == firstSprite.end() ? 0 : it->second;
    }
    const FX::FXAnimation* GetAnimFromFile(uint32_t file, uint32_t name, Mat3x2& xform) const override
    {
        auto it = animations.find({file, name});
        if (it == animations.end()) return nullptr;
        xform = fileXform;
        return it->second;
    }
    const FX::FXAnimation* GetAnimFromBank(uint32_t bank, uint32_t name, Mat3x2& xform) const override
    {
        auto it = bankAnimations.find({bank, name});
        if (it == bankAnimations.end()) return nullptr;
        xform = fileXform;
        return it->second;
    }
};

inline uint32_t GlowBank()
{
    return Util::Hash("sparks-textures");
}

// A graphics port whose texture manager has "glow" in the effect's bank.
struct Graphics : test_support::RecordingGraphics {
    std::shared_ptr<Rendering::SubTexture> glow = std::make_shared<Rendering::SubTexture>();
    Graphics()
    {
        glow->mU = 0.5f;
        glow->mW = 0.25f;
        glow->mH = 0.25f;
        subTextures[{GlowBank(), Util::Hash("glow")}] = glow;
    }
};

// Loads a node of type N from the bytes of one record written by `write`
// (tag included); false when it fails.
template <class N, class F>
std::unique_ptr<N> LoadNode(const FX::FXObjectData& data, F&& write, bool* failedReader = nullptr)
{
    drfx::Writer w;
    write(w);
    const drfx::Bytes bytes = w.Take();
    BinaryReaderChecked in(bytes);
    in.ReadBytes(4);  // the tag
    auto node = std::make_unique<N>();
    const bool ok = node->LoadNode(data, in, 3, false);
    if (failedReader) *failedReader = in.mFailed;
    return ok ? std::move(node) : nullptr;
}

inline drfx::RenderHeader GlowHeader()
{
    drfx::RenderHeader h;
    h.textures = {drfx::Texture::Static("glow")};
    return h;
}

// One effect object's draw into a recording port.
struct Scene {
    Graphics graphics;
    FX::RenderBatch batch{0, &graphics};
    FX::FXSpawnParams spawn;
    FX::FXDynamicParams dynamic;
    FX::RenderContext Context(Vect3 offset = Vect3(), float scale = 1.0f)
    {
        return FX::RenderContext(batch, spawn, dynamic, offset, scale, false);
    }
    // Corner positions of the quads submitted so far.
    std::vector<std::vector<Vect2>> Corners() const
    {
        std::vector<std::vector<Vect2>> out;
        for (const auto& q : graphics.quads) {
            std::vector<Vect2> c;
            for (const auto& corner : q.corner) c.emplace_back(corner.position.x, corner.position.y);
            out.push_back(c);
        }
        return out;
    }
};

}  // namespace fxtest
