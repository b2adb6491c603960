#pragma once

// Placeholder: the networking sessions are not built yet. The application
// only creates and deletes the facade.

#include "foundation/singleton.h"

namespace Net {

class Network : public cSingleton<Network> {
public:
    Network();
    ~Network();
};

}  // namespace Net
