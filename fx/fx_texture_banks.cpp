#include "fx/fx_texture_banks.h"

#include "graphics/texture_manager.h"

namespace FX {

namespace {

// Effect banks are counted as level data, like the effect that owns them.
constexpr eAllocationType kFxTextureBanksEffectAllocation = eAllocationType(1);

class GameTextureBanks final : public FXTextureBanks {
public:
    void LoadTextureDefs(const char* name, const char* xml, unsigned size, uint32_t& hash, bool reload) override
    {
        Rendering::TextureManager* manager = Rendering::TextureManager::s_instance;
        if (!manager) return;
        unsigned out = 0;
        // The job handle is dropped at once: the bank is unloaded by hash.
        manager->LoadTextureDefs(name, xml, size, &out, kFxTextureBanksEffectAllocation, reload, false);
        hash = out;
    }
    void UnloadTextureDefs(uint32_t hash) override
    {
        if (Rendering::TextureManager* manager = Rendering::TextureManager::s_instance)
            manager->UnloadTextureDefs(unsigned(hash));
    }
};

}  // namespace

FXTextureBanks& GetGameTextureBanks()
{
    static GameTextureBanks banks;
    return banks;
}

}  // namespace FX
