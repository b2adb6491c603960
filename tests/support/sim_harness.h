#pragma once

// A headless simulation for state-graph and action tests: an item manager,
// items that run the real state-graph component, graphs published by hash,
// a recording action factory, and recorders for simulation events and
// application messages. Steps at the simulation's 60 Hz.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app_messages/messages.h"
#include "foundation/hash.h"
#include "sim/game_item_manager.h"
#include "sim/sim_event.h"
#include "sim/sim_events.h"
#include "sim/test_game_item.h"
#include "sim/test_simulation.h"
#include "stategraph/state_graph.h"
#include "stategraph/state_graph_manager.h"
#include "stategraph/state_graph_state.h"
#include "support/log_capture.h"
#include "support/test_actions.h"

namespace test_support {

// Every simulation event delivered while it listens, in order.
class EventRecorder {
public:
    struct sRecord {
        uint32_t mHash = 0;  // the kind, or a generic event's name
        uint32_t mSubject = 0;
        Vect2 mPosition;
        bool mFlip = false;
    };

    explicit EventRecorder(Sim::cSimEventManager* events) : mEvents(events)
    {
        mEvents->AddListener<EventRecorder, &EventRecorder::OnEvent>(this);
    }
    ~EventRecorder() { mEvents->RemoveListener<EventRecorder, &EventRecorder::OnEvent>(this); }
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    void OnEvent(const Sim::cSimEvent& event)
    {
        sRecord record;
        record.mHash = event.GetHashID();
        if (const auto* generic = dynamic_cast<const Sim::cGenericEvent*>(&event)) {
            record.mHash = generic->mEventHash;
            record.mFlip = generic->mFlip;
        }
        record.mSubject = event.mSubjectGUID;
        record.mPosition = event.mPosition;
        mRecords.push_back(record);
    }
    std::vector<uint32_t> Hashes() const
    {
        std::vector<uint32_t> out;
        for (const sRecord& r : mRecords) out.push_back(r.mHash);
        return out;
    }

    std::vector<sRecord> mRecords;

private:
    Sim::cSimEventManager* mEvents;
};

// Every application message posted through the item manager.
struct MessageRecorder {
    std::vector<sMessage> mMessages;
    void Attach(Sim::cGameItemManager& items)
    {
        items.SetMessagePoster([this](const sMessage& m) { mMessages.push_back(m); });
    }
};

// A test item that runs the real state-graph component.
class GraphItem : public SimTest::TestItem {
public:
    using TestItem::TestItem;
    StateGraph::cStateGraphState* AddGraphState()
    {
        auto* state = AddComponent(std::make_unique<StateGraph::cStateGraphState>(this));
        mStateGraph = state;
        return state;
    }
    StateGraph::cStateGraphState* Graph() const { return static_cast<StateGraph::cStateGraphState*>(mStateGraph); }
    template <class T>
    T* AddGrapple(std::unique_ptr<T> grapple)
    {
        T* added = AddComponent(std::move(grapple));
        mGrappleInterface = added;
        return added;
    }
};

// The world itself, for fixtures that need it beside another environment.
class SimWorld {
public:
    SimWorld()
    {
        mSim = std::make_unique<SimTest::TestSimulation>(
            [](SimTest::TestSimulation& s) { s.Add<Sim::cGameItemManager>(); });
        mSim->Reset();
        mItems = mSim->GetGameItemManager();
        mMessages.Attach(*mItems);
        mEvents = std::make_unique<EventRecorder>(mSim->GetEventManager());
        mPreviousManager = StateGraph::cStateGraphManager::s_instance;
        StateGraph::cStateGraphManager::s_instance = &mManager;
    }
    ~SimWorld()
    {
        mEvents.reset();
        mSim.reset();
        StateGraph::cStateGraphManager::s_instance = mPreviousManager;
    }
    SimWorld(const SimWorld&) = delete;
    SimWorld& operator=(const SimWorld&) = delete;

public:
    // An activated item with physics at the origin and the state-graph component.
    GraphItem* Item(uint32_t graphHash, Vect2 position = Vect2(), bool facingRight = true)
    {
        auto item = std::make_unique<GraphItem>(mSim.get(), mItems->GetNextID());
        item->AddPhysics(position, facingRight);
        item->AddGraphState()->SetStateGraph(graphHash);
        item->mActivated = true;
        return static_cast<GraphItem*>(mItems->AdoptGameItem(std::move(item)));
    }
    // Publishes the graph under its hash; the manager owns it from then on.
    StateGraph::cStateGraph* Publish(std::unique_ptr<StateGraph::cStateGraph> graph)
    {
        return const_cast<StateGraph::cStateGraph*>(mManager.PublishStateGraph(std::move(graph)));
    }
    // One 60 Hz simulation step.
    void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i) mSim->Update(false);
    }
    // A recording action labelled `label`.
    Sim::SimAction* Rec(const std::string& label) const { return mActions.Make(label); }
    std::vector<std::string> Labels() const { return mActions.Labels(); }

    LogCapture mLog{db::GAME_ID};
    RecordingActionFactory mActions;
    StateGraph::cStateGraphManager mManager;
    StateGraph::cStateGraphManager* mPreviousManager = nullptr;
    std::unique_ptr<SimTest::TestSimulation> mSim;
    Sim::cGameItemManager* mItems = nullptr;
    MessageRecorder mMessages;
    std::unique_ptr<EventRecorder> mEvents;
};

class SimHarness : public ::testing::Test, public SimWorld {};

// Builders for graphs written in code.
inline StateGraph::cState* AddState(StateGraph::cStateGraph& graph, const char* name)
{
    auto* state = new StateGraph::cState(name, "test.lua", 1);
    graph.AddState(state);
    return state;
}
inline StateGraph::sSubState* AddSubState(StateGraph::cState& state, float duration, const char* anim = "anim",
                                          StateGraph::ePlayMode mode = StateGraph::PLAY_MODE_ONCE)
{
    auto* sub = new StateGraph::sSubState(anim, mode, duration);
    state.AddSubState(sub);
    return sub;
}
// A simple transition owned by the graph, at its own source line.
inline StateGraph::cSimpleTransition* AddSimple(StateGraph::cStateGraph& graph, const char* destination,
                                                bool skipExit = false)
{
    auto* t = new StateGraph::cSimpleTransition(destination, skipExit);
    t->SetDebugInfo(Util::HashI("test.lua"), uint32_t(graph.mTransitions.size() + 1));
    graph.AddTransition(t);
    return t;
}

}  // namespace test_support
