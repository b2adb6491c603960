#pragma once

// What attribute records load beside themselves in the game: the animation
// files and the state graph each item type names, shared through the
// animation and state graph managers.

#include "sim/game_item_attributes.h"

namespace Sim {

class cDraskAttributeResources : public cAttributeResources {
public:
    // Into the bank named after the record, through the manager in use; with
    // no manager (a headless run) there is nothing to load and it succeeds.
    bool LoadAnimDefs(const char* bank, const char* file) override;
    void UnloadAnimDefs(const char* file) override;
    // Through the manager in use; false without one.
    bool LoadStateGraph(const char* file, const char* table) override;
    void UnloadStateGraph(const char* file) override;
};

}  // namespace Sim
