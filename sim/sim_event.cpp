#include "sim/sim_event.h"

#include <algorithm>

#include "foundation/hash.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim/simulation.h"

namespace Sim {

namespace {

constexpr uint32_t kSubjectGUIDKey = Util::HashI("subjectguid");
constexpr uint32_t kPositionKey = Util::HashI("position");
constexpr uint32_t kSubjectPosKey = Util::HashI("subjectpos");
constexpr uint32_t kIsCharacterKey = Util::HashI("ischaracter");
constexpr uint32_t kPrimaryActorKey = Util::HashI("primaryactor");
constexpr uint32_t kFacingKey = Util::HashI("facing");

}  // namespace

cGameItem* cSimEvent::GetSubject() const
{
    if (!mSimulation) return nullptr;
    const cGameItemManager* items = mSimulation->GetGameItemManager();
    return items ? items->GetGameItemByGUID(mSubjectGUID) : nullptr;
}

bool cSimEvent::IsPrimaryActor() const
{
    if (!mSimulation) return false;
    const cGameItem* primary = mSimulation->GetCharacterByPlayerIndex(0);
    return primary && primary->GetGUID() == mSubjectGUID;
}

Vect2 cSimEvent::GetSubjectPosition() const
{
    const cGameItem* subject = GetSubject();
    return subject ? subject->GetPosition() : Vect2::Zero;
}

bool cSimEvent::CheckForTag(unsigned source, unsigned tag, bool& result) const
{
    const cGameItem* subject = GetSubject();
    if (!subject) return false;
    return subject->CheckForTag(source, tag, result);
}

bool cSimEvent::GetValue(unsigned key, cVariant& value) const
{
    switch (key) {
        case kSubjectGUIDKey:
            value.SetInteger(mSubjectGUID);
            return true;
        case kPositionKey:
            value.SetVect(mPosition);
            return true;
        case kSubjectPosKey:
            value.SetVect(GetSubjectPosition());
            return true;
        case kIsCharacterKey:
            value.SetBool(IsCharacter());
            return true;
        case kPrimaryActorKey:
            value.SetBool(IsPrimaryActor());
            return true;
        case kFacingKey: {
            const cGameItem* subject = GetSubject();
            value.SetBool(subject ? subject->IsFacingRight() : true);
            return true;
        }
        default:
            return cValStore::GetValue(key, value);
    }
}

void cSimEvent::GetTransformComponents(Vect2& position, Vect2& offset, float& rotation, bool& flip, unsigned& boneHash)
{
    position = mPosition;
    offset = Vect2::Zero;
    rotation = 0.0f;
    flip = false;
    boneHash = 0;
}

void cSimEventManager::AddEvent(const cSimEvent& event)
{
    // Listeners appended during this delivery wait for the next event.
    const size_t count = mListeners.size();
    ++mDeliveryDepth;
    for (size_t i = 0; i < count; ++i) {
        // A copy: the handler may append listeners and so move the list.
        const cSimEventDelegate listener = mListeners[i];
        if (listener.IsSet()) listener(event);
    }
    if (--mDeliveryDepth == 0 && mHasEmptySlots) {
        std::erase_if(mListeners, [](const cSimEventDelegate& d) { return !d.IsSet(); });
        mHasEmptySlots = false;
    }
}

void cSimEventManager::AddListener(const cSimEventDelegate& listener)
{
    mListeners.push_back(listener);
}

void cSimEventManager::RemoveListener(const cSimEventDelegate& listener)
{
    const auto it = std::find(mListeners.begin(), mListeners.end(), listener);
    if (it == mListeners.end()) return;
    if (mDeliveryDepth > 0) {
        *it = cSimEventDelegate::Empty();
        mHasEmptySlots = true;
    } else {
        mListeners.erase(it);
    }
}

size_t cSimEventManager::GetListenerCount() const
{
    return static_cast<size_t>(
        std::count_if(mListeners.begin(), mListeners.end(), [](const cSimEventDelegate& d) { return d.IsSet(); }));
}

}  // namespace Sim
