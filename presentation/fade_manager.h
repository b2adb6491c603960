#pragma once

// Turns fade requests (application message 21) into the one fade amount per
// step that the packet carries: 0 is a clear picture, 1 a fully faded one.

#include <cstdint>

#include "app_messages/messages.h"

namespace Replay {
struct sReplayPacket;
}

class FadeManager {
public:
    // Listens on the application's queue until destroyed.
    explicit FadeManager(cMessageQueue<sMessage>& appQueue);
    ~FadeManager();
    FadeManager(const FadeManager&) = delete;
    FadeManager& operator=(const FadeManager&) = delete;

    void OnAppMessage(const sMessage& message);
    // Fades in (from black) or out over `seconds`, from its start value; a
    // duration that is not finite is refused with a log line.
    void Start(bool fadeIn, float seconds);
    void Update(float dt);
    void SaveToPacket(Replay::sReplayPacket& packet) const;

    float GetFadeAmount() const { return mFadeAmount; }

private:
    cMessageQueue<sMessage>& mAppQueue;
    bool mFadeIn = true;
    float mFadeDuration = 0.0f;
    float mFadeTimeLeft = 0.0f;
    float mFadeAmount = 0.0f;
    uint32_t mMessageHandlerID = 0;
};
