#include "presentation/fade_manager.h"

#include <bit>
#include <cmath>

#include "foundation/log.h"
#include "presentation/replay_packet.h"

FadeManager::FadeManager(cMessageQueue<sMessage>& appQueue) : mAppQueue(appQueue)
{
    // The queue takes its listener lock, as the posting thread shares the map.
    mMessageHandlerID = mAppQueue.AddListener([this](const sMessage& m) { OnAppMessage(m); });
}

FadeManager::~FadeManager() { mAppQueue.RemoveListener(mMessageHandlerID); }

void FadeManager::OnAppMessage(const sMessage& message)
{
    if (message.mType != MSG_FullScreenEffect) return;
    Start(message.mFlag, std::bit_cast<float>(message.mValue));
}

void FadeManager::Start(bool fadeIn, float seconds)
{
    // An endless fade divides infinity by infinity: the amount would be NaN for good.
    if (!std::isfinite(seconds)) {
        db::Log(db::GAME_ID, "FadeManager: a fade of %f seconds refused", double(seconds));
        return;
    }
    // A new request restarts from its own start value; no blending.
    mFadeIn = fadeIn;
    mFadeDuration = seconds;
    mFadeTimeLeft = mFadeDuration;
}

void FadeManager::Update(float dt)
{
    if (mFadeTimeLeft > 0.0f) {
        // Computed before the time shrinks, so the first step shows the start value.
        const float k = mFadeTimeLeft / mFadeDuration;
        mFadeAmount = mFadeIn ? k : 1.0f - k;
        mFadeTimeLeft -= dt;
    } else {
        mFadeAmount = mFadeIn ? 0.0f : 1.0f;
    }
}

void FadeManager::SaveToPacket(Replay::sReplayPacket& packet) const { packet.mFade = mFadeAmount; }
