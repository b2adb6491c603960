#pragma once

// The presentation at run time: hears every simulation event, runs the current
// level's handler for it, keeps the generic-event translator stack and steps
// the looping layers. The game's subclass hears each event last.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app_messages/messages.h"
#include "presentation/presentation_event.h"

class cPresentationData;
class cStringBuilder;

namespace Replay {
struct sReplayPacket;
}

// The looping layers the manager owns, steps and saves; the layer state
// manager provides them.
class cPresentationLayerStates {
public:
    virtual ~cPresentationLayerStates() = default;
    virtual void Execute(const sPresentationEvent& loopLayerEvent) = 0;
    virtual void Update(float dt) = 0;
    virtual void SaveToPacket(Replay::sReplayPacket& packet) const = 0;
};

class cPresentationManager {
public:
    // Handlers post to `appQueue`; `layers` may be null when nothing loops.
    cPresentationManager(cMessageQueue<sMessage>& appQueue, std::unique_ptr<cPresentationLayerStates> layers);
    virtual ~cPresentationManager();
    cPresentationManager(const cPresentationManager&) = delete;
    cPresentationManager& operator=(const cPresentationManager&) = delete;

    void OnEvent(const sPresentationEvent& event);
    void Update(float dt);
    void SaveToPacket(Replay::sReplayPacket& packet);
    void GetDebugString(cStringBuilder& out) const;

    // Called after every dispatch.
    virtual void HandleEvent(const sPresentationEvent& event) = 0;
    // The presentation data of the level the simulation runs; null while none.
    virtual const cPresentationData* GetPresentationData() const = 0;

    const std::vector<std::pair<uint32_t, uint32_t>>& GetTranslatorStack() const { return mTranslatorStack; }

private:
    cMessageQueue<sMessage>& mAppQueue;
    std::unique_ptr<cPresentationLayerStates> mLayers;
    mutable std::vector<std::string> mEventNames;
    std::vector<std::pair<uint32_t, uint32_t>> mTranslatorStack;  // (id, tag), oldest first
};
