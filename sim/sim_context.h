#pragma once

class cValStore;

namespace Sim {

class cGameItem;
class cSimEvent;
class cSimulation;

// On whose behalf a condition is evaluated or an action performed: the whole
// simulation, one game item or one event. A plain value that owns nothing.
struct Context {
    // Everything null: evaluations see no simulation, store, item or event.
    Context() = default;
    explicit Context(cSimulation& simulation);
    explicit Context(cGameItem& item);
    // The event's subject is not looked up; users ask the event for it.
    explicit Context(cSimEvent& event);
    Context(const Context&) = default;
    Context& operator=(const Context&) = default;

    cSimulation* mSimulation = nullptr;
    cValStore* mValStore = nullptr;
    cGameItem* mGameItem = nullptr;
    cSimEvent* mEvent = nullptr;
};

}  // namespace Sim
