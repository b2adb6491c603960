#include "presentation/presentation_manager.h"

#include <algorithm>

#include "foundation/string_builder.h"
#include "presentation/presentation_data.h"

cPresentationManager::cPresentationManager(cMessageQueue<sMessage>& appQueue,
                                           std::unique_ptr<cPresentationLayerStates> layers)
    : mAppQueue(appQueue), mLayers(std::move(layers))
{
}

cPresentationManager::~cPresentationManager() = default;

void cPresentationManager::OnEvent(const sPresentationEvent& event)
{
    const cPresentationData* data = GetPresentationData();
    const uint32_t h = event.mHashID;
    if (h == PresentationEvents::kGeneric) {
        const uint32_t v = event.mGenericValue;
        uint32_t r = v;
        // The newest tag that changes the event decides; each tag translates the original.
        if (data) {
            for (auto it = mTranslatorStack.rbegin(); it != mTranslatorStack.rend(); ++it) {
                const uint32_t t = data->TranslateGenericEvent(it->second, v);
                if (t != v) {
                    r = t;
                    break;
                }
            }
            if (r != 0)
                if (const cPresentationEventHandler* handler = data->FindGenericEventHandler(r))
                    handler->Execute(event, mAppQueue);
        }
    } else if (h == PresentationEvents::kTranslator) {
        if (event.mTranslatorPush) {
            mTranslatorStack.emplace_back(event.mTranslatorID, event.mTranslatorTag);
        } else {
            const auto it = std::find_if(mTranslatorStack.begin(), mTranslatorStack.end(),
                                         [&](const auto& entry) { return entry.first == event.mTranslatorID; });
            if (it != mTranslatorStack.end()) mTranslatorStack.erase(it);
        }
    } else if (h == PresentationEvents::kLoopLayer) {
        if (mLayers) mLayers->Execute(event);
    } else if (data) {
        if (const cPresentationEventHandler* handler = data->FindEventHandler(h)) handler->Execute(event, mAppQueue);
    }
    HandleEvent(event);
}

void cPresentationManager::Update(float dt)
{
    if (mLayers) mLayers->Update(dt);
}

void cPresentationManager::SaveToPacket(Replay::sReplayPacket& packet)
{
    if (mLayers) mLayers->SaveToPacket(packet);
}

void cPresentationManager::GetDebugString(cStringBuilder& out) const
{
    out << unsigned(mEventNames.size()) << " Events:\n";
    for (const std::string& name : mEventNames) out << name << "\n";
    mEventNames.clear();
}
