#pragma once

// What attribute records load beside themselves in the game: the state graph
// each item type names, shared through the state graph manager.

#include "sim/game_item_attributes.h"

namespace Sim {

class cDraskAttributeResources : public cAttributeResources {
public:
    // Animation definitions are loaded with the level's animations, not here.
    bool LoadAnimDefs(const char* bank, const char* file) override;
    void UnloadAnimDefs(const char* file) override;
    // Through the manager in use; false without one.
    bool LoadStateGraph(const char* file, const char* table) override;
    void UnloadStateGraph(const char* file) override;
};

}  // namespace Sim
