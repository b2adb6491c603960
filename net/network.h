#pragma once

// Placeholder: the networking sessions are not built yet. The application
// creates and deletes the facade and the renderer advances it every frame.

#include "foundation/singleton.h"

namespace Net {

class Network : public cSingleton<Network> {
public:
    Network();
    ~Network();

    // Advances the facade once per frame; nothing to advance yet.
    void Update(double dt) { (void)dt; }
};

}  // namespace Net
