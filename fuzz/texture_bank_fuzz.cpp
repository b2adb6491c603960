// The texture bank parser over arbitrary text: it either refuses it or builds
// a definition whose sub-textures all lie in images of that same definition,
// with rectangles cut from a positive image size (never NaN).
#include <physfs.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "graphics/texture_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // No job system runs here: the image jobs a bank posts are dropped as
    // cancelled. An empty file system: an empty input finds no bank file.
    static Rendering::TextureManager* manager = [] {
        PHYSFS_init(nullptr);
        return new Rendering::TextureManager();
    }();
    std::vector<char> text(data, data + size);
    Rendering::TextureManager::JobLoadTextureBankDef job(manager, "fuzz.xml", false, eAllocationType(1),
                                                         std::move(text));
    const JobInterface::Finished_Status status = job.Execute();
    std::unique_ptr<Rendering::TextureManager::TextureBankDef> def = job.TakeDefinition();
    if (status != JobInterface::Succeeded) return 0;
    if (!def) std::abort();
    for (const auto& [bankHash, bank] : def->mBanks) {
        if (!bank || bank->empty()) std::abort();
        for (const auto& [subHash, sub] : *bank) {
            if (!sub || !sub->mTexture) std::abort();
            bool inDefinition = false;
            for (const auto& [key, texture] : def->mTextures) inDefinition = inDefinition || texture == sub->mTexture;
            if (!inDefinition) std::abort();
            // Cut from a positive size (a later Image may still resize the texture).
            for (float f : {sub->mU, sub->mV, sub->mW, sub->mH})
                if (std::isnan(f)) std::abort();
        }
    }
    return 0;
}
