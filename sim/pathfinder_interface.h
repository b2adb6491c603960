#pragma once

// The pathfinder's face towards the simulation: the pathfinder component
// implements it, and the simulation finds it when the component is added.

namespace AI {

class cPathfinderInterface {
public:
    virtual ~cPathfinderInterface() = default;
    // Paths cached against the old world bounds are no longer valid.
    virtual void ClearCachedPaths() = 0;
};

}  // namespace AI
