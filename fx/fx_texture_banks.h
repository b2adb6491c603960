#pragma once

// What effect data uses of the texture manager: registering the texture bank
// an effect file carries and unloading it with the effect. The game's banks
// go to the texture manager; tests use recording fakes.

#include <cstdint>

namespace FX {

class FXTextureBanks {
public:
    virtual ~FXTextureBanks() = default;
    // Registers the bank text under the effect's name; its hash goes to `hash`.
    virtual void LoadTextureDefs(const char* name, const char* xml, unsigned size, uint32_t& hash, bool reload) = 0;
    virtual void UnloadTextureDefs(uint32_t hash) = 0;
};

// The texture manager's banks; nothing is registered while it does not exist.
FXTextureBanks& GetGameTextureBanks();

}  // namespace FX
