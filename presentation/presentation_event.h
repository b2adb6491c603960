#pragma once

// The presentation's view of one simulation event. The presentation sits
// below the simulation and the state graphs, so it cannot read their event
// classes; each event describes itself into this record instead, and the
// simulation side hands the record to the presentation manager.

#include <cstdint>

#include "foundation/hash.h"
#include "foundation/maths.h"

namespace Sim {
class cSimEvent;
class cSimulation;
}  // namespace Sim

namespace PresentationEvents {
// Matched by hash, so their case does not matter.
constexpr uint32_t kGeneric = Util::HashI("OnGeneric");
constexpr uint32_t kTranslator = Util::HashI("OnTranslator");
constexpr uint32_t kLoopLayer = Util::HashI("OnLoopLayer");
constexpr uint32_t kCinematic = Util::HashI("OnCinematic");
constexpr uint32_t kHelpBox = Util::HashI("OnHelpBox");
}  // namespace PresentationEvents

struct sPresentationEvent {
    uint32_t mHashID = 0;                    // Util::HashI of the event's name
    const Sim::cSimEvent* mEvent = nullptr;  // handed on unchanged to action lists
    Sim::cSimulation* mSimulation = nullptr;

    // "OnGeneric": the generic event's name hash.
    uint32_t mGenericValue = 0;
    // "OnTranslator": pushes (or pops) the translator tag under an id.
    uint32_t mTranslatorID = 0;
    uint32_t mTranslatorTag = 0;
    bool mTranslatorPush = false;
    // "OnLoopLayer": a layer's new scroll speed.
    int32_t mLayerDepth = 0;
    Vect2 mLayerVelocity;
    float mLayerDuration = 0.0f;
    // "OnCinematic": the id of the definition to play; 0 stops the current one.
    uint32_t mCinematicID = 0;
    // "OnHelpBox": the text is valid during the dispatch only.
    float mHelpBoxDuration = 0.0f;
    const char* mHelpBoxText = nullptr;
};
