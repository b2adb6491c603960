// Level script services for headless runs: no vertex buffers, caches or
// queued animations, since nothing is drawn.
#pragma once

#include <string>

#include "sim_triggers/level_script_services.h"

namespace Probe {

class HeadlessScripts : public Sim::LevelScriptServices {
public:
    void LoadVBs(const std::string&) override {}
    void ClearCaches() override {}
    void QueueAnimation(const std::string&, const std::string&) override {}
};

}  // namespace Probe
