#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/maths.h"
#include "foundation/value_store.h"
#include "presentation/presentation_event.h"

namespace Sim {

class cGameItem;
class cSimulation;

// Something that happened in the simulation, built on the raiser's stack and
// delivered at once to every listener. Kinds are told apart by GetHashID.
class cSimEvent : public cValStore {
public:
    static constexpr uint32_t kNoSubject = 0xFFFFFFFFu;

    cSimEvent(cSimulation* simulation, uint32_t subjectGUID, const Vect2& position)
        : mSimulation(simulation), mSubjectGUID(subjectGUID), mPosition(position)
    {
    }
    ~cSimEvent() override = default;

    // Forwarded to the subject item; not answered when it does not exist.
    bool CheckForTag(unsigned source, unsigned tag, bool& result) const override;
    bool GetValue(unsigned key, cVariant& value) const override;
    virtual std::string GenerateString() const { return "Unknown Event"; }
    virtual uint32_t GetHashID() const = 0;
    // Fills the presentation's view with what this kind carries; the hash,
    // the event and the simulation are filled by the caller.
    virtual void DescribeForPresentation(sPresentationEvent&) const {}
    virtual void GetTransformComponents(Vect2& position, Vect2& offset, float& rotation, bool& flip,
                                        unsigned& boneHash);

    cGameItem* GetSubject() const;
    bool IsCharacter() const { return GetSubject() != nullptr; }
    bool IsPrimaryActor() const;
    Vect2 GetSubjectPosition() const;

    cSimulation* mSimulation;
    uint32_t mSubjectGUID;
    Vect2 mPosition;
};

// A listener: an object and one of its member functions. Two delegates are
// equal when both parts are.
class cSimEventDelegate {
public:
    template <class T, void (T::*Method)(const cSimEvent&)>
    static cSimEventDelegate Make(T* object)
    {
        return cSimEventDelegate(object, &Call<T, Method>);
    }

    void operator()(const cSimEvent& event) const { mCall(mObject, event); }
    bool operator==(const cSimEventDelegate& other) const { return mObject == other.mObject && mCall == other.mCall; }
    bool IsSet() const { return mCall != nullptr; }
    static cSimEventDelegate Empty() { return cSimEventDelegate(nullptr, nullptr); }

private:
    using Caller = void (*)(void*, const cSimEvent&);
    template <class T, void (T::*Method)(const cSimEvent&)>
    static void Call(void* object, const cSimEvent& event)
    {
        (static_cast<T*>(object)->*Method)(event);
    }
    cSimEventDelegate(void* object, Caller call) : mObject(object), mCall(call) {}

    void* mObject;
    Caller mCall;
};

// Delivers events synchronously, depth first, in registration order.
// Listeners may register or remove listeners from inside a handler: a listener
// added during a delivery first hears the next event, and a removed one hears
// nothing more, not even the rest of the delivery in progress.
class cSimEventManager {
public:
    explicit cSimEventManager(cSimulation* simulation) : mSimulation(simulation) {}
    cSimEventManager(const cSimEventManager&) = delete;
    cSimEventManager& operator=(const cSimEventManager&) = delete;
    virtual ~cSimEventManager() = default;

    void AddEvent(const cSimEvent& event);
    void AddListener(const cSimEventDelegate& listener);
    // Removes the first equal listener.
    void RemoveListener(const cSimEventDelegate& listener);

    template <class T, void (T::*Method)(const cSimEvent&)>
    void AddListener(T* object)
    {
        AddListener(cSimEventDelegate::Make<T, Method>(object));
    }
    template <class T, void (T::*Method)(const cSimEvent&)>
    void RemoveListener(T* object)
    {
        RemoveListener(cSimEventDelegate::Make<T, Method>(object));
    }

    size_t GetListenerCount() const;
    cSimulation* GetSimulation() const { return mSimulation; }

private:
    // Removed entries stay as empty slots while a delivery runs, so indices
    // of running deliveries stay valid; they are dropped when the outermost
    // delivery ends.
    std::vector<cSimEventDelegate> mListeners;
    cSimulation* mSimulation;
    int mDeliveryDepth = 0;
    bool mHasEmptySlots = false;
};

}  // namespace Sim
